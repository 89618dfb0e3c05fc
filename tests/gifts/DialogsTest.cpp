// The sale price dialog, the tile pill and the transfer picker's choice of
// people: the parts of the gift screens that need no service.
#include <QDir>
#include <gtest/gtest.h>

#include "core/Palette.h"
#include "gifts/Controls.h"
#include "gifts/Picker.h"
#include "gifts/Pill.h"
#include "gifts/PriceDialog.h"
#include "gifts/Shop.h"
#include "shell/Forms.h"
#include "support/Screen.h"
#include "ui/Harness.h"
#include "ui/Ui.h"

using namespace gifts;
namespace P = core::P;

namespace {

// Checks the gift screens' small parts against tables of cases, each traced by name so that a
// failure tells its row. The dialogs and the toggle are mounted in a headless harness, driven by
// typing, taps and keys, and judged by the tree they show and by counters that their callbacks
// raise. The pill, the shop and held documents and the picker's search are called directly, with
// no screen. Records come from JSON literals through one helper; text that does not parse as an
// object gives an empty record, so a typo in a table reads as missing fields.
core::Rec rec(const char* json) { return core::Rec(QJsonDocument::fromJson(QByteArray(json)).object()); }

// What a text input holds, as the tree shows it.
bool fieldHolds(ui::Harness& h, const QString& text) {
  // Both quotes are part of the search, so the match is on the whole content: looking for "123"
  // does not accept a field that holds "1234".
  return h.dumpTree().contains(QStringLiteral("TextField \"") + text + QStringLiteral("\""));
}

// KELVO_TEST_OUT has to be a string literal set at build time, since QStringLiteral takes nothing
// else. The directory is made with its parents on each call, and one that exists already is fine.
QString outDir() {
  const QString dir = QStringLiteral(KELVO_TEST_OUT) + QStringLiteral("/gifts");
  QDir().mkpath(dir);
  return dir;
}

// The dialog over an empty screen, with what it reports counted.
struct PriceFixture : ::testing::Test, testsupport::Screen {
  // Each confirmed price in order, so a double report shows up as two entries. GoogleTest builds a
  // new fixture for each test, but within a test neither this nor the close counter is reset by
  // mounting again.
  std::vector<qint64> oks;
  int closes = 0;
  // Mounts a new dialog each time, so nothing typed earlier carries over. The callbacks only count
  // and do not take the dialog away, which lets a test close the same one several times.
  void show(qint64 start, double scale = 2) {
    mountWith(ui::View(PriceDialog{start, QStringLiteral("Ракета №12"), [this] { ++closes; },
                                   [this](qint64 p) { oks.push_back(p); }}),
              testsupport::phone({.scale = scale, .safeArea = {}}));
    h->settle();
  }
};

// One row of typing: the raw text, what is left of it in the field, the commission line it brings
// and whether the sale may be confirmed.
struct PriceCase {
  const char* name;
  QString typed;
  QString kept;      // what the field holds
  QString feeLine;   // empty: no commission line
  bool ok;
};

}  // namespace

