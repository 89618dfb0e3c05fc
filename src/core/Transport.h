#pragma once
// The wire under Net: one HTTP exchange per send(). The real transport uses
// QNetworkAccessManager; tests script a fake one.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "async/Task.h"

class QNetworkAccessManager;
class QNetworkRequest;

namespace core {

// The three connection pools, by how long their exchanges may take.
// How far a request body has gone out: bytes sent so far and the body's size.
using Progress = std::function<void(qint64 sent, qint64 total)>;

// Passes on to `to` only what a progress bar shows: the first report, a step
// of at least 1/200 of the total, a step back (another host starting over)
// and the end. Reports without a known total are dropped.
Progress throttled(Progress to);

enum class Session {
  Normal,  // waits up to 25 s for data, 60 s for the whole exchange
  Slow,    // 40 s / 60 s
  Bulk,    // 180 s / 180 s (uploads)
};

struct HttpRequest {
  QByteArray method = "GET";
  QUrl url;
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  int timeoutMs = 25'000;  // the longest wait for data
  Session session = Session::Normal;
  qint64 maxBytes = 0;  // the largest answer body taken in; 0: no cap
  Progress onSent;      // told on the main thread as the body goes out; may be empty

  QByteArray header(const QByteArray& name) const;
  void add(QByteArray name, QByteArray value) { headers.append({std::move(name), std::move(value)}); }
};

struct HttpResponse {
  enum class Failure {
    None,     // an answer came (any status)
    NotSent,  // the connection could not be made: refused, no such host, TLS failed
    Lost,     // the request may have reached the service: time-out, reset, abort
    TooLarge, // the answer's body passed the request's maxBytes: not read further
  };
  Failure failure = Failure::None;
  int status = 0;
  QByteArray body;
  QString error;  // transport error text, for diagnostics only

  static HttpResponse answer(int status, QByteArray body = {}) { return {Failure::None, status, std::move(body), {}}; }
  static HttpResponse notSent(QString why = "connection refused") { return {Failure::NotSent, 0, {}, std::move(why)}; }
  static HttpResponse lost(QString why = "connection lost") { return {Failure::Lost, 0, {}, std::move(why)}; }
  static HttpResponse tooLarge(int status = 0) { return {Failure::TooLarge, status, {}, "answer too large"}; }
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Performs the exchange. Never throws for network failures (they come back
  // as a failed response); cancelling the awaiting task aborts the exchange.
  virtual async::Task<HttpResponse> send(HttpRequest req) = 0;
};

// A request that carries the session (a bearer token or a cookie) follows
// redirects only within its own origin (scheme, host and port): a redirect
// must never hand the session to another host. Call after the headers are set.
void keepSessionHome(QNetworkRequest& r);

// QNetworkAccessManager-backed transport: one manager per Session, no cookie
// jar, no cache, certificate checks on, and a whole-exchange time-out.
class QtTransport final : public Transport {
 public:
  QtTransport();
  ~QtTransport() override;
  async::Task<HttpResponse> send(HttpRequest req) override;

 private:
  QNetworkAccessManager* manager(Session s);
  std::unique_ptr<QNetworkAccessManager> managers_[3];
};

}  // namespace core
