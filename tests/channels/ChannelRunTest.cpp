// Creating and running a channel over a scripted service: the address
// field's rule and its check (the pause, stale answers, failures), creation
// refused and accepted and a double tap; the editing sheet (what it sends,
// covers, the photo); the income and withdrawal sheets.
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include "channels/ChannelEditSheet.h"
#include "support/Loop.h"
#include "channels/CreateChannelSheet.h"
#include "channels/EarnSheets.h"
#include "support/PngBytes.h"
#include "platform/Picker.h"
#include "shell/ShellFixture.h"
#include "support/Rid.h"
#include "support/FakeMedia.h"

namespace channels {
namespace {

// Drives the creation, income and withdrawal sheets over a scripted service. Requests are answered
// by answer() out of the fields below, which a test changes before the step that asks. What the
// sheet sent is read back through posted() and checks(), and time moves by h->advance().
class ChannelRunTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    signedIn();
    fake->onRequest([this](const core::HttpRequest& r) { return answer(r); });
    // The folder has to exist before a test saves a picture into it.
    QDir().mkpath(KELVO_TEST_OUT);
  }
  void TearDown() override {
    // Runs 3 s on, longer than the longest delay a test sets (500 ms), so answers still on their
    // way arrive before the base fixture is torn down.
    if (h) h->advance(3000);
    ShellTest::TearDown();
  }
  // Refusals travel as an "error" text in the body; the status is 200 either way. A path not
  // listed here gets an empty object.
  core::HttpResponse answer(const core::HttpRequest& r) {
    const QString path = r.url.path();
    QJsonObject out;
    if (path == u"/api/mod/ch/check") {
      // Decoded, so a handle sent as "x%21" is compared as "x!".
      const QString hq = QUrlQuery(r.url).queryItemValue("h", QUrl::FullyDecoded);
      out = checkError.isEmpty() ? QJsonObject{{"ok", !taken.contains(hq)}} : QJsonObject{{"error", checkError}};
      // Comes last because it overrides both outcomes above: the body then has neither "ok" nor
      // "error", which the sheet has to treat as not free.
      if (hq == u"noanswer") out = {};
    } else if (path == u"/api/mod/ch/new") {
      out = createError.isEmpty() ? QJsonObject{{"id", "chNew"}} : QJsonObject{{"error", createError}};
    } else if (path.endsWith(u"/act") || path.endsWith(u"/ava")) {
      out = actAnswer;
    }
    return core::HttpResponse{.status = 200, .body = QJsonDocument(out).toJson(QJsonDocument::Compact)};
  }
  // The JSON bodies of the POSTs to exactly this path, oldest first, refused ones included. A body
  // that is no JSON object, such as an uploaded picture, counts as an empty object.
  std::vector<QJsonObject> posted(const QString& path) {
    std::vector<QJsonObject> out;
    for (const auto& r : fake->requests())
      if (r.url.path() == path && r.method == "POST") out.push_back(QJsonDocument::fromJson(r.body).object());
    return out;
  }
  // The queries are kept encoded and whole, so tests see the escaping ("h=x%21") and extra
  // parameters ("h=kanal2&id=c1") just as they were sent.
  std::vector<QString> checks() {
    std::vector<QString> out;
    for (const auto& r : fake->requests())
      if (r.url.path() == u"/api/mod/ch/check") out.push_back(r.url.query(QUrl::FullyEncoded));
    return out;
  }
  // On the creation and editing sheets the order is name, address, description; tests address the
  // fields by these positions.
  std::vector<ui::Found> inputs() { return named("TextField"); }
  QString input(int i) { return inputs().at(std::size_t(i)).node->elem->text(); }
  // Adds to what the field holds: typing "2" into "kanal" makes "kanal2". To replace the text,
  // select it first. A failed tap ends only this helper, not the test that called it.
  void typeInto(int i, const QString& text) {
    ASSERT_TRUE(h->tap(inputs().at(std::size_t(i))));
    h->type(text);
  }
  // False for a missing button as well as for one that is off, so EXPECT_FALSE alone does not show
  // that the button is there.
  bool enabled(const QString& text) {
    auto f = h->find(text);
    return f && f.enabled;
  }
  void create() {
    mount(CreateChannelSheet{[this] { closed = true; }, [this](const QString& id) { createdId = id; }});
    h->settle();
  }