TEST_F(PriceFixture, TypedTextKeepsDigitsAndPricesWithinTheBounds) {
  // Digits of other scripts stay in the field, yet they give no commission line and leave the
  // button disabled.
  const QString arabic = QString::fromUtf8("٣٠");         // 30 in Arabic-Indic digits
  const QString devanagari = QString::fromUtf8("१२३");    // 123 in Devanagari digits
  // The commission is 5% rounded to the nearest whole, a half going up, and at least 1: 29 gives
  // 1.45, so 1; 30 gives 1.5, so 2; 5 gives 0.25, yet 1 is taken. The field keeps at most seven
  // digits, so twenty digits become 1234567, whose 61 728.35 rounds to 61 728. A price above 1 000
  // 000 still shows its commission but cannot be confirmed.
  const std::vector<PriceCase> cases = {
      {"empty", "", "", "", false},
      {"zero", "0", "0", "", false},
      {"letters", "abc", "", "", false},
      {"letters among digits", "12a3", "123", "Комиссия маркета 5%: 6 ЦЮ. Ты получишь 117 ЦЮ.", true},
      {"other script's digits", arabic, arabic, "", false},
      {"other script's digits, longer", devanagari, devanagari, "", false},
      {"twenty digits", "12345678901234567890", "1234567", "Комиссия маркета 5%: 61 728 ЦЮ. Ты получишь 1 172 839 ЦЮ.",
       false},
      {"eight digits", "99999999", "9999999", "Комиссия маркета 5%: 500 000 ЦЮ. Ты получишь 9 499 999 ЦЮ.", false},
      {"below the least", "4", "4", "", false},
      {"the least", "5", "5", "Комиссия маркета 5%: 1 ЦЮ. Ты получишь 4 ЦЮ.", true},
      {"rounds down below a half", "29", "29", "Комиссия маркета 5%: 1 ЦЮ. Ты получишь 28 ЦЮ.", true},
      {"a half rounds up", "30", "30", "Комиссия маркета 5%: 2 ЦЮ. Ты получишь 28 ЦЮ.", true},
      {"a hundred", "100", "100", "Комиссия маркета 5%: 5 ЦЮ. Ты получишь 95 ЦЮ.", true},
      {"the most", "1000000", "1000000", "Комиссия маркета 5%: 50 000 ЦЮ. Ты получишь 950 000 ЦЮ.", true},
      {"above the most", "1000001", "1000001", "Комиссия маркета 5%: 50 000 ЦЮ. Ты получишь 950 001 ЦЮ.", false},
      {"signs and spaces pasted", "-1 000,5", "10005", "Комиссия маркета 5%: 500 ЦЮ. Ты получишь 9 505 ЦЮ.", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    oks.clear();
    // A start of 0 means no price yet: the field opens empty rather than with a "0" that the typed
    // digits would join.
    show(0);
    if (!k.typed.isEmpty()) h->type(k.typed);
    h->settle();
    // The filter is checked by itself here and through the field below, so a field that stops
    // using it fails even when the filter is right.
    EXPECT_EQ(PriceDialog::filter(k.typed), k.kept);
    // The hint with the least price stands only in an empty field, so seeing it proves that
    // nothing was kept.
    if (k.kept.isEmpty()) EXPECT_TRUE(h->find("От 5 ЦЮ").visible);
    else EXPECT_TRUE(fieldHolds(*h, k.kept)) << h->dumpTree().toStdString();
    if (k.feeLine.isEmpty())
      EXPECT_FALSE(h->find(QStringLiteral("Комиссия маркета 5%:"))) << "no commission line";
    else
      EXPECT_TRUE(h->find(k.feeLine)) << h->dumpTree().toStdString();
    EXPECT_EQ(h->find("Выставить").enabled, k.ok);
    // Tapped even when disabled, since a disabled button must also report nothing.
    h->tap("Выставить");
    h->settle();
    // The whole list is compared, so the tap has to report exactly once, with the price read from
    // the kept text and not from the raw typing.
    if (k.ok)
      EXPECT_EQ(oks, std::vector<qint64>{PriceDialog::price(k.kept)});
    else
      EXPECT_TRUE(oks.empty());
  }
  // Never reset in the loop, so this one check covers every row: confirming does not also report a
  // close.
  EXPECT_EQ(closes, 0);
}

TEST_F(PriceFixture, StartsFromTheAskingPriceAndReportsBothOutcomes) {
  // A negative start is treated like no price, and the hint shows instead of "-3".
  show(-3);
  EXPECT_TRUE(h->find("От 5 ЦЮ").visible);
  EXPECT_TRUE(h->find("Ракета №12"));
  EXPECT_TRUE(h->find("Цена на маркете"));

  // 5% of 250 is 12.5, which rounds up to 13 and leaves 237.
  show(250);
  EXPECT_TRUE(fieldHolds(*h, "250"));
  EXPECT_TRUE(h->find("Комиссия маркета 5%: 13 ЦЮ. Ты получишь 237 ЦЮ."));
  h->png(outDir() + "/price-dialog@2x.png");
  h->tap("Отмена");
  h->settle();
  // The close counts below add up on the same dialog: the cancel button makes 1, the dimmed screen
  // 2, a tap on the card leaves 2, and dismissing makes 3.
  EXPECT_EQ(closes, 1);
  h->tap(QPointF(20, 30));  // the dimmed screen outside the card
  h->settle();
  EXPECT_EQ(closes, 2);
  h->tap("Цена на маркете");  // inside the card: nothing
  h->settle();
  EXPECT_EQ(closes, 2);
  h->dismiss();
  EXPECT_EQ(closes, 3);
  EXPECT_TRUE(oks.empty());

  // A start below the least price is shown as it is, not raised to 5, but it cannot be confirmed.
  show(1, 1);
  EXPECT_TRUE(fieldHolds(*h, "1"));
  EXPECT_FALSE(h->find("Выставить").enabled);
  h->png(outDir() + "/price-dialog-low@1x.png");

  // The commission line wraps between words, never inside "1 425".
  show(28500);
  const auto fee = h->find("Комиссия маркета 5%: 1 425 ЦЮ. Ты получишь 27 075 ЦЮ.");
  // Has to stop the test when the line is missing, because its frame is read next.
  ASSERT_TRUE(fee);
  EXPECT_GT(fee.frame.height(), 20) << "two lines";
  h->png(outDir() + "/price-dialog-thousands@2x.png");
}

// Every confirmation card by the keys: Return (and the keypad's Enter)
// does the main action, Esc cancels, and Return on "Отмена" reached with
// Tab cancels rather than confirms; Space taps the button the ring is on.
TEST(CardKeys, ReturnConfirmsEscCancelsAndTheRingsButtonTakesReturn) {
  using Make = std::function<ui::View(std::function<void()> ok, std::function<void()> cancel)>;
  // Gives both cards the same two callbacks, so that one key table serves them. The sale price
  // card reports a price, which its adapter drops, and both cards take the cancel callback before
  // the confirming one.
  const struct Card {
    const char* name;
    Make make;
  } cards[] = {
      {"sale price", [](auto ok, auto cancel) { return ui::View(PriceDialog{250, QStringLiteral("Ракета №12"), cancel, [ok](qint64) { ok(); }}); }},
      {"confirmation", [](auto ok, auto cancel) { return ui::View(shell::ConfirmDialog{QStringLiteral("Удалить альбом?"), QStringLiteral("Удалить"), cancel, ok}); }},
  };
  // How to reach "Отмена" first: Tab until the ring is on it.
  auto toCancel = [](ui::Harness& h) {
    // The bound on Tab presses turns an unreachable button into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 6; ++i) {
      h.key(Qt::Key_Tab);
      h.settle();
      // There may be no focused control yet, hence the null check. The control is matched by
      // place: its rectangle has to hold the centre of what is found under "Отмена".
      ui::Node* on = h.tree().controlFocus();
      if (on && on->globalRect().contains(h.find(QStringLiteral("Отмена")).frame.center())) return true;
    }
    return false;
  };
  const struct Keys {
    const char* name;
    bool toCancel;  // Tab to "Отмена" first
    int key;
    Qt::KeyboardModifiers mods;
    int oks, cancels;
  } keys[] = {
      {"Return", false, Qt::Key_Return, {}, 1, 0},
      {"keypad Enter", false, Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
      {"Esc", false, Qt::Key_Escape, {}, 0, 1},
      {"Return on Отмена", true, Qt::Key_Return, {}, 0, 1},
      {"Space on Отмена", true, Qt::Key_Space, {}, 0, 1},
  };
  // Each pair of card and key gets its own harness, so focus and counts from one run cannot reach
  // the next.
  for (const Card& card : cards)
    for (const Keys& k : keys) {
      SCOPED_TRACE(std::string(card.name) + " × " + k.name);
      // Declared before the harness because the card's callbacks hold references to them; they
      // must outlive it.
      int oks = 0, cancels = 0;
      ui::Harness h(card.make([&oks] { ++oks; }, [&cancels] { ++cancels; }), testsupport::phone({.scale = 1, .safeArea = {}}));
      h.settle();
      if (k.toCancel) ASSERT_TRUE(toCancel(h)) << qPrintable(h.dumpTree());
      h.key(k.key, k.mods);
      h.settle();
      // Both counts are compared each time, so a key that fires twice, or that confirms and
      // cancels at once, fails.
      EXPECT_EQ(oks, k.oks);
      EXPECT_EQ(cancels, k.cancels);
    }
}

TEST(TilePill, FirstRuleThatHoldsDecides) {
  struct Case {
    const char* name;
    const char* json;
    QString text;  // empty: no pill
    QColor color;
  };
  // The order is worn, then a sale price above zero, then upgradable, then limited. The first row
  // meets three rules and still reads "надет". A "u" record takes the limited pill away, but a "u"
  // of another kind does not, and numbers or flags sent as text count as well.
  const std::vector<Case> cases = {
      {"worn and on sale", R"({"worn":true,"sale":500,"can_up":true})", "надет", P::green()},
      {"on sale and upgradable", R"({"sale":1500,"can_up":true,"limited":true})", "1 500 ЦЮ", P::warn()},
      {"price as text", R"({"sale":"7"})", "7 ЦЮ", P::warn()},
      {"upgradable", R"({"can_up":true,"limited":true})", "улучшить", P::blue()},
      {"limited, not upgraded", R"({"limited":true})", "лимит", P::muted()},
      {"limited, upgraded", R"({"limited":true,"u":{"n":3}})", "", {}},
      {"negative sale", R"({"sale":-5})", "", {}},
      {"zero sale, limited", R"({"sale":0,"limited":"1"})", "лимит", P::muted()},
      {"nothing", R"({})", "", {}},
      {"\"u\" not a record", R"({"limited":true,"u":"x"})", "лимит", P::muted()},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto p = tilePill(HeldGift::parse(rec(k.json)));
    if (k.text.isEmpty()) {
      EXPECT_FALSE(p);
    } else {
      // Stops here when there is no pill, since the lines below read through it.
      ASSERT_TRUE(p);
      EXPECT_EQ(p->text, k.text);
      EXPECT_EQ(p->color, k.color);
    }
  }
}

// The shop's document as the service may spoil it: a field of another kind,
// missing or out of range reads as the sheet's neutral value, never as a
// length that cuts the message wrongly or a price that wraps.
TEST(ShopRecords, SpoiltDocumentsReadAsNeutralValues) {
  struct Case {
    const char* name;
    const char* json;
    qsizetype items;
    // No value means the length was not sent or was null, which is kept apart from a sent length
    // that reads as 0.
    std::optional<int> msgLen;
    qint64 firstPrice;  // of the first item, when there is one
    bool firstLimited;
  };
  // Lengths are held between 0 and 1 << 20, that is 1 048 576: -7 gives 0 and 1e300 gives the cap.
  // A price too big for 64 bits reads as 0, while the same gift's limit is still read. Entries of
  // a list that are not records are skipped, so four entries with one record give one item.
  const std::vector<Case> cases = {
      {"nothing", R"({})", 0, std::nullopt, 0, false},
      {"items not a list", R"({"items":{"id":"a"},"msg_len":5})", 0, 5, 0, false},
      {"records only", R"({"items":[1,"x",null,{"id":"a","price":"40"}]})", 1, std::nullopt, 40, false},
      {"negative length", R"({"items":[],"msg_len":-7})", 0, 0, 0, false},
      {"huge length", R"({"msg_len":1e300})", 0, 1 << 20, 0, false},
      {"length past the cap", R"({"msg_len":99999999})", 0, 1 << 20, 0, false},
      {"length as text", R"({"msg_len":"12"})", 0, 12, 0, false},
      {"length null", R"({"msg_len":null})", 0, std::nullopt, 0, false},
      {"price past 64 bits", R"({"items":[{"price":"99999999999999999999","limit":3}]})", 1, std::nullopt, 0, true},
      {"limit of another kind", R"({"items":[{"price":5,"limit":[3]}]})", 1, std::nullopt, 5, false},
      {"limit zero", R"({"items":[{"price":5,"limit":0,"left":9}]})", 1, std::nullopt, 5, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const ShopDoc d = ShopDoc::parse(rec(k.json));
    ASSERT_EQ(d.items.size(), k.items);
    EXPECT_EQ(d.msgLen, k.msgLen);
    if (!d.items.isEmpty()) {
      EXPECT_EQ(d.items.front().price, k.firstPrice);
      EXPECT_EQ(d.items.front().limited(), k.firstLimited);
    }
  }
  // The total never adds an upgrade to an unlimited gift.
  const ShopItem plain = ShopItem::parse(rec(R"({"price":10,"up_price":500,"limit":0})"));
  // The upgrade is asked for, but a limit of 0 means unlimited, so 500 is not added. With the
  // limit "20" below, 10 and 500 make 510.
  EXPECT_EQ(GiftShop::total(plain, true), 10);
  const ShopItem lim = ShopItem::parse(rec(R"({"price":10,"up_price":500,"limit":"20","soldout":"true"})"));
  EXPECT_EQ(GiftShop::total(lim, true), 510);
  EXPECT_TRUE(lim.soldout);
}

// A held gift's giver and upgrade are told by nested records: anything else
// there means no giver (the tile shows "?") and not upgraded.
TEST(HeldRecords, NestedRecordsOfAnotherKind) {
  struct Case {
    const char* name;
    const char* json;
    bool hasFrom, upgraded;
    qint64 id;
  };
  // An empty record still counts as a giver, for it is the kind that decides and not the content.
  // A missing id reads as 0, and a fraction is cut rather than rounded: 7.9 gives 7.
  const std::vector<Case> cases = {
      {"both records", R"({"id":4,"from":{"pub":"k","nick":"Аня"},"u":{"n":1}})", true, true, 4},
      {"from a text", R"({"id":"4","from":"k","u":"x"})", false, false, 4},
      {"from null", R"({"from":null,"u":null})", false, false, 0},
      {"from a list", R"({"from":[{"pub":"k"}],"u":[]})", false, false, 0},
      {"empty giver", R"({"from":{}})", true, false, 0},
      {"id a fraction", R"({"id":7.9})", false, false, 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const HeldGift x = HeldGift::parse(rec(k.json));
    EXPECT_EQ(x.hasFrom, k.hasFrom);
    EXPECT_EQ(x.upgraded, k.upgraded);
    EXPECT_EQ(x.id, k.id);
  }
  // The text between the two gifts is dropped without leaving a gap, so the gift with id 2 stands
  // at index 1. A count that is no number reads as 0.
  const HeldList l = HeldList::parse(rec(R"({"items":[{"id":1},"x",{"id":2}],"count":"x"})"));
  ASSERT_EQ(l.items.size(), 2);
  EXPECT_EQ(l.items[1].id, 2);
  EXPECT_EQ(l.count, 0);
}

// What the shop and a person's gifts are shown by: a document without its
// list, its balance or its count is none at all, and a gift without its id,
// its name or a price that is a number is left out, never offered or shown
// at a price that was not sent.
TEST(ShopRecords, DocumentsAndGiftsThatCannotBeShown) {
  // Only the members, without braces, to be put inside a list entry by the rows below.
  const char* gift = R"("id":"rose","name":"Роза","price":25)";
  struct Case {
    const char* name;
    std::string json;
    int items;  // -1: no document
  };
  // Here read is stricter than parse: it may return no document at all. One bad gift costs only
  // itself, so the row with a null price still keeps its second gift. An upgrade price may be
  // absent, but one that is sent and is no number drops the gift.
  const std::vector<Case> shop = {
      {"whole", std::string(R"({"balance":100,"items":[{)") + gift + "}]}", 1},
      {"a balance as text", std::string(R"({"balance":"100","items":[{)") + gift + "}]}", 1},
      {"no balance", std::string(R"({"items":[{)") + gift + "}]}", -1},
      {"a balance of words", std::string(R"({"balance":"много","items":[]})"), -1},
      {"items null", R"({"balance":1,"items":null})", -1},
      {"items a word", R"({"balance":1,"items":"нет"})", -1},
      {"a gift of no price", R"({"balance":1,"items":[{"id":"a","name":"A","price":null},{"id":"b","name":"B","price":5}]})", 1},
      {"a gift of a named price that is no number", R"({"balance":1,"items":[{"id":"a","name":"A","price":5,"up_price":"x"}]})", 0},
      {"a gift named by a number", R"({"balance":1,"items":[{"id":"a","name":12345,"price":5}]})", 0},
      {"a gift without its id", R"({"balance":1,"items":[{"name":"A","price":5}]})", 0},
  };
  for (const auto& k : shop) {
    SCOPED_TRACE(k.name);
    const auto d = ShopDoc::read(rec(k.json.c_str()));
    // Must stop on a mismatch, so that the -1 of a missing document is never compared with a
    // list's size.
    ASSERT_EQ(d.has_value(), k.items >= 0);
    if (d) EXPECT_EQ(d->items.size(), k.items);
  }
  // A null giver is an anonymous gift and is kept, while a giver that is a word drops the gift;
  // parse would have kept that one without a giver.
  const std::vector<Case> held = {
      {"whole", R"({"count":2,"items":[{"id":1,"gid":"rose"},{"id":2,"gid":"bear","from":{"pub":"k"},"sale":"40"}]})", 2},
      {"no count", R"({"items":[]})", -1},
      {"items null", R"({"count":0,"items":null})", -1},
      {"items a record", R"({"count":0,"items":{"id":1}})", -1},
      {"a gift without its id", R"({"count":1,"items":[{"gid":"rose"}]})", 0},
      {"a gift of no gift id", R"({"count":1,"items":[{"id":1,"gid":null}]})", 0},
      {"a giver that is a word", R"({"count":1,"items":[{"id":1,"gid":"rose","from":"k"}]})", 0},
      {"an asking price of words", R"({"count":1,"items":[{"id":1,"gid":"rose","sale":"дорого"}]})", 0},
      {"an anonymous gift", R"({"count":1,"items":[{"id":1,"gid":"rose","from":null}]})", 1},
  };
  for (const auto& k : held) {
    SCOPED_TRACE(k.name);
    const auto l = HeldList::read(rec(k.json.c_str()));
    ASSERT_EQ(l.has_value(), k.items >= 0);
    if (l) EXPECT_EQ(l->items.size(), k.items);
  }
}

TEST(TransferCandidates, SearchTable) {
  auto person = [](QString pub, QString name, QString handle = {}, bool bot = false) {
    core::Person p;
    p.pub = pub;
    p.name = name;
    p.handle = handle;
    p.bot = bot;
    return p;
  };
  const QList<core::Person> people = {
      person("aN8xK2pQr5Lm", "Анна Смирнова", "anna"),
      person("ME0000000001", "Я сам", "me"),
      person("bOt000000001", "Заметки", "zametki_bot", true),
      person("mK4tR7vB2nHs", "Миша", "misha"),
      person("zZ1111111111", "Зоя @работа", ""),
  };
  const QList<core::Person> remote = {
      person("MK4TR7VB2NHS", "Миша (сервер)", "misha"),  // the same person in other letter case
      person("me0000000001", "Я сам", "me"),             // the own account, other case
      person("qQ2222222222", "Анатолий", "tolik"),
      person("rR3333333333", "Ничего общего", "xyz"),   // the server's own idea of a match
  };
  // Spelt differently from both lists, which hold "ME…" and "me…", so the own account is left out
  // only if keys are compared without regard to case.
  const QString own = QStringLiteral("Me0000000001");
  // Gives the names in the order returned, so the tables check order and duplicates too. Миша is
  // in both lists under one key, and the local name has to win over "Миша (сервер)".
  auto names = [&](const QString& q) {
    QStringList out;
    for (const auto& p : TransferSheet::candidates(people, remote, q, own)) out << p.name;
    return out;
  };
  struct Case {
    const char* name;
    QString q;
    QStringList want;
  };
  // The same remote list is passed for every query, so its people have to be matched again here:
  // "nothing" finds no one although the list is not empty. A leading @ is dropped for handles, so
  // "@tol" finds "tolik", but it stays for names, so "@раб" finds "Зоя @работа".
  const std::vector<Case> cases = {
      {"empty: everyone but bots and me, list first", "", {"Анна Смирнова", "Миша", "Зоя @работа", "Анатолий", "Ничего общего"}},
      {"name", "ан", {"Анна Смирнова", "Анатолий"}},
      {"spaces and capitals", " \tАН  ", {"Анна Смирнова", "Анатолий"}},
      {"key in other case", "MK4T", {"Миша"}},
      {"handle with @", "@tol", {"Анатолий"}},
      {"@ kept for names", "@раб", {"Зоя @работа"}},
      {"@ alone matches every handle", "@", {"Анна Смирнова", "Миша", "Зоя @работа", "Анатолий", "Ничего общего"}},
      {"own account never", "я сам", {}},
      {"bots never", "замет", {}},
      {"server's non-match hidden", "nothing", {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(names(k.q), k.want);
  }
}

TEST(GiftToggleRow, TheLabelAndTheSwitchEachFlipItOnce) {
  // The binding reads and writes this variable by reference, so it stands before the harness and
  // outlives it.
  bool on = false;
  ui::Harness h(ui::View(gifts::ToggleRow{QStringLiteral("Скрыть отправителя"),
                                          ui::Binding<bool>([&] { return on; }, [&](bool v) { on = v; })}),
                testsupport::window({{390, 60}, 2}));
  h.settle();
  ASSERT_TRUE(h.tap(QStringLiteral("Скрыть отправителя")));
  h.settle();
  EXPECT_TRUE(on) << "the label flips it";
  // In a row 390 wide and 60 high this is the point (351, 30). The value is true by now, so a tap
  // handled by both the switch and the row would flip it twice and leave it true.
  ASSERT_TRUE(h.tap(QPointF(390 - 14 - 25, 30)));  // the switch itself, at the row's trailing end
  h.settle();
  EXPECT_FALSE(on) << "the switch flips it once, not once for itself and once for the row";
}
