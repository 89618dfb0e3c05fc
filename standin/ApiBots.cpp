// Users' own bots: the list with the allowance, the username check,
// creation, edits, new tokens, photos and deletion.
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>

#include "Bots.h"
#include "Pictures.h"
#include "Service.h"
#include "State.h"

namespace standin {

namespace {

// Keeps each user's bots as two linked records: an OwnBot in s.bots.bots (owner, token, webhook,
// counters) and a Person in s.people under the same pub (name, handle, commands, photo). botsRoute
// picks the handler; those that change an existing bot first go through ownBot, which proves that
// the viewer owns it and that both records exist. Changes answer with doc, the viewer's whole list
// afresh. botTakes is the receiving side, for messages sent to a bot, and seedBots fills in the
// starting bots.
constexpr int kNameMax = 64, kAboutMax = 512, kCmdsMax = 50, kHookMax = 500;
constexpr qint64 kMaxPhoto = 10 * 1024 * 1024;

// Counts what a reader sees as characters: a letter with a combining accent, or an emoji built of
// several code points, counts as one. Empty text gives 0.
int graphemes(const QString& s) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
  int n = 0;
  while (f.toNextBoundary() != -1) ++n;
  return n;
}

// Draws from the system's generator, as tokens are made here. bounded(len) excludes len, so the
// index stays inside the alphabet.
QString randomText(int n, const char* alphabet) {
  const int len = int(qstrlen(alphabet));
  QString out;
  for (int i = 0; i < n; ++i) out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(len)]);
  return out;
}

// Six digits (100000 to 999999), a colon and 35 characters, 42 in all. The alphabet leaves out I,
// O, l, 0 and 1, which are easily misread when copied by hand.
QString newToken() {
  return QString::number(100000 + QRandomGenerator::system()->bounded(900000)) + u':' +
         randomText(35, "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789_-");
}

// What is wrong with a username, or nothing when it may be taken.
std::optional<QString> usernameProblem(State& s, const QString& u) {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_]{5,32}$"));
  if (!shape.match(u).hasMatch()) return QStringLiteral("Только латиница, цифры и _, от 5 до 32 символов");
  // The suffix ignores case, so "My_Bot" passes; a bare "bot" has already failed the length rule.
  if (!u.endsWith(QLatin1String("bot"), Qt::CaseInsensitive))
    return QStringLiteral("Юзернейм должен заканчиваться на «bot»");
  if (s.byHandle(u)) return QStringLiteral("Этот юзернейм уже занят");
  return std::nullopt;
}

// Commands as a list of {"c","d"} records, or as text: a line a command,
// its description after " - ".
QJsonArray cmdsOf(const QJsonValue& v) {
  QJsonArray out;
  // Both input forms end here, so they share the limits: one leading slash is dropped, empty names
  // are skipped, and commands past the fiftieth are silently left out.
  auto add = [&out](QString c, QString d) {
    c = c.trimmed();
    if (c.startsWith(u'/')) c.remove(0, 1);
    if (c.isEmpty() || out.size() >= kCmdsMax) return;
    out.append(QJsonObject{{"c", c.left(32)}, {"d", d.trimmed().left(256)}});
  };
  if (v.isArray()) {
    for (const QJsonValue& e : v.toArray())
      if (e.isObject()) add(e.toObject().value("c").toString(), e.toObject().value("d").toString());
    return out;
  }
  // Splitting on runs of CR and LF makes "\r\n" one break and skips blank lines. A value that is
  // neither array nor string reads as empty text and gives no commands.
  for (const QString& line : v.toString().split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts)) {
    // Only the first " - " divides: "/start - Begin - now" becomes command "start" with the
    // description "Begin - now".
    const qsizetype at = line.indexOf(QLatin1String(" - "));
    if (at < 0)
      add(line, {});
    else
      add(line.left(at), line.mid(at + 3));
  }
  return out;
}

QString baseOf(const Req& r) {
  static const QRegularExpression loopback(QStringLiteral("^(127\\.0\\.0\\.1|localhost|\\[::1\\])(:\\d+)?$"));
  const QString host = loopback.match(r.host).hasMatch() ? r.host : QStringLiteral("127.0.0.1");
  return QStringLiteral("http://") + host;
}

