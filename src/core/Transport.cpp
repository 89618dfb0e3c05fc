/*
 * Sends HTTP requests through Qt's network stack and turns the outcome into an answer, a too-large
 * result or a failure sorted as not sent or lost. Managers are made on first use, one per session
 * kind, with a cookie jar that keeps nothing. A send builds the request, starts it, arms a time
 * limit and an optional size cap that both work by aborting the reply, then waits for the finish
 * and reads the result.
 */
#include "core/Transport.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QIODevice>
#include <QTimer>
#include <algorithm>
#include <cstring>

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

// A request body that can be read once. Qt's HTTP stack quietly sends a
// request again when its connection closes without an answer, POSTs included;
// a body it cannot rewind makes that impossible, so an exchange that may have
// reached the service is reported as lost instead of being made twice.
class OneShotBody final : public QIODevice {
 public:
  explicit OneShotBody(QByteArray data) : data_(std::move(data)) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  bool reset() override { return false; }
  // The base class adds the bytes QIODevice has already pulled into its own buffer, which pos_ has
  // moved past but the reader has not yet taken.
  qint64 bytesAvailable() const override { return data_.size() - pos_ + QIODevice::bytesAvailable(); }
  qint64 size() const override { return data_.size(); }

 protected:
  qint64 readData(char* out, qint64 max) override {
    const qint64 n = std::min<qint64>(max, data_.size() - pos_);
    // For a sequential device 0 would mean "nothing right now"; -1 tells the reader that the end
    // is reached.
    if (n <= 0) return -1;  // everything was read
    memcpy(out, data_.constData() + pos_, size_t(n));
    pos_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
  qint64 pos_ = 0;
};

int wholeExchangeMs(Session s) { return s == Session::Bulk ? 180'000 : 60'000; }

// The listed errors arise before the request itself goes out, so repeating it cannot make the
// change twice. Everything else, an abort by the time limit included, counts as lost because the
// service may already have acted on it.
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

Progress throttled(Progress to) {
  if (!to) return nullptr;
  // Held by pointer so that copies of the returned function share one position; -1 means nothing
  // has been told yet.
  auto last = std::make_shared<qint64>(-1);
  return [to = std::move(to), last](qint64 sent, qint64 total) {
    if (total <= 0 || sent < 0) return;
    sent = std::min(sent, total);
    // Steps are half a percent, at least 1. With a total of 10000 the step is 50: after 100, a
    // report of 149 is dropped and 150 is told. The final amount and a count that went backwards
    // pass without waiting for a full step.
    const qint64 step = std::max<qint64>(total / 200, 1);
    if (*last >= 0 && sent != total && sent >= *last && sent - *last < step) return;
    // The final amount skips the step test above, so a repeat of it is stopped here.
    if (sent == *last) return;
    *last = sent;
    to(sent, total);
  };
}

// Names are compared without regard to case and the first match wins; a missing header reads as
// empty.
QByteArray HttpRequest::header(const QByteArray& name) const {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

// Keeps a request that carries either header from following a redirect to another scheme, host or
// port, overriding the manager's looser policy. It looks at the headers already on the request, so
// it has to run after they are set.
void keepSessionHome(QNetworkRequest& r) {
  if (r.hasRawHeader("Authorization") || r.hasRawHeader("Cookie"))
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
}

QtTransport::QtTransport() = default;
QtTransport::~QtTransport() = default;

QNetworkAccessManager* QtTransport::manager(Session s) {
  auto& m = managers_[int(s)];
  if (!m) {
    m = std::make_unique<QNetworkAccessManager>();
    // The manager takes ownership of the jar.
    m->setCookieJar(new NoCookies);
    m->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  }
  return m.get();
}

async::Task<HttpResponse> QtTransport::send(HttpRequest req) {
  QNetworkRequest r(req.url);
  for (const auto& [k, v] : req.headers) r.setRawHeader(k, v);
  keepSessionHome(r);
  r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  r.setTransferTimeout(req.timeoutMs);

  auto* nam = manager(req.session);
  QNetworkReply* reply = nullptr;
  if (req.method == "GET") {
    reply = nam->get(r);
  } else {
    // A sequential body cannot be measured by Qt without buffering it all, so the length is stated
    // here and the next attribute has it streamed.
    r.setHeader(QNetworkRequest::ContentLengthHeader, req.body.size());
    r.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* body = new OneShotBody(req.body);
    reply = nam->sendCustomRequest(r, req.method, body);
    // The reply reads from the body while sending, so the body is tied to the reply's lifetime.
    body->setParent(reply);
  }
  QMetaObject::Connection sending;
  if (req.onSent && req.method != "GET")
    sending = QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                               [tell = req.onSent](qint64 sent, qint64 total) { tell(sent, total); });
  // Qt forbids deleting a reply directly from a slot of its finished signal, so its release is
  // left to the event loop.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* p) { p->deleteLater(); });

  // The transfer timeout set above starts over whenever bytes move, so a slow trickle could go on
  // without end. This timer bounds the whole exchange instead: 180 seconds for Bulk, 60 for the
  // rest.
  QTimer whole;
  whole.setSingleShot(true);
  QObject::connect(&whole, &QTimer::timeout, reply, [reply] { reply->abort(); });
  whole.start(wholeExchangeMs(req.session));

  // Past the cap the exchange stops at once: the announced length is enough
  // to refuse, and a body without one is cut off as it grows.
  auto tooLarge = std::make_shared<bool>(false);
  if (req.maxBytes > 0) {
    const qint64 cap = req.maxBytes;
    auto check = [reply, cap, tooLarge](qint64 received) {
      const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
      if (received > cap || (announced.isValid() && announced.toLongLong() > cap)) {
        *tooLarge = true;
        reply->abort();
      }
    };
    // Runs when the headers arrive, so an announced 5 MB against a cap of 1 MB is stopped without
    // waiting for the body.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [check] { check(0); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [check](qint64 got, qint64) { check(got); });
  }

  co_await async::finished(reply);
  QObject::disconnect(sending);  // nothing more is told once the exchange is over

  // The buffered amount is checked once more, in case the last bytes came in without a progress
  // report. The status is passed on where one was received, else 0.
  if (*tooLarge || (req.maxBytes > 0 && reply->bytesAvailable() > req.maxBytes)) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    co_return HttpResponse::tooLarge(status.isValid() ? status.toInt() : 0);
  }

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
