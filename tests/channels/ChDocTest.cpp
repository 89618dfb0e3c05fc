// The channel's base path, which keys name a channel, and how answers change
// the held channel and posts.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "channels/ChDoc.h"

namespace channels {
namespace {

core::Rec rec(const QJsonObject& o) { return core::Rec(o); }
QJsonObject post(qint64 id) { return QJsonObject{{"id", id}, {"ts", 1700000000 + id}, {"text", QString::number(id)}}; }
// A channel document with what every view of it needs, and `more` keys.
QJsonObject chDoc(const QJsonObject& more = {}) {
  QJsonObject o{{"id", "c1"}, {"name", "Новости"}, {"subs", 3}};
  for (auto it = more.begin(); it != more.end(); ++it) o.insert(it.key(), it.value());
  return o;
}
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
  f.applyPoll(rec({{"ch", chDoc({{"sub", false}})},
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

  f.applyPoll(rec({{"ch", chDoc({{"sub", true}})}, {"same", true}, {"posts", QJsonArray{}}}));
  EXPECT_TRUE(f.ch->bool_(u"sub"));
  EXPECT_EQ(ids(f), (QList<qint64>{3, 4, 5, 6}));
  EXPECT_EQ(f.rev, 7);

  // A full answer drops the older pages too; one with no posts empties the list.
  f.applyPoll(rec({{"posts", QJsonArray{post(6), post(7)}}, {"rev", 8}}));
  EXPECT_EQ(ids(f), (QList<qint64>{6, 7}));
  EXPECT_FALSE(f.more);
  f.applyPoll(rec({{"posts", QJsonArray{}}, {"rev", 9}}));
  EXPECT_TRUE(f.posts.isEmpty());
  EXPECT_EQ(f.ch->str(u"id"), "c1");  // no "ch": the held one stays
}

TEST(ChDoc, ActionAnswersReplaceTheDocumentOnlyWhenTheyCarryOne) {
  ChFeed f;
  f.applyAct(rec({{"ok", true}}));
  EXPECT_FALSE(f.ch);
  f.applyAct(rec({{"ch", chDoc({{"pinned", true}})}}));
  EXPECT_TRUE(f.ch->bool_(u"pinned"));
  f.applyAct(rec({{"ch", "not a record"}}));
  EXPECT_TRUE(f.ch->bool_(u"pinned"));
}

// A poll answer that lacks what the screen cannot be shown without is no
// channel without posts: it changes nothing held, and says it could not be
// read.
TEST(ChDoc, AnUnreadablePollAnswerChangesNothing) {
  const QJsonObject whole{{"ch", chDoc()}, {"posts", QJsonArray{post(5)}}, {"rev", 7}};
  struct Case {
    const char* name;
    QJsonObject patch;  // keys set in the whole answer
  } cases[] = {
      {"posts null", {{"posts", QJsonValue::Null}}},
      {"posts as a word", {{"posts", "нет"}}},
      {"no revision", {{"rev", QJsonValue::Null}}},
      {"a revision of words", {{"rev", "новая"}}},
      {"a channel of no record", {{"ch", "канал"}}},
      {"a channel without its id", {{"ch", chDoc({{"id", QJsonValue::Null}})}}},
      {"a name given as a number", {{"ch", chDoc({{"name", 12345}})}}},
      {"subscribers null", {{"ch", chDoc({{"subs", QJsonValue::Null}})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject bad = whole;
    for (auto it = c.patch.begin(); it != c.patch.end(); ++it) bad.insert(it.key(), it.value());
    ChFeed fresh;
    EXPECT_FALSE(fresh.readable(rec(bad)));
    fresh.applyPoll(rec(bad));
    EXPECT_FALSE(fresh.ch) << "nothing held from it";
    EXPECT_TRUE(fresh.posts.isEmpty());

    ChFeed held;
    held.applyPoll(rec({{"ch", chDoc({{"name", "Было"}})}, {"posts", QJsonArray{post(1), post(2)}}, {"rev", 3}}));
    held.applyPoll(rec(bad));
    EXPECT_EQ(ids(held), (QList<qint64>{1, 2}));
    EXPECT_EQ(held.rev, 3);
    EXPECT_EQ(held.info->name, "Было");
  }
  // Before any channel is held, an answer must carry its own.
  EXPECT_FALSE(ChFeed().readable(rec({{"posts", QJsonArray{}}, {"rev", 1}})));
}

// A post that cannot be shown is left out; the others stay in order.
TEST(ChDoc, PostsThatCannotBeShownAreLeftOut) {
  auto with = [](qint64 id, const QJsonObject& more) {
    QJsonObject p = post(id);
    for (auto it = more.begin(); it != more.end(); ++it) p.insert(it.key(), it.value());
    return p;
  };
  const QJsonArray posts{
      post(1),
      with(2, {{"id", QJsonValue::Null}}),
      with(3, {{"ts", QJsonValue::Null}}),
      with(4, {{"text", 12345}}),
      with(5, {{"lock", QJsonObject{{"n", 2}, {"price", QJsonValue::Null}}}}),
      with(6, {{"lock", "закрыт"}}),
      with(7, {{"price", "дорого"}}),
      with(8, {{"text", ""}, {"price", "50"}, {"lock", QJsonObject{{"n", 1}, {"price", 50}}}}),
      with(9, {{"id", "9"}}),
  };
  ChFeed f;
  f.applyPoll(rec({{"ch", chDoc()}, {"posts", posts}, {"rev", 1}}));
  EXPECT_EQ(ids(f), (QList<qint64>{1, 8, 9}));
  f.applyOlder(rec({{"posts", QJsonArray{with(10, {{"ts", "вчера"}})}}}));
  EXPECT_EQ(ids(f), (QList<qint64>{1, 8, 9}));
  f.applyOlder(rec({{"posts", "нет"}, {"more", true}}));
  EXPECT_FALSE(f.more) << "a page without its list changes nothing";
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
