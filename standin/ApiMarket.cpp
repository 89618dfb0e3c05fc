// Anonymous numbers (/api/mod/anum...), collectible usernames
// (/api/mod/uname...), the number market (/api/mod/anmarket...), the mixed
// market (/api/mod/market) and the upgraded-gift market (/api/mod/gmarket).
// Every refusal is a 4xx with an "error"; every action answers with the
// whole store document, as the app takes it in.
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include <functional>

#include "GiftWorld.h"
#include "MarketWorld.h"

namespace standin {

namespace {

// Sent as "cur" with the rules and the market lists. The refusal texts spell the same mark out in
// their own literals, so a change here has to be repeated there.
const QString kCur = QStringLiteral("ЦЮ");

// One row of the draw table: pct is the chance in percent, digits the count of digits that follow
// the 666 prefix.
struct TierOdds {
  const char* tier;
  const char* name;
  double pct;
  int digits;
};
// Rarest first; the chances add up to 100.
constexpr TierOdds kOdds[] = {{"myth", "Семь одинаковых цифр", 0.1, 7},
                              {"legend", "Короткий: четыре цифры", 0.9, 4},
                              {"epic", "Короткий: пять цифр", 4, 5},
                              {"rare", "Шесть цифр", 15, 6},
                              {"common", "Семь цифр", 80, 7}};

// Orders tiers for the "rare" sort and scales the seeded prices. An unknown tier ranks with
// common, as 1.
int tierRank(const QString& t) {
  if (t == u"myth") return 5;
  if (t == u"legend") return 4;
  if (t == u"epic") return 3;
  if (t == u"rare") return 2;
  return 1;
}

// The SplitMix64 step: it advances the caller's state by a fixed odd constant and returns a
// scrambled copy. The same starting state therefore gives the same sequence, which peek() and the
// seeding rely on.
quint64 mix(quint64& s) {
  s += 0x9E3779B97F4A7C15ULL;
  quint64 z = s;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Takes the digits without the 666 prefix: "1000" becomes "+666 1000" and "42424" becomes "+666 42
// 424".
QString fmtOf(const QString& digits) {
  // +666 then the rest in groups: 4 → 4; 5 → 2 3; 6 → 3 3; 7 → 3 4.
  QString rest;
  const int n = int(digits.size());
  if (n <= 4) rest = digits;
  else if (n == 5) rest = digits.left(2) + u' ' + digits.mid(2);
  else rest = digits.left(3) + u' ' + digits.mid(3);
  return QStringLiteral("+666 ") + rest;
}

// Draws a tier by its chance, then digits for that tier, and repeats until the number is not in
// taken. It only reads taken, and sets neither owner, price nor dates: the caller fills those in
// and stores the result.
MarketWorld::Num numFrom(quint64& s, std::vector<MarketWorld::Num>& taken) {
  for (;;) {
    // A roll from 0 to 99.999 in steps of 0.001, compared with the running sum of chances. A roll
    // of 0.5 passes myth (sum 0.1) and stops at legend (sum 1.0), so four digits follow.
    const double roll = double(mix(s) % 100000) / 1000.0;
    double acc = 0;
    // Common is the fallback, should rounding leave the summed chances a hair under 100 and the
    // loop end without a match.
    const TierOdds* t = &kOdds[4];
    for (const auto& o : kOdds) {
      acc += o.pct;
      if (roll < acc) {
        t = &o;
        break;
      }
    }
    QString digits;
    if (QString::fromLatin1(t->tier) == u"myth") {
      // One digit from 1 to 9 repeated seven times, so this tier has just nine numbers.
      digits = QString(7, QChar(u'1' + int(mix(s) % 9)));
    } else {
      // The first digit is never 0; the remaining ones may be.
      digits += QChar(u'1' + int(mix(s) % 9));
      while (digits.size() < t->digits) digits += QChar(u'0' + int(mix(s) % 10));
    }
    const QString num = QStringLiteral("666") + digits;
    // A duplicate discards the tier as well as the digits. The state has moved on, so the next
    // pass rolls afresh, and a tier with no free numbers left can't block the draw by itself.
    if (std::any_of(taken.begin(), taken.end(), [&](const MarketWorld::Num& n) { return n.num == num; })) continue;
    MarketWorld::Num out;
    out.num = num;
    out.fmt = fmtOf(digits);
    out.tier = QString::fromLatin1(t->tier);
    // Built from the digit count alone, so myth and common numbers both get "d7".
    out.kind = QStringLiteral("d") + QString::number(t->digits);
    out.pct = t->pct;
    return out;
  }
}

// The tier depends on length only: "kot" is myth, "luna" legend, "volkov" rare, and eight or more
// characters are common.
QString unameTier(const QString& name) {
  const auto n = name.size();
  return n <= 3 ? QStringLiteral("myth") : n == 4 ? QStringLiteral("legend") : n == 5 ? QStringLiteral("epic")
                                           : n <= 7 ? QStringLiteral("rare")
                                                    : QStringLiteral("common");
}

// A key with no person behind it still yields a record, with an empty nick.
QJsonObject sellerOf(State& s, const QString& pub) {
  const Person* p = s.person(pub);
  return {{"pub", pub}, {"nick", p ? p->display() : QString()}};
}

// The people's records follow the world: the number shown, the usernames
// owned, and whether the handle is one of them.
void sync(State& s, MarketWorld& w, const QString& pub) {
  Person* p = s.person(pub);
  if (!p) return;
  // Cleared before the search, so a number that was sold, given away or switched off disappears
  // from the profile. Were several active at once, the last one in w.nums would be shown.
  p->anon = {};
  for (const auto& n : w.nums)
    if (n.owner == pub && n.active)
      p->anon = QJsonObject{{"num", n.num}, {"fmt", n.fmt}, {"tier", n.tier}, {"kind", n.kind},
                            {"pct", n.pct}, {"ts", n.ts},   {"price", n.price}};
  QJsonArray un;
  bool hnft = false;
  for (const auto& n : w.names)
    if (n.owner == pub) {
      // The list is rebuilt from the world on each call. Anything that changes a name's owner or
      // sale state has to be followed by sync(), or the person's record goes stale.
      un.append(QJsonObject{{"name", n.name}, {"tier", n.tier}, {"ts", n.ts}, {"price", n.price}, {"sale", n.sale}});
      if (n.name.compare(p->handle, Qt::CaseInsensitive) == 0) hnft = true;
    }
  p->unames = un;
  p->hnft = hnft;
}

// The record depends on who is looking: "mine" is relative to the viewer, and the seller is named
// only while the number is on sale.
QJsonObject numRec(State& s, const MarketWorld::Num& n, const QString& viewer) {
  QJsonObject o{{"num", n.num},     {"fmt", n.fmt},       {"tier", n.tier},          {"kind", n.kind},
                {"pct", n.pct},     {"price", n.price},   {"active", n.active},      {"sale", n.sale},
                {"mine", n.owner == viewer}, {"ts", n.ts}};
  if (n.sale > 0) o.insert("seller", sellerOf(s, n.owner));
  return o;
}

// Here "active" is not stored but worked out: a username is active while its owner's handle equals
// it, ignoring case.
QJsonObject nameRec(State& s, const MarketWorld::Name& n, const QString& viewer) {
  const Person* owner = s.person(n.owner);
  QJsonObject o{{"name", n.name}, {"tier", n.tier}, {"price", n.price}, {"sale", n.sale}, {"mine", n.owner == viewer},
                {"active", owner && owner->handle.compare(n.name, Qt::CaseInsensitive) == 0}};
  if (n.sale > 0) o.insert("seller", sellerOf(s, n.owner));
  return o;
}

QJsonObject giftRec(State& s, const MarketWorld::Gift& g, const QString& viewer) {
  // A lot is a gift someone holds: its whole document (the detail reads it),
  // with the lot's own keys over it.
  QJsonObject o;
  // Without a gift world, or when it doesn't hold this id, the record consists of the lot's own
  // keys alone.
  if (s.giftWorld)
    if (const GiftWorld::Owned* held = s.giftWorld->gift(g.id)) o = giftDoc(s, *held, viewer);
  const QJsonObject lot{{"id", g.id},     {"gid", g.gid},   {"name", g.name},           {"tier", g.tier},
                        {"u", g.u},       {"lot", QJsonObject{{"price", g.price}}},     {"sale", g.price},
                        {"mine", g.owner == viewer},        {"seller", sellerOf(s, g.owner)}};
  // insert() replaces a key that is already there, so the lot's values win over those from the
  // held gift's document.
  for (auto it = lot.begin(); it != lot.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

// The part that the number and username documents share: the fee rates and the price limits that
// checkPrice() and the fee functions apply.
QJsonObject rules(const MarketWorld& w) {
  return {{"cur", kCur},       {"fee", w.fee}, {"xfer_min", w.xferMin}, {"xfer_k", w.xferK},
          {"min", w.min},      {"max", w.max}};
}

// The store document for numbers, used both for the plain GET and as the answer to the actions.
// The viewer must be a known person, since the balance is read straight from the record.
QJsonObject anumDoc(State& s, MarketWorld& w, const QString& viewer) {
  QJsonObject o = rules(w);
  o.insert("price", w.drawPrice);
  o.insert("balance", s.person(viewer)->balance);
  QJsonArray items;
  for (const auto& n : w.nums)
    if (n.owner == viewer) items.append(numRec(s, n, viewer));
  o.insert("items", items);
  QJsonArray odds;
  for (const auto& t : kOdds)
    odds.append(QJsonObject{{"tier", t.tier}, {"name", QString::fromUtf8(t.name)}, {"pct", t.pct}});
  o.insert("odds", odds);
  return o;
}

// The username counterpart of anumDoc(). "handle_nft" is worked out from the names in the world,
// by the same test sync() uses for hnft.
QJsonObject unameDoc(State& s, MarketWorld& w, const QString& viewer) {
  const Person* me = s.person(viewer);
  QJsonObject o = rules(w);
  o.insert("price", w.claimPrice);
  o.insert("balance", me->balance);
  o.insert("handle", me->handle);
  bool nft = false;
  QJsonArray items;
  for (const auto& n : w.names)
    if (n.owner == viewer) {
      items.append(nameRec(s, n, viewer));
      if (n.name.compare(me->handle, Qt::CaseInsensitive) == 0) nft = true;
    }
  o.insert("handle_nft", nft);
  o.insert("items", items);
  return o;
}

// A share of the price last paid, but not less than the minimum. With a share of 0.1 and a minimum
// of 10, a price of 250 costs 25 and a price of 50 costs 10.
qint64 xferFee(const MarketWorld& w, qint64 price) {
  return std::max(w.xferMin, qint64(std::llround(w.xferK * double(price))));
}
// The rate is first rounded to whole percents, then the fee to the nearest unit in integers, with
// 1 as the least. At a rate of 0.05, a sale of 900 gives 4550 / 100 = 45, while a sale of 5 gives
// 75, which is under 100, so the fee is 1.
qint64 saleFee(const MarketWorld& w, qint64 price) {
  const qint64 t = price * qint64(std::llround(w.fee * 100)) + 50;
  return t > 99 ? t / 100 : 1;
}

Reply refuse(int status, const char* text) { return Reply::error(status, QString::fromUtf8(text)); }
Reply poor() { return refuse(402, "Не хватает ЦЮ"); }
Reply notOwner() { return refuse(403, "Это не твоё"); }
Reply sold() { return refuse(409, "Лот уже продан"); }

// An engaged result is the refusal; nullopt means the price may be used. The price has to be a
// JSON number, so a string of digits is refused, and both limits are themselves allowed.
std::optional<Reply> checkPrice(const MarketWorld& w, const Req& r) {
  const QJsonValue v = r.json.value("price");
  if (!v.isDouble() || r.num("price") < w.min || r.num("price") > w.max)
    return Reply::error(400, QStringLiteral("Цена от %1 до %2 ЦЮ").arg(w.min).arg(w.max));
  return std::nullopt;
}

// Who a gift goes to: a key or a @handle of a person who is not the giver.
Person* recipient(State& s, const QString& to, const QString& viewer) {
  Person* p = s.person(to);
  if (!p) {
    QString h = to;
    h.remove(u'@');
    // The handle search runs only if the text was not a key. An empty handle is skipped because
    // people can have none, for instance after selling the name they used, and would all match it.
    for (const QString& k : s.order)
      if (Person* q = s.person(k); q && !h.isEmpty() && q->handle.compare(h, Qt::CaseInsensitive) == 0) p = q;
  }
  // Unknown people, the giver and bots all come back as null, which ownedAct() turns into one and
  // the same 404.
  if (!p || p->pub == viewer || p->bot) return nullptr;
  return p;
}

// Listing, withdrawing and giving an owned number or username: the same
// rules, each kind with its own words. Answers nothing when the action is
// done (or is not one of these: *handled tells), else the refusal. `given`
// runs after the item went to its new owner.
struct OwnedWords {
  const char* notListed;
  const char* unlistFirst;
};
// Works for any item with owner, price, sale and listedAt, here Num and Name. The caller must have
// checked that p owns n. All checks come before the first change, so a refusal leaves the world as
// it was, and the caller syncs p afterwards.
template <class Item>
std::optional<Reply> ownedAct(State& s, MarketWorld& w, const Req& r, Person& p, Item& n, const QString& act,
                              qint64 now, OwnedWords words, bool* handled, const std::function<void()>& given) {
  *handled = true;
  if (act == u"sell") {
    // A lot already on sale may be listed again: that changes its price and moves it to the front
    // of the newest-first order.
    if (auto bad = checkPrice(w, r)) return bad;
    n.sale = r.num("price");
    n.listedAt = now;
  } else if (act == u"unlist") {
    if (n.sale < 1) return refuse(409, words.notListed);
    n.sale = 0;
  } else if (act == u"give") {
    // A listed item can't be given: its sale price stays on the item, so it would go on being
    // offered, now in the new owner's name.
    if (n.sale > 0) return refuse(409, words.unlistFirst);
    Person* to = recipient(s, r.str("to"), p.pub);
    if (!to) return refuse(404, "Пользователь не найден");
    // Based on n.price, what was last paid for the item, not on an asking price. The fee leaves
    // the giver's balance and is credited to nobody.
    const qint64 fee = xferFee(w, n.price);
    if (p.balance < fee) return poor();
    p.balance -= fee;
    n.owner = to->pub;
    // Has to run before the recipient's sync(), so that a number already switched off does not
    // show up in their profile.
    given();
    sync(s, w, to->pub);
  } else {
    *handled = false;
  }
  return std::nullopt;
}

// A name is taken if another person owns it or uses it as a handle. The viewer's own name and own
// handle don't count, which is what lets people claim the handle they already have.
bool takenName(State& s, MarketWorld& w, const QString& name, const QString& viewer) {
  if (MarketWorld::Name* n = w.name(name); n && n->owner != viewer) return true;
  for (const QString& k : s.order)
    if (const Person* p = s.person(k); p && k != viewer && p->handle.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Fills a new world, once per State, through marketWorld(). Numbers are added one at a time
// because each draw checks for duplicates against those already stored.
void seedWorld(State& s, MarketWorld& w) {
  const qint64 now = s.nowS();
  // What the people already carry comes first.
  QStringList sellers;
  for (const QString& k : s.order) {
    const Person* p = s.person(k);
    if (!p || p->bot || p->official) continue;
    // The demo account is kept out of the sellers, so the lots spread over that list belong to
    // other people.
    if (k != s.mePub) sellers << k;
    // Numbers and names people already carry must be copied into the world, because the sync() at
    // the end rebuilds their records from it and would otherwise wipe them.
    if (!p->anon.isEmpty() && !p->anon.value("num").toString().isEmpty()) {
      MarketWorld::Num n;
      n.num = p->anon.value("num").toString();
      n.fmt = p->anon.value("fmt").toString();
      n.tier = p->anon.value("tier").toString(QStringLiteral("common"));
      n.pct = 15;
      n.owner = k;
      n.active = true;
      n.ts = now - 40 * 86400;
      w.nums.push_back(n);
    }
    for (const QJsonValue v : p->unames) {
      const QJsonObject o = v.toObject();
      MarketWorld::Name n;
      n.name = o.value("name").toString();
      n.tier = o.value("tier").toString(QStringLiteral("common"));
      n.ts = qint64(o.value("ts").toDouble());
      n.price = qint64(o.value("price").toDouble());
      n.owner = k;
      if (!n.name.isEmpty()) w.names.push_back(n);
    }
  }
  // The seller is picked below by a remainder of sellers.size(), which must not be zero. On this
  // way out no lots are added and the people's records are left untouched.
  if (sellers.isEmpty()) return;
  // A fixed start, so the drawn lots come out the same each time as long as the people's own
  // numbers are the same.
  quint64 rng = 0x5EED'0001ULL;
  // Numbers on sale from several sellers, one in every tier at least.
  const char* fixed[][3] = {{"6667777777", "+666 777 7777", "myth"}, {"6661000", "+666 1000", "legend"},
                            {"66642424", "+666 42 424", "epic"},     {"666123321", "+666 123 321", "rare"},
                            {"6665550101", "+666 555 0101", "common"}, {"6662024", "+666 2024", "legend"}};
  for (int i = 0; i < 6; ++i) {
    MarketWorld::Num n;
    n.num = QString::fromLatin1(fixed[i][0]);
    n.fmt = QString::fromUtf8(fixed[i][1]);
    n.tier = QString::fromLatin1(fixed[i][2]);
    for (const auto& o : kOdds)
      if (n.tier == QString::fromLatin1(o.tier)) n.pct = o.pct;
    n.owner = sellers[i % sellers.size()];
    // The price counts as last paid and so sets the fee for giving the number away; the asking
    // price is the separate sale field.
    n.price = 250;
    n.ts = now - (30 + i) * 86400;
    // The asking price grows with rarity: the myth at i = 0 costs 10^5 = 100000, the legend at i =
    // 1 costs 10^4.4 + 37 = 25155. The i * 37 keeps lots of one tier from costing the same.
    n.sale = qint64(std::pow(10, 2 + tierRank(n.tier) * 0.6)) + i * 37;
    n.listedAt = now - i * 3600;
    w.nums.push_back(n);
  }
  for (int i = 0; i < 8; ++i) {
    MarketWorld::Num n = numFrom(rng, w.nums);
    // The offset starts this batch at a different seller than the fixed numbers above.
    n.owner = sellers[(i + 2) % sellers.size()];
    n.price = 250;
    n.ts = now - (10 + i) * 86400;
    n.sale = 300 + i * 125;
    n.listedAt = now - (8 + i) * 3600;
    w.nums.push_back(n);
  }
  // The demo account: a number in its profile, one in reserve, one on sale.
  for (int i = 0; i < 3; ++i) {
    MarketWorld::Num n = numFrom(rng, w.nums);
    n.owner = s.mePub;
    n.price = 250;
    n.ts = now - (60 - i) * 86400;
    n.active = i == 0;
    if (i == 2) {
      n.sale = 900;
      n.listedAt = now - 7200;
    }
    w.nums.push_back(n);
  }
  // Usernames on sale, and one the demo account owns.
  const char* unames[][2] = {{"kot", "myth"},       {"luna", "legend"}, {"sever", "epic"}, {"volna", "epic"},
                             {"chaika", "rare"},   {"moroz_k", "rare"}, {"pelmen_tv", "common"}, {"kofe_i_knigi", "common"}};
  for (int i = 0; i < 8; ++i) {
    MarketWorld::Name n;
    n.name = QString::fromLatin1(unames[i][0]);
    n.tier = QString::fromLatin1(unames[i][1]);
    n.owner = sellers[(i + 1) % sellers.size()];
    n.price = 500;
    n.ts = now - (90 + i) * 86400;
    // Steeper than for numbers: "kot" at rank 5 asks 10^5.5, about 316227, and "luna" at rank 4
    // asks 10^4.8 + 50 = 63145.
    n.sale = qint64(std::pow(10, 2 + tierRank(n.tier) * 0.7)) + i * 50;
    n.listedAt = now - i * 5400;
    w.names.push_back(n);
  }
  MarketWorld::Name mine;
  mine.name = QStringLiteral("volkov");
  mine.tier = QStringLiteral("rare");
  mine.owner = s.mePub;
  mine.price = 500;
  mine.ts = now - 20 * 86400;
  w.names.push_back(mine);
  // Upgraded gifts on sale: three models, several backdrops.
  const char* models[][4] = {{"rose", "Роза", "#8f3a4d", "#300b14"},
                             {"cake", "Торт", "#3a8f6a", "#0b3020"},
                             {"star", "Звезда", "#3a4d8f", "#0b1030"}};
  for (int i = 0; i < 11; ++i) {
    const auto& m = models[i % 3];
    MarketWorld::Gift g;
    g.id = 9000 + i;
    g.gid = QString::fromLatin1(m[0]);
    g.name = QString::fromUtf8(m[1]);
    // Lots 0, 4 and 8 are legend, 3, 6 and 9 are epic, and the others rare.
    g.tier = QString::fromLatin1(i % 4 == 0 ? "legend" : i % 3 == 0 ? "epic" : "rare");
    g.n = 12 + i * 7;
    // Lot 4 belongs to the demo account, so the "mine" filter has something to find.
    g.owner = i == 4 ? s.mePub : sellers[i % sellers.size()];
    g.price = 400 + i * 90;
    g.listedAt = now - i * 4000;
    g.u = QJsonObject{{"gid", g.gid},
                      {"n", g.n},
                      {"sym", QStringLiteral("★")},
                      {"model", QJsonObject{{"f", "none"}}},
                      {"bd", QJsonObject{{"id", QString::number(i % 3)}, {"c1", m[2]}, {"c2", m[3]}}}};
    w.gifts.push_back(g);
  }
  // Runs last, once all the numbers and names are in place, so the records match the world from
  // the first request.
  for (const QString& k : s.order) sync(s, w, k);
}

// The three accessors let lots of different types share one order. An empty or unknown sort means
// newest first, and the stable sort keeps equal lots in the order they were stored.
template <class T>
void sortLots(std::vector<T>& v, const QString& sort, auto price, auto tier, auto listed) {
  std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) {
    if (sort == u"cheap") return price(a) < price(b);
    if (sort == u"dear") return price(a) > price(b);
    if (sort == u"rare") return tierRank(tier(a)) > tierRank(tier(b));
    return listed(a) > listed(b);
  });
}

}  // namespace

// Works on a copy of the seed, so looking ahead does not use up the draw: drawNext() returns the
// same number as long as nums has not changed in between.
MarketWorld::Num MarketWorld::peek() const {
  quint64 s = seed;
  std::vector<Num> copy = nums;
  return numFrom(s, copy);
}

// Moves the stored seed on but does not add the number to nums; the caller does that after setting
// owner and price.
MarketWorld::Num MarketWorld::drawNext() { return numFrom(seed, nums); }

// The pointer leads into the nums vector and is no longer valid once something is added to it.
// Null when the number is unknown.
MarketWorld::Num* MarketWorld::num(const QString& n) {
  for (auto& x : nums)
    if (x.num == n) return &x;
  return nullptr;
}

// Ignores case, so "Kot" finds "kot". As with num(), adding to the vector invalidates the pointer.
MarketWorld::Name* MarketWorld::name(const QString& n) {
  for (auto& x : names)
    if (x.name.compare(n, Qt::CaseInsensitive) == 0) return &x;
  return nullptr;
}

// The world is built on first use and kept in the State, so later requests see the same lots and
// balances.
MarketWorld& marketWorld(State& s) {
  if (!s.market) {
    s.market = std::make_shared<MarketWorld>();
    seedWorld(s, *s.market);
  }
  return *s.market;
}

// Serves the market paths. nullopt means the request was not answered here and is left to the
// caller; a Reply, refusals included, ends it. Buying follows one pattern: check the lot, its
// owner, the price and the balance, then move the money, change the item, sync() both people and
// answer with the buyer's document.
std::optional<Reply> marketRoute(State& s, Req& r) {
  // value() gives an empty string for a missing segment, so an empty act stands for the bare path,
  // such as /api/mod/anum.
  const QString what = r.seg.value(2), act = r.seg.value(3);
  const bool post = r.method == u"POST";
  static const QStringList mine = {"anum", "uname", "anmarket", "market", "gmarket", "handle"};
  if (what == u"me" || what == u"profile") {
    marketWorld(s);  // the people carry their numbers and usernames from the start
    return std::nullopt;
  }
  if (!mine.contains(what)) return std::nullopt;
  if (what == u"handle" && (!post || !act.isEmpty())) return std::nullopt;
  MarketWorld& w = marketWorld(s);
  const QString me = r.viewer;
  Person& p = *s.person(me);
  const qint64 now = s.nowS();

  if (what == u"handle") {
    // A collectible username of one's own becomes the handle here; any other
    // handle goes the usual way (and is no collectible).
    const QString h = r.str("handle").trimmed();
    MarketWorld::Name* n = w.name(h);
    if (!n || n->owner != me) {
      p.hnft = false;
      return std::nullopt;
    }
    if (n->sale > 0) return refuse(409, "Сначала сними имя с продажи");
    // Takes the stored spelling rather than the one typed. The sync() that follows then finds the
    // match and sets hnft.
    p.handle = n->name;
    sync(s, w, me);
    return Reply::json({{"ok", true}, {"handle", p.handle}});
  }

  if (what == u"anum") {
    if (!post && act.isEmpty()) return Reply::json(anumDoc(s, w, me));
    if (!post) return std::nullopt;
    if (act == u"buy") {
      // Checked before the draw, so a refused purchase does not move the seed and peek() keeps its
      // answer.
      if (p.balance < w.drawPrice) return poor();
      MarketWorld::Num n = w.drawNext();
      n.owner = me;
      n.price = w.drawPrice;
      n.ts = now;
      p.balance -= w.drawPrice;
      w.nums.push_back(n);
      sync(s, w, me);
      QJsonObject doc = anumDoc(s, w, me);
      doc.insert("item", numRec(s, n, me));
      return Reply::json(doc);
    }
    const QString key = r.str("num");
    // "use" without a number means showing none: every number of the viewer is switched off.
    if (act == u"use" && key.isEmpty()) {
      for (auto& n : w.nums)
        if (n.owner == me) n.active = false;
      sync(s, w, me);
      return Reply::json(anumDoc(s, w, me));
    }
    MarketWorld::Num* n = w.num(key);
    if (!n || n->owner != me) return notOwner();
    if (act == u"use") {
      // The others are switched off first, so at most one number per owner stays active.
      for (auto& x : w.nums)
        if (x.owner == me) x.active = false;
      n->active = true;
    } else {
      bool handled = false;
      // The callback switches the number off as it changes hands, so the recipient's profile
      // doesn't change until they choose to use it. Holding n is fine here because ownedAct() adds
      // nothing to nums.
      if (auto bad = ownedAct(s, w, r, p, *n, act, now, {"Номер не выставлен", "Сначала сними номер с продажи"},
                              &handled, [n] { n->active = false; }))
        return bad;
      if (!handled) return std::nullopt;
    }
    sync(s, w, me);
    return Reply::json(anumDoc(s, w, me));
  }

  if (what == u"anmarket") {
    if (!post && act.isEmpty()) {
      // Copies are sorted, so the stored order of w.nums stays as it is.
      std::vector<MarketWorld::Num> lots;
      const QString tier = r.q("tier");
      for (const auto& n : w.nums)
        if (n.sale > 0 && (tier.isEmpty() || n.tier == tier) && (r.q("mine") != u"1" || n.owner == me)) lots.push_back(n);
      sortLots(lots, r.q("sort"), [](const auto& x) { return x.sale; }, [](const auto& x) { return x.tier; },
               [](const auto& x) { return x.listedAt; });
      QJsonArray items;
      for (const auto& n : lots) items.append(numRec(s, n, me));
      return Reply::json({{"items", items}, {"balance", p.balance}, {"cur", kCur}});
    }
    if (post && act == u"buy") {
      MarketWorld::Num* n = w.num(r.str("num"));
      if (!n || n->sale < 1) return sold();
      if (n->owner == me) return refuse(409, "Это твой лот");
      // The buyer sends the price they saw. If the seller has changed it since, the purchase is
      // refused instead of charging the new amount.
      if (r.num("price") != n->sale) return refuse(409, "Цена лота изменилась");
      if (p.balance < n->sale) return poor();
      // Kept aside because the owner is overwritten below, while the seller still has to be synced
      // at the end.
      const QString seller = n->owner;
      p.balance -= n->sale;
      // The buyer pays the full price and the seller gets it less the fee: at a rate of 0.05, a
      // sale of 900 credits 855.
      if (Person* sp = s.person(seller)) sp->balance += n->sale - saleFee(w, n->sale);
      n->owner = me;
      // The price paid becomes the base for a later transfer fee. It must be copied before sale is
      // reset to zero.
      n->price = n->sale;
      n->sale = 0;
      n->active = false;
      n->ts = now;
      sync(s, w, seller);
      sync(s, w, me);
      return Reply::json(anumDoc(s, w, me));
    }
    return std::nullopt;
  }

  if (what == u"uname") {
    if (!post && act.isEmpty()) return Reply::json(unameDoc(s, w, me));
    if (!post && act == u"check") {
      const QString n = r.q("n");
      // One letter plus 2 to 31 more characters makes the 3 to 32 that the message promises.
      static const QRegularExpression ok(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{2,31}$"));
      if (!ok.match(n).hasMatch())
        return Reply::json({{"error", "Латиница, цифры и _, от 3 до 32 знаков, первая буква"}});
      const QString low = n.toLower();
      // Asked before takenName(), which does not count the viewer's own names as taken and would
      // let this one pass as free.
      if (MarketWorld::Name* x = w.name(low); x && x->owner == me) return Reply::json({{"error", "Это имя уже твоё NFT"}});
      if (takenName(s, w, low, me)) return Reply::json({{"ok", false}});
      return Reply::json({{"ok", true},
                          {"name", low},
                          {"tier", unameTier(low)},
                          {"own", p.handle.compare(low, Qt::CaseInsensitive) == 0}});
    }
    if (!post) return std::nullopt;
    const QString key = r.str("name");
    if (act == u"claim") {
      // Lowered before the pattern is tested, so "Kot" is accepted and stored as "kot".
      const QString low = key.toLower();
      static const QRegularExpression ok(QStringLiteral("^[a-z][a-z0-9_]{2,31}$"));
      if (!ok.match(low).hasMatch()) return refuse(400, "Такое имя нельзя");
      // Also catches a name the viewer already owns, which takenName() lets through, so no name is
      // stored twice.
      if (w.name(low)) return refuse(409, "Имя уже занято");
      if (takenName(s, w, low, me)) return refuse(409, "Имя уже занято");
      if (p.balance < w.claimPrice) return poor();
      p.balance -= w.claimPrice;
      MarketWorld::Name n;
      n.name = low;
      n.tier = unameTier(low);
      n.owner = me;
      n.price = w.claimPrice;
      n.ts = now;
      w.names.push_back(n);
      // If the claimed name is already the viewer's handle, this is where the handle turns
      // collectible.
      sync(s, w, me);
      return Reply::json(unameDoc(s, w, me));
    }
    MarketWorld::Name* n = w.name(key);
    if (act == u"buy") {
      if (!n || n->sale < 1) return sold();
      if (n->owner == me) return refuse(409, "Это твой лот");
      if (r.num("price") != n->sale) return refuse(409, "Цена лота изменилась");
      if (p.balance < n->sale) return poor();
      const QString seller = n->owner;
      p.balance -= n->sale;
      if (Person* sp = s.person(seller)) {
        sp->balance += n->sale - saleFee(w, n->sale);
        // The handle goes with the name, or the seller would keep using one that now belongs to
        // the buyer. It must be cleared before the seller's sync(). The buyer's own handle stays
        // as it was until they set it.
        if (sp->handle.compare(n->name, Qt::CaseInsensitive) == 0) sp->handle.clear();
      }
      n->owner = me;
      n->price = n->sale;
      n->sale = 0;
      n->ts = now;
      sync(s, w, seller);
      sync(s, w, me);
      return Reply::json(unameDoc(s, w, me));
    }
    if (!n || n->owner != me) return notOwner();
    bool handled = false;
    // The callback drops the giver's handle if it was this name, for the same reason as in a sale.
    if (auto bad = ownedAct(s, w, r, p, *n, act, now, {"Имя не выставлено", "Сначала сними имя с продажи"}, &handled,
                            [n, &p] {
                              if (p.handle.compare(n->name, Qt::CaseInsensitive) == 0) p.handle.clear();
                            }))
      return bad;
    if (!handled) return std::nullopt;
    sync(s, w, me);
    return Reply::json(unameDoc(s, w, me));
  }

  if (what == u"market" && !post) {
    const QString type = r.q("type"), q = r.q("q").toLower(), sort = r.q("sort");
    const bool onlyMine = r.q("mine") == u"1";
    // A finished record together with the keys sortLots() needs, so that numbers, usernames and
    // gifts can be sorted in one list.
    struct Lot {
      QJsonObject o;
      qint64 price, listed;
      QString tier;
    };
    std::vector<Lot> lots;
    QJsonObject counts{{"gift", 0}, {"num", 0}, {"uname", 0}};
    // Counted after the search and "mine" filters but before the type filter, so the totals of the
    // other kinds stay correct whichever type is asked for.
    auto bump = [&](const char* k) { counts[k] = counts[k].toInt() + 1; };
    auto hit = [&](const QString& text) { return q.isEmpty() || text.toLower().contains(q); };
    for (const auto& n : w.nums) {
      // A number is found by either spelling: "777 7777" matches the formatted one, "6667777" the
      // plain one.
      if (n.sale < 1 || (onlyMine && n.owner != me) || !(hit(n.fmt) || hit(n.num))) continue;
      bump("num");
      if (type == u"all" || type == u"num")
        lots.push_back({{{"type", "num"}, {"key", n.num}, {"tier", n.tier}, {"price", n.sale}, {"mine", n.owner == me},
                         {"d", numRec(s, n, me)}},
                        n.sale, n.listedAt, n.tier});
    }
    for (const auto& n : w.names) {
      if (n.sale < 1 || (onlyMine && n.owner != me) || !hit(n.name)) continue;
      bump("uname");
      if (type == u"all" || type == u"uname")
        lots.push_back({{{"type", "uname"}, {"key", n.name}, {"tier", n.tier}, {"price", n.sale}, {"mine", n.owner == me},
                         {"d", nameRec(s, n, me)}},
                        n.sale, n.listedAt, n.tier});
    }
    for (const auto& g : w.gifts) {
      if ((onlyMine && g.owner != me) || !hit(g.name)) continue;
      bump("gift");
      if (type == u"all")
        lots.push_back({{{"type", "gift"}, {"key", QString::number(g.id)}, {"tier", g.tier}, {"price", g.price},
                         {"mine", g.owner == me}, {"d", giftRec(s, g, me)}},
                        g.price, g.listedAt, g.tier});
    }
    sortLots(lots, sort, [](const Lot& l) { return l.price; }, [](const Lot& l) { return l.tier; },
             [](const Lot& l) { return l.listed; });
    QJsonArray items;
    if (type != u"none")
      for (const auto& l : lots) items.append(l.o);
    return Reply::json({{"items", items}, {"counts", counts}, {"cur", kCur}, {"balance", p.balance}});
  }

  if (what == u"gmarket" && !post) {
    const QString gid = r.q("gid"), sort = r.q("sort");
    std::vector<MarketWorld::Gift> lots;
    QJsonObject floors;
    QJsonArray models;
    // Keeps one entry per model, in the order the models first appear among the lots.
    QStringList seen;
    for (const auto& g : w.gifts) {
      if (!seen.contains(g.gid)) {
        seen << g.gid;
        models.append(QJsonObject{{"id", g.gid}, {"name", g.name}});
      }
      // The lowest price per model, taken over all lots before the filters, so it doesn't change
      // with the chosen model or "mine". The seeded roses cost 400, 670, 940 and 1210, which gives
      // a floor of 400.
      if (!floors.contains(g.gid) || floors.value(g.gid).toInteger() > g.price) floors.insert(g.gid, g.price);
      if ((gid.isEmpty() || g.gid == gid) && (r.q("mine") != u"1" || g.owner == me)) lots.push_back(g);
    }
    // Ordering by the gift's own number exists only here, so it is handled apart from sortLots(),
    // where "num" would mean newest first.
    if (sort == u"num")
      std::stable_sort(lots.begin(), lots.end(), [](const auto& a, const auto& b) { return a.n < b.n; });
    else
      sortLots(lots, sort, [](const auto& x) { return x.price; }, [](const auto& x) { return x.tier; },
               [](const auto& x) { return x.listedAt; });
    QJsonArray items;
    for (const auto& g : lots) items.append(giftRec(s, g, me));
    return Reply::json({{"items", items}, {"models", models}, {"floors", floors}});
  }
  return std::nullopt;
}

}  // namespace standin
