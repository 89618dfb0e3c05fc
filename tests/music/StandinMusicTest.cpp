// The stand-in's music: the catalogue, the home document, the wave, reports
// and ratings, files in byte ranges and the track that breaks off; then the
// store and the player against it.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>

#include "music/MusicStore.h"
#include "music/PlayerFixture.h"
#include "standin/Service.h"
#include "support/StandinRoute.h"

using namespace musictest;

namespace {

// Puts the service behind the fake transport that PlayerFixture sets up, so the store and the
// player send their usual requests and get the service's real answers instead of scripted ones.
class StandinMusic : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    svc = std::make_unique<standin::Service>(standin::Options{.lively = false});
    const QString tok = testsupport::standinSignIn(*svc);
    ASSERT_FALSE(tok.isEmpty());
    // The player's requests need this token, and get() below reads it back for its own.
    net.setToken(tok);
    fake->onRequest([this](const core::HttpRequest& r) { return testsupport::standinRoute(*svc, r); });
  }
  // Goes to the service directly, past the fake transport, so these requests are not recorded
  // there and meet none of its delays. An empty range sends no Range header at all.
  core::HttpResponse get(const QString& path, const QByteArray& range = {}) {
    core::HttpRequest q;
    q.url = QUrl("http://127.0.0.1:9" + path);
    q.add("Authorization", "Bearer " + net.token()->toUtf8());
    if (!range.isEmpty()) q.add("Range", range);
    return testsupport::standinRoute(*svc, q);
  }
  standin::MusicWorld& world() { return svc->state().music; }
  // Looks at one track as a sample; the tests that need sound stop with a hint when the build made
  // none.
  bool haveAudio() { return !world().file("m01", "mp3").isEmpty(); }

  std::unique_ptr<standin::Service> svc;
};

}  // namespace

TEST_F(StandinMusic, TheCatalogueHasArtistsAlbumsAndCovers) {
  const auto& ts = world().tracks;
  EXPECT_GE(ts.size(), 60u);
  QSet<QString> artists, albums;
  for (const auto& t : ts) artists.insert(t.key), albums.insert(t.albumId);
  EXPECT_GE(artists.size(), 6);
  EXPECT_GE(albums.size(), 6);
  ASSERT_TRUE(haveAudio()) << "the build makes the audio with scripts/gen-music (ffmpeg)";
  for (const auto& t : ts) {
    EXPECT_TRUE(world().file(t.id, "mp3").startsWith("ID3")) << t.id.toStdString();
    EXPECT_FALSE(world().file(t.id, "jpg").isEmpty()) << t.id.toStdString();
  }
}

TEST_F(StandinMusic, StoreReadsTheHome) {
  music::MusicStore st;
  auto t = st.load(*vm);
  finish(t);
  ASSERT_TRUE(st.loaded());
  EXPECT_EQ(st.wave->size(), 8);
  EXPECT_EQ(st.chart->size(), 10);
  EXPECT_EQ(st.fresh->size(), 10);
  EXPECT_GE(st.artists->size(), 6);
  EXPECT_FALSE(st.albums->isEmpty());
  // Only the two ends of the chart are compared: the first has at least as many plays as the
  // tenth.
  EXPECT_GE(st.chart->at(0).plays, st.chart->at(9).plays);
  EXPECT_FALSE(st.artists->at(0).covers.isEmpty());
}

