// The whole shell as the app assembles it, with music playing: the settings
// page's end clear of the mini bar, the mini bar's cross, a toast over the
// full player, and a hostile story author in the strip and the viewer while
// the tab bar stays in reach. Each case leaves its picture under
// test-out/shell-pictures. The market over the stand-in's demo world: gift
// pictures in its rows and cards, a row under the pointer, and a list that
// starts at its top after another sort.
#include <QJsonArray>
#include <QJsonDocument>

#include "AppShellFixture.h"
#include "core/Tabs.h"
#include "music/MusicPlayer.h"
#include "shell/Root.h"
#include "support/StandinRoute.h"
#include "standin/Service.h"
#include "ui/Hover.h"

namespace {

QList<music::MTrack> tracks() {
  QList<music::MTrack> q;
  for (int i = 0; i < 3; ++i)
    q << music::MTrack(QJsonObject{{"id", "t" + QString::number(i)},
                                   {"title", "Трек " + QString::number(i)},
                                   {"artist", "Исполнитель"},
                                   {"dur", 180},
                                   {"key", "k"}});
  return q;
}

// Arabic letters, a right-to-left override and 500 emoji.
QString hostileName() {
  QString s = QStringLiteral("محمد") + QChar(0x202E);
  for (int i = 0; i < 500; ++i) s += QString::fromUcs4(U"😀", 1);
  return s;
}

class ShellPictures : public apptest::AppShellTest {
 protected:
  void SetUp() override {
    AppShellTest::SetUp();
    fake->onRequest([this](const core::HttpRequest& r) {
      if (r.url.path() == u"/api/mod/st") return core::HttpResponse{.status = 200, .body = QJsonDocument(stories).toJson()};
      return core::HttpResponse{.status = 200, .body = "{}"};
    });
    enter();
  }
  void playing() {
    mp->play(tracks(), 0, "wave", "Моя волна");
    h->settle();
    h->advance(1000);  // the mini bar has slid in
  }
  QString shot(const QString& name) { return shotIn(QStringLiteral("shell-pictures"), name); }

