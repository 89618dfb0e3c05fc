// The admin hook: another person writes, types, reacts or comes online, and
// the fault switches and request log, in-process and under /_admin/.
#include <QJsonArray>
#include <QRegularExpression>

#include "Service.h"

namespace standin {

namespace {

// Makes people of the simulated service act on demand and switches its failures on and off.
// Service::admin is the HTTP door: it vets the caller, rebuilds the command from the path and
// calls say, type, react and setOnline, which work without a request too. The first three find the
// conversation through chatOf and the actor through whoOf, then change state_. All four report by
// Outcome, which replyOf turns into JSON.
constexpr int kMaxText = 4096;

// "127.0.0.1:8080", "localhost", "[::1]:80" ... : a Host header that names
// this machine. Anything else may be a page in a browser that was pointed
// at us through a name of its own (DNS rebinding).
bool loopbackHost(const QString& host) {
  if (host.isEmpty()) return true;  // HTTP/1.0 and tools that send none
  static const QRegularExpression re(QStringLiteral("^(127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}|localhost|\\[::1\\])(:\\d{1,5})?$"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re.match(host).hasMatch();
}

QJsonObject answer(const Outcome& o) {
  if (!o.ok()) return {{"error", o.error}};
  QJsonObject out{{"ok", true}};
  // An id of 0 stands for "no message", so typing and online answers carry only "ok".
  if (o.id) out.insert("id", o.id);
  return out;
}

Reply replyOf(const Outcome& o) { return o.ok() ? Reply::json(answer(o)) : Reply::error(400, o.error); }

}  // namespace

// The key is tried before the handle, so a text that is both picks the person with that key. Null
// when neither matches; callers check for it.
Person* Service::whoOf(const QString& who) {
  if (Person* p = state_.person(who)) return p;
  return state_.byHandle(who);
}

// Returns the conversation as seen by `who`, or null with *error filled in. Success also proves
// that `who` resolves, which is why say, type and react use whoOf(who)-> without another check.
Conv* Service::chatOf(const QString& who, const QString& chat, QString* error) {
  const Person* p = whoOf(who);
  if (!p) {
    *error = QStringLiteral("no such person: ") + who;
    return nullptr;
  }
  const QString kind = chat.section(u':', 0, 0);
  // Takes everything after the first colon, so "p:12" gives kind "p" and id "12", and a bare "d"
  // gives an empty id.
  const QString id = chat.section(u':', 1);
  if (kind == u"g" && id.isEmpty()) return &state_.general;
  if (kind == u"d") {
    // A bare "d" means the chat with the demo account. The demo account itself must therefore name
    // the other side, as a chat with oneself is refused below.
    const Person* other = id.isEmpty() ? state_.person(state_.mePub) : whoOf(id);
    if (!other || other->pub == p->pub) {
      *error = QStringLiteral("no direct chat of ") + who + QStringLiteral(" with ") + (id.isEmpty() ? QStringLiteral("the demo account") : id);
      return nullptr;
    }
    return state_.dm(p->pub, other->pub, true);
  }
  if (kind == u"p") {
    Conv* g = state_.group(id);
    // A group the person cannot see gets the same error as one that does not exist.
    if (!g || !state_.canSee(*g, p->pub)) {
      *error = who + QStringLiteral(" is not in a group ") + id;
      return nullptr;
    }
    return g;
  }
  *error = QStringLiteral("chat is \"g\", \"d\", \"d:<key>\" or \"p:<group id>\"");
  return nullptr;
}

Outcome Service::say(const QString& who, const QString& chat, const QString& text, qint64 reply) {
  QString error;
  Conv* c = chatOf(who, chat, &error);
  if (!c) return Outcome::fail(error);
  // Limits apply after trimming, so text of spaces alone is refused. size() counts UTF-16 units:
  // an emoji outside the basic plane uses two of the 4096.
  const QString body = text.trimmed();
  if (body.isEmpty() || body.size() > kMaxText) return Outcome::fail(QStringLiteral("text is 1 to 4096 characters"));
  // A reply to a message this chat does not hold is still posted, as a plain message.
  if (reply && !c->find(reply)) reply = 0;
  return {{}, state_.post(*c, whoOf(who)->pub, QStringLiteral("text"), body, {}, reply).id};
}

Outcome Service::type(const QString& who, const QString& chat, bool on) {
  QString error;
  Conv* c = chatOf(who, chat, &error);
  if (!c) return Outcome::fail(error);
  state_.setTyping(*c, whoOf(who)->pub, on);
  return {};
}

Outcome Service::react(const QString& who, const QString& chat, qint64 id, const QString& key, bool on) {
  QString error;
  Conv* c = chatOf(who, chat, &error);
  if (!c) return Outcome::fail(error);
  Message* m = c->find(id);
  if (!m || m->deleted) return Outcome::fail(QStringLiteral("no message %1 there").arg(id));
  const QString k = key.trimmed();
  if (k.isEmpty() || k.size() > 32) return Outcome::fail(QStringLiteral("reaction key is 1 to 32 characters"));
  const QString pub = whoOf(who)->pub;
  // operator[] creates an empty set when the key is new. Each way out below has to erase a set
  // left empty, or the message would keep a reaction nobody gave.
  auto& people = m->rx[k];
  // Repeating a reaction, or taking back one never given, succeeds without touch(), so the message
  // is not marked as changed.
  if (on == people.contains(pub)) {  // nothing changes
    if (people.isEmpty()) m->rx.erase(k);
    return {{}, id};
  }
  if (on) people.insert(pub);
  else people.remove(pub);
  if (people.isEmpty()) m->rx.erase(k);
  state_.touch(*c, *m);
  return {{}, id};
}

Outcome Service::setOnline(const QString& who, bool on) {
  Person* p = whoOf(who);
  if (!p) return Outcome::fail(QStringLiteral("no such person: ") + who);
  // Only the step from online to offline stamps `seen`; setting an offline person offline again
  // keeps the earlier time.
  if (p->online && !on) p->seen = state_.nowS();
  p->online = on;
  return {};
}

Reply Service::admin(Req& r) {
  // Only this machine may pull these levers, and only through requests a web
  // page cannot forge: a loopback peer, a loopback Host, and JSON bodies
  // (a browser will not send those cross-site without asking first).
  if (!r.remote.isLoopback() || !loopbackHost(r.host))
    return Reply::error(403, QStringLiteral("admin paths answer loopback only"));
  const bool post = r.method == u"POST";
  // A prefix test, so "application/json; charset=utf-8" passes as well. GET needs no content type.
  if (post && !r.contentType.startsWith("application/json"))
    return Reply::error(415, QStringLiteral("admin requests carry JSON"));
  if (!post && r.method != u"GET") return Reply::error(405, QStringLiteral("GET or POST"));

  // Drops the first path segment and joins the rest: _admin/faults/clear becomes "faults/clear".
  const QString what = r.seg.mid(1).join(u'/');
  const QString who = r.json.value("as").toString();
  const QString chat = r.json.value("chat").toString(QStringLiteral("d"));
  // A missing or non-boolean value counts as true, so {"as": "x"} sent to "online" brings x
  // online; switching off needs an explicit false.
  auto flag = [&r](const char* key) { return r.json.value(QLatin1String(key)).toBool(true); };

  if (!post) {
    if (what == u"log") {
      const QString pattern = r.q("path");
      // The pattern is checked here so that a bad one gets a 400 instead of reaching logged(). A
      // missing port is passed on as 0.
      if (!pattern.isEmpty() && !QRegularExpression(pattern).isValid())
        return Reply::error(400, QStringLiteral("path is not a valid regular expression"));
      QJsonArray items;
      for (const Logged& l : logged(pattern, quint16(r.q("port").toUInt()))) items.append(l.toJson());
      return Reply::json({{"items", items}});
    }
    if (what == u"faults") {
      QJsonArray items;
      for (const auto& [id, f] : faults_) {
        QJsonObject o = f.toJson();
        o.insert("id", id);
        items.append(o);
      }
      return Reply::json({{"items", items}});
    }
    if (what == u"people") {
      QJsonArray items;
      for (const QString& k : state_.order)
        if (const Person* p = state_.person(k))
          items.append(QJsonObject{{"pub", p->pub}, {"handle", p->handle}, {"name", p->display()}, {"online", p->online}});
      return Reply::json({{"items", items}, {"me", state_.mePub}, {"ports", QJsonArray::fromVariantList([this] {
                                                                      QVariantList l;
                                                                      for (quint16 p : ports()) l << p;
                                                                      return l;
                                                                    }())}});
    }
    return Reply::error(404, QStringLiteral("no such admin path"));
  }

  if (what == u"say") return replyOf(say(who, chat, r.json.value("text").toString(), r.num("reply")));
  if (what == u"typing") return replyOf(type(who, chat, flag("on")));
  if (what == u"react") return replyOf(react(who, chat, r.num("id"), r.json.value("r").toString(), flag("on")));
  if (what == u"online") return replyOf(setOnline(who, flag("on")));
  if (what == u"velto") {  // the subscription on or off, and the state of the last payment
    // Without "as" this acts on the demo account, unlike the commands above, which need a name.
    Person* p = whoOf(who.isEmpty() ? state_.mePub : who);
    if (!p) return Reply::error(404, QStringLiteral("no such person"));
    p->velto.insert("on", flag("on"));
    // "pay" is replaced whole when a status is given and otherwise stays as it was.
    if (r.json.contains("status")) p->velto.insert("pay", QJsonObject{{"status", r.json.value("status").toString()}});
    return Reply::json({{"ok", true}});
  }
  if (what == u"faults") {
    QString error;
    const Fault f = Fault::fromJson(r.json, &error);
    if (!error.isEmpty()) return Reply::error(400, error);
    return Reply::json({{"ok", true}, {"id", addFault(f)}});
  }
  if (what == u"faults/clear") {
    clearFaults();
    return Reply::json({{"ok", true}});
  }
  if (what == u"faults/upload") {
    // Missing or non-numeric values take the defaults: one failure with status 429. The range
    // check below keeps the status among HTTP errors.
    const int times = r.json.value("times").toInt(1), status = r.json.value("status").toInt(429);
    if (times < 1 || status < 400 || status > 599) return Reply::error(400, QStringLiteral("times >= 1, status 400 to 599"));
    return Reply::json({{"ok", true}, {"id", failNextUpload(times, status)}});
  }
  if (what == u"refuse") {
    const quint16 port = quint16(r.num("port"));
    const bool on = flag("on");
    const int forMs = int(r.num("for_ms"));
    // A port that was left out fails here too, unless it is one of the listeners.
    if (!listeners_.count(port)) return Reply::error(404, QStringLiteral("not one of our ports"));
    // Refusing the only door this request came through, for good, would
    // leave nobody able to open it again.
    if (on && forMs <= 0 && ports().size() == 1)
      return Reply::error(400, QStringLiteral("refusing the only port needs for_ms"));
    if (!on) {
      // Reopening runs at once, not by timer, so that a failure to listen can still be told in
      // this answer.
      if (!refuse(port, false)) return Reply::error(500, QStringLiteral("could not listen again"));
      return Reply::json({{"ok", true}});
    }
    // After this answer is on its way: the connection it goes out on may be one that closes.
    QTimer::singleShot(0, this, [this, port] { refuse(port, true); });
    // Both timers have `this` as context, so they lapse if the service is destroyed first. With
    // for_ms 500 the port closes on the next turn of the event loop and listens again about half a
    // second from now.
    if (forMs > 0) QTimer::singleShot(forMs, this, [this, port] { refuse(port, false); });
    return Reply::json({{"ok", true}});
  }
  if (what == u"revoke") return Reply::json({{"ok", true}, {"ended", revokeSessions(who)}});
  if (what == u"log/clear") {
    clearLog();
    return Reply::json({{"ok", true}});
  }
  return Reply::error(404, QStringLiteral("no such admin path"));
}

}  // namespace standin