TEST_F(StandinMusic, RangesOfAFile) {
  ASSERT_TRUE(haveAudio()) << "the build makes the audio with scripts/gen-music (ffmpeg)";
  const QByteArray all = world().file("m01", "mp3");
  const QString size = QString::number(all.size());
  // The end of a range is inclusive, so 0-99 is 100 bytes; -500 means the last 500; an end past
  // the file is cut to its size; a start equal to the size is refused with 416. A len of -1 skips
  // the comparison of the body.
  struct Case {
    QByteArray range;
    int status;
    qint64 from, len;
  } cases[] = {
      {"", 200, 0, all.size()},
      {"bytes=0-99", 206, 0, 100},
      {"bytes=1000-", 206, 1000, all.size() - 1000},
      {"bytes=-500", 206, all.size() - 500, 500},
      {"bytes=10-999999999", 206, 10, all.size() - 10},
      {"bytes=" + QByteArray::number(all.size()) + "-", 416, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range.toStdString());
    const auto res = get("/api/mod/music/file/m01", c.range);
    EXPECT_EQ(res.status, c.status);
    if (c.len >= 0) EXPECT_EQ(res.body, all.mid(c.from, c.len));
  }
  EXPECT_EQ(get("/api/mod/music/file/nope").status, 404);
}

TEST_F(StandinMusic, WaveDealsUnseenTracksAndReportsAreKept) {
  auto res = get("/api/mod/music/wave?n=12&seen=");
  const auto first = core::parseRec(res.body)->arr(u"items");
  ASSERT_EQ(first.size(), 12);
  QStringList seen;
  for (const auto& r : first) seen << r.str(u"id");
  // Asks for 60 with the first 12 named as seen; none of those may come back, however many tracks
  // are dealt.
  res = get("/api/mod/music/wave?n=60&seen=" + seen.join(','));
  for (const auto& r : core::parseRec(res.body)->arr(u"items")) EXPECT_FALSE(seen.contains(r.str(u"id")));

  // Reports and ratings through the player.
  on("/api/mod/music/act", [this](const core::HttpRequest& r) { return testsupport::standinRoute(*svc, r); });
  mp->play({music::MTrack(first[0]), music::MTrack(first[1])}, 0, "wave", "Моя волна");
  at(30);
  mp->rate("like");
  settle();
  EXPECT_EQ(mp->current()->me, 1);
  mp->rate("dislike");
  settle();
  // A dislike also moves on to the next track, where the like stayed on the same one.
  EXPECT_EQ(mp->index(), 1);
  QStringList acts;
  for (const auto& rep : world().reports) acts << rep.act + ":" + rep.id;
  // The order matters: the play was reported before the first rating, and the track moved to has
  // left no report yet.
  EXPECT_EQ(acts, (QStringList{"play:" + seen[0], "like:" + seen[0], "dislike:" + seen[0]}));
}

TEST_F(StandinMusic, TheWaveTopsItselfUp) {
  music::MusicStore st;
  auto t = st.load(*vm);
  finish(t);
  mp->play(st.wave(), 0, "wave", "Моя волна");
  for (int i = 0; i < 20; ++i) {
    mp->next(true);
    // Lets a top-up land before the next step. With 8 tracks, index 5 leaves two to come and asks;
    // 12 new ones make 20, and index 17 asks again. Without the wait the player could reach the
    // end of the queue first.
    settle();
  }
  // Index 20 with at least two tracks still to come.
  EXPECT_GE(mp->queue->size(), 23);
  QSet<QString> ids;
  for (const auto& tr : mp->queue()) ids.insert(tr.id);
  EXPECT_EQ(ids.size(), mp->queue->size());  // no repeats within the last 60
  EXPECT_EQ(mp->index(), 20);
}

TEST_F(StandinMusic, TheBrokenTrackBreaksOffPartWay) {
  ASSERT_TRUE(haveAudio()) << "the build makes the audio with scripts/gen-music (ffmpeg)";
  // Handled below the HTTP layer, because cutAt, the place where the sending breaks off, is part
  // of the service's own reply. Status and body are those of a whole file, so a client learns of
  // the break only as it reads.
  standin::Req r;
  r.method = "GET";
  r.seg = QStringList{"api", "mod", "music", "file", world().broken};
  r.token = *net.token();
  const standin::Reply whole = svc->handle(r);
  EXPECT_EQ(whole.status, 200);
  EXPECT_GT(whole.cutAt, 0);
  EXPECT_LT(whole.cutAt, whole.body.size());
}
