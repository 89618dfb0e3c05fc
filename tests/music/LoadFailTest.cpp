// The music search and the album sheet's own tracks when their load goes
// wrong on the stand-in (a refusal, a gateway's page, an answer cut short
// or lost) or is only slow, over real loopback HTTP. A failure is shown as
// one, with "Повторить", never as "nothing found" or an empty list, nor as
// loading for ever; what the user typed stays; another try loads once the
// service is back; and an album is never saved from a list that did not
// load.
#include <QJsonObject>

#include "core/AppVm.h"
#include "music/MAlbumSheet.h"
#include "music/MLib.h"
#include "standin/MusicWorld.h"
#include "standin/ScreenFixture.h"
#include "standin/Troubles.h"

namespace {

using standin::testing::Trouble;

enum class Loads { Search, NewAlbum, AlbumById };
const char* nameOf(Loads s) {
  switch (s) {
    case Loads::Search: return "Search";
    case Loads::NewAlbum: return "NewAlbum";
    case Loads::AlbumById: return "AlbumById";
  }
  return "?";
}

const QString kRetry = QStringLiteral("Повторить");

struct Row {
  QString path;  // the GET that fails, as a pattern of the stand-in's log
  ui::View view;
  std::function<void()> open;   // what the user does once it shows
  QString typed;                // the text the user typed, kept whatever happens
  QStringList empty;            // what the screen says of nothing there: never for a failure
  QString loading;              // what it says while it loads: never for good
  std::function<bool()> loaded;
  QString save;                 // the button that saves, if any: not before the load
};

class MusicLoadFails : public standin::testing::LoadTest,
                       public ::testing::WithParamInterface<std::tuple<Loads, Trouble>> {
 protected:
  standin::MusicWorld& world() { return svc->state().music; }
  // The demo account's own album ("Демо", of two own tracks).
  const standin::MusicAlbum& ownAlbum() {
    for (const auto& a : world().albums)
      if (a.owner == svc->state().mePub) return a;
    ADD_FAILURE() << "no own album in the demo world";
    return world().albums.front();
  }
  QString field(std::size_t i) {
    const auto all = named("TextField");
    return i < all.size() ? all[i].text : QString();
  }
  int posted(const QString& pattern) {
    int n = 0;
    for (const auto& l : svc->logged(pattern)) n += l.method == u"POST";
    return n;
  }
  Row row(Loads s) {
    switch (s) {
      case Loads::Search:
        return {"^/api/mod/music/search$",
                music::MSearchPage{[] {}, [](const QString&) {}, [](const music::MTrack&) {}, [](const QString&) {}},
                [this] { h->type("сияние"); }, "сияние", {"Ничего не нашлось"}, QString(),
                [this] { return shows("Исполнители") && shows("Треки"); }};
      case Loads::NewAlbum:
        return {"^/api/mod/music/mine$", music::MAlbumSheet{std::nullopt, [] {}, [](const QString&) {}},
                [this] {
                  ASSERT_TRUE(h->tap(h->find("Название альбома")));
                  h->type("Весна");
                },
                "Весна", {}, QStringLiteral("Загружаю…"),
                [this] { return shows("Первый снег") && shows("Дорога домой"); }, QStringLiteral("Создать альбом")};
      case Loads::AlbumById: {
        // Opened by its id alone, the album is read first.
        music::MAlbum byId;
        byId.id = ownAlbum().id;
        return {"^/api/mod/music/album$", music::MAlbumSheet{byId, [] {}, [](const QString&) {}}, [] {}, QString(), {},
                QStringLiteral("Загружаю…"),
                [this] { return field(0) == u"Демо" && shows("Первый снег") && shows("Дорога домой"); },
                QStringLiteral("Сохранить")};
      }
    }
    return {};
  }
};

TEST_P(MusicLoadFails, AFailureIsShownWithAnotherTryThatLoadsOnceTheServiceIsBack) {
  const auto [screen, trouble] = GetParam();
  Row r = row(screen);
  ASSERT_FALSE(HasFatalFailure());
  const int before = asked(r.path);  // what the start-up asked for
  svc->addFault(standin::testing::faultFor(trouble, r.path));
  show(r.view);
  r.open();
  ASSERT_FALSE(HasFatalFailure());

  bool sawEmpty = false;
  if (trouble == Trouble::Slow) {
    ASSERT_TRUE(watching(r.empty, sawEmpty, r.loaded, 20000));
    EXPECT_FALSE(sawEmpty);
    EXPECT_FALSE(shows(kRetry)) << "a slow answer is no failure";
    EXPECT_EQ(field(0), r.typed.isEmpty() ? QStringLiteral("Демо") : r.typed);
    return;
  }
  ASSERT_TRUE(watching(r.empty, sawEmpty, [&] { return shows(kRetry); }, 20000)) << "the failure is shown as one";
  watching(r.empty, sawEmpty, [] { return false; }, 1000);
  EXPECT_FALSE(sawEmpty);
  EXPECT_FALSE(r.loaded());
  if (!r.loading.isEmpty()) EXPECT_FALSE(shows(r.loading)) << "a failure is not loading for ever";
  EXPECT_FALSE(vm->toast().has_value()) << "said once, in place: " << vm->toast().value_or("").toStdString();
  EXPECT_EQ(field(0), r.typed);
  const int n = asked(r.path) - before;
  EXPECT_GE(n, 1);
  EXPECT_LE(n, standin::testing::asksPerLoad(trouble));
  if (trouble == Trouble::E500) shotIn("load-failed", QStringLiteral("Music") + nameOf(screen));
  if (!r.save.isEmpty()) {
    EXPECT_FALSE(enabled(r.save)) << "nothing was chosen from a list that did not load";
    h->tap(r.save);
    h->key(Qt::Key_Return);
    quiet();
    EXPECT_EQ(posted("^/api/mod/music/album$"), 0);
  }

  // The service is back: another try shows what it holds, and keeps what
  // the user typed.
  svc->clearFaults();
  ASSERT_TRUE(h->tap(kRetry));
  ASSERT_TRUE(until([&] { return r.loaded(); }, 20000));
  EXPECT_FALSE(shows(kRetry));
  EXPECT_EQ(field(0), r.typed.isEmpty() ? QStringLiteral("Демо") : r.typed);
  if (!r.save.isEmpty()) EXPECT_TRUE(enabled(r.save));
}

INSTANTIATE_TEST_SUITE_P(Music, MusicLoadFails,
                         ::testing::Combine(::testing::Values(Loads::Search, Loads::NewAlbum, Loads::AlbumById),
                                            ::testing::Values(Trouble::E500, Trouble::E429, Trouble::Gateway502,
                                                              Trouble::CutShort, Trouble::Lost, Trouble::Slow)),
                         [](const ::testing::TestParamInfo<std::tuple<Loads, Trouble>>& i) {
                           return std::string(nameOf(std::get<0>(i.param))) + "_" +
                                  standin::testing::nameOf(std::get<1>(i.param));
                         });

}  // namespace
