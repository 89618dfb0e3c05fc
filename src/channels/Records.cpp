/*
 * Turns the service's JSON records into plain structs for the views. The parse functions copy key
 * by key and put a default where a value is missing or of the wrong kind, so they cannot report a
 * bad record. The readable and named checks do that on the raw record, and parse does not call
 * them: a caller that needs a sound record has to ask before parsing, since afterwards a default
 * looks like a real value.
 */
#include "channels/Records.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace channels {

QList<RxChip> rxChips(const core::Rec& post) {
  QList<RxChip> out;
  const auto rx = post.obj(u"rx");
  if (!rx) return out;
  const QJsonObject& o = rx->raw();
  for (auto it = o.begin(); it != o.end(); ++it) {
    RxChip c{it.key()};
    // An entry that is not an object still makes a chip, with a count of 0 and not marked as the
    // user's.
    if (it.value().isObject()) {
      const core::Rec r(it.value().toObject());
      c.n = r.int_(u"n");
      c.me = r.bool_(u"me");
    }
    out << c;
  }
  // Keys are unique within a JSON object, so the tie-break leaves no two chips equal and the order
  // is the same on each load. Counts a:2, b:5, c:2 come out as b, a, c.
  std::stable_sort(out.begin(), out.end(), [](const RxChip& a, const RxChip& b) {
    if (a.n != b.n) return a.n > b.n;
    return a.key < b.key;
  });
  return out;
}

Channel Channel::parse(const core::Rec& ch) {
  Channel c;
  c.id = ch.str(u"id");
  c.name = ch.str(u"name");
  c.handle = ch.str(u"handle");
  c.ava = ch.str(u"ava");
  c.ver = ch.bool_(u"ver");
  c.sub = ch.bool_(u"sub");
  c.mine = ch.bool_(u"mine");
  c.can = ch.bool_(u"can");
  c.coadm = ch.bool_(u"coadm");
  c.pay = ch.bool_(u"pay");
  c.cmOff = ch.bool_(u"cm_off");
  c.seeSubs = ch.bool_(u"see_subs");
  c.pinned = ch.bool_(u"pinned");
  c.boss = ch.bool_(u"boss");
  c.subs = ch.i64(u"subs");
  c.bal = ch.i64(u"bal");
  c.earned = ch.i64(u"earned");
  c.stories = ch.i64(u"st");
  c.unseen = ch.i64(u"stu");
  c.unread = ch.i64(u"unread");
  c.last = ch.str(u"last");
  c.about = ch.str(u"about");
  c.ownerName = ch.str(u"owner_name");
  c.adms = ch.strs(u"adms");
  c.dup = ch.bool_(u"dup");
  c.vtxt = ch.str(u"vtxt");
  c.vst = ch.str(u"vst");
  c.vrsn = ch.str(u"vrsn");
  return c;
}

Ad Ad::parse(const core::Rec& ad) { return {ad.str(u"id"), ad.str(u"head"), ad.str(u"text")}; }

// The values are matched to the fields by position, so this list must follow the order in which
// Rules declares them.
Income::Rules Income::parseRules(const core::Rec& mon) {
  return {mon.dbl(u"rate"), mon.i64(u"cap"), mon.i64(u"min"), mon.i64(u"age"), mon.i64(u"fee"), mon.i64(u"pmax")};
}

// The account figures come from the channel document itself, the rules and statistics from its
// "mon". Without "mon" an empty record is read instead, which leaves those at zero; PricePostSheet
// counts on that when it replaces a zero fee or limit with its default.
Income Income::parse(const core::Rec& ch) {
  Income o;
  o.bal = ch.i64(u"bal");
  o.earned = ch.i64(u"earned");
  o.wdmin = ch.i64(u"wdmin");
  const core::Rec mon = ch.obj(u"mon").value_or(core::Rec());
  o.rules = parseRules(mon);
  o.readers = mon.i64(u"v");
  o.active = mon.i64(u"a");
  o.est = mon.i64(u"est");
  o.tips = mon.i64(u"tips");
  o.sales = mon.i64(u"sales");
  o.withdrawn = mon.i64(u"wd");
  o.reward = mon.i64(u"rw");
  for (const auto& d : mon.arr(u"hist"))
    o.hist.push_back({d.str(u"d"), d.i64(u"reach"), d.i64(u"rw"), d.i64(u"tips"), d.i64(u"sales")});
  return o;
}

