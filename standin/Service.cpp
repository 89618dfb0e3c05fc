/*
 * Runs an HTTP service whose answers come from one in-memory state object. A request is parsed
 * into a Req, matched against the fault rules, routed by handle() to the admin, sign-in, signed-in
 * or HTML page code, and the resulting Reply is altered by those rules, logged and written out.
 * Signed-in POSTs pass through served(), which remembers successes by request id, so a retry gets
 * the earlier answer instead of acting twice. Signing in takes three steps that share
 * state_.signIns: start creates a nonce, the confirmation page or confirm() marks it, and poll
 * trades it for a token. The constructor must finish setting up and seeding the state before a
 * port is opened with start().
 */
#include "Service.h"
#include "MarketWorld.h"

#include "Safety.h"

#include "ChMake.h"
#include "ChRun.h"
#include "GiftPack.h"
#include "GiftWorld.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <optional>

namespace standin {

namespace {

// Ten minutes, 600000 ms. The tests against it use a strict "greater than", so a sign-in aged
// exactly 600000 ms still counts and one at 600001 does not.
constexpr qint64 kSignInLifeMs = 10 * 60 * 1000;

QString escapeHtml(const QString& s) { return s.toHtmlEscaped(); }

// The title is escaped here but the body goes in as markup, so callers must escape any outside
// text they put into it. Both values go through one arg() call, which fills the places in a single
// pass: a "%2" inside the title stays plain text.
QString pageShell(const QString& title, const QString& body) {
  return QStringLiteral(
             "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
             "<title>%1</title><style>"
             "body{font-family:system-ui,sans-serif;background:#0e1116;color:#e8ecf1;"
             "display:flex;min-height:100vh;align-items:center;justify-content:center;margin:0}"
             ".card{background:#181d25;border-radius:20px;padding:32px;max-width:420px;"
             "box-shadow:0 10px 40px #0008;text-align:center}"
             "h1{font-size:22px;margin:0 0 12px}p{color:#9aa6b5;line-height:1.45}"
             "button{background:#2f7bf6;color:#fff;border:0;border-radius:14px;font-size:17px;"
             "padding:14px 28px;cursor:pointer;margin-top:12px}"
             "</style></head><body><div class=\"card\">%2</div></body></html>")
      .arg(escapeHtml(title), body);
}

// Anything but "max" falls to the second name, which fits auth(): it stores just "max" or "tg".
QString providerName(const QString& via) {
  return via == u"max" ? QStringLiteral("MAX") : QStringLiteral("Telegram");
}

// Compares names without regard to case, as HTTP requires. The first match wins, and an absent
// header gives an empty string, the same as an empty one.
QString headerValue(const QHttpServerRequest& req, const char* name) {
  for (const auto& [k, v] : req.headers())
    if (k.compare(name, Qt::CaseInsensitive) == 0) return QString::fromUtf8(v);
  return {};
}

// The session token from "Authorization: Bearer ..." or the "rerar_t" cookie.
QString tokenOf(const QHttpServerRequest& req) {
  const QString authz = headerValue(req, "Authorization").trimmed();
  // The header wins over the cookie. One that holds no token after the scheme falls through to the
  // cookie below.
  if (authz.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive)) {
    const QString t = authz.mid(7).trimmed();
    if (!t.isEmpty()) return t;
  }
  const QString cookies = headerValue(req, "Cookie");
  for (const QString& part : cookies.split(u';')) {
    const QString c = part.trimmed();
    // 8 is the length of "rerar_t=". The value is taken as sent, without percent-decoding.
    if (c.startsWith(QLatin1String("rerar_t="))) return c.mid(8);
  }
  return {};
}

// Needed for the answers whose status line is built by hand. Codes not listed get a generic word:
// 304 gives "OK", 405 and 410 give "Error". Clients go by the number, so the word is only
// informative.
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 416: return "Range Not Satisfiable";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return status < 400 ? "OK" : "Error";
  }
}

// Used when a fault rule names a status but no text. The two exact codes come first, then the 5xx
// range; what remains, such as 403 or 404, gets the general refusal.
QString defaultRefusal(int status) {
  if (status == 401) return QStringLiteral("Нужно войти заново");
  if (status == 429) return QStringLiteral("Слишком много запросов, подожди немного");
  if (status >= 500) return QStringLiteral("Сервис временно недоступен");
  return QStringLiteral("Запрос отклонён");
}

