// Screens over a service whose lists come back 20 000 items long (a server
// gone wrong, or a hostile one): each screen builds only the rows that show,
// asks for the pictures of those rows alone, and asks for none once it is
// gone. The app as it is assembled, over the stand-in's demo world, with the
// answers of each screen's lists grown as the stand-in's `grow` rule grows
// them.
#include "BigAnswers.h"
#include "bots/BotsScreen.h"
#include "channels/AdCabinetSheet.h"
#include "channels/ChannelScreen.h"
#include "core/Tabs.h"
#include "market/Market.h"
#include "shell/ImgCache.h"
#include "shell/Root.h"
#include "stories/VorraProfile.h"

namespace {

using namespace bigtest;

void musicHome(BigAnswers& t) {
  t.mount(shell::RootView{});
  t.openTab("Музыка");
  ASSERT_TRUE(t.until("Чарт недели"));
}

// The stories strip above the chat list with 20 000 groups of stories: down
// the strip sideways by the wheel.
void storiesStrip(BigAnswers& t) {
  t.mount(shell::RootView{});
  t.openTab("Чаты");
  ASSERT_TRUE(t.until("Анна Кузнецова"));
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        t.h->settle();
        return bool(t.h->findId(ui::Key(QStringLiteral("g0"))));
      },
      30000, [&] { t.h->advance(50); }));
  const QPointF at = t.h->findId(ui::Key(QStringLiteral("g0"))).frame.center();
  for (int i = 0; i < 6; ++i) t.h->scroll(at, 0, -400);
  t.h->advance(400);
  t.h->settle();
  // Some 30 circles along, past the demo world's few groups.
  ASSERT_TRUE(t.h->findId(ui::Key(QStringLiteral("g30"))));
}

