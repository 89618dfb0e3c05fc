// The pieces a post card is made of, without a service: the wrapping row,
// the reaction glyphs and chip order, short counts, the comment count's
// word, the action row's time, the giveaway status line and the box and
// paths of an attachment.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "channels/Attachments.h"
#include "core/Fmt.h"
#include "channels/Flow.h"
#include "channels/GwCard.h"
#include "channels/PostCard.h"
#include "channels/Reactions.h"
#include "support/Screen.h"
#include "ui/Harness.h"
#include "ui/Ui.h"

namespace channels {
namespace {

using namespace ui;

// One flow layout to measure. The points in at are relative to the flow's own top left corner, and
// size is what the flow takes up, which can be less or more than the width offered.
struct FlowCase {
  int kids;
  double width;
  double kidW;
  std::vector<QPointF> at;  // where each child lands
  Size size;
};

// Every child is 20 high and the gap is 6 both ways, so a second row starts at 26. With a width of
// 110, two children end at 50 + 6 + 50 = 106, while a third would end at 162 and wraps, making the
// height 26 + 20 = 46.
TEST(FlowLayoutTest, WrapsOnlyWhenAChildWouldEndBeyondTheWidth) {
  const std::vector<FlowCase> cases = {
      {3, 110, 50, {{0, 0}, {56, 0}, {0, 26}}, {106, 46}},          // 50 + 6 + 50 fits, the third does not
      {3, 0, 50, {{0, 0}, {0, 26}, {0, 52}}, {50, 72}},             // each further child on a row of its own
      {2, 106, 50, {{0, 0}, {56, 0}}, {106, 20}},                   // ends exactly at the width: stays
      {2, 40, 50, {{0, 0}, {0, 26}}, {50, 46}},                     // too wide for any row: overflows, not shrunk
      {0, 200, 50, {}, {0, 0}},
  };
  for (const auto& tc : cases) {
    std::vector<View> kids;
    for (int i = 0; i < tc.kids; ++i)
      kids.push_back(Rectangle().fill(QColor(Qt::red)).frame(tc.kidW, 20).id(QStringLiteral("k%1").arg(i)));
    // The id is set inside the width frame, so the lookup finds the flow itself: 106 wide in the
    // first case, not the 110 it was offered. The Spacer takes up the leftover height of the
    // window.
    Harness h(VStack({.spacing = 0, .align = HGuide::Leading},
                     {flow(6, std::move(kids)).id(QStringLiteral("flow")).frame({.width = tc.width, .alignment = align::topLeading}),
                      Spacer()})
                  .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::topLeading}),
              testsupport::window({{390, 400}, 2}));
    h.settle();
    const Found f = h.findId(Key(QStringLiteral("flow")));
    ASSERT_TRUE(f);
    SCOPED_TRACE(QStringLiteral("%1 children in %2").arg(tc.kids).arg(tc.width).toStdString());
    EXPECT_DOUBLE_EQ(f.frame.width(), tc.size.w);
    EXPECT_DOUBLE_EQ(f.frame.height(), tc.size.h);
    for (int i = 0; i < tc.kids; ++i) {
      const Found k = h.findId(Key(QStringLiteral("k%1").arg(i)));
      ASSERT_TRUE(k);
      // The flow's origin is subtracted because frames are found in shared coordinates, while the
      // table counts from the flow's corner.
      EXPECT_EQ(k.frame.topLeft() - f.frame.topLeft(), tc.at[std::size_t(i)]) << "child " << i;
    }
  }
}

TEST(RxGlyphTest, NamesOfTheTableBecomeTheirGlyphAnythingElseShowsAsItIs) {
  EXPECT_EQ(RxGlyph::glyph("heart"), QString::fromUcs4(U"\u2764\uFE0F"));
  EXPECT_EQ(RxGlyph::glyph("bolt"), QString::fromUcs4(U"\u26A1"));
  // The lookup is case sensitive, so "Heart" is not in the table and comes back unchanged, just as
  // an emoji does.
  EXPECT_EQ(RxGlyph::glyph("Heart"), "Heart");
  EXPECT_EQ(RxGlyph::glyph("🤯"), "🤯");
  // A hard assertion, because the fixed indexes below would run past the end of a shorter list.
  ASSERT_EQ(RxGlyph::channel().size(), 24);
  EXPECT_EQ(RxGlyph::channel().front(), "👍");
  EXPECT_EQ(RxGlyph::channel()[2], QString::fromUcs4(U"\u2764\uFE0F"));
  EXPECT_EQ(RxGlyph::channel()[20], QString::fromUcs4(U"\u26A1"));
  EXPECT_EQ(RxGlyph::channel().back(), "💔");
}