// The answer of a fault rule that answers a status instead of the service.
Reply refusal(const Fault& f) {
  // A rule's own text replaces the default one. It is escaped for the HTML form because
  // pageShell() inserts the body unescaped; the JSON form needs no such step.
  const QString text = f.error.isEmpty() ? defaultRefusal(f.status) : f.error;
  if (f.html)
    return Reply::html(pageShell(QString::number(f.status), QStringLiteral("<h1>%1</h1><p>%2</p>")
                                                               .arg(f.status)
                                                               .arg(escapeHtml(text))),
                       f.status);
  return Reply::error(f.status, text);
}

}  // namespace

// An absent key and an empty value both come back as an empty string. With a repeated key the
// first value is used.
QString Req::q(const char* key) const {
  return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}
// Lets a client send an id as a number or as a string. 17 significant digits are enough to carry a
// double without loss, so 12345678901 becomes "12345678901" and not "1.23457e+10". Null, arrays,
// objects and absent keys give an empty string.
QString Req::str(const char* key) const {
  const QJsonValue v = json.value(QLatin1String(key));
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
  return {};
}
// Fractions are cut toward zero (3.9 gives 3) and strings are trimmed first (" 42 " gives 42). A
// string that is not wholly a number, such as "4x", gives 0, so the caller can't tell it from a
// real 0 or an absent key.
qint64 Req::num(const char* key) const {
  const QJsonValue v = json.value(QLatin1String(key));
  if (v.isDouble()) return qint64(v.toDouble());
  if (v.isString()) return v.toString().trimmed().toLongLong();
  if (v.isBool()) return v.toBool() ? 1 : 0;
  return 0;
}
// Numbers are cut to an integer before the test, so 0.5 is false. Strings must be exactly "true"
// or "1"; "True" and "yes" are false, and so is an absent key.
bool Req::flag(const char* key) const {
  const QJsonValue v = json.value(QLatin1String(key));
  if (v.isBool()) return v.toBool();
  if (v.isDouble()) return qint64(v.toDouble()) != 0;
  return v.toString() == u"true" || v.toString() == u"1";
}

// The type set here matters beyond the client: served() and the patch and grow steps of
// handleRequest() work on JSON bodies, and the first and last of these recognise them by the
// "application/json" prefix.
Reply Reply::json(const QJsonObject& o, int status) {
  Reply r;
  r.status = status;
  r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
  r.type = "application/json; charset=utf-8";
  return r;
}
// The "error" key is also what served() looks for to tell a refusal from a success, even under
// status 200.
Reply Reply::error(int status, const QString& text) { return json({{"error", text}}, status); }
Reply Reply::data(QByteArray bytes, QByteArray type) {
  Reply r;
  r.body = std::move(bytes);
  r.type = std::move(type);
  return r;
}
Reply Reply::html(const QString& page, int status) {
  Reply r;
  r.status = status;
  r.body = page.toUtf8();
  r.type = "text/html; charset=utf-8";
  return r;
}

// The settings and the timer hook go into the state before the seeders run, so they are in place
// for whatever the seeders do. The ambient timer starts last, when the world is filled.
Service::Service(Options o, QObject* parent) : QAbstractHttpServer(parent), opt_(o) {
  state_.lively = o.lively;
  state_.replyDelayMs = o.replyDelayMs;
  // Gives the state delayed calls without a timer of its own. Passing this as the context ties a
  // pending call to the service: once the service is destroyed, the call is dropped.
  state_.later = [this](int ms, std::function<void()> fn) {
    QTimer::singleShot(ms, this, std::move(fn));
  };
  seed(state_);
  seedChannels(state_);
  seedChannelRun(state_);
  seedWallet(state_);
  seedTalk(state_);
  seedChRun(state_);
  seedStories(state_);
  seedMusic(state_.music);
  seedMusicLib(state_);
  seedBots(state_);
  if (o.longChat) seedLongChat(state_);
  // Both settings count: a quiet service gets no ambient lines whatever the interval, and an
  // interval of 0 turns them off in a lively one.
  if (o.lively && o.ambientMs > 0) {
    ambient_.setInterval(o.ambientMs);
    connect(&ambient_, &QTimer::timeout, this, [this] { state_.ambient(); });
    ambient_.start();
  }
}

