#include "core/Transport.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "async/Reply.h"

namespace core {
namespace {

// The session cookie is written into each request by hand; nothing may be
// kept between requests.
class NoCookies final : public QNetworkCookieJar {
 public:
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

int wholeExchangeMs(Session s) { return s == Session::Bulk ? 180'000 : 60'000; }

HttpResponse::Failure classify(QNetworkReply::NetworkError e) {
  switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolUnknownError:
      return HttpResponse::Failure::NotSent;
    default:
      return HttpResponse::Failure::Lost;
  }
}

}  // namespace

QByteArray HttpRequest::header(const QByteArray& name) const {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

QtTransport::QtTransport() = default;
QtTransport::~QtTransport() = default;

QNetworkAccessManager* QtTransport::manager(Session s) {
  auto& m = managers_[int(s)];
  if (!m) {
    m = std::make_unique<QNetworkAccessManager>();
    m->setCookieJar(new NoCookies);
    m->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  }
  return m.get();
}

async::Task<HttpResponse> QtTransport::send(HttpRequest req) {
  QNetworkRequest r(req.url);
  for (const auto& [k, v] : req.headers) r.setRawHeader(k, v);
  r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  r.setTransferTimeout(req.timeoutMs);

  auto* nam = manager(req.session);
  QNetworkReply* reply = req.method == "GET" ? nam->get(r) : nam->sendCustomRequest(r, req.method, req.body);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* p) { p->deleteLater(); });

  QTimer whole;
  whole.setSingleShot(true);
  QObject::connect(&whole, &QTimer::timeout, reply, [reply] { reply->abort(); });
  whole.start(wholeExchangeMs(req.session));

  co_await async::finished(reply);

  HttpResponse out;
  QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) {
    out.status = status.toInt();
    out.body = reply->readAll();
  } else {
    out.failure = classify(reply->error());
    out.error = reply->errorString();
  }
  co_return out;
}

}  // namespace core
