/*
 * Plays a queue in the wave context and checks when the player asks the wave endpoint for more
 * tracks, what it sends and how the answer joins the queue. Play and jump can each start a
 * request, so a test sets its answer or delay before calling them. Settle then lets the work run,
 * after which the queue, the index and the request count are compared. The refilling flag tells
 * whether a request is still under way.
 */
#include <gtest/gtest.h>

#include <QUrlQuery>

#include "music/PlayerFixture.h"

using namespace musictest;
using platform::MusicOut;

class PlayerWave : public PlayerFixture {
 protected:
  // The wave answers with the given ids.
  void waveAnswers(QStringList ids) {
    on("/api/mod/music/wave", [ids](const core::HttpRequest&) {
      QJsonArray items;
      for (const QString& id : ids) items.append(trackJson(id));
      return vmtest::ok(vmtest::json({{"items", items}}));
    });
  }
};

TEST_F(PlayerWave, TopUpStartsWhenFewerThanThreeFollow) {
  // Index 6 of 10 leaves three tracks to come, which is enough; index 7 leaves two and asks.
  mp->play(tracks(10), 6, "wave", "Моя волна");
  settle();
  EXPECT_EQ(count("/api/mod/music/wave"), 0);
  mp->play(tracks(10), 7, "wave", "Моя волна");
  settle();
  EXPECT_EQ(count("/api/mod/music/wave"), 1);
  // Other contexts never ask.
  fake->clear();
  mp->play(tracks(10), 9, "chart", "Чарт недели");
  settle();
  EXPECT_EQ(count("/api/mod/music/wave"), 0);
}

TEST_F(PlayerWave, TopUpSendsWhatWasSeenAndAppendsOnlyNewTracks) {
  // t8 is in the queue but older than the 60 ids sent, so the player must drop it by its own
  // check. n2 stays doubled, as the answer is compared with the queue and not with itself.
  waveAnswers({"t8", "n1", "n2", "n2"});
  auto q = tracks(70);
  q[69] = track("a,b");
  mp->play(q, 68, "wave", "Моя волна");
  settle();
  ASSERT_EQ(count("/api/mod/music/wave"), 1);
  const auto& req = fake->requests().back();
  const QUrlQuery query(req.url);
  EXPECT_EQ(query.queryItemValue("n"), "12");
  // Read still encoded: once decoded, the comma inside "a,b" would split into a 61st id.
  const QString seen = req.url.query(QUrl::FullyEncoded).section("seen=", 1);
  const QStringList ids = seen.split(',');
  EXPECT_EQ(ids.size(), 60);  // the last 60 of the queue
  EXPECT_EQ(ids.front(), "t10");
  EXPECT_EQ(ids.back(), "a%2Cb");  // an id's comma is no separator
  QStringList got;
  for (int i = 70; i < mp->queue->size(); ++i) got << mp->queue->at(i).id;
  EXPECT_EQ(got, (QStringList{"n1", "n2", "n2"}));
  EXPECT_FALSE(mp->refilling());
}

TEST_F(PlayerWave, TheEndOfTheWaveFetchesMoreAndMovesOn) {
  waveAnswers({"n1"});
  mp->play(tracks(2), 1, "wave", "Моя волна");  // starts a top-up
  settle();
  EXPECT_EQ(mp->queue->size(), 3);
  waveAnswers({"n2"});
  mp->jump(2);
  settle();
  EXPECT_EQ(mp->queue->size(), 4);
  out->end();
  settle();
  EXPECT_EQ(mp->current()->id, "n2");
  waveAnswers({});
  out->end();
  settle();
  EXPECT_EQ(mp->current()->id, "n2");
  EXPECT_EQ(out->status(), MusicOut::Status::Paused);
}

TEST_F(PlayerWave, EndingWhileATopUpRunsRestsPaused) {
  // The 2 s delay keeps the answer out through both settles of 100 ms.
  fake->setDelayMs(2000);
  waveAnswers({"n1"});
  mp->play(tracks(1), 0, "wave", "Моя волна");
  settle(100);
  EXPECT_TRUE(mp->refilling());
  out->end();
  settle(100);
  EXPECT_EQ(out->status(), MusicOut::Status::Paused);
  EXPECT_EQ(mp->index(), 0);
  settle(3000);
  EXPECT_EQ(mp->queue->size(), 2);  // the earlier top-up still lands
  EXPECT_EQ(mp->index(), 0);
}

TEST_F(PlayerWave, AFailedTopUpIsTriedAgainLater) {
  on("/api/mod/music/wave", [](const core::HttpRequest&) { return vmtest::status(500, "{}"); });
  mp->play(tracks(3), 1, "wave", "Моя волна");
  settle(60'000);
  EXPECT_FALSE(mp->refilling());
  const int before = count("/api/mod/music/wave");
  EXPECT_GE(before, 1);
  waveAnswers({"n1"});
  mp->jump(2);
  settle(1000);
  EXPECT_EQ(mp->queue->back().id, "n1");
}

TEST_F(PlayerWave, MovingOnDuringATopUpKeepsIt) {
  fake->setDelayMs(2000);
  waveAnswers({"n1", "n2"});
  mp->play(tracks(10), 7, "wave", "Моя волна");
  settle(100);
  mp->jump(8);  // finds the top-up under way
  mp->next(true);
  settle(3000);
  // 10 tracks and the 2 from the single answer.
  EXPECT_EQ(mp->queue->size(), 12);
  EXPECT_EQ(count("/api/mod/music/wave"), 1);
}