// Joins the two records of a bot. If the Person is gone, its fields come out empty rather than
// failing. "avatar" is the photo's stamp, not the picture.
QJsonObject botRec(const State& s, const OwnBot& b) {
  const Person* p = s.person(b.pub);
  return {{"id", b.id},
          {"pub", b.pub},
          {"username", p ? p->handle : QString()},
          {"name", p ? p->name : QString()},
          {"about", p ? p->about : QString()},
          {"avatar", p ? p->ava : QString()},
          {"token", b.token},
          {"webhook", b.webhook},
          {"cmds", p ? p->cmds : QJsonArray()},
          {"pending", b.pending},
          {"msgs", b.msgs}};
}

Reply doc(State& s, const Req& r, std::optional<QJsonObject> bot = std::nullopt) {
  QJsonArray items;
  int mine = 0;
  for (const OwnBot& b : s.bots.bots)
    if (b.owner == r.viewer) {
      items.append(botRec(s, b));
      ++mine;
    }
  QJsonObject o{{"items", items},
                {"left", qMax(0, s.bots.max - mine)},
                {"max", s.bots.max},
                {"base", baseOf(r) + QStringLiteral("/botapi/bot")},
                {"docs", baseOf(r) + QStringLiteral("/botapi/docs")}};
  if (bot) o.insert("bot", *bot);
  return Reply::json(o);
}

// The viewer's bot named by the request, or the refusal to answer.
OwnBot* ownBot(State& s, const Req& r, const QString& id, Reply* refusal) {
  OwnBot* b = s.bots.byId(id);
  if (!b || b->owner != r.viewer || !s.person(b->pub)) {
    *refusal = Reply::error(404, QStringLiteral("Бот не найден"));
    return nullptr;
  }
  return b;
}

// Expects a name already trimmed, since spaces would count towards the minimum of 2.
std::optional<QString> nameProblem(const QString& name) {
  const int n = graphemes(name);
  if (n < 2) return QStringLiteral("Имя бота — хотя бы 2 символа");
  if (n > kNameMax) return QStringLiteral("Имя бота слишком длинное");
  return std::nullopt;
}

// All checks come before the first change, so a refused request uses up no sequence number and
// leaves no half-made bot.
Reply create(State& s, Req& r) {
  int mine = 0;
  for (const OwnBot& b : s.bots.bots) mine += b.owner == r.viewer;
  if (mine >= s.bots.max)
    return Reply::error(403, QStringLiteral("Можно создать не больше %1 ботов").arg(s.bots.max));
  const QString name = r.str("name").trimmed();
  if (auto why = nameProblem(name)) return Reply::error(400, *why);
  // Not trimmed, unlike the name: a username with spaces around it fails the shape check.
  const QString user = r.str("username");
  if (auto why = usernameProblem(s, user)) return Reply::error(400, *why);
  const QString about = r.str("about").trimmed();
  if (graphemes(about) > kAboutMax) return Reply::error(400, QStringLiteral("Описание слишком длинное"));

  OwnBot b;
  b.id = QStringLiteral("bot") + QString::number(++s.bots.seq) + randomText(6, "abcdefghijkmnopqrstuvwxyz23456789");
  b.pub = s.newId("bt");
  b.owner = r.viewer;
  b.token = newToken();
  Person& p = s.people[b.pub];
  p.pub = b.pub;
  p.name = name;
  p.handle = user;
  p.about = about;
  p.bot = true;
  p.cmds = cmdsOf(r.json.value("cmds"));
  p.since = p.reg = s.nowS();
  p.role = QJsonObject{{"t", "bot"}, {"label", "бот"}, {"short", "бот"}, {"verified", false}};
  // Person::owner is the owner's display name as it is now, for showing; OwnBot::owner holds the
  // key that decides who may manage the bot.
  if (const Person* owner = s.person(r.viewer)) p.owner = owner->display();
  s.bots.bots.push_back(b);
  return doc(s, r, QJsonObject{{"id", b.id}, {"pub", b.pub}});
}