Campaign Campaign::parse(const core::Rec& a) {
  Campaign o;
  o.id = a.str(u"id");
  o.cid = a.str(u"cid");
  o.ava = a.str(u"ava");
  o.name = a.str(u"name");
  o.st = a.str(u"st");
  o.stt = a.str(u"stt");
  o.head = a.str(u"head");
  o.text = a.str(u"text");
  o.why = a.str(u"why");
  o.shows = a.i64(u"shows");
  o.clk = a.i64(u"clk");
  o.subs = a.i64(u"subs");
  o.spent = a.dbl(u"spent");
  o.bud = a.i64(u"bud");
  o.cpm = a.i64(u"cpm");
  return o;
}

// Campaigns stay raw records here and are read one at a time with Campaign::parse, while the
// promotable channels are read in full. A channel without posts is kept with an empty list.
AdCabinet AdCabinet::parse(const core::Rec& d) {
  AdCabinet o;
  o.cur = d.str(u"cur");
  o.bal = d.i64(u"bal");
  o.items = d.arr(u"items");
  o.minBud = d.i64(u"min_bud");
  o.minCpm = d.i64(u"min_cpm");
  o.maxCpm = d.i64(u"max_cpm");
  for (const auto& ch : d.arr(u"chs")) {
    Promotable p{ch.str(u"id"), ch.str(u"name"), {}};
    for (const auto& x : ch.arr(u"posts")) p.posts.push_back({x.i64(u"id"), x.str(u"t")});
    o.chs.push_back(std::move(p));
  }
  return o;
}

Giveaway Giveaway::parse(const core::Rec& g) {
  Giveaway o;
  o.prize = g.str(u"prize");
  o.sub = g.bool_(u"sub");
  o.parts = g.i64(u"parts");
  o.end = g.i64(u"end");
  o.done = g.bool_(u"done");
  o.org = g.bool_(u"org");
  o.joined = g.bool_(u"joined");
  // A "win" that is missing or not a list converts to an empty array, so the loop adds no winners.
  for (const QJsonValue& w : g.value(u"win").toArray())
    if (w.isObject()) {
      const QJsonValue n = w.toObject().value(u"name");
      o.winners << (n.isString() || n.isDouble() ? core::toStr(n) : QString());
    }
  return o;
}

ChBot ChBot::parse(const core::Rec& r) { return {r.str(u"pub"), r.str(u"name"), r.str(u"avatar"), r.str(u"handle")}; }

Subscriber Subscriber::parse(const core::Rec& r) {
  return {r.str(u"pub"), r.str(u"name"), r.str(u"avatar"), r.str(u"handle"), r.bool_(u"online"), r.bool_(u"owner"),
          r.bool_(u"adm")};
}

// The channel is always set, if only to an empty record with an empty cid, while post and ad stay
// unset when absent, so a caller must test those two before use.
FeedEntry FeedEntry::parse(const core::Rec& item) {
  FeedEntry e;
  e.ch = core::Rec(item.value(u"ch").toObject());
  e.post = item.obj(u"p");
  e.ad = item.obj(u"ad");
  e.rec = item.bool_(u"rec");
  e.cid = e.ch.str(u"id");
  if (e.ad) e.adId = e.ad->str(u"id");
  return e;
}