  QStringList taken{"taken"};
  // While one of these is empty its request succeeds; otherwise its text comes back as the error.
  QString checkError, createError;
  // Returned unchanged for both the channel actions and the photo upload.
  QJsonObject actAnswer{{"ok", true}};
  bool closed = false;
  // Stays unset until the sheet reports a new channel, so a refusal can be told from a creation.
  std::optional<QString> createdId;
};

TEST_F(ChannelRunTest, TheAddressIsTidiedAsTypedCheckedWithoutTheAtAndSentAsChecked) {
  create();
  EXPECT_FALSE(enabled("Создать канал"));
  typeInto(0, "Мой канал");
  // Outer spaces go and capitals become small at once. The "@" may stay in the field, but neither
  // the check nor the creation request carries it.
  typeInto(1, "  @My_Chan ");
  EXPECT_EQ(input(1), QStringLiteral("@my_chan"));
  EXPECT_TRUE(shows("Проверяю…"));
  // Together with the next step this brackets the pause: nothing is asked by 300 ms, and by 400 ms
  // the check is both asked and answered.
  h->advance(300);
  EXPECT_TRUE(checks().empty());  // still waiting
  h->advance(100);
  EXPECT_EQ(checks(), std::vector<QString>{"h=my_chan"});
  EXPECT_TRUE(shows("Свободно"));
  EXPECT_TRUE(enabled("Создать канал"));
  h->png(KELVO_TEST_OUT "/channel-create.png");
  ASSERT_TRUE(h->tap("Создать канал"));
  h->advance(20);
  const auto sent = posted("/api/mod/ch/new");
  ASSERT_EQ(sent.size(), 1u);
  // An untouched description is still sent, as an empty text.
  EXPECT_EQ(testsupport::withoutRid(sent[0]), (QJsonObject{{"name", "Мой канал"}, {"handle", "my_chan"}, {"about", ""}}));
  EXPECT_EQ(vm->toast(), QStringLiteral("Канал создан"));
  EXPECT_EQ(createdId, QStringLiteral("chNew"));
}

// Return in a one-line field creates the channel as the button does, once
// the button is on; before that it makes no request.
TEST_F(ChannelRunTest, ReturnInTheNameCreatesTheChannelOnceTheButtonIsOn) {
  create();
  typeInto(0, "Мой канал");
  h->key(Qt::Key_Return);
  h->advance(20);
  EXPECT_TRUE(posted("/api/mod/ch/new").empty()) << "no address yet: the button is off";
  typeInto(1, "my_chan");
  h->advance(400);
  ASSERT_TRUE(enabled("Создать канал"));
  // The address field had the focus after typing; Return has to be pressed in the name.
  ASSERT_TRUE(h->tap(inputs().at(0)));
  h->key(Qt::Key_Return);
  h->advance(20);
  EXPECT_EQ(posted("/api/mod/ch/new").size(), 1u);
  EXPECT_EQ(createdId, QStringLiteral("chNew"));
}

TEST_F(ChannelRunTest, FieldsCutAtTheirLengthsInVisibleCharacters) {
  create();
  // 41 letters: the last is dropped, and the first 40 stay.
  typeInto(0, QString(40, u'я') + "ю");
  EXPECT_EQ(input(0), QString(40, u'я'));
  typeInto(1, QString(24, u'a') + "b");
  EXPECT_EQ(input(1), QString(24, u'a'));
  // The family emoji is one visible character made of 8 UTF-16 units. It is the 200th character
  // and has to stay whole, while the "x" would be the 201st. A limit counted in units would cut
  // the emoji.
  typeInto(2, QString(199, u'о') + "👨‍👩‍👧" + "x");
  EXPECT_EQ(input(2), QString(199, u'о') + "👨‍👩‍👧");
  // Names keep their spaces as typed; the address loses them at once.
  ASSERT_TRUE(h->tap(inputs().at(1)));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->key(Qt::Key_Backspace);
  h->type("ab ");
  EXPECT_EQ(input(1), QStringLiteral("ab"));
}

