// The music tab's wave card: it loads the home document, starts "Моя
// волна", shows that it plays, pauses and resumes it, and says so when
// there is nothing to play.
#include <gtest/gtest.h>

#include <QDir>

#include "music/FakeMusicOut.h"
#include "music/MWaveHero.h"
#include "music/MusicPlayer.h"
#include "music/MusicStore.h"
#include "shell/ShellFixture.h"

namespace {

class WaveHero : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    signedIn();
    // The handler reads home when a request arrives, so a test can replace the document any time
    // before mountTab().
    fake->onRequest([this](const core::HttpRequest& r) {
      const QString p = r.url.path();
      if (p == "/api/mod/music/home") return core::HttpResponse::answer(200, home);
      return core::HttpResponse::answer(200, R"({"items":[]})");
    });
    auto o = std::make_unique<musictest::FakeMusicOut>();
    // The raw pointer is taken before the move, because o is empty afterwards. The player owns the
    // output, so out may be used only while mp lives.
    out = o.get();
    mp = std::make_unique<music::MusicPlayer>(std::move(o));
  }
  void TearDown() override {
    // The harness goes first: its environment holds raw pointers to the player and the view model.
    h.reset();
    mp.reset();
    ShellTest::TearDown();
  }
  void mountTab() {
    h.reset();
    ui::Harness::Options o;
    o.size = {390, 844};
    o.scale = 2;
    o.safeArea = {47, 0, 34, 0};
    o.env.setObject<core::AppVm>(vm.get());
    o.env.setObject<music::MusicPlayer>(mp.get());
    o.env.setObject<music::MusicStore>(&st);
    h = std::make_unique<ui::Harness>(ui::View(music::MusicTabPage{}), o);
    h->settle();
  }

  QByteArray home = R"({"wave":[{"id":"w1","title":"Прибой","artist":"Волна и ветер","dur":40},
                                 {"id":"w2","title":"Бриз","artist":"Волна и ветер","dur":40}]})";
  musictest::FakeMusicOut* out = nullptr;
  std::unique_ptr<music::MusicPlayer> mp;
  music::MusicStore st;
};

}  // namespace

TEST_F(WaveHero, StartsPausesAndResumesTheWave) {
  mountTab();
  EXPECT_TRUE(shows("Музыка"));
  EXPECT_TRUE(shows("ПЕРСОНАЛЬНО"));
  EXPECT_TRUE(shows("Подстраивается под тебя: лайкай и пропускай"));
  ASSERT_TRUE(st.loaded());
  QDir().mkpath("/work/shots/h11-music");
  h->png("/work/shots/h11-music/music-tab-idle.png");

  ASSERT_TRUE(h->tap("Моя волна"));
  h->settle();
  EXPECT_EQ(mp->ctx, "wave");
  EXPECT_EQ(mp->label(), "Моя волна");
  EXPECT_EQ(mp->current()->id, "w1");
  // The player was built with nothing but its output, so the view model reached it after
  // construction.
  EXPECT_EQ(mp->vm(), vm.get());
  EXPECT_TRUE(shows("СЕЙЧАС ИГРАЕТ"));
  h->png("/work/shots/h11-music/music-tab-playing.png");

  // The same title is tapped three times: the first tap starts the wave, this one pauses it and
  // the next resumes it. A single load in the output tells resuming from starting over.
  ASSERT_TRUE(h->tap("Моя волна"));
  h->settle();
  EXPECT_FALSE(mp->isPlaying());
  EXPECT_EQ(out->loads.size(), 1u);  // paused, not started again
  ASSERT_TRUE(h->tap("Моя волна"));
  h->settle();
  EXPECT_TRUE(mp->isPlaying());

  // Another list playing: the card is idle and starts the wave afresh.
  music::MTrack other;
  other.id = "c1";
  // The context "chart" differs from "wave", so the card must go idle although the player is busy.
  mp->play({other}, 0, "chart", "Чарт недели");
  h->settle();
  EXPECT_TRUE(shows("ПЕРСОНАЛЬНО"));
  ASSERT_TRUE(h->tap("Моя волна"));
  h->settle();
  EXPECT_EQ(mp->ctx, "wave");
}

TEST_F(WaveHero, AnEmptyWaveSaysSo) {
  home = R"({"wave":[]})";
  mountTab();
  ASSERT_TRUE(h->tap("Моя волна"));
  h->settle();
  EXPECT_EQ(vm->toast(), "Пока нет треков — загрузи первый");
  // An index of -1 shows that the tap queued nothing.
  EXPECT_EQ(mp->index(), -1);
  h->advance(2500);
}