Service::~Service() = default;

// The port is remembered even when opening it failed, so port_ is then 0 and baseUrl() has no
// usable address. Check the result before building links.
quint16 Service::start(quint16 port) {
  port_ = addPort(port);
  return port_;
}

QString Service::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

// False means the nonce is unknown or too old; an old entry is left for auth() to remove.
// Confirming twice returns true both times, until a poll spends the nonce.
bool Service::confirm(const QString& nonce) {
  auto it = state_.signIns.find(nonce);
  if (it == state_.signIns.end() || state_.nowMs() - it->createdMs > kSignInLifeMs) return false;
  it->confirmed = true;
  return true;
}

bool Service::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  Req r;
  switch (request.method()) {
    case QHttpServerRequest::Method::Get: r.method = QStringLiteral("GET"); break;
    case QHttpServerRequest::Method::Post: r.method = QStringLiteral("POST"); break;
    case QHttpServerRequest::Method::Head: r.method = QStringLiteral("HEAD"); break;
    // Methods such as PUT and DELETE are folded into one name, which handle() answers with 405.
    default: r.method = QStringLiteral("OTHER"); break;
  }
  const QUrl url = request.url();
  // Split the still-encoded path so an encoded "/" inside an id stays in its segment.
  r.rawPath = url.path(QUrl::FullyEncoded);
  // Empty parts are skipped, so "/api//mod/" gives the same segments as "/api/mod". Handlers read
  // with seg.value(n), which yields an empty string past the end.
  for (const QString& s : r.rawPath.split(u'/', Qt::SkipEmptyParts))
    r.seg << QUrl::fromPercentEncoding(s.toUtf8());
  r.query = QUrlQuery(url);
  r.body = request.body();
  r.contentType = headerValue(request, "Content-Type").toUtf8();
  r.host = headerValue(request, "Host");
  r.token = tokenOf(request);
  r.range = headerValue(request, "Range").toLatin1();
  r.remote = request.remoteAddress();
  // The prefix test lets a "; charset=utf-8" suffix through. A malformed body, or one whose top
  // level is an array, is not refused here: json stays empty and handlers see every field as
  // absent.
  if (r.contentType.startsWith("application/json") && !r.body.isEmpty()) {
    const QJsonDocument d = QJsonDocument::fromJson(r.body);
    if (d.isObject()) r.json = d.object();
  }

  const quint16 port = socket ? socket->localPort() : 0;
  if (socket) {  // remembered so a port that starts refusing can cut them
    auto& open = conns_[port];
    // A QPointer turns null when its socket is deleted. Clearing those on each request keeps the
    // list from growing with closed connections, while a kept-alive connection is listed once.
    open.removeIf([](const QPointer<QTcpSocket>& s) { return s.isNull(); });
    if (!open.contains(socket)) open << socket;
  }

  // Fault rules; the admin paths are never hit, so a test can always undo them.
  const bool adminPath = r.seg.value(0) == u"_admin";
  bool drop = false, lose = false, truncate = false, serve = false;
  // Several rules may hit the same request and their effects combine: delays add up (200 and 300
  // ms give 500), the largest grow wins, and a later patch overwrites the same key of an earlier
  // one. The map is walked by ascending rule id.
  int delayMs = 0, grow = 0;
  QJsonObject patch;
  std::optional<Reply> forced;
  QStringList notes;
  if (!adminPath) {
    const QString path = QUrl::fromPercentEncoding(r.rawPath.toUtf8());
    for (auto it = faults_.begin(); it != faults_.end();) {
      Fault& f = it->second;
      // A positive count is the number of hits left, a negative one means no limit, and 0 never
      // hits. An unset port, method or path matches anything. The path is a regular expression
      // searched for anywhere in the decoded path, without the query, so it needs its own anchors
      // to match the whole.
      const bool hit = f.times != 0 && (!f.port || f.port == port) && (f.method.isEmpty() || f.method == r.method) &&
                       (f.path.isEmpty() || QRegularExpression(f.path).match(path).hasMatch());
      if (!hit) {
        ++it;
        continue;
      }
      if (f.drop) drop = true;
      if (f.lose) lose = true;
      // The first rule with a status decides the answer, and serve is taken from that same rule.
      // Later status rules don't change it, yet their other effects apply and their count still
      // goes down.
      if (f.status && !forced) {
        forced = refusal(f);
        serve = f.serve;
      }
      truncate = truncate || f.truncate;
      delayMs += f.delayMs;
      for (auto k = f.patch.begin(); k != f.patch.end(); ++k) patch.insert(k.key(), k.value());
      grow = std::max(grow, f.grow);
      // With times = 2 the first hit leaves 1 and the second removes the rule. This has to stay
      // the last step of the loop body, because f refers into the erased entry.
      if (f.times > 0 && --f.times == 0) it = faults_.erase(it);
      else ++it;
    }
  }
  // Dropping wins over all other effects and comes before handle(), so the request changes nothing
  // in the state. Status 0 in the log stands for "no answer sent".
  if (drop) {
    logRequest(port, r, 0, QStringLiteral("drop"));
    // Closed once this request's handling is over, without a byte of answer.
    QTimer::singleShot(0, socket, [socket] { socket->abort(); });
    return true;
  }
  if (forced) notes << QStringLiteral("status");
  // The request takes effect although the client is told it failed. This is the case request ids
  // exist for: a retry with the same "rid" finds the stored success in served().
  if (forced && serve) {
    (void)handle(r);
    notes << QStringLiteral("serve");
  }
  Reply out = forced ? *forced : handle(r);
  // Only top-level keys are added or replaced; a nested object is swapped whole, not merged.
  // Bodies that aren't a JSON object, and forced refusals, are left alone.
  if (!patch.isEmpty() && !forced) {
    if (const QJsonDocument d = QJsonDocument::fromJson(out.body); d.isObject()) {
      QJsonObject o = d.object();
      for (auto k = patch.begin(); k != patch.end(); ++k) o.insert(k.key(), k.value());
      out.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
      notes << QStringLiteral("patch");
    }
  }
  if (grow > 0 && !forced && out.status < 300 && out.type.startsWith("application/json")) {
    out.body = grownAnswer(out.body, grow);
    notes << QStringLiteral("grow");
  }
  // The cut is made before Content-Length is worked out, so the client gets a complete HTTP answer
  // with a broken body: 101 bytes become 50. That differs from cutAt below, where the length
  // promises more than arrives.
  if (truncate && out.body.size() > 1) {
    out.body.truncate(out.body.size() / 2);
    notes << QStringLiteral("truncate");
  }
  if (delayMs > 0) notes << QStringLiteral("delay");
  // Unlike a drop, the request has already been handled here, so its changes stay in the state
  // while the client sees just a broken connection.
  if (lose) {
    logRequest(port, r, 0, (notes << QStringLiteral("lose")).join(u','));
    QTimer::singleShot(0, socket, [socket] { socket->abort(); });
    return true;
  }
  // Logged when handled, not when sent, so a delayed answer appears in the log before the client
  // has it. Admin requests stay out of the log.
  if (!adminPath) logRequest(port, r, out.status, notes.join(u','));

  const bool head = r.method == u"HEAD";
  // Only the answer is held back; the state changed already. The request reference doesn't outlive
  // this call, so the lambda copies what it needs and watches the socket through a QPointer, as
  // the client may hang up meanwhile.
  if (delayMs > 0) {
    QPointer<QTcpSocket> s(socket);
    QTimer::singleShot(delayMs, this, [this, s, out, head] {
      if (s && s->state() == QAbstractSocket::ConnectedState) sendRaw(s, out, head);
    });
    return true;
  }
  // With a body of 1000 bytes and cutAt = 300 the header says 1000 and 300 arrive. A HEAD answer
  // has no body to cut, so it takes the ordinary way below.
  if (out.cutAt >= 0 && socket && !head) {
    // Promise the whole body, send part of it, then hang up.
    QByteArray msg = "HTTP/1.1 " + QByteArray::number(out.status) + ' ' + reasonPhrase(out.status) + "\r\n";
    msg += "Content-Type: " + (out.type.isEmpty() ? QByteArray("application/octet-stream") : out.type) + "\r\n";
    msg += "Content-Length: " + QByteArray::number(out.body.size()) + "\r\n";
    msg += "Cache-Control: no-store\r\n";
    for (const auto& [k, v] : out.headers) msg += k + ": " + v + "\r\n";
    msg += "\r\n" + out.body.left(out.cutAt);
    socket->write(msg);
    QPointer<QTcpSocket> s(socket);
    // abort() throws away bytes still waiting to be written, so the pause gives the partial body
    // time to leave first.
    QTimer::singleShot(100, socket, [s] {
      if (s) s->abort();
    });
    return true;
  }
  QHttpServerResponder resp = makeResponder(request, socket);
  resp.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(out.status));
  resp.writeHeader("Content-Type", out.type.isEmpty() ? QByteArray("application/octet-stream") : out.type);
  // For HEAD this is still the size a GET would send, as HTTP allows, though no body follows.
  resp.writeHeader("Content-Length", QByteArray::number(out.body.size()));
  resp.writeHeader("Cache-Control", "no-store");
  for (const auto& [k, v] : out.headers) resp.writeHeader(k, v);
  if (!head) resp.writeBody(out.body);
  return true;
}