TEST_F(ChannelRunTest, TheCheckWaitsDropsStaleAnswersAndShowsFailures) {
  create();
  typeInto(0, "Канал");
  // Typing within the pause: one check, for the final text.
  typeInto(1, "fre");
  // Still inside the pause, so the next letter has to start it anew; otherwise a check for "fre"
  // would go out as well.
  h->advance(200);
  h->type("e");
  h->advance(400);
  EXPECT_EQ(checks(), std::vector<QString>{"h=free"});
  EXPECT_TRUE(enabled("Создать канал"));

  // An answer on its way when the address changes is dropped.
  fake->setDelayMs(500);
  // Removes the last "e" of "free", leaving "fre" for the "d".
  h->key(Qt::Key_Backspace);
  h->type("d");  // "fred"
  h->advance(400);  // the check of "fred" is asked now, answered at 900
  h->type("x");     // "fredx", while the answer for "fred" is in flight
  EXPECT_FALSE(enabled("Создать канал"));
  // At about 1000 ms on the same clock the answer for "fred" has come. The check of "fredx" was
  // asked by 800 and is answered 500 later, so nothing may be shown as free yet.
  h->advance(600);
  EXPECT_FALSE(shows("Свободно"));
  EXPECT_FALSE(enabled("Создать канал"));
  h->advance(900);
  EXPECT_TRUE(shows("Свободно"));
  EXPECT_EQ(checks().back(), QStringLiteral("h=fredx"));
  fake->setDelayMs(0);

  struct Case {
    const char* handle;
    const char* status;  // nullptr: no status line
    QString error;
  };
  // A taken address, an answer without "ok" (shown as taken too), a refusal whose text is shown as
  // it came, and an input with nothing left to check.
  for (const Case& c : {Case{"taken", "Занято", {}}, Case{"noanswer", "Занято", {}},
                        Case{"x!", "Адрес: только латиница", QStringLiteral("Адрес: только латиница")},
                        Case{"@ @", nullptr, {}}}) {
    // Set before typing, since the check goes out during the advance below.
    checkError = c.error;
    ASSERT_TRUE(h->tap(inputs().at(1)));
    h->key(Qt::Key_A, Qt::ControlModifier);
    h->key(Qt::Key_Backspace);
    h->type(QString::fromUtf8(c.handle));
    h->advance(400);
    if (c.status)
      EXPECT_TRUE(shows(QString::fromUtf8(c.status))) << c.handle;
    else
      EXPECT_FALSE(shows("Проверяю…")) << c.handle;
    EXPECT_FALSE(shows("Свободно")) << c.handle;
    EXPECT_FALSE(enabled("Создать канал")) << c.handle;
  }
  EXPECT_EQ(checks().back(), QStringLiteral("h=x%21"));  // "@ @" asked nothing
}

TEST_F(ChannelRunTest, ARefusedCreationKeepsTheInputAndADoubleTapMakesOneChannel) {
  create();
  typeInto(0, "Канал");
  typeInto(1, "kanal");
  typeInto(2, "Про всё");
  h->advance(400);
  ASSERT_TRUE(enabled("Создать канал"));
  createError = QStringLiteral("Адрес уже занят");
  ASSERT_TRUE(h->tap("Создать канал"));
  // Enough for an answer without delay to arrive.
  h->advance(20);
  EXPECT_EQ(vm->toast(), QStringLiteral("Адрес уже занят"));
  EXPECT_FALSE(createdId);
  EXPECT_EQ(input(0), QStringLiteral("Канал"));
  EXPECT_EQ(input(1), QStringLiteral("kanal"));
  EXPECT_EQ(input(2), QStringLiteral("Про всё"));

  createError.clear();
  // Keeps the creation request in flight, which opens the window for the second tap.
  fake->setDelayMs(300);
  ASSERT_TRUE(h->tap("Создать канал"));
  h->advance(10);
  EXPECT_FALSE(enabled("Создать канал"));
  // The result is not asserted, as the button is off by now; the count of requests below is what
  // matters.
  h->tap("Создать канал");
  h->advance(400);
  EXPECT_EQ(posted("/api/mod/ch/new").size(), 2u);  // the refused one and one more
  EXPECT_EQ(createdId, QStringLiteral("chNew"));
  EXPECT_EQ(vm->toast(), QStringLiteral("Канал создан"));
}

