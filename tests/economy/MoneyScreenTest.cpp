// The wallet screen over a scripted server: the card, the reward and pay
// cards, the history, receiving, and what a failed load leaves on screen.
#include "EconomyFixture.h"
#include "core/Fmt.h"
#include "economy/Wallet.h"
#include "ui/Frame.h"
#include "ui/Harness.h"
#include "core/Color.h"

namespace {

using econtest::json;

// Entry i carries the amount and the note number i + 1, stamped i minutes after the first. The
// parity of i sets the direction: i = 0 goes from p1 to me1 and is incoming, i = 1 goes the other
// way. So odd note numbers are incoming and even ones outgoing, and the tests rebuild each row's
// subtitle from its number alone.
QJsonArray manyEntries(int n) {
  QJsonArray log;
  for (int i = 0; i < n; ++i)
    log.append(QJsonObject{{"frm", i % 2 ? "me1" : "p1"}, {"to", i % 2 ? "p1" : "me1"}, {"amt", i + 1},
                           {"note", QString("запись %1").arg(i + 1)}, {"ts", 1767225600 + i * 60}});
  return log;
}

// The document the other tests start from. A test that needs another history inserts its own
// "log", which replaces this one because a JSON object holds one value per key.
QJsonObject fullWallet() {
  QJsonObject d = json(R"({"cur":"ЦЮ","me_pub":"me1","treasury":1250000,"balance":1234567,"holder":"dmitry volkov",
     "card":"2200123412345678","earn":{"on":true,"wait":10,"base":5,"n":3,"max":10,"next":8},
     "salary":{"weekly":1500,"auto":false,"next":0},"fee":2,"min":1,
     "people":[{"pub":"p1","nick":"Анна","username":"anya","city":"Питер"}]})");
  // Must stay above the 200 entries the screen shows, or the check that entry 201 is absent would
  // pass without any cut being made.
  d.insert("log", manyEntries(250));
  return d;
}

class MoneyScreenTest : public econtest::EconomyTest {};

// Every text looked for here is derived from fullWallet() or from the rating document, so a change
// to either has to be carried over to the expectations below.
TEST_F(MoneyScreenTest, LoadedWalletShowsEverything) {
  answer("/api/econ/me", fullWallet());
  answer("/api/mod/rating", json(R"({"lvl":7,"pts":2600,"to":3200,"pct":0.25,"cur":"ЦЮ"})"));
  auto& h = mount(economy::MoneyScreen{});
  h.settle();
  EXPECT_TRUE(h.find("Деньги"));
  EXPECT_TRUE(h.find("1 234 567"));
  EXPECT_TRUE(h.find("Бюджет команды: 1 250 000 ЦЮ"));
  // The document holds the name in small letters; the card turns it into capitals.
  EXPECT_TRUE(h.find("DMITRY VOLKOV"));
  EXPECT_TRUE(h.find("•• 5678"));
  EXPECT_TRUE(h.find("Как получить ЦЮ"));
  EXPECT_TRUE(h.find("1 500 ЦЮ в неделю"));
  EXPECT_TRUE(h.find("Автовыплата пока выключена"));
  EXPECT_TRUE(h.find("Уровень 7"));
  // The next level is not in the document: it is lvl + 1, here 7 + 1. The points are grouped in
  // threes like the balance.
  EXPECT_TRUE(h.find("2 600 из 3 200 ЦЮ до уровня 8"));
  EXPECT_TRUE(h.find("Входящий перевод · запись 1"));
  EXPECT_LT(named("LogRow").size(), 40u) << "history rows are built as they come into view";
  // Counted from the fixture's SetUp on, so a second refresh during the same load would show up as
  // 2.
  EXPECT_EQ(hits["/api/mod/me"], 1) << "the own account is refreshed with the wallet";
  h.png(shot("wallet"));
  h.scroll(QPointF(195, 600), -700);
  h.settle();
  h.png(shot("wallet-history"));

  // Down to the end of the history: every entry on its way, in order, each
  // row but the first with its separator, and nothing after the 200th entry.
  auto subtitle = [](int n) { return QString("%1 перевод · запись %2").arg(n % 2 ? "Входящий" : "Исходящий").arg(n); };
  // Moves on only when the entry with exactly this number is found. An entry that is skipped or
  // out of order therefore leaves it stuck, and the check for 201 after the loop fails.
  int next = 1;  // the entry to meet next
  // The bound of 200 steps only keeps a list that never ends from hanging the test; the normal way
  // out is the scroll that reports it could not move. Each step of 300 has to be short enough that
  // no row passes between two looks.
  for (int step = 0; step < 200; ++step) {
    while (h.find(subtitle(next))) ++next;
    // Only the rows now built are counted. While row 1 is among them there is one separator fewer
    // than rows; once it has been dropped, every built row brings its own, so 16 rows then mean 16
    // separators.
    EXPECT_EQ(named("Sep").size(), named("LogRow").size() - (h.find(subtitle(1)) ? 1 : 0)) << "step " << step;
    if (!h.scroll(QPointF(195, 600), -300)) break;
  }
  // Reaching 201 takes entry 200 being found and entry 201 not: had that one been built, the inner
  // loop would have stepped on to 202 or further.
  EXPECT_EQ(next, 201) << "only the first 200 entries, all of them met";
  EXPECT_TRUE(h.find(subtitle(200)).visible) << "the last row shows at the end";
  EXPECT_FALSE(h.find(subtitle(201)));
  const auto lazy = named("LazyVStack");
  ASSERT_EQ(lazy.size(), 1u);
  // The height of a lazy stack also covers rows that are not built. Comparing its bottom with the
  // last real row at the end of the scroll catches a height that has drifted from the rows over
  // 200 entries.
  EXPECT_NEAR(lazy[0].frame.bottom(), named("LogRow").back().frame.bottom(), 0.01) << "the card ends with its last row";
}

