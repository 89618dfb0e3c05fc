// The strip over a scripted service (its polling, the own circle first, what
// opens the viewer or the composer, the switch), the composer's publishing
// path with a fake picker and refused or failing uploads, and the viewers list.
#include <QDir>
#include <algorithm>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "core/Palette.h"
#include "core/Tabs.h"
#include "ui/Release.h"
#include "support/FakeMedia.h"
#include "shell/ShellFixture.h"
#include "stories/StoriesBar.h"
#include "stories/StoryComposer.h"
#include "stories/StoryViews.h"
#include "support/Loop.h"

namespace stories {
namespace {

QJsonObject group(const QString& key, const QString& name, int unseen, QJsonObject extra = {}) {
  extra.insert("key", key);
  extra.insert("name", name);
  extra.insert("unseen", unseen);
  extra.insert("items", QJsonArray{QJsonObject{{"id", key + "-1"}, {"cap", "Подпись " + key}}});
  return extra;
}

class StoriesTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    signedIn();
    vm->visible = true;
    fake->onRequest([this](const core::HttpRequest& r) { return answer(r); });
  }
  void TearDown() override {
    if (h) h->advance(3000);
    ShellTest::TearDown();
  }
  core::HttpResponse answer(const core::HttpRequest& r) {
    const QString path = r.url.path();
    if (path == u"/api/mod/st") return {.status = status, .body = QJsonDocument(doc).toJson()};
    if (path.endsWith(u"/views")) return {.status = status, .body = QJsonDocument(views).toJson()};
    if (path == u"/api/mod/att") return {.status = status, .body = QJsonDocument(upload).toJson()};
    return {.status = 200, .body = "{}"};
  }
  int gets(const QString& path) {
    int n = 0;
    for (const auto& r : fake->requests())
      if (r.url.path() == path && r.method == "GET") ++n;
    return n;
  }
  std::vector<core::HttpRequest> uploads() {
    std::vector<core::HttpRequest> out;
    for (const auto& r : fake->requests())
      if (r.url.path() == u"/api/mod/att") out.push_back(r);
    return out;
  }
  // The dump's line of a text.
  QString line(const QString& text) {
    for (const auto& l : h->dumpTree().split(u'\n'))
      if (l.contains(QStringLiteral("Text \"") + text + u'"')) return l;
    return {};
  }
  ui::Found id(const QString& key) { return h->findId(ui::Key(key)); }
  // The names under the circles, left to right.
  QStringList names() {
    QStringList out;
    const auto own = h->find("Вы");
    if (!own) return out;
    for (const auto& f : h->findAll([](const ui::Node& n) { return n.name() == "Text"; }))
      if (qAbs(f.frame.top() - own.frame.top()) < 1) out << f.text;  // the row under the circles, not their initials
    return out;
  }

  int status = 200;
  QJsonObject doc;
  QJsonObject views;
  QJsonObject upload{{"ok", true}};
};

TEST_F(StoriesTest, TheStripAsksAtOnceThenEveryThirtySecondsAndDrawsTheOwnCircleFirst) {
  doc = {{"items", QJsonArray{group("u:a", "Аня", 2), group("me", "Я", 0, {{"mine", true}}),
                              group("c:ch", "Канал", 0, {{"chid", "ch"}})}}};
  mount(StoriesBar{});
  h->settle();
  EXPECT_EQ(gets("/api/mod/st"), 1);
  EXPECT_EQ(names(), (QStringList{"Вы", "Аня", "Канал"}));
  EXPECT_TRUE(line("Аня").contains("#FFFFFF"));  // unseen: a white name
  EXPECT_TRUE(line("Канал").contains(core::P::muted().name(QColor::HexRgb).toUpper()));
  h->advance(29000);
  EXPECT_EQ(gets("/api/mod/st"), 1);
  h->advance(1000);
  EXPECT_EQ(gets("/api/mod/st"), 2);

  // A refusal leaves the strip as it was and shows nothing; so does a
  // document whose list cannot be read, or whose groups name nobody.
  status = 500;
  h->advance(30000);
  EXPECT_EQ(names(), (QStringList{"Вы", "Аня", "Канал"}));
  EXPECT_FALSE(vm->toast());
  status = 200;
  const QJsonObject whole = doc;
  for (const QJsonValue& bad : {QJsonValue(QJsonValue::Null), QJsonValue("нет"), QJsonValue(QJsonObject{})}) {
    doc.insert("items", bad);
    h->advance(30000);
    EXPECT_EQ(names(), (QStringList{"Вы", "Аня", "Канал"}));
  }
  doc = whole;
  QJsonObject numbered = group("u:b", "", 1);
  numbered.insert("name", 12345);
  QJsonObject keyless = group("", "Без ключа", 1);
  keyless.remove("key");
  QJsonObject storyless = group("u:c", "Пусто", 0);
  storyless.insert("items", QJsonArray{});
  doc.insert("items", QJsonArray{group("u:a", "Аня", 2), numbered, keyless, storyless});
  h->advance(30000);
  EXPECT_EQ(names(), (QStringList{"Вы", "Аня"})) << "a group of no name, no key or no story is left out";
  EXPECT_FALSE(vm->toast());
  doc = whole;

  // Switched off: nothing and no height; polling goes on and brings it back.
  status = 200;
  doc.insert("off", true);
  h->advance(30000);
  EXPECT_FALSE(h->find("Вы"));
  doc.insert("off", false);
  doc.insert("items", QJsonArray{});
  h->advance(30000);
  EXPECT_EQ(names(), (QStringList{"Вы"}));
}

