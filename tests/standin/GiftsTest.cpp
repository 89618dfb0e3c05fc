// Gifts: the shop and its stock, people's gifts, and the actions that move
// gifts and ЦЮ, with every refusal and the request ids that make a repeated
// request act once.
#include "Fixture.h"
#include "standin/GiftWorld.h"
#include "standin/MarketWorld.h"

namespace standin::testing {
namespace {

// Helpers here read the world in two ways: balance, balanceOf and lastIn look straight into the
// service's state, while giftsOf, giftOf and myGift ask over HTTP as the signed-in user. Tests act
// through post and then compare both sides, so an answer of 200 is not taken as proof that gifts
// or ЦЮ moved. StandinTest starts a fresh service before each test, so a test may spend stock and
// balance freely. Where a body carries a "rid", sending the same body twice is deliberate: the
// second must answer like the first and move nothing.
class Gifts : public StandinTest {
 protected:
  qint64 balance() { return svc->state().person(svc->state().mePub)->balance; }
  qint64 balanceOf(const QString& pub) { return svc->state().person(pub)->balance; }
  // The request carries the signed-in user's token, so this is `pub`'s list as that user is shown
  // it, not as `pub` sees it.
  QList<core::Rec> giftsOf(const QString& pub) { return me->get(QStringLiteral("/api/mod/gifts/") + pub).rec.arr(u"items"); }
  // The first gift of `pub` with this catalogue id (and upgraded or not).
  core::Rec giftOf(const QString& pub, const QString& gid, bool upgraded) {
    // An upgraded gift is told by having a "u" record. The comparison works both ways: `upgraded`
    // false picks only a gift without one.
    for (const auto& g : giftsOf(pub))
      if (g.str(u"gid") == gid && bool(g.obj(u"u")) == upgraded) return g;
    // An empty record stands for "no such gift"; its "id" reads as 0, which is what callers of
    // myGift compare with.
    return {};
  }
  qint64 myGift(const QString& gid, bool upgraded) { return giftOf(svc->state().mePub, gid, upgraded).i64(u"id"); }
  Answer post(const char* path, const QJsonObject& body) { return me->post(QString::fromLatin1(path), body); }
  // Points into the conversation's own message list, so call it after the action being checked and
  // do not keep the result across another send.
  const Message* lastIn(const QString& a, const QString& b) {
    Conv* c = svc->state().dm(a, b, false);
    // Null covers both a conversation that does not exist and one with no messages, since back()
    // on an empty list is undefined. Callers assert on it before reading fields.
    return c && !c->msgs.empty() ? &c->msgs.back() : nullptr;
  }
  const QString polina = QStringLiteral("pL1kJ4hG7fDs");
};

TEST_F(Gifts, ShopHasLimitedAndUnlimitedGifts) {
  const Answer a = me->get(QStringLiteral("/api/mod/gifts"));
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.rec.i64(u"balance"), balance());
  EXPECT_EQ(a.rec.int_(u"msg_len"), 60);
  EXPECT_FALSE(a.rec.str(u"pack").isEmpty());
  QHash<QString, core::Rec> byId;
  for (const auto& it : a.rec.arr(u"items")) byId.insert(it.str(u"id"), it);
  // This has to stop the test before the lookups below: operator[] on a non-const QHash inserts an
  // empty record for a missing id, and an empty record would satisfy the "limit is 0" check.
  ASSERT_TRUE(byId.contains("star") && byId.contains("crown") && byId.contains("rocket"));
  // A limit of 0 means the gift has no cap, so it must not be reported as sold out.
  EXPECT_EQ(byId["star"].int_(u"limit"), 0);
  EXPECT_FALSE(byId["star"].bool_(u"soldout"));
  // StockRunsOut depends on exactly one crown being left: its first send takes it and its second
  // is refused.
  EXPECT_EQ(byId["crown"].int_(u"left"), 1);
  EXPECT_GT(byId["crown"].int_(u"up_price"), 0);
  EXPECT_TRUE(byId["rocket"].bool_(u"soldout"));
}

TEST_F(Gifts, SendChargesOnceAndArrivesAsCardAndInProfile) {
  const qint64 before = balance();
  // The message has spaces in front and a tab behind on purpose; the copy in Anna's profile must
  // hold the trimmed text.
  const QJsonObject body{{"to", anna}, {"gid", "rose"}, {"msg", "  Привет!\t"}, {"anon", false}, {"upgrade", true},
                         {"rid", "send-1"}};
  const Answer a = post("/api/mod/gift/send", body);
  ASSERT_EQ(a.status, 200) << a.body.constData();
  EXPECT_EQ(balance(), before - 100 - 150);  // the price and the prepaid upgrade
  // The same request id again answers the same and charges nothing more.
  const Answer again = post("/api/mod/gift/send", body);
  EXPECT_EQ(again.status, 200);
  // Still 100 + 150 = 250 below the start. A repeat handled as a new purchase would leave the
  // balance 500 below.
  EXPECT_EQ(balance(), before - 250);

  const qint64 id = a.rec.obj(u"item")->i64(u"id");
  int copies = 0;
  // The loop goes through the whole list and does not stop at the first match, so a gift listed
  // twice under one id fails the count.
  for (const auto& g : giftsOf(anna))
    if (g.i64(u"id") == id) {
      ++copies;
      EXPECT_EQ(g.str(u"msg"), QStringLiteral("Привет!"));
      EXPECT_TRUE(g.bool_(u"prepaid"));
      EXPECT_EQ(g.obj(u"from")->str(u"pub"), svc->state().mePub);
    }
  EXPECT_EQ(copies, 1);
  const Message* m = lastIn(svc->state().mePub, anna);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->kind, QStringLiteral("gift"));
  EXPECT_EQ(m->author, svc->state().mePub);
  EXPECT_EQ(m->extra.value("ev").toString(), QStringLiteral("send"));
  // The card and the profile row must name the same gift id, which ties the chat message to the
  // gift that was really created.
  EXPECT_EQ(m->extra.value("gift").toObject().value("id").toInteger(), id);
}