const Case kCases[] = {
    {"StoriesStrip", "^/api/mod/(dm|st)$", storiesStrip, [](BigAnswers& t) { t.openTab("Настройки"); }},
    {"MusicHome", "^/api/mod/music/home$",
     [](BigAnswers& t) {
       musicHome(t);
       // Down to the new uploads, the albums and the artists (the wheel
       // beside the rows of cards, which take it sideways).
       for (int i = 0; i < 6; ++i) t.h->scroll(QPointF(6, 500), -400);
       t.h->advance(400);
       t.h->settle();
       ASSERT_FALSE(t.named("MArtistCard").empty());
     },
     [](BigAnswers& t) { t.openTab("Настройки"); }},
    {"MyTracks", "^/api/mod/music/(home|mine)$",
     [](BigAnswers& t) {
       musicHome(t);
       // The demo account is an artist: its tile is the cabinet.
       ASSERT_TRUE(t.h->tap(t.shows("Кабинет") ? "Кабинет" : "Мои треки"));
       ASSERT_TRUE(t.until("Собрать альбом"));
       ASSERT_TRUE(t.until("Мои альбомы"));
     },
     [](BigAnswers& t) { t.openTab("Настройки"); }},
    {"ChatList", "^/api/mod/dm$",
     [](BigAnswers& t) {
       t.mount(shell::RootView{});
       t.openTab("Чаты");
       ASSERT_TRUE(t.until("Анна Кузнецова"));
     },
     [](BigAnswers& t) { t.openTab("Настройки"); }},
    {"Conversation", "^/api/mod/dm/aN8xK2pQr5Lm$",
     [](BigAnswers& t) {
       t.mount(shell::RootView{});
       t.openTab("Чаты");
       t.vm->open(core::Conv::dm(QStringLiteral("aN8xK2pQr5Lm")));
       ASSERT_TRUE(t.until("Анна Кузнецова"));
       t.h->advance(1000);
       // Up through the history.
       for (int i = 0; i < 6; ++i) t.h->scroll(QPointF(195, 400), 400);
     },
     [](BigAnswers& t) { t.vm->close(); }},
    {"ChannelPosts", "^/api/mod/ch/chNews01$",
     [](BigAnswers& t) {
       t.mount(channels::ChannelScreen{QStringLiteral("chNews01"), [] {}});
       ASSERT_TRUE(t.until("Новости Kelvo"));
       t.h->advance(1000);
       for (int i = 0; i < 6; ++i) t.h->scroll(QPointF(195, 400), 400);
     },
     {}},
    {"AdsCabinet", "^/api/mod/ads$",
     [](BigAnswers& t) {
       t.mount(channels::AdCabinetSheet{std::nullopt, [] {}});
       ASSERT_TRUE(t.until("Рекламный кабинет"));
       ASSERT_TRUE(t.until("Пополнить"));
     },
     {}},
    {"Bots", "^/api/mod/bots$",
     [](BigAnswers& t) {
       t.mount(bots::BotsScreen{[] {}});
       ASSERT_TRUE(t.until("Заметки"));
     },
     {}},
    {"Feed", "^/api/mod/ch(/feed)?$",
     [](BigAnswers& t) {
       t.mount(shell::RootView{});
       t.openTab("Лента");
       ASSERT_TRUE(t.until("Поддержать"));
       for (int i = 0; i < 6; ++i) t.h->scroll(QPointF(195, 500), -400);
       t.h->advance(400);
     },
     [](BigAnswers& t) { t.openTab("Настройки"); }},
    {"Vorra", "^/api/mod/vorra/feed$",
     [](BigAnswers& t) {
       core::Me m = *t.vm->me();
       m.vorra = true;  // the tab shows for an account that has it
       t.vm->me = m;
       t.mount(shell::RootView{});
       t.openTab("Vorra");
       ASSERT_TRUE(testsupport::waitFor(
           [&] {
             t.h->settle();
             return !t.named("VorraPage").empty();
           },
           30000, [&] { t.h->advance(50); }));
       // A few videos on, a wheel notch each.
       for (int i = 0; i < 3; ++i) {
         t.h->scroll(QPointF(195, 400), -120);
         t.h->advance(600);
       }
     },
     [](BigAnswers& t) { t.openTab("Настройки"); }},
    {"Market", "^/api/mod/market$",
     [](BigAnswers& t) {
       t.mount(market::MarketScreen{false});
       ASSERT_TRUE(t.until("Маркет"));
       t.h->advance(2000);
       for (int i = 0; i < 6; ++i) t.h->scroll(QPointF(195, 500), -400);
       t.h->advance(400);
     },
     {}},
    {"VorraAuthor", "^/api/mod/vorra/user/",
     [](BigAnswers& t) {
       t.mount(stories::VorraProfileSheet{t.me, [] {}, [](QList<core::Rec>, qint64) {}});
       ASSERT_TRUE(t.until("роликов"));
       for (int i = 0; i < 4; ++i) t.h->scroll(QPointF(195, 500), -400);
       t.h->advance(400);
     },
     {}},
};

TEST_P(BigAnswerScreens, BuildOnlyWhatShowsAndAskOnlyForItsPictures) {
  const Case& k = GetParam();
  grow.setPattern(QString::fromLatin1(k.grow));
  k.open(*this);
  if (HasFatalFailure()) return;
  h->advance(2000);
  h->settle();
  shotIn(QStringLiteral("big-answers"), QString::fromLatin1(k.name));
  EXPECT_LE(nodes(), kMostNodes);
  EXPECT_LE(pictures(), kMostPictures);
  // A picture that failed (the grown items' own do) waits before it is asked
  // for again, however often its row is built meanwhile.
  const auto again = soonestAgain();
  EXPECT_TRUE(again.first.isEmpty() || again.second >= shell::ImgCache::Retries::kFirstGapMs)
      << again.first.toStdString() << " asked for again after " << again.second << " ms";

  // Gone (hidden under another tab, or unmounted), it asks for no more.
  if (k.leave) k.leave(*this);
  else mount(ui::View(ui::EmptyView()));
  const int before = pictures();
  for (int i = 0; i < 20; ++i) h->advance(500);
  EXPECT_EQ(pictures(), before) << "pictures asked for after the screen went";
}

INSTANTIATE_TEST_SUITE_P(Screens, BigAnswerScreens, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