TEST_F(ChannelRunTest, TheCreationSheetHoldsTheLongestInputsInsideTheScreen) {
  create();
  // Wide letters at the full length of each field, the case most likely to push a field past the
  // edge.
  typeInto(0, QString(40, u'Ж'));
  typeInto(1, QString(24, u'w'));
  // The phrase has 33 characters, so ten of them make 330, cut to the 200 the field takes.
  typeInto(2, QString("Очень длинное описание без конца ").repeated(10).left(200));
  h->advance(400);
  for (const auto& f : inputs()) {
    // The screen is 390 wide: a field may span from 13.9 to 376.1.
    EXPECT_GE(f.frame.left(), 13.9);
    EXPECT_LE(f.frame.right(), 390 - 13.9);
  }
  EXPECT_TRUE(shows("Свободно"));
  h->png(KELVO_TEST_OUT "/channel-create-sweep.png");
  // Emoji count as one character each.
  ASSERT_TRUE(h->tap(inputs().at(0)));
  h->key(Qt::Key_A, Qt::ControlModifier);
  // Typing replaces the selected text. Each flag is 4 UTF-16 units, so the 40 that stay take 160
  // units.
  h->type(QStringLiteral("🇷🇺").repeated(41));
  EXPECT_EQ(input(0), QStringLiteral("🇷🇺").repeated(40));
}

// ---- editing

core::Rec doc(QJsonObject extra = {}) {
  // A verified channel with a photo and its second cover set chosen. That set mixes a colour
  // without "#" and a word that is no colour with a good one, and is still offered as a swatch.
  QJsonObject o{{"id", "c1"},   {"name", "Канал"}, {"handle", "kanal"}, {"about", "О канале"},
                {"ava", "3"},   {"cm_off", true},  {"ver", true},       {"covi", 1},
                {"covs", QJsonArray{QJsonArray{"#3E8EF7", "#8E5CF7"}, QJsonArray{"FF6B6B", "bad", "#FFB86B"}}}};
  // A key in extra replaces the default of the same name; it can't remove one.
  for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
  return core::Rec(o);
}

// Adds the editing sheet to the scripted service. Action and upload replies come from actAnswer,
// so a test sets that before it taps.
class ChannelEditTest : public ChannelRunTest {
 protected:
  void edit(core::Rec c) {
    mount(ChannelEditSheet{c, [this] { closed = true; }, [this](const core::Rec& r) { saved.push_back(r); }});
    h->settle();
  }
  // One entry for each document the sheet hands back. A reply without "ch" adds none.
  std::vector<core::Rec> saved;
};

TEST_F(ChannelEditTest, SavingSendsTheFieldsAndClosesAfterTheToast) {
  actAnswer = {{"ch", QJsonObject{{"id", "c1"}, {"name", "Новое"}}}};
  edit(doc());
  EXPECT_EQ(input(0), QStringLiteral("Канал"));
  EXPECT_EQ(input(1), QStringLiteral("kanal"));
  EXPECT_FALSE(shows("Проверяю…"));  // the address as it is needs no check
  EXPECT_TRUE(enabled("Сохранить"));
  EXPECT_TRUE(shows("Убрать"));
  EXPECT_TRUE(shows("Цвет обложки канала"));
  h->png(KELVO_TEST_OUT "/channel-edit.png");

  // Another address is checked against this channel; back to its own, no check.
  typeInto(1, "2");
  // Off until the check of the changed address has answered.
  EXPECT_FALSE(enabled("Сохранить"));
  h->advance(400);
  EXPECT_EQ(checks(), std::vector<QString>{"h=kanal2&id=c1"});
  EXPECT_TRUE(enabled("Сохранить"));
  h->key(Qt::Key_Backspace);
  h->settle();
  EXPECT_FALSE(shows("Свободно"));
  EXPECT_TRUE(enabled("Сохранить"));
  // A name of one character keeps it off.
  ASSERT_TRUE(h->tap(inputs().at(0)));
  h->key(Qt::Key_A, Qt::ControlModifier);
  // One letter once the outer spaces are trimmed, which is too short.
  h->type(" Н ");
  EXPECT_FALSE(enabled("Сохранить"));
  // Goes on after the trailing space, making " Н ово". It is sent as "Н ово": the outer space is
  // trimmed and the inner one kept.
  h->type("ово");
  ASSERT_TRUE(enabled("Сохранить"));
  ASSERT_TRUE(h->tap("Сохранить"));
  h->advance(20);
  const auto sent = posted("/api/mod/ch/c1/act");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(testsupport::withoutRid(sent[0]), (QJsonObject{{"act", "edit"}, {"name", "Н ово"}, {"about", "О канале"}, {"handle", "kanal"}, {"cm_off", true}}));
  ASSERT_EQ(saved.size(), 1u);
  // The reply's name differs from the typed one, which shows that the document handed back is the
  // server's.
  EXPECT_EQ(saved[0].str(u"name"), QStringLiteral("Новое"));
  EXPECT_EQ(vm->toast(), QStringLiteral("Сохранено"));
  EXPECT_TRUE(closed);
}

