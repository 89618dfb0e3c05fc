// The stand-in's short videos as the app speaks to them: the feed paged by
// its exclusion list through every ready video, real vertical clips and
// posters, likes and views that count, comments, publishing and deletion,
// the author's page and statistics.
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include "stories/VorraModels.h"
#include "support/StandinRoute.h"

namespace stories {
namespace {

// Each test gets a Service of its own, because gtest builds a new fixture object per test, so a
// like or an upload in one test does not show in another.
class VorraStandin : public ::testing::Test {
 protected:
  // The fatal ASSERT keeps the test body from running without a token, since every request below
  // carries it.
  void SetUp() override {
    token = testsupport::standinSignIn(svc);
    ASSERT_FALSE(token.isEmpty());
  }
  // Gives the status and the body bytes untouched, for clips, posters and uploads. JSON calls go
  // through get() and post(), which build on it.
  core::HttpResponse raw(const QString& method, const QString& path, const QByteArray& body = {},
                         const QByteArray& type = "application/json") {
    core::HttpRequest q;
    q.method = method.toLatin1();
    q.url = QUrl("http://127.0.0.1:9" + path);
    q.body = body;
    q.headers = {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", type}};
    return testsupport::standinRoute(svc, q);
  }
  // The HTTP status is dropped here, and a body that is not a JSON object reads as an empty
  // record. Refusals are therefore checked by the "error" field.
  core::Rec get(const QString& path) { return core::Rec(QJsonDocument::fromJson(raw("GET", path).body).object()); }
  core::Rec post(const QString& path, const QJsonObject& body) {
    return core::Rec(QJsonDocument::fromJson(raw("POST", path, QJsonDocument(body).toJson()).body).object());
  }

  standin::Service svc;
  QString token;
};

TEST_F(VorraStandin, TheFeedPagesThroughEveryReadyVideoOnceAndEnds) {
  std::set<qint64> ids;
  bool more = true;
  int pages = 0;
  QSet<QString> authors;
  // The cap ends the loop even if "more" stays true. Pages of at most 8 mean the 40 videos wanted
  // below need at least 5 turns, well under 20.
  while (more && pages < 20) {
    // The ids seen so far are the only cursor: each request hands them all back, so a repeated
    // video means the exclusion was not honoured.
    const core::Rec page = get(VorraPath::feed(exclusion(ids)));
    const auto items = page.arr(u"items");
    EXPECT_LE(items.size(), 8);
    for (const auto& it : items) {
      EXPECT_TRUE(ids.insert(it.int_(u"id")).second) << "a video came twice";
      EXPECT_GT(it.int_(u"h"), it.int_(u"w"));
      EXPECT_FALSE(it.bool_(u"processing"));
      authors.insert(it.obj(u"au")->str(u"pub"));
    }
    more = page.bool_(u"more");
    ++pages;
  }
  // Tells a feed that really ended from a loop stopped by the cap.
  EXPECT_FALSE(more);
  EXPECT_GE(ids.size(), 40u);
  EXPECT_GE(authors.size(), 4);
  // The clips are real MPEG-4 files, with JPEG posters.
  const qint64 first = *ids.begin();
  const auto mp4 = raw("GET", QStringLiteral("/api/mod/vorra/file/%1").arg(first));
  EXPECT_EQ(mp4.status, 200);
  // An MP4 file opens with a four-byte box size, so the box type "ftyp" sits at bytes 4 to 7.
  EXPECT_EQ(mp4.body.mid(4, 4), "ftyp");
  EXPECT_TRUE(raw("GET", QStringLiteral("/api/mod/vorra/poster/%1").arg(first)).body.startsWith("\xFF\xD8"));
}

TEST_F(VorraStandin, LikesViewsAndCommentsCount) {
  core::Rec v;
  // Keeps the last video on the first page that is not the user's own, because the refused
  // deletion below needs another author's.
  for (const auto& it : get(VorraPath::feed("")).arr(u"items"))
    if (!it.bool_(u"mine")) v = it;
  const qint64 id = v.int_(u"id");
  const core::Rec liked = post(VorraPath::act(id), {{"act", "like"}});
  EXPECT_TRUE(liked.bool_(u"me"));
  // A lower bound, so likes from elsewhere between the two answers do not fail the check.
  EXPECT_GE(liked.int_(u"lk"), v.int_(u"lk") + 1);
  const core::Rec unliked = post(VorraPath::act(id), {{"act", "unlike"}});
  EXPECT_FALSE(unliked.bool_(u"me"));
  EXPECT_GE(post(VorraPath::act(id), {{"act", "view"}}).int_(u"vw"), v.int_(u"vw") + 1);
  // Someone else's video cannot be deleted.
  EXPECT_FALSE(post(VorraPath::act(id), {{"act", "del"}}).str(u"error").isEmpty());

  // The video may already have comments, so later counts are compared with this one. The blank
  // comment must not count either, or the total after the real one would be before + 2.
  const qint64 before = get(VorraPath::comments(id)).int_(u"n");
  EXPECT_FALSE(post(VorraPath::comments(id), {{"text", "   "}}).str(u"error").isEmpty());
  EXPECT_TRUE(post(VorraPath::comments(id), {{"text", "Круто!"}}).bool_(u"ok"));
  core::Rec list = get(VorraPath::comments(id));
  EXPECT_EQ(list.int_(u"n"), before + 1);
  // A new comment is expected at the end of the list, unlike a new video, which comes first on its
  // author's page.
  const core::Rec mine = list.arr(u"items").last();
  EXPECT_EQ(mine.str(u"text"), "Круто!");
  EXPECT_TRUE(mine.bool_(u"can_del"));
  // One path serves all comment posts: "text" alone adds one, while "act" with "id" works on an
  // existing one.
  post(VorraPath::comments(id), {{"act", "like"}, {"id", mine.int_(u"id")}});
  EXPECT_EQ(get(VorraPath::comments(id)).arr(u"items").last().int_(u"lk"), 1);
  EXPECT_TRUE(post(VorraPath::comments(id), {{"act", "del"}, {"id", mine.int_(u"id")}}).bool_(u"ok"));
  EXPECT_EQ(get(VorraPath::comments(id)).int_(u"n"), before);
}

TEST_F(VorraStandin, PublishingShowsInTheOwnPageAndStatisticsAndCanBeDeleted) {
  const QString me = svc.state().mePub;
  const qint64 n0 = get(VorraPath::user(me)).int_(u"n");
  EXPECT_GT(n0, 0);
  // Longer than a minute, or not a video: refused.
  EXPECT_FALSE(core::Rec(QJsonDocument::fromJson(raw("POST", VorraPath::publish(61, 360, 640, ""), "x", "video/mp4").body).object())
                   .str(u"error")
                   .isEmpty());
  // The clip travels as the raw body and its length, size and caption in the path. The caption has
  // a space at each end to show that it comes back trimmed.
  const auto up = raw("POST", VorraPath::publish(12, 360, 640, " Мой день #vorra "), "mp4-bytes", "video/mp4");
  const core::Rec item = *core::Rec(QJsonDocument::fromJson(up.body).object()).obj(u"item");
  EXPECT_EQ(item.str(u"cap"), "Мой день #vorra");
  EXPECT_EQ(item.int_(u"dur"), 12);
  EXPECT_TRUE(item.bool_(u"mine"));
  // The lower-cased name must find the same page, so the lookup ignores case.
  const core::Rec page = get(VorraPath::user(me.toLower()));
  EXPECT_EQ(page.int_(u"n"), n0 + 1);
  EXPECT_EQ(page.arr(u"items").first().int_(u"id"), item.int_(u"id"));
  const core::Rec stats = get(VorraPath::stats());
  ASSERT_TRUE(stats.obj(u"tot"));
  // Statistics must list as many videos as the author's page counts, the new one included.
  EXPECT_EQ(stats.arr(u"items").size(), n0 + 1);
  // The upload comes back byte for byte from the address the item itself names.
  EXPECT_EQ(raw("GET", item.str(u"src")).body, "mp4-bytes");
  EXPECT_TRUE(post(VorraPath::act(item.int_(u"id")), {{"act", "del"}}).bool_(u"ok"));
  EXPECT_EQ(get(VorraPath::user(me)).int_(u"n"), n0);
}

}  // namespace
}  // namespace stories
