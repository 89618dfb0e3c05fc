// Gifts: the shop (GET /api/mod/gifts), a person's gifts (GET
// /api/mod/gifts/<key>), one gift (GET /api/mod/gift/<id>), and the actions
// under /api/mod/gift/ (send, upgrade, state, transfer, hide, wear) and
// /api/mod/gmarket/ (buy, list, unlist). Every refusal is a 4xx with an
// "error"; request ids are honoured by the service for every POST, so a
// repeated send, sale or transfer answers its first result and acts once.
#include <QJsonArray>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

#include "GiftWorld.h"
#include "MarketWorld.h"

namespace standin {

namespace {

// Runs a small gift economy in memory: a shop with limited editions, gifts that people own, random
// upgrades and resale. giftsRoute is the entry; it answers reads with shopDoc, profileDoc or
// giftDoc, hands POSTs to act, and returns no value for requests it leaves to others. GiftWorld is
// built and seeded on first use and holds the true state of each gift, while the market's lots and
// a person's worn record are copies that syncMarket and syncWorn rebuild. A change to a sale,
// owner or worn flag must therefore be followed by those calls, and done makes the market one.
Reply refuse(int status, const char* text) { return Reply::error(status, QString::fromUtf8(text)); }
Reply poor() { return refuse(402, "Не хватает ЦЮ"); }
Reply notOwner() { return refuse(403, "Это не твой подарок"); }
Reply listedFirst() { return refuse(409, "Сначала сними подарок с продажи"); }
Reply noUser() { return refuse(404, "Пользователь не найден"); }

// One row of the upgrade tables. The id is what find looks up, and seedWorld dereferences the
// result directly, so the ids it uses must stay in the tables. In each table the pm values add up
// to 1000. Keep it so: pick would cope with another sum, but oddsOf divides by 1000 and would then
// report wrong chances.
struct Part {
  const char* id;
  const char* name;
  const char* f;   // models: the colour filter
  const char* c1;  // backdrops: the inner and outer colours
  const char* c2;
  int pm;          // rarity in tenths of a percent
};
constexpr Part kModels[] = {{"classic", "Классика", "none", "", "", 400},
                            {"sunset", "Закат", "hue-rotate(-25deg) saturate(1.3)", "", "", 250},
                            {"sea", "Морская", "hue-rotate(160deg)", "", "", 180},
                            {"mint", "Мята", "hue-rotate(90deg) saturate(1.2)", "", "", 120},
                            {"rainbow", "Радуга", "rainbow", "", "", 50}};
constexpr Part kBackdrops[] = {{"midnight", "Полночь", "", "#3a4d8f", "#0b1030", 300},
                               {"rosewater", "Розовая вода", "", "#e0708f", "#3a0f24", 250},
                               {"aurora", "Сияние", "", "#2fb38f", "#06281f", 200},
                               {"amber", "Янтарь", "", "#e0a040", "#3a2308", 150},
                               {"garnet", "Гранат", "", "#8f3a4d", "#300b14", 60},
                               {"onyx", "Оникс", "", "#55585f", "#101114", 40}};
constexpr Part kSymbols[] = {{"star", "Звезда", "", "", "", 220},   {"heart", "Сердце", "", "", "", 200},
                             {"snowflake", "Снежинка", "", "", "", 180}, {"clover", "Клевер", "", "", "", 150},
                             {"moon", "Луна", "", "", "", 120},     {"diamond", "Алмаз", "", "", "", 80},
                             {"bolt", "Молния", "", "", "", 50}};

// Moves the caller's seed on by a fixed step and returns a scrambled copy of it. The same starting
// seed gives the same run of draws. The arithmetic relies on unsigned 64-bit wraparound.
quint64 mix(quint64& s) {
  s += 0x9E3779B97F4A7C15ULL;
  quint64 z = s;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Weighted choice that walks the table and subtracts each weight. With kModels a roll of 700
// passes classic (300 left) and sunset (50 left), then stops at sea because 50 is below 180.
template <std::size_t N>
const Part& pick(quint64& s, const Part (&table)[N]) {
  int total = 0;
  for (const Part& p : table) total += p.pm;
  int roll = int(mix(s) % quint64(total));
  for (const Part& p : table) {
    if (roll < p.pm) return p;
    roll -= p.pm;
  }
  // Not reached while the weights are positive, since the roll is below their sum; it only gives
  // the function a value on every path.
  return table[0];
}

template <std::size_t N>
const Part* find(const Part (&table)[N], const QString& id) {
  for (const Part& p : table)
    if (id == QLatin1String(p.id)) return &p;
  return nullptr;
}

QJsonObject partRec(const Part& p, bool model, bool backdrop) {
  QJsonObject o{{"id", p.id}, {"n", QString::fromUtf8(p.name)}, {"pm", p.pm}};
  if (model) o.insert("f", QString::fromUtf8(p.f));
  if (backdrop) {
    o.insert("c1", p.c1);
    o.insert("c2", p.c2);
  }
  return o;
}

// One chance in this many for the combination of three parts.
qint64 oddsOf(int pmModel, int pmBackdrop, int pmSymbol) {
  const double odds = (1000.0 / std::max(1, pmModel)) * (1000.0 / std::max(1, pmBackdrop)) *
                      (1000.0 / std::max(1, pmSymbol));
  return std::max<qint64>(1, qint64(std::llround(odds)));
}

// Tests run from the rarest down, so the first match wins: 463 misses 2000 and 600 and lands on
// epic, and anything below 60 is common.
QString tierOfOdds(qint64 odds) {
  if (odds >= 2000) return QStringLiteral("myth");
  if (odds >= 600) return QStringLiteral("legend");
  if (odds >= 200) return QStringLiteral("epic");
  if (odds >= 60) return QStringLiteral("rare");
  return QStringLiteral("common");
}

// Multiplies a gift's value when it is upgraded. An unknown or empty tier counts as 1.
int tierFactor(const QString& t) {
  if (t == u"myth") return 10;
  if (t == u"legend") return 5;
  if (t == u"epic") return 3;
  if (t == u"rare") return 2;
  return 1;
}

QJsonObject upgradedRec(qint64 n, const Part& model, const Part& bd, const Part& sym) {
  const qint64 odds = oddsOf(model.pm, bd.pm, sym.pm);
  return {{"n", n},
          {"model", partRec(model, true, false)},
          {"bd", partRec(bd, false, true)},
          {"sym", partRec(sym, false, false)},
          {"rar", tierOfOdds(odds)},
          {"odds", odds}};
}

// Serials run separately for each kind of gift, one above the highest among the upgraded gifts
// present. If the highest diamond is number 8, the next is 9; the first of a kind gets 1.
qint64 nextSerial(const GiftWorld& w, const QString& gid) {
  qint64 n = 0;
  for (const auto& g : w.gifts)
    if (g.gid == gid && g.upgraded()) n = std::max(n, qint64(g.u.value("n").toDouble()));
  return n + 1;
}

// The upgrade draw: model, backdrop and pattern at their chances.
QJsonObject draw(GiftWorld& w, const QString& gid) {
  // The three picks advance the shared seed one after another, so changing their order would
  // change what a given seed produces.
  const Part& model = pick(w.seed, kModels);
  const Part& bd = pick(w.seed, kBackdrops);
  const Part& sym = pick(w.seed, kSymbols);
  return upgradedRec(nextSerial(w, gid), model, bd, sym);
}

QJsonObject wornRec(const GiftWorld::Owned& g) { return {{"gid", g.gid}, {"name", g.name}, {"u", g.u}, {"id", g.id}}; }

// The person's worn record follows the gifts: the one worn, or none.
void syncWorn(State& s, GiftWorld& w, const QString& pub) {
  Person* p = s.person(pub);
  if (!p) return;
  for (const auto& g : w.gifts)
    if (g.owner == pub && g.worn && g.upgraded()) {
      p->worn = wornRec(g);
      return;
    }
  p->worn = {};
}

// The market's lots are this world's listed gifts: prices, owners and the
// records follow every change; a gift taken off or sold leaves the list.
void syncMarket(State& s, GiftWorld& w) {
  MarketWorld& m = marketWorld(s);
  std::vector<MarketWorld::Gift> lots;
  for (const auto& old : m.gifts) {
    const GiftWorld::Owned* g = w.gift(old.id);
    if (!g || g->sale < 1) continue;
    MarketWorld::Gift x = old;
    x.owner = g->owner;
    x.price = g->sale;
    x.listedAt = g->listedAt;
    x.u = g->u;
    x.u.insert("gid", g->gid);
    // Uses the rarity from the upgrade record and falls back to the gift's own tier when the
    // record has none.
    x.tier = g->u.value("rar").toString(g->tier);
    lots.push_back(x);
  }
  for (const auto& g : w.gifts) {
    if (g.sale < 1) continue;
    if (std::any_of(lots.begin(), lots.end(), [&](const auto& x) { return x.id == g.id; })) continue;
    MarketWorld::Gift x;
    x.id = g.id;
    x.gid = g.gid;
    x.name = g.name;
    x.tier = g.u.value("rar").toString(g.tier);
    x.owner = g.owner;
    x.n = qint64(g.u.value("n").toDouble());
    x.price = g.sale;
    x.listedAt = g.listedAt;
    x.u = g.u;
    x.u.insert("gid", g.gid);
    lots.push_back(x);
  }
  // Replaced in one go at the end, because the first pass is still reading the old list.
  m.gifts = std::move(lots);
}

// Fills the shop, hands out sample gifts and then turns the market's lots into owned gifts. The
// order matters: give looks names and prices up in the shop, and the closing syncMarket needs the
// lots to exist as gifts already or it would drop them.
void seedWorld(State& s, GiftWorld& w) {
  const qint64 now = s.nowS();
  // The arguments here end with limit, sold, upgrade price, while the record takes the upgrade
  // price before the other two. The rose row thus means 2000 made, 1240 sold and 150 for the
  // upgrade.
  auto item = [&](const char* id, const char* name, const char* tier, qint64 price, int limit = 0, int sold = 0,
                  qint64 up = 0) {
    w.shop.push_back({QString::fromLatin1(id), QString::fromUtf8(name), QString::fromLatin1(tier), price, up, limit, sold});
  };
  // Unlimited gifts, limited editions, one nearly gone and one sold out.
  item("star", "Звезда", "common", 50);
  item("heart", "Сердце", "common", 75);
  item("rose", "Роза", "rare", 100, 2000, 1240, 150);
  item("cake", "Торт", "common", 150);
  item("bear", "Плюшевый мишка", "rare", 250, 5000, 4870, 300);
  item("xmas_tree", "Новогодняя ёлка", "epic", 250, 10000, 3140, 250);
  item("diamond", "Бриллиант", "legend", 1000, 100, 97, 700);
  item("crown", "Корона", "myth", 2500, 20, 19, 1500);
  item("rocket", "Ракета", "epic", 500, 50, 50, 400);
  item("balloon", "Воздушный шар", "common", 60);
  item("tulip", "Тюльпан", "common", 90);
  item("cat", "Котик", "rare", 120);
  item("gift_box", "Подарочная коробка", "common", 40);

  // Returns a reference into w.gifts, to be used up before the next give, since adding a gift may
  // move the others.
  auto give = [&](const QString& owner, const char* gid, const QString& from, qint64 agoS,
                  const char* msg = "") -> GiftWorld::Owned& {
    const GiftWorld::ShopItem* it = w.item(QString::fromLatin1(gid));
    GiftWorld::Owned g;
    g.id = w.nextId++;
    g.gid = QString::fromLatin1(gid);
    g.name = it ? it->name : g.gid;
    g.tier = it ? it->tier : QStringLiteral("common");
    g.owner = owner;
    g.from = from;
    g.msg = QString::fromUtf8(msg);
    g.ts = now - agoS;
    g.price = it ? it->price : 50;
    g.upPrice = it ? it->upPrice : 0;
    g.limit = it ? it->limit : 0;
    g.limited = g.limit > 0;
    w.gifts.push_back(g);
    return w.gifts.back();
  };
  // Adds the upgrade price and then applies the tier factor, as the upgrade action does. The
  // sample diamond with sea, amber and diamond has odds of 463, which is epic, so its value
  // becomes (1000 + 700) × 3 = 5100.
  auto upgrade = [&](GiftWorld::Owned& g, qint64 n, const char* model, const char* bd, const char* sym) {
    g.u = upgradedRec(n, *find(kModels, QLatin1String(model)), *find(kBackdrops, QLatin1String(bd)),
                      *find(kSymbols, QLatin1String(sym)));
    g.price = (g.price + g.upPrice) * tierFactor(g.u.value("rar").toString());
  };
  const QString me = s.mePub;
  const QString anna = QStringLiteral("aN8xK2pQr5Lm"), lev = QStringLiteral("lV5bN2mQ8wEr"),
                polina = QStringLiteral("pL1kJ4hG7fDs"), misha = QStringLiteral("mK4tR7vB2nHs"),
                team = QStringLiteral("tM2nB5vC8xZa"), artem = QStringLiteral("aR6tY9uI2oPz");
  const qint64 day = 86400;
  // Sample people are checked one by one, so a state without one of them simply goes without that
  // person's gifts.
  if (s.person(me)) {
    give(me, "bear", team, 30 * day, "Спасибо, что ты с нами!");
    give(me, "heart", anna, 12 * day).hidden = true;
    GiftWorld::Owned& cake = give(me, "cake", misha, 6 * day, "Угадай, кто 😉");
    cake.anon = true;
    GiftWorld::Owned& rose = give(me, "rose", polina, 4 * day, "Это тебе ❤️");
    rose.prepaid = true;
    upgrade(give(me, "diamond", lev, 2 * day, "Ты лучший!"), 8, "sea", "amber", "diamond");
  }
  if (s.person(polina)) {
    upgrade(give(polina, "star", me, 4 * day), 42, "rainbow", "aurora", "star");
    give(polina, "tulip", anna, 9 * day, "Весна!");
  }
  if (s.person(anna)) {
    GiftWorld::Owned& heart = give(anna, "heart", artem, 20 * day);
    heart.limit = 0;
    upgrade(heart, 214, "sunset", "rosewater", "heart");
    heart.worn = true;
    give(anna, "rose", me, 15 * day, "С днём фотографа 📷");
    give(anna, "balloon", "", 3 * day);
  }
  if (s.person(lev)) {
    GiftWorld::Owned& tree = give(lev, "xmas_tree", "", 10 * day);
    upgrade(tree, 17, "classic", "midnight", "snowflake");
    tree.worn = true;
  }

  // The market's gift lots become gifts of their sellers, listed at their price.
  MarketWorld& m = marketWorld(s);
  const char* bdOf[] = {"garnet", "aurora", "midnight"};
  const char* modelOf[] = {"classic", "sunset", "sea", "mint", "rainbow"};
  const char* symOf[] = {"star", "heart", "snowflake", "clover", "moon", "diamond", "bolt"};
  int i = 0;
  for (const auto& lot : m.gifts) {
    GiftWorld::Owned g;
    g.id = lot.id;
    g.gid = lot.gid;
    g.name = lot.name;
    g.owner = lot.owner;
    const GiftWorld::ShopItem* it = w.item(lot.gid);
    g.tier = it ? it->tier : lot.tier;
    g.from = lot.owner == me ? anna : QString();
    g.ts = now - (40 + i) * day;
    // Looks are assigned by position rather than drawn, so the lots look the same on each start.
    // Lot 5, counted from zero, gets classic, midnight and diamond.
    g.u = upgradedRec(lot.n, *find(kModels, QLatin1String(modelOf[i % 5])), *find(kBackdrops, QLatin1String(bdOf[i % 3])),
                      *find(kSymbols, QLatin1String(symOf[i % 7])));
    // The market shows the lot's own tier; the record says the same.
    g.u.insert("rar", lot.tier);
    // The gift's own value is set at three quarters of the asking price, but at least 100: a lot
    // at 1000 gives 750, one at 120 gives 100 rather than 90. Payouts on hand-in follow this
    // value, not the sale price.
    g.price = std::max<qint64>(100, lot.price * 3 / 4);
    g.sale = lot.price;
    g.listedAt = lot.listedAt;
    w.gifts.push_back(g);
    ++i;
  }
  // The lots brought their own ids, so the counter is lifted above the highest id in use before
  // further gifts are numbered.
  for (const auto& g : w.gifts) w.nextId = std::max(w.nextId, g.id + 1);
  syncMarket(s, w);
}

QJsonObject shopDoc(State& s, GiftWorld& w, const QString& viewer) {
  QJsonArray items;
  for (const auto& it : w.shop)
    items.append(QJsonObject{{"id", it.id},       {"name", it.name},         {"price", it.price},
                             {"up_price", it.upPrice}, {"limit", it.limit},  {"left", it.left()},
                             {"soldout", it.soldOut()}, {"tier", it.tier}});
  const Person* p = s.person(viewer);
  // Read on each request, so the pack name follows the environment variable as it stands; any
  // value but "html" gives "2".
  const bool html = qEnvironmentVariable("KELVO_STANDIN_GIFTPACK") == u"html";
  return {{"items", items},
          {"balance", p ? p->balance : 0},
          {"pack", html ? QStringLiteral("2h") : QStringLiteral("2")},
          {"msg_len", w.msgLen}};
}

// Accepts either a person's key or their handle; the key is tried first. Null means neither
// matched.
Person* personOf(State& s, const QString& key) {
  if (Person* p = s.person(key)) return p;
  return s.byHandle(key);
}

// The gifts a person holds, newest first; hidden ones only for the owner.
QJsonObject profileDoc(State& s, GiftWorld& w, const Person& owner, const QString& viewer) {
  std::vector<const GiftWorld::Owned*> mine;
  for (const auto& g : w.gifts)
    if (g.owner == owner.pub && (!g.hidden || owner.pub == viewer)) mine.push_back(&g);
  std::stable_sort(mine.begin(), mine.end(), [](const auto* a, const auto* b) { return a->ts > b->ts; });
  QJsonArray items;
  for (const auto* g : mine) items.append(giftDoc(s, *g, viewer));
  return {{"items", items}, {"count", qint64(items.size())}};
}

// A snapshot for the chat card: the values are copied, so a later upgrade or sale does not alter a
// card already posted. Optional fields are written only when they apply.
QJsonObject cardGift(const GiftWorld::Owned& g) {
  QJsonObject o{{"id", g.id}, {"name", g.name}, {"gid", g.gid}};
  if (g.upgraded()) o.insert("u", g.u);
  if (g.limited) o.insert("limited", true);
  if (g.prepaid) o.insert("prepaid", true);
  if (g.anon) o.insert("anon", true);
  return o;
}

// A gift card in the direct chat of two people, written by `author`.
void card(State& s, const QString& author, const QString& other, const QString& ev, const GiftWorld::Owned& g,
          const QString& note = {}) {
  // A card is a side effect, not a condition: if both sides are the same person or one is unknown,
  // nothing is posted and the gift action still succeeds.
  if (author == other || !s.person(author) || !s.person(other)) return;
  Conv* c = s.dm(author, other, true);
  if (!c) return;
  QJsonObject extra{{"ev", ev}, {"gift", cardGift(g)}};
  if (!note.isEmpty()) extra.insert("note", note);
  s.post(*c, author, QStringLiteral("gift"), QString(), extra);
}

// Counts what a reader sees as one character, so an emoji made of several code points counts once
// against the message limit. Empty text gives 0.
int graphemes(const QString& text) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
  int n = 0;
  while (f.toNextBoundary() != -1) ++n;
  return n;
}

// Strips spaces and tabs only; line breaks at either end stay, unlike with trimmed().
QString trimBlanks(const QString& t) {
  qsizetype a = 0, b = t.size();
  auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (a < b && blank(t[a])) ++a;
  while (b > a && blank(t[b - 1])) --b;
  return t.mid(a, b - a);
}

// Works in whole percent and rounds half up, with a minimum of 1. With a fee of 0.05, a price of
// 110 gives (550 + 50) / 100 = 6, while a price of 9 gives 95, too little for a whole unit, and is
// charged 1.
qint64 saleFee(const GiftWorld& w, qint64 price) {
  const qint64 t = price * qint64(std::llround(w.fee * 100)) + 50;
  return t > 99 ? t / 100 : 1;
}

// An integer field sent as a JSON number; 0 for anything else.
qint64 intField(const Req& r, const char* key) {
  const QJsonValue v = r.json.value(QLatin1String(key));
  if (!v.isDouble()) return 0;
  const double d = v.toDouble();
  // Fractions are refused, as are values past 9e15, which stays just under the point where a
  // double stops holding every integer exactly.
  if (d != std::floor(d) || std::abs(d) > 9e15) return 0;
  return qint64(d);
}

// The common ending of a successful action: it brings the market up to date and reports the
// balance after the change. Fields in extra are written last and replace a field of the same name.
Reply done(State& s, GiftWorld& w, const QString& viewer, const QJsonObject& extra = {}) {
  syncMarket(s, w);
  QJsonObject o{{"ok", true}};
  if (const Person* p = s.person(viewer)) o.insert("balance", p->balance);
  for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
  return Reply::json(o);
}

// Carries out one POST for the viewer, who must be a known person because the balance is changed
// through p. Each branch makes all its checks before it moves money or changes a gift, so a
// refusal leaves no half-done action. Sending, buying and taking off what is worn come first, as
// they do not need a gift the viewer owns.
std::optional<Reply> act(State& s, GiftWorld& w, Req& r, const QString& what, const QString& action) {
  const QString me = r.viewer;
  Person& p = *s.person(me);
  const qint64 now = s.nowS();

  if (what == u"gift" && action == u"send") {
    GiftWorld::ShopItem* it = w.item(r.str("gid"));
    if (!it) return refuse(404, "Такого подарка нет");
    Person* to = personOf(s, r.str("to"));
    if (!to || to->bot) return noUser();
    const QString msg = trimBlanks(r.str("msg"));
    if (graphemes(msg) > w.msgLen)
      return Reply::error(400, QStringLiteral("Подпись длиннее %1 символов").arg(w.msgLen));
    if (it->soldOut()) return refuse(409, "Подарок распродан");
    const bool self = to->pub == me;
    // The upgrade can be paid in advance only for limited gifts; for others the flag is ignored
    // and nothing extra is charged. A rose with it costs 100 + 150 = 250.
    const bool up = r.flag("upgrade") && it->limit > 0;
    const qint64 total = it->price + (up ? it->upPrice : 0);
    if (p.balance < total) return poor();
    p.balance -= total;
    s.treasury += total;
    s.ledger.push_back({me, QStringLiteral("gift"), it->name, {}, total, now});
    // Only limited gifts count towards their edition.
    if (it->limit > 0) ++it->sold;
    GiftWorld::Owned g;
    g.id = w.nextId++;
    g.gid = it->id;
    g.name = it->name;
    g.tier = it->tier;
    g.owner = to->pub;
    g.from = me;
    // A gift to oneself is never anonymous.
    g.anon = r.flag("anon") && !self;
    g.msg = msg;
    g.ts = now;
    g.price = it->price;
    g.upPrice = it->upPrice;
    g.limit = it->limit;
    g.limited = it->limit > 0;
    g.prepaid = up;
    w.gifts.push_back(g);
    // The card reaches the recipient's chat with the giver; a hidden giver's
    // gift comes through the service's own account instead.
    const QString team = QStringLiteral("tM2nB5vC8xZa");
    // g is the local copy, which is equal to the stored gift at this point.
    if (!self) card(s, g.anon ? team : me, to->pub, QStringLiteral("send"), g, msg);
    return done(s, w, me, {{"item", giftDoc(s, w.gifts.back(), me)}});
  }

  if (what == u"gmarket" && action == u"buy") {
    GiftWorld::Owned* g = w.gift(intField(r, "id"));
    if (!g || g->sale < 1) return refuse(409, "Лот уже продан");
    if (g->owner == me) return refuse(409, "Это твой лот");
    // The buyer sends the price they saw. If the seller changed it meanwhile, the purchase is
    // refused rather than charged at a price the buyer did not accept.
    if (intField(r, "price") != g->sale) return refuse(409, "Цена лота изменилась");
    if (p.balance < g->sale) return poor();
    // Copied before the owner is overwritten below; the ledger, syncWorn and the card all still
    // need the seller.
    const QString seller = g->owner;
    const qint64 fee = saleFee(w, g->sale);
    p.balance -= g->sale;
    // The buyer pays the full price and the seller gets it less the fee. With a price of 200 and a
    // fee of 10, the seller receives 190 and the treasury 10. The ledger shows this as two
    // entries, the full sale and then the commission.
    if (Person* sp = s.person(seller)) sp->balance += g->sale - fee;
    s.treasury += fee;
    s.ledger.push_back({me, seller, QStringLiteral("Покупка подарка"), {}, g->sale, now});
    s.ledger.push_back({seller, QStringLiteral("casna"), QStringLiteral("комиссия"), {}, fee, now});
    g->owner = me;
    g->from = seller;
    g->anon = false;
    g->msg.clear();
    g->ts = now;
    // Clearing the price is what takes the lot off the market, once done runs syncMarket. The
    // former giver's message and anonymity go too, as the seller now stands as the giver.
    g->sale = 0;
    g->worn = g->hidden = false;
    syncWorn(s, w, seller);
    card(s, me, seller, QStringLiteral("sold"), *g);
    return done(s, w, me, {{"item", giftDoc(s, *g, me)}});
  }

  // Everything else is the owner's own gift.
  GiftWorld::Owned* g = w.gift(intField(r, "id"));
  // Id 0 means wear nothing. It has to be handled before the ownership check, because no gift has
  // id 0. A missing or non-integer id also reads as 0 and so has the same effect.
  if (what == u"gift" && action == u"wear" && intField(r, "id") == 0) {
    for (auto& x : w.gifts)
      if (x.owner == me) x.worn = false;
    syncWorn(s, w, me);
    return done(s, w, me);
  }
  if (!g || g->owner != me) return notOwner();

  if (what == u"gift" && action == u"upgrade") {
    if (g->upgraded()) return refuse(409, "Подарок уже улучшен");
    if (!g->limited) return refuse(409, "Этот подарок нельзя улучшить");
    // A prepaid upgrade was charged when the gift was sent, so no money moves now. The value below
    // grows by the upgrade price either way.
    if (!g->prepaid) {
      if (p.balance < g->upPrice) return poor();
      p.balance -= g->upPrice;
      s.treasury += g->upPrice;
      s.ledger.push_back({me, QStringLiteral("gift"), QStringLiteral("Улучшение подарка"), {}, g->upPrice, now});
    }
    // The draw happens while the gift still has no record of its own, so it is not counted when
    // the next serial is worked out.
    g->u = draw(w, g->gid);
    g->price = (g->price + g->upPrice) * tierFactor(g->u.value("rar").toString());
    g->prepaid = false;
    return done(s, w, me, {{"item", giftDoc(s, *g, me)}});
  }
  if (what == u"gift" && action == u"state") {
    if (g->sale > 0) return listedFirst();
    // Hands the gift in for part of its value. The amount has to be worked out before the erase,
    // and g must not be used after it, which is why the id is copied.
    const qint64 paid = GiftWorld::backOf(*g);
    p.balance += paid;
    s.treasury -= paid;
    s.ledger.push_back({QStringLiteral("casna"), me, QStringLiteral("Подарок сдан"), {}, paid, now});
    const qint64 id = g->id;
    w.gifts.erase(std::remove_if(w.gifts.begin(), w.gifts.end(), [id](const auto& x) { return x.id == id; }),
                  w.gifts.end());
    syncWorn(s, w, me);
    return done(s, w, me, {{"paid", paid}});
  }
  if (what == u"gift" && action == u"transfer") {
    if (!g->upgraded()) return refuse(409, "Передать можно только улучшенный подарок");
    if (g->sale > 0) return listedFirst();
    Person* to = personOf(s, r.str("to"));
    if (!to || to->bot) return noUser();
    if (to->pub == me) return refuse(409, "Подарок и так твой");
    g->owner = to->pub;
    g->from = me;
    // The new owner gets the gift without the old message or anonymity, and neither worn nor
    // hidden. The sender's worn record is rebuilt after that, in case this was the gift they wore.
    g->anon = false;
    g->msg.clear();
    g->ts = now;
    g->worn = g->hidden = false;
    syncWorn(s, w, me);
    card(s, me, to->pub, QStringLiteral("transfer"), *g);
    return done(s, w, me);
  }
  if (what == u"gift" && action == u"hide") {
    g->hidden = r.flag("hide");
    return done(s, w, me);
  }
  if (what == u"gift" && action == u"wear") {
    if (!g->upgraded()) return refuse(409, "Носить можно только улучшенный подарок");
    if (g->sale > 0) return listedFirst();
    // All of the viewer's gifts are cleared first, which keeps at most one worn per person.
    for (auto& x : w.gifts)
      if (x.owner == me) x.worn = false;
    g->worn = true;
    syncWorn(s, w, me);
    return done(s, w, me);
  }
  if (what == u"gmarket" && action == u"list") {
    if (!g->upgraded()) return refuse(409, "Продать можно только улучшенный подарок");
    const qint64 price = intField(r, "price");
    // Both limits are allowed prices. A price that is missing or not a whole number reads as 0.
    if (price < w.min || price > w.max) return Reply::error(400, QStringLiteral("Цена от %1 до %2 ЦЮ").arg(w.min).arg(w.max));
    // A gift on sale is not worn.
    if (g->worn) {
      g->worn = false;
      syncWorn(s, w, me);
    }
    // Changing the price of a gift already on sale keeps its original listing time.
    if (g->sale < 1) g->listedAt = now;
    g->sale = price;
    return done(s, w, me, {{"item", giftDoc(s, *g, me)}});
  }
  if (what == u"gmarket" && action == u"unlist") {
    if (g->sale < 1) return refuse(409, "Подарок не выставлен");
    g->sale = 0;
    return done(s, w, me, {{"item", giftDoc(s, *g, me)}});
  }
  // An unknown action ends here only when the id names a gift of the viewer's own; otherwise the
  // ownership refusal has already answered.
  return std::nullopt;
}

}  // namespace

GiftWorld::ShopItem* GiftWorld::item(const QString& gid) {
  for (auto& x : shop)
    if (x.id == gid) return &x;
  return nullptr;
}

GiftWorld::Owned* GiftWorld::gift(qint64 id) {
  if (id == 0) return nullptr;
  for (auto& x : gifts)
    if (x.id == id) return &x;
  return nullptr;
}

// What handing a gift in pays: 40 percent of the value once upgraded, 50 percent before, rounded
// down but at least 1. A value of 5100 upgraded pays 2040; a plain heart at 75 pays 37.
qint64 GiftWorld::backOf(const Owned& g) {
  return std::max<qint64>(1, g.upgraded() ? g.price * 40 / 100 : g.price * 50 / 100);
}

GiftWorld& giftWorld(State& s) {
  if (!s.giftWorld) {
    marketWorld(s);  // the lots it takes over come first
    // Stored before seeding, so a call to giftWorld made during the seeding would find this world
    // instead of starting another.
    s.giftWorld = std::make_shared<GiftWorld>();
    seedWorld(s, *s.giftWorld);
  }
  return *s.giftWorld;
}

// Describes one gift as this viewer may see it. The stored upgrade record is copied before the gid
// is added, so the gift itself stays unchanged.
QJsonObject giftDoc(State& s, const GiftWorld::Owned& g, const QString& viewer) {
  GiftWorld& w = giftWorld(s);
  const GiftWorld::ShopItem* it = w.item(g.gid);
  QJsonObject o{{"id", g.id},
                {"gid", g.gid},
                {"name", g.name},
                {"tier", g.tier},
                {"ts", g.ts},
                {"price", g.price},
                {"limited", g.limited},
                {"limit", g.limit},
                {"ups", it && g.limit > 0 ? it->sold : 0},
                {"sale", g.sale},
                {"hidden", g.hidden},
                {"worn", g.worn},
                {"can_up", g.limited && !g.upgraded()},
                {"prepaid", g.prepaid},
                {"up_price", g.upPrice},
                {"back", GiftWorld::backOf(g)},
                {"mine", g.owner == viewer}};
  if (g.upgraded()) {
    QJsonObject u = g.u;
    u.insert("gid", g.gid);
    o.insert("u", u);
  }
  if (!g.msg.isEmpty()) o.insert("msg", g.msg);
  const Person* from = s.person(g.from);
  // A named giver is shown to everybody. An anonymous one is left out, except that the giver gets
  // their own name back under "real"; the recipient sees neither field.
  if (from && !g.anon) {
    o.insert("from", QJsonObject{{"pub", from->pub}, {"nick", from->display()}, {"avatar", from->ava}});
  } else if (from && g.from == viewer) {
    o.insert("real", from->display());  // the hidden giver sees it was them
  }
  if (const Person* owner = s.person(g.owner))
    o.insert("owner", QJsonObject{{"pub", owner->pub}, {"nick", owner->display()}});
  return o;
}

// An empty result means the request is not answered here. Market reads fall in that group, but
// only after the gift world has been made, since seeding it changes the lots.
std::optional<Reply> giftsRoute(State& s, Req& r) {
  const QString what = r.seg.value(2), second = r.seg.value(3);
  const bool post = r.method == u"POST";
  if (what == u"market" || (what == u"gmarket" && !post)) {
    giftWorld(s);  // the lots are this world's gifts; made before the market reads them
    return std::nullopt;
  }
  if (what != u"gifts" && what != u"gift" && what != u"gmarket") return std::nullopt;
  if (r.seg.size() > 4) return std::nullopt;
  GiftWorld& w = giftWorld(s);
  if (what == u"gifts" && !post) {
    if (second.isEmpty()) return Reply::json(shopDoc(s, w, r.viewer));
    const Person* owner = personOf(s, second);
    if (!owner) return noUser();
    return Reply::json(profileDoc(s, w, *owner, r.viewer));
  }
  if (what == u"gift" && !post && !second.isEmpty()) {
    bool ok = false;
    const GiftWorld::Owned* g = w.gift(second.toLongLong(&ok));
    // A hidden gift is its owner's business.
    if (!ok || !g || (g->hidden && g->owner != r.viewer)) return refuse(404, "Подарок не найден");
    return Reply::json({{"item", giftDoc(s, *g, r.viewer)}});
  }
  if (!post || second.isEmpty()) return std::nullopt;
  return act(s, w, r, what, second);
}

}  // namespace standin