// A held-back answer, written straight to the connection once its time has
// come (the request it answers is long gone by then).
void Service::sendRaw(QTcpSocket* socket, const Reply& out, bool head) {
  QByteArray msg = "HTTP/1.1 " + QByteArray::number(out.status) + ' ' + reasonPhrase(out.status) + "\r\n";
  msg += "Content-Type: " + (out.type.isEmpty() ? QByteArray("application/octet-stream") : out.type) + "\r\n";
  msg += "Content-Length: " + QByteArray::number(out.body.size()) + "\r\n";
  msg += "Cache-Control: no-store\r\n";
  for (const auto& [k, v] : out.headers) msg += k + ": " + v + "\r\n";
  msg += "\r\n";
  // Content-Length above keeps the full size for HEAD as well, in step with the undelayed path.
  if (!head) msg += out.body;
  socket->write(msg);
}

// Qt calls this for a request that handleRequest() turned down by returning false. The body has
// the same "error" shape as Reply::error().
void Service::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  QHttpServerResponder resp = makeResponder(request, socket);
  resp.write(QJsonDocument(QJsonObject{{"error", "Нет такого адреса"}}),
             QHttpServerResponder::StatusCode::NotFound);
}

Reply Service::handle(Req& r) {
  if (r.method == u"OTHER") return Reply::error(405, QStringLiteral("Метод не поддерживается"));
  if (r.seg.value(0) == u"_admin") return admin(r);
  if (r.seg.value(0) == u"api") {
    // Asked before any session check, so these paths need no token. An empty optional means the
    // request isn't the gift pack's and routing goes on.
    if (auto pack = giftPackRoute(r)) return *pack;  // the public gift pack
    const QString area = r.seg.value(1);
    if (area == u"auth") return auth(r);
    if (area == u"logout") {
      // Removing an unknown or empty token does nothing, so logging out twice still answers ok.
      state_.sessions.remove(r.token);
      return Reply::json({{"ok", true}});
    }
    if (area == u"mod" || area == u"econ") {
      auto it = state_.sessions.find(r.token);
      // A session whose person no longer exists is treated like no session. Past this point the
      // code may count on state_.person(r.viewer) being non-null.
      if (r.token.isEmpty() || it == state_.sessions.end() || !state_.person(it->pub))
        return Reply::error(401, QStringLiteral("Нужно войти заново"));
      // Points into the sessions container, so it must not be used after that entry is removed.
      r.session = &*it;
      r.viewer = it->pub;
      return served(r, [this, &r, area] { return area == u"econ" ? econ(r) : mod(r); });
    }
    return Reply::error(404, QStringLiteral("Нет такого метода"));
  }
  return page(r);
}

