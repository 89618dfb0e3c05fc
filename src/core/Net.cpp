#include "core/Net.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QProcessEnvironment>
#include <QSet>
#include <atomic>

#include "async/Worker.h"
#include "platform/Latch.h"
#include "core/Pct.h"
#include "core/ReplyMemo.h"

namespace core {

QNetworkRequest AuthedRequest::request() const {
  QNetworkRequest r(url);
  for (auto it = headers.begin(); it != headers.end(); ++it) r.setRawHeader(it.key(), it.value());
  keepSessionHome(r);
  return r;
}

namespace {

const QStringList kBuiltInHosts = {
    "api.kelvo.app",
    "api2.kelvo.app",
    "kelvo-api.net",
    "mirror.kelvo-api.net",
};

const QString kNoConnection = QStringLiteral("Нет связи с сервером");
const QString kTooLarge = QStringLiteral("Ответ сервера слишком большой");
// A host answered, but what it sent is not the document asked for (cut
// short, not JSON): the server is there, so this is no "no connection".
const QString kUnreadable = QStringLiteral("Не получилось прочитать ответ сервера");

// A gateway's failure: the service behind it may have served the request
// before the answer was lost on the way out.
bool gatewayFailure(int status) { return status == 502 || status == 503 || status == 504; }

// Answers this large are parsed on a pool thread: the window stays live
// while a big document is read.
constexpr qsizetype kParseOffMainBytes = 256 * 1024;
constexpr qsizetype kLargeAnswerBytes = 1024 * 1024;

}  // namespace

QString unreadableText() { return kUnreadable; }

struct Net::State {
  mutable QMutex lock;  // guards hosts, transport and token
  QStringList hosts;
  std::shared_ptr<Transport> transport;
  std::optional<QString> token;
  std::atomic<int> hostIdx{0};
  // While held, each request waits on a latch of its own (main thread only).
  bool held = false;
  std::vector<platform::Latch<bool>> waiting;
  std::atomic<int> inFlight{0};

  QStringList currentHosts() {
    QMutexLocker l(&lock);
    if (hosts.isEmpty()) hosts = defaultHosts();
    return hosts;
  }

  std::shared_ptr<Transport> currentTransport() {
    QMutexLocker l(&lock);
    if (!transport) transport = std::make_shared<QtTransport>();
    return transport;
  }

