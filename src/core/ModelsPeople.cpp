/*
 * Reads the people the server describes, from short list entries to the full account and profile,
 * and words their presence for display. Parsers take any record and fill in neutral values, while
 * the read() and readable() functions look at the raw record and refuse one without a usable key.
 * Name effects, role tags and worn gifts go through the shared parsers of the message models.
 * Absence is turned into text while parsing, so the presence line later needs only the parsed
 * partner and the clock.
 */
#include "core/ModelsPeople.h"

#include "async/Clock.h"
#include "core/Fmt.h"

namespace core {
namespace {

// The fallback works on the parsed text, so an empty "name" gives way to "nick" just as a missing
// one does.
QString nameOrNick(const Rec& r) {
  QString name = r.str(u"name");
  return name.isEmpty() ? r.str(u"nick") : name;
}

QString tierOrCommon(const Rec& r) {
  QString tier = r.str(u"tier");
  return tier.isEmpty() ? QStringLiteral("common") : tier;
}

}  // namespace

// The number decides whether there is anything to show: an empty "num" gives nothing, whatever the
// other fields hold.
std::optional<AnonNum> AnonNum::parse(const std::optional<Rec>& r) {
  if (!r) return std::nullopt;
  AnonNum a;
  a.num = r->str(u"num");
  if (a.num.isEmpty()) return std::nullopt;
  a.fmt = r->str(u"fmt");
  a.tier = tierOrCommon(*r);
  a.kind = r->str(u"kind");
  a.pct = r->dbl(u"pct");
  a.ts = r->i64(u"ts");
  a.price = r->int_(u"price");
  return a;
}

UnameRow UnameRow::parse(const Rec& r) {
  return UnameRow{r.str(u"name"), tierOrCommon(r), r.i64(u"ts"), r.int_(u"price"), r.int_(u"sale")};
}

Person Person::parse(const Rec& r) {
  return Person{r.str(u"pub"), nameOrNick(r), r.bool_(u"online"), r.str(u"handle"), r.str(u"avatar"), r.bool_(u"bot")};
}

// Shares the partner's check, since both need the same key and take their name from the same two
// fields.
std::optional<Person> Person::read(const Rec& r) {
  if (!Peer::readable(r)) return std::nullopt;
  return parse(r);
}

// "nick" is checked as well because nameOrNick() may fall back to it. Other fields are not looked
// at, so a wrong kind there does not refuse the record.
bool Peer::readable(const Rec& r) {
  return r.isStr(u"pub") && !r.str(u"pub").isEmpty() && r.strOrNone(u"name") && r.strOrNone(u"nick");
}

Peer Peer::parse(const Rec& r) {
  Peer p;
  p.pub = r.str(u"pub");
  p.name = nameOrNick(r);
  p.avatar = r.str(u"avatar");
  p.online = r.bool_(u"online");
  p.fx = Fx::parse(r.obj(u"fx"));
  p.role = Role::parse(r.obj(u"role"));
  p.worn = Worn::parse(r.obj(u"worn"));
  p.handle = r.str(u"handle");
  p.bot = r.bool_(u"bot");
  p.seen = r.i64(u"seen");
  p.seenf = r.str(u"seenf");
  // Stored as finished text; seenText() tests only whether it is empty.
  p.vac = vacText(r.obj(u"vac"));
  return p;
}

GrpMember GrpMember::parse(const Rec& r) {
  return GrpMember{r.str(u"pub"), nameOrNick(r), r.bool_(u"owner"), r.str(u"avatar")};
}

GrpInfo GrpInfo::parse(const Rec& r) {
  GrpInfo g;
  g.id = r.str(u"id");
  g.name = r.str(u"name");
  g.owner = r.bool_(u"is_owner");
  // A member or bot without a key that is a text would be a blank row that
  // opens nobody: left out.
  for (const Rec& m : r.arr(u"members"))
    if (Peer::readable(m)) g.members.push_back(GrpMember::parse(m));
  // Bots pass the same key and name check as members, through Person::read().
  for (const Rec& b : r.arr(u"bots"))
    if (auto p = Person::read(b)) g.bots.push_back(std::move(*p));
  return g;
}

std::optional<GrpInfo> GrpInfo::parse(const std::optional<Rec>& r) {
  if (!r) return std::nullopt;
  return parse(*r);
}

// Does not check the record: one without a key or balance still gives an account, with an empty
// key and zero money. read() is the way in that refuses it.
Me Me::parse(const Rec& r) {
  Me m;
  m.pub = r.str(u"pub");
  m.name = r.str(u"name");
  m.nick = r.str(u"nick");
  m.handle = r.str(u"handle");
  m.avatar = r.str(u"avatar");
  m.about = r.str(u"about");
  m.admin = r.bool_(u"admin");
  m.shift = r.bool_(u"shift");
  m.balance = r.i64(u"balance");
  QString cur = r.str(u"cur");
  // Replaces the default currency only when one was sent, so the member is never left empty here.
  if (!cur.isEmpty()) m.cur = std::move(cur);
  m.fx = Fx::parse(r.obj(u"fx"));
  m.role = Role::parse(r.obj(u"role"));
  m.worn = Worn::parse(r.obj(u"worn"));
  m.since = r.i64(u"since");
  m.rating = r.int_(u"rating");
  m.anon = AnonNum::parse(r.obj(u"anon"));
  m.hnft = r.bool_(u"hnft");
  m.lite = r.bool_(u"lite");
  m.lvl = r.int_(u"lvl");
  m.cof = r.bool_(u"cof");
  // Without the "features" record the flag keeps its default, false; the same goes for "velto"
  // below.
  if (auto f = r.obj(u"features")) m.vorra = f->bool_(u"vfeed");
  if (auto v = r.obj(u"velto")) m.velto = v->bool_(u"on");
  return m;
}

// The balance must be present and whole, unlike the texts in the loop, which may be missing. All
// checks run before parse(), since its result no longer shows which values were sent.
std::optional<Me> Me::read(const Rec& r) {
  if (!r.isStr(u"pub") || r.str(u"pub").isEmpty() || !r.isInt(u"balance")) return std::nullopt;
  for (QStringView key : {u"name", u"nick", u"handle", u"avatar", u"about", u"cur"})
    if (!r.strOrNone(key)) return std::nullopt;
  return parse(r);
}

QString Me::display() const {
  if (!nick.isEmpty()) return nick;
  if (!name.isEmpty()) return name;
  return QStringLiteral("Я");
}

// Usernames and commands are taken over without a check, so a faulty entry stays as a row of
// neutral values and the order is as sent.
Profile Profile::parse(const Rec& r) {
  Profile p;
  p.pub = r.str(u"pub");
  p.nick = r.str(u"nick");
  p.handle = r.str(u"handle");
  p.avatar = r.str(u"avatar");
  p.about = r.str(u"about");
  p.online = r.bool_(u"online");
  p.shift = r.i64(u"shift");
  p.fx = Fx::parse(r.obj(u"fx"));
  p.role = Role::parse(r.obj(u"role"));
  p.worn = Worn::parse(r.obj(u"worn"));
  p.rating = r.int_(u"rating");
  p.ratingTeam = r.bool_(u"rating_team");
  p.city = r.str(u"city_name");
  p.since = r.i64(u"since");
  p.anon = AnonNum::parse(r.obj(u"anon"));
  p.hnft = r.bool_(u"hnft");
  for (const Rec& u : r.arr(u"unames")) p.unames.push_back(UnameRow::parse(u));
  p.bot = r.bool_(u"bot");
  p.owner = r.str(u"owner");
  for (const Rec& c : r.arr(u"cmds")) p.cmds.push_back({c.str(u"c"), c.str(u"d")});
  // Kept as the record itself, not parsed into fields; the optional is empty when there is none.
  p.channel = r.obj(u"channel");
  p.lvl = r.int_(u"lvl");
  p.vac = vacText(r.obj(u"vac"));
  return p;
}

bool Profile::readable(const Rec& r) {
  if (!r.isStr(u"pub") || r.str(u"pub").isEmpty()) return false;
  for (QStringView key : {u"nick", u"name", u"handle", u"about", u"city_name"})
    if (!r.strOrNone(key)) return false;
  return true;
}

// The date is required and the second part optional: "by" without a date still gives an empty
// text.
QString vacText(const std::optional<Rec>& vac) {
  if (!vac) return {};
  const QString date = vac->str(u"date");
  if (date.isEmpty()) return {};
  QString out = QStringLiteral("в отпуске до ") + date;
  const QString by = vac->str(u"by");
  if (!by.isEmpty()) out += QStringLiteral(" · ") + by;
  return out;
}

// The order of the tests is the order of precedence: an absence note hides even an online partner,
// and an exact time wins over the coarse class.
QString seenText(const Peer& p) {
  if (!p.vac.isEmpty()) return p.vac;
  if (p.online) return QStringLiteral("в сети");
  if (p.seen > 0) {
    // A time in the future is "just now" too (negative difference).
    const qint64 now = async::clock().wallSecs();
    // With now at 1000, a time of 911 is 89 seconds old and still "just now"; 910 is 90 seconds
    // old and is shown as a time.
    if (now - p.seen <= 89) return QStringLiteral("был(а) только что");
    return QStringLiteral("был(а) ") + Fmt::time(p.seen);
  }
  // Reached only when the exact time is zero or negative. A class not listed here, or an empty
  // one, ends in the offline text.
  if (p.seenf == u"recently") return QStringLiteral("был(а) недавно");
  if (p.seenf == u"week") return QStringLiteral("был(а) на этой неделе");
  if (p.seenf == u"month") return QStringLiteral("был(а) в этом месяце");
  if (p.seenf == u"long") return QStringLiteral("был(а) давно");
  return QStringLiteral("не в сети");
}

// A missing partner reads the same as one about whom nothing is known.
QString seenText(const std::optional<Peer>& peer) {
  if (!peer) return QStringLiteral("не в сети");
  return seenText(*peer);
}

}  // namespace core
