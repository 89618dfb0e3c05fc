// Screens whose document comes whole but cannot be read, against the
// stand-in over real loopback HTTP: the service answers, and the keys the
// screen is shown by come back null or of another kind (a list as a word, a
// count as a word, a name as a number). Such a document is an unreadable
// answer with "Повторить", never an empty screen ("no videos yet", "no
// bots yet", an artist of 0 tracks) and never an amount of nothing; once the
// document is whole again, another try shows it. A screen that asks again
// on its own keeps what it showed.
#include <QJsonArray>

#include "bots/BotsScreen.h"
#include "channels/ChannelScreen.h"
#include "channels/ChannelsScreen.h"
#include "channels/CommentsSheet.h"
#include "channels/SubsSheet.h"
#include "core/AppVm.h"
#include "gifts/Block.h"
#include "gifts/Shop.h"
#include "music/MLib.h"
#include "standin/MusicWorld.h"
#include "standin/ScreenFixture.h"
#include "stories/DocLoadTest.h"
#include "standin/Troubles.h"
#include "stories/VorraComments.h"
#include "stories/VorraModels.h"
#include "stories/VorraProfile.h"
#include "stories/VorraScreen.h"

namespace {

enum class Doc {
  Bots, ShortVideos, VideoAuthor, VideoComments, Liked, Artist, Album, MusicSearch, MyChannels, ChannelsFeed,
  Channel, PostComments, Subscribers, GiftShop, ProfileGifts
};
constexpr Doc kDocs[] = {Doc::Bots,       Doc::ShortVideos, Doc::VideoAuthor,  Doc::VideoComments, Doc::Liked,
                         Doc::Artist,     Doc::Album,       Doc::MusicSearch,  Doc::MyChannels,    Doc::ChannelsFeed,
                         Doc::Channel,    Doc::PostComments, Doc::Subscribers, Doc::GiftShop, Doc::ProfileGifts};
const char* nameOf(Doc d) {
  switch (d) {
    case Doc::Bots: return "Bots";
    case Doc::ShortVideos: return "ShortVideos";
    case Doc::VideoAuthor: return "VideoAuthor";
    case Doc::VideoComments: return "VideoComments";
    case Doc::Liked: return "Liked";
    case Doc::Artist: return "Artist";
    case Doc::Album: return "Album";
    case Doc::MusicSearch: return "MusicSearch";
    case Doc::MyChannels: return "MyChannels";
    case Doc::ChannelsFeed: return "ChannelsFeed";
    case Doc::Channel: return "Channel";
    case Doc::PostComments: return "PostComments";
    case Doc::Subscribers: return "Subscribers";
    case Doc::GiftShop: return "GiftShop";
    case Doc::ProfileGifts: return "ProfileGifts";
  }
  return "?";
}

// How the document is spoilt: what it cannot be shown without comes null,
// or as a value of another kind.
enum class Spoil { Nulls, WrongTypes };

const QString kUnreadable = QStringLiteral("Не получилось прочитать ответ сервера");
const QString kRetry = QStringLiteral("Повторить");
const QString kLoading = QStringLiteral("Загрузка…");

struct Row {
  QString path;  // the GET the screen loads by, as a pattern of the stand-in's log
  ui::View view;
  QJsonObject nulls, wrong;       // the keys each spoiling sets in the answer
  QStringList empty;              // what would pass the answer off as nothing there, or as data
  std::function<bool()> loaded;   // what it holds shows
  std::function<void()> open = nullptr;  // what the user does once it shows
};

class PatchedLoad : public standin::testing::DocLoadTest {
 protected:
  core::Rec chanDoc(const char* id) {
    auto& c = chan(id);
    return core::Rec(QJsonObject{{"id", c.id}, {"name", c.name}, {"subs", 1}, {"cm_off", c.cmOff}});
  }
  const standin::MusicAlbum& album() { return svc->state().music.albums.front(); }
  Row row(Doc d);
};

const QJsonValue kNull = QJsonValue::Null;

Row PatchedLoad::row(Doc d) {
  switch (d) {
    case Doc::Bots:
      return {"^/api/mod/bots$", bots::BotsScreen{[] {}}, {{"items", kNull}}, {{"items", "нет"}}, {"Ботов пока нет"},
              [this] { return shows("Заметки"); }};
    case Doc::ShortVideos:
      return {"^/api/mod/vorra/feed$", stories::VorraScreen{}, {{"items", kNull}}, {{"items", "нет"}},
              {"Пока нет роликов", "Загрузить видео"},
              [this] { return !shows(kLoading) && !shows(kRetry) && !shows(kUnreadable) && !shows("Пока нет роликов"); }};
    case Doc::VideoAuthor:
      return {"^/api/mod/vorra/user/", stories::VorraProfileSheet{commented().author, [] {}, nullptr},
              {{"items", kNull}, {"n", kNull}, {"vw", kNull}, {"lk", kNull}},
              {{"items", QJsonObject{}}, {"n", "много"}},
              {"Роликов пока нет", "0"}, [this] { return shows("просмотров"); }};
    case Doc::VideoComments: {
      const Video v = commented();
      return {"^/api/mod/vorra/" + QString::number(v.id) + "/cm$", stories::VorraCommentsSheet{v.id, [] {}, nullptr, nullptr},
              {{"items", kNull}}, {{"items", 12345}}, {"Пока нет комментариев. Будь первым."},
              [this, text = v.comment] { return shows(text); }};
    }
    case Doc::Liked:
      return {"^/api/mod/music/liked$", music::MListPage{"liked", [] {}, [] {}, [](const music::MTrack&) {}},
              {{"items", kNull}}, {{"items", "нет"}},
              {"Лайкай треки сердечком в плеере — они соберутся здесь."},
              [this] { return !shows(kLoading) && !shows(kRetry) && !shows(kUnreadable); }};
    case Doc::Artist:
      return {"^/api/mod/music/artist$", music::MArtistPage{"aurora", [] {}, [](const music::MTrack&) {}, [](const QString&) {}},
              {{"artist", kNull}, {"items", kNull}},
              {{"artist", QJsonObject{{"key", "aurora"}, {"name", 12345}, {"n", "много"}}}, {"items", "нет"}},
              {"Слушать", "12345"}, [this] { return shows("Полярное сияние") && shows("Слушать"); }};
    case Doc::Album:
      return {"^/api/mod/music/album$", music::MAlbumPage{album().id, [] {}, [](const music::MTrack&) {}, [](const music::MAlbum&) {}},
              {{"album", kNull}, {"items", kNull}},
              {{"album", QJsonObject{{"id", album().id}, {"title", 12345}, {"n", "два"}}}, {"items", "нет"}},
              {"Слушать", "12345"}, [this] { return shows(album().title) && shows("Слушать"); }};
    case Doc::MusicSearch:
      return {"^/api/mod/music/search$",
              music::MSearchPage{[] {}, [](const QString&) {}, [](const music::MTrack&) {}, [](const QString&) {}},
              {{"items", kNull}, {"artists", kNull}, {"albums", kNull}}, {{"items", "нет"}, {"artists", 7}},
              {"Ничего не нашлось"}, [this] { return shows("Исполнители") && shows("Треки"); },
              [this] { h->type("сияние"); }};
    case Doc::MyChannels:
      return {"^/api/mod/ch$", channels::ChannelsScreen{}, {{"items", kNull}}, {{"items", "нет"}},
              {"Ты пока не подписан ни на один канал. Найди каналы через поиск или создай свой."},
              [this] { return shows(chan("chNews01").name); }, [this] { ASSERT_TRUE(h->tap("Мои каналы")); }};
    case Doc::ChannelsFeed:
      return {"^/api/mod/ch/feed$", channels::ChannelsScreen{}, {{"items", kNull}}, {{"items", QJsonObject{}}},
              {"Лента пока пуста"}, [this] { return !shows(kLoading) && !shows(kRetry) && !shows(kUnreadable); }};
    case Doc::Channel:
      return {"^/api/mod/ch/chNews01$", channels::ChannelScreen{"chNews01", [] {}},
              {{"ch", kNull}, {"posts", kNull}, {"rev", kNull}}, {{"posts", "нет"}, {"rev", "новая"}},
              {"В канале пока нет постов", "Напиши первый пост"}, [this] { return shows(chan("chNews01").name); }};
    case Doc::PostComments:
      return {"^/api/mod/ch/chNews01/cm/",
              channels::CommentsSheet{chanDoc("chNews01"), chan("chNews01").posts.last().id, false, [] {}},
              {{"items", kNull}, {"rev", kNull}}, {{"items", "нет"}}, {"Пока никто не писал"},
              [this] { return shows("Комментарии · 7"); }};
    case Doc::Subscribers:
      // Only those who run a channel see its subscribers.
      chan("chNews01").admins.insert(svc->state().mePub);
      return {"^/api/mod/ch/chNews01/subs$", channels::SubsSheet{chanDoc("chNews01"), [] {}}, {{"items", kNull}},
              {{"items", "нет"}}, {}, [this] { return !named("LazyVStack").empty() && !shows(kRetry); }};
    case Doc::GiftShop:
      return {"^/api/mod/gifts$", gifts::GiftShop{std::make_shared<gifts::Gifts>(), svc->state().mePub, "", "", [] {}, [] {}},
              {{"items", kNull}, {"balance", kNull}}, {{"items", "нет"}, {"balance", "много"}}, {"На счёте: 0 ЦЮ"},
              [this] { return shows("Подарок себе") && !shows(kLoading) && !shows(kRetry); }};
    case Doc::ProfileGifts:
      return {"^/api/mod/gifts/" + anna + "$", gifts::GiftsBlock{std::make_shared<gifts::Gifts>(), anna, false, "Анна"},
              {{"items", kNull}, {"count", kNull}}, {{"items", "нет"}, {"count", "x"}},
              {"Подарков пока нет. Подари первым."},
              [this] { return !shows(kLoading) && !shows(kRetry) && !shows(kUnreadable); }};
  }
  return {};
}

class PatchedLoadFails : public PatchedLoad, public ::testing::WithParamInterface<std::tuple<Doc, Spoil>> {};

TEST_P(PatchedLoadFails, AnUnreadableDocumentIsAFailureWithAnotherTry) {
  const auto [doc, spoil] = GetParam();
  Row r = row(doc);
  ASSERT_FALSE(HasFatalFailure());
  svc->addFault({.path = r.path, .method = "GET", .patch = spoil == Spoil::Nulls ? r.nulls : r.wrong});
  show(r.view);
  if (r.open) r.open();
  ASSERT_FALSE(HasFatalFailure());

  // Nothing reads as "nothing here", nor as a document, at any time.
  bool sawEmpty = false;
  ASSERT_TRUE(watching(r.empty, sawEmpty, [&] { return shows(kUnreadable); }, 20000)) << "said to be unreadable";
  watching(r.empty, sawEmpty, [] { return false; }, 1500);
  EXPECT_FALSE(sawEmpty);
  EXPECT_FALSE(r.loaded());
  EXPECT_FALSE(shows(kLoading)) << "an unreadable answer is not loading for ever";
  if (spoil == Spoil::Nulls) shotIn("unreadable", nameOf(doc));

  // The document is whole again: another try shows it.
  svc->clearFaults();
  ASSERT_TRUE(h->tap(kRetry));
  ASSERT_TRUE(until([&] { return r.loaded(); }, 20000));
  EXPECT_FALSE(shows(kUnreadable));
}

INSTANTIATE_TEST_SUITE_P(Screens, PatchedLoadFails,
                         ::testing::Combine(::testing::ValuesIn(kDocs), ::testing::Values(Spoil::Nulls, Spoil::WrongTypes)),
                         [](const ::testing::TestParamInfo<std::tuple<Doc, Spoil>>& i) {
                           return std::string(nameOf(std::get<0>(i.param))) +
                                  (std::get<1>(i.param) == Spoil::Nulls ? "_Nulls" : "_WrongTypes");
                         });

// A screen that asks again on its own keeps what it showed when a later
// answer cannot be read: the channel's posts stay, told once.
TEST_F(PatchedLoad, AnUnreadablePollKeepsTheChannelShown) {
  show(channels::ChannelScreen{"chNews01", [] {}});
  ASSERT_TRUE(until([&] { return shows(chan("chNews01").name); }, 20000));
  // The next full answers come without their posts.
  chan("chNews01").rev += 1;
  svc->addFault({.path = "^/api/mod/ch/chNews01$", .method = "GET", .patch = {{"posts", kNull}}});
  bool sawEmpty = false;
  ASSERT_TRUE(watching({"В канале пока нет постов"}, sawEmpty, [&] { return vm->toast() == kUnreadable; }, 20000));
  const int told = asked("^/api/mod/ch/chNews01$");
  ASSERT_TRUE(watching({"В канале пока нет постов"}, sawEmpty, [&] { return asked("^/api/mod/ch/chNews01$") > told; }, 20000));
  pictures();
  EXPECT_FALSE(sawEmpty);
  EXPECT_TRUE(shows(chan("chNews01").name));
  EXPECT_FALSE(shows(kRetry)) << "what was shown stays, with no failure in its place";

  // Whole again: the next poll takes it.
  svc->clearFaults();
  chan("chNews01").rev += 1;
  ASSERT_TRUE(until([&] { return asked("^/api/mod/ch/chNews01$") > told + 1; }, 20000));
  pictures();
  EXPECT_TRUE(shows(chan("chNews01").name));
}

}  // namespace