  std::optional<QString> currentToken() const {
    QMutexLocker l(&lock);
    return token;
  }
};

namespace {

using State = Net::State;

// Counts a request from its start to its end (answered, failed or cancelled).
struct Counted {
  explicit Counted(State& st) : st(st) { ++st.inFlight; }
  ~Counted() { --st.inFlight; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  State& st;
};

bool isLoopback(const QString& host) {
  if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
  QHostAddress a;
  return a.setAddress(host) && a.isLoopback();
}

// Base URL text ("https://host[:port]" or a loopback "http://...") of one
// host entry; empty when the entry is unusable.
QString baseOf(QString entry) {
  entry = entry.trimmed();
  if (entry.isEmpty()) return {};
  if (entry.contains("://")) {
    QUrl u(entry, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty()) return {};
    if (u.scheme() == "http" && !isLoopback(u.host())) u.setScheme("https");
    if (u.scheme() != "http" && u.scheme() != "https") return {};
    QString out = u.scheme() + "://" + (u.host().contains(':') ? "[" + u.host() + "]" : u.host());
    if (u.port() > 0) out += ":" + QString::number(u.port());
    return out;
  }
  return "https://" + entry;
}

QString statusMessage(int status, const Rec& body) {
  QString err = body.str(u"error");
  return err.isEmpty() ? QStringLiteral("Ошибка сервера (%1)").arg(status) : err;
}

// Redirects within the service's origin are followed by the transport; one
// that reaches Net was refused.
bool isRedirect(int status) { return status >= 300 && status < 400; }

QByteArray jsonBody(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

void addSessionHeaders(State& st, HttpRequest& r) {
  r.add("User-Agent", Net::userAgent().toUtf8());
  auto t = st.currentToken();
  if (t && !t->isEmpty()) {
    r.add("Authorization", "Bearer " + t->toUtf8());
    r.add("Cookie", "rerar_t=" + t->toUtf8());
  }
}

// The URL of try i, with the host index it used; nullopt when the text does
// not form a URL. A path with a part made from an id that names nothing
// ("/api/mod/dm/..", "/api/mod/profile/") is never requested, whatever built it.
std::optional<QUrl> urlFor(State& st, const QString& path, int idx) {
  if (!cleanPath(path)) return std::nullopt;
  QStringList hs = st.currentHosts();
  QString base = baseOf(hs.value(idx % hs.size()));
  if (base.isEmpty()) return std::nullopt;
  QUrl u(base + path, QUrl::StrictMode);
  if (!u.isValid() || u.host().isEmpty()) return std::nullopt;
  return u;
}

// The request of one try at the host at idx, with the headers every request
// carries; nullopt when that host and path do not form a URL.
std::optional<HttpRequest> requestFor(State& st, const QString& path, int idx, Session session, int timeoutMs,
                                      const QByteArray& accept) {
  auto url = urlFor(st, path, idx);
  if (!url) return std::nullopt;
  HttpRequest req;
  req.url = *url;
  req.timeoutMs = timeoutMs;
  req.session = session;
  req.add("Accept", accept);
  addSessionHeaders(st, req);
  return req;
}

// The body of an answer as a JSON object: an empty body is the empty object,
// anything that is not an object is nothing. Large bodies, and every body
// read for a call that makes its rows on the pool (`pooled`), are parsed off
// the main thread; `make` (when given) runs where the body is parsed, on an
// object without an "error" text, and an answer it refuses is nothing. Throws async::Cancelled when
// the task was cancelled meanwhile.
async::Task<std::optional<Rec>> readObject(QByteArray body, std::shared_ptr<ReplyMemo> memo = nullptr,
                                           bool pooled = false, Net::Made make = nullptr) {
  if (!pooled && body.size() < kParseOffMainBytes) {
    std::optional<Rec> r = body.isEmpty() ? std::optional<Rec>(Rec()) : parseRec(body, memo.get());
    if (r && make && r->str(u"error").isEmpty() && !make(*r)) co_return std::nullopt;
    co_return r;
  }
  auto parse = async::offMain<std::optional<Rec>>(
      [body = std::move(body), memo = std::move(memo), make = std::move(make)]() -> std::optional<Rec> {
        std::optional<Rec> r = body.isEmpty() ? std::optional<Rec>(Rec()) : parseRec(body, memo.get());
        if (r && make && r->str(u"error").isEmpty() && !make(*r)) return std::nullopt;
        return r;
      });
  std::optional<std::optional<Rec>> parsed = co_await parse;
  bool gone = co_await async::cancelled();
  if (gone) throw async::Cancelled{};
  co_return parsed ? *parsed : std::nullopt;
}

// The refusal a status answer stands for: the server's "error" text, or
// "Ошибка сервера (N)".
ApiError refusal(int status, const std::optional<Rec>& obj) {
  return ApiError(status, statusMessage(status, obj.value_or(Rec())), false, obj && !obj->str(u"error").isEmpty());
}

}  // namespace

qint64 Net::jsonCap() { return qint64(32) << 20; }

namespace {
std::atomic<quint64> g_largeAnswers{0};
}  // namespace

quint64 Net::largeAnswers() { return g_largeAnswers.load(std::memory_order_relaxed); }

QStringList Net::parseHosts(const QString& setting) {
  QStringList out;
  for (const auto& part : setting.split(',', Qt::SkipEmptyParts))
    if (!part.trimmed().isEmpty()) out << part.trimmed();
  if (out.isEmpty()) return kBuiltInHosts;
  // There are always four tries; a shorter list is cycled.
  QStringList four;
  for (int i = 0; i < 4; ++i) four << out[i % out.size()];
  return four;
}

QStringList Net::defaultHosts() {
  return parseHosts(qEnvironmentVariable("KELVO_HOSTS"));
}

Net::Net(QStringList hosts, std::shared_ptr<Transport> transport) : s_(std::make_shared<State>()) {
  configure(std::move(hosts), std::move(transport));
}

// The transport goes with its client: Qt's network objects must not be left
// to the end of the process, where a manager's pending proxy or host lookup
// would start on Qt's lookup pool as that pool is being torn down. Requests
// still under way hold the transport until they end.
Net::~Net() {
  std::shared_ptr<Transport> gone;
  QMutexLocker l(&s_->lock);
  gone = std::move(s_->transport);
}

void Net::configure(QStringList hosts, std::shared_ptr<Transport> transport) {
  QMutexLocker l(&s_->lock);
  s_->hosts = hosts.isEmpty() ? defaultHosts() : parseHosts(hosts.join(','));
  s_->transport = std::move(transport);
  s_->hostIdx = 0;
}

QStringList Net::hosts() const { return s_->currentHosts(); }
int Net::hostIdx() const { return s_->hostIdx.load(); }

QString Net::userAgent() {
  static const QString ua = [] {
    QString v = QCoreApplication::applicationVersion();
    if (v.isEmpty()) v = QStringLiteral("1.0");
    return QStringLiteral("PELKO-LO-Messenger/%1 (Linux)").arg(v);
  }();
  return ua;
}

std::optional<QString> Net::token() const { return s_->currentToken(); }

void Net::setToken(std::optional<QString> t) {
  QMutexLocker l(&s_->lock);
  s_->token = std::move(t);
}

void Net::hold() { s_->held = true; }

void Net::release() {
  s_->held = false;
  for (auto& l : std::exchange(s_->waiting, {})) l.set(true);
}

bool Net::held() const { return s_->held; }

int Net::inFlight() const { return s_->inFlight.load(); }

namespace {

// Waits while the client holds its requests (callers check `held` first, so
// a request that is let through makes no task of it): true once it lets them
// go, false when the waiting task was cancelled first.
async::Task<bool> letThrough(std::shared_ptr<State> st) {
  if (!st->held) co_return true;
  platform::Latch<bool> open;
  st->waiting.push_back(open);
  auto got = co_await open;
  co_return got.has_value();
}

}  // namespace

async::Task<Rec> Net::call(QString path, std::optional<QJsonObject> body, std::optional<Session> cli, int timeoutSec) {
  return send(std::move(path), std::move(body), cli, timeoutSec, nullptr, false);
}

async::Task<Rec> Net::callMade(QString path, Made make, std::optional<QJsonObject> body, std::optional<Session> cli,
                               int timeoutSec) {
  // Without anything to make, the answer is still read on the pool.
  if (!make) make = [](const Rec&) { return true; };
  return send(std::move(path), std::move(body), cli, timeoutSec, std::move(make), true);
}

async::Task<Rec> Net::callMadeIfLarge(QString path, Made make) {
  return send(std::move(path), std::nullopt, std::nullopt, 25, std::move(make), false);
}

// When no host serves the request: the last refusal a host answered with; an
// answer that could not be read (cut short, not JSON) is told as such; "Нет
// связи с сервером" only when no host answered at all. A POST answered by a
// gateway's failure (502, 504, or 503 from every host tried) is `lost`: the
// service behind the gateway may have served it.
async::Task<Rec> Net::send(QString path, std::optional<QJsonObject> body, std::optional<Session> cli, int timeoutSec,
                           Made make, bool pooled) {
  // The request keeps the client's state: nothing after the first await
  // touches the client itself.
  const std::shared_ptr<State> st = s_;
  const Counted counted(*st);
  if (st->held) {
    auto wait = letThrough(st);
    if (!co_await wait) throw async::Cancelled{};
  }
  auto transport = st->currentTransport();
  const bool post = body.has_value();
  // The last host that answered with a refusal: when no host serves the
  // request, that answer is what the user hears, not "no connection".
  std::optional<ApiError> refused;
  // A host answered with something that could not be read.
  bool unreadable = false;
  // Hosts whose service itself refused (a 429, or a 5xx that is no
  // gateway's): the same host is not asked again at once when the host list
  // names it twice; only another host is worth a try.
  QSet<QString> refusedBy;
  for (int i = 0; i < 4; ++i) {
    const int idx = (st->hostIdx.load() + i) % 4;
    const Session session = cli ? *cli : (timeoutSec > 30 ? Session::Slow : Session::Normal);
    auto req = requestFor(*st, path, idx, session, timeoutSec * 1000, "application/json");
    if (!req) continue;
    const QString origin = req->url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    if (refusedBy.contains(origin)) continue;
    req->maxBytes = jsonCap();
    if (post) {
      req->method = "POST";
      req->body = jsonBody(*body);
      req->add("Content-Type", "application/json; charset=utf-8");
    }

    auto exchange = transport->send(*req);
    HttpResponse res = co_await exchange;

    // Every host serves the same document: another would be as large.
    if (res.failure == HttpResponse::Failure::TooLarge || res.body.size() > jsonCap()) throw ApiError(0, kTooLarge, post);
    if (res.failure != HttpResponse::Failure::None) {
      bool gone = co_await async::cancelled();
      if (gone) throw async::Cancelled{};
      // A POST that may have reached the service is not sent again elsewhere:
      // the message, group or transfer could otherwise be made twice.
      if (post && res.failure == HttpResponse::Failure::Lost) throw ApiError(0, kNoConnection, true);
      continue;
    }

    if (res.status == 401) throw AuthError{};
    // A polled list's reply is read against the one before (core/ReplyMemo.h).
    // Only a success is made into rows.
    const bool success = res.status >= 200 && res.status < 300;
    if (res.body.size() >= kLargeAnswerBytes) g_largeAnswers.fetch_add(1, std::memory_order_relaxed);
    auto read = readObject(std::move(res.body), replyMemoFor(path), pooled, success ? make : nullptr);
    std::optional<Rec> obj = co_await read;

    if (res.status == 404 && obj && obj->has(u"error")) throw refusal(404, obj);
    // A redirect that was not followed (to another origin) served nothing.
    const bool unserved = res.status == 404 || res.status >= 500 || isRedirect(res.status) || !obj;
    if (unserved) {
      if (res.status == 429 || (res.status >= 500 && !gatewayFailure(res.status))) refusedBy.insert(origin);
      if (res.status >= 400)
        refused = refusal(res.status, obj);
      else if (!obj)
        unreadable = true;
      if (!post || res.status == 503) continue;
      // A POST goes to no other host once one has answered it; a success
      // that cannot be read was served all the same, and so may have been
      // one a gateway failed to pass back.
      if (res.status >= 400) {
        ApiError e = refusal(res.status, obj);
        e.lost = gatewayFailure(res.status);
        throw e;
      }
      if (obj) throw refusal(res.status, obj);
      throw ApiError(0, kUnreadable, res.status >= 200 && res.status < 300);
    }
    if (res.status < 400) {
      st->hostIdx = idx;
      co_return *obj;
    }
    throw refusal(res.status, obj);
  }
  if (refused) {
    // Every host that answered a POST was unavailable: the last of them may
    // still have passed it on.
    if (post && gatewayFailure(refused->code)) refused->lost = true;
    throw *refused;
  }
  if (unreadable) throw ApiError(0, kUnreadable);
  throw ApiError(0, kNoConnection);
}

async::Task<Rec> Net::upload(QString path, QByteArray data, QString mime, Progress progress) {
  const std::shared_ptr<State> st = s_;
  const Counted counted(*st);
  if (st->held) {
    auto wait = letThrough(st);
    if (!co_await wait) throw async::Cancelled{};
  }
  auto transport = st->currentTransport();
  const Progress onSent = throttled(std::move(progress));
  std::optional<ApiError> refused;  // the last host that answered 503
  bool lost = false;                // the upload may have been stored
  bool unreadable = false;          // a success came that could not be read
  for (int i = 0; i < 4; ++i) {
    const int idx = (st->hostIdx.load() + i) % 4;
    auto req = requestFor(*st, path, idx, Session::Bulk, 180'000, "application/json");
    if (!req) continue;
    req->method = "POST";
    req->body = data;
    req->add("Content-Type", mime.toUtf8());
    req->maxBytes = jsonCap();
    req->onSent = onSent;

    auto exchange = transport->send(*req);
    HttpResponse res = co_await exchange;

    if (res.failure == HttpResponse::Failure::TooLarge || res.body.size() > jsonCap()) throw ApiError(0, kTooLarge, true);
    if (res.failure != HttpResponse::Failure::None) {
      bool gone = co_await async::cancelled();
      if (gone) throw async::Cancelled{};
      // Only a connection that was never made is safe to try elsewhere: an
      // upload that may have arrived is not stored twice.
      if (res.failure == HttpResponse::Failure::Lost) {
        lost = true;
        break;
      }
      continue;
    }
    if (res.status == 401) throw AuthError{};
    auto read = readObject(std::move(res.body));
    std::optional<Rec> obj = co_await read;
    if (res.status == 503) {  // unavailable: another host may take it
      refused = refusal(503, obj);
      continue;
    }
    if (isRedirect(res.status)) throw refusal(res.status, obj);
    if (res.status >= 400) {
      ApiError e = refusal(res.status, obj);
      e.lost = gatewayFailure(res.status);
      throw e;
    }
    if (!obj) {
      unreadable = true;
      lost = res.status >= 200 && res.status < 300;
      break;
    }
    st->hostIdx = idx;
    co_return *obj;
  }
  if (refused && !lost && !unreadable) {
    refused->lost = true;  // the last gateway may have passed it on
    throw *refused;
  }
  throw ApiError(0, unreadable ? kUnreadable : kNoConnection, lost);
}

qint64 Net::downloadCap(Download kind) {
  constexpr qint64 MiB = 1 << 20;
  switch (kind) {
    case Download::Avatar: return 5 * MiB;     // shown at most 600 px wide
    case Download::Picture: return 20 * MiB;   // a full-size photo
    case Download::Voice: return 20 * MiB;     // over an hour of speech
    case Download::Document: return 50 * MiB;
  }
  return 20 * MiB;
}

async::Task<std::optional<QByteArray>> Net::bytes(QString path, Download kind) {
  const std::shared_ptr<State> st = s_;
  const Counted counted(*st);
  if (st->held) {
    auto wait = letThrough(st);
    if (!co_await wait) co_return std::nullopt;
  }
  auto transport = st->currentTransport();
  const qint64 cap = downloadCap(kind);
  for (int i = 0; i < 4; ++i) {
    const int idx = (st->hostIdx.load() + i) % 4;
    auto req = requestFor(*st, path, idx, Session::Normal, 25'000, "*/*");
    if (!req) continue;
    req->maxBytes = cap;

    auto exchange = transport->send(*req);
    HttpResponse res = co_await exchange;
    if (res.failure == HttpResponse::Failure::TooLarge || res.body.size() > cap) {
      // Every host serves the same body: asking the next one would only
      // download it again.
      qWarning("download of %s stopped: larger than %lld bytes", qPrintable(path), cap);
      co_return std::nullopt;
    }
    if (res.failure != HttpResponse::Failure::None) {
      bool gone = co_await async::cancelled();
      if (gone) co_return std::nullopt;
      continue;
    }
    if (res.status >= 200 && res.status <= 299) co_return res.body;
    // An answer is an answer: a picture that is not there (404), or not for
    // us, is not asked for again at another host. Only a host that failed
    // (5xx) or sent us away is passed over.
    if (res.status >= 400 && res.status <= 499) co_return std::nullopt;
  }
  co_return std::nullopt;
}

std::optional<AuthedRequest> Net::authedRequest(const QString& path) const {
  auto url = urlFor(*s_, path, s_->hostIdx.load() % 4);
  if (!url) return std::nullopt;
  AuthedRequest out{*url, {}};
  out.headers.insert("User-Agent", userAgent().toUtf8());
  auto t = s_->currentToken();
  if (t && !t->isEmpty()) {
    out.headers.insert("Authorization", "Bearer " + t->toUtf8());
    out.headers.insert("Cookie", "rerar_t=" + t->toUtf8());
  }
  return out;
}

}  // namespace core
