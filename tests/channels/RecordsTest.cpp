// What the channel views read of a post and a channel document when the
// server sends keys of the wrong kind, leaves them out, or sends numbers no
// field can hold: each field falls back to what a missing key gives, and a
// part of the card that needs a record (repost, lock, giveaway) is there
// only when the record is.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>
#include <optional>

#include "channels/Records.h"

namespace channels {
namespace {

struct PostCase {
  const char* what;
  QJsonObject post;
  qint64 id, ts, views, comments;
  QString text;
  bool fwd, lock, sales, gw;
  int atts, commenters, rx;
};

TEST(PostRecordTest, OddFieldsReadAsMissingAndNeverAsAPart) {
  const QJsonValue huge(1e300);
  constexpr qint64 kMax = std::numeric_limits<qint64>::max(), kMin = std::numeric_limits<qint64>::min();
  const std::vector<PostCase> cases = {
      {"empty", {}, 0, 0, 0, 0, "", false, false, false, false, 0, 0, 0},
      {"numbers as text",
       {{"id", "12"}, {"ts", "1760000000"}, {"vw", " 5"}, {"cn", "3"}},
       12, 1'760'000'000, 0, 3, "", false, false, false, false, 0, 0, 0},
      // A number past the field's range holds at its limit (never wraps to the
      // other sign); a text that overflows reads as nothing.
      {"numbers too large for any field",
       {{"id", huge}, {"ts", "99999999999999999999999"}, {"vw", -huge.toDouble()}, {"cn", huge}},
       kMax, 0, kMin, kMax, "", false, false, false, false, 0, 0, 0},
      {"parts that are not records",
       {{"fwd", "chOther"}, {"lock", true}, {"gw", QJsonArray{1}}, {"rx", "🔥"}, {"atts", QJsonObject{{"id", "a"}}},
        {"cav", "x"}},
       0, 0, 0, 0, "", false, false, false, false, 0, 0, 0},
      {"lists with odd elements",
       {{"atts", QJsonArray{1, "a", QJsonObject{{"id", "a1"}}, QJsonValue()}},
        {"cav", QJsonArray{QJsonObject{{"pub", "k1"}}, 7, QJsonArray{}}},
        {"rx", QJsonObject{{"👍", 3}, {"🔥", QJsonObject{{"n", "2"}}}}}},
       0, 0, 0, 0, "", false, false, false, false, 1, 1, 2},
      {"empty parts are parts",
       {{"fwd", QJsonObject{}}, {"lock", QJsonObject{}}, {"gw", QJsonObject{}}},
       0, 0, 0, 0, "", true, true, false, true, 0, 0, 0},
      {"a text that is a number, a null sales figure",
       {{"text", 42}, {"sold", QJsonValue()}}, 0, 0, 0, 0, "42", false, false, false, false, 0, 0, 0},
      {"a sales figure of the wrong kind still says the post sells",
       {{"sold", "many"}, {"price", QJsonObject{}}}, 0, 0, 0, 0, "", false, false, true, false, 0, 0, 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const Post p = Post::parse(core::Rec(tc.post));
    EXPECT_EQ(p.id, tc.id);
    EXPECT_EQ(p.ts, tc.ts);
    EXPECT_EQ(p.views, tc.views);
    EXPECT_EQ(p.comments, tc.comments);
    EXPECT_EQ(p.text, tc.text);
    EXPECT_EQ(bool(p.fwd), tc.fwd);
    EXPECT_EQ(bool(p.lock), tc.lock);
    EXPECT_EQ(p.sales, tc.sales);
    EXPECT_EQ(p.sold, 0);
    EXPECT_EQ(p.price, 0);
    EXPECT_EQ(bool(p.gw), tc.gw);
    EXPECT_EQ(p.atts.size(), tc.atts);
    EXPECT_EQ(p.commenters.size(), tc.commenters);
    EXPECT_EQ(p.rx.size(), tc.rx);
  }
}

TEST(PostRecordTest, TheNestedRecordsKeepTheirFieldsAndTheirDefaults) {
  const Post p = Post::parse(core::Rec(QJsonObject{
      {"fwd", QJsonObject{{"cid", "chSpace07"}, {"name", 7}, {"ver", "true"}}},
      {"lock", QJsonObject{{"n", "x"}, {"price", "25"}}},
      {"cav", QJsonArray{QJsonObject{{"pub", "k1"}, {"avatar", QJsonArray{}}, {"name", "Ира"}}}},
  }));
  ASSERT_TRUE(p.fwd && p.lock);
  EXPECT_EQ(p.fwd->cid, "chSpace07");
  EXPECT_EQ(p.fwd->name, "7");
  EXPECT_TRUE(p.fwd->ver);
  EXPECT_EQ(p.lock->n, 0);
  EXPECT_EQ(p.lock->price, 25);
  ASSERT_EQ(p.commenters.size(), 1);
  EXPECT_EQ(p.commenters[0].pub, "k1");
  EXPECT_EQ(p.commenters[0].avatar, "");
  EXPECT_EQ(p.commenters[0].name, "Ира");
}

TEST(ChannelRecordTest, FlagsAreOnlyTrueForTrueValuesAndOddCountsFallToZero) {
  struct Case {
    QJsonObject ch;
    bool sub, mine, cmOff;
    qint64 subs;
    QString id;
  };
  const std::vector<Case> cases = {
      {{}, false, false, false, 0, ""},
      {{{"sub", "true"}, {"mine", 1}, {"cm_off", "1"}, {"subs", "40"}, {"id", "c1"}}, true, true, true, 40, "c1"},
      {{{"sub", "yes"}, {"mine", 0.4}, {"cm_off", QJsonObject{}}, {"subs", "1e300"}, {"id", QJsonArray{"c1"}}},
       false, false, false, 0, ""},
      {{{"subs", 1e300}}, false, false, false, std::numeric_limits<qint64>::max(), ""},
      {{{"sub", QJsonValue()}, {"mine", "false"}, {"subs", -3}, {"id", 12}}, false, false, false, -3, "12"},
  };
  for (const auto& tc : cases) {
    const Channel c = Channel::parse(core::Rec(tc.ch));
    EXPECT_EQ(c.sub, tc.sub) << QJsonDocument(tc.ch).toJson().constData();
    EXPECT_EQ(c.mine, tc.mine);
    EXPECT_EQ(c.cmOff, tc.cmOff);
    EXPECT_EQ(c.subs, tc.subs);
    EXPECT_EQ(c.id, tc.id);
  }
}

// A comment's sticker is a pack sticker only when "stk" is a record; its id
// may then be empty (the bubble shows no picture for it), and a built-in
// sticker is not looked at.
TEST(CommentRecordTest, StickersPhotosAndAuthorsOfTheWrongKind) {
  struct Case {
    const char* what;
    QJsonObject cm;
    std::optional<QString> stk;
    QString st, img, apub;
    qint64 id;
    bool canDel;
  };
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt, "", "", "", 0, false},
      {"a pack sticker", {{"stk", QJsonObject{{"id", "s1"}, {"p", "pk"}}}, {"st", "b1"}}, QString("s1"), "b1", "", "", 0, false},
      {"a pack sticker without an id", {{"stk", QJsonObject{}}}, QString(""), "", "", "", 0, false},
      {"a sticker that is not a record", {{"stk", "s1"}, {"st", 5}}, std::nullopt, "5", "", "", 0, false},
      {"odd kinds", {{"img", QJsonArray{"a"}}, {"apub", QJsonValue()}, {"id", "x1"}, {"can_del", "yes"}},
       std::nullopt, "", "", "", 0, false},
      {"numbers as text", {{"id", "41"}, {"can_del", "1"}, {"apub", "K1"}}, std::nullopt, "", "", "K1", 41, true},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const Comment c = Comment::parse(core::Rec(tc.cm));
    EXPECT_EQ(c.stk, tc.stk);
    EXPECT_EQ(c.st, tc.st);
    EXPECT_EQ(c.img, tc.img);
    EXPECT_EQ(c.apub, tc.apub);
    EXPECT_EQ(c.id, tc.id);
    EXPECT_EQ(Comment::idOf(core::Rec(tc.cm)), tc.id);
    EXPECT_EQ(c.canDel, tc.canDel);
  }
}

// A feed item without a record for its post or ad has neither; its channel
// is whatever record "ch" holds, or an empty one.
// A comment is shown only with its id, its date, its author's name and its
// text as a text; anything less would be a blank row under the post.
TEST(CommentRecordTest, WhatCannotBeShownIsNoComment) {
  const QJsonObject whole{{"id", 5}, {"ts", 1700000000}, {"by", "Анна"}, {"apub", "k"}, {"text", ""}};
  struct Case {
    const char* what;
    QJsonObject patch;
    bool readable;
  } cases[] = {
      {"whole (a sticker's empty text)", {}, true},
      {"an id sent as text", {{"id", "5"}}, true},
      {"no id", {{"id", QJsonValue::Null}}, false},
      {"an id of words", {{"id", "пять"}}, false},
      {"no date", {{"ts", QJsonValue::Null}}, false},
      {"a name given as a number", {{"by", 12345}}, false},
      {"a text given as a list", {{"text", QJsonArray{"a"}}}, false},
  };
  for (const auto& c : cases) {
    QJsonObject o = whole;
    for (auto it = c.patch.begin(); it != c.patch.end(); ++it) o.insert(it.key(), it.value());
    EXPECT_EQ(Comment::readable(core::Rec(o)), c.readable) << c.what;
  }
}

TEST(FeedEntryTest, PostAndAdOnlyAsRecords) {
  const FeedEntry odd = FeedEntry::parse(core::Rec(QJsonObject{{"ch", "c1"}, {"p", 5}, {"ad", "a1"}, {"rec", "true"}}));
  EXPECT_TRUE(odd.ch.isEmpty());
  EXPECT_EQ(odd.cid, "");
  EXPECT_FALSE(odd.post);
  EXPECT_FALSE(odd.ad);
  EXPECT_EQ(odd.adId, "");
  EXPECT_TRUE(odd.rec);
  const FeedEntry ad = FeedEntry::parse(core::Rec(QJsonObject{
      {"ch", QJsonObject{{"id", "c1"}}}, {"ad", QJsonObject{{"id", 9}}}, {"p", QJsonObject{{"id", 3}}}}));
  EXPECT_EQ(ad.cid, "c1");
  ASSERT_TRUE(ad.post && ad.ad);
  EXPECT_EQ(ad.adId, "9");
  EXPECT_FALSE(ad.rec);
}

// Winners that are no records are left out; a name that is no text or
// number shows empty rather than as the record or list it is.
TEST(GiveawayRecordTest, WinnersOfTheWrongKind) {
  const Giveaway g = Giveaway::parse(core::Rec(QJsonObject{
      {"win", QJsonArray{QJsonObject{{"name", "Анна"}}, "Борис", QJsonObject{{"name", 7}},
                         QJsonObject{{"name", QJsonArray{"x"}}}, QJsonObject{}}},
      {"parts", "12"},
      {"end", QJsonObject{}},
      {"done", "true"}}));
  EXPECT_EQ(g.winners, QStringList({"Анна", "7", "", ""}));
  EXPECT_EQ(g.parts, 12);
  EXPECT_EQ(g.end, 0);
  EXPECT_TRUE(g.done);
  EXPECT_TRUE(Giveaway::parse(core::Rec(QJsonObject{{"win", "Анна"}})).winners.isEmpty());
}

// The cover sets are offered only as a whole list of lists of texts: one odd
// set or colour drops them all rather than showing a wrong swatch. The chosen
// set is a whole number or none.
TEST(CoversRecordTest, SetsOnlyAsListsOfTextsAndTheChoiceOnlyAsAWholeNumber) {
  const QJsonArray two{QJsonArray{"#3E8EF7", "#8E5CF7"}, QJsonArray{"FF6B6B"}};
  struct Case {
    const char* what;
    QJsonObject doc;
    std::optional<QList<QStringList>> sets;
    int chosen;
  };
  const QList<QStringList> parsed{{"#3E8EF7", "#8E5CF7"}, {"FF6B6B"}};
  const Case cases[] = {
      {"nothing", {}, std::nullopt, -1},
      {"two sets, the second chosen", {{"covs", two}, {"covi", 1}}, parsed, 1},
      {"an empty list", {{"covs", QJsonArray{}}}, QList<QStringList>{}, -1},
      {"a text instead of a list", {{"covs", "#fff"}, {"covi", "1"}}, std::nullopt, -1},
      {"a set that is a text", {{"covs", QJsonArray{"#FFFFFF"}}, {"covi", 1.5}}, std::nullopt, -1},
      {"a colour that is a number", {{"covs", QJsonArray{QJsonArray{"#fff", 2}}}, {"covi", -1}}, std::nullopt, -1},
      {"a choice past the int range", {{"covs", two}, {"covi", 1e12}}, parsed, -1},
      {"a choice as a record", {{"covs", two}, {"covi", QJsonObject{}}}, parsed, -1},
  };
  for (const Case& c : cases) {
    const Covers o = Covers::parse(core::Rec(c.doc));
    EXPECT_EQ(o.sets, c.sets) << c.what;
    EXPECT_EQ(o.chosen, c.chosen) << c.what;
  }
}

}  // namespace
}  // namespace channels
