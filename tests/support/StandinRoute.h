#pragma once
// Answers one request of the app with the stand-in's handlers in-process,
// without sockets, as the tests that run screens over its demo world do.
#include <QHostAddress>
#include <QJsonDocument>
#include <QUrlQuery>

#include "core/Json.h"
#include "core/Transport.h"
#include "standin/Service.h"

namespace testsupport {

inline core::HttpResponse standinRoute(standin::Service& svc, const core::HttpRequest& q) {
  standin::Req r;
  r.method = QString::fromLatin1(q.method);
  r.rawPath = q.url.path(QUrl::FullyEncoded);
  for (const QString& s : r.rawPath.split(u'/', Qt::SkipEmptyParts)) r.seg << QUrl::fromPercentEncoding(s.toUtf8());
  r.query = QUrlQuery(q.url);
  r.body = q.body;
  r.contentType = q.header("Content-Type");
  r.range = q.header("Range");
  r.host = QStringLiteral("127.0.0.1");
  r.remote = QHostAddress(QHostAddress::LocalHost);
  const QByteArray auth = q.header("Authorization");
  if (auth.startsWith("Bearer ")) r.token = QString::fromUtf8(auth.mid(7));
  if (!r.body.isEmpty()) r.json = QJsonDocument::fromJson(r.body).object();
  const standin::Reply a = svc.handle(r);
  return core::HttpResponse::answer(a.status, a.body);
}

// Signs the demo account in as the sign-in page's button would; the
// session's token, empty when that failed.
inline QString standinSignIn(standin::Service& svc) {
  auto get = [&svc](const QString& pathAndQuery) {
    core::HttpRequest q;
    q.url = QUrl("http://127.0.0.1:9" + pathAndQuery);
    return standinRoute(svc, q).body;
  };
  const auto start = core::parseRec(get("/api/auth/start?consent=1&app=1"));
  const QString nonce = start ? start->str(u"nonce") : QString();
  if (!svc.confirm(nonce)) return {};
  const auto poll = core::parseRec(get("/api/auth/poll?nonce=" + nonce));
  return poll ? poll->str(u"token") : QString();
}

}  // namespace testsupport
