// The chat list's channels: the user's list, the search and the pictures.
#include <QBuffer>
#include <QImage>
#include <QJsonDocument>

#include "Fixture.h"

namespace standin::testing {
namespace {

using Channels = StandinTest;

// The loop goes through the list once and counts how many channels show each trait; the minimums
// are checked after it. The test therefore depends neither on the order of the channels nor on
// their exact number. Ids must be unique, since each one is looked up in the set before it is
// added.
TEST_F(Channels, TheListShowsEveryPreviewKindAndServesItsPictures) {
  const Answer list = me->get(QStringLiteral("/api/mod/ch"));
  ASSERT_EQ(list.status, 200);
  const auto items = list.rec.arr(u"items");
  ASSERT_GE(items.size(), 4);
  QSet<QString> ids;
  int unread = 0, verified = 0, handleOnly = 0, pictures = 0;
  for (const auto& c : items) {
    EXPECT_FALSE(ids.contains(c.str(u"id")));
    ids << c.str(u"id");
    // The comparison yields a bool that adds 0 or 1, so this counts channels with something unread
    // and not the posts: a channel with 7 unread adds 1.
    unread += c.int_(u"unread") > 0;
    verified += c.bool_(u"ver");
    // Here last and about are both empty, which leaves the handle as the only one of the three
    // texts a row could show.
    handleOnly += c.str(u"last").isEmpty() && c.str(u"about").isEmpty() && !c.str(u"handle").isEmpty();
    if (!c.str(u"ava").isEmpty()) {
      const Answer pic = me->get(QStringLiteral("/api/mod/ch/") + c.str(u"id") + QStringLiteral("/ava?v=") + c.str(u"ava"));
      EXPECT_EQ(pic.status, 200);
      // The status alone is not enough: the body has to decode as an image too.
      EXPECT_FALSE(QImage::fromData(pic.body).isNull()) << c.str(u"id").toStdString();
      ++pictures;
    } else {
      // A channel with an empty ava must refuse the picture even though the request names a
      // version.
      EXPECT_EQ(me->get(QStringLiteral("/api/mod/ch/") + c.str(u"id") + QStringLiteral("/ava?v=1")).status, 404);
    }
  }
  // One channel may add to several counters, so these minimums need not add up to the size of the
  // list.
  EXPECT_GE(unread, 2);
  EXPECT_GE(verified, 1);
  EXPECT_GE(handleOnly, 1);
  EXPECT_GE(pictures, 2);
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/ch/nope/ava?v=1")).status, 404);
}

TEST_F(Channels, SearchFindsByNameOrHandleAlsoChannelsNotRead) {
  struct Case {
    const char* q;
    const char* id;  // one id the answer holds
  };
  // The queries are appended to the address as they stand, so the table holds them already
  // percent-encoded; %40 is the @ in front of a handle.
  const Case cases[] = {{"%D0%BD%D0%BE%D0%B2%D0%BE%D1%81%D1%82%D0%B8", "chNews01"},  // "новости"
                        {"%40ivan_tea", "chIvan09"},
                        {"KOSMOS", "chSpace07"}};
  for (const auto& c : cases) {
    const Answer a = me->get(QStringLiteral("/api/mod/ch/search?q=") + c.q);
    ASSERT_EQ(a.status, 200) << c.q;
    QStringList found;
    for (const auto& r : a.rec.arr(u"items")) {
      found << r.str(u"id");
      EXPECT_TRUE(r.has(u"subs"));
      EXPECT_TRUE(r.has(u"handle"));
    }
    EXPECT_TRUE(found.contains(c.id)) << c.q << " " << found.join(",").toStdString();
  }
  // An empty query must give an empty list and not every channel. A lone @ has no text after it to
  // look for, so it has to behave the same way.
  EXPECT_TRUE(me->get(QStringLiteral("/api/mod/ch/search?q=")).rec.arr(u"items").isEmpty());
  EXPECT_TRUE(me->get(QStringLiteral("/api/mod/ch/search?q=%40")).rec.arr(u"items").isEmpty());
}

}  // namespace
}  // namespace standin::testing

