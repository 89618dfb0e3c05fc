#pragma once
// A signed-in view model whose server answers the wallet's requests from
// documents the test sets, and a harness to mount the wallet's views in.
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>

#include "economy/Install.h"
#include "shell/Screens.h"
#include "shell/ShellFixture.h"

namespace econtest {

inline QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

class EconomyTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    signedIn();
    fake->onRequest([this](const core::HttpRequest& r) {
      const QString path = r.url.path();
      ++hits[path];
      if (auto it = answers.find(path); it != answers.end()) return it->second;
      return core::HttpResponse{.status = 200, .body = "{}"};
    });
    answer("/api/mod/me", json(R"({"auth":true,"mod":true,"pub":"me1","name":"Тест","nick":"Дима","balance":0})"));
  }
  // Taps a text after bringing it into the window.
  bool tapDown(const QString& text) {
    if (!h->scrollTo(text, QPointF(195, 500))) return false;
    h->settle();
    return h->tap(text);
  }
  void TearDown() override {
    if (h) h->advance(2500);  // the toast's timer lives on the harness's clock
    ShellTest::TearDown();
  }
  void answer(const QString& path, const QJsonObject& doc, int status = 200) {
    answers[path] = core::HttpResponse{.status = status, .body = QJsonDocument(doc).toJson(QJsonDocument::Compact)};
  }
  void answerRaw(const QString& path, core::HttpResponse r) { answers[path] = std::move(r); }
  // The JSON bodies posted to a path, in order.
  std::vector<QJsonObject> posted(const QString& path) const {
    std::vector<QJsonObject> out;
    for (const auto& r : fake->requests())
      if (r.url.path() == path && r.method == "POST") out.push_back(QJsonDocument::fromJson(r.body).object());
    return out;
  }
  // A fresh harness; the old one's clock goes with it, so the toast's
  // timer is run out first.
  ui::Harness& remount(ui::View v) {
    if (h) h->advance(2500);
    return mount(std::move(v));
  }
  QString shot(const char* name) const { return QStringLiteral(KELVO_TEST_OUT) + "/economy-" + name + ".png"; }

  std::map<QString, core::HttpResponse> answers;
  std::map<QString, int> hits;
};

// The wallet installed into the shell, with an account, a rating and a
// subscription to show: for the places other screens reach the wallet from.
class InstalledWalletTest : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    economy::install(registry);
    answer("/api/econ/me", json(R"({"balance":12450,"card":"2200123412345678","log":[]})"));
    answer("/api/mod/rating", json(R"({"lvl":7,"pts":2600,"to":3200,"pct":0.6})"));
    answer("/api/mod/velto", json(R"({"on":true,"packs":[{"id":"m","rub":500,"tsyu":525}]})"));
    answer("/api/mod/me", json(R"({"auth":true,"mod":true,"pub":"me1","name":"Тест","balance":0,"velto":{"on":true}})"));
  }
};

}  // namespace econtest
