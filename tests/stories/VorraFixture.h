#pragma once
// A signed-in view model over a scripted service that answers the short-video
// paths from a small in-test world, and helpers to read what was sent.
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <functional>
#include <map>

#include "shell/ShellFixture.h"
#include "support/Loop.h"

namespace vorratest {

inline QJsonObject video(qint64 id, qint64 ts = 0, QJsonObject extra = {}) {
  QJsonObject o{{"id", id}, {"ts", ts}, {"src", QStringLiteral("/api/mod/vorra/file/%1").arg(id)}, {"w", 360}, {"h", 640}};
  for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

class VorraTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    signedIn(true);
    fake->onRequest([this](const core::HttpRequest& r) {
      const QString key = QString::fromLatin1(r.method) + u' ' + r.url.path();
      if (auto it = routes.find(key); it != routes.end()) return reply(it->second(r));
      return reply(QJsonObject{});
    });
  }
  void TearDown() override {
    if (h) h->advance(3000);  // the toast clears on the harness's clock
    ShellTest::TearDown();
  }
  // {"_lost": true}: the answer never came back; {"_status": N}: a refusal.
  static core::HttpResponse reply(const QJsonObject& o) {
    if (o.value("_lost").toBool()) return core::HttpResponse::lost();
    if (o.contains("_status"))
      return core::HttpResponse{.status = int(o.value("_status").toInt()),
                                .body = QJsonDocument(QJsonObject{{"error", o.value("error")}}).toJson()};
    return core::HttpResponse{.status = 200, .body = QJsonDocument(o).toJson(QJsonDocument::Compact)};
  }
  // Answers "METHOD /path" (without the query).
  void route(const QString& key, std::function<QJsonObject(const core::HttpRequest&)> fn) { routes[key] = std::move(fn); }
  std::vector<core::HttpRequest> sent(const QString& method, const QString& path) const {
    std::vector<core::HttpRequest> out;
    for (const auto& r : fake->requests())
      if (r.method == method && r.url.path() == path) out.push_back(r);
    return out;
  }
  static QJsonObject body(const core::HttpRequest& r) { return QJsonDocument::fromJson(r.body).object(); }
  static QString query(const core::HttpRequest& r, const char* k) {
    return QUrlQuery(r.url).queryItemValue(QString::fromLatin1(k), QUrl::FullyDecoded);
  }
  // Settles the event loop on a harness with nothing mounted.
  void idle(qint64 ms = 10) {
    if (!h) mount(ui::EmptyView());
    h->advance(ms);
  }

  // Work that comes back from a pool thread (a video's preparation) needs
  // the real event loop.
  bool waitFor(const std::function<bool()>& pred) {
    return testsupport::waitFor([&] {
      h->settle();
      return pred();
    });
  }

  std::map<QString, std::function<QJsonObject(const core::HttpRequest&)>> routes;
};

}  // namespace vorratest
