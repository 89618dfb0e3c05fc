// The subscription page, its nickname style editor, the banner and buying
// ЦЮ, over a scripted server and a picker the test fills; and the helpers
// they share.
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include "EconomyFixture.h"
#include "core/Intent.h"
#include "economy/Velto.h"
#include "support/Rid.h"
#include "support/FakeMedia.h"
#include "support/Loop.h"
#include "support/BytesRead.h"

namespace {

using econtest::json;
using economy::TsyuBuyScreen;
using economy::VeltoScreen;

// A plain red picture, or a fully transparent one with alpha set, encoded as PNG bytes the way a
// picked file would hold them.
QByteArray png(int w, int h, bool alpha = false) {
  QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  img.fill(alpha ? QColor(0, 0, 0, 0) : QColor(Qt::red));
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return out;
}

using testsupport::bytesRead;

TEST(VeltoHelpers, ChunksNumbersAndDates) {
  using economy::vxChunks;
  // The last group takes what is left: seven in fives give five and two. Eight in fours below come
  // out even, and no empty group follows.
  EXPECT_EQ(vxChunks(QList<int>{1, 2, 3, 4, 5, 6, 7}, 5), (QList<QList<int>>{{1, 2, 3, 4, 5}, {6, 7}}));
  EXPECT_EQ(vxChunks(QList<int>{1, 2, 3, 4, 5, 6, 7, 8}, 4), (QList<QList<int>>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
  EXPECT_TRUE(vxChunks(QList<int>{}, 2).isEmpty());

  // The lengths around each new group matter most: 999 has no space and 1000 has one. In -100 the
  // sign must not count as a digit, or a space would follow it.
  const std::pair<qint64, const char*> numbers[] = {
      {0, "0"},         {5, "5"},           {999, "999"},         {1000, "1 000"},          {1990, "1 990"},
      {12000, "12 000"}, {19900, "19 900"}, {100000, "100 000"}, {1234567, "1 234 567"}, {-100, "-100"},
      {1000000000, "1 000 000 000"},
  };
  // Two separate functions are held to one table, so a change to one has to be made in the other.
  for (auto [v, text] : numbers) {
    EXPECT_EQ(TsyuBuyScreen::n(v), QString::fromUtf8(text)) << v;
    EXPECT_EQ(VeltoScreen::spaced(v), QString::fromUtf8(text)) << v << ": grouped in threes at every length";
  }
  // Noon in local time, so the date reads the same in whatever time zone the test runs.
  const qint64 march5 = QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch();
  EXPECT_EQ(VeltoScreen::dateText(march5), "5 марта 2026");

  // Each plan falls back by itself: a document that prices only "m" leaves "y" at 1990. A plan
  // that is present but has no "rub" is 0, not the default.
  EXPECT_EQ(VeltoScreen::price(core::Rec(), "m"), 199);
  EXPECT_EQ(VeltoScreen::price(core::Rec(), "y"), 1990);
  EXPECT_EQ(VeltoScreen::price(core::Rec(json(R"({"plans":{"m":{"rub":249}}})")), "m"), 249);
  EXPECT_EQ(VeltoScreen::price(core::Rec(json(R"({"plans":{"m":{"rub":249}}})")), "y"), 1990);
  EXPECT_EQ(VeltoScreen::price(core::Rec(json(R"({"plans":{"y":{}}})")), "y"), 0);

  // The bonus is what the pack gives beyond its price, in percent of the price: 125 for 100 is 25,
  // and 99 for 100 is -1. A price of 0 gives 0, as there is nothing to divide by.
  const std::pair<const char*, qint64> bonuses[] = {
      {R"({"rub":100,"tsyu":125})", 25}, {R"({"rub":100,"tsyu":101})", 1}, {R"({"rub":100,"tsyu":100})", 0},
      {R"({"rub":100,"tsyu":99})", -1},  {R"({"rub":0,"tsyu":50})", 0},
      // Amounts past 64 bits read as the largest number, and show no bonus.
      {R"({"rub":1,"tsyu":1e30})", 0},   {R"({"rub":1e30,"tsyu":5})", -100},
  };
  for (auto [pack, b] : bonuses) EXPECT_EQ(TsyuBuyScreen::bonus(economy::TsyuPack::parse(core::Rec(json(pack)))), b) << pack;
}

TEST(VeltoHelpers, ScreenshotsAreScaledDownOnly) {
  struct Case {
    int w, h, ow, oh;
  };
  // The longer side is brought down to 1600 and the other follows: 3200×1000 is halved, and
  // 1000×4000 is ruled by its height and becomes 400×1600. 800×600 stays as it is. For 1601×3 the
  // short side comes to 2.998 and must round to 3, not drop to 2.
  const Case cases[] = {{3200, 1000, 1600, 500}, {800, 600, 800, 600}, {1601, 3, 1600, 3}, {1000, 4000, 400, 1600}};
  for (const auto& c : cases) {
    auto jpeg = economy::shotJpeg(png(c.w, c.h));
    ASSERT_TRUE(jpeg) << c.w;
    QImage out;
    ASSERT_TRUE(out.loadFromData(*jpeg, "JPEG"));
    EXPECT_EQ(out.size(), QSize(c.ow, c.oh)) << c.w << "x" << c.h;
  }
  {
    // A large real photo: more than a picture may take decoded whole.
    QImage big(8000, 8000, QImage::Format_RGB888);
    // Three bytes a pixel make 192 000 000 bytes, so the allocation itself may fail and is checked
    // before it is filled.
    ASSERT_FALSE(big.isNull());
    big.fill(QColor(30, 120, 200));
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    ASSERT_TRUE(big.save(&b, "JPEG"));
    // Lets go of the pixels before the call, so the source and the decoded copy are not held at
    // the same time.
    big = QImage();
    auto shot = economy::shotJpeg(jpeg);
    ASSERT_TRUE(shot) << "8000×8000";
    EXPECT_EQ(QImage::fromData(*shot, "JPEG").size(), QSize(1600, 1600));
  }
  // JPEG has no alpha channel, so transparency has to be resolved before encoding.
  EXPECT_TRUE(economy::shotJpeg(png(40, 30, true))) << "transparent pictures are made opaque";
  // Bytes that are no picture, and no bytes at all, give an empty result and not an empty JPEG.
  EXPECT_FALSE(economy::shotJpeg("not an image"));
  EXPECT_FALSE(economy::shotJpeg(QByteArray()));
}

class VeltoTest : public econtest::EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    // The file chooser hands over pickPath when set, else a file holding
    // nextPick's bytes (one that is not there when it has none), or nothing
    // when the user closed it.
    picker = platform::FakePicker::from([this](int, platform::Picker::Done done) {
      // The order decides: a closed chooser wins over everything, then pickPath, and only then the
      // bytes of nextPick.
      if (!nextPick.chosen) return done({});
      if (!pickPath.isEmpty()) return done({pickPath});
      // The counter goes up with each such pick, so no file is written over by a later one.
      // Without bytes the path is still handed over, but nothing exists there and reading it
      // fails.
      const QString path = files.filePath(QString::number(++picks));
      if (nextPick.bytes) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(*nextPick.bytes) == nextPick.bytes->size());
      }
      done({path});
    });
    // The screens take the picker from the registry, so it is set here, before any test mounts
    // one.
    registry.services.picker = picker;
  }
  // Taps the picker and runs until the screenshot's preparation (on another
  // thread) and upload are over: every way it ends tells something, except
  // a closed picker, which ends on the event loop without a thread.
  void attach() {
    // An earlier toast would satisfy the wait below at once, before this upload had even begun.
    vm->toast = std::nullopt;
    ASSERT_TRUE(tapDown("Приложить скриншот оплаты"));
    // Nothing will be told, so there is no toast to wait for; a few turns of the loop let the
    // empty answer arrive.
    if (!nextPick.chosen) {
      for (int i = 0; i < 5; ++i) {
        h->advance(10);
        h->settle();
      }
      return;
    }
    // The picture is prepared on a real thread, which the harness's clock does not drive, so the
    // wait runs in real time and moves that clock in small steps. The toast's own timer lives on
    // the same clock, and large steps could run it out before it was seen.
    testsupport::waitFor([&] { return vm->toast().has_value(); }, 30'000, [&] {
      h->advance(10);
      h->settle();
    });
    h->settle();
  }
  bool busyShown() { return bool(h->find("Отправляю…")); }
  // The choice an upload was sent for: its query without the request id,
  // which every payment screenshot carries.
  static QString choice(const core::HttpRequest& r) {
    // A copy of the query, so "plan=y" with an id attached comes back as "plan=y" and can be
    // compared exactly.
    QUrlQuery q(r.url);
    EXPECT_FALSE(q.queryItemValue("rid").isEmpty()) << "a payment carries its request id";
    q.removeAllQueryItems("rid");
    return q.query();
  }
  // Gives whole requests, not JSON as posted() does, because the body is a JPEG and the choice
  // travels in the address.
  std::vector<core::HttpRequest> uploads(const QString& path) {
    std::vector<core::HttpRequest> out;
    for (const auto& r : fake->requests())
      if (r.url.path() == path && r.method == "POST") out.push_back(r);
    return out;
  }
  // Wider than the limit, so the upload also shows the scaling: 3200×1000 has to arrive as
  // 1600×500.
  economy::Picked nextPick{true, png(3200, 1000)};
  QString pickPath;
  QTemporaryDir files;
  int picks = 0;
  std::shared_ptr<platform::FakePicker> picker;
};

