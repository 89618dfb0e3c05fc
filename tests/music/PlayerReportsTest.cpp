#include <gtest/gtest.h>

#include <QBuffer>

#include "music/PlayerFixture.h"
#include "shell/ImgCache.h"

using namespace musictest;
using platform::MusicOut;

class PlayerReports : public PlayerFixture {};

TEST_F(PlayerReports, TheClockTicksFourTimesASecondWhilePlaying) {
  mp->play(tracks(1), 0, "alb", "Альбом");
  int ticks = 0;
  auto sub = mp->clock.elapsed.onChange.connect([&] { ++ticks; });
  int others = 0;
  auto sub2 = mp->changed.connect([&] { ++others; });
  playFor(1000);
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(others, 0);  // a tick changes only the clock
  EXPECT_NEAR(mp->clock.elapsed(), 1.0, 1e-9);
  mp->toggle();
  playFor(1000);
  EXPECT_EQ(ticks, 4);
}

TEST_F(PlayerReports, ListenAtHalfOrThirtySeconds) {
  struct Case {
    int dur;
    double before, at;
  } cases[] = {{40, 19.75, 20}, {600, 29.75, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dur);
    fake->clear();
    mp->play(tracks(1, c.dur), 0, "alb", "Альбом");
    at(c.before);
    EXPECT_EQ(reports(), QStringList{});
    at(c.at);
    EXPECT_EQ(reports(), QStringList{"play:t0"});
    at(c.at + 5);
    EXPECT_EQ(reports(), QStringList{"play:t0"});  // once per load
  }
}

TEST_F(PlayerReports, ATrackWithoutALengthCountsOnceTheOutputKnowsIt) {
  mp->play(tracks(1, 0), 0, "alb", "Альбом");
  at(100);
  EXPECT_EQ(reports(), QStringList{});
  out->itemDuration = 120;
  at(100.25);
  EXPECT_EQ(mp->clock.duration(), 120);
  EXPECT_EQ(reports(), QStringList{"play:t0"});
  // Half a second off is not worth a change.
  out->itemDuration = 120.4;
  at(101);
  EXPECT_EQ(mp->clock.duration(), 120);
}

TEST_F(PlayerReports, SeekingPastTheMarkCountsAndThenNextSendsNoSkip) {
  mp->play(tracks(2, 100), 0, "alb", "Альбом");
  mp->seek(0.8);
  settle(MusicPlayer::kTickMs);
  EXPECT_EQ(reports(), QStringList{"play:t0"});
  mp->next(true);
  settle();
  EXPECT_EQ(reports(), QStringList{"play:t0"});
}

TEST_F(PlayerReports, EarlySkipTable) {
  struct Case {
    double pos;
    const char* op;
    bool skip;
  } cases[] = {
      {24.9, "next", true}, {25, "next", false}, {5, "jump", true}, {2, "prev", false}, {3, "ended", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " at " + std::to_string(c.pos));
    mp->play(tracks(3, 600), 0, "alb", "Альбом");
    at(c.pos);
    fake->clear();
    const QString op = c.op;
    if (op == "next") mp->next(true), mp->next(true);  // the second from the fresh track at 0 s
    if (op == "jump") mp->jump(2);
    if (op == "prev") mp->prev();
    if (op == "ended") out->end();
    settle();
    QStringList want;
    if (c.skip) want << "skip:t0";
    if (op == "next") want << "skip:t1";
    EXPECT_EQ(reports(), want);
  }
}

TEST_F(PlayerReports, RatingLikeAndDislike) {
  on("/api/mod/music/act", [](const core::HttpRequest& r) {
    const QJsonObject b = QJsonDocument::fromJson(r.body).object();
    const QString act = b["act"].toString();
    QJsonObject t = trackJson(b["id"].toString(), 600);
    t["me"] = act == "like" ? 1 : act == "dislike" ? -1 : 0;
    return vmtest::ok(vmtest::json({{"track", t}}));
  });
  mp->play(tracks(3, 600), 0, "alb", "Альбом");
  at(5);
  mp->rate("like");
  settle();
  EXPECT_EQ(mp->current()->me, 1);
  EXPECT_EQ(mp->index(), 0);
  EXPECT_EQ(changed, 1);
  fake->clear();
  mp->rate("dislike");
  settle();
  EXPECT_EQ(mp->queue->at(0).me, -1);
  EXPECT_EQ(mp->index(), 1);
  EXPECT_EQ(vm->toast(), "Больше такое советовать не буду");
  EXPECT_EQ(reports(), QStringList{"dislike:t0"});  // no skip after a dislike
}