// The smallest histories, where the first row is also the last or next to it. Here all rows are
// built at once, so they can be counted exactly, unlike in the long history above.
TEST_F(MoneyScreenTest, ShortHistoriesShowEveryEntryOnce) {
  for (int n : {1, 2, 3}) {
    QJsonObject d = fullWallet();
    d.insert("log", manyEntries(n));
    answer("/api/econ/me", d);
    auto& h = remount(economy::MoneyScreen{});
    h.settle();
    // Looks for the last entry's subtitle, whose direction follows from its number: n = 2 gives an
    // outgoing transfer, n = 1 and n = 3 an incoming one.
    ASSERT_TRUE(h.scrollTo(QString("запись %1").arg(n).prepend(n % 2 ? "Входящий перевод · " : "Исходящий перевод · "),
                           QPointF(195, 600)))
        << n;
    const auto rows = named("LogRow");
    ASSERT_EQ(rows.size(), std::size_t(n));
    EXPECT_EQ(named("Sep").size(), std::size_t(n - 1)) << n << ": a separator between rows, none above the first";
    // Starts at 1 because each row is compared with the one before it; for n = 1 there is no pair
    // and the body does not run.
    for (std::size_t i = 1; i < rows.size(); ++i)
      EXPECT_NEAR(rows[i].frame.top(), rows[i - 1].frame.bottom(), 0.01) << n << ": rows follow one another";
    const auto lazy = named("LazyVStack");
    ASSERT_EQ(lazy.size(), 1u);
    EXPECT_NEAR(lazy[0].frame.bottom(), rows.back().frame.bottom(), 0.01) << n << ": the card ends with its last row";
  }
}

// Two documents with most keys left out. The first has no "log" at all and the second an empty
// one.
TEST_F(MoneyScreenTest, DefaultsOfASparseDocument) {
  answer("/api/econ/me", json(R"({"balance":0,"treasury":0,"card":"123","salary":{"weekly":0}})"));
  auto& h = mount(economy::MoneyScreen{});
  h.settle();
  EXPECT_TRUE(h.find("Бюджет команды: 0 ЦЮ")) << "the key's presence decides, not its value";
  // A number shorter than four characters is shown whole instead of being padded.
  EXPECT_TRUE(h.find("•• 123"));
  EXPECT_TRUE(h.find("Операций пока нет"));
  // A weekly sum of 0 counts as no salary, so its line is left out.
  EXPECT_FALSE(h.find("ЦЮ в неделю"));
  EXPECT_FALSE(h.find("Как получить ЦЮ"));
  answer("/api/econ/me", json(R"({"card":"","balance":0,"log":[]})"));
  auto& h2 = remount(economy::MoneyScreen{});
  h2.settle();
  EXPECT_TRUE(h2.find("Виртуальная карта"));
  // With an empty card number the dots stay and nothing follows them.
  EXPECT_TRUE(h2.find("•• "));
  h2.png(shot("wallet-empty"));
}