// Replaces the editable fields as a set: an absent "about", "webhook" or "cmds" clears the stored
// one. The username is not changed here.
Reply edit(State& s, Req& r) {
  Reply no;
  OwnBot* b = ownBot(s, r, r.str("id"), &no);
  if (!b) return no;
  const QString name = r.str("name").trimmed();
  if (auto why = nameProblem(name)) return Reply::error(400, *why);
  const QString about = r.str("about").trimmed();
  if (graphemes(about) > kAboutMax) return Reply::error(400, QStringLiteral("Описание слишком длинное"));
  const QString hook = r.str("webhook").trimmed();
  // An empty webhook is allowed and removes the old one. Otherwise a host is required, so a bare
  // path such as "/hook" is refused.
  if (!hook.isEmpty()) {
    const QUrl u(hook, QUrl::StrictMode);
    const bool web = u.isValid() && !u.host().isEmpty() && (u.scheme() == u"https" || u.scheme() == u"http");
    if (!web || hook.size() > kHookMax) return Reply::error(400, QStringLiteral("Вебхук — адрес, начинающийся с https://"));
  }
  Person& p = *s.person(b->pub);
  p.name = name;
  p.about = about;
  p.cmds = cmdsOf(r.json.value("cmds"));
  b->webhook = hook;
  return doc(s, r);
}

Reply photo(State& s, Req& r) {
  Reply no;
  // The id comes from the query because the body is the image itself.
  OwnBot* b = ownBot(s, r, r.q("id"), &no);
  if (!b) return no;
  // Checked before decoding, so an oversized body is never parsed.
  if (r.body.size() > kMaxPhoto) return Reply::error(413, QStringLiteral("Фото слишком большое"));
  QImage img;
  if (r.body.isEmpty() || !img.loadFromData(r.body)) return Reply::error(400, QStringLiteral("Не удалось прочитать фото"));
  const int side = qMin(img.width(), img.height());
  Person& p = *s.person(b->pub);
  // Cuts the largest centred square: for 800x600 the side is 600, taken from x 100, y 0.
  p.photo = pictures::thumbnail(img.copy((img.width() - side) / 2, (img.height() - side) / 2, side, side), 512);
  // The upload time serves as the avatar's stamp, so a new photo gives clients a new value.
  p.ava = QString::number(s.nowMs());
  return doc(s, r);
}

Reply remove(State& s, Req& r) {
  Reply no;
  OwnBot* b = ownBot(s, r, r.str("id"), &no);
  if (!b) return no;
  // A copy, because b points into the list that the next statement erases from, and the later
  // steps still need the key.
  const QString pub = b->pub;
  std::erase_if(s.bots.bots, [&](const OwnBot& x) { return x.pub == pub; });
  // Direct chats with the bot vanish whole, while groups stay and only drop it from their bots.
  // The Person goes last, once the lists above no longer name it.
  std::erase_if(s.dms, [&](const auto& kv) { return kv.second.members.contains(pub); });
  for (auto& [id, g] : s.groups) g.bots.removeAll(pub);
  s.order.removeAll(pub);
  s.people.erase(pub);
  return doc(s, r);
}

}  // namespace

OwnBot* BotWorld::byId(const QString& id) {
  for (OwnBot& b : bots)
    if (b.id == id) return &b;
  return nullptr;
}

OwnBot* BotWorld::byPub(const QString& pub) {
  for (OwnBot& b : bots)
    if (b.pub == pub) return &b;
  return nullptr;
}

// nullopt means the path or method is not one of these, leaving the request to the caller.
// seg.value() gives an empty string past the end, so short paths simply match nothing.
std::optional<Reply> botsRoute(State& s, Req& r) {
  const QString what = r.seg.value(2);
  const QString sub = r.seg.value(3);
  const bool post = r.method == u"POST";
  if (what == u"bots" && r.seg.size() == 3 && !post) return doc(s, r);
  if (what != u"bot") return std::nullopt;
  if (sub == u"check" && !post) {
    const QString u = r.q("u");
    // A name that cannot be taken is a normal answer with ok false, not an error reply.
    if (auto why = usernameProblem(s, u)) return Reply::json({{"ok", false}, {"error", *why}});
    return Reply::json({{"ok", true}});
  }
  if (!post) return std::nullopt;
  if (sub == u"new") return create(s, r);
  if (sub == u"edit") return edit(s, r);
  if (sub == u"token") {
    Reply no;
    OwnBot* b = ownBot(s, r, r.str("id"), &no);
    if (!b) return no;
    // Each bot has a single token, so the old one is gone as soon as this is set.
    b->token = newToken();
    return doc(s, r);
  }
  if (sub == u"avatar" && r.seg.size() == 4) return photo(s, r);
  // A fifth segment "del" removes the photo, and here the id comes from the JSON body, not the
  // query as in an upload.
  if (sub == u"avatar" && r.seg.value(4) == u"del") {
    Reply no;
    OwnBot* b = ownBot(s, r, r.str("id"), &no);
    if (!b) return no;
    Person& p = *s.person(b->pub);
    p.photo.clear();
    p.ava.clear();
    return doc(s, r);
  }
  if (sub == u"del") return remove(s, r);
  return std::nullopt;
}