TEST_F(Gifts, HiddenGiverIsToldOnlyToThemselves) {
  ASSERT_EQ(post("/api/mod/gift/send", {{"to", anna}, {"gid", "star"}, {"anon", true}}).status, 200);
  // Takes the newest gift to be first in Anna's list; this must be the star sent on the line
  // above.
  const core::Rec mine = giftsOf(anna).first();
  EXPECT_FALSE(mine.obj(u"from"));
  // The list was requested by the giver, so their own name comes in "real" while "from" stays
  // absent.
  EXPECT_EQ(mine.str(u"real"), svc->state().person(svc->state().mePub)->display());
  // The card comes from the service's own account, not from the giver.
  EXPECT_FALSE(lastIn(svc->state().mePub, anna) && lastIn(svc->state().mePub, anna)->kind == u"gift");
}

TEST_F(Gifts, StockRunsOut) {
  ASSERT_EQ(post("/api/mod/gift/send", {{"to", anna}, {"gid", "crown"}}).status, 200);
  // Neither send carries a "rid", so this one counts as a new purchase and not as a repeat of the
  // first, and it meets an empty stock.
  const Answer second = post("/api/mod/gift/send", {{"to", anna}, {"gid", "crown"}});
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(second.rec.str(u"error"), QStringLiteral("Подарок распродан"));
  for (const auto& it : me->get(QStringLiteral("/api/mod/gifts")).rec.arr(u"items"))
    if (it.str(u"id") == u"crown") EXPECT_TRUE(it.bool_(u"soldout"));
}