// A wallet that could not be loaded says why in its place, with another try;
// it never shows a card that could pass for an empty wallet.
TEST_F(MoneyScreenTest, AFailedLoadIsShownWithAnotherTry) {
  // The refusal carries a text of its own, and that text is what the screen has to show in place
  // of the wallet.
  answer("/api/econ/me", json(R"({"error":"Кошелёк временно недоступен"})"), 400);
  auto& h = mount(economy::MoneyScreen{});
  h.settle();
  EXPECT_TRUE(h.find("Кошелёк временно недоступен"));
  EXPECT_FALSE(vm->toast()) << "told in place, not besides";
  // The button belongs to the loaded wallet, so its absence stands for the whole card being absent
  // here and below.
  EXPECT_FALSE(h.find("Получить"));
  // A body that is no JSON has no text to quote, so this part asks only that the wallet stays
  // hidden and another try is offered.
  answerRaw("/api/econ/me", core::HttpResponse{.status = 500, .body = "<html>"});
  auto& h2 = remount(economy::MoneyScreen{});
  h2.settle();
  EXPECT_FALSE(h2.find("Получить"));
  ASSERT_TRUE(h2.find("Повторить"));
  // The fixture looks an answer up when the request arrives, so it has to be replaced before the
  // tap; the same mounted screen then recovers without being built again.
  answer("/api/econ/me", fullWallet());
  ASSERT_TRUE(h2.tap("Повторить"));
  h2.settle();
  EXPECT_TRUE(h2.find("Получить"));
  EXPECT_FALSE(h2.find("Повторить"));
  // This has to come last: the 401 signs the view model out, and nothing after it could load a
  // wallet.
  answer("/api/econ/me", json(R"({"error":"Нужно войти заново"})"), 401);
  auto& h3 = remount(economy::MoneyScreen{});
  h3.settle();
  EXPECT_FALSE(vm->authed()) << "a lost session ends it";
}

TEST_F(MoneyScreenTest, ReceiveDialogCopiesAndClosesWithoutReload) {
  answer("/api/econ/me", fullWallet());
  auto& h = mount(economy::MoneyScreen{});
  h.settle();
  // Taken after the first load has settled, so that the comparison at the end counts only what the
  // dialog itself asked for.
  const int loads = hits["/api/econ/me"];
  ASSERT_TRUE(h.tap("Получить"));
  h.settle();
  EXPECT_TRUE(h.find("Получить ЦЮ"));
  EXPECT_TRUE(h.find("Назови этот код: по нему коллеги переведут тебе ЦЮ"));
  EXPECT_TRUE(h.find("2200 1234 1234 5678"));
  h.png(shot("receive"));
  // Both buttons bear the same text, so they are told apart by their order: the first copies the
  // account's key, the second the card number.
  auto copies = h.findAll([](const ui::Node& n) { return n.elem && n.elem->text() == "Копировать"; });
  ASSERT_EQ(copies.size(), 2u);
  ASSERT_TRUE(h.tap(copies[1]));
  h.settle();
  // The dialog shows the number in groups of four, so copying the text on display would bring the
  // spaces along.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "2200123412345678") << "copied whole, not grouped";
  EXPECT_EQ(vm->toast(), std::optional<QString>("Скопировано"));
  ASSERT_TRUE(h.tap(copies[0]));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "me1");
  ASSERT_TRUE(h.tap("Закрыть"));
  h.settle();
  EXPECT_FALSE(h.find("Получить ЦЮ"));
  EXPECT_EQ(hits["/api/econ/me"], loads) << "receiving reloads nothing";
}

}  // namespace

