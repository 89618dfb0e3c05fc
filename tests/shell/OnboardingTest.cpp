// The introduction's pages, buttons and ending; the tab hints.
#include "ShellFixture.h"
#include "core/Tabs.h"
#include "shell/Onboarding.h"
#include "shell/MainShell.h"

using namespace shelltest;

namespace {

class Intro : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    signedIn();
    vm->intro = true;
    mount(shell::IntroView{});
  }
  QString title() {
    for (const auto& s : shell::introSlides())
      if (shows(s.title)) return s.title;
    return {};
  }
};

TEST_F(Intro, NextWalksThePagesAndStartEndsIt) {
  const auto& slides = shell::introSlides();
  ASSERT_EQ(slides.size(), 5u);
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
  EXPECT_TRUE(prefs.introDone());
}

TEST_F(Intro, SkipEndsItAtOnce) {
  ASSERT_TRUE(h->tap("Пропустить"));
  EXPECT_FALSE(vm->intro());
  EXPECT_TRUE(prefs.introDone());
}

TEST_F(Intro, DotsFollowThePage) {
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
  EXPECT_EQ(widths(), (std::vector<double>{22, 7, 7, 7, 7}));
  ASSERT_TRUE(h->tap("Далее"));
  h->advance(600);
  EXPECT_EQ(widths(), (std::vector<double>{7, 22, 7, 7, 7}));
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
  EXPECT_TRUE(prefs.textSet("hints_seen").contains("music"));
  EXPECT_FALSE(shows("Понятно"));

  vm->tab = core::tabs::channels;
  h->settle();
  EXPECT_TRUE(shows("Подписывайся на каналы, читай ленту и заводи свой."));
  vm->cur = core::Conv::general();
  h->advance(400);
  EXPECT_FALSE(h->find("Подписывайся на каналы, читай ленту и заводи свой.")) << "hidden under an open conversation";
  vm->cur = std::nullopt;
  h->advance(400);
  EXPECT_TRUE(shows("Подписывайся на каналы, читай ленту и заводи свой.")) << qPrintable(h->dumpTree());
  vm->intro = true;
  h->settle();
  EXPECT_FALSE(h->find("Подписывайся на каналы, читай ленту и заводи свой.")) << "hidden under the introduction";

  vm->intro = false;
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
  EXPECT_FALSE(text.text.endsWith(QChar(0x2026)));
  auto ok = h->find("Понятно");
  EXPECT_GT(ok.frame.left(), text.frame.right());
  EXPECT_LT(ok.frame.height(), 25) << "the button stays on one line";
  EXPECT_GT(text.frame.width(), 170) << "the text takes what the icon and button leave";
  EXPECT_NEAR(ok.frame.right(), 390 - 14 - 14 - 6, 0.5);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/hint.png");
}

}  // namespace