TEST_F(Gifts, Refusals) {
  const qint64 ordinary = myGift("bear", false), upgraded = myGift("diamond", true);
  // A missing gift would give id 0, and the rows below would then be refused for a different
  // reason than the one they name.
  ASSERT_NE(ordinary, 0);
  ASSERT_NE(upgraded, 0);
  const qint64 others = giftOf(polina, "star", true).i64(u"id");
  ASSERT_NE(others, 0);
  struct Case {
    const char* path;
    QJsonObject body;
    int status;
    const char* error;
  };
  // These rows must leave the world as it was, because the ids gathered above are reused from row
  // to row. Several sit just past a limit: a message of 61 characters against 60, a price of 4
  // against a minimum of 5. The price "100" is in range but is a string, and is refused like a bad
  // number. Buying must name the lot's current price, so 1 for lot 9000 is answered as a changed
  // price.
  const Case cases[] = {
      {"/api/mod/gift/send", {{"to", anna}, {"gid", "nope"}}, 404, "Такого подарка нет"},
      {"/api/mod/gift/send", {{"to", "nobody"}, {"gid", "star"}}, 404, "Пользователь не найден"},
      {"/api/mod/gift/send", {{"to", bot}, {"gid", "star"}}, 404, "Пользователь не найден"},
      {"/api/mod/gift/send", {{"to", anna}, {"gid", "rocket"}}, 409, "Подарок распродан"},
      {"/api/mod/gift/send", {{"to", anna}, {"gid", "star"}, {"msg", QString(61, u'ж')}}, 400,
       "Подпись длиннее 60 символов"},
      {"/api/mod/gift/upgrade", {{"id", others}}, 403, "Это не твой подарок"},
      {"/api/mod/gift/upgrade", {{"id", upgraded}}, 409, "Подарок уже улучшен"},
      {"/api/mod/gift/upgrade", {{"id", myGift("heart", false)}}, 409, "Этот подарок нельзя улучшить"},
      {"/api/mod/gift/transfer", {{"id", ordinary}, {"to", anna}}, 409, "Передать можно только улучшенный подарок"},
      {"/api/mod/gift/transfer", {{"id", upgraded}, {"to", "nobody"}}, 404, "Пользователь не найден"},
      {"/api/mod/gift/transfer", {{"id", others}, {"to", anna}}, 403, "Это не твой подарок"},
      {"/api/mod/gift/wear", {{"id", ordinary}}, 409, "Носить можно только улучшенный подарок"},
      {"/api/mod/gift/hide", {{"id", others}, {"hide", true}}, 403, "Это не твой подарок"},
      {"/api/mod/gift/state", {{"id", others}}, 403, "Это не твой подарок"},
      {"/api/mod/gmarket/list", {{"id", ordinary}, {"price", 100}}, 409, "Продать можно только улучшенный подарок"},
      {"/api/mod/gmarket/list", {{"id", upgraded}, {"price", 4}}, 400, "Цена от 5 до 1000000 ЦЮ"},
      {"/api/mod/gmarket/list", {{"id", upgraded}, {"price", "100"}}, 400, "Цена от 5 до 1000000 ЦЮ"},
      {"/api/mod/gmarket/unlist", {{"id", upgraded}}, 409, "Подарок не выставлен"},
      {"/api/mod/gmarket/buy", {{"id", 9004}, {"price", 760}}, 409, "Это твой лот"},
      {"/api/mod/gmarket/buy", {{"id", 9000}, {"price", 1}}, 409, "Цена лота изменилась"},
      {"/api/mod/gmarket/buy", {{"id", others}, {"price", 1}}, 409, "Лот уже продан"},
  };
  const qint64 before = balance();
  for (const Case& c : cases) {
    const Answer a = post(c.path, c.body);
    EXPECT_EQ(a.status, c.status) << c.path << " " << QJsonDocument(c.body).toJson().constData();
    // The expected texts are Cyrillic in UTF-8, so fromLatin1, which is enough for the paths,
    // would garble them here.
    EXPECT_EQ(a.rec.str(u"error"), QString::fromUtf8(c.error)) << c.path;
  }
  // One check after the loop covers the whole table: a refusal that still took or paid ЦЮ would
  // show up here.
  EXPECT_EQ(balance(), before);
  // A listed gift is neither passed on, worn nor sold to the state.
  ASSERT_EQ(post("/api/mod/gmarket/list", {{"id", upgraded}, {"price", 700}}).status, 200);
  // One body serves the three paths. The gift is upgraded and ours, so being on sale is the reason
  // that has to be given.
  for (const char* path : {"/api/mod/gift/transfer", "/api/mod/gift/wear", "/api/mod/gift/state"}) {
    const Answer a = post(path, {{"id", upgraded}, {"to", anna}});
    EXPECT_EQ(a.status, 409) << path;
    EXPECT_EQ(a.rec.str(u"error"), QStringLiteral("Сначала сними подарок с продажи")) << path;
  }
  // Not enough ЦЮ, for the shop and the market alike.
  svc->state().person(svc->state().mePub)->balance = 10;
  EXPECT_EQ(post("/api/mod/gift/send", {{"to", anna}, {"gid", "star"}}).rec.str(u"error"), QStringLiteral("Не хватает ЦЮ"));
  EXPECT_EQ(post("/api/mod/gift/upgrade", {{"id", ordinary}}).rec.str(u"error"), QStringLiteral("Не хватает ЦЮ"));
  // The price has to match the lot's current one; otherwise the answer would be about a changed
  // price, as in the table, and not about the balance.
  EXPECT_EQ(post("/api/mod/gmarket/buy", {{"id", 9000}, {"price", 400}}).rec.str(u"error"), QStringLiteral("Не хватает ЦЮ"));
  EXPECT_EQ(balance(), 10);
}

