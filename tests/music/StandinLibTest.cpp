// The stand-in's music library: search, artists with several albums, album
// documents, the liked and own lists, likes that move them, and what an
// owner or a listener may do to a track, with every refusal.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/Json.h"
#include "standin/Service.h"
#include "support/StandinRoute.h"

namespace {

// Each test gets a fresh service signed in as the demo account, so likes, edits and deletions in
// one test do not reach the next. Requests go straight into the service's routing, with no socket
// in between.
class StandinLib : public ::testing::Test {
 protected:
  void SetUp() override {
    svc = std::make_unique<standin::Service>(standin::Options{.lively = false});
    tok = testsupport::standinSignIn(*svc);
    ASSERT_FALSE(tok.isEmpty());
  }
  // An empty `as` means the token from SetUp. The path must come percent-encoded already, because
  // strict parsing gives an invalid URL for a raw space or a stray percent sign.
  core::HttpResponse send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                          const QString& as = {}) {
    core::HttpRequest q;
    q.method = method;
    q.url = QUrl("http://127.0.0.1:9" + path, QUrl::StrictMode);
    q.body = body;
    q.add("Authorization", "Bearer " + (as.isEmpty() ? tok : as).toUtf8());
    return testsupport::standinRoute(*svc, q);
  }
  // The status is dropped here, so a refusal looks like any other object. Tests of a refusal use
  // send and read the status themselves.
  QJsonObject get(const QString& path) { return QJsonDocument::fromJson(send("GET", path).body).object(); }
  core::HttpResponse post(const QString& path, const QJsonObject& o) {
    return send("POST", path, QJsonDocument(o).toJson(QJsonDocument::Compact));
  }
  // An entry without the key gives an empty string instead of being skipped, so a malformed entry
  // shows up as a difference in the compared lists.
  static QStringList ids(const QJsonArray& a, const char* key = "id") {
    QStringList out;
    for (const auto& v : a) out << v.toObject().value(key).toString();
    return out;
  }
  standin::MusicWorld& world() { return svc->state().music; }
  QString me() { return svc->state().mePub; }
  // Worked out anew at each call, so indexes shift after a deletion: once the oldest upload is
  // gone, ownId(0) is the one that was second. An index past the end gives an empty string.
  QString ownId(int i) {  // the demo account's uploads, oldest first
    QStringList own;
    for (const auto& t : world().tracks)
      if (t.owner == me()) own << t.id;
    return own.value(i);
  }

  std::unique_ptr<standin::Service> svc;
  QString tok;
};

TEST_F(StandinLib, SearchFindsTracksArtistsAndAlbumsAndNothingForBlank) {
  // Two encoded spaces: the query is present but blank, which must not match everything.
  const QJsonObject blank = get("/api/mod/music/search?q=%20%20");
  EXPECT_TRUE(blank["items"].toArray().isEmpty());
  EXPECT_TRUE(blank["artists"].toArray().isEmpty());
  EXPECT_TRUE(blank["albums"].toArray().isEmpty());

  const QJsonObject byArtist = get("/api/mod/music/search?q=%D0%A1%D0%98%D0%AF%D0%9D%D0%98%D0%95");  // "СИЯНИЕ"
  // Artists are identified by "key" where tracks and albums have "id".
  EXPECT_EQ(ids(byArtist["artists"].toArray(), "key"), QStringList{"aurora"});
  EXPECT_EQ(ids(byArtist["albums"].toArray()), (QStringList{"al-sever", "al-noch"}));
  EXPECT_EQ(byArtist["items"].toArray().size(), 8);

  const QJsonObject none = get("/api/mod/music/search?q=zzzz");
  EXPECT_TRUE(none["items"].toArray().isEmpty() && none["artists"].toArray().isEmpty() &&
              none["albums"].toArray().isEmpty());
}

TEST_F(StandinLib, ArtistsHaveSeveralAlbumsAndUnknownOnesAreRefused) {
  for (const char* key : {"aurora", "dozhd", "gorod"}) {
    const QJsonObject doc = get(QString("/api/mod/music/artist?k=") + key);
    EXPECT_EQ(doc["artist"].toObject()["key"].toString(), key);
    EXPECT_GE(doc["albums"].toArray().size(), 2) << key;
    // The count in the artist's header has to agree with the tracks really listed.
    EXPECT_EQ(doc["items"].toArray().size(), doc["artist"].toObject()["n"].toInt()) << key;
  }
  const auto missing = send("GET", "/api/mod/music/artist?k=nobody");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(core::parseRec(missing.body)->str(u"error"), "Исполнитель не найден");
  // The demo account's own artist key carries a colon: it arrives encoded.
  const QJsonObject own = get("/api/mod/music/artist?k=" + QUrl::toPercentEncoding("u:" + me()));
  // Three is the account's full count in its own list, where one of the tracks is hidden.
  EXPECT_EQ(own["items"].toArray().size(), 3);
}

