/*
 * Holds the world in memory and renders it as JSON for a given viewer. A message enters through
 * post, which stamps it from one counter shared by ids and revisions, appends it and sends out
 * notices; a later change goes through touch, which raises the revision but leaves the message in
 * place. A poller hands back the last revision it saw, and itemsAfter returns what moved past it,
 * each message rendered by msgRec. Appending fresh counter values keeps messages in ascending id
 * order, which the lookup by id depends on. Chat lists and unread counts are worked out from the
 * messages on each call.
 */
#include "State.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>

namespace standin {

namespace {

// How a message reads in a quote or a chat-list line when it has no text.
QString shortText(const Message& m) {
  // Tested before the text, so a quote of a deleted message does not show its old words.
  if (m.deleted) return QStringLiteral("Сообщение удалено");
  // A caption wins over the kind's label: a photo sent with "Hi" reads "Hi".
  if (!m.text.isEmpty()) return m.text;
  if (m.kind == u"media") return QStringLiteral("Фото");
  if (m.kind == u"voice") return QStringLiteral("Голосовое");
  if (m.kind == u"video") return QStringLiteral("Видеокружок");
  if (m.kind == u"sticker" || m.kind == u"ustk") return QStringLiteral("Стикер");
  if (m.kind == u"card") return QStringLiteral("Карточка");
  if (m.kind == u"gift") return QStringLiteral("Подарок");
  if (m.kind == u"tsyu") return QStringLiteral("Перевод ЦЮ");
  return {};
}

// Leaves the key out when the object is empty, so a reader tests for presence and never meets an
// empty object.
void putIf(QJsonObject& o, const char* key, const QJsonObject& v) {
  if (!v.isEmpty()) o.insert(QLatin1String(key), v);
}

}  // namespace

// Describes the first occurrence of the part only: "Bob" in "Hi Bob" gives offset 3 and length 3.
// An absent part gives an empty object.
QJsonObject ent(const QString& text, const QString& part, const char* kind, const QString& url) {
  const qsizetype at = text.indexOf(part);
  if (at < 0) return {};
  QJsonObject e{{"t", QLatin1String(kind)}, {"o", qint64(at)}, {"l", qint64(part.size())}};
  if (!url.isEmpty()) e.insert("u", url);
  return e;
}

// Binary search, correct only while msgs ascends by id. The pointer leads into the vector, so a
// later post to the same conversation can invalidate it.
Message* Conv::find(qint64 mid) {
  auto it = std::lower_bound(msgs.begin(), msgs.end(), mid,
                             [](const Message& m, qint64 v) { return m.id < v; });
  // lower_bound stops at the first id not below mid. Ids have gaps, because other conversations
  // and touch draw from the same counter, so the match must still be checked.
  return it != msgs.end() && it->id == mid ? &*it : nullptr;
}

// Dropping const is harmless here: the other overload only reads, and the result becomes const
// again on return.
const Message* Conv::find(qint64 mid) const { return const_cast<Conv*>(this)->find(mid); }

// Walks back from the newest message past deleted ones; 0 means the conversation is empty or has
// nothing left.
qint64 Conv::lastId() const {
  for (auto it = msgs.rbegin(); it != msgs.rend(); ++it)
    if (!it->deleted) return it->id;
  return 0;
}

State::State() {
  nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  // Until a real hook is installed, delayed work is dropped, not run at once.
  later = [](int, std::function<void()>) {};
  // canSee, msgRec and post branch on this letter, so it must be set before the general chat is
  // used.
  general.t = u'g';
}

// Null for an unknown key. The pointer stays valid while other people are added, since std::map
// does not move its entries.
Person* State::person(const QString& pub) {
  auto it = people.find(pub);
  return it == people.end() ? nullptr : &it->second;
}

const Person* State::person(const QString& pub) const {
  auto it = people.find(pub);
  return it == people.end() ? nullptr : &it->second;
}

Person* State::byHandle(QString handle) {
  if (handle.startsWith(u'@')) handle.remove(0, 1);
  // Without this check an empty handle would match the first person who has none.
  if (handle.isEmpty()) return nullptr;
  for (auto& [k, p] : people)
    if (p.handle.compare(handle, Qt::CaseInsensitive) == 0) return &p;
  return nullptr;
}

const Person* State::officialAmong(const QJsonArray& keys) const {
  for (const QJsonValue v : keys)
    if (const Person* p = person(v.toString()); p && p->official) return p;
  return nullptr;
}

// The viewer plays no part in the result. Here "name" carries the display name and "nick" the raw
// nick; profileRec fills those two keys the other way round.
QJsonObject State::personRec(const Person& p, const QString&) const {
  return {{"pub", p.pub}, {"name", p.display()}, {"nick", p.nick}, {"online", p.online},
          {"handle", p.handle}, {"avatar", p.ava}, {"bot", p.bot}};
}

QJsonObject State::peerRec(const Person& p, const QString& viewer) const {
  QJsonObject o = personRec(p, viewer);
  // Someone online reports 0 and, below, no coarse class, so a last-seen time never stands beside
  // the online flag.
  o.insert("seen", p.online ? 0 : p.seen);
  if (!p.seenf.isEmpty() && !p.online) o.insert("seenf", p.seenf);
  putIf(o, "fx", p.fx);
  putIf(o, "role", p.role);
  putIf(o, "worn", p.worn);
  putIf(o, "vac", p.vac);
  return o;
}

// Carries the balance, staff flags and feature settings that the records about other people omit,
// so it belongs to the account's own view.
QJsonObject State::meRec(const Person& p) const {
  QJsonObject o{{"auth", true},       {"pub", p.pub},         {"name", p.name},
                {"nick", p.nick},     {"handle", p.handle},   {"avatar", p.ava},
                {"about", p.about},   {"admin", p.admin},     {"mod", p.mod},
                {"lite", p.lite},     {"shift", p.shift},     {"balance", p.balance},
                {"cur", QStringLiteral("ЦЮ")}, {"since", p.since}, {"rating", p.rating},
                {"hnft", p.hnft},     {"lvl", p.lvl},         {"cof", p.cof},
                {"features", p.features}, {"velto", p.velto}};
  putIf(o, "anon", p.anon);
  putIf(o, "fx", p.fx);
  putIf(o, "role", p.role);
  putIf(o, "worn", p.worn);
  return o;
}

namespace {
// A profile's "since" is the day a staff member joined the team, or a bot's
// creation; other people have none.
qint64 staffSince(const Person& p) { return p.bot || p.mod || p.admin || !p.role.isEmpty() ? p.since : 0; }
}  // namespace

QJsonObject State::profileRec(const Person& p, const QString& viewer) const {
  // "shift" is 0 off duty and otherwise the start time, raised to at least 1 so that an unset
  // start still reads as on duty. A modRating of 0 falls back to the ordinary rating.
  QJsonObject o{{"pub", p.pub},       {"nick", p.display()}, {"name", p.name},
                {"handle", p.handle}, {"avatar", p.ava},     {"about", p.about},
                {"online", p.online}, {"shift", p.shift ? qMax<qint64>(p.shiftSince, 1) : 0},
                {"rating", p.modRating ? p.modRating : p.rating}, {"rating_team", p.ratingTeam},
                {"city_name", p.city}, {"since", staffSince(p)}, {"hnft", p.hnft},
                {"unames", p.unames}, {"bot", p.bot},    {"owner", p.owner},
                {"cmds", p.cmds},     {"lvl", p.lvl},        {"seen", p.online ? 0 : p.seen},
                {"seenf", p.seenf}};
  putIf(o, "fx", p.fx);
  putIf(o, "role", p.role);
  putIf(o, "worn", p.worn);
  putIf(o, "vac", p.vac);
  putIf(o, "anon", p.anon);
  // The whole channel object is embedded, not just its id; an id that is not in channels adds
  // nothing.
  for (const QJsonObject& ch : channels)
    if (!p.channel.isEmpty() && ch.value("id").toString() == p.channel) o.insert("channel", ch);
  // Tells whether the viewer blocked this person, not the reverse; the key is missing when the
  // viewer is unknown.
  if (const Person* v = person(viewer)) o.insert("blocked", v->blocked.contains(p.pub));
  return o;
}

// An empty optional means the handle may be taken.
std::optional<Refusal> State::checkHandle(const QString& handle, const QString& viewer) const {
  // One leading letter, 2 to 18 middle characters and one last character add up to 4 to 20. "ab_1"
  // passes, while "abc_" fails on its last character and "1abc" on its first.
  static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{2,18}[A-Za-z0-9]$"));
  if (!re.match(handle).hasMatch())
    return Refusal{400, QStringLiteral("Имя: 4–20 латинских букв, цифр или _, с буквы")};
  static const QStringList reserved{"admin", "support", "kelvo", "moderator", "system"};
  // Lowercased first, so "Admin" is refused like "admin".
  if (reserved.contains(handle.toLower()))
    return Refusal{409, QStringLiteral("Это имя зарезервировано")};
  // The viewer's own entry is skipped, so they can keep their handle or change only its letter
  // case.
  for (const auto& [k, p] : people)
    if (p.pub != viewer && p.handle.compare(handle, Qt::CaseInsensitive) == 0)
      return Refusal{409, QStringLiteral("Это имя уже занято")};
  return std::nullopt;
}

// Puts the smaller key first, so both sides reach the same chat: ("b", "a") and ("a", "b") both
// give "a|b".
QString State::pairKey(const QString& a, const QString& b) {
  return a < b ? a + u'|' + b : b + u'|' + a;
}

Conv* State::dm(const QString& viewer, const QString& peer, bool create) {
  const QString k = pairKey(viewer, peer);
  auto it = dms.find(k);
  if (it != dms.end()) return &it->second;
  // These conditions guard creation only; a chat that exists has already been returned above.
  if (!create || !person(peer) || !person(viewer) || peer == viewer) return nullptr;
  Conv c;
  c.t = u'd';
  c.id = k;
  c.members = {viewer, peer};
  return &dms.emplace(k, std::move(c)).first->second;
}

// For a direct chat the id is the peer's key, not the pair key. The create flag matters only
// there; groups are never made here.
Conv* State::resolve(const QString& viewer, const QString& t, const QString& id, bool create) {
  if (t == u"g") return &general;
  if (t == u"d") return dm(viewer, id, create);
  if (t == u"p") {
    Conv* g = group(id);
    // A group the viewer is not in gives the same null as one that does not exist.
    return g && canSee(*g, viewer) ? g : nullptr;
  }
  return nullptr;
}

bool State::canSee(const Conv& c, const QString& viewer) const {
  return c.t == u'g' || c.members.contains(viewer);
}

QJsonObject State::msgRec(const Conv& c, const Message& m, const QString& viewer) const {
  // Reduced to an id and a kind: a poll can report the deletion without sending the author or text
  // again.
  if (m.deleted) return {{"id", m.id}, {"kind", "deleted"}, {"ref", m.id}};
  // Start from the kind-specific keys, so the standard ones inserted below win if a name occurs in
  // both.
  QJsonObject o = m.extra;
  o.insert("id", m.id);
  o.insert("ts", m.ts);
  o.insert("kind", m.kind);
  o.insert("text", m.text);
  const Person* a = person(m.author);
  if (a) {
    o.insert("by", a->display());
    o.insert("apub", a->pub);
    o.insert("avatar", a->ava);
    putIf(o, "role", a->role);
    putIf(o, "fx", a->fx);
    if (a->bot) o.insert("bot", true);
  } else {
    o.insert("by", QString());
    o.insert("apub", QString());
  }
  // The empty-author test keeps service lines from counting as the viewer's own.
  const bool mine = !m.author.isEmpty() && m.author == viewer;
  o.insert("mine", mine);
  bool tome = false;
  // "tome" marks a mention of the viewer's handle or a reply to their message, and stays false in
  // direct chats, for own messages and for system lines.
  if (!mine && c.t != u'd' && m.kind != u"system") {
    const Person* v = person(viewer);
    if (v && !v->handle.isEmpty() && m.text.contains(u'@' + v->handle, Qt::CaseInsensitive))
      tome = true;
    if (m.reply)
      if (const Message* r = c.find(m.reply); r && r->author == viewer) tome = true;
  }
  o.insert("tome", tome);
  if (m.reply) {
    // The quote is built from the quoted message as it is now, so rendering the reply again picks
    // up an edit or deletion. If the id is not found, "rep" is left out.
    if (const Message* r = c.find(m.reply)) {
      const Person* ra = person(r->author);
      o.insert("rep", QJsonObject{{"id", r->id},
                                  {"by", ra ? ra->display() : QString()},
                                  {"text", shortText(*r)}});
    }
  }
  if (m.edited) o.insert("edited", true);
  if (!m.rx.empty()) {
    QJsonObject rx;
    // Sets emptied by withdrawn reactions are skipped, and "rx" is dropped if none remain. A key
    // held by two people, the viewer among them, gives n 2 and me true.
    for (const auto& [key, who] : m.rx)
      if (!who.isEmpty())
        rx.insert(key, QJsonObject{{"n", qint64(who.size())}, {"me", who.contains(viewer)}});
    if (!rx.isEmpty()) o.insert("rx", rx);
  }
  // The flag's meaning depends on the side: for the author, whether anyone else has played it; for
  // others, whether they have played it themselves.
  if (m.kind == u"voice" || m.kind == u"video") {
    bool pl;
    if (mine) pl = std::any_of(m.playedBy.begin(), m.playedBy.end(),
                               [&](const QString& k) { return k != viewer; });
    else pl = m.playedBy.contains(viewer);
    o.insert("pl", pl);
  }
  return o;
}

QJsonArray State::itemsAfter(Conv& c, qint64 after, const QString& viewer) const {
  QJsonArray out;
  // A cursor from another run of the service (ahead of ours) reads as a fresh
  // start, so a client that outlived a restart still gets the history.
  const bool full = after <= 0 || after > c.seq;
  // The messages of people the viewer blocked are left out of what they see.
  const Person* v = person(viewer);
  auto hidden = [v](const Message& m) { return v && !m.author.isEmpty() && v->blocked.contains(m.author); };
  // A fresh start has nothing to retract, so deleted messages are left out before the cap is
  // applied.
  if (full) {
    std::vector<const Message*> keep;
    for (const auto& m : c.msgs)
      if (!m.deleted && !hidden(m)) keep.push_back(&m);
    const size_t cap = size_t(std::max(c.firstPoll, 1));
    // Keeps the newest: with 500 visible messages and a cap of 300, output starts at index 200.
    const size_t from = keep.size() > cap ? keep.size() - cap : 0;
    for (size_t i = from; i < keep.size(); ++i) out.append(msgRec(c, *keep[i], viewer));
  } else {
    // Compares revisions, not ids, so an old message that was touched is sent again. Deleted ones
    // are included here, so the client learns to drop them.
    for (const auto& m : c.msgs)
      if (m.rev > after && !hidden(m)) out.append(msgRec(c, m, viewer));
  }
  return out;
}

QStringList State::typingNames(const Conv& c, const QString& viewer) const {
  QStringList out;
  const qint64 now = nowMs();
  // Expired entries are passed over, not removed, as the conversation is const here.
  for (auto it = c.typingUntil.constBegin(); it != c.typingUntil.constEnd(); ++it)
    if (it.key() != viewer && it.value() > now)
      if (const Person* p = person(it.key())) out << p->display();
  // QHash has no fixed iteration order; sorting keeps the names from changing places between
  // polls.
  out.sort();
  return out;
}

int State::unread(const Conv& c, const QString& viewer) const {
  // Someone who has never read the conversation has mark 0, so everything from others counts
  // except deleted and system lines.
  const qint64 mark = c.readUpTo.value(viewer, 0);
  int n = 0;
  for (const auto& m : c.msgs)
    if (m.id > mark && !m.deleted && m.author != viewer && m.kind != u"system") ++n;
  return n;
}

// The returned reference points into msgs and holds only until the next message is added there.
Message& State::post(Conv& c, const QString& author, const QString& kind, const QString& text,
                     QJsonObject extra, qint64 reply) {
  Message m;
  m.id = nextSeq();
  // A new message's revision equals its id. With the counter at 1000 the first gets 1001 for both;
  // touching it next gives revision 1002 and leaves the id at 1001.
  m.rev = m.id;
  m.ts = nowS();
  m.kind = kind;
  m.author = author;
  m.text = text;
  m.extra = std::move(extra);
  m.reply = reply;
  c.seq = m.id;
  c.msgs.push_back(std::move(m));
  Message& added = c.msgs.back();
  // Writing counts as having read everything up to the new message, and ends the author's typing
  // state.
  if (!author.isEmpty()) {
    c.readUpTo.insert(author, added.id);
    c.typingUntil.remove(author);
  }

  // The notification feed of everyone the message is for.
  const Person* a = person(author);
  const QString preview = shortText(added);
  if (c.t == u'd' && a) {
    // The link carries the author's key, because the recipient's side of a direct chat is named by
    // its peer.
    for (const auto& k : c.members)
      if (k != author)
        notify(k, QStringLiteral("dm"), a->display(), preview, QStringLiteral("#dm=") + author);
  } else if (c.t == u'p' && kind != u"system") {
    // Every other member is told, even when the author is unknown; the preview then simply lacks
    // the name prefix.
    for (const auto& k : c.members)
      if (k != author)
        notify(k, QStringLiteral("grp"), c.name,
               (a ? a->display() + QStringLiteral(": ") : QString()) + preview,
               QStringLiteral("#grp=") + c.id);
  } else if (c.t == u'g' && a) {
    // The general chat notifies only people whose handle the text mentions, not everyone.
    for (const auto& [k, p] : people)
      if (p.pub != author && !p.handle.isEmpty() && text.contains(u'@' + p.handle, Qt::CaseInsensitive))
        notify(p.pub, QStringLiteral("chat"), QStringLiteral("Общий чат"),
               a->display() + QStringLiteral(": ") + preview, QStringLiteral("#general"));
  }
  return added;
}

// Call after changing a message that belongs to this conversation. Both numbers must rise:
// itemsAfter selects by the message's revision and treats a cursor above the conversation's seq as
// a fresh start.
void State::touch(Conv& c, Message& m) {
  m.rev = nextSeq();
  c.seq = m.rev;
}

void State::markRead(Conv& c, const QString& viewer) {
  const qint64 last = c.lastId();
  // The mark only moves forward. If it stands at 1010 and that message is deleted, lastId may fall
  // to 1008, but the mark stays.
  if (c.readUpTo.value(viewer, 0) < last) c.readUpTo.insert(viewer, last);
}

void State::setTyping(Conv& c, const QString& who, bool on) {
  // Typing lapses 6 seconds after the last call, so a client that goes silent needs no explicit
  // stop.
  if (on) c.typingUntil.insert(who, nowMs() + 6000);
  else c.typingUntil.remove(who);
}

QJsonObject State::dmList(const QString& viewer) const {
  std::vector<std::pair<qint64, QJsonObject>> rows;
  for (const auto& [k, c] : dms) {
    if (!c.members.contains(viewer)) continue;
    const Message* last = nullptr;
    for (auto it = c.msgs.rbegin(); it != c.msgs.rend(); ++it)
      if (!it->deleted) { last = &*it; break; }
    // A chat with no messages left is not listed, unlike an empty group in grpList.
    if (!last) continue;
    const QString peerKey = c.members.value(0) == viewer ? c.members.value(1) : c.members.value(0);
    const Person* peer = person(peerKey);
    if (!peer) continue;
    rows.push_back({last->ts,
                    QJsonObject{{"peer", peerRec(*peer, viewer)},
                                {"ts", last->ts},
                                // The client words the preview from the kind itself.
                                {"last", last->text},
                                {"kind", last->kind},
                                {"unread", unread(c, viewer)},
                                {"mine", last->author == viewer}}});
  }
  // Newest first; the sort is stable, so chats whose last messages share a second keep the map's
  // key order.
  std::stable_sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.first > b.first; });
  QJsonArray items;
  for (auto& r : rows) items.append(r.second);
  return {{"items", items}};
}