// A rating on its way is never cut off by another tap (its answer tells
// what the service did), and a dislike answered after the user moved on
// marks its own track without skipping the one that plays now.
TEST_F(PlayerReports, ARatingOnItsWayIsNotCutOffAndALateDislikeSkipsNothing) {
  on("/api/mod/music/act", [](const core::HttpRequest& r) {
    const QJsonObject b = QJsonDocument::fromJson(r.body).object();
    QJsonObject t = trackJson(b["id"].toString(), 600);
    t["me"] = b["act"].toString() == "dislike" ? -1 : 1;
    return vmtest::ok(vmtest::json({{"track", t}}));
  });
  mp->play(tracks(3, 600), 0, "alb", "Альбом");
  at(5);
  fake->clear();
  fake->setDelayMs(400);
  mp->rate("dislike");
  settle(100);
  mp->rate("like");  // a hurried second tap
  mp->jump(1);       // and on to the next track before the answer
  settle(500);
  EXPECT_EQ(reports(), (QStringList{"dislike:t0", "skip:t0"}));
  EXPECT_EQ(mp->queue->at(0).me, -1) << "the answer of the dislike was taken";
  EXPECT_EQ(mp->index(), 1) << "the track the user moved to plays on";
}

TEST_F(PlayerReports, ARatingFailureIsToldAndChangesNothing) {
  on("/api/mod/music/act", [](const core::HttpRequest&) { return vmtest::status(400, R"({"error":"Нельзя"})"); });
  mp->play(tracks(2), 0, "alb", "Альбом");
  mp->rate("dislike");
  settle();
  EXPECT_EQ(vm->toast(), "Нельзя");
  EXPECT_EQ(mp->index(), 0);
}

TEST_F(PlayerReports, AFailedTrackMovesOnWithoutATightLoop) {
  mp->play(tracks(20), 0, "alb", "Альбом");
  out->fail();
  settle();
  EXPECT_EQ(vm->toast(), "Не удалось воспроизвести трек");
  EXPECT_EQ(mp->index(), 0);  // not at once
  settle(500);
  EXPECT_EQ(mp->index(), 1);
  // Every track fails: the waits grow and the player rests after a few.
  for (int i = 0; i < 10; ++i) {
    const size_t n = out->loads.size();
    out->fail();
    for (int k = 0; k < 100 && out->loads.size() == n; ++k) settle(100);
    if (out->loads.size() == n) break;  // resting
  }
  EXPECT_EQ(mp->failRun(), MusicPlayer::kMaxFailRun);
  EXPECT_EQ(out->loads.size(), size_t(MusicPlayer::kMaxFailRun));
  EXPECT_FALSE(mp->isPlaying());
  // A track that plays ends the run.
  mp->next(true);
  playFor(3000);
  EXPECT_EQ(mp->failRun(), 0);
  EXPECT_TRUE(mp->isPlaying());
}

// Resting on a failed track, play (the window's or the desktop's) fetches
// the track again instead of showing playing over nothing; a failure then
// moves on as before.
TEST_F(PlayerReports, PlayAfterRestingOnFailuresFetchesAgain) {
  mp->play(tracks(20), 0, "alb", "Альбом");
  for (int i = 0; i < 10; ++i) {
    const size_t n = out->loads.size();
    out->fail();
    for (int k = 0; k < 100 && out->loads.size() == n; ++k) settle(100);
    if (out->loads.size() == n) break;
  }
  ASSERT_FALSE(mp->isPlaying());
  const int at = mp->index();
  const std::function<void()> presses[] = {[&] { mp->toggle(); }, [&] { now->onPlay(); }};
  for (const auto& press : presses) {
    const size_t n = out->loads.size();
    press();
    settle();
    ASSERT_EQ(out->loads.size(), n + 1) << "play asked for nothing";
    EXPECT_EQ(mp->index(), at);
    EXPECT_TRUE(mp->isPlaying());
    EXPECT_EQ(mp->failRun(), 0);
    out->fail();
    settle(500);
    EXPECT_EQ(mp->index(), at + 1) << "a failure again moves on";
    mp->jump(at);
    out->fail();
    for (int k = 0; k < 100 && mp->isPlaying(); ++k) settle(100);
  }
}

