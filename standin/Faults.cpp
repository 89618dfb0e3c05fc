// Fault switches, extra ports, session revocation and the request log.
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include "Service.h"

namespace standin {

// Writes only what differs from the defaults, which fromJson() fills in again for missing keys.
// `times` is written always, so the hits left can be read even when unlimited.
QJsonObject Fault::toJson() const {
  QJsonObject o;
  if (!path.isEmpty()) o.insert("path", path);
  if (!method.isEmpty()) o.insert("method", method);
  if (port) o.insert("port", port);
  if (status) o.insert("status", status);
  if (!error.isEmpty()) o.insert("error", error);
  if (html) o.insert("html", true);
  if (truncate) o.insert("truncate", true);
  if (delayMs) o.insert("delay_ms", delayMs);
  if (drop) o.insert("drop", true);
  if (lose) o.insert("lose", true);
  if (serve) o.insert("serve", true);
  if (!patch.isEmpty()) o.insert("patch", patch);
  if (grow) o.insert("grow", grow);
  o.insert("times", times);
  return o;
}

// Checks the fields one after another and stops at the first bad one, so *error names a single
// problem. `error` may be null; on success it is cleared.
Fault Fault::fromJson(const QJsonObject& o, QString* error) {
  Fault f;
  // Gives back the rule as filled so far. Setting `times` to 0 is what disarms it, since the
  // filters and effects read before the bad field are still in it.
  auto fail = [&](const char* why) {
    if (error) *error = QString::fromUtf8(why);
    f.times = 0;  // hits nothing
    return f;
  };
  f.path = o.value("path").toString();
  if (!f.path.isEmpty() && !QRegularExpression(f.path).isValid()) return fail("path is not a valid regular expression");
  // Put in upper case before the check, so "post" is accepted as well.
  f.method = o.value("method").toString().toUpper();
  if (!f.method.isEmpty() && f.method != u"GET" && f.method != u"POST") return fail("method is GET or POST");
  // Held as an int until the range is checked: cast straight to quint16, 70000 would turn into
  // port 4464.
  const int port = o.value("port").toInt(0);
  if (port < 0 || port > 65535) return fail("port is out of range");
  f.port = quint16(port);
  f.status = o.value("status").toInt(0);
  if (f.status != 0 && (f.status < 400 || f.status > 599)) return fail("status is 400 to 599");
  f.error = o.value("error").toString();
  f.html = o.value("html").toBool();
  f.truncate = o.value("truncate").toBool();
  f.delayMs = o.value("delay_ms").toInt(0);
  if (f.delayMs < 0 || f.delayMs > 120000) return fail("delay_ms is 0 to 120000");
  f.drop = o.value("drop").toBool();
  f.lose = o.value("lose").toBool();
  f.serve = o.value("serve").toBool();
  f.patch = o.value("patch").toObject();
  f.grow = o.value("grow").toInt(0);
  if (f.grow < 0 || f.grow > 100000) return fail("grow is 0 to 100000");
  // A missing `times` means until cleared. An explicit 0 is refused, because that value marks a
  // rule that hits nothing.
  f.times = o.value("times").toInt(-1);
  if (f.times == 0 || f.times < -1) return fail("times is -1 (until cleared) or above 0");
  // `error`, `html` and `serve` do not count here: they only shape the answer of a rule that has a
  // status.
  if (!f.status && !f.truncate && !f.delayMs && !f.drop && !f.lose && f.patch.isEmpty() && !f.grow)
    return fail("a rule needs one of status, truncate, delay_ms, drop, lose, patch, grow");
  if (error) error->clear();
  return f;
}

namespace {

// Makes repeat number `copy` of a list item. In an object, a number under any of the four keys
// moves up by ten million per copy, so id 42 becomes 20000042 in copy 2. Values that are neither
// strings nor objects come back unchanged.
QJsonValue copied(const QJsonValue& v, int copy) {
  const QString mark = u'_' + QString::number(copy);
  if (v.isString()) return v.toString() + mark;
  if (!v.isObject()) return v;
  QJsonObject o = v.toObject();
  for (const char* field : {"id", "pub", "key", "cvt"}) {
    const auto it = o.find(QLatin1String(field));
    if (it == o.end()) continue;
    if (it->isString()) *it = it->toString() + mark;
    else if (it->isDouble()) *it = it->toDouble() + 1e7 * copy;
  }
  return o;
}

// The first item alone decides whether the list is grown. The result has exactly `n` items, so a
// longer list is cut to its first `n`.
QJsonArray grownList(const QJsonArray& a, int n) {
  if (a.isEmpty() || !(a.first().isObject() || a.first().isString())) return a;
  QJsonArray out;
  for (int i = 0; i < n; ++i) {
    const QJsonValue& item = a.at(i % a.size());
    // The first round keeps the items as they are; later rounds are numbered from 1. With 3 items
    // and n = 7, places 3 to 5 are copy 1 and place 6 is copy 2.
    out.append(i < a.size() ? item : copied(item, i / a.size()));
  }
  return out;
}

// Works on its own copy of the object and goes down through nested objects, but hands lists to
// grownList(), which does not look for lists inside their items.
QJsonObject grownObject(QJsonObject o, int n) {
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (it->isArray()) *it = grownList(it->toArray(), n);
    else if (it->isObject()) *it = grownObject(it->toObject(), n);
  }
  return o;
}

}  // namespace