Reply Service::served(Req& r, const std::function<Reply()>& act) {
  if (r.method != u"POST") return act();
  QString rid = r.str("rid");
  // A raw upload has no JSON body to hold the id, so it is read from the query. For a JSON request
  // the query is not consulted.
  if (rid.isEmpty() && !r.contentType.startsWith("application/json")) rid = r.q("rid");
  if (rid.isEmpty()) return act();
  // The account is part of the key so that two people using the same id don't get each other's
  // answers, and the path so that one id may serve different actions. The query is not part of it.
  const QString key = r.viewer + u'\n' + r.rawPath + u'\n' + rid;
  if (auto it = served_.constFind(key); it != served_.constEnd()) return *it;
  Reply out = act();
  // A refusal with a success status ("error" in a 200) is a refusal too.
  const bool refused = out.status < 200 || out.status >= 300 ||
                       (out.type.startsWith("application/json") &&
                        QJsonDocument::fromJson(out.body).object().contains(QStringLiteral("error")));
  // Returned before anything is stored, so the next try with this id acts again.
  if (refused) return out;
  served_.insert(key, out);
  servedOrder_.push_back(key);
  constexpr std::size_t kServedKept = 4096;
  // Only the newest 4096 successes are kept. When the 4097th arrives the oldest is forgotten, and
  // a retry of that one would act again.
  while (servedOrder_.size() > kServedKept) {
    served_.remove(servedOrder_.front());
    servedOrder_.pop_front();
  }
  return out;
}

