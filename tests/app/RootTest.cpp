// The root view's choice of screen and what it lays over it; the tab shell's
// tabs, badge, conversation layer and covers, with the app's screens in it.
#include "app/Registry.h"
#include "support/FakeWeb.h"
#include "core/Palette.h"
#include "core/Tabs.h"
#include "shell/Root.h"
#include "shell/Screens.h"
#include "shell/ShellFixture.h"
#include "shell/MainShell.h"

using namespace shelltest;
using shell::RootScreen;
using shell::RootView;

namespace {

TEST(RootChoice, SignInStateChoosesTheScreen) {
  struct Case {
    bool authed, booting, hasMe;
    RootScreen want;
    bool known = true;
  };
  const Case cases[] = {
      {false, true, false, RootScreen::Login},   // signed out while start-up runs: login, not the splash
      {false, false, false, RootScreen::Login},
      {false, false, true, RootScreen::Login},
      {true, true, false, RootScreen::Splash},
      {true, true, true, RootScreen::Shell},     // a reload of the account never brings the splash back
      {true, false, false, RootScreen::Shell},
      {true, false, true, RootScreen::Shell},
      {false, true, false, RootScreen::Splash, false},  // launch: the keychain has not answered yet
      {false, false, false, RootScreen::Splash, false},
      {true, true, false, RootScreen::Splash, false},
      {true, true, true, RootScreen::Shell, false},  // the last session's kept list, before the keychain
  };
  for (const auto& c : cases)
    EXPECT_EQ(RootView::choose(c.authed, c.booting, c.hasMe, c.known), c.want)
        << c.authed << c.booting << c.hasMe << c.known;
}

// The shell as the app assembles it: every part's screens installed.
class AppShellTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    registry = app::makeRegistry(net);
    // The gift renderer's page on a fake: no web engine inside these tests.
    registry.services.webView = platform::FakeWebView::factory(std::make_shared<platform::FakeWebView::Log>());
  }
};

class Root : public AppShellTest {};

TEST_F(Root, LoginSplashShellAndTheIntroOverThem) {
  vm->intro = true;
  mount(RootView{});
  EXPECT_TRUE(shows("Войти через Telegram"));
  EXPECT_FALSE(shows("Далее"));  // no introduction while signed out

  vm->authed = true;  // signing in: start-up runs, no account yet
  h->settle();
  auto logo = named("LogoMark");
  ASSERT_EQ(logo.size(), 1u);
  EXPECT_EQ(logo[0].frame.size(), QSizeF(96, 96));
  EXPECT_FALSE(shows("Войти через Telegram"));
  EXPECT_FALSE(shows("Далее")) << "no introduction over the splash";
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/splash.png");

  signedIn();
  h->settle();
  EXPECT_TRUE(named("LogoMark").empty());
  EXPECT_EQ(named("MainShell").size(), 1u);
  EXPECT_TRUE(shows("Далее"));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/intro.png");

  vm->intro = false;
  h->advance(400);
  EXPECT_FALSE(h->find("Далее"));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/shell.png");

  vm->dropSession();
  h->settle();
  EXPECT_TRUE(shows("Войти через Telegram"));
  EXPECT_TRUE(named("MainShell").empty());
}

TEST_F(Root, ToastSitsNearTheBottomAndLetsTapsThrough) {
  mount(RootView{});
  vm->toast = QString("Не получилось");
  h->settle();
  auto t = named("Toast");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_DOUBLE_EQ(t[0].frame.bottom(), 844 - 34 - 100);
  // The login button under it still takes the tap.
  auto max = h->find("Войти через MAX");
  ASSERT_TRUE(max);
  vm->toast = std::nullopt;
  h->advance(400);
  EXPECT_TRUE(named("Toast").empty());
}