TEST_F(ChannelEditTest, CoversAreOfferedOnlyToVerifiedChannelsWithAListOfLists) {
  struct Case {
    QJsonObject extra;
    bool offered;
  };
  // Not verified; a text in place of the list; a set without a colour text in it; a flat list of
  // colours; and the unchanged document, the only one that offers covers.
  for (const Case& c : {Case{{{"ver", false}}, false}, Case{{{"covs", "#fff"}}, false},
                        Case{{{"covs", QJsonArray{QJsonArray{1, 2}}}}, false}, Case{{{"covs", QJsonArray{"#FFFFFF"}}}, false},
                        Case{{}, true}}) {
    edit(doc(c.extra));
    EXPECT_EQ(bool(h->find("Цвет обложки канала")), c.offered) << QJsonDocument(c.extra).toJson().constData();
  }
}

TEST_F(ChannelEditTest, TappingASwatchSendsTheCoverAtOnceEvenWhenItIsChosen) {
  actAnswer = {{"ch", QJsonObject{{"id", "c1"}, {"covi", 0}}}};
  edit(doc());
  // None and the two sets.
  std::vector<ui::Found> round;
  // Runs one past the last set (cov2), so a swatch too many would show in the count below.
  for (int i = -1; i < 3; ++i)
    if (auto f = h->findId(ui::Key(QStringLiteral("cov%1").arg(i)))) round.push_back(f);
  ASSERT_EQ(round.size(), 3u);
  EXPECT_EQ(round[0].frame.size(), QSizeF(40, 40));
  ASSERT_TRUE(h->tap(round[2]));  // the chosen one
  // Lets the first request finish before the next tap.
  h->advance(20);
  ASSERT_TRUE(h->tap(round[0]));  // none
  h->advance(20);
  const auto sent = posted("/api/mod/ch/c1/act");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(testsupport::withoutRid(sent[0]), (QJsonObject{{"act", "cover"}, {"cov", 1}}));
  EXPECT_EQ(testsupport::withoutRid(sent[1]), (QJsonObject{{"act", "cover"}, {"cov", -1}}));
  EXPECT_EQ(saved.size(), 2u);
  EXPECT_EQ(vm->toast(), QStringLiteral("Обложка обновлена"));
}

TEST_F(ChannelEditTest, RemovingThePhotoHidesTheButtonEvenWithoutADocument) {
  actAnswer = {{"ok", true}};
  edit(doc());
  ASSERT_TRUE(h->tap("Убрать"));
  h->advance(20);
  // The reply here is a bare "ok", so the button has to go without a new document to read the
  // photo from.
  EXPECT_EQ(testsupport::withoutRid(posted("/api/mod/ch/c1/act").at(0)), (QJsonObject{{"act", "delava"}}));
  EXPECT_FALSE(h->find("Убрать"));
  EXPECT_TRUE(saved.empty());
}

