#pragma once
// A stand-in service started in-process on a free loopback port, and a small
// HTTP client that speaks to it the way the app does (bearer token, JSON bodies).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "core/Json.h"
#include "standin/Service.h"
#include "support/Loop.h"

namespace standin::testing {

struct Answer {
  int status = 0;
  QByteArray body, type;
  core::Rec rec;  // the body read as a JSON record (empty when it is none)
  QJsonObject obj() const { return rec.raw(); }
};

// Runs the event loop until `done` holds or `ms` pass.
inline bool waitFor(const std::function<bool()>& done, int ms = 5000) { return testsupport::waitFor(done, ms); }

class Client {
 public:
  explicit Client(QString base) : base_(std::move(base)) { nam_.setProxy(QNetworkProxy::NoProxy); }
  QString token;

  Answer get(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& headers = {}) {
    QNetworkRequest req = request(path, headers);
    return finish(nam_.get(req));
  }
  Answer post(const QString& path, const QJsonObject& body) {
    QNetworkRequest req = request(path, {});
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
    return finish(nam_.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact)));
  }
  Answer upload(const QString& path, const QByteArray& data, const QByteArray& mime) {
    QNetworkRequest req = request(path, {});
    req.setHeader(QNetworkRequest::ContentTypeHeader, mime);
    return finish(nam_.post(req, data));
  }
  // Signs in through the confirmation page, as a person in the browser would.
  QString signIn(standin::Service& svc) {
    const Answer start = get(QStringLiteral("/api/auth/start?consent=1&app=1"));
    const QString nonce = start.rec.str(u"nonce");
    svc.confirm(nonce);
    token = get(QStringLiteral("/api/auth/poll?nonce=") + nonce).rec.str(u"token");
    return token;
  }

 private:
  QNetworkRequest request(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& headers) {
    QNetworkRequest req(QUrl(base_ + path));
    req.setRawHeader("Accept", "application/json");
    if (!token.isEmpty()) {
      req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
      req.setRawHeader("Cookie", "rerar_t=" + token.toUtf8());
    }
    for (const auto& [k, v] : headers) req.setRawHeader(k, v);
    return req;
  }
  Answer finish(QNetworkReply* reply) {
    waitFor([&] { return reply->isFinished(); }, 10000);
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    a.type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (auto r = core::parseRec(a.body)) a.rec = *r;
    reply->deleteLater();
    return a;
  }

  QString base_;
  QNetworkAccessManager nam_;
};

// A quiet world by default (nobody answers on their own), so cycles are exact.
class StandinTest : public ::testing::Test {
 protected:
  void start(Options o) {
    svc = std::make_unique<Service>(o);
    ASSERT_NE(svc->start(0), 0);
    me = std::make_unique<Client>(svc->baseUrl());
  }
  void SetUp() override {
    Options o;
    o.lively = false;
    start(o);
    ASSERT_FALSE(me->signIn(*svc).isEmpty());
  }
  std::unique_ptr<Service> svc;
  std::unique_ptr<Client> me;
  const QString anna = QStringLiteral("aN8xK2pQr5Lm");
  const QString misha = QStringLiteral("mK4tR7vB2nHs");
  const QString bot = QStringLiteral("bW4eR7tY0uIo");
};

}  // namespace standin::testing
