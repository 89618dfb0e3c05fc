// The channel's base path, which keys name a channel, and how answers change
// the held channel and posts.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "channels/ChDoc.h"

namespace channels {
namespace {

core::Rec rec(const QJsonObject& o) { return core::Rec(o); }
QJsonObject post(qint64 id) { return QJsonObject{{"id", id}, {"text", QString::number(id)}}; }
QList<qint64> ids(const ChFeed& f) {
  QList<qint64> out;
  for (const auto& p : f.posts) out << p.i64(u"id");
  return out;
}

TEST(ChDoc, KeysThatNameNothingGiveNoPathAndTheRestArePercentEncoded) {
  struct Case {
    QString key;
    QString base;
  };
  const Case cases[] = {
      {"", ""},
      {".", ""},
      {"..", ""},
      {"chNews01", "/api/mod/ch/chNews01"},
      {"a b/c", "/api/mod/ch/a%20b%2Fc"},
      {"канал-1._~", "/api/mod/ch/канал-1._~"},
      {"...", "/api/mod/ch/..."},
      {"?rev=1#x", "/api/mod/ch/%3Frev%3D1%23x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chBase(c.key), c.base) << qPrintable(c.key);
    EXPECT_EQ(validKey(c.key), !c.base.isEmpty()) << qPrintable(c.key);
  }
}

TEST(ChDoc, PollSameKeepsPostsButTakesTheDocumentAndAFullAnswerReplacesEverything) {
  ChFeed f;
  f.applyPoll(rec({{"ch", QJsonObject{{"id", "c1"}, {"sub", false}}},
                   {"posts", QJsonArray{post(5), post(6)}},
                   {"rev", 7},
                   {"more", true}}));
  EXPECT_EQ(ids(f), (QList<qint64>{5, 6}));
  EXPECT_EQ(f.rev, 7);
  EXPECT_TRUE(f.more);

  f.applyOlder(rec({{"posts", QJsonArray{post(3), post(4)}}, {"more", false}}));
  EXPECT_EQ(ids(f), (QList<qint64>{3, 4, 5, 6}));
  EXPECT_EQ(f.oldestId(), 3);
  EXPECT_FALSE(f.more);

  f.applyPoll(rec({{"ch", QJsonObject{{"id", "c1"}, {"sub", true}}}, {"same", true}, {"posts", QJsonArray{}}}));
  EXPECT_TRUE(f.ch->bool_(u"sub"));
  EXPECT_EQ(ids(f), (QList<qint64>{3, 4, 5, 6}));
  EXPECT_EQ(f.rev, 7);

  // A full answer drops the older pages too; one without posts empties the list.
  f.applyPoll(rec({{"posts", QJsonArray{post(6), post(7)}}, {"rev", 8}}));
  EXPECT_EQ(ids(f), (QList<qint64>{6, 7}));
  EXPECT_FALSE(f.more);
  f.applyPoll(rec({{"rev", 9}}));
  EXPECT_TRUE(f.posts.isEmpty());
  EXPECT_EQ(f.ch->str(u"id"), "c1");  // no "ch": the held one stays
}

TEST(ChDoc, ActionAnswersReplaceTheDocumentOnlyWhenTheyCarryOne) {
  ChFeed f;
  f.applyAct(rec({{"ok", true}}));
  EXPECT_FALSE(f.ch);
  f.applyAct(rec({{"ch", QJsonObject{{"id", "c1"}, {"pinned", true}}}}));
  EXPECT_TRUE(f.ch->bool_(u"pinned"));
  f.applyAct(rec({{"ch", "not a record"}}));
  EXPECT_TRUE(f.ch->bool_(u"pinned"));
}

TEST(ChDoc, AChannelOpenedByItsAddressUsesTheLoadedId) {
  EXPECT_EQ(effectiveId("kelvo_news", std::nullopt), "kelvo_news");
  EXPECT_EQ(effectiveId("kelvo_news", rec({{"id", "chNews01"}})), "chNews01");
  EXPECT_EQ(effectiveId("kelvo_news", rec({{"id", ".."}})), "kelvo_news");
  EXPECT_EQ(effectiveId("kelvo_news", rec({})), "kelvo_news");
}

TEST(ChDoc, AmountsAreAsciiDigitsThatFitIn64Bits) {
  struct Case {
    QString text;
    std::optional<qint64> v;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"0", 0},
      {"50", 50},
      {"0050", 50},
      {"9223372036854775807", 9223372036854775807LL},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"-5", std::nullopt},
      {"1 2", std::nullopt},
      {QString::fromUtf8("١٢"), std::nullopt},  // Arabic-Indic digits are digits, not an amount
  };
  for (const auto& c : cases) EXPECT_EQ(readAmount(c.text), c.v) << qPrintable(c.text);
  EXPECT_EQ(digitsOnly("a1b2c3d4e5", 4), "1234");
  EXPECT_EQ(digitsOnly(QString::fromUtf8("١٢x3"), 4), QString::fromUtf8("١٢3"));
  EXPECT_EQ(digitsOnly("", 4), "");
}

}  // namespace
}  // namespace channels
