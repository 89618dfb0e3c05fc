// The introduction's pages, buttons and ending; the tab hints.
#include "ShellFixture.h"
#include "core/Tabs.h"
#include "shell/Onboarding.h"
#include "shell/MainShell.h"
#include "ui/Keys.h"

using namespace shelltest;

namespace {

// Mounts the introduction alone, without the shell around it. The flag is set before mounting, so
// the view starts out as it does for a user who has yet to see it.
class Intro : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    signedIn();
    vm->intro = true;
    mount(shell::IntroView{});
  }
  // The first slide in order whose title shows, or an empty string. While a page turns two titles
  // could be visible, so the tests let the turn finish before asking.
  QString title() {
    for (const auto& s : shell::introSlides())
      if (shows(s.title)) return s.title;
    return {};
  }
};

TEST_F(Intro, NextWalksThePagesAndStartEndsIt) {
  const auto& slides = shell::introSlides();
  ASSERT_EQ(slides.size(), 5u);
  // Four taps lead from the first page to the fifth; i is the page each pass starts on.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(title(), slides[i].title) << i;
    EXPECT_TRUE(shows("Пропустить")) << i;
    ASSERT_TRUE(h->tap("Далее")) << i;
    h->advance(600);
  }
  EXPECT_EQ(title(), slides[4].title);
  EXPECT_FALSE(h->find("Далее"));
  EXPECT_FALSE(h->tap("Пропустить")) << "hidden and disabled on the last page";
  EXPECT_TRUE(vm->intro());
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/intro-last.png");
  ASSERT_TRUE(h->tap("Начать"));
  EXPECT_FALSE(vm->intro());
  // The ending is checked twice over: in the model, which closes the view, and in the preferences,
  // which remember it.
  EXPECT_TRUE(prefs.introDone());
}

TEST_F(Intro, SkipEndsItAtOnce) {
  ASSERT_TRUE(h->tap("Пропустить"));
  EXPECT_FALSE(vm->intro());
  EXPECT_TRUE(prefs.introDone());
}

TEST_F(Intro, DotsFollowThePage) {
  // Finds the dots by how they are drawn: capsules in either of two colours, 7 high. A change to
  // those colours or that height must be made here too, or dots go missing from the list.
  auto widths = [&] {
    std::vector<double> w;
    for (const auto& f : h->findAll([](const ui::Node& n) {
           QString d;
           if (n.name() != "Shape") return false;
           n.elem->describe(n, d);
           return d.contains("Capsule") && !d.contains("#E6E8EE") ? d.contains("#33FFFFFF") : d.contains("Capsule fill #E6E8EE");
         }))
      if (f.frame.height() == 7) w.push_back(f.frame.width());
    return w;
  };
  // The current page's dot is 22 wide and the others 7, so the wide one moves from first to second
  // place.
  EXPECT_EQ(widths(), (std::vector<double>{22, 7, 7, 7, 7}));
  ASSERT_TRUE(h->tap("Далее"));
  h->advance(600);
  EXPECT_EQ(widths(), (std::vector<double>{7, 22, 7, 7, 7}));
}

// The introduction lies over the whole window as an ordinary view; the
// screen under it takes no key while it shows.
struct UnderIntro {
  // Shared with the test, which reads what the buttons and the key handler below wrote.
  std::shared_ptr<QStringList> log;
  struct State {
    QString name;
  };
  ui::View body(ui::Ctx<State>& c) const {
    using namespace ui;
    auto& vm = c.object<core::AppVm>();
    // The handlers capture this copy of the pointer and not the view, so they do not depend on how
    // long the view object lives.
    auto log = this->log;
    View screen = VStack({
        TextField(c.bind(&State::name), {.hint = "Имя"}).frame({.width = 200}).id("name"),
        Button(Text("Новая история"), [log] { *log << "story"; }),
        Button(Text("Kelvo Velto"), [log] { *log << "velto"; }),
        Button(Text("Сохранить"), [log] { *log << "save"; }).defaultAction(),
        Spacer(),
    });
    // Space is logged and taken; any other key is refused here, so that it can go on to whoever
    // else handles it.
    screen = onKey(screen, [log](int k, Qt::KeyboardModifiers) {
      if (k != Qt::Key_Space) return false;
      *log << "space";
      return true;
    });
    // The screen stays in the tree while the introduction shows, so its field and default button
    // are still there to take a key wrongly.
    return ZStack({screen, when(vm.intro(), View(shell::IntroView{}))});
  }
};

class IntroKeys : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    signedIn();
    mount(UnderIntro{log});
    // The field gets the keyboard and some text before the introduction opens: the case where keys
    // are likeliest to reach what lies beneath.
    ASSERT_TRUE(h->tap(h->findId("name")));
    h->type("Klab");
    vm->intro = true;
    h->settle();
    ASSERT_TRUE(shows(shell::introSlides()[0].title));
  }
  QString name() {
    auto all = h->findAll([](const ui::Node& n) { return n.name() == "TextField"; });
    // No field at all gives an empty string, which fails the comparison with "Klab" instead of
    // passing unseen.
    return all.empty() ? QString() : all.front().text;
  }
  std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
};

