// List screens whose load fails (a 500, a 429, an answer cut short or lost
// on its way back) or is slow, against the stand-in over real loopback HTTP:
// a failure is never shown as an empty list, and the screen asks only a
// bounded number of times. Once the service is back, another try shows the
// list.
#include "bots/BotsScreen.h"
#include "channels/ChannelsScreen.h"
#include "chats/ChatList.h"
#include "gifts/Block.h"
#include "market/Market.h"
#include "music/MLib.h"
#include "standin/ScreenFixture.h"
#include "standin/Troubles.h"
#include "stories/VorraScreen.h"

namespace {

enum class ListScreen { Bots, ShortVideos, Liked, OwnTracks, Market, ProfileGifts, Channels, ChatsChannels };
constexpr ListScreen kScreens[] = {ListScreen::Bots,   ListScreen::ShortVideos,  ListScreen::Liked,    ListScreen::OwnTracks,
                               ListScreen::Market, ListScreen::ProfileGifts, ListScreen::Channels, ListScreen::ChatsChannels};
const char* nameOf(ListScreen s) {
  switch (s) {
    case ListScreen::Bots: return "Bots";
    case ListScreen::ShortVideos: return "ShortVideos";
    case ListScreen::Liked: return "Liked";
    case ListScreen::OwnTracks: return "OwnTracks";
    case ListScreen::Market: return "Market";
    case ListScreen::ProfileGifts: return "ProfileGifts";
    case ListScreen::Channels: return "Channels";
    case ListScreen::ChatsChannels: return "ChatsChannels";
  }
  return "?";
}

using standin::testing::Trouble;

struct Row {
  QString path;       // the list's GET, as a pattern of the stand-in's log
  ui::View view;
  QString empty;      // what the screen says when the list is empty
  QString retry;      // the button of another try
  QString tapFirst;   // where the list shows, when it is not the screen's first view
  qint64 pollMs = 0;  // a screen that asks again on its own: how often
};

class ListLoad : public standin::testing::LoadTest, public ::testing::WithParamInterface<std::tuple<ListScreen, Trouble>> {
 protected:
  Row row(ListScreen s) {
    switch (s) {
      case ListScreen::Bots: return {"^/api/mod/bots$", bots::BotsScreen{[] {}}, "Ботов пока нет", "Повторить"};
      case ListScreen::ShortVideos: return {"^/api/mod/vorra/feed$", stories::VorraScreen{}, "Пока нет роликов", "Повторить"};
      case ListScreen::Liked:
        return {"^/api/mod/music/liked$", music::MListPage{"liked", [] {}, [] {}, [](const music::MTrack&) {}},
                "Лайкай треки сердечком в плеере — они соберутся здесь.", "Повторить"};
      case ListScreen::OwnTracks:
        return {"^/api/mod/music/mine$", music::MListPage{"mine", [] {}, [] {}, [](const music::MTrack&) {}},
                "Ты ещё ничего не загружал. Жми «+» сверху.", "Повторить"};
      case ListScreen::Market:
        return {"^/api/mod/market$", market::MixedMarket{"num", nullptr, [] {}, [] {}}, "Лотов пока нет", "Повторить"};
      case ListScreen::ProfileGifts:
        return {"^/api/mod/gifts/" + anna + "$", gifts::GiftsBlock{std::make_shared<gifts::Gifts>(), anna, false, "Анна"},
                "Подарков пока нет. Подари первым.", "Повторить"};
      case ListScreen::Channels: return {"^/api/mod/ch$", channels::ChannelsScreen{},
                "Ты пока не подписан ни на один канал. Найди каналы через поиск или создай свой.", "Повторить",
                "Мои каналы"};
      case ListScreen::ChatsChannels:
        return {"^/api/mod/ch$", chats::ChatsScreen{}, "Ты пока не подписан на каналы", "Повторить", "Каналы",
                15'000};
    }
    return {};
  }
};

TEST_P(ListLoad, AFailureIsNeverAnEmptyListAndIsAskedABoundedNumberOfTimes) {
  const auto [screen, trouble] = GetParam();
  Row r = row(screen);
  svc->addFault(standin::testing::faultFor(trouble, r.path));
  const qint64 shownAt = clock->nowMs();
  show(r.view);
  if (!r.tapFirst.isEmpty()) ASSERT_TRUE(h->tap(r.tapFirst));
  // How many times a screen that polls has asked again by now (the view
  // model's clock runs fast in these tests).
  auto polls = [&] { return r.pollMs ? int((clock->nowMs() - shownAt) / r.pollMs) : 0; };

  // Whatever happens, the empty list's text never shows while the service
  // has not answered with a list.
  bool sawEmpty = false;
  auto watch = [&] {
    sawEmpty = sawEmpty || shows(r.empty);
    return false;
  };
  if (trouble == Trouble::Slow) {
    ASSERT_TRUE(until([&] { return watch() || shows("Загрузка…"); }));
    until(watch, 2500);
    EXPECT_FALSE(sawEmpty);
    EXPECT_FALSE(shows(r.retry)) << "a slow answer is no failure";
    // The same request is not sent again (a next page may follow the first).
    const auto log = svc->logged(r.path);
    ASSERT_FALSE(log.empty());
    int same = 0;
    for (const auto& l : log) same += l.path == log.front().path;
    EXPECT_LE(same, 1 + polls()) << "a slow answer is waited for, not asked again";
    return;
  }
  ASSERT_TRUE(until([&] { return watch() || shows(r.retry); }, 20000)) << "the failure is shown as one";
  until(watch, 1500);
  EXPECT_FALSE(sawEmpty);
  const int n = asked(r.path);
  // One visit is one load (see asksPerLoad).
  EXPECT_GE(n, 1);
  EXPECT_LE(n, standin::testing::asksPerLoad(trouble) * (1 + polls()));

  // The service is back: another try shows the list (or its real emptiness).
  svc->clearFaults();
  ASSERT_TRUE(h->tap(r.retry));
  ASSERT_TRUE(until([&] { return !shows(r.retry) && !shows("Загрузка…"); }, 20000));
}

INSTANTIATE_TEST_SUITE_P(Lists, ListLoad,
                         ::testing::Combine(::testing::ValuesIn(kScreens),
                                            ::testing::Values(Trouble::E500, Trouble::E429, Trouble::CutShort,
                                                              Trouble::Lost, Trouble::Slow)),
                         [](const ::testing::TestParamInfo<std::tuple<ListScreen, Trouble>>& i) {
                           return std::string(nameOf(std::get<0>(i.param))) + "_" +
                                  standin::testing::nameOf(std::get<1>(i.param));
                         });

}  // namespace