Post Post::parse(const core::Rec& p) {
  Post o;
  o.id = p.i64(u"id");
  o.ts = p.i64(u"ts");
  o.ed = p.i64(u"ed");
  o.views = p.i64(u"vw");
  o.comments = p.i64(u"cn");
  o.text = p.str(u"text");
  o.atts = p.arr(u"atts");
  if (const auto f = p.obj(u"fwd")) o.fwd = PostOrigin{f->str(u"cid"), f->str(u"name"), f->bool_(u"ver")};
  if (const auto l = p.obj(u"lock")) o.lock = PostLock{l->i64(u"n"), l->i64(u"price")};
  // Follows the key's presence and not its number, so a paid post that nobody has bought yet, with
  // "sold" at 0, still gets its sales line.
  o.sales = p.has(u"sold");
  o.price = p.i64(u"price");
  o.sold = p.i64(u"sold");
  o.income = p.i64(u"inc");
  o.gw = p.obj(u"gw");
  o.rx = rxChips(p);
  for (const auto& a : p.arr(u"cav")) o.commenters.push_back({a.str(u"pub"), a.str(u"avatar"), a.str(u"name")});
  return o;
}

Comment Comment::parse(const core::Rec& c) {
  Comment o;
  o.id = c.i64(u"id");
  o.ts = c.i64(u"ts");
  o.apub = c.str(u"apub");
  o.by = c.str(u"by");
  o.avatar = c.str(u"avatar");
  o.text = c.str(u"text");
  o.img = c.str(u"img");
  if (const auto k = c.obj(u"stk")) o.stk = k->str(u"id");
  o.st = c.str(u"st");
  o.canDel = c.bool_(u"can_del");
  return o;
}

qint64 Comment::idOf(const core::Rec& c) { return c.i64(u"id"); }

bool Channel::named(const core::Rec& ch) {
  return ch.type(u"id") == QJsonValue::String && !ch.str(u"id").isEmpty() && ch.type(u"name") == QJsonValue::String;
}

bool Channel::readable(const core::Rec& ch) { return named(ch) && ch.isInt(u"subs"); }

// Checks the raw types that parse would hide behind defaults. An empty text passes, a missing one
// does not. A post with id 7, a date, a text and a "lock" that has no "price" is refused, because
// it would otherwise be offered for 0.
bool Post::readable(const core::Rec& p) {
  if (!p.isInt(u"id") || p.i64(u"id") < 1 || !p.isInt(u"ts") || p.type(u"text") != QJsonValue::String) return false;
  if (p.has(u"price") && !p.isInt(u"price")) return false;
  if (!p.has(u"lock")) return true;
  // A "lock" that is not an object also refuses the post: parse would leave the lock unset and the
  // paid post would look open.
  const std::optional<core::Rec> l = p.obj(u"lock");
  return l && l->isInt(u"price");
}

bool Comment::readable(const core::Rec& c) {
  return c.isInt(u"id") && c.i64(u"id") > 0 && c.isInt(u"ts") && c.type(u"by") == QJsonValue::String &&
         c.type(u"text") == QJsonValue::String;
}

qint64 Post::idOf(const core::Rec& p) { return p.i64(u"id"); }

StickerPack StickerPack::parse(const core::Rec& p) { return {p.str(u"id"), p.strs(u"items")}; }

// The choice is read first, so a malformed "covs" loses only the sets and keeps the chosen number.
// That number is not compared with how many sets there are.
Covers Covers::parse(const core::Rec& ch) {
  Covers o;
  const QJsonValue i = ch.value(u"covi");
  if (i.isDouble()) {
    const double d = i.toDouble();
    // 2.0 gives 2, while 2.5 leaves -1. The bounds keep the value within int, since converting a
    // double outside that range is undefined.
    if (d == std::floor(d) && d >= -1e9 && d <= 1e9) o.chosen = int(d);
  }
  const QJsonValue v = ch.value(u"covs");
  if (!v.isArray()) return o;
  // Collected aside and moved over only at the end: one wrong element leaves sets unset instead of
  // half filled. An empty "covs" list gives a set but empty value, which differs from unset.
  QList<QStringList> out;
  for (const auto& set : v.toArray()) {
    if (!set.isArray()) return o;
    QStringList cols;
    for (const auto& t : set.toArray()) {
      if (!t.isString()) return o;
      cols << t.toString();
    }
    out << cols;
  }
  o.sets = std::move(out);
  return o;
}

}  // namespace channels