TEST_F(IntroKeys, KeysUnderTheIntroChangeNothingBeneath) {
  const auto& slides = shell::introSlides();
  struct Case {
    const char* what;
    std::function<void(ui::Harness&)> press;
    int page;  // the intro's page after it; -1: the intro ended
  } cases[] = {
      {"typing", [](ui::Harness& h) { h.type("ZZ"); }, 0},
      {"Backspace", [](ui::Harness& h) { h.key(Qt::Key_Backspace); }, 0},
      {"Space", [](ui::Harness& h) { h.key(Qt::Key_Space, {}, " "); }, 0},
      {"Return: the intro's next page", [](ui::Harness& h) { h.key(Qt::Key_Return); }, 1},
      {"Tab ×6, Return: the intro's own buttons", [](ui::Harness& h) {
         // Six Tabs end on a control that turns the page, while three, in the next case, end on
         // one that closes the introduction.
         for (int i = 0; i < 6; ++i) h.key(Qt::Key_Tab);
         h.key(Qt::Key_Return);
       }, 1},
      {"Tab ×3, Return", [](ui::Harness& h) {
         for (int i = 0; i < 3; ++i) h.key(Qt::Key_Tab);
         h.key(Qt::Key_Return);
       }, -1},
      {"Right: the intro's pages turn", [](ui::Harness& h) { h.key(Qt::Key_Right); }, 1},
      {"Esc: as «Пропустить»", [](ui::Harness& h) { h.key(Qt::Key_Escape); }, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // True on every pass but the first, as each pass leaves the introduction closed. The
    // preference is reset along with the flag because both are checked below.
    if (!vm->intro()) {
      vm->intro = true;
      prefs.setIntroDone(false);
    }
    h->settle();
    k.press(*h);
    h->advance(600);
    EXPECT_TRUE(log->isEmpty()) << qPrintable(log->join(u','));
    EXPECT_EQ(name(), "Klab");
    // For page 1 the introduction must still be open and not marked done; for -1 it must be closed
    // and marked done.
    EXPECT_EQ(vm->intro(), k.page >= 0);
    EXPECT_EQ(prefs.introDone(), k.page < 0);
    if (k.page >= 0) EXPECT_TRUE(shows(slides[k.page].title));
    // The ring is never on the screen beneath.
    bool inIntro = false;
    // Walks from the focused control up through its parents. No focus at all is accepted as well.
    for (ui::Node* n = h->tree().controlFocus(); n; n = n->parent) inIntro = inIntro || n->name() == "IntroView";
    EXPECT_TRUE(!h->tree().controlFocus() || inIntro);
    // Back to the first page, the keyboard nowhere.
    if (vm->intro()) {
      // Closing and settling takes the view out of the tree, so the next pass opens a new one on
      // its first page. Without the settle the flag would go off and on unnoticed.
      vm->intro = false;
      h->settle();
    }
    h->tree().setControlFocus(nullptr);
  }
  // Gone, the intro leaves the keys to the screen again.
  ASSERT_TRUE(h->tap(h->findId("name")));
  // The tap may have put the caret inside the word; End makes sure the "!" lands after "Klab".
  h->key(Qt::Key_End);
  h->type("!");
  EXPECT_EQ(name(), "Klab!");
}

class Hints : public ShellTest {};

TEST_F(Hints, EachTabsHintUntilDismissed) {
  signedIn();
  mount(shell::MainShell{});
  EXPECT_FALSE(shows("Понятно")) << "the chats tab has no hint";
  vm->tab = core::tabs::music;
  h->settle();
  ASSERT_TRUE(shows("Слушай музыку прямо здесь, не выходя из мессенджера."));
  ASSERT_TRUE(h->tap("Понятно"));
  h->settle();
  EXPECT_TRUE(vm->hintsSeen().contains("music"));
  // Written to the preferences too, not just held in the model.
  EXPECT_TRUE(prefs.textSet("hints_seen").contains("music"));
  EXPECT_FALSE(shows("Понятно"));

  vm->tab = core::tabs::channels;
  h->settle();
  EXPECT_TRUE(shows("Подписывайся на каналы, читай ленту и заводи свой."));
  vm->cur = core::Conv::general();
  // Gives the conversation time to finish opening before the hint is looked for.
  h->advance(400);
  EXPECT_FALSE(h->find("Подписывайся на каналы, читай ленту и заводи свой.")) << "hidden under an open conversation";
  // This hint was only covered, never dismissed, so it has to come back once the conversation
  // closes.
  vm->cur = std::nullopt;
  h->advance(400);
  EXPECT_TRUE(shows("Подписывайся на каналы, читай ленту и заводи свой.")) << qPrintable(h->dumpTree());
  vm->intro = true;
  h->settle();
  EXPECT_FALSE(h->find("Подписывайся на каналы, читай ленту и заводи свой.")) << "hidden under the introduction";

  vm->intro = false;
  // Back on the tab whose hint was dismissed at the start, with the introduction closed so that it
  // cannot be what hides the hint.
  vm->tab = core::tabs::music;
  h->settle();
  EXPECT_FALSE(shows("Понятно")) << "a dismissed hint never comes back";
}

TEST_F(Hints, CardSitsAboveTheBottomAndAWrappedTextGrowsIt) {
  signedIn();
  mount(shell::MainShell{});
  vm->tab = core::tabs::settings;
  h->settle();
  auto text = h->find("Кошелёк ЦЮ, приватность и твои подарки собраны в настройках и профиле.");
  ASSERT_TRUE(text);
  EXPECT_GT(text.frame.height(), 20) << "wraps instead of being cut";
  // The character is the ellipsis that a shortened text would end in.
  EXPECT_FALSE(text.text.endsWith(QChar(0x2026)));
  auto ok = h->find("Понятно");
  EXPECT_GT(ok.frame.left(), text.frame.right());
  EXPECT_LT(ok.frame.height(), 25) << "the button stays on one line";
  EXPECT_GT(text.frame.width(), 170) << "the text takes what the icon and button leave";
  // The button's right edge lies at 356, give or take half a point.
  EXPECT_NEAR(ok.frame.right(), 390 - 14 - 14 - 6, 0.5);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/hint.png");
}

}  // namespace