QJsonObject State::grpList(const QString& viewer) const {
  std::vector<std::pair<qint64, QJsonObject>> rows;
  for (const auto& [id, c] : groups) {
    if (!c.members.contains(viewer)) continue;
    const Message* last = nullptr;
    for (auto it = c.msgs.rbegin(); it != c.msgs.rend(); ++it)
      if (!it->deleted) { last = &*it; break; }
    // A group without messages stays listed, with time 0, which sorts it to the bottom.
    const qint64 ts = last ? last->ts : 0;
    QString line;
    if (last) {
      // "Author: text", which the chat list splits into its prefix and preview.
      const Person* a = person(last->author);
      QString who;
      if (last->author == viewer) who = QStringLiteral("Ты");
      else if (a) who = a->display();
      // System lines and lines by unknown authors get no name prefix.
      line = (!who.isEmpty() && last->kind != u"system" ? who + QStringLiteral(": ") : QString()) +
             shortText(*last);
    }
    rows.push_back({ts, QJsonObject{{"id", c.id},
                                    {"name", c.name},
                                    {"count", qint64(c.members.size())},
                                    {"last", line},
                                    {"kind", last ? last->kind : QStringLiteral("text")},
                                    {"ts", ts},
                                    {"unread", unread(c, viewer)}}});
  }
  std::stable_sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.first > b.first; });
  QJsonArray items;
  for (auto& r : rows) items.append(r.second);
  return {{"items", items}};
}

