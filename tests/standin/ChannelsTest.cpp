// The chat list's channels: the user's list, the search and the pictures.
#include <QImage>

#include "Fixture.h"

namespace standin::testing {
namespace {

using Channels = StandinTest;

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
    unread += c.int_(u"unread") > 0;
    verified += c.bool_(u"ver");
    handleOnly += c.str(u"last").isEmpty() && c.str(u"about").isEmpty() && !c.str(u"handle").isEmpty();
    if (!c.str(u"ava").isEmpty()) {
      const Answer pic = me->get(QStringLiteral("/api/mod/ch/") + c.str(u"id") + QStringLiteral("/ava?v=") + c.str(u"ava"));
      EXPECT_EQ(pic.status, 200);
      EXPECT_FALSE(QImage::fromData(pic.body).isNull()) << c.str(u"id").toStdString();
      ++pictures;
    } else {
      EXPECT_EQ(me->get(QStringLiteral("/api/mod/ch/") + c.str(u"id") + QStringLiteral("/ava?v=1")).status, 404);
    }
  }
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
  EXPECT_TRUE(me->get(QStringLiteral("/api/mod/ch/search?q=")).rec.arr(u"items").isEmpty());
  EXPECT_TRUE(me->get(QStringLiteral("/api/mod/ch/search?q=%40")).rec.arr(u"items").isEmpty());
}

}  // namespace
}  // namespace standin::testing