// The toast lies above whatever is presented, once: over the tabs, over a
// full-screen sheet in a cover and over a cover on that cover; Esc closes
// the covers, never the toast's layer.
TEST_F(Root, TheToastShowsOnceAboveEveryCover) {
  signedIn();
  mount(RootView{});
  h->settle();
  auto toastOver = [&](const QString& under, double gap) {
    vm->toast = QString("Пост открыт");
    h->settle();
    auto t = named("Toast");
    ASSERT_EQ(t.size(), 1u) << qPrintable(under);
    EXPECT_DOUBLE_EQ(t[0].frame.bottom(), 844 - 34 - gap) << qPrintable(under);
    // Painted in tree order: after what it must lie over.
    const QString dump = h->dumpTree();
    EXPECT_GT(dump.indexOf("\"Пост открыт\""), dump.lastIndexOf(under)) << qPrintable(under) << " is drawn over the toast";
    vm->toast = std::nullopt;
    h->advance(400);
    EXPECT_TRUE(named("Toast").empty());
  };
  toastOver("MainShell", 100);
  vm->marketOpen = true;
  h->settle();
  ASSERT_TRUE(shows("Маркет"));
  toastOver("\"Маркет\"", 40);
  vm->profilePub = QString("p1");
  h->settle();
  ASSERT_TRUE(shows("Профиль"));
  toastOver("\"Профиль\"", 40);

  vm->toast = QString("Пост открыт");
  h->settle();
  EXPECT_TRUE(h->dismiss());
  EXPECT_FALSE(h->find("Профиль"));
  EXPECT_TRUE(shows("Маркет"));
  EXPECT_TRUE(h->dismiss());
  EXPECT_FALSE(h->find("Маркет"));
  EXPECT_EQ(named("Toast").size(), 1u);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/toast-over-tabs.png");
}

// A cover that is not a full-screen sheet (a channel with its composer, a
// viewer with its controls) keeps its bottom for itself: the toast sits as
// high as over the tabs, clear of the composer, and goes back down over a
// full-screen sheet opened on top.
TEST_F(Root, TheToastClearsTheComposerOfACoverThatIsNoFullSheet) {
  signedIn();
  vm->intro = false;
  struct WithChannel {
    struct State {
      bool open = true;
    };
    ui::View body(ui::Ctx<State>& c) const {
      return ui::View(RootView{}).fullScreenCover(c.bind(&State::open), [] {
        return ui::VStack({.spacing = 0},
                          {ui::Spacer(), ui::Rectangle().fill(core::P::card()).frame({.maxWidth = ui::inf, .height = 56}).id("composer")})
            .background(ui::Rectangle().fill(core::P::void_()).ignoresSafeArea());
      });
    }
  };
  mount(ui::View(WithChannel{}));
  h->settle();
  const QRectF composer = h->findId("composer").frame;
  ASSERT_DOUBLE_EQ(composer.top(), 844 - 34 - 56);
  vm->toast = QString("Пост открыт");
  h->settle();
  auto t = named("Toast");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_DOUBLE_EQ(t[0].frame.bottom(), 844 - 34 - 100);
  EXPECT_LE(t[0].frame.bottom(), composer.top()) << "the toast lies over the composer";
  h->advance(400);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/toast-over-composer.png");

  vm->marketOpen = true;
  h->settle();
  ASSERT_TRUE(shows("Маркет"));
  vm->toast = QString("Сохранено");
  h->settle();
  t = named("Toast");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_DOUBLE_EQ(t[0].frame.bottom(), 844 - 34 - 40) << "over a full-screen sheet";
  vm->marketOpen = false;
  h->settle();
  EXPECT_DOUBLE_EQ(named("Toast")[0].frame.bottom(), 844 - 34 - 100) << "back over the composer";
}