QJsonObject State::grpInfo(const Conv& c, const QString& viewer) const {
  QJsonArray members, bots;
  // Keys without a person record are skipped, here and among the bots.
  for (const auto& k : c.members)
    if (const Person* p = person(k))
      members.append(QJsonObject{{"pub", p->pub}, {"name", p->display()}, {"nick", p->nick},
                                 {"owner", p->pub == c.owner}, {"avatar", p->ava},
                                 {"online", p->online}, {"handle", p->handle}});
  for (const auto& k : c.bots)
    if (const Person* p = person(k)) bots.append(personRec(*p, viewer));
  return {{"id", c.id},         {"name", c.name},  {"is_owner", c.owner == viewer},
          {"members", members}, {"bots", bots}};
}

QString State::seedAtt(const QString& t, int w, int h, int dur) {
  const QString id = newId("a");
  Upload u;
  // No bytes are stored; the id doubles as the key from which the content is later drawn.
  u.gen = id;
  u.w = w;
  u.h = h;
  u.dur = dur;
  if (t == u"video") u.mime = "video/x-msvideo";
  atts.insert(id, u);
  return id;
}

QString State::newId(const char* prefix) {
  // The counter alone keeps ids with the same prefix distinct, as the random tail always has 10
  // characters.
  ++idCounter_;
  QString tail;
  static const char alphabet[] = "abcdefghijkmnopqrstuvwxyz23456789";
  for (int i = 0; i < 10; ++i)
    tail += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
  return QLatin1String(prefix) + QString::number(idCounter_) + tail;
}

QString State::issueToken(const QString& pub) {
  QByteArray raw(32, Qt::Uninitialized);
  // Fills the uninitialised buffer as eight 32-bit words, so its size must stay a multiple of 4.
  // The hex form has 64 characters.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
  const QString token = QString::fromLatin1(raw.toHex());
  // Sessions are keyed by token, so one person can hold several, each with its own poll cursors.
  sessions.insert(token, Session{pub, {}});
  return token;
}

void State::notify(const QString& to, const QString& kind, const QString& title,
                   const QString& text, const QString& url) {
  auto& items = feed[to];
  // The number is shared by all feeds: ids rise within one feed but can have gaps.
  items.push_back(Notice{++noticeSeq, kind, title, text, url});
  // Keeps the newest 200; the 201st notice pushes out the oldest.
  if (items.size() > 200) items.erase(items.begin(), items.begin() + (items.size() - 200));
}

}  // namespace standin