TEST_F(Gifts, UpgradePaysUnlessPrepaid) {
  const qint64 before = balance();
  // The bear's upgrade is not prepaid, so its full price of 300 is due now.
  const Answer paid = post("/api/mod/gift/upgrade", {{"id", myGift("bear", false)}});
  ASSERT_EQ(paid.status, 200);
  EXPECT_EQ(balance(), before - 300);
  const core::Rec item = *paid.rec.obj(u"item");
  ASSERT_TRUE(item.obj(u"u"));
  const core::Rec u = *item.obj(u"u");
  EXPECT_GT(u.int_(u"n"), 0);
  EXPECT_FALSE(u.obj(u"model")->str(u"n").isEmpty());
  EXPECT_GT(u.obj(u"bd")->int_(u"pm"), 0);
  EXPECT_FALSE(u.str(u"rar").isEmpty());
  EXPECT_GT(u.i64(u"odds"), 0);
  // An upgrade happens once: the flag drops here, and Refusals checks that a second attempt gets
  // 409.
  EXPECT_FALSE(item.bool_(u"can_up"));
  EXPECT_EQ(post("/api/mod/gift/upgrade", {{"id", myGift("rose", false)}}).status, 200);
  EXPECT_EQ(balance(), before - 300);  // the rose's upgrade was paid with it
}

TEST_F(Gifts, StatePaysBackAndTakesTheGift) {
  // Keep the record from before the sale: afterwards the gift is gone, and with it the "back"
  // amount that the payment is compared with.
  const core::Rec bear = giftOf(svc->state().mePub, "bear", false);
  const qint64 before = balance();
  const Answer a = post("/api/mod/gift/state", {{"id", bear.i64(u"id")}, {"rid", "st-1"}});
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.rec.i64(u"paid"), bear.i64(u"back"));
  EXPECT_EQ(balance(), before + bear.i64(u"back"));
  // The gift no longer exists at this point, so 200 is possible only if the "rid" is recognised
  // before the gift is looked up.
  EXPECT_EQ(post("/api/mod/gift/state", {{"id", bear.i64(u"id")}, {"rid", "st-1"}}).status, 200);
  EXPECT_EQ(balance(), before + bear.i64(u"back"));
  EXPECT_EQ(myGift("bear", false), 0);
  // Asked for by id as well, to show that the gift was removed and did not just leave the owner's
  // list.
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/gift/") + QString::number(bear.i64(u"id"))).status, 404);
}