TEST_F(Root, TheToastFadesInAndOutOverACover) {
  signedIn();
  mount(RootView{});
  vm->marketOpen = true;
  h->settle();
  auto presence = [&] {
    const QString dump = h->dumpTree();
    const qsizetype at = dump.indexOf("Transition #toast");
    if (at < 0) return -1.0;
    const QString line = dump.mid(at, dump.indexOf('\n', at) - at);
    const qsizetype p = line.indexOf("presence=");
    return p < 0 ? 1.0 : line.mid(p + 9).section(' ', 0, 0).toDouble();
  };
  vm->toast = QString("Сохранено");
  h->settle();
  h->advance(100);
  EXPECT_GT(presence(), 0.05) << qPrintable(h->dumpTree());
  EXPECT_LT(presence(), 0.95) << "halfway through its fade in";
  h->advance(300);
  EXPECT_EQ(presence(), 1.0);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/toast-over-cover.png");
  vm->toast = std::nullopt;
  h->settle();
  h->advance(100);
  EXPECT_GT(presence(), 0.05) << "still fading out";
  EXPECT_LT(presence(), 0.95);
  h->advance(300);
  EXPECT_EQ(presence(), -1.0) << "gone once faded";
}

TEST_F(Root, TheOpenConversationTakesTypingThroughTheRootsLayers) {
  signedIn();
  mount(RootView{});
  vm->cur = core::Conv::general();
  h->advance(400);
  auto hint = h->find("Сообщение");
  ASSERT_TRUE(hint && hint.visible);
  ASSERT_TRUE(h->tap(hint.frame.center()));
  h->type("привет");
  h->settle();
  // The composer alone takes the text, not the chat list's search behind it.
  const QString dump = h->dumpTree();
  EXPECT_EQ(dump.count("TextField \"привет\""), 1);
  EXPECT_TRUE(dump.contains("TextField \"привет\" focused"));
}

class Shell : public AppShellTest {};

TEST_F(Shell, TabsInOrderWithTheShortVideoTabOnlyForItsAccounts) {
  for (bool vorra : {false, true}) {
    signedIn(vorra);
    mount(shell::MainShell{});
    QStringList want = vorra ? QStringList{"Чаты", "Vorra", "Лента", "Музыка", "Настройки"}
                             : QStringList{"Чаты", "Лента", "Музыка", "Настройки"};
    double lastX = -1;
    for (const auto& w : want) {
      auto all = h->findAll(w);
      ASSERT_FALSE(all.empty()) << qPrintable(w);
      const auto& label = all.back();  // the tab bar's, after any page heading
      EXPECT_GT(label.frame.center().x(), lastX) << qPrintable(w);
      EXPECT_GT(label.frame.top(), 780) << qPrintable(w);
      lastX = label.frame.center().x();
    }
    EXPECT_EQ(named("TabLabel").size(), size_t(want.size()));
  }
}

TEST_F(Shell, TheTabsPaintNothingUnderAConversationThatHasSlidInAndTheSameOnceItCloses) {
  signedIn();
  // Closing reloads the chat list: it comes empty (a document without its
  // lists would be said over the list as unreadable).
  fake->onRequest([](const core::HttpRequest& r) {
    const bool list = r.url.path() == u"/api/mod/dm" || r.url.path() == u"/api/mod/grp";
    return core::HttpResponse{.status = 200, .body = list ? R"({"items":[]})" : "{}"};
  });
  mount(shell::MainShell{});
  h->settle();
  const QImage tabs = h->image();
  const QString covered = QStringLiteral("ReleasedWhenCovered covered");
  ASSERT_TRUE(h->dumpTree().contains(QStringLiteral("ReleasedWhenCovered")));
  EXPECT_FALSE(h->dumpTree().contains(covered));

  vm->cur = core::Conv::general();
  h->advance(100);
  EXPECT_FALSE(h->dumpTree().contains(covered)) << "the chat list shows beside the sliding conversation";
  h->advance(400);
  EXPECT_TRUE(h->dumpTree().contains(covered));

  // Closing uncovers them at once: they show beside it as it slides out,
  // and then as they were.
  vm->close();
  h->advance(0);
  EXPECT_FALSE(h->dumpTree().contains(covered));
  h->advance(400);
  EXPECT_TRUE(h->image() == tabs) << "the tabs look as before the conversation opened";

  // The same conversation opened again slides in over them before it covers them.
  vm->cur = core::Conv::general();
  h->advance(100);
  EXPECT_FALSE(h->dumpTree().contains(covered)) << "opened again";
  h->advance(400);
  EXPECT_TRUE(h->dumpTree().contains(covered));
}