TEST(PostCardTextTest, CountsWordsAndTimes) {
  // The unit is chosen before rounding: 999999 is still below a million, so it is divided by 1000
  // and rounds to "1000K", not "1M". One decimal is kept (1260 gives 1.3K) and dropped when it is
  // zero.
  const std::vector<std::pair<qint64, QString>> counts = {{0, "0"},       {999, "999"},      {1000, "1K"},
                                                          {1260, "1.3K"}, {1500, "1.5K"},    {10000, "10K"},
                                                          {999999, "1000K"}, {1000000, "1M"}, {2000000, "2M"}};
  for (const auto& [n, text] : counts) EXPECT_EQ(compactCount(n), text) << n;

  // The last digit picks the Russian plural form, except that numbers ending in 11 to 14 take the
  // "комментариев" form: 21 goes with 1, but 111 does not. Zero shows an invitation to comment
  // instead of a count.
  const std::vector<std::pair<qint64, QString>> words = {
      {0, "Комментировать"},         {1, "1 комментарий"},      {21, "21 комментарий"},   {2, "2 комментария"},
      {4, "4 комментария"},          {22, "22 комментария"},    {5, "5 комментариев"},    {11, "11 комментариев"},
      {14, "14 комментариев"},       {111, "111 комментариев"}, {112, "112 комментариев"}};
  for (const auto& [n, text] : words) EXPECT_EQ(PostCard::commentsLabel(n), text) << n;

  const qint64 ts = 1'760'000'000;
  PostCard plain{.p = QJsonObject{{"ts", ts}}};
  EXPECT_EQ(plain.metaTime(), core::Fmt::hm(ts));
  // Once ed is set, the label is built from it and not from ts. The stamps differ by three days
  // and a minute, as whole days alone could give the same clock time and hide a mix-up.
  PostCard edited{.p = QJsonObject{{"ts", ts}, {"ed", ts + 3 * 86400 + 60}}};
  EXPECT_EQ(edited.metaTime(), "изменено " + core::Fmt::hm(ts + 3 * 86400 + 60));
}

TEST(RxChipsTest, MostGivenFirstThenByKeyAndOddValuesCountZero) {
  // The equal counts of 3 are settled by key, which puts 👍 before 🔥 although it is inserted later.
  // The plain number under "heart" is not an object, so that chip is kept with a count of zero and
  // comes last.
  const core::Rec p(QJsonObject{{"rx", QJsonObject{{"🔥", QJsonObject{{"n", 3}}},
                                                   {"👍", QJsonObject{{"n", 3}, {"me", true}}},
                                                   {"😂", QJsonObject{{"n", 10}}},
                                                   {"heart", 7}}}});
  const auto chips = rxChips(p);
  ASSERT_EQ(chips.size(), 4);
  EXPECT_EQ(chips[0].key, "😂");
  EXPECT_EQ(chips[1].key, "👍");
  EXPECT_TRUE(chips[1].me);
  EXPECT_EQ(chips[2].key, "🔥");
  EXPECT_EQ(chips[3].key, "heart");
  EXPECT_EQ(chips[3].n, 0);
  EXPECT_TRUE(rxChips(core::Rec(QJsonObject{})).isEmpty());
}

// A missing or zero end means no deadline, so only the participants show. A deadline already past
// reads as 0 minutes, never negative, and does not finish the giveaway: only the done flag does,
// even with time left. Leftover seconds are cut, so 86399 is 23 h 59 min and 59 is 0 min.
TEST(GwStatusTest, TimeLeftParticipantsAndTheEnd) {
  const qint64 now = 1'700'000'000;
  const std::vector<std::pair<QJsonObject, QString>> cases = {
      {{{"parts", 5}}, "Участников: 5"},
      {{{"parts", 5}, {"end", 0}}, "Участников: 5"},
      {{{"parts", 2}, {"end", now - 500}}, "До конца: 0 мин · участников: 2"},
      {{{"parts", 1}, {"end", now + 86400}}, "До конца: 1 д 0 ч · участников: 1"},
      {{{"parts", 1}, {"end", now + 86399}}, "До конца: 23 ч 59 мин · участников: 1"},
      {{{"parts", 1}, {"end", now + 3600}}, "До конца: 1 ч 0 мин · участников: 1"},
      {{{"parts", 1}, {"end", now + 3599}}, "До конца: 59 мин · участников: 1"},
      {{{"parts", 1}, {"end", now + 59}}, "До конца: 0 мин · участников: 1"},
      {{{"parts", 1021}, {"end", now + 59}, {"done", true}}, "Завершён · участников: 1021"},
  };
  // The time is passed in rather than read from a clock, which keeps the results at the exact
  // boundaries repeatable.
  for (const auto& [g, text] : cases) EXPECT_EQ(GwCard::status(Giveaway::parse(core::Rec(g)), now), text);
}