TEST_F(Gifts, WearShowsBesideTheNameAndTakesOff) {
  const qint64 id = myGift("diamond", true);
  ASSERT_EQ(post("/api/mod/gift/wear", {{"id", id}}).status, 200);
  const core::Rec meDoc = me->get(QStringLiteral("/api/mod/me")).rec;
  ASSERT_TRUE(meDoc.obj(u"worn"));
  EXPECT_EQ(meDoc.obj(u"worn")->str(u"gid"), QStringLiteral("diamond"));
  EXPECT_TRUE(meDoc.obj(u"worn")->obj(u"u"));
  // The worn state is shown in two places, the user's own record and the gift's row. Both are
  // checked after putting on and after taking off, so they cannot drift apart.
  EXPECT_TRUE(giftOf(svc->state().mePub, "diamond", true).bool_(u"worn"));
  // 0 takes off whatever is worn.
  ASSERT_EQ(post("/api/mod/gift/wear", {{"id", 0}}).status, 200);
  EXPECT_FALSE(me->get(QStringLiteral("/api/mod/me")).rec.obj(u"worn"));
  EXPECT_FALSE(giftOf(svc->state().mePub, "diamond", true).bool_(u"worn"));
}

TEST_F(Gifts, HiddenGiftsAreTheOwnersBusiness) {
  const qint64 id = myGift("bear", false);
  ASSERT_EQ(post("/api/mod/gift/hide", {{"id", id}, {"hide", true}}).status, 200);
  // Hiding does not remove the gift from the owner's list; it only sets the flag there.
  EXPECT_TRUE(giftOf(svc->state().mePub, "bear", false).bool_(u"hidden"));
  // Another person's view of the same profile leaves it out.
  GiftWorld& w = giftWorld(svc->state());
  int seen = 0;
  // The expected number is counted from the state, so the test does not depend on how many gifts
  // the user starts with.
  for (const auto& g : w.gifts)
    if (g.owner == svc->state().mePub && !g.hidden) ++seen;
  Req r;
  r.method = QStringLiteral("GET");
  r.seg = QStringList{"api", "mod", "gifts", svc->state().mePub};
  // `me` is signed in as the owner and cannot show an outsider's view, so the route is called
  // directly with Anna as the viewer and the path already split into segments.
  r.viewer = anna;
  const auto other = giftsRoute(svc->state(), r);
  ASSERT_TRUE(other);
  EXPECT_EQ(core::parseRec(other->body)->int_(u"count"), seen);
  ASSERT_EQ(post("/api/mod/gift/hide", {{"id", id}, {"hide", false}}).status, 200);
  EXPECT_FALSE(giftOf(svc->state().mePub, "bear", false).bool_(u"hidden"));
}

TEST_F(Gifts, TransferMovesOwnershipOnceWithACard) {
  const qint64 id = myGift("diamond", true);
  // Worn first, so that the transfer also has to take it off: the gift must arrive unworn and the
  // giver's `worn` must be empty.
  ASSERT_EQ(post("/api/mod/gift/wear", {{"id", id}}).status, 200);
  const QJsonObject body{{"id", id}, {"to", anna}, {"rid", "x-1"}};
  ASSERT_EQ(post("/api/mod/gift/transfer", body).status, 200);
  EXPECT_EQ(post("/api/mod/gift/transfer", body).status, 200);  // answered from the first
  EXPECT_EQ(myGift("diamond", true), 0);
  const core::Rec theirs = giftOf(anna, "diamond", true);
  // The same id under the new owner shows that the gift was moved and not replaced by a copy.
  EXPECT_EQ(theirs.i64(u"id"), id);
  EXPECT_FALSE(theirs.bool_(u"worn"));
  EXPECT_TRUE(svc->state().person(svc->state().mePub)->worn.isEmpty());
  const Message* m = lastIn(svc->state().mePub, anna);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->extra.value("ev").toString(), QStringLiteral("transfer"));
  // A second transfer with a new id is refused: it is not ours any more.
  EXPECT_EQ(post("/api/mod/gift/transfer", {{"id", id}, {"to", anna}, {"rid", "x-2"}}).status, 403);
}

