#pragma once
// The demo world of the stand-in, answered in-process through a scripted
// transport, a view model signed in as the demo account, and a harness
// around the sheet under test. A test may put an answer of its own in front
// of the stand-in for any path (a refusal, a lost answer, a slow one).
#include <gtest/gtest.h>

#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>
#include <map>

#include "core/AppVm.h"
#include "core/FakeTransport.h"
#include "core/Palette.h"
#include "shell/Assets.h"
#include "shell/ImgCache.h"
#include "shell/Registry.h"
#include "standin/Service.h"
#include "standin/State.h"
#include "support/Account.h"
#include "support/Screen.h"
#include "support/StandinRoute.h"
#include "ui/Harness.h"
#include "ui/Ui.h"

namespace peopletest {

inline const QString kMe = QStringLiteral("k3VtQ9wLmA7d");
inline const QString kAnna = QStringLiteral("aN8xK2pQr5Lm");
inline const QString kMisha = QStringLiteral("mK4tR7vB2nHs");
inline const QString kOlga = QStringLiteral("oL7vB1nM4qWe");
inline const QString kBot = QStringLiteral("bW4eR7tY0uIo");
inline const QString kKarelia = QStringLiteral("gKarelia01");  // Anna owns it
inline const QString kSever = QStringLiteral("gSever0002");    // the demo account owns it

class PeopleTest : public ::testing::Test, protected testsupport::Account, protected testsupport::Screen {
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
    signIn();
  }
  void signIn() {
    vm->authed = true;
    vm->me = core::Me::parse(*core::parseRec(get("/api/mod/me")));
    vm->people = peopleOf(get("/api/mod/dm/people"));
    vm->booting = false;
  }
  // A new view model and harness: the old view model's sleeping tasks (a
  // toast's) hold the old harness's clock, so both go together.
  ui::Harness& remount(ui::View v) {
    vm.reset();
    h.reset();
    vm = std::make_unique<core::AppVm>(prefs, net);
    signIn();
    return mount(std::move(v));
  }
  void TearDown() override {
    vm.reset();
    h.reset();
  }

  static QList<core::Person> peopleOf(const QByteArray& body) {
    QList<core::Person> out;
    if (auto r = core::parseRec(body))
      for (const core::Rec& p : r->arr(u"items")) out << core::Person::parse(p);
    return out;
  }

  // One request of the app: a test's own answer for its path when there is
  // one, else the stand-in's.
  core::HttpResponse route(const core::HttpRequest& q) {
    const QString path = q.url.path();
    for (auto& [pattern, answer] : overrides)
      if (QRegularExpression(pattern).match(path).hasMatch()) return answer;
    return testsupport::standinRoute(*svc, q);
  }
  QByteArray get(const QString& pathAndQuery) {
    core::HttpRequest q;
    q.url = QUrl("http://127.0.0.1:9" + pathAndQuery);
    if (!token.isEmpty()) q.add("Authorization", "Bearer " + token.toUtf8());
    return route(q).body;
  }
  // Answers requests whose path matches `pattern` with `status` and this
  // body instead of the stand-in.
  void answer(const QString& pattern, int status, const QJsonObject& body) {
    overrides[pattern] = core::HttpResponse::answer(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
  }
  void lose(const QString& pattern) { overrides[pattern] = core::HttpResponse::lost("cut"); }

  ui::Harness& mount(ui::View v, ui::Size size = {390, 844}) {
    ui::Harness::Options o = testsupport::phone({.size = size});
    o.env.setObject<core::AppVm>(vm.get());
    registry.putInto(o.env);
    return mountWith(std::move(v), std::move(o));
  }
  void settle() {
    for (int i = 0; i < 6; ++i) {
      h->advance(20);
      shell::ImgCache::finishDecodes();
    }
    h->advance(20);
  }
  // What the n-th text input holds.
  QString field(std::size_t n = 0) {
    auto fields = named("TextField");
    return fields.size() > n ? fields[n].node->elem->text() : QStringLiteral("<none>");
  }
  // Replaces what the n-th text input holds (an empty text clears it).
  void retype(std::size_t n, const QString& text) {
    auto fields = named("TextField");
    ASSERT_GT(fields.size(), n);
    ASSERT_TRUE(h->tap(fields[n]));
    h->key(Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
      h->key(Qt::Key_Backspace);
    else
      h->type(text);
    settle();
  }
  // A sheet's onClose that notes it was called.
  std::function<void()> closer() {
    return [this] { closed = true; };
  }
  bool closed = false;
  // The bodies of the requests sent to exactly this path.
  std::vector<QJsonObject> posted(const QString& path) {
    std::vector<QJsonObject> out;
    for (const auto& q : fake->requests())
      if (q.url.path() == path) out.push_back(QJsonDocument::fromJson(q.body).object());
    return out;
  }
  int asked(const QString& path) {
    int n = 0;
    for (const auto& q : fake->requests())
      if (q.url.path() == path) ++n;
    return n;
  }
  // Writes the harness's picture under the test output folder; returns the path.
  QString shot(const QString& name) { return shotIn("people", name); }

  std::shared_ptr<core::FakeTransport> fake = std::make_shared<core::FakeTransport>();
  std::unique_ptr<standin::Service> svc;
  QString token;
  std::map<QString, core::HttpResponse> overrides;
  // This test's screens and services.
  shell::Registry registry;
};

}  // namespace peopletest