TEST_F(StandinLib, AlbumDocumentListsItsTracksInOrder) {
  const QJsonObject doc = get("/api/mod/music/album?id=al-sever");
  const QJsonObject a = doc["album"].toObject();
  EXPECT_EQ(a["title"].toString(), "Северный ветер");
  // Compared as lists and not as sets, so the order counts as well.
  EXPECT_EQ(ids(doc["items"].toArray()), a["ids"].toVariant().toStringList());
  EXPECT_EQ(a["n"].toInt(), doc["items"].toArray().size());
  EXPECT_FALSE(a["mine"].toBool());
  EXPECT_EQ(send("GET", "/api/mod/music/album?id=nope").status, 404);
}

TEST_F(StandinLib, LikingMovesTheLikedListAndTheChart) {
  const QStringList before = ids(get("/api/mod/music/liked")["items"].toArray());
  // The later expectations build on this starting list, so the test stops here if the demo data
  // differ.
  ASSERT_EQ(before, (QStringList{"m01", "m10"}));
  ASSERT_EQ(post("/api/mod/music/act", {{"act", "like"}, {"id", "m03"}}).status, 200);
  // A new like goes to the front, before the older ones.
  EXPECT_EQ(ids(get("/api/mod/music/liked")["items"].toArray()), (QStringList{"m03", "m01", "m10"}));
  ASSERT_EQ(post("/api/mod/music/act", {{"act", "dislike"}, {"id", "m01"}}).status, 200);
  // Disliking a liked track takes it out and leaves the order of the rest: m03, m01, m10 becomes
  // m03, m10.
  EXPECT_EQ(ids(get("/api/mod/music/liked")["items"].toArray()), (QStringList{"m03", "m10"}));
  EXPECT_EQ(get("/api/mod/music/home")["liked"].toInt(), 2);

  // Enough likes lift a quiet track to the top of the chart.
  auto* t = world().track("m64");
  ASSERT_TRUE(t);
  // Written straight into the service's state; the chart is worked out from it when the home is
  // next asked for.
  t->likes = 100000;
  EXPECT_EQ(get("/api/mod/music/home")["chart"].toArray().first().toObject()["id"].toString(), "m64");
}

TEST_F(StandinLib, OwnListCarriesTheCabinetAlbumsAndFlags) {
  const QJsonObject doc = get("/api/mod/music/mine");
  EXPECT_TRUE(doc["cabinet"].toBool());
  EXPECT_FALSE(doc["name"].toString().isEmpty());
  const QJsonArray items = doc["items"].toArray();
  ASSERT_EQ(items.size(), 3);
  // ownId counts from the oldest, so of three uploads index 2 is the newest and must come first
  // here.
  EXPECT_EQ(items[0].toObject()["id"].toString(), ownId(2));  // newest first
  EXPECT_TRUE(items[0].toObject()["hid"].toBool());
  EXPECT_TRUE(items[0].toObject()["mine"].toBool());
  EXPECT_EQ(items[1].toObject()["reports"].toInt(), 1);
  EXPECT_EQ(doc["stats"].toObject()["tracks"].toInt(), 3);
  ASSERT_EQ(doc["albums"].toArray().size(), 1);
  EXPECT_TRUE(doc["albums"].toArray()[0].toObject()["mine"].toBool());
  // toBool also gives false for an absent key, so the liked list may leave the flag out.
  EXPECT_FALSE(get("/api/mod/music/liked")["cabinet"].toBool());
}

