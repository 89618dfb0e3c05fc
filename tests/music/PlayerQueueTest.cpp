/*
 * Checks how the player's queue reacts to playing, stepping, jumping, dropping, moving, seeking
 * and interruptions, with a fake output in place of real sound. A test starts a queue with play(),
 * acts on it, then compares the index, the order of ids and what the output recorded: its loads,
 * seeks and status. A new load means playback changed track, so an unchanged load count is the
 * proof that the current track was left alone. The table tests reuse one player and one output for
 * all their rows, so the recorded calls have to be cleared before a row starts. settle() runs the
 * virtual clock so that pending work lands before the checks.
 */
#include <gtest/gtest.h>

#include "music/PlayerFixture.h"
#include "platform/musicpipe/Cork.h"

using namespace musictest;
using platform::MusicOut;

class PlayerQueue : public PlayerFixture {};

TEST_F(PlayerQueue, PlayWithABadIndexDoesNothing) {
  int firsts = 0;
  mp->onFirstPlay = [&](music::MusicPlayer&) { ++firsts; };
  // For three tracks the valid indexes are 0 to 2: -1 lies before them, 3 is the first one past
  // the end.
  for (int i : {-1, 3, 4}) mp->play(tracks(3), i, "alb", "Альбом");
  // In an empty queue even index 0 is out of range.
  mp->play({}, 0, "alb", "Альбом");
  EXPECT_EQ(firsts, 0);
  EXPECT_EQ(mp->index(), -1);
  EXPECT_TRUE(out->loads.empty());
  mp->play(tracks(3), 1, "alb", "Альбом");
  // A second accepted play replaces the track but does not call the hook again, so firsts stays at
  // 1.
  mp->play(tracks(3), 2, "alb", "Альбом");
  EXPECT_EQ(firsts, 1);
  EXPECT_EQ(mp->current()->id, "t2");
  EXPECT_TRUE(mp->isPlaying());
}

TEST_F(PlayerQueue, LoadStreamsTheTrackWithTheSession) {
  auto q = tracks(1);
  // The slash and the space must be escaped: the id has to stay one path segment, where a bare
  // slash would split it in two.
  q[0] = track("a/b c");
  mp->play(q, 0, "search", "Поиск");
  ASSERT_EQ(out->loads.size(), 1u);
  EXPECT_EQ(out->lastPath(), "/api/mod/music/file/a%2Fb%20c");
  EXPECT_EQ(out->loads[0].rawHeader("Authorization"), "Bearer tok");
  // The session never follows a redirect to another origin.
  EXPECT_EQ(out->loads[0].attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
            int(QNetworkRequest::SameOriginRedirectPolicy));
  EXPECT_EQ(out->status(), MusicOut::Status::Playing);
  // 180 is the length track() gives when none is passed.
  EXPECT_EQ(mp->clock.duration(), 180);
}