TEST_F(Shell, SelectingATabWritesTheTagAndWritingTheTagSwitches) {
  signedIn(true);
  mount(shell::MainShell{});
  struct Case {
    QString title;
    int tag;
  };
  for (const Case& c : {Case{"Лента", core::tabs::channels}, Case{"Музыка", core::tabs::music}, Case{"Настройки", core::tabs::settings},
                     Case{"Vorra", core::tabs::vorra}, Case{"Чаты", core::tabs::chats}}) {
    ASSERT_TRUE(h->tap(h->findAll(c.title).back())) << qPrintable(c.title);
    EXPECT_EQ(vm->tab(), c.tag) << qPrintable(c.title);
  }
  vm->tab = core::tabs::settings;
  h->settle();
  EXPECT_TRUE(shows("NFT-юзернеймы"));
}

TEST_F(Shell, BadgeCountsTheGeneralChatAlwaysAndSkipsMutedChats) {
  signedIn();
  core::Grp g1{.id = "7", .name = "Семья", .unread = 3};
  core::Grp g2{.id = "8", .name = "Работа", .unread = 5};
  core::DmThread d1;
  d1.peer.pub = "ann";
  d1.peer.name = "Анна";
  d1.unread = 2;
  vm->groups = QList<core::Grp>{g1, g2};
  vm->threads = QList<core::DmThread>{d1};
  EXPECT_EQ(shell::chatBadge(*vm), 10);
  vm->mutes = QSet<QString>{"p:8", "g:"};
  EXPECT_EQ(shell::chatBadge(*vm), 5);
  vm->mutes = QSet<QString>{"p:8", "d:ann"};
  EXPECT_EQ(shell::chatBadge(*vm), 3);

  mount(shell::MainShell{});
  EXPECT_TRUE(shows("3"));  // on the chats tab
  vm->mutes = QSet<QString>{"p:7", "p:8", "d:ann"};
  h->settle();
  EXPECT_FALSE(h->findAll([](const ui::Node& n) { return n.name() == "Text" && n.elem->text() == "3"; }).size() > 1);
}

