// The short-video feed's players handed from page to page: turning pages
// many times makes only the few players the pages around the shown one
// need; a player given back lets go of its video and, passed on, shows the
// new page's video, never a frame of the one it played before; a page
// turned back to plays its own video again from its start; a hidden feed
// keeps none.
#include <QJsonArray>
#include <algorithm>

#include "stories/VorraFixture.h"
#include "stories/VorraScreen.h"
#include "support/FakeMedia.h"

namespace stories {
namespace {

using platform::FakeVideoPlayer;
using vorratest::video;

class VorraPlayersTest : public vorratest::VorraTest {
 protected:
  static constexpr int kVideos = 12;

  void SetUp() override {
    VorraTest::SetUp();
    // Counts the players made, as the app's factory would make them.
    registry.services.videoPlayer = [this, make = FakeVideoPlayer::factory()] {
      ++made;
      return make();
    };
    QJsonArray items;
    for (int i = 1; i <= kVideos; ++i) items.append(video(i, 1000 + i));
    route("GET /api/mod/vorra/feed", [items](const core::HttpRequest& r) {
      if (!query(r, "since").isEmpty()) return QJsonObject{{"items", QJsonArray()}};
      return QJsonObject{{"items", items}, {"more", false}};
    });
  }
  void open(VorraScreen s = {}) {
    mount(ui::View(std::move(s)));
    h->settle();
    h->advance(50);
  }
  // The live fake that plays the video of this page now.
  static FakeVideoPlayer* player(qint64 id) {
    for (FakeVideoPlayer* p : FakeVideoPlayer::live())
      if (p->opened.url().path() == QStringLiteral("/api/mod/vorra/file/%1").arg(id)) return p;
    return nullptr;
  }
  static std::vector<qint64> playing() {
    std::vector<qint64> out;
    for (FakeVideoPlayer* p : FakeVideoPlayer::live())
      if (p->playing_) out.push_back(p->opened.url().path().section('/', -1).toLongLong());
    return out;
  }
  // One page down or up, the slide over.
  void turn(int key) {
    h->key(key);
    h->advance(400);
  }
  QColor middle() { return h->image().pixelColor(h->image().width() / 2, h->image().height() / 2); }

  int made = 0;
};

// Down the whole feed and back, twice: the pages around the shown one take
// the players the pages behind them gave back, so a handful are ever made
// (the shown page, its neighbours, the page sliding in, one kept idle),
// never one per turn. Only the shown page plays.
TEST_F(VorraPlayersTest, ManyTurnsMakeAFewPlayersThatThePagesPassOn) {
  open();
  int at = 1, dir = 1;
  std::size_t most = 0;
  for (int t = 0; t < 4 * (kVideos - 1); ++t) {
    for (FakeVideoPlayer* p : FakeVideoPlayer::live())
      if (p->status_ == platform::VideoPlayer::Status::Loading) p->load(5000, QSize(72, 128));
    h->settle();
    if ((dir > 0 && at == kVideos) || (dir < 0 && at == 1)) dir = -dir;
    turn(dir > 0 ? Qt::Key_Down : Qt::Key_Up);
    at += dir;
    most = std::max(most, FakeVideoPlayer::live().size());
    ASSERT_EQ(playing(), std::vector<qint64>{at}) << "turn " << t;
  }
  EXPECT_LE(made, 4);
  EXPECT_LE(most, 4u);
}

// A page that takes another's player shows black until its own video has a
// frame, then that frame; its sound and playing follow its own page.
TEST_F(VorraPlayersTest, APassedOnPlayerShowsOnlyTheNewPagesVideo) {
  open();
  FakeVideoPlayer* first = player(1);
  ASSERT_TRUE(first);
  first->load(5000, QSize(90, 160));
  first->showFrame(Qt::red);
  h->advance(50);
  ASSERT_EQ(middle(), QColor(Qt::red));
  // Page 1 leaves the kept pages at the turn to 3 and is given back; the
  // page that comes near at the next turn takes its player.
  turn(Qt::Key_Down);
  turn(Qt::Key_Down);
  EXPECT_EQ(first->closes, 1) << "given back, it keeps page 1's video";
  EXPECT_TRUE(first->img.isNull());
  turn(Qt::Key_Down);
  ASSERT_EQ(player(5), first) << "page 5 did not take page 1's player";
  EXPECT_EQ(first->opens, 2);
  EXPECT_FALSE(first->playing_);
  turn(Qt::Key_Down);
  ASSERT_EQ(playing(), std::vector<qint64>{5});
  EXPECT_EQ(middle(), QColor(Qt::black)) << "page 5 shows what page 1 played";
  first->load(5000, QSize(90, 160));
  h->advance(50);
  EXPECT_EQ(middle(), QColor(Qt::darkGreen));
}

// A page turned back to after its player went idle opens its own video
// again, on a player of the feed's (none is made for it), from its start.
TEST_F(VorraPlayersTest, APageTurnedBackToPlaysItsOwnVideoFromItsStart) {
  open();
  FakeVideoPlayer* first = player(1);
  ASSERT_TRUE(first);
  first->load(5000, QSize(90, 160));
  first->showFrame(Qt::red);
  first->pos = 3200;
  turn(Qt::Key_Down);
  turn(Qt::Key_Down);
  EXPECT_EQ(player(1), nullptr) << "page 1 left, its video stays open";
  EXPECT_EQ(first->closes, 1);
  turn(Qt::Key_Up);
  FakeVideoPlayer* again = player(1);
  ASSERT_TRUE(again);
  EXPECT_EQ(made, 4);
  EXPECT_EQ(again->pos, 0);
  EXPECT_TRUE(again->seeks.empty());
  turn(Qt::Key_Up);
  EXPECT_EQ(playing(), std::vector<qint64>{1});
  EXPECT_EQ(middle(), QColor(Qt::black));
  again->load(5000, QSize(90, 160));
  h->advance(50);
  EXPECT_EQ(middle(), QColor(Qt::darkGreen));
}

// Inside the tab shell: the hidden tab keeps no player, idle or not, and
// shown again its pages take new ones.
TEST_F(VorraPlayersTest, AHiddenFeedKeepsNoIdlePlayer) {
  vm->tab = 5;
  VorraScreen s;
  s.tab = 5;
  open(s);
  turn(Qt::Key_Down);
  turn(Qt::Key_Down);
  ASSERT_EQ(FakeVideoPlayer::live().size(), 4u);  // pages 2, 3, 4 and page 1's, idle
  vm->tab = 0;
  h->advance(50);
  EXPECT_TRUE(FakeVideoPlayer::live().empty());
  vm->tab = 5;
  h->advance(50);
  EXPECT_EQ(playing(), std::vector<qint64>{3});
  EXPECT_EQ(FakeVideoPlayer::live().size(), 3u);
}

}  // namespace
}  // namespace stories