// The strip in the chats tab, hidden as the tab view hides a tab that is
// not selected.
struct StripInChats {
  ui::View body(ui::Ctx<>& c) const {
    auto& vm = c.object<core::AppVm>();
    c.observe(vm.tab);
    return ui::releasedWhenHidden(ui::View(StoriesBar{}), vm.tab() != core::tabs::chats);
  }
};

TEST_F(StoriesTest, TheStripDoesNotPollWhileAnotherTabIsShown) {
  doc = {{"items", QJsonArray{group("u:a", "Аня", 2)}}};
  vm->tab = core::tabs::chats;
  mount(StripInChats{});
  h->settle();
  EXPECT_EQ(gets("/api/mod/st"), 1);
  vm->tab = core::tabs::music;
  h->settle();
  h->advance(5 * 60'000);
  EXPECT_EQ(gets("/api/mod/st"), 1) << "it polled unseen";
  // Shown again: the strip is brought up to date at once, then every 30 s.
  vm->tab = core::tabs::chats;
  h->settle();
  EXPECT_EQ(gets("/api/mod/st"), 2);
  h->advance(30'000);
  EXPECT_EQ(gets("/api/mod/st"), 3);
}

// A name of Arabic letters, an override and 500 emoji, as a name and as a
// caption: one line under the circle and in the viewer's header, a caption
// of a few lines, and Esc still closes the viewer.
TEST_F(StoriesTest, AHostileNameKeepsToOneLineInTheStripAndTheViewer) {
  QString hostile = QStringLiteral("محمد") + QChar(0x202E);
  for (int i = 0; i < 500; ++i) hostile += QString::fromUcs4(U"😀", 1);
  QJsonObject bad = group("u:x", hostile, 1);
  bad.insert("items", QJsonArray{QJsonObject{{"id", "x-1"}, {"cap", hostile}}});
  doc = {{"items", QJsonArray{group("u:a", "Аня", 1), bad}}};
  mount(StoriesBar{});
  h->settle();
  const auto plain = h->find("Аня");
  const auto name = h->find(hostile);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(name);
  EXPECT_LT(name.frame.height(), 1.5 * plain.frame.height());
  EXPECT_LE(name.frame.width(), 64.5);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/stories-hostile-strip.png");

  ASSERT_TRUE(h->tap(name));
  h->settle();
  std::vector<ui::Found> all;  // the viewer's header and caption (the strip lies under the viewer)
  for (const auto& f : h->findAll(hostile))
    if (f.frame != name.frame) all.push_back(f);
  ASSERT_EQ(all.size(), 2u);
  std::sort(all.begin(), all.end(), [](const ui::Found& a, const ui::Found& b) { return a.frame.top() < b.frame.top(); });
  EXPECT_LT(all[0].frame.height(), 1.5 * 22);  // the author at 15 points: one line
  EXPECT_LT(all[1].frame.height(), 8 * 26);    // the caption: 8 lines at most
  EXPECT_GT(all[1].frame.top(), 844 / 2.0);    // and low on the story
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/stories-hostile-viewer.png");
  h->dismiss();
  h->settle();
  EXPECT_EQ(h->findAll(hostile).size(), 1u);
}

TEST_F(StoriesTest, ACircleOpensTheViewerOnEveryGroupAtItsPlaceAndClosingAsksAgainAtOnce) {
  doc = {{"items", QJsonArray{group("u:a", "Аня", 1), group("me", "Я", 0, {{"mine", true}}), group("u:b", "Борис", 1)}}};
  mount(StoriesBar{});
  h->settle();
  ASSERT_TRUE(h->tap("Борис"));
  h->settle();
  EXPECT_TRUE(h->find("Подпись u:b"));
  h->tap(id("close"));
  h->settle();
  EXPECT_FALSE(h->find("Подпись u:b"));
  EXPECT_EQ(gets("/api/mod/st"), 2);

  // The own circle opens the own group, the badge the composer.
  h->tap(id("own"));
  h->settle();
  EXPECT_TRUE(h->find("Подпись me"));
  h->dismiss();
  h->settle();
  h->tap(id("add"));
  h->settle();
  EXPECT_TRUE(h->find("Новая история"));
  const int before = gets("/api/mod/st");
  h->dismiss();  // cancelling the composer does not ask again
  h->settle();
  EXPECT_EQ(gets("/api/mod/st"), before);
}

TEST_F(StoriesTest, WithoutAnOwnGroupTheOwnCircleOpensTheComposerAndBeforeTheAccountIsKnownItIsAGreyDisc) {
  doc = {{"items", QJsonArray{group("u:a", "Аня", 0)}}};
  vm->me = std::nullopt;
  mount(StoriesBar{});
  h->settle();
  EXPECT_NE(h->dumpTree().indexOf(core::P::card2().name(QColor::HexRgb).toUpper()), -1);
  h->tap(id("own"));
  h->settle();
  EXPECT_TRUE(h->find("Новая история"));
}

// ---- the composer

class ComposerTest : public StoriesTest {
 protected:
  void SetUp() override {
    StoriesTest::SetUp();
    photo = dir.filePath("photo.jpg");
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(photo, "JPEG"));
    picker = std::make_shared<platform::FakePicker>();
    registry.services.picker = picker;
  }
  void open(std::optional<QString> channel = std::nullopt) {
    mount(StoryComposer{channel, [this] { ++closed; }, [this] { ++done; }});
    h->settle();
  }
  // Picks a file and waits until it is prepared (an item shows) or refused (a toast).
  void choose(const QString& path, bool refused = false) {
    picker->answers << QStringList{path};
    h->tap(id("pick"));
    ASSERT_TRUE(testsupport::waitFor([&] {
      h->settle();
      return refused ? vm->toast().has_value() : bool(h->find("Опубликовать"));
    }));
  }
  QUrlQuery sentQuery() { return QUrlQuery(uploads().back().url); }

  QTemporaryDir dir;
  QString photo;
  std::shared_ptr<platform::FakePicker> picker;
  int closed = 0, done = 0;
};

TEST_F(ComposerTest, APickedPhotoIsPublishedWithItsSizeAndTheEncodedCaptionOnce) {
  open();
  EXPECT_TRUE(h->find("Выбрать фото или видео"));
  EXPECT_FALSE(h->find("Опубликовать"));
  choose(photo);
  EXPECT_TRUE(h->find("Фото выбрано"));
  EXPECT_TRUE(h->find("История исчезнет через 24 часа"));
  EXPECT_TRUE(h->find("Выбрать другое"));
  ASSERT_TRUE(h->tap(named("TextField").back()));
  h->type("  Мой кадр & друзья-._~ \n");
  fake->setDelayMs(500);
  h->tap("Опубликовать");
  h->settle();
  EXPECT_TRUE(h->find("Загрузка…"));
  h->tap("Загрузка…");  // a second tap while busy starts nothing
  // The own stories are listed first (a lost answer is settled against
  // them), then the upload goes.
  h->advance(1200);
  ASSERT_EQ(uploads().size(), 1u);
  const QString raw = uploads().back().url.query(QUrl::FullyEncoded);
  EXPECT_TRUE(raw.startsWith("st=1&cap=%D0%9C%D0%BE%D0%B9%20%D0%BA%D0%B0%D0%B4%D1%80%20%26%20%D0%B4%D1%80%D1%83%D0%B7%D1%8C%D1%8F-._~&w=320&h=240&dur=0"))
      << raw.toStdString();
  EXPECT_FALSE(sentQuery().hasQueryItem("cst"));
  EXPECT_FALSE(sentQuery().queryItemValue("rid").isEmpty());
  EXPECT_EQ(uploads().back().header("Content-Type"), "image/jpeg");
  EXPECT_EQ(vm->toast(), std::optional<QString>("История опубликована"));
  EXPECT_EQ(done, 1);
}

TEST_F(ComposerTest, RefusalsAndFailuresKeepTheItemAndCaptionAndALostSessionSignsOut) {
  open(QStringLiteral("ch/1 к"));
  EXPECT_TRUE(h->find("История канала"));
  choose(photo);
  ASSERT_TRUE(h->tap(named("TextField").back()));
  h->type("   ");
  upload = {{"error", "Слишком часто"}};
  h->tap("Опубликовать");
  h->settle();
  EXPECT_EQ(vm->toast(), std::optional<QString>("Слишком часто"));
  EXPECT_TRUE(h->find("Опубликовать"));
  EXPECT_TRUE(h->find("Фото выбрано"));
  EXPECT_EQ(sentQuery().queryItemValue("cap"), "");
  EXPECT_EQ(uploads().back().url.query(QUrl::FullyEncoded).section("&cst=", 1).section('&', 0, 0), "ch%2F1%20%D0%BA");
  const QString rid = sentQuery().queryItemValue("rid");

  status = 502;
  upload = {};
  h->tap("Опубликовать");
  h->advance(1000);
  // A gateway's failure may have let the story through: told as a lost answer.
  EXPECT_EQ(vm->toast(), std::optional<QString>(core::lostAnswerText()));
  EXPECT_EQ(sentQuery().queryItemValue("rid"), rid);  // the same story tried again
  EXPECT_TRUE(h->find("Опубликовать")) << "another try is offered";
  EXPECT_EQ(done, 0);

  status = 401;
  h->tap("Опубликовать");
  h->advance(1000);
  EXPECT_FALSE(vm->authed());
  EXPECT_EQ(done, 0);
}

TEST_F(ComposerTest, AnUnreadableFileIsToldAndTheEarlierItemStaysALongCaptionIsCut) {
  open();
  const QString bad = dir.filePath("broken.jpg");
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture");
  f.close();
  choose(bad, true);
  EXPECT_EQ(vm->toast(), std::optional<QString>("Не удалось прочитать фото"));
  EXPECT_FALSE(h->find("Фото выбрано"));
  h->advance(3000);
  choose(photo);
  choose(bad, true);
  EXPECT_TRUE(h->find("Фото выбрано"));

  ASSERT_TRUE(h->tap(named("TextField").back()));
  h->type(QString(250, u'я'));
  EXPECT_EQ(named("TextField").back().node->elem->text(), QString(200, u'я'));
}

// ---- the viewers list

TEST_F(StoriesTest, TheViewersListShowsWhoSawTheStoryAndStarsThoseWhoLikedIt) {
  views = {{"items", QJsonArray{QJsonObject{{"name", "Аня"}, {"lk", true}}, QJsonObject{{"name", "Борис"}, {"lk", "1"}},
                                QJsonObject{{"name", "Вера"}, {"lk", "true"}}, QJsonObject{{"name", "Глеб"}, {"lk", 0}},
                                QJsonObject{{"name", "Дина"}, {"lk", "yes"}}, 5, QJsonObject{{"lk", false}}}}};
  mount(StoryViews{"s/1"});
  h->settle();
  EXPECT_TRUE(h->find("Просмотры"));
  for (const char* n : {"Аня", "Борис", "Вера", "Глеб", "Дина"}) EXPECT_TRUE(h->find(n)) << n;
  EXPECT_EQ(named("StoryViewRow").size(), 6u);  // the number is dropped, the nameless row stays
  const auto stars = h->findAll([](const ui::Node& n) { return n.name() == "Ico"; });
  EXPECT_EQ(stars.size(), 3u);
  bool encoded = false;
  for (const auto& r : fake->requests()) encoded |= r.url.path(QUrl::FullyEncoded) == u"/api/mod/st/s%2F1/views";
  EXPECT_TRUE(encoded);

  views = {};
  mount(StoryViews{"s2"});
  h->settle();
  EXPECT_TRUE(h->find("Пока никто не смотрел"));

  // A list that could not be loaded is no list of nobody, nor loading for
  // ever: it says why, with another try.
  status = 500;
  mount(StoryViews{"s3"});
  h->settle();
  EXPECT_FALSE(h->find("Загрузка…"));
  EXPECT_FALSE(h->find("Пока никто не смотрел"));
  ASSERT_TRUE(h->find("Повторить"));
  status = 200;
  views = {{"items", QJsonArray{QJsonObject{{"name", "Аня"}}}}};
  ASSERT_TRUE(h->tap("Повторить"));
  h->settle();
  EXPECT_TRUE(h->find("Аня"));
}

TEST_F(StoriesTest, Pictures) {
  const QString out = QStringLiteral(KELVO_TEST_OUT) + "/stories";
  QDir().mkpath(out);
  doc = {{"items", QJsonArray{group("u:a", "Аня", 2), group("me", "Я", 0, {{"mine", true}}),
                              group("c:ch", "Новости", 0, {{"chid", "ch"}}), group("u:b", "Борис Очень Длинный", 1)}}};
  mount(StoriesBar{});
  h->settle();
  EXPECT_TRUE(h->png(out + "/strip.png"));
  views = {{"items", QJsonArray{QJsonObject{{"name", "Аня"}, {"lk", true}}, QJsonObject{{"name", "Борис"}}}}};
  mount(StoryViews{"s1"});
  h->settle();
  EXPECT_TRUE(h->png(out + "/viewers.png"));
}

}  // namespace
}  // namespace stories