// The app calls start once, then polls with the nonce until it gets a token or "expired". Both
// steps work without a session.
Reply Service::auth(Req& r) {
  const QString step = r.seg.value(2);
  if (step == u"start") {
    if (r.q("consent") != u"1")
      return Reply::error(400, QStringLiteral("Нужно согласие с условиями сервиса"));
    const QString via = r.q("via") == u"max" ? QStringLiteral("max") : QStringLiteral("tg");
    QByteArray raw(24, Qt::Uninitialized);
    // The buffer is filled as 32-bit words: 24 bytes are 6 words, and in hex they make a nonce of
    // 48 digits. The size must stay a multiple of 4, or the last bytes would be left
    // uninitialised.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    const QString nonce = QString::fromLatin1(raw.toHex());
    // Forget sign-ins nobody finished.
    for (auto it = state_.signIns.begin(); it != state_.signIns.end();)
      it = state_.nowMs() - it->createdMs > kSignInLifeMs ? state_.signIns.erase(it) : std::next(it);
    SignIn s;
    s.via = via;
    s.createdMs = state_.nowMs();
    // With autoConfirm the very first poll already gets the token, with no page opened.
    s.confirmed = opt_.autoConfirm;
    state_.signIns.insert(nonce, s);
    // Link back through the address the app used, when that is a loopback one.
    static const QRegularExpression loopback(QStringLiteral("^(127\\.0\\.0\\.1|localhost|\\[::1\\]):\\d{1,5}$"));
    // "localhost:8080" gives a link on that same address. Any other Host, including one without a
    // port, falls back to baseUrl(), so the header can't make the link lead to another machine.
    const QString base = loopback.match(r.host).hasMatch() ? QStringLiteral("http://") + r.host : baseUrl();
    return Reply::json({{"ok", true},
                        {"nonce", nonce},
                        {"via", via},
                        {"link", base + QStringLiteral("/auth/confirm?nonce=") + nonce}});
  }
  if (step == u"poll") {
    const QString nonce = r.q("nonce");
    auto it = state_.signIns.find(nonce);
    // Unknown, already spent and too old nonces all get the same "expired" answer with status 200,
    // which tells the client to start over.
    if (nonce.isEmpty() || it == state_.signIns.end()) return Reply::json({{"expired", true}});
    if (state_.nowMs() - it->createdMs > kSignInLifeMs) {
      state_.signIns.erase(it);
      return Reply::json({{"expired", true}});
    }
    if (!it->confirmed) return Reply::json({{"ok", false}, {"wait", true}});
    // The token goes out once; the nonce is spent with it.
    const QString token = state_.issueToken(state_.mePub);
    state_.signIns.erase(it);
    return Reply::json({{"ok", true}, {"token", token}});
  }
  return Reply::error(404, QStringLiteral("Нет такого метода"));
}