TEST_F(Gifts, MarketListRepriceUnlistAndBuy) {
  const qint64 id = myGift("diamond", true);
  // Returns the price asked for a gift, or 0 when it is not on the market. The two cannot be
  // confused, since the lowest price accepted is 5.
  auto lotPrice = [&](qint64 gift) -> qint64 {
    for (const auto& g : me->get(QStringLiteral("/api/mod/gmarket?sort=new")).rec.arr(u"items"))
      if (g.i64(u"id") == gift) return g.i64(u"sale");
    return 0;
  };
  ASSERT_EQ(post("/api/mod/gmarket/list", {{"id", id}, {"price", 700}}).status, 200);
  EXPECT_EQ(lotPrice(id), 700);
  // Listing a gift that is already listed changes its price; it need not be taken off first.
  ASSERT_EQ(post("/api/mod/gmarket/list", {{"id", id}, {"price", 650}}).status, 200);
  EXPECT_EQ(lotPrice(id), 650);
  EXPECT_EQ(giftOf(svc->state().mePub, "diamond", true).i64(u"sale"), 650);
  ASSERT_EQ(post("/api/mod/gmarket/unlist", {{"id", id}}).status, 200);
  EXPECT_EQ(lotPrice(id), 0);

  // Buying someone's lot: the seller gets the price less the fee, the lot
  // leaves the market, the gift joins the buyer's, the seller hears of it.
  const QString seller = marketWorld(svc->state()).gifts.front().owner;
  // Id and price are copied out before the purchase, because buying takes the lot off the market.
  // `price` is initialised after `lot` in the same declaration and uses it.
  const qint64 lot = marketWorld(svc->state()).gifts.front().id, price = lotPrice(lot);
  ASSERT_GT(price, 0);
  const qint64 mine = balance(), theirs = balanceOf(seller);
  const QJsonObject body{{"id", lot}, {"price", price}, {"rid", "buy-1"}};
  ASSERT_EQ(post("/api/mod/gmarket/buy", body).status, 200);
  EXPECT_EQ(post("/api/mod/gmarket/buy", body).status, 200);
  EXPECT_EQ(balance(), mine - price);
  // The fee is 5 percent, with half a ЦЮ rounded up by the + 50. At a price of 650 it is (3250 +
  // 50) / 100 = 33, so the seller gets 617; at 400 it is 20 and the seller gets 380.
  EXPECT_EQ(balanceOf(seller), theirs + price - (price * 5 + 50) / 100);
  EXPECT_EQ(lotPrice(lot), 0);
  const core::Rec doc = me->get(QStringLiteral("/api/mod/gift/") + QString::number(lot)).rec;
  EXPECT_TRUE(doc.obj(u"item")->bool_(u"mine"));
  EXPECT_EQ(doc.obj(u"item")->i64(u"sale"), 0);
  // The notice is found in the conversation between buyer and seller.
  const Message* m = lastIn(svc->state().mePub, seller);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->extra.value("ev").toString(), QStringLiteral("sold"));
}

TEST_F(Gifts, MarketRowsCarryTheWholeGift) {
  const core::Rec market = me->get(QStringLiteral("/api/mod/market?type=all&sort=new")).rec;
  // Without this flag the test would pass on a market that shows no gifts at all.
  bool sawGift = false;
  for (const auto& lot : market.arr(u"items"))
    if (lot.str(u"type") == u"gift") {
      sawGift = true;
      const core::Rec d = *lot.obj(u"d");
      EXPECT_GT(d.i64(u"price"), 0);
      EXPECT_GT(d.i64(u"back"), 0);
      // Reading "u" without a check relies on the rule tested in Refusals: only an upgraded gift
      // can be put on sale.
      EXPECT_FALSE(d.obj(u"u")->obj(u"model")->str(u"n").isEmpty());
    }
  EXPECT_TRUE(sawGift);
}

}  // namespace
}  // namespace standin::testing
