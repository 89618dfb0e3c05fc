#pragma once
// A view model on a virtual clock against a scripted server: routes answer by
// path, every request is recorded, the keychain and the settings are in memory.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QUrlQuery>
#include <functional>
#include <map>

#include "async/Testing.h"
#include "core/AppVm.h"
#include "core/FakeTransport.h"
#include "support/Account.h"

namespace vmtest {

using core::HttpRequest;
using core::HttpResponse;

inline HttpResponse ok(const QByteArray& json) { return HttpResponse::answer(200, json); }
inline HttpResponse status(int code, const QByteArray& json = "{}") { return HttpResponse::answer(code, json); }

// The virtual clock comes first: it outlives the client and the view model.
struct VirtualClockFirst {
  async::ScopedVirtualClock clock;
};

class VmFixture : public ::testing::Test, protected VirtualClockFirst, protected testsupport::Account {
 protected:
  using Route = std::function<HttpResponse(const HttpRequest&)>;

  void SetUp() override {
    fake = std::make_shared<core::FakeTransport>();
    net.configure({"h0", "h1", "h2", "h3"}, fake);
    fake->onRequest([this](const HttpRequest& r) { return dispatch(r); });
  }

  void TearDown() override {
    vm.reset();
    settle(10'000);
  }

  // Answers requests to path (without the query) from now on.
  void on(const QString& path, Route r) { routes_[path] = std::move(r); }
  void on(const QString& path, const QByteArray& json) {
    on(path, [json](const HttpRequest&) { return ok(json); });
  }

  HttpResponse dispatch(const HttpRequest& r) {
    auto it = routes_.find(r.url.path());
    if (it != routes_.end()) return it->second(r);
    return status(404, R"({"error":"no route"})");
  }

  // A signed-in client with the usual answers for the boot sequence.
  void bootRoutes() {
    on("/api/mod/me", R"({"auth":true,"mod":true,"pub":"me1","nick":"Я сам","balance":0})");
    on("/api/mod/dm", R"({"items":[{"peer":{"pub":"p1","name":"Аня"},"ts":5,"last":"hi","unread":1}]})");
    on("/api/mod/grp", R"({"items":[{"id":"g1","name":"Клуб","count":3}]})");
    on("/api/mod/chat", R"({"items":[],"seq":0})");
    on("/api/mod/dm/people", R"({"items":[{"pub":"p1","name":"Аня"}]})");
  }

  void signedIn(bool visible = false) {
    bootRoutes();
    vault.set("tok");
    makeVm();
    vm->init();
    settle();
    fake->clear();
    if (visible) vm->onVisible(true), settle(), fake->clear();
  }

  // Runs queued work and moves the clock on by ms (in small steps, so the
  // chains of sleeps unroll in order).
  void settle(qint64 ms = 0) {
    async::drain();
    for (qint64 t = 0; t < ms; t += 10) clock->advance(std::min<qint64>(10, ms - t));
    async::drain();
  }

  template <class T>
  void finish(async::Task<T>& t) {
    ASSERT_TRUE(async::runUntilDone(t, &clock.get()));
  }

  // Path and query of every request so far, in order.
  QStringList paths() const {
    QStringList out;
    for (const auto& r : fake->requests()) {
      QString p = r.url.path(QUrl::FullyEncoded);
      if (r.url.hasQuery()) p += "?" + r.url.query(QUrl::FullyEncoded);
      out << p;
    }
    return out;
  }
  QStringList pathsOnly() const {
    QStringList out;
    for (const auto& r : fake->requests()) out << r.url.path();
    return out;
  }
  QJsonObject body(int i) const { return QJsonDocument::fromJson(fake->requests().at(i).body).object(); }
  QJsonObject lastBody() const { return body(int(fake->requests().size()) - 1); }
  // Body of the last request to path.
  QJsonObject lastBody(const QString& path) const {
    const auto& rs = fake->requests();
    for (auto i = rs.size(); i-- > 0;)
      if (rs[i].url.path() == path) return QJsonDocument::fromJson(rs[i].body).object();
    return {};
  }
  int count(const QString& path) const { return int(pathsOnly().count(path)); }

  std::shared_ptr<core::FakeTransport> fake;

 private:
  std::map<QString, Route> routes_;
};

// A message record as the server sends it.
inline QJsonObject msg(qint64 id, const QString& text = "t", QJsonObject extra = {}) {
  QJsonObject o{{"id", id}, {"ts", 1000 + id}, {"kind", "text"}, {"text", text}, {"by", "Аня"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
  return o;
}
inline QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

}  // namespace vmtest
