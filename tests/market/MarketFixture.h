#pragma once
// The stand-in's market world answered in-process through a scripted
// transport, a view model signed in as the demo account, and a harness
// around the screen under test. A test may put an answer of its own in
// front of the stand-in for any path (a refusal, a lost answer).
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>
#include <map>

#include "core/AppVm.h"
#include "core/FakeTransport.h"
#include "market/Install.h"
#include "market/Market.h"
#include "standin/MarketWorld.h"
#include "shell/Assets.h"
#include "shell/Registry.h"
#include "standin/Service.h"
#include "support/Account.h"
#include "support/Screen.h"
#include "support/StandinRoute.h"
#include "ui/Harness.h"

namespace markettest {

class MarketTest : public ::testing::Test, protected testsupport::Account, protected testsupport::Screen {
 protected:
  void SetUp() override {
    standin::Options o;
    o.lively = false;
    svc = std::make_unique<standin::Service>(o);
    fake->onRequest([this](const core::HttpRequest& q) { return route(q); });
    net.configure({"http://127.0.0.1:9"}, fake);
    token = testsupport::standinSignIn(*svc);
    ASSERT_FALSE(token.isEmpty());
    net.setToken(token);
    market::install(registry);
    vm->authed = true;
    vm->me = core::Me::parse(*core::parseRec(get("/api/mod/me")));
    vm->booting = false;
  }
  void TearDown() override {
    if (h) h->advance(3000);  // the toasts' timers
    vm.reset();
    h.reset();
  }
  core::HttpResponse route(const core::HttpRequest& q) {
    const QString path = q.url.path();
    for (auto& [key, answer] : overrides)
      if (QRegularExpression(key).match(path).hasMatch()) {
        if (loseOnce.count(key)) {
          // The service acts, the answer never arrives.
          testsupport::standinRoute(*svc, q);
          const QString pattern = key;  // the map's key goes with its entry
          overrides.erase(pattern);
          loseOnce.erase(pattern);
          return core::HttpResponse::lost("cut");
        }
        return answer;
      }
    return testsupport::standinRoute(*svc, q);
  }
  QByteArray get(const QString& pathAndQuery) {
    core::HttpRequest q;
    q.url = QUrl("http://127.0.0.1:9" + pathAndQuery);
    q.add("Authorization", "Bearer " + token.toUtf8());
    return route(q).body;
  }
  void answer(const QString& pattern, int status, const QJsonObject& body) {
    overrides[pattern] = core::HttpResponse::answer(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
  }
  // The next request to the path reaches the service, its answer is lost.
  void loseNext(const QString& pattern) {
    overrides[pattern] = core::HttpResponse::lost("cut");
    loseOnce.insert(pattern);
  }

  ui::Harness& mount(ui::View v) {
    if (h) h->advance(3000);  // the old harness's clock goes with it: the toasts' timers run out first
    ui::Harness::Options o = testsupport::phone();
    o.env.setObject<core::AppVm>(vm.get());
    registry.putInto(o.env);
    mountWith(std::move(v), std::move(o));
    settle();
    return *h;
  }
  // Taps a text, first bringing it in from the right end of a chip row.
  bool tapIn(const QString& text) {
    auto f = h->find(text);
    if (f && f.frame.right() > 385) {
      const double y = f.frame.center().y();
      h->drag({340, y}, {60, y}, 400);
      settle(600);
      f = h->find(text);
    }
    return h->tap(f);
  }
  // Three clicks quicker than any answer: press and release three times
  // before the app runs anything else.
  void tripleClick(const QString& text) {
    auto f = h->find(text);
    ASSERT_TRUE(f) << text.toStdString();
    const QPointF at = f.frame.center();
    for (int i = 0; i < 3; ++i) {
      h->input().press(at);
      h->input().release(at);
    }
    settle(400);
  }
  // The requests sent to a path (query left out), in order.
  std::vector<core::HttpRequest> sent(const QString& path) {
    std::vector<core::HttpRequest> out;
    for (const auto& q : fake->requests())
      if (q.url.path() == path) out.push_back(q);
    return out;
  }
  QJsonObject body(const core::HttpRequest& q) { return QJsonDocument::fromJson(q.body).object(); }
  QString shot(const QString& name) { return shotIn("market", name); }
  standin::Person& me() { return *svc->state().person(svc->state().mePub); }
  standin::MarketWorld& world() { return standin::marketWorld(svc->state()); }

  std::shared_ptr<core::FakeTransport> fake = std::make_shared<core::FakeTransport>();
  std::unique_ptr<standin::Service> svc;
  QString token;
  std::map<QString, core::HttpResponse> overrides;
  std::set<QString> loseOnce;
  shell::Registry registry;
};

}  // namespace markettest