namespace {

// Mounts the card by itself with values given directly, so no wallet document is needed.
class BankCardTest : public econtest::EconomyTest {};

TEST_F(BankCardTest, LongValuesStayOnOneLine) {
  struct Case {
    qint64 balance;
    const char* cur;
    const char* holder;
    const char* last4;
  };
  // From nothing at all to the longest values. The third row's last4 is four emoji, each two
  // UTF-16 units and four UTF-8 bytes long, so cutting by either count would split or lose one.
  // The fourth row's holder has no space to break at.
  const Case cases[] = {
      {0, "ЦЮ", "", ""},
      {7, "Ц", "a", "1"},
      {999999999, "ЦЮЦЮЦЮЦЮЦЮ", "Константинопольский-Преображенский Александр", "🙂🙂🙂🙂"},
      {1234567, "ЦЮ", "ОченьДлинноеИмяБезПробеловКотороеНеПомещаетсяВСтроку", "5678"},
      {999999999, "ЦЮ", "Анна", "0001"},
  };
  int i = 0;
  for (const auto& c : cases) {
    auto& h = remount(ui::View(economy::BankCard{c.balance, c.cur, "Виртуальная карта", c.holder, c.last4, {}})
                          .padding(ui::Horizontal, 14));
    h.settle();
    const auto card = named("BankCard");
    ASSERT_EQ(card.size(), 1u);
    // The height is fixed, whatever the texts inside need.
    EXPECT_EQ(card[0].frame.height(), 200);
    const auto figure = h.find(core::Fmt::n(c.balance));
    ASSERT_TRUE(figure) << c.balance;
    EXPECT_LT(figure.frame.height(), 60) << c.balance << ": one line, shrunk rather than wrapped";
    EXPECT_EQ(figure.text, core::Fmt::n(c.balance)) << "the sum is never cut";
    EXPECT_LE(figure.frame.right(), card[0].frame.right()) << c.balance;
    EXPECT_TRUE(h.find("•• " + QString::fromUtf8(c.last4)));
    // The figure's line never runs under the scan button.
    const auto scan = h.findId(ui::Key(QStringLiteral("scan")));
    const auto cur = h.find(QString::fromUtf8(c.cur));
    ASSERT_TRUE(scan && cur);
    // QString::size() counts UTF-16 units: "ЦЮ" is 2 and must be shown whole, while the ten-letter
    // label is exempt and may be shortened to make room for the sum.
    if (QString::fromUtf8(c.cur).size() <= 2) EXPECT_EQ(cur.text, QString::fromUtf8(c.cur)) << "a short label is never cut";
    // Either the sum or the label may reach further right, so the larger edge is taken. It must
    // stop 8 points short of the button; the 0.01 allows for rounding in the layout.
    EXPECT_LE(std::max(figure.frame.right(), cur.frame.right()), scan.frame.left() - 8 + 0.01) << c.cur;
    // Tests the first byte, so a case with an empty holder skips the block.
    if (*c.holder) {
      const auto holder = h.find(QString::fromUtf8(c.holder).toUpper());
      ASSERT_TRUE(holder) << c.holder;
      EXPECT_LT(holder.frame.height(), 20) << c.holder << ": one line";
    }
    // The temporary std::string lives until the end of the whole statement, so the pointer from
    // c_str() stays valid while shot() reads it. The pictures are named card-0 to card-4.
    h.png(shot(("card-" + std::to_string(i++)).c_str()));
  }
}

// The card's ground comes cut to its rounded outline, so the card is painted
// without a layer for its clip; its corners still show what lies under it.
TEST_F(BankCardTest, CardPaintsWithoutAClipLayerAndKeepsItsCorners) {
  // The counter is not tied to one harness, so only its growth over this test says anything.
  const quint64 before = ui::clipLayersMade();
  auto& h = remount(ui::View(economy::BankCard{12450, "ЦЮ", "Виртуальная карта", "Анна", "0001", {}})
                        .padding(ui::Horizontal, 14));
  h.settle();
  const auto card = named("BankCard");
  ASSERT_EQ(card.size(), 1u);
  // The picture has to be taken before the counter is read again, since layers are made while
  // painting.
  const QImage img = h.image();
  EXPECT_EQ(ui::clipLayersMade(), before) << "the card needs no clip layer";
  // Frames are in points and the image in pixels. At a ratio of 2 the point (2, 100) is the pixel
  // (4, 200), which is why at() multiplies both coordinates.
  const double k = img.devicePixelRatio();
  const QRectF r = card[0].frame;
  auto at = [&](double x, double y) { return img.pixelColor(int(x * k), int(y * k)); };
  // The card is padded by 14 points on each side, so x = 2 lies left of it.
  const QColor outside = at(2, r.center().y());  // the window's ground beside the card
  // In a QRectF the right edge is x + width, just past the last point of the card, and the bottom
  // likewise. Without the step back by 1 those samples would lie outside the card and match the
  // ground even if its corners were square.
  for (const QPointF corner : {r.topLeft(), r.topRight() - QPointF(1, 0), r.bottomLeft() - QPointF(0, 1),
                               r.bottomRight() - QPointF(1, 1)})
    EXPECT_EQ(at(corner.x(), corner.y()), outside) << corner.x() << "," << corner.y() << ": the corner is cut";
  // 30 points in and halfway down the 200-point height, well away from the rounded corners.
  const QColor inside = at(r.left() + 30, r.top() + 100);
  EXPECT_GT(inside.blue(), 200) << "the card's blue ground";
  EXPECT_NE(inside, outside);
}

}  // namespace