TEST(AttachmentTest, BoxesPathsAndWhatATapOpens) {
  struct Case {
    QJsonObject a;
    double scale;
    double ratio;
    std::optional<double> maxW;
  };
  // The ratio is width over height, or 4:3 when a side is missing or zero, and then there is no
  // width limit either. A photo's limit is its pixel width over the scale, 600 / 3 = 200, but the
  // narrow one gets 120 and not 240 / 3 = 80. A video has no limit. The type is case sensitive, so
  // "Video" is limited like a photo, to 1920 / 2 = 960.
  const std::vector<Case> boxes = {
      {{{"id", "a"}, {"t", "photo"}}, 2, 4.0 / 3.0, std::nullopt},
      {{{"id", "a"}, {"t", "photo"}, {"w", 0}, {"h", 300}}, 2, 4.0 / 3.0, std::nullopt},
      {{{"id", "a"}, {"t", "photo"}, {"w", 600}, {"h", 600}}, 3, 1, 200},
      {{{"id", "a"}, {"t", "photo"}, {"w", 240}, {"h", 2000}}, 3, 0.12, 120},
      {{{"id", "a"}, {"t", "video"}, {"w", 1920}, {"h", 1080}}, 2, 16.0 / 9.0, std::nullopt},
      {{{"id", "a"}, {"t", "Video"}, {"w", 1920}, {"h", 1080}}, 2, 16.0 / 9.0, 960},
  };
  for (const auto& c : boxes) {
    const AttBox b = attBox(core::Rec(c.a), c.scale);
    EXPECT_DOUBLE_EQ(b.ratio, c.ratio);
    EXPECT_EQ(b.maxWidth, c.maxW);
  }
  const core::Rec photo(QJsonObject{{"id", "p1"}, {"t", "photo"}});
  const core::Rec thumbed(QJsonObject{{"id", "p1"}, {"t", "photo"}, {"th", true}});
  const core::Rec video(QJsonObject{{"id", "v1"}, {"t", "video"}});
  const core::Rec busy(QJsonObject{{"id", "v2"}, {"t", "video"}, {"pr", 1}});
  const core::Rec odd(QJsonObject{{"id", "../me?x=1"}, {"t", "photo"}});
  // A photo falls back to the full file when it has no th flag, while a video asks for its
  // thumbnail with or without one.
  EXPECT_EQ(attShown(photo), "/api/mod/att/p1");
  EXPECT_EQ(attShown(thumbed), "/api/mod/att/p1/th");
  EXPECT_EQ(attShown(video), "/api/mod/att/v1/th");
  // A tap opens the full file even when the card shows the thumbnail. The "video:" prefix tells a
  // video from a picture, and a video with pr set opens nothing.
  EXPECT_EQ(attMedia(thumbed), "/api/mod/att/p1");
  EXPECT_EQ(attMedia(video), "video:/api/mod/att/v1");
  EXPECT_EQ(attMedia(busy), std::nullopt);
  // Slashes and the query mark are escaped, so the whole id remains one segment under the
  // attachment path.
  EXPECT_EQ(attFull(odd), "/api/mod/att/..%2Fme%3Fx%3D1");
  // An id that names no file gives no path at all, not "/th" or the folder.
  for (const char* id : {"", ".", ".."}) {
    // The video type is used because it would otherwise add both the "/th" ending and the "video:"
    // prefix, so leftovers of either would show up here.
    const core::Rec none(QJsonObject{{"id", id}, {"t", "video"}});
    EXPECT_EQ(attFull(none), "") << id;
    EXPECT_EQ(attShown(none), "") << id;
    EXPECT_EQ(attMedia(none), std::nullopt) << id;
  }
}

}  // namespace
}  // namespace channels