  QJsonObject stories{{"items", QJsonArray{}}};
};

// Scrolled to its end, the settings page's last line stands above the mini
// bar that floats over the bottom of the tab.
TEST_F(ShellPictures, TheSettingsPageEndsAboveTheMiniBar) {
  mount(shell::RootView{});
  playing();
  ASSERT_TRUE(h->tap(tab("Настройки")));
  h->advance(400);
  if (shows("Понятно")) h->tap("Понятно");  // the tab's first-visit hint
  h->advance(400);
  ASSERT_FALSE(shows("Понятно"));
  for (int i = 0; i < 40; ++i) h->scroll(QPointF(195, 400), -400);
  h->advance(400);
  const auto bar = named("MMiniBar");
  ASSERT_EQ(bar.size(), 1u);
  const auto version = h->findAll([](const ui::Node& n) {
    return n.name() == QStringLiteral("Text") && n.elem->text().startsWith(QStringLiteral("Kelvo · приложение"));
  });
  ASSERT_EQ(version.size(), 1u);
  shot("settings-end");
  EXPECT_LE(version[0].frame.bottom(), bar[0].frame.top());
}

// A tap on the mini bar's cross, even a little above the icon, closes the
// bar and opens nothing.
TEST_F(ShellPictures, TheMiniBarsCrossClosesIt) {
  mount(shell::RootView{});
  playing();
  const auto bar = named("MMiniBar");
  ASSERT_EQ(bar.size(), 1u);
  // The cross's icon sits 24 points in from the bar's right end, halfway down.
  ASSERT_TRUE(h->tap(QPointF(bar[0].frame.right() - 24, bar[0].frame.center().y() - 20)));
  h->advance(800);
  shot("mini-bar-cross");
  EXPECT_FALSE(mp->showFull());
  EXPECT_FALSE(mp->current().has_value());
}

// Over the full player a toast sits 40 points above the bottom, as over a
// full-screen sheet.
TEST_F(ShellPictures, AToastOverTheFullPlayerSitsLow) {
  mount(shell::RootView{});
  playing();
  mp->showFull = true;
  h->advance(800);
  vm->toast = QStringLiteral("Больше такое советовать не буду");
  h->advance(400);
  const auto t = named("Toast");
  ASSERT_EQ(t.size(), 1u);
  shot("full-player-toast");
  EXPECT_DOUBLE_EQ(t[0].frame.bottom(), 844 - 34 - 40);
}

// A story author named with right-to-left letters, an override and 500
// emoji (and one whose name reads backwards as a program) keeps to one
// line in the strip, the viewer's header and over the story; Esc closes the
// viewer and the tab bar switches tabs as before.
TEST_F(ShellPictures, AHostileStoryAuthorLeavesTheTabBarInReach) {
  const QString hostile = hostileName();
  const QString exe = QChar(0x202E) + QStringLiteral("live gpj.exe");
  auto group = [](const QString& key, const QString& name, const QString& cap) {
    return QJsonObject{{"key", key}, {"name", name}, {"unseen", 1},
                       {"items", QJsonArray{QJsonObject{{"id", key + "-1"}, {"cap", cap}}}}};
  };
  stories = {{"items", QJsonArray{group("u:x", hostile, hostile), group("u:e", exe, exe), group("u:a", "Аня", "Привет")}}};
  mount(shell::RootView{});
  h->advance(1000);
  shot("hostile-story-strip");
  const auto plain = h->find("Аня");
  const auto name = h->find(hostile);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(name);
  const auto chats = tab("Чаты");
  EXPECT_TRUE(chats && chats.visible) << "the tab bar is gone";
  EXPECT_LT(name.frame.height(), 1.5 * plain.frame.height());
  if (chats) EXPECT_LT(name.frame.bottom(), chats.frame.top()) << "the name reaches the tab bar";
  EXPECT_FALSE(h->find(exe).text.contains(QChar(0x202E)));

  ASSERT_TRUE(h->tap(name));
  h->advance(800);
  shot("hostile-story-viewer");
  std::vector<ui::Found> shown;  // the viewer's header and caption, not the strip under it
  for (const auto& f : h->findAll(hostile))
    if (f.frame != name.frame) shown.push_back(f);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_LT(std::min(shown[0].frame.height(), shown[1].frame.height()), 1.5 * 22) << "the header's name folds";

  EXPECT_TRUE(h->dismiss());
  h->advance(800);
  EXPECT_EQ(h->findAll(hostile).size(), 1u) << "Esc left the viewer open";
  ASSERT_TRUE(h->tap(tab("Настройки")));
  h->advance(400);
  EXPECT_EQ(vm->tab(), core::tabs::settings);
  ASSERT_TRUE(h->tap(tab("Чаты")));
  h->advance(400);
  EXPECT_EQ(vm->tab(), core::tabs::chats);
  shot("hostile-story-strip-after-esc");
}

// The market as the shell opens it, over the stand-in's demo world.
class MarketPictures : public ShellPictures {
 protected:
  void SetUp() override {
    ShellPictures::SetUp();
    svc = std::make_unique<standin::Service>(standin::Options{.lively = false});
    const QString token = testsupport::standinSignIn(*svc);
    ASSERT_FALSE(token.isEmpty());
    net.setToken(token);
    fake->onRequest([this](const core::HttpRequest& q) { return testsupport::standinRoute(*svc, q); });
    mount(shell::RootView{});
    vm->marketOpen = true;
    h->advance(1000);
    ASSERT_TRUE(shows("Маркет"));
  }
  void TearDown() override {
    ShellPictures::TearDown();
    svc.reset();
  }
  // Texts that are a gift's serial number alone ("№12"), as drawn on a picture.
  std::vector<ui::Found> numbersOnPictures() {
    return h->findAll([](const ui::Node& n) {
      return n.name() == QStringLiteral("Text") && n.elem->text().startsWith(QStringLiteral("№"));
    });
  }
  ui::Found rowOf(const QString& title) {
    for (const auto& f : h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("MixRow"); }))
      if (f.frame.contains(h->find(title).frame.center())) return f;
    return {};
  }
  std::unique_ptr<standin::Service> svc;
};

// A gift's row in the mixed market and its card in the gift market draw the
// small picture without the serial number their own line already names.
TEST_F(MarketPictures, GiftPicturesInRowsAndCardsCarryNoNumber) {
  ASSERT_TRUE(shows("Роза №12"));
  shot("market-mixed-gift-rows");
  EXPECT_TRUE(numbersOnPictures().empty());
  auto chip = h->findAll([](const ui::Node& n) { return n.elem && n.elem->text().startsWith("Подарки · "); });
  ASSERT_EQ(chip.size(), 1u);
  ASSERT_TRUE(h->tap(chip[0]));
  h->advance(1000);
  ASSERT_TRUE(shows("Роза · от 400"));
  shot("market-gift-cards");
  EXPECT_TRUE(numbersOnPictures().empty());
}

// A row lights under a resting pointer; another sort shows the new list from
// its first row however far the old one was scrolled.
TEST_F(MarketPictures, ARowLightsUnderThePointerAndAnotherSortStartsAtTheTop) {
  const auto first = rowOf("Роза №12");
  ASSERT_TRUE(first);
  h->tree().hover().move(first.frame.center());
  h->advance(300);
  shot("market-row-hover");
  EXPECT_GE(h->tree().hover().count(), 1u);
  h->tree().hover().leave();
  h->advance(300);

  const auto rows = [&] { return h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("MixRow"); }); };
  ASSERT_FALSE(rows().empty());
  const double top = rows().front().frame.top();
  for (int i = 0; i < 8; ++i) h->scroll(QPointF(195, 600), -300);
  h->advance(400);
  ASSERT_LT(rowOf("Роза №12").frame.top(), top - 200) << "the list did not scroll";
  ASSERT_TRUE(h->tap("Дороже"));
  h->advance(1000);
  shot("market-after-sort");
  double highest = 1e9;
  for (const auto& r : rows()) highest = std::min(highest, r.frame.top());
  EXPECT_DOUBLE_EQ(highest, top) << "the sorted list starts scrolled";
}

}  // namespace