TEST_F(StandinLib, TrackActsAndTheirRefusals) {
  struct Case {
    const char* name;
    QJsonObject body;
    int status;
    QString error;
  };
  const QString own = ownId(0);
  const Case cases[] = {
      {"edit of another's track", {{"act", "edit"}, {"id", "m01"}, {"title", "x"}, {"artist", "y"}}, 403, "Это не твой трек"},
      {"edit with a blank title", {{"act", "edit"}, {"id", own}, {"title", "  "}, {"artist", "y"}}, 400, "Нужны название и исполнитель"},
      {"edit of a missing track", {{"act", "edit"}, {"id", "zz"}, {"title", "x"}, {"artist", "y"}}, 404, "Трек не найден"},
      {"report of one's own", {{"act", "report"}, {"id", own}, {"why", ""}}, 400, "На свой трек пожаловаться нельзя"},
      {"deletion of another's", {{"act", "del"}, {"id", "m02"}}, 403, "Это не твой трек"},
      {"album deletion of another's", {}, 403, "Это не твой альбом"},
  };
  for (const Case& c : cases) {
    // The empty body marks the one case that goes to the album path; the track acts all carry a
    // body.
    const auto a = c.body.isEmpty() ? post("/api/mod/music/album", {{"act", "del"}, {"id", "al-sever"}})
                                    : post("/api/mod/music/act", c.body);
    EXPECT_EQ(a.status, c.status) << c.name;
    EXPECT_EQ(core::parseRec(a.body)->str(u"error"), c.error) << c.name;
  }

  // The spaces around the title are trimmed, and an artist with a comma stays one string.
  const auto edited = post("/api/mod/music/act", {{"act", "edit"}, {"id", own}, {"title", " Новое "}, {"artist", "А, Б"}});
  ASSERT_EQ(edited.status, 200);
  // Copied out, because the parsed answer is a temporary that ends with this statement.
  const core::Rec t = *core::parseRec(edited.body)->obj(u"track");
  EXPECT_EQ(t.str(u"title"), "Новое");
  EXPECT_EQ(t.str(u"artist"), "А, Б");

  ASSERT_EQ(post("/api/mod/music/act", {{"act", "report"}, {"id", "m02"}, {"why", ""}}).status, 200);
  EXPECT_EQ(world().track("m02")->reporters.size(), 1);
  // One complaint in all: the refused report of the own track above left none behind. An empty
  // reason is accepted and kept as it is.
  ASSERT_EQ(world().complaints.size(), 1u);
  EXPECT_EQ(world().complaints[0].why, "");

  // Deleting one of the two tracks of the own album leaves it with one;
  // deleting the other takes the album too.
  ASSERT_EQ(post("/api/mod/music/act", {{"act", "del"}, {"id", own}}).status, 200);
  EXPECT_EQ(get("/api/mod/music/mine")["albums"].toArray()[0].toObject()["n"].toInt(), 1);
  // ownId(0) now names the other track of the album, since the first upload was deleted just
  // above.
  ASSERT_EQ(post("/api/mod/music/act", {{"act", "del"}, {"id", ownId(0)}}).status, 200);
  EXPECT_TRUE(get("/api/mod/music/mine")["albums"].toArray().isEmpty());
}

TEST_F(StandinLib, CoverUploadsAreCheckedAndCounted) {
  const QString own = ownId(0);
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  // The buffer must be open for writing before the image is saved into it. The result is a real
  // JPEG, so the refusal for m01 below can come from ownership alone.
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPEG");

  EXPECT_EQ(send("POST", "/api/mod/music/cover/" + own, "not a picture").status, 415);
  // One byte over 5 MiB, that is 5242881 bytes. They are no picture either, yet the answer is 413
  // and not 415, so the size is judged before the content.
  EXPECT_EQ(send("POST", "/api/mod/music/cover/" + own, QByteArray(5 * 1024 * 1024 + 1, 'x')).status, 413);
  EXPECT_EQ(send("POST", "/api/mod/music/cover/m01", jpeg).status, 403);
  // Taken as a number before the upload, since the track in the service's state changes with it.
  const int before = world().track(own)->cv;
  const auto ok = send("POST", "/api/mod/music/cover/" + own, jpeg);
  ASSERT_EQ(ok.status, 200);
  EXPECT_EQ(core::parseRec(ok.body)->obj(u"track")->int_(u"cv"), before + 1);
  // The cover comes back byte for byte, with no re-encoding.
  EXPECT_EQ(send("GET", "/api/mod/music/cover/" + own).body, jpeg);
}

TEST_F(StandinLib, OwnAlbumIsDeleted) {
  const QString id = get("/api/mod/music/mine")["albums"].toArray()[0].toObject()["id"].toString();
  ASSERT_EQ(post("/api/mod/music/album", {{"act", "del"}, {"id", id}}).status, 200);
  EXPECT_EQ(send("GET", "/api/mod/music/album?id=" + id).status, 404);
  // Deleting the same album again is refused as not found, not quietly accepted.
  EXPECT_EQ(post("/api/mod/music/album", {{"act", "del"}, {"id", id}}).status, 404);
}

TEST_F(StandinLib, HiddenTracksAreSeenByTheirOwnerAlone) {
  const auto& hidden = *world().track(ownId(2));
  ASSERT_TRUE(hidden.hid);
  EXPECT_TRUE(world().visible(hidden, me()));
  // Asked of the world directly with another account's key, so no second sign-in is needed.
  EXPECT_FALSE(world().visible(hidden, "someone-else"));
}

}  // namespace