TEST_F(ChannelEditTest, APickedPhotoIsUploadedSquareAndAFileThatIsNoPictureSendsNothing) {
  QTemporaryDir dir;
  const QString pic = dir.filePath("ava.png"), text = dir.filePath("note.txt");
  {
    // The inner block closes both files, so their bytes are written out before the picker hands
    // over the paths.
    QFile f(pic);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Neither square nor opaque, while the upload has to be a square JPEG, a format without
    // transparency.
    f.write(testsupport::pngBytes(900, 600, QColor(200, 30, 30, 128)));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("hello");
  }
  auto picker = std::make_shared<platform::FakePicker>();
  // One answer for each tap on the photo button, used in order.
  picker->answers = {{text}, {pic}, {pic}};
  registry.services.picker = picker;
  actAnswer = {{"ch", QJsonObject{{"id", "c1"}, {"ava", "4"}}}};
  edit(doc({{"ava", ""}}));
  EXPECT_FALSE(h->find("Убрать"));

  // The picture is worked on in another thread: the loop runs until it is
  // done (generous: a loaded machine or a sanitizer build makes it slowly).
  auto until = [&](const std::function<bool()>& done) { testsupport::waitFor(done, 30'000, [&] { h->advance(10); }); };
  ASSERT_TRUE(h->tap("Изменить фото"));
  // The wait gives up silently after its limit, so the checks that follow it decide whether the
  // test passes.
  until([&] { return vm->toast().has_value(); });
  EXPECT_EQ(vm->toast(), QStringLiteral("Не удалось прочитать фото"));
  EXPECT_TRUE(posted("/api/mod/ch/c1/ava").empty());

  ASSERT_TRUE(h->tap("Изменить фото"));
  // Waits for the document, not for a toast: the one from the failed pick may still be showing.
  until([&] { return !saved.empty(); });
  std::vector<QByteArray> bodies;
  for (const auto& r : fake->requests())
    if (r.url.path() == u"/api/mod/ch/c1/ava" && r.method == "POST") bodies.push_back(r.body);
  EXPECT_EQ(picker->asked.size(), 2u);
  ASSERT_EQ(bodies.size(), 1u);
  QImage up;
  ASSERT_TRUE(up.loadFromData(bodies[0], "JPEG"));
  EXPECT_EQ(up.size(), QSize(512, 512));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(vm->toast(), QStringLiteral("Фото канала обновлено"));
  EXPECT_TRUE(shows("Убрать"));

  // A refusal leaves everything as it was.
  actAnswer = {{"error", "Фото больше 5 МБ"}};
  ASSERT_TRUE(h->tap("Изменить фото"));
  until([&] { return vm->toast() == QStringLiteral("Фото больше 5 МБ"); });
  EXPECT_EQ(vm->toast(), QStringLiteral("Фото больше 5 МБ"));
  EXPECT_EQ(saved.size(), 1u);
}

// ---- money

TEST_F(ChannelRunTest, TheIncomeSheetOffersWithdrawalFromTheMinimumAndReadsMissingFiguresAsZero) {
  // Figures for the lines below: tips 7 and sales 5 make 12, and the day's 10, 2 and 3 make +15.
  // The balance, the withdrawal minimum and the total earned lie outside this object.
  QJsonObject mon{{"v", 1200},  {"a", 45},  {"est", 30},  {"tips", 7},    {"sales", 5},  {"wd", 300},
                  {"rw", 250},  {"rate", 0.25}, {"cap", 5000}, {"min", 100}, {"age", 7}, {"fee", 10},
                  {"hist", QJsonArray{QJsonObject{{"d", "2024-05-17"}, {"reach", 1500}, {"rw", 10}, {"tips", 2}, {"sales", 3}}}}};
  bool withdraw = false;
  mount(EarnSheet{core::Rec({{"bal", 150}, {"wdmin", 100}, {"earned", 2000}, {"mon", mon}}), [] {}, [&] { withdraw = true; }});
  h->settle();
  EXPECT_TRUE(shows("150 ЦЮ на счёте"));
  EXPECT_TRUE(shows("Читателей: 1 200, активных: 45"));
  EXPECT_TRUE(shows("Ожидаемая награда: 30 ЦЮ"));
  EXPECT_TRUE(shows("Чаевые и платные посты: 12 ЦЮ"));
  EXPECT_TRUE(shows("Заработано 2 000 ЦЮ, выведено 300 ЦЮ, из них награда за аудиторию 250 ЦЮ"));
  EXPECT_TRUE(shows("05.17  ·  охват 1 500  ·  +15 ЦЮ"));
  EXPECT_TRUE(h->find(EarnSheet::rules(Income::parseRules(core::Rec(mon)))));
  EXPECT_TRUE(EarnSheet::rules(Income::parseRules(core::Rec(mon))).endsWith(QStringLiteral("берёт 10%.")));
  // The rate loses needless decimals: 0.25 stays, 1.0 reads as 1.
  EXPECT_TRUE(EarnSheet::rules(Income::parseRules(core::Rec(mon))).contains(QStringLiteral("около 0.25 ЦЮ")));
  EXPECT_TRUE(EarnSheet::rules(Income::parseRules(core::Rec({{"rate", 1.0}}))).contains(QStringLiteral("около 1 ЦЮ")));
  h->png(KELVO_TEST_OUT "/channel-earn.png");
  ASSERT_TRUE(h->tap("Вывести на баланс"));
  EXPECT_TRUE(withdraw);

  // One below the minimum, so a line naming the minimum stands in place of the button. With no
  // "mon" at all the counts read as zero and the list of days is left out.
  mount(EarnSheet{core::Rec({{"bal", 99}, {"wdmin", 100}}), [] {}, [] {}});
  h->settle();
  EXPECT_TRUE(shows("Вывод от 100 ЦЮ"));
  EXPECT_FALSE(h->find("Вывести на баланс"));
  EXPECT_TRUE(shows("Читателей: 0, активных: 0"));
  EXPECT_FALSE(h->find("Последние дни"));
}

TEST_F(ChannelRunTest, WithdrawalStartsWithTheBalanceKeepsSevenDigitsAndSendsFromTheMinimum) {
  std::vector<qint64> gone;
  // Mounts a fresh sheet each time, while gone collects the amounts from all of them in order.
  auto sheet = [&](qint64 bal, qint64 wdmin) {
    mount(WithdrawSheet{core::Rec({{"bal", bal}, {"wdmin", wdmin}}), [] {}, [&](qint64 v) { gone.push_back(v); }});
    h->settle();
  };
  sheet(1240, 100);
  EXPECT_EQ(input(0), QStringLiteral("1240"));
  EXPECT_TRUE(shows("На счету канала 1240 ЦЮ, вывод от 100 ЦЮ."));
  h->png(KELVO_TEST_OUT "/channel-withdraw.png");
  ASSERT_TRUE(h->tap(inputs().at(0)));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("12a3");
  EXPECT_EQ(input(0), QStringLiteral("123"));
  ASSERT_TRUE(h->tap("Вывести на баланс"));
  // The field keeps the focus through the tap on the button, so this selects its text again. The
  // sheet stays up because the callback only records the amount.
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("123456789012");
  EXPECT_EQ(input(0), QStringLiteral("1234567"));
  ASSERT_TRUE(h->tap("Вывести на баланс"));  // above the balance: the server decides
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("99");
  EXPECT_FALSE(enabled("Вывести на баланс"));
  // Must add nothing to gone, as 99 is below the minimum of 100.
  h->tap("Вывести на баланс");
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("١٢٣");  // digits of another script are no amount
  EXPECT_EQ(input(0), QStringLiteral("١٢٣"));
  EXPECT_FALSE(enabled("Вывести на баланс"));
  EXPECT_EQ(gone, (std::vector<qint64>{123, 1234567}));

  // The sheet starts at the balance, here 0, which is under the minimum.
  sheet(0, 100);
  EXPECT_FALSE(enabled("Вывести на баланс"));
  sheet(0, 0);
  ASSERT_TRUE(h->tap(inputs().at(0)));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->key(Qt::Key_Backspace);
  // An emptied field counts as 0, which a minimum of 0 lets through.
  ASSERT_TRUE(h->tap("Вывести на баланс"));
  EXPECT_EQ(gone.back(), 0);
}

}  // namespace
}  // namespace channels