// Returns true when the message was for a bot handled here. BOTFATHER has no OwnBot record, so it
// must be matched by key before the lookup.
bool botTakes(State& s, const Person& bot, const Message& m) {
  if (bot.pub == u"BOTFATHER") {
    const QString to = m.author;
    // The author's key is copied into the callback, since m is only a reference and may be gone
    // when it runs. The chat is looked up again then for the same reason.
    s.later(400, [&s, to] {
      if (Conv* c = s.dm(to, QStringLiteral("BOTFATHER"), false))
        s.post(*c, QStringLiteral("BOTFATHER"), QStringLiteral("text"),
               QStringLiteral("Привет! Ботов создают в приложении: Настройки → Мои боты → «Создать бота». "
                              "Там же токен, адрес API и документация."));
    });
    return true;
  }
  OwnBot* b = s.bots.byPub(bot.pub);
  if (!b) return false;
  ++b->msgs;
  ++b->pending;
  return true;
}

// Needs s.mePub and its Person in place beforehand, or only BotFather is made. Run it once per
// State: a second call would append another demo bot with the same pub.
void seedBots(State& s) {
  Person& father = s.people[QStringLiteral("BOTFATHER")];
  father.pub = QStringLiteral("BOTFATHER");
  father.name = QStringLiteral("BotFather");
  father.handle = QStringLiteral("BotFather");
  father.bot = true;
  father.online = true;
  father.official = true;
  father.about = QStringLiteral("Создаёт ботов и выдаёт им токены");
  father.role = QJsonObject{{"t", "bot"}, {"label", "бот"}, {"short", "бот"}, {"verified", true}};

  // One bot of the demo account, with a message waiting.
  if (s.mePub.isEmpty() || !s.person(s.mePub)) return;
  OwnBot b;
  b.id = QStringLiteral("bot") + QString::number(++s.bots.seq) + QStringLiteral("demo");
  b.pub = QStringLiteral("btDemoNotes01");
  b.owner = s.mePub;
  // The pub is fixed but the token is drawn anew on each seeding, so it cannot be hard-coded by
  // clients.
  b.token = newToken();
  b.msgs = 12;
  b.pending = 2;
  Person& p = s.people[b.pub];
  p.pub = b.pub;
  p.name = QStringLiteral("Заметки");
  p.handle = QStringLiteral("zametki_dima_bot");
  p.about = QStringLiteral("Сохраняю заметки и присылаю их по команде");
  p.bot = true;
  p.owner = s.person(s.mePub)->display();
  p.role = QJsonObject{{"t", "bot"}, {"label", "бот"}, {"short", "бот"}, {"verified", false}};
  p.cmds = QJsonArray{QJsonObject{{"c", "start"}, {"d", "Начать"}}, QJsonObject{{"c", "list"}, {"d", "Мои заметки"}}};
  // Dates the bot 40 days back, 3,456,000 seconds.
  p.since = p.reg = s.nowS() - 40 * 86400;
  s.bots.bots.push_back(b);
}

// The page carries its own styles and loads nothing else. The token placeholder is written with
// &lt; and &gt;, as a browser would otherwise take it for a tag and hide it.
QString botApiDocsPage() {
  return QStringLiteral(
      "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>API ботов</title>"
      "<style>body{font-family:system-ui,sans-serif;background:#0e1116;color:#e8ecf1;max-width:720px;margin:40px auto;"
      "padding:0 20px;line-height:1.5}code{background:#1c2230;padding:2px 6px;border-radius:6px}</style></head><body>"
      "<h1>API ботов</h1><p>Каждый запрос идёт на адрес <code>/botapi/bot&lt;токен&gt;/метод</code>.</p>"
      "<p><code>getUpdates</code> — новые сообщения боту; <code>sendMessage</code> — ответить в чат.</p>"
      "<p>Токен — это пароль бота: не публикуй его и выпусти новый, если он утёк.</p></body></html>");
}

}  // namespace standin
