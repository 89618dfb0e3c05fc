// The composer's round-video button opens the recorder over the
// conversation; what it sends goes up as a round video of that conversation.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <algorithm>
#include <QTemporaryDir>

#include "../shell/ShellFixture.h"
#include "async/Executor.h"
#include "chats/ConvScreen.h"
#include "media/CirclePlayer.h"
#include "platform/Camera.h"
#include "ui/Ui.h"
#include "media/Players.h"
#include "support/FakeMedia.h"

namespace {

class ConvCircle : public shelltest::ShellTest {
 protected:
  QTemporaryDir tmp;
  QByteArray oldTmp = qgetenv("TMPDIR");
  void SetUp() override {
    ShellTest::SetUp();
    signedIn();
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    registry.services.camera = platform::FakeCamera::factory();
    putMore = [this](ui::Env& env) { players.putInto(env); };
  }
  void TearDown() override {
    ShellTest::TearDown();
    if (oldTmp.isEmpty())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", oldTmp);
  }
  // The round-video button: in the composer's row, just before the
  // microphone at its end.
  bool tapRoundVideo() {
    std::vector<ui::Found> row;
    for (const auto& f : named("OnTap"))
      if (f.frame.center().y() > 844 - 34 - 60) row.push_back(f);
    std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.frame.x() < b.frame.x(); });
    return row.size() >= 2 && h->tap(row[row.size() - 2]);
  }
  // This test's players (the harness goes in TearDown, before them).
  media::Players players{net};
};

TEST_F(ConvCircle, RecordedNoteGoesUpAsARoundVideo) {
  const auto c = core::Conv::dm(QStringLiteral("aN8xK2pQr5Lm"));
  vm->cur = c;
  players.circle.sound = QStringLiteral("v1");
  mount(chats::ConvScreen{c, vm->st(c)});
  h->settle();
  ASSERT_TRUE(tapRoundVideo());
  h->advance(400);
  EXPECT_TRUE(shows("Нажми на красную кнопку, чтобы начать"));
  EXPECT_TRUE(players.circle.sound().isEmpty()) << "no circle keeps its sound";
  ASSERT_TRUE(h->tap(h->findId("circle.record")));
  h->advance(3'400);
  fake->clear();
  ASSERT_TRUE(h->tap(h->findId("circle.now")));
  h->settle();
  h->advance(100);
  EXPECT_FALSE(shows("Нажми на красную кнопку, чтобы начать")) << "the recorder closed";
  QString up;
  for (const auto& q : fake->requests())
    if (q.url.path() == "/api/mod/video") up = q.url.query();
  EXPECT_TRUE(up.startsWith("dur=3")) << up.toStdString();
  // Nothing left in the temporary directory, the app's own folder in it included.
  EXPECT_FALSE(QDirIterator(tmp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories).hasNext());
}

// Cancel closes the recorder and sends nothing.
TEST_F(ConvCircle, CancelClosesWithoutSending) {
  const auto c = core::Conv::dm(QStringLiteral("aN8xK2pQr5Lm"));
  vm->cur = c;
  mount(chats::ConvScreen{c, vm->st(c)});
  h->settle();
  ASSERT_TRUE(tapRoundVideo());
  h->advance(400);
  fake->clear();
  ASSERT_TRUE(h->tap(h->findId("circle.cancel")));
  h->advance(100);
  EXPECT_FALSE(shows("Нажми на красную кнопку, чтобы начать"));
  EXPECT_TRUE(fake->requests().empty());
}

}  // namespace