TEST_F(PlayerQueue, NextAndPrevTable) {
  // op is read by prefix: "jump2" calls jump(2). wantLoads includes the load made by play()
  // itself, so 1 means the op loaded nothing. Going back needs a position of at most 3 s: at 3.1
  // prev seeks to zero on the same track, at 3.0 it loads the one before.
  struct Case {
    const char* name;
    int start;
    double pos;
    const char* op;
    int wantIndex;
    int wantLoads;   // loads after the op
    bool wantRestart; // a seek to zero
  } cases[] = {
      {"next in the middle", 1, 10, "next", 2, 2, false},
      {"next on the last rests at zero", 2, 10, "next", 2, 1, true},
      {"prev after 3 s restarts", 1, 3.1, "prev", 1, 1, true},
      {"prev at 3 s goes back", 1, 3.0, "prev", 0, 2, false},
      {"prev on the first restarts", 0, 1, "prev", 0, 1, true},
      {"jump", 0, 1, "jump2", 2, 2, false},
      {"jump outside", 0, 1, "jump3", 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out->loads.clear();
    out->seeks.clear();
    mp->play(tracks(3), c.start, "alb", "Альбом");
    at(c.pos);
    const QString op = c.op;
    if (op == "next") mp->next(true);
    if (op == "prev") mp->prev();
    if (op.startsWith("jump")) mp->jump(op.mid(4).toInt());
    settle();
    EXPECT_EQ(mp->index(), c.wantIndex);
    EXPECT_EQ(int(out->loads.size()), c.wantLoads);
    // at() seeks as well, but no row starts at 0, so a last seek to 0 can only come from the op.
    const bool restarted = !out->seeks.empty() && out->seeks.back() == 0;
    EXPECT_EQ(restarted, c.wantRestart);
  }
}

TEST_F(PlayerQueue, EndOfAnAlbumRestsPausedAtZero) {
  // Index 1 is the last of two tracks, so nothing follows when the output ends.
  mp->play(tracks(2), 1, "alb", "Альбом");
  playFor(1000);
  out->end();
  settle();
  EXPECT_EQ(mp->index(), 1);
  EXPECT_EQ(out->status(), MusicOut::Status::Paused);
  EXPECT_FALSE(mp->isPlaying());
  EXPECT_EQ(out->position(), 0);
  EXPECT_EQ(reports(), QStringList{});  // an ended track is no skip
}

TEST_F(PlayerQueue, ApplyKeepsReportsAndTellsTheLists) {
  auto q = tracks(3);
  // The local entry counts 5 reports while the update below carries 0: apply() must take the new
  // title without overwriting the count.
  q[1].reports = 5;
  mp->play(q, 0, "alb", "Альбом");
  music::MTrack t = track("t1");
  t.title = "Новое";
  t.reports = 0;
  mp->apply(t);
  EXPECT_EQ(mp->queue->at(1).title, "Новое");
  EXPECT_EQ(mp->queue->at(1).reports, 5);
  EXPECT_EQ(changed, 1);
  // An id outside the queue still announces the change, since lists elsewhere may show that track.
  mp->apply(track("nope"));
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(out->loads.size(), 1u);  // the current track keeps playing
}

TEST_F(PlayerQueue, DropTable) {
  // wantLoads counts play()'s own load too, so 2 means that dropping the current track started
  // another. With t2 current at index 2 of 3, dropping it leaves two tracks, the index falls to 1
  // and t1 is loaded.
  struct Case {
    const char* name;
    int n, start;
    const char* id;
    int wantIndex;
    int wantSize;
    const char* wantCurrent;  // nullptr: stopped
    int wantLoads;
  } cases[] = {
      {"earlier track", 4, 2, "t0", 1, 3, "t2", 1},
      {"later track", 4, 1, "t3", 1, 3, "t1", 1},
      {"current, the next moves up", 4, 1, "t1", 1, 3, "t2", 2},
      {"current last, the new last plays", 3, 2, "t2", 1, 2, "t1", 2},
      {"the only track stops", 1, 0, "t0", -1, 0, nullptr, 1},
      {"unknown id", 3, 1, "zz", 1, 3, "t1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out->loads.clear();
    changed = 0;
    mp->play(tracks(c.n), c.start, "alb", "Альбом");
    mp->drop(c.id);
    EXPECT_EQ(mp->index(), c.wantIndex);
    EXPECT_EQ(mp->queue->size(), c.wantSize);
    if (c.wantCurrent) {
      EXPECT_EQ(mp->current()->id, c.wantCurrent);
    } else {
      EXPECT_FALSE(mp->current());
      EXPECT_FALSE(out->hasItem());
    }
    EXPECT_EQ(int(out->loads.size()), c.wantLoads);
    // One notice per drop, even for an id the queue does not hold.
    EXPECT_EQ(changed, 1);
  }
}

TEST_F(PlayerQueue, DropAtTakesThatEntryOfATrackQueuedTwice) {
  auto q = tracks(4);
  q[3] = q[0];  // t0 t1 t2 t0
  mp->play(q, 0, "alb", "Альбом");
  mp->dropAt(3);
  EXPECT_EQ(mp->queue->size(), 3);
  EXPECT_EQ(mp->index(), 0);
  EXPECT_EQ(mp->current()->id, "t0");
  EXPECT_EQ(out->loads.size(), 1u);  // the one playing was left alone
  // Three entries are left, so 3 is now just past the end.
  for (int bad : {-1, 3}) mp->dropAt(bad);
  EXPECT_EQ(mp->queue->size(), 3);
}

TEST_F(PlayerQueue, MoveTable) {
  // to is the place the track has once the move is done: 1 to 3 turns t0 t1 t2 t3 t4 into t0 t2 t3
  // t1 t4. The index follows the playing track, not the slot: with t2 current at 2, moving 0 to 3
  // takes a track from before it and leaves t2 at 1.
  struct Case {
    const char* name;
    int start, from, to;
    const char* wantOrder;
    int wantIndex;
  } cases[] = {
      {"a coming track up", 1, 4, 2, "t0 t1 t4 t2 t3", 1},
      {"a coming track down", 1, 2, 4, "t0 t1 t3 t4 t2", 1},
      {"an earlier track past the current", 2, 0, 3, "t1 t2 t3 t0 t4", 1},
      {"a later track before the current", 2, 4, 0, "t4 t0 t1 t2 t3", 3},
      {"the current itself", 1, 1, 3, "t0 t2 t3 t1 t4", 3},
      {"onto itself", 1, 2, 2, "t0 t1 t2 t3 t4", 1},
      {"outside", 1, 2, 5, "t0 t1 t2 t3 t4", 1},
      {"from outside", 1, -1, 2, "t0 t1 t2 t3 t4", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out->loads.clear();
    mp->play(tracks(5), c.start, "alb", "Альбом");
    const QString playing = mp->current()->id;
    mp->move(c.from, c.to);
    QStringList order;
    for (const auto& t : mp->queue()) order << t.id;
    EXPECT_EQ(order.join(' '), c.wantOrder);
    EXPECT_EQ(mp->index(), c.wantIndex);
    EXPECT_EQ(mp->current()->id, playing);  // the same track plays on, not reloaded
    EXPECT_EQ(out->loads.size(), 1u);
  }
}

TEST_F(PlayerQueue, NextAfterAMovePlaysTheMovedTrack) {
  mp->play(tracks(5), 0, "alb", "Альбом");
  // The order becomes t0 t4 t1 t2 t3, so the next track must be read from the moved queue, not the
  // one given to play().
  mp->move(4, 1);
  mp->next(true);
  EXPECT_EQ(mp->current()->id, "t4");
}

TEST_F(PlayerQueue, AWaveLeftShortByAMoveOrADropTopsUp) {
  // The fixture answers this request with no items, so a top-up never lengthens the queue and the
  // counts below depend on the moves and drops alone.
  auto waves = [&] { return count("/api/mod/music/wave"); };
  // Five tracks follow index 2. The move of 5 to 0 shifts the current to 3 and leaves four, still
  // enough not to ask.
  mp->play(tracks(8), 2, "wave", "Моя волна");
  settle();
  EXPECT_EQ(waves(), 0);
  mp->move(5, 0);  // before the current: as many ahead
  settle();
  EXPECT_EQ(waves(), 0);
  mp->move(3, 7);  // the current to the end: nothing ahead
  settle();
  EXPECT_EQ(waves(), 1);
  // Three following tracks are enough; the request comes when the drop below leaves two.
  mp->play(tracks(5), 1, "wave", "Моя волна");
  settle();
  EXPECT_EQ(waves(), 1);
  mp->dropAt(4);  // three follow, then two
  settle();
  EXPECT_EQ(waves(), 2);
  // Other queues never ask.
  mp->play(tracks(3), 0, "alb", "Альбом");
  // This puts the current track last with nothing after it, which would make a wave ask.
  mp->move(0, 2);
  mp->dropAt(0);
  settle();
  EXPECT_EQ(waves(), 2);
}

TEST_F(PlayerQueue, SeekClampsAndNeedsALength) {
  mp->play(tracks(1, 200), 0, "alb", "Альбом");
  // The argument is a share of the length, held to 0..1: 1.4 becomes 1, which is 200 s here.
  mp->seek(1.4);
  EXPECT_EQ(mp->clock.elapsed(), 200);
  mp->seek(-1);
  EXPECT_EQ(mp->clock.elapsed(), 0);
  // With a length of 0 a share gives no position, so the output must not be asked to seek.
  mp->play(tracks(1, 0), 0, "alb", "Альбом");
  out->seeks.clear();
  mp->seek(0.5);
  EXPECT_TRUE(out->seeks.empty());
}

TEST_F(PlayerQueue, ToggleAndStopAll) {
  mp->toggle();  // nothing loaded
  EXPECT_EQ(out->plays, 0);
  mp->play(tracks(2), 0, "alb", "Моя музыка");
  mp->toggle();
  EXPECT_FALSE(mp->isPlaying());
  mp->toggle();
  EXPECT_TRUE(mp->isPlaying());
  mp->showFull = true;
  mp->stopAll();
  EXPECT_EQ(mp->index(), -1);
  EXPECT_TRUE(mp->queue->isEmpty());
  EXPECT_FALSE(mp->showFull());
  EXPECT_FALSE(out->hasItem());
  EXPECT_EQ(mp->label(), "Моя музыка");
  // Stopping also withdraws the entry from the desktop's now-playing service.
  EXPECT_FALSE(now->last().has_value());
}

TEST_F(PlayerQueue, InterruptionsResumeOnlyWhenAsked) {
  mp->play(tracks(2), 0, "alb", "Альбом");
  out->interrupt(true, false);
  settle();
  EXPECT_FALSE(mp->isPlaying());
  out->interrupt(false, false);
  settle();
  EXPECT_FALSE(mp->isPlaying());
  // The resume flag of an ending is what restarts playback; the earlier ending without it left the
  // player paused.
  out->interrupt(false, true);
  settle();
  EXPECT_TRUE(mp->isPlaying());
}

// The sound server holding our stream (another program took the device),
// through the output's cork follower as the real pipeline wires it.
TEST_F(PlayerQueue, AnotherProgramTakingTheDevicePausesAndGivesItBack) {
  struct FakeCork : musicpipe::CorkEvents {
    void hold(bool h) {
      if (onHeld) onHeld(h);
    }
  } cork;
  // A hold travels from cork through follow to the output, and from there as an interruption to
  // the player.
  musicpipe::CorkFollow follow({.status = [&] { return out->status(); },
                                .pause = [&] { out->pause(); },
                                .interruption = [&](bool began, bool resume) { out->onInterruption(began, resume); }});
  cork.onHeld = [&](bool h) { follow.held(h); };
  // The listener's own play or pause, as the output sees it.
  auto choose = [&] {
    // The follower must learn of the listener's choice, or the end of the hold could act on the
    // state from before it.
    follow.chose();
    mp->toggle();
    settle();
  };
  // Every row is paused right after the hold starts, whatever it was before; wantDuring is checked
  // after the listener's choice, wantAfter once the hold has ended.
  struct Case {
    const char* name;
    bool playing;      // before the hold
    bool choice;       // the listener toggles during the hold
    bool wantDuring;   // playing while held
    bool wantAfter;    // playing after the hold
  } cases[] = {
      {"playing: paused, then resumed", true, false, false, true},
      {"paused: stays paused", false, false, false, false},
      {"played again during the hold: plays on", true, true, true, true},
      {"paused, then played during the hold: plays on", false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mp->play(tracks(2), 0, "alb", "Альбом");
    // play() starts the track, so one toggle gives the paused start.
    if (!c.playing) mp->toggle();
    settle();
    cork.hold(true);
    settle();
    EXPECT_FALSE(mp->isPlaying());
    EXPECT_EQ(mp->current()->id, "t0");
    if (c.choice) choose();
    EXPECT_EQ(mp->isPlaying(), c.wantDuring);
    cork.hold(true);  // no change, no news
    cork.hold(false);
    settle();
    EXPECT_EQ(mp->isPlaying(), c.wantAfter);
    EXPECT_EQ(mp->current()->id, "t0");
  }
  // Paused by the hold, the listener pauses again: the end of the hold keeps that.
  mp->play(tracks(2), 0, "alb", "Альбом");
  cork.hold(true);
  settle();
  // choose() would not do here: the hold has already paused the track, so its toggle would start
  // it. Without this choice the end of the hold would resume playback, as in the first row.
  follow.chose();
  out->pause();
  cork.hold(false);
  settle();
  EXPECT_FALSE(mp->isPlaying());
}

TEST_F(PlayerQueue, VolumeReachesTheOutput) {
  mp->setVolume(0.3f);
  EXPECT_FLOAT_EQ(out->volume, 0.3f);
  // Values above full volume are cut to 1 before they reach the output.
  mp->setVolume(7);
  EXPECT_FLOAT_EQ(out->volume, 1.0f);
}