// The sound server goes: the listener is told, the player shows paused and
// keeps its place; the output plays again by itself once a server is back.
TEST_F(PlayerReports, ALostSoundServerIsTold) {
  mp->play(tracks(3), 1, "alb", "Альбом");
  playFor(2000);
  vm->toast = std::nullopt;
  out->loseServer();
  settle();
  EXPECT_EQ(vm->toast(), "Не удалось воспроизвести трек");
  EXPECT_FALSE(mp->isPlaying());
  EXPECT_EQ(mp->index(), 1);
  settle(10'000);
  EXPECT_EQ(mp->index(), 1) << "a lost server is no broken track to move past";
  out->serverBack();
  settle();
  EXPECT_TRUE(mp->isPlaying());
  EXPECT_EQ(mp->index(), 1);
}

TEST_F(PlayerReports, NowPlayingAndRemoteCommands) {
  mp->play(tracks(2, 180), 1, "alb", "");
  settle();
  ASSERT_TRUE(now->last());
  EXPECT_EQ(now->last()->album, "Pelko Музыка");
  EXPECT_EQ(now->last()->title, "T t1");
  EXPECT_EQ(now->last()->rate, 1.0);
  mp->play(tracks(2, 180), 1, "wave", "Моя волна");
  EXPECT_EQ(now->last()->album, "Моя волна");

  EXPECT_TRUE(now->onSetPosition(90));
  EXPECT_EQ(out->seeks.back(), 90);
  // Remote next on the last track of an album: skip reported, rests at zero.
  mp->play(tracks(2, 180), 1, "alb", "Альбом");
  at(10);
  fake->clear();
  now->onNext();
  settle();
  EXPECT_EQ(reports(), QStringList{"skip:t1"});
  EXPECT_EQ(out->status(), MusicOut::Status::Paused);
  EXPECT_EQ(out->position(), 0);
  now->onToggle();
  EXPECT_EQ(out->status(), MusicOut::Status::Playing);
  now->onPause();
  EXPECT_FALSE(mp->isPlaying());
  EXPECT_EQ(now->last()->rate, 0.0);

  mp->play(tracks(1, 0), 0, "alb", "Альбом");
  out->seeks.clear();
  EXPECT_TRUE(now->onSetPosition(90));
  EXPECT_TRUE(out->seeks.empty());  // no length yet
}

TEST_F(PlayerReports, CoversLoadOnlyForTheTrackStillPlaying) {
  QImage red(8, 8, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  {
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    red.save(&b, "PNG");
  }
  fake->setDelayMs(300);
  on("/api/mod/music/cover/c1", [png](const core::HttpRequest&) { return vmtest::ok(png); });
  on("/api/mod/music/cover/c2", [png](const core::HttpRequest&) { return vmtest::ok(png); });
  QList<music::MTrack> q{track("c0", 100, 0), track("c1", 100, 1), track("c2", 100, 2)};
  mp->play(q, 0, "alb", "Альбом");
  settle(1000);
  EXPECT_EQ(mp->colors(), music::MPalette::fallback("c0"));
  EXPECT_EQ(count("/api/mod/music/cover/c0"), 0);
  mp->jump(1);
  mp->jump(0);  // before c1's cover arrives
  settle(1000);
  shell::ImgCache::finishDecodes();
  settle(100);
  EXPECT_TRUE(mp->art.isNull());
  EXPECT_EQ(mp->colors(), music::MPalette::fallback("c0"));
  mp->jump(2);
  settle(1000);
  shell::ImgCache::finishDecodes();
  settle(100);
  EXPECT_FALSE(mp->art.isNull());
  EXPECT_NE(mp->colors(), music::MPalette::fallback("c2"));
  EXPECT_FALSE(now->last()->art.isNull());
}