Reply Service::page(Req& r) {
  const QString first = r.seg.value(0);
  if (first == u"auth" && r.seg.value(1) == u"confirm") {
    // The link carries the nonce in its query, while the form on the page posts it as a
    // URL-encoded body. That is why POST reads it elsewhere.
    QString nonce = r.q("nonce");
    if (r.method == u"POST") nonce = QUrlQuery(QString::fromUtf8(r.body)).queryItemValue("nonce", QUrl::FullyDecoded);
    auto it = state_.signIns.find(nonce);
    if (nonce.isEmpty() || it == state_.signIns.end() || state_.nowMs() - it->createdMs > kSignInLifeMs)
      return Reply::html(pageShell(QStringLiteral("Ссылка устарела"),
                                   QStringLiteral("<h1>Ссылка устарела</h1><p>Вернись в приложение и начни вход заново.</p>")),
                         410);
    const QString provider = providerName(it->via);
    // Merely opening the link changes nothing: a GET on a pending sign-in shows the button, and
    // the POST from it confirms. Opening it again after that, or with autoConfirm on, shows the
    // success page.
    if (r.method == u"POST" || it->confirmed) {
      it->confirmed = true;
      return Reply::html(pageShell(QStringLiteral("Вход подтверждён"),
                                   QStringLiteral("<h1>Вход подтверждён ✅</h1><p>Можно вернуться в Kelvo — "
                                                  "приложение войдёт само через пару секунд.</p>")));
    }
    const Person* me = state_.person(state_.mePub);
    // The three values are filled in by one arg() call, so a "%3" in a person's display name is
    // not taken for the nonce's place. Name and nonce are escaped because pageShell() doesn't
    // escape the body.
    return Reply::html(pageShell(
        QStringLiteral("Вход через %1").arg(provider),
        QStringLiteral("<h1>Вход через %1</h1><p>Kelvo просит войти как <b>%2</b>. "
                       "Это демонстрационный сервер: данные живут только в памяти.</p>"
                       "<form method=\"post\" action=\"/auth/confirm\">"
                       "<input type=\"hidden\" name=\"nonce\" value=\"%3\">"
                       "<button type=\"submit\">Подтвердить вход</button></form>")
            .arg(provider, escapeHtml(me ? me->display() : QString()), escapeHtml(nonce))));
  }
  // Must stay ahead of the plain "botapi" test further down, which matches on the first segment
  // alone and would take this path too.
  if (first == u"botapi" && r.seg.value(1) == u"docs") return Reply::html(botApiDocsPage());
  if (first == u"oferta")
    return Reply::html(pageShell(QStringLiteral("Условия сервиса"),
                                 QStringLiteral("<h1>Условия сервиса</h1><p>Демонстрационный сервер Kelvo. "
                                                "Ничего не хранится дольше одного запуска.</p>")));
  if (first == u"privacy")
    return Reply::html(pageShell(QStringLiteral("Конфиденциальность"),
                                 QStringLiteral("<h1>Политика конфиденциальности</h1><p>Данные демо-сервера "
                                                "живут только в памяти и исчезают при остановке.</p>")));
  if (first == u"donate")
    return Reply::html(pageShell(QStringLiteral("Донат Kelvo"),
                                 QStringLiteral("<h1>Поддержать Kelvo</h1><p>Демонстрационная страница доната: "
                                                "деньги здесь не списываются. Укажи свой ID в комментарии, сделай "
                                                "скриншот и вернись в приложение.</p>")));
  if (first == u"botapi")
    return Reply::html(pageShell(QStringLiteral("API ботов"),
                                 QStringLiteral("<h1>API ботов</h1><p>Документация появится вместе с разделом ботов.</p>")));
  if (first.isEmpty())
    return Reply::html(pageShell(QStringLiteral("Kelvo — демо-сервер"),
                                 QStringLiteral("<h1>Kelvo — демо-сервер</h1><p>Этот адрес обслуживает приложение Kelvo. "
                                                "Открой приложение, чтобы войти.</p>")));
  return Reply::html(pageShell(QStringLiteral("Не найдено"), QStringLiteral("<h1>Страница не найдена</h1>")), 404);
}