QByteArray grownAnswer(const QByteArray& body, int n) {
  const QJsonDocument d = QJsonDocument::fromJson(body);
  if (!d.isObject()) return body;
  return QJsonDocument(grownObject(d.object(), n)).toJson(QJsonDocument::Compact);
}

QJsonObject Logged::toJson() const {
  QJsonObject o{{"n", n}, {"port", port}, {"method", method}, {"path", path}, {"status", status}};
  if (!fault.isEmpty()) o.insert("fault", fault);
  return o;
}

// Listens on the local address only. Port 0 lets the system choose a free one, which is why the
// result must be used rather than the argument; a result of 0 means listening failed.
quint16 Service::addPort(quint16 port) {
  auto* srv = new QTcpServer(this);
  if (!srv->listen(QHostAddress::LocalHost, port)) {
    delete srv;
    return 0;
  }
  bind(srv);
  const quint16 got = srv->serverPort();
  listeners_[got] = srv;
  return got;
}

// Includes ports that refuse() has closed, as they stay in listeners_.
QList<quint16> Service::ports() const {
  QList<quint16> out;
  for (const auto& [p, srv] : listeners_) out << p;
  return out;
}

QString Service::urlOf(quint16 port) const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

int Service::addFault(const Fault& f) {
  faults_[++faultSeq_] = f;
  return faultSeq_;
}

void Service::clearFaults() { faults_.clear(); }

// Builds the rule directly, without the range checks of fromJson(), so the caller must pass a
// sensible status and count. The pattern is anchored at both ends and leaves longer paths under
// these routes alone.
int Service::failNextUpload(int times, int status) {
  Fault f;
  f.path = QStringLiteral("^/api/mod/(att|voice|video)$");
  f.method = QStringLiteral("POST");
  f.status = status;
  f.times = times;
  return addFault(f);
}

// Switches a port off and on again. The server object stays in listeners_ while closed, so the
// same port number can be reopened later. False for a port that was never added.
bool Service::refuse(quint16 port, bool on) {
  auto it = listeners_.find(port);
  if (it == listeners_.end()) return false;
  QTcpServer* srv = it->second;
  if (on) {
    srv->close();
    // Connections kept alive from before would still get through; they are
    // closed as a host going down closes them (what was written still leaves).
    for (const QPointer<QTcpSocket>& s : conns_[port])
      if (s) s->disconnectFromHost();
    conns_.erase(port);
    return true;
  }
  // Already listening counts as success. Reopening can fail if another program took the port in
  // the meantime.
  return srv->isListening() || srv->listen(QHostAddress::LocalHost, port);
}

int Service::revokeSessions(const QString& who) {
  QString pub;
  if (!who.isEmpty()) {
    const Person* p = whoOf(who);
    // An unknown name must stop here: going on with an empty `pub` would end everybody's sessions,
    // which is what an empty `who` asks for.
    if (!p) return 0;
    pub = p->pub;
  }
  int n = 0;
  for (auto it = state_.sessions.begin(); it != state_.sessions.end();) {
    if (pub.isEmpty() || it->pub == pub) {
      it = state_.sessions.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}

void Service::logRequest(quint16 port, const Req& r, int status, const QString& fault) {
  Logged l;
  l.n = ++logSeq_;
  l.port = port;
  l.method = r.method;
  l.path = r.rawPath;
  if (!r.query.isEmpty()) l.path += u'?' + r.query.toString(QUrl::FullyEncoded);
  l.status = status;
  l.fault = fault;
  log_.push_back(std::move(l));
  constexpr std::size_t kKeep = 5000;
  // Drops the oldest entries beyond 5000, while `n` keeps counting: after 5001 requests the log
  // starts at number 2.
  if (log_.size() > kKeep) log_.erase(log_.begin(), log_.begin() + (log_.size() - kKeep));
}

// The pattern is searched anywhere in the path with the query cut off, so anchors are needed for
// an exact match. Port 0 means any port and therefore cannot pick out the in-process requests
// alone.
std::vector<Logged> Service::logged(const QString& pathPattern, quint16 port) const {
  const QRegularExpression re(pathPattern);
  std::vector<Logged> out;
  for (const Logged& l : log_) {
    if (port && l.port != port) continue;
    if (re.match(l.path.section(u'?', 0, 0)).hasMatch()) out.push_back(l);
  }
  return out;
}

}  // namespace standin
