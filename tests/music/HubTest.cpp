// The app's music: nothing of the pipeline is loaded until the first track
// plays; then the wave plays from the stand-in through it.
#include <gtest/gtest.h>

#include "async/Bus.h"
#include "core/Net.h"
#include "music/MBackdrop.h"
#include "music/MusicHub.h"
#include "platform/Settings.h"
#include "standin/Service.h"
#include "support/Loop.h"
#include "support/StandinRoute.h"

using testsupport::waitFor;

TEST(MusicHub, ThePipelineLoadsWithTheFirstTrack) {
  standin::Service svc(standin::Options{.lively = false});
  ASSERT_NE(svc.start(0), 0);
  const QString h = svc.baseUrl();
  core::Net net({h, h, h, h});
  async::Bus bus;
  net.setToken(testsupport::standinSignIn(svc));
  platform::MemSettings settings;
  settings.setValue("eq_p", "bass");
  settings.setValue("eq_g", QVariantList{7.0, 5.0, 1.0, 0.0, 0.0});
  {
    music::MusicHub hub(settings, net, bus, QString("kelvo.hubtest%1").arg(QCoreApplication::applicationPid()));
    EXPECT_FALSE(hub.pipelineLoaded());
    EXPECT_TRUE(hub.eq.active());
    hub.volume().set(0.5f);  // before anything plays: the player's own gain
    hub.store.apply(core::Rec(QJsonObject{{"wave", QJsonArray{svc.state().music.rec(svc.state().music.tracks[0], "")}}}));
    hub.player.play(hub.store.wave(), 0, "wave", "Моя волна");
    EXPECT_TRUE(hub.pipelineLoaded());
    ASSERT_TRUE(waitFor([&] { return hub.player.out().position() > 0.5; }, 15000));
    EXPECT_TRUE(waitFor([&] { return hub.player.queue->size() > 1; }, 5000)) << "the wave tops itself up";
    // The meter measures what plays once a view asks for its level.
    EXPECT_TRUE(waitFor([&] {
      hub.beat.want(music::beatNow());
      return hub.beat.lastFeed() > 0;
    }, 5000));
  }
}