TEST(ShellSwipe, OnlyALongRightwardSwipeFromTheLeftEdgeCloses) {
  struct Case {
    QPointF start, tr;
    bool closes;
  };
  const Case cases[] = {
      {{10, 400}, {120, 10}, true},
      {{27.9, 400}, {81, -79}, true},
      {{28, 400}, {200, 0}, false},   // starts 28 or more from the edge
      {{10, 400}, {80, 0}, false},    // 80 or less to the right
      {{10, 400}, {200, 80}, false},  // 80 or more vertically
      {{10, 400}, {200, -80}, false},
      {{10, 400}, {-120, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::swipeCloses(c.start, c.tr), c.closes) << c.start.x() << " " << c.tr.x() << "," << c.tr.y();
}

TEST_F(Shell, ConversationLayerOpensOverTheTabsAndAnotherReplacesIt) {
  signedIn();
  mount(shell::MainShell{});
  EXPECT_TRUE(named("ConvScreen").empty());
  vm->cur = core::Conv::dm("ann");
  h->advance(400);
  auto conv = named("ConvScreen");
  ASSERT_EQ(conv.size(), 1u);
  EXPECT_EQ(conv[0].frame.left(), 0);
  ui::Node* first = conv[0].node;
  vm->cur = core::Conv::grp("7");
  h->advance(400);
  conv = named("ConvScreen");
  ASSERT_EQ(conv.size(), 1u);
  EXPECT_NE(conv[0].node, first) << "a new conversation builds a new screen";

  auto btns = named("RoundBtn");
  auto back = std::min_element(btns.begin(), btns.end(), [](const auto& a, const auto& b) { return a.frame.left() < b.frame.left(); });
  ASSERT_TRUE(h->tap(*back));  // the conversation header's back control, leftmost
  h->advance(400);
  EXPECT_FALSE(vm->cur().has_value());
  EXPECT_TRUE(named("ConvScreen").empty());
}

TEST_F(Shell, CoversOfMarketAndProfile) {
  signedIn();
  mount(shell::MainShell{});
  vm->marketOpen = true;
  h->settle();
  ASSERT_TRUE(shows("Маркет"));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/market.png");
  ASSERT_TRUE(h->tap(named("RoundBtn").back()));
  h->advance(600);
  EXPECT_FALSE(vm->marketOpen());

  vm->profilePub = QString("ann");
  h->settle();
  EXPECT_TRUE(shows("Загрузка…")) << "shown as soon as asked, before it loads";
  core::Profile p;
  p.pub = "ann";
  p.nick = "Анна";
  vm->profile = p;
  h->settle();
  EXPECT_TRUE(shows("Анна"));
  ASSERT_TRUE(h->tap(named("RoundBtn").back()));
  h->advance(600);
  EXPECT_FALSE(vm->profilePub().has_value());
  EXPECT_FALSE(vm->profile().has_value());
}

TEST_F(Shell, NewChatSheetClosesThenOpensTheChat) {
  signedIn();
  vm->people = QList<core::Person>{core::Person{.pub = "bob", .name = "Борис"}};
  mount(shell::MainShell{});
  // The compose circle: the header's rightmost icon.
  auto icons = h->findAll([](const ui::Node& n) { return n.name().endsWith("Ico"); });
  std::erase_if(icons, [](const auto& f) { return f.frame.top() > 200; });
  ASSERT_FALSE(icons.empty());
  auto compose = std::max_element(icons.begin(), icons.end(),
                                  [](const auto& a, const auto& b) { return a.frame.left() < b.frame.left(); });
  ASSERT_TRUE(h->tap(compose->frame.center()));
  h->advance(600);
  ASSERT_TRUE(shows("Новый диалог"));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/new-chat.png");
  ASSERT_TRUE(h->tap("Борис"));
  h->advance(600);
  EXPECT_FALSE(h->find("Новый диалог"));
  ASSERT_TRUE(vm->cur().has_value());
  EXPECT_EQ(vm->cur()->key(), "d:bob");
}

TEST_F(Shell, AMentionTappedInTheShellOpensTheProfileThroughTheViewModel) {
  signedIn();
  mount(shell::MainShell{});
  fake->onRequest([](const core::HttpRequest& r) {
    if (r.url.path().contains("resolve"))
      return core::HttpResponse{.status = 200, .body = R"({"person":{"pub":"ann","nick":"Анна"}})"};
    // A profile without its key is unreadable and closes the sheet at once.
    if (r.url.path().contains("/profile/"))
      return core::HttpResponse{.status = 200, .body = R"({"pub":"ann","nick":"Анна"})"};
    return core::HttpResponse{.status = 200, .body = "{}"};
  });
  const auto c = core::Conv::general();
  vm->cur = c;
  h->advance(400);
  const QString text = QStringLiteral("@anna привет");
  vm->st(c)->merge({core::Rec(QJsonObject{{"id", 1}, {"ts", 1900000000}, {"kind", "text"}, {"text", text},
                                          {"by", "Анна"}, {"apub", "ann"}, {"mine", false}})});
  h->advance(400);
  auto said = h->find(text);
  ASSERT_TRUE(said && said.visible) << qPrintable(h->dumpTree());
  ASSERT_TRUE(h->tap(QPointF(said.frame.left() + 12, said.frame.center().y())));
  for (int i = 0; i < 20 && !vm->profilePub(); ++i) h->advance(50);
  EXPECT_EQ(vm->profilePub().value_or(QString()), "ann");
  // The profile's parts (its gifts among them) load on this harness's clock;
  // let what they started end before the clock goes with the harness.
  h->advance(3000);
}

}  // namespace