// Tries the sections in order and the first that fits answers, so a new one must be placed with
// the earlier tests in mind. Helpers returning an optional leave it empty when the request isn't
// theirs.
Reply Service::mod(Req& r) {
  const QString what = r.seg.value(2);
  // For "/api/mod/dm/u7/x" what is "dm" and rest is ["u7", "x"]. With nothing after the section
  // the list is empty and rest.value(0) is an empty string.
  const QStringList rest = r.seg.mid(3);
  const bool post = r.method == u"POST";

  if (auto out = giftsRoute(state_, r)) return *out;   // the gift shop, people's gifts, their actions
  if (auto out = marketRoute(state_, r)) return *out;  // numbers, usernames, markets
  // The dereference relies on handle(), which has refused any viewer without a person.
  if (what == u"me") return Reply::json(state_.meRec(*state_.person(r.viewer)));
  if (what == u"vorra") return vorra(r, rest);
  if (what == u"chat") {
    if (rest.value(0) == u"pin" && post) return pin(r);
    return convRoute(r, &state_.general, rest);
  }
  if (what == u"dm") {
    if (rest.isEmpty()) return Reply::json(state_.dmList(r.viewer));
    // "people" is taken as a word of the protocol before the segment is read as a person's key.
    if (rest.value(0) == u"people") return people(r);
    const QString peer = rest.value(0);
    if (!state_.person(peer) || peer == r.viewer)
      return Reply::error(404, QStringLiteral("Пользователь не найден"));
    return convRoute(r, state_.dm(r.viewer, peer, true), rest.mid(1));
  }
  if (what == u"grp") {
    if (rest.isEmpty()) return Reply::json(state_.grpList(r.viewer));
    Conv* g = state_.group(rest.value(0));
    // A group its last member left is gone; its poll answers like one the
    // user has left, so the client that just left it skips it quietly.
    if (!g && !post && rest.size() == 1) return Reply::json({{"error", "Группы больше нет"}});
    if (!g) return Reply::error(404, QStringLiteral("Группа не найдена"));
    if (!state_.canSee(*g, r.viewer)) {
      // A poll of a group one has left answers with a reason but without
      // items, which the polling client skips quietly; a send is refused.
      if (!post) return Reply::json({{"error", "Тебя нет в этой группе"}});
      return Reply::error(403, QStringLiteral("Тебя нет в этой группе"));
    }
    return convRoute(r, g, rest.mid(1));
  }
  if (what == u"typing" && post) return typing(r);
  if (what == u"fwd" && post) return forward(r);
  if (what == u"played" && post) return played(r);
  // Has to precede the general "att" upload below, which would otherwise take story files as
  // ordinary attachments.
  if (what == u"att" && post && rest.isEmpty() && r.q("st") == u"1") return storyUpload(r);
  // A POST with further segments, or a GET without any, is not answered here and goes on to the
  // tests below.
  if (what == u"att" || what == u"voice" || what == u"video") {
    if (post && rest.isEmpty()) return upload(r, what);
    if (!post && !rest.isEmpty()) return file(r, what, rest);
  }
  if (what == u"stk" && !rest.isEmpty()) return file(r, what, rest);
  if (what == u"avatar") return avatar(r, rest);
  if (what == u"profile") return profile(r, rest);
  if (what == u"resolve") return resolveHandle(r);
  if (what == u"handle") return handleName(r, rest);
  if (what == u"block" && post) return block(r);
  if (auto out = safetyRoute(state_, r)) return *out;  // privacy, reports, bug reports
  if (what == u"grpnew" && post) return groupNew(r);
  if (what == u"grpact" && post) return groupAct(r);
  if (what == u"grpbot" && post) return groupBot(r);
  if (what == u"velto" && rest.value(0) == u"pay" && post) return veltoPay(r);
  if (what == u"velto" && rest.isEmpty() && !post) return veltoDoc(r);
  if (what == u"notify") return notices(r);
  if (what == u"rating" && !post) return rating(r);
  if (auto talk = chTalk(r, what, rest)) return *talk;
  if (auto out = botsRoute(state_, r)) return *out;  // own bots
  // Three routers share this section and are asked in turn; when none claims the request it
  // continues down the list.
  if (what == u"music") {
    if (auto out = musicUpRoute(state_, r, [this, &r](const std::function<Reply()>& act) { return served(r, act); }))
      return *out;  // uploads, albums built and changed
    if (auto out = musicLibRoute(state_, r)) return *out;  // search, pages, track and album changes
    if (auto out = musicRoute(state_, r)) return *out;
  }
  if (auto out = chRunRoute(state_, r)) return *out;  // subscribers, bots, ads
  // channelRun() gets the first look at channel requests. What it leaves is split by method, with
  // the "fwd" form taken out before channelPost() gets the remaining POSTs.
  if (what == u"ch")
    if (auto out = channelRun(r, rest, post)) return *out;
  if (what == u"ch" && !post) return channels(r, rest);
  if (what == u"ch" && post && rest.size() == 2 && rest.value(1) == u"fwd") return channelForward(r, rest.value(0));
  if (what == u"ch" && post) return channelPost(r, rest);
  if (what == u"st") return stories(r, rest, post);
  if (what == u"msearch" && !post) return msearch(r);
  // Being a refusal, this answer is not remembered by served().
  return Reply::error(404, QStringLiteral("Этот раздел демо-сервер пока не знает"));
}

}  // namespace standin