// The colours end with an entry that is no colour, which the page must get past. The saved style's
// second colour is not on the list, yet has to survive a save.
QJsonObject subscribed() {
  return json(R"({"on":true,"until":1772712000,"pub":"ID-777","donate_url":"https://pay.example/donate",
     "colors":["#6CB0FF","#FF8FB1","#B388FF","#7CFFB2","#FFD36B","#FF7A59","#6BE3FF","#E6E8EE","nonsense"],
     "icons":["star","crown","shield","bolt","gem","rocket","heart","flame"],
     "nc":{"c":"#FF8FB1","c2":"#000000","st":"grad","glow":true,"ic":"heart"}})");
}

TEST_F(VeltoTest, NotSubscribed) {
  answer("/api/mod/velto", json(R"({"on":false,"pub":"ID-777","donate_url":"https://pay.example/donate"})"));
  auto& h = mount(VeltoScreen{});
  h.settle();
  EXPECT_TRUE(h.find("Серебряная звезда, свой стиль ника и скидки на ЦЮ"));
  EXPECT_FALSE(h.find("Velto включён"));
  EXPECT_FALSE(h.find("МОЙ НИК"));
  EXPECT_TRUE(h.find("ПОДКЛЮЧИТЬ"));
  // Counts every place that bears the label, so adding or finishing one of the announced features
  // changes this number.
  EXPECT_EQ(h.findAll("скоро").size(), 13u);
  EXPECT_EQ(named("VeltoScreen").size(), 1u);
  EXPECT_TRUE(h.find("199 ₽"));
  EXPECT_TRUE(h.find("1 990 ₽"));
  EXPECT_TRUE(h.find("Оплатить 199 ₽"));
  h.png(shot("velto-off"));
  // Choosing the other plan has to change the button and the three steps together; both are
  // checked below.
  ASSERT_TRUE(tapDown("1 990 ₽"));
  h.settle();
  ASSERT_TRUE(h.find("Оплатить 1990 ₽")) << "plain digits in the button";
  EXPECT_TRUE(h.find("1. Оплати 1990 ₽ по ссылке. В комментарии напиши свой ID: ID-777\n2. Вернись сюда и приложи "
                     "скриншот оплаты\n3. Мы проверим вручную и включим Velto"));
  ASSERT_TRUE(tapDown("Оплатить 1990 ₽"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl("https://pay.example/donate"));
  ASSERT_TRUE(tapDown("Скопировать ID ID-777"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "ID-777");
  EXPECT_EQ(vm->toast(), std::optional<QString>("ID скопирован"));
  EXPECT_GE(hits["/api/mod/me"], 1) << "the own account follows the page";

  // Addresses with other schemes, a text that is no address and an empty one. The document gives
  // no other data, so the button shows the default 199.
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "не ссылка", ""}) {
    answer("/api/mod/velto", QJsonObject{{"donate_url", bad}});
    auto& h2 = remount(VeltoScreen{});
    h2.settle();
    ASSERT_TRUE(tapDown("Оплатить 199 ₽"));
    // Still the one address opened before the loop; any of these getting through would make it
    // two.
    EXPECT_EQ(opened.size(), 1u) << bad << ": only web pages open";
  }
}

TEST_F(VeltoTest, SubscribedWithTheEditor) {
  answer("/api/mod/velto", subscribed());
  // The account is set before mounting, so its nick is there for the preview from the start.
  core::Me me;
  me.pub = "me1";
  me.nick = "Дима";
  vm->me = me;
  auto& h = mount(VeltoScreen{});
  h.settle();
  // Put through dateText() and not written out, because the day of a fixed timestamp depends on
  // the local time zone.
  EXPECT_TRUE(h.find("Подписка активна до " + VeltoScreen::dateText(1772712000)));
  EXPECT_TRUE(h.find("Velto включён"));
  EXPECT_TRUE(h.find("МОЙ НИК"));
  EXPECT_TRUE(h.find("ПРОДЛИТЬ ПОДПИСКУ"));
  EXPECT_TRUE(h.find("Продлить 199 ₽"));
  EXPECT_TRUE(h.find("Дима"));
  h.png(shot("velto-on"));

  answer("/api/mod/profile", json(R"({"ok":true})"));
  // The button may lie below the window, so it is scrolled to each time. The assertion leaves only
  // the lambda; the counts after it catch a save that did not happen.
  auto save = [&] {
    ASSERT_TRUE(tapDown("Сохранить ник"));
    h.settle();
  };
  save();
  ASSERT_EQ(posted("/api/mod/profile").size(), 1u);
  // The request id differs on each save and is taken out before the comparison.
  EXPECT_EQ(testsupport::withoutRid(posted("/api/mod/profile")[0]),
            json(R"({"nickc":{"c":"#FF8FB1","c2":"#000000","st":"grad","glow":true,"ic":"heart"}})"))
      << "the loaded style goes back as it was";
  EXPECT_EQ(vm->toast(), std::optional<QString>("Ник обновлён"));

  // No colour, glow off, another icon.
  ASSERT_TRUE(h.tap(h.findId("swatch:")));
  // A switch, not a setting: the loaded style has the glow on, so one tap turns it off.
  ASSERT_TRUE(h.tap(h.findId("glow")));
  ASSERT_TRUE(h.tap(h.findId("icon:crown")));
  h.settle();
  h.png(shot("velto-editor-edited"));
  save();
  save();
  // One save before the edits and two after them, even though the last one changes nothing.
  ASSERT_EQ(posted("/api/mod/profile").size(), 3u) << "nothing stops a second save";
  // Only the three edited keys differ from the loaded style; c2 and st go back untouched.
  EXPECT_EQ(testsupport::withoutRid(posted("/api/mod/profile")[2]),
            json(R"({"nickc":{"c":"","c2":"#000000","st":"grad","glow":false,"ic":"crown"}})"));

  // From here on only the answer changes, while the editor stays mounted. The 401 comes last
  // because it ends the session.
  answer("/api/mod/profile", json(R"({"error":"Неверный цвет"})"), 400);
  save();
  EXPECT_EQ(vm->toast(), std::optional<QString>("Неверный цвет")) << "a refused save is shown";
  answerRaw("/api/mod/profile", core::HttpResponse::lost());
  save();
  // Sent once, a save whose answer was lost may have gone through.
  EXPECT_EQ(vm->toast(), std::optional<QString>(core::lostAnswerText())) << "a failed save is shown too";
  answer("/api/mod/profile", json(R"({"error":"Нужно войти заново"})"), 401);
  save();
  EXPECT_FALSE(vm->authed()) << "a lost session ends it";
}

TEST_F(VeltoTest, EditorDefaultsAndGrids) {
  QJsonObject d = subscribed();
  d.remove("nc");
  // The document still has its "until" date; "forever" takes precedence over it.
  d["forever"] = true;
  answer("/api/mod/velto", d);
  // Both this and the failing answer below are needed: the fixture's own answer would otherwise
  // bring in an account and its nick.
  vm->me = std::nullopt;
  answerRaw("/api/mod/me", core::HttpResponse::answer(500, "<html>"));  // the reload fails quietly
  auto& h = mount(VeltoScreen{});
  h.settle();
  EXPECT_TRUE(h.find("Подписка активна навсегда"));
  EXPECT_TRUE(h.find("Ник")) << "no own account yet";
  answer("/api/mod/profile", json(R"({"ok":true})"));
  ASSERT_TRUE(tapDown("Сохранить ник"));
  h.settle();
  // Without a saved style every part goes out empty or off except the icon, which is "star".
  EXPECT_EQ(testsupport::withoutRid(posted("/api/mod/profile").at(0)),
            json(R"({"nickc":{"c":"","c2":"","st":"","glow":false,"ic":"star"}})"));
  h.png(shot("velto-editor"));
}

TEST_F(VeltoTest, PaymentStatesAndTheScreenshot) {
  struct Case {
    const char* status;
    bool pending, bad;
  };
  // Only "pending" hides the button and only "no" brings the note about a payment that was not
  // found. An empty status and one the page has no note for leave it as if nothing had been paid.
  const Case cases[] = {{"pending", true, false}, {"no", false, true}, {"", false, false}, {"done", false, false}};
  for (const auto& c : cases) {
    answer("/api/mod/velto", QJsonObject{{"pay", QJsonObject{{"status", c.status}}}});
    auto& h = remount(VeltoScreen{});
    h.settle();
    EXPECT_EQ(bool(h.find("Заявка на проверке. Обычно подтверждаем в течение нескольких часов, Velto включится сам.")),
              c.pending)
        << c.status;
    EXPECT_EQ(bool(h.find("Прошлый платёж не нашли. Проверь, что в комментарии указан твой ID, и приложи скриншот ещё раз.")),
              c.bad)
        << c.status;
    EXPECT_EQ(bool(h.find("Приложить скриншот оплаты")), !c.pending) << c.status;
    if (c.bad) h.png(shot("velto-not-found"));
  }
  // Picked, prepared, sent with the plan chosen; the page turns to the note.
  answer("/api/mod/velto/pay", json(R"({"ok":true})"));
  // Goes on with the page of the last case, "done", which still offers the button. The yearly plan
  // is picked so that the upload cannot pass with the default one.
  ASSERT_TRUE(tapDown("1 990 ₽"));
  attach();
  auto ups = uploads("/api/mod/velto/pay");
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(choice(ups[0]), "plan=y");
  EXPECT_EQ(ups[0].header("Content-Type"), "image/jpeg");
  QImage sent;
  ASSERT_TRUE(sent.loadFromData(ups[0].body, "JPEG"));
  EXPECT_EQ(sent.size(), QSize(1600, 500));
  // The scripted document still says "done", so this note can only come from the upload's own
  // success.
  EXPECT_TRUE(h->find("Заявка на проверке. Обычно подтверждаем в течение нескольких часов, Velto включится сам."));
  EXPECT_EQ(vm->toast(), std::optional<QString>("Скриншот отправлен на проверку"));
  h->png(shot("velto-pending"));
}

TEST_F(VeltoTest, ScreenshotFailures) {
  answer("/api/mod/velto", QJsonObject{{"on", false}});
  auto& h = mount(VeltoScreen{});
  h.settle();
  nextPick = {false, std::nullopt};  // the picker closed
  attach();
  EXPECT_FALSE(vm->toast().has_value());
  // First a path with no file behind it, then a file whose bytes are no picture; the user is told
  // the same for both.
  for (auto bytes : {std::optional<QByteArray>(), std::optional<QByteArray>("GIF? no")}) {
    nextPick = {true, bytes};
    attach();
    EXPECT_EQ(vm->toast(), std::optional<QString>("Не удалось прочитать картинку"));
  }
  {
    // 1 ГБ named as a picture, holes but for a JPEG start: refused by its
    // size, without being read.
    QFile f(files.filePath("huge.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Real JPEG leading bytes, so that the name and the start both look right and the size is left
    // as the reason to refuse.
    f.write("\xFF\xD8\xFF\xE0");
    // Makes the file 2^30 bytes long after only four have been written.
    ASSERT_TRUE(f.resize(1LL << 30));
    f.close();
    pickPath = f.fileName();
    nextPick = {true, std::nullopt};
    // The reads are counted as a difference around this one pick. The assertion makes sure there
    // is a usable count to start from.
    const qint64 before = bytesRead();
    ASSERT_GE(before, 0);
    attach();
    EXPECT_EQ(vm->toast(), std::optional<QString>("Не удалось прочитать картинку"));
    // Less than 1 MiB out of 1 GiB, which leaves room for whatever else is read meanwhile.
    EXPECT_LT(bytesRead() - before, 1 << 20) << "the file was read";
    // A path that is set wins over nextPick's bytes, so the picks below would still get the huge
    // file.
    pickPath.clear();
  }
  EXPECT_TRUE(uploads("/api/mod/velto/pay").empty()) << "nothing sent";
  nextPick = {true, png(100, 100)};
  answer("/api/mod/velto/pay", json(R"({"error":"Нужен скриншот оплаты"})"), 400);
  attach();
  EXPECT_EQ(vm->toast(), std::optional<QString>("Нужен скриншот оплаты"));
  EXPECT_TRUE(h.find("Приложить скриншот оплаты")) << "the user can try again";
  attach();
  // The first refusal must not block the second try; both requests went out and both were refused.
  EXPECT_EQ(uploads("/api/mod/velto/pay").size(), 2u);
  // The app's chooser was asked for one picture each time.
  ASSERT_EQ(picker->asked.size(), 6);
  EXPECT_EQ(picker->asked.back().title, QStringLiteral("Скриншот оплаты"));
  EXPECT_EQ(picker->asked.back().max, 1);
  EXPECT_FALSE(picker->asked.back().videos);
}

TEST_F(VeltoTest, Banner) {
  int taps = 0;
  // Both states at once: the offer, with an action to count, and the active subscription, with
  // none.
  auto& h = mount(ui::VStack({economy::VeltoBanner{false, [&taps] { ++taps; }}, economy::VeltoBanner{true, {}}}));
  h.settle();
  EXPECT_TRUE(h.find("199 ₽ в месяц: звезда у ника, свой стиль, скидки"));
  EXPECT_TRUE(h.find("Подписка активна"));
  ASSERT_TRUE(h.tap("199 ₽ в месяц: звезда у ника, свой стиль, скидки"));
  EXPECT_EQ(taps, 1);
  h.png(shot("velto-banner"));
}

// The extra keys are laid over the top level of the base document and replace what is there, as
// "cur" does in one test; a nested object such as "pay" comes in whole.
QJsonObject packsDoc(const char* extra = "") {
  QJsonObject d = json(R"({"cur":"ЦЮ","pub":"ID-777","balance":12450,"donate_url":"https://pay.example/donate","packs":[
      {"id":"s","rub":100,"tsyu":100,"tsyu_velto":110},{"id":"m","rub":500,"tsyu":525,"tsyu_velto":578},
      {"id":"l","rub":1000,"tsyu":1100,"tsyu_velto":1210},{"id":"xl","rub":3000,"tsyu":3450,"tsyu_velto":3795},
      {"id":"xxl","rub":10000,"tsyu":12500,"tsyu_velto":13750}]})");
  const QJsonObject more = json(extra);
  for (auto it = more.begin(); it != more.end(); ++it) d.insert(it.key(), it.value());
  return d;
}

// Follows one top-up from the list of packs through the payment link to the screenshot, on a
// single page.
TEST_F(VeltoTest, TopUpPacksAndSteps) {
  answer("/api/mod/velto", packsDoc());
  auto& h = mount(TsyuBuyScreen{});
  h.settle();
  EXPECT_TRUE(h.find("12 450 ЦЮ"));
  EXPECT_TRUE(h.find("Твой баланс. Курс: 1 ₽ = 1 ЦЮ, на больших пакетах бонус. С Kelvo Velto каждое пополнение даёт ещё +10%."));
  EXPECT_TRUE(h.find("100 ЦЮ")) << "no bonus for the smallest";
  // 525 for 500 is 25 more, which is 5% of the price; for the largest pack it is 2500 on 10000, so
  // 25%.
  EXPECT_TRUE(h.find("525 ЦЮ · +5%"));
  EXPECT_TRUE(h.find("12 500 ЦЮ · +25%"));
  // The pack with the id "m" is chosen without a tap when the document has one.
  EXPECT_TRUE(h.find("Оплатить 500 ₽")) << "the pack picked at the start";
  const auto last = h.find("10 000 ₽");
  const auto first = h.find("100 ₽");
  ASSERT_TRUE(last && first);
  EXPECT_EQ(named("HStack").empty(), false);
  h.png(shot("topup"));
  ASSERT_TRUE(tapDown("10 000 ₽"));
  h.settle();
  // Both the price and the sum to be credited must follow the pack just tapped.
  EXPECT_TRUE(h.find("1. Оплати 10 000 ₽ по ссылке. В комментарии напиши свой ID: ID-777\n2. Вернись сюда и приложи "
                     "скриншот оплаты\n3. Мы проверим вручную и зачислим 12 500 ЦЮ"));
  ASSERT_TRUE(tapDown("Оплатить 10 000 ₽"));
  EXPECT_EQ(opened.size(), 1u);

  answer("/api/mod/velto/pay", json(R"({"ok":true})"));
  attach();
  ASSERT_EQ(uploads("/api/mod/velto/pay").size(), 1u);
  // The pack's id is sent, not its price or amount.
  EXPECT_EQ(choice(uploads("/api/mod/velto/pay")[0]), "pack=xxl");
  EXPECT_TRUE(h.find("Заявка на проверке. Обычно подтверждаем в течение нескольких часов, ЦЮ зачислятся сами."));
  EXPECT_FALSE(h.find("Приложить скриншот оплаты"));
}

TEST_F(VeltoTest, TopUpStatesSubscriberAndNoMatchingPack) {
  answer("/api/mod/velto", packsDoc(R"({"on":true,"cur":"","pay":{"status":"no"}})"));
  auto& h = mount(TsyuBuyScreen{});
  h.settle();
  // The amount is tsyu_velto, but the percentage still compares 525 with 500. Taken from 578 it
  // would be over 15%, mixing the subscription's share into the pack's own bonus. The empty "cur"
  // falls back to ЦЮ.
  EXPECT_TRUE(h.find("578 ЦЮ · +5%")) << "the subscriber's amount, the bonus from the base";
  EXPECT_TRUE(h.find("Твой баланс. Курс: 1 ₽ = 1 ЦЮ, на больших пакетах бонус. У тебя Velto: ещё +10% к каждому пополнению."));
  EXPECT_TRUE(h.find("Прошлый платёж не нашли. Проверь, что в комментарии указан твой ID, и приложи скриншот ещё раз."));
  h.png(shot("topup-not-found"));

  answer("/api/mod/velto", packsDoc(R"({"pay":{"status":"pending"}})"));
  auto& h2 = remount(TsyuBuyScreen{});
  h2.settle();
  EXPECT_TRUE(h2.find("Заявка на проверке. Обычно подтверждаем в течение нескольких часов, ЦЮ зачислятся сами."));
  EXPECT_FALSE(h2.find("Оплатить 500 ₽"));

  // With no packs the heading and the closing note stay, but there is nothing to attach a payment
  // to.
  answer("/api/mod/velto", json(R"({"packs":[]})"));
  auto& h3 = remount(TsyuBuyScreen{});
  h3.settle();
  EXPECT_TRUE(h3.find("ПАКЕТ"));
  EXPECT_FALSE(h3.find("Приложить скриншот оплаты"));
  EXPECT_TRUE(h3.find("Оплата как донат. ЦЮ это внутренняя валюта Kelvo: её нельзя вывести обратно в рубли."));

  // No pack is called "m": the first one is suggested, but nothing is sent
  // until one is picked.
  answer("/api/mod/velto", json(R"({"pub":"ID-1","packs":[{"id":7,"rub":300,"tsyu":330},{"id":8,"rub":900,"tsyu":1000}]})"));
  auto& h4 = remount(TsyuBuyScreen{});
  h4.settle();
  // The price of the first pack, though neither pack counts as picked yet.
  EXPECT_TRUE(h4.find("Оплатить 300 ₽"));
  answer("/api/mod/velto/pay", json(R"({"ok":true})"));
  // The toast that asks for a pack is also what ends the wait inside attach().
  attach();
  EXPECT_TRUE(uploads("/api/mod/velto/pay").empty());
  EXPECT_EQ(vm->toast(), std::optional<QString>("Сначала выбери пакет"));
  // Tapping the pack that was already suggested turns the suggestion into a choice, and the same
  // upload now goes out.
  ASSERT_TRUE(tapDown("300 ₽"));
  attach();
  ASSERT_EQ(uploads("/api/mod/velto/pay").size(), 1u);
  EXPECT_EQ(choice(uploads("/api/mod/velto/pay")[0]), "pack=7") << "a numeric id goes as its digits";
}

}  // namespace
