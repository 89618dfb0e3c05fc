// Scene phases: visibility, the fetch on leaving, the background refresh and
// the open notification.
#include "ShellFixture.h"
#include "async/Bus.h"
#include "async/Testing.h"
#include "core/NotifierFetch.h"
#include "shell/App.h"
#include "shell/NotifShow.h"

using namespace shelltest;
using shell::Phase;
using shell::Scene;

namespace {

// Fixture for Scene driven directly, with no view mounted: each test builds its own Scene from
// this view model, fetch and bus, then reads the effects from vm, fetched and the Scene's own
// flags.
class SceneTest : public ShellTest {
 protected:
  // Time moves only through vc->advance(), so the sleeping fetch and the minute timer run at exact
  // moments without real waiting.
  async::ScopedVirtualClock vc;
  // Where a click's open notification arrives.
  async::Bus bus;
  int fetched = 0;
  qint64 fetchMs = 0;  // how long each fetch takes
  // The count goes up before the sleep, so a test can see that a fetch has begun while it is still
  // pending. With fetchMs at 0 it finishes without suspending.
  Scene::Fetch fetch = [this](int wait) -> async::Task<bool> {
    EXPECT_EQ(wait, 0);
    ++fetched;
    if (fetchMs) co_await async::sleep(fetchMs);
    co_return true;
  };
};

TEST_F(SceneTest, FirstPhaseComesFromAppearOnly) {
  Scene s(*vm, fetch, bus, shell::Notif::openName());
  s.appear(Phase::Active);
  EXPECT_TRUE(vm->visible);
  // Were this second call obeyed, the background phase would clear visible.
  s.appear(Phase::Background);  // once only
  EXPECT_TRUE(vm->visible);
  s.change(Phase::Inactive);
  EXPECT_FALSE(vm->visible);
  EXPECT_FALSE(s.refreshArmed()) << "inactive schedules nothing";
  EXPECT_FALSE(s.bgOpen());
}

TEST_F(SceneTest, BackgroundWhileSignedOutOnlyHides) {
  Scene s(*vm, fetch, bus, shell::Notif::openName());
  s.appear(Phase::Active);
  s.change(Phase::Background);
  EXPECT_FALSE(vm->visible);
  EXPECT_FALSE(s.bgOpen());
  EXPECT_FALSE(s.refreshArmed());
  // Two full periods pass, so a timer armed by mistake would show up as a fetch.
  vc->advance(Scene::kRefreshMs * 2);
  EXPECT_EQ(fetched, 0);
}

TEST_F(SceneTest, BackgroundWhileSignedInFetchesOnceThenEveryMinute) {
  signedIn();
  Scene s(*vm, fetch, bus, shell::Notif::openName());
  s.appear(Phase::Active);
  fetchMs = 1000;
  s.change(Phase::Background);
  EXPECT_EQ(fetched, 1);
  EXPECT_TRUE(s.bgOpen());
  EXPECT_TRUE(s.refreshArmed());
  vc->advance(1000);
  EXPECT_FALSE(s.bgOpen()) << "the task ends when its fetch returns";
  // Leaving is time 0. After 1000 ms, this step reaches 59,999 ms and the next one 60,000 ms, so
  // the minute runs from leaving, not from the end of the first fetch, which would give 61,000 ms.
  vc->advance(60 * 1000 - 1001);
  EXPECT_EQ(fetched, 1);
  vc->advance(1);
  EXPECT_EQ(fetched, 2);
  vc->advance(60 * 1000);
  EXPECT_EQ(fetched, 3);

  s.change(Phase::Active);
  EXPECT_FALSE(s.refreshArmed());
  vc->advance(Scene::kRefreshMs * 3);
  EXPECT_EQ(fetched, 3);
}

TEST_F(SceneTest, ReturningBeforeTheFetchEndsTheTaskAtOnce) {
  signedIn();
  Scene s(*vm, fetch, bus, shell::Notif::openName());
  s.appear(Phase::Active);
  fetchMs = 5000;
  s.change(Phase::Background);
  ASSERT_TRUE(s.bgOpen());
  s.change(Phase::Active);
  EXPECT_FALSE(s.bgOpen());
  EXPECT_TRUE(vm->visible);
  // The fetch still completes, and finds nothing left to end; a new trip to
  // the background opens its own task.
  s.change(Phase::Background);
  EXPECT_TRUE(s.bgOpen());
  // Both fetches began at the same virtual instant, so this one step finishes the abandoned fetch
  // and the new one together.
  vc->advance(5000);
  EXPECT_FALSE(s.bgOpen());
  EXPECT_EQ(fetched, 2);
}

TEST_F(SceneTest, RefreshOnlyWhileInTheBackground) {
  signedIn();
  Scene s(*vm, fetch, bus, shell::Notif::openName());
  s.appear(Phase::Active);
  s.change(Phase::Background);
  s.change(Phase::Inactive);  // shown again without focus
  // The single fetch counted is the one made on leaving. The refresh due now must not run, because
  // Inactive is no longer the background.
  vc->advance(Scene::kRefreshMs);
  EXPECT_EQ(fetched, 1);
}

TEST_F(SceneTest, OpenNotificationHandsWellFormedLinksToDeepLinks) {
  Scene s(*vm, fetch, bus, shell::Notif::openName());
  int raised = 0;
  s.onOpen = [&] { ++raised; };
  const QVariant bad[] = {
      QVariant(),
      QVariant(QString("#/chat")),
      QVariant(QVariantMap{}),
      QVariant(QVariantMap{{"url", 42}}),
      QVariant(QVariantMap{{"url", QString()}}),
  };
  // The payload must be a map whose url is a non-empty string. The number 42 is in the list
  // because a QVariant would readily convert it to text.
  for (const auto& p : bad) bus.post(shell::Notif::openName(), p);
  EXPECT_EQ(raised, 0);
  EXPECT_FALSE(vm->pendingHash.has_value());
  EXPECT_FALSE(vm->cur().has_value());

  bus.post(shell::Notif::openName(), QVariantMap{{"url", QString("#/dm/ann")}});
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(vm->pendingHash.value_or(QString()), "#/dm/ann") << "kept until start-up has finished";
}

// The query, the fragment and the closing slash are dropped but a path stays, so app/?x=1#y
// becomes app. A setting that is not an http or https address gives the default.
TEST(WebBase, OnlyHttpAddressesAreTaken) {
  struct Case {
    QString setting, want;
  };
  const Case cases[] = {
      {"", "https://kelvo.app"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://web.example/", "https://web.example"},
      {"https://web.example/app/?x=1#y", "https://web.example/app"},
      {"javascript:alert(1)", "https://kelvo.app"},
      {"file:///etc", "https://kelvo.app"},
      {"not a url", "https://kelvo.app"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::webBaseFrom(c.setting), c.want) << qPrintable(c.setting);
}

TEST(OpenExternal, RefusesSchemesOtherThanHttp) {
  // The list mixes local, script, custom and network schemes, so turning away just file and
  // javascript would not pass.
  for (const char* u : {"file:///etc/passwd", "javascript:alert(1)", "kelvo://x", "", "ftp://a.b/c"})
    EXPECT_FALSE(shell::openExternal(QUrl(u))) << u;
}

}  // namespace