namespace standin::testing {
namespace {

using ChannelProtocol = StandinTest;

// Encodes a plain picture in memory, so the tests need no file on disk. The upload test repeats
// its 64 by 48 size in the query.
QByteArray jpeg() {
  QImage img(64, 48, QImage::Format_RGB32);
  img.fill(Qt::darkCyan);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPEG");
  return out;
}

// Follows one reader through first load, idle poll, poll after a new post and paging back. The
// later steps reuse posts and rev from the first answer, so the order matters.
TEST_F(ChannelProtocol, PollAnswersTheNewestPageThenSameUntilSomethingChanges) {
  const Answer full = me->get(QStringLiteral("/api/mod/ch/chNews01?rev=0"));
  ASSERT_EQ(full.status, 200);
  const auto posts = full.rec.arr(u"posts");
  // Exactly 30 posts together with more set means that older posts remain. The paging loop below
  // needs this, because it expects its first page to hold something.
  ASSERT_EQ(posts.size(), 30);
  EXPECT_TRUE(full.rec.bool_(u"more"));
  EXPECT_LT(posts.first().i64(u"id"), posts.last().i64(u"id"));  // oldest first
  EXPECT_TRUE(full.rec.obj(u"ch")->bool_(u"sub"));
  // This number serves two polls: in the first it is current, and after the new post the same
  // number is out of date.
  const qint64 rev = full.rec.i64(u"rev");

  const Answer same = me->get(QStringLiteral("/api/mod/ch/chNews01?rev=") + QString::number(rev));
  EXPECT_TRUE(same.rec.bool_(u"same"));
  EXPECT_TRUE(same.rec.obj(u"ch"));
  // An unchanged answer still describes the channel but leaves the posts key out. A client has to
  // keep the posts it holds and not read the missing key as an empty list.
  EXPECT_FALSE(same.rec.has(u"posts"));

  ASSERT_TRUE(svc->channelPostAs("chNews01", "Свежая новость", 1).ok());
  const Answer next = me->get(QStringLiteral("/api/mod/ch/chNews01?rev=") + QString::number(rev));
  EXPECT_FALSE(next.rec.bool_(u"same"));
  EXPECT_GT(next.rec.i64(u"rev"), rev);
  EXPECT_EQ(next.rec.arr(u"posts").last().str(u"text"), "Свежая новость");

  // Older pages go back to the first post.
  qint64 before = posts.first().i64(u"id");
  // The bound is exclusive: each page ends below before, and its first id becomes the next bound,
  // so pages do not overlap. The limit of 10 ends the loop if more never turns false, and the
  // check after it then fails.
  int pages = 0;
  bool more = true;
  while (more && pages < 10) {
    const Answer older = me->get(QStringLiteral("/api/mod/ch/chNews01?before=") + QString::number(before));
    const auto page = older.rec.arr(u"posts");
    ASSERT_FALSE(page.isEmpty());
    EXPECT_LT(page.last().i64(u"id"), before);
    before = page.first().i64(u"id");
    more = older.rec.bool_(u"more");
    ++pages;
  }
  EXPECT_FALSE(more);
  EXPECT_EQ(before, 1);
}

TEST_F(ChannelProtocol, AnAddressOpensTheSameChannelAndUnknownOnesAreRefused) {
  const Answer byHandle = me->get(QStringLiteral("/api/mod/ch/kelvo_news?rev=0"));
  ASSERT_EQ(byHandle.status, 200);
  EXPECT_EQ(byHandle.rec.obj(u"ch")->str(u"id"), "chNews01");
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/ch/nope?rev=0")).status, 404);
}

TEST_F(ChannelProtocol, PaidPostsAreLockedForReadersAndOpenAfterPaying) {
  // Loads the channel anew on each call, so the second call sees the state after paying. If no
  // post has a price it returns an empty record, and the check for a lock then stops the test.
  auto paid = [&] {
    for (const auto& p : me->get(QStringLiteral("/api/mod/ch/chSpace07?rev=0")).rec.arr(u"posts"))
      if (p.has(u"price")) return p;
    return core::Rec();
  };
  const core::Rec locked = paid();
  ASSERT_TRUE(locked.obj(u"lock"));
  // The lock says 2 while atts is empty, and the same 2 turn up in atts after unlocking. The text
  // can be read in both states.
  EXPECT_EQ(locked.obj(u"lock")->int_(u"n"), 2);
  EXPECT_TRUE(locked.arr(u"atts").isEmpty());
  EXPECT_EQ(locked.str(u"text"), "Комета над Алтаем");
  const Answer unlock =
      me->post(QStringLiteral("/api/mod/ch/chSpace07/act"), {{"act", "unlock"}, {"id", locked.i64(u"id")}});
  ASSERT_EQ(unlock.status, 200);
  const core::Rec open = paid();
  // The price must survive the payment, or paid() would not find the post again. An empty record
  // would pass this line but fail the next one.
  EXPECT_FALSE(open.has(u"lock"));
  EXPECT_EQ(open.arr(u"atts").size(), 2);
}

TEST_F(ChannelProtocol, SubscribingChangesTheDocumentAndTheChannelList) {
  auto listed = [&] {
    QStringList ids;
    for (const auto& c : me->get(QStringLiteral("/api/mod/ch")).rec.arr(u"items")) ids << c.str(u"id");
    return ids;
  };
  // The channel must be missing at the start, or finding it later would prove nothing about
  // subscribing.
  EXPECT_FALSE(listed().contains("chCook06"));
  const Answer sub = me->post(QStringLiteral("/api/mod/ch/chCook06/act"), {{"act", "sub"}});
  EXPECT_TRUE(sub.rec.obj(u"ch")->bool_(u"sub"));
  EXPECT_TRUE(listed().contains("chCook06"));
  const Answer unsub = me->post(QStringLiteral("/api/mod/ch/chCook06/act"), {{"act", "unsub"}});
  EXPECT_FALSE(unsub.rec.obj(u"ch")->bool_(u"sub"));
  EXPECT_FALSE(listed().contains("chCook06"));
}

TEST_F(ChannelProtocol, PublishingChecksRightsPriceAndAttachments) {
  struct Case {
    const char* channel;
    QJsonObject body;
    int status;
  };
  // Spaces with media 0 count as no content. The price 1e30 fits no integer type, so it must be
  // refused before a conversion could bring it into range. A price of 10 fails in chTrips03 while
  // chCoffee10 takes 120 below, so the channel decides whether a post may cost anything.
  const Case cases[] = {
      {"chNews01", {{"text", "чужой канал"}, {"media", 0}, {"price", 0}}, 403},
      {"chCoffee10", {{"text", "  "}, {"media", 0}, {"price", 0}}, 400},
      {"chCoffee10", {{"text", "дорого"}, {"media", 0}, {"price", 3001}}, 400},
      {"chCoffee10", {{"text", "огромная цена"}, {"media", 0}, {"price", 1e30}}, 400},
      {"chTrips03", {{"text", "платно в бесплатном"}, {"media", 0}, {"price", 10}}, 400},
      {"chTrips03", {{"text", "Маршрут на выходные"}, {"media", 0}, {"price", 0}, {"teaser", ""}}, 200},
      {"chSpbPh02", {{"text", "Пост админа"}, {"media", 0}, {"price", 0}}, 200},
  };
  for (const auto& c : cases) {
    const Answer a = me->post(QStringLiteral("/api/mod/ch/") + c.channel + "/post", c.body);
    EXPECT_EQ(a.status, c.status) << c.channel << " " << QJsonDocument(c.body).toJson().constData();
    if (c.status != 200) EXPECT_FALSE(a.rec.str(u"error").isEmpty());
  }

  // The empty text is accepted because media announces an attachment; blank text with media 0 was
  // refused above. The post comes first and the picture follows, since the upload needs the id
  // returned here.
  const Answer made = me->post(QStringLiteral("/api/mod/ch/chCoffee10/post"),
                               {{"text", ""}, {"media", 1}, {"price", 120}, {"teaser", "Анонс"}});
  ASSERT_EQ(made.status, 200);
  const qint64 id = made.rec.i64(u"id");
  const QString q = QStringLiteral("/api/mod/att?ch=chCoffee10&post=%1&n=0&w=64&h=48&dur=0").arg(id);
  EXPECT_EQ(me->upload(q, jpeg(), "image/jpeg").status, 200);
  // The picture itself is valid, so the refusal must come from the channel: uploads check rights
  // on their own, apart from publishing.
  EXPECT_EQ(me->upload(QStringLiteral("/api/mod/att?ch=chNews01&post=1&n=0&w=1&h=1&dur=0"), jpeg(), "image/jpeg").status,
            403);
  const auto posts = me->get(QStringLiteral("/api/mod/ch/chCoffee10?rev=0")).rec.arr(u"posts");
  // Posts come oldest first, so the new one is last. The reference points into posts, which lives
  // until the end of the test.
  const core::Rec& last = posts.last();
  EXPECT_EQ(last.i64(u"id"), id);
  EXPECT_EQ(last.int_(u"price"), 120);
  EXPECT_TRUE(last.has(u"sold"));
  ASSERT_EQ(last.arr(u"atts").size(), 1);
  EXPECT_EQ(last.arr(u"atts")[0].int_(u"w"), 64);
}

TEST_F(ChannelProtocol, ActionsAreRefusedWithATextWhereTheUserMayNot) {
  struct Case {
    const char* channel;
    QJsonObject body;
  };
  const Case cases[] = {
      {"chNews01", {{"act", "del"}}},
      {"chNews01", {{"act", "pinprof"}}},
      {"chNews01", {{"act", "delpost"}, {"id", 1}}},
      {"chNews01", {{"act", "editpost"}, {"id", 1}, {"text", "x"}}},
      {"chNews01", {{"act", "cwd"}, {"amt", 500}}},
      {"chCoffee10", {{"act", "cwd"}, {"amt", 99999}}},
      {"chCoffee10", {{"act", "cwd"}, {"amt", 1e30}}},
      {"chCoffee10", {{"act", "editpost"}, {"id", 9999}, {"text", "x"}}},
      {"chCoffee10", {{"act", "frobnicate"}}},
  };
  // Any status from 400 up is accepted, so the table can mix reasons such as a missing right, an
  // excessive amount, an unknown post or an unknown action without fixing a code for each.
  for (const auto& c : cases) {
    const Answer a = me->post(QStringLiteral("/api/mod/ch/") + c.channel + "/act", c.body);
    EXPECT_GE(a.status, 400) << c.channel << " " << QJsonDocument(c.body).toJson().constData();
    EXPECT_FALSE(a.rec.str(u"error").isEmpty());
  }
  // Taking 240 must leave 1000, so the balance stood at 1240. Had one of the refused amounts been
  // taken, this figure would differ.
  const Answer wd = me->post(QStringLiteral("/api/mod/ch/chCoffee10/act"), {{"act", "cwd"}, {"amt", 240}});
  EXPECT_EQ(wd.rec.obj(u"ch")->int_(u"bal"), 1000);
}

// The key of a channel's group is "c:" followed by the channel id. Only these two are looked for,
// so other groups may be listed as well.
TEST_F(ChannelProtocol, StoriesListNamesChannelGroups) {
  QStringList keys;
  for (const auto& g : me->get(QStringLiteral("/api/mod/st")).rec.arr(u"items")) keys << g.str(u"key");
  EXPECT_TRUE(keys.contains("c:chNews01"));
  EXPECT_TRUE(keys.contains("c:chCoffee10"));
}

}  // namespace
}  // namespace standin::testing
