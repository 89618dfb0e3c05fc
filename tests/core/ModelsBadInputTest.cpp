// Any JSON the server might send gives neutral values, never a crash.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "async/Clock.h"
#include "core/Fmt.h"
#include "core/Models.h"

using namespace core;

namespace {

// Every key any model reads.
const char* const kKeys[] = {
    "id", "ts", "kind", "by", "apub", "avatar", "role", "fx", "mine", "tome", "text", "sticker", "stk", "rep",
    "fwd", "edited", "rx", "att", "preview", "card", "kb", "ents", "rk", "bot", "pub", "name", "nick", "online",
    "worn", "handle", "seen", "seenf", "vac", "is_owner", "members", "bots", "about", "admin", "shift", "balance",
    "cur", "since", "rating", "anon", "hnft", "lite", "lvl", "cof", "features", "velto", "rating_team",
    "city_name", "unames", "owner", "cmds", "channel", "peer", "last", "unread", "count", "official", "blocked",
    "reg", "country", "groups", "num", "fmt", "tier", "pct", "price", "sale", "u", "gid", "date", "c", "d", "t",
    "o", "l", "n", "me", "rows", "once", "rm", "ph", "w", "h", "th", "dur", "url", "title", "site", "desc",
    "gone", "marks", "vfeed", "on"};

// The same value goes under every key, so each parser meets it in every field it reads, whatever
// type that field expects. A key added to a model is covered only once it is also in kKeys.
Rec everyKeyHolding(const QJsonValue& v) {
  QJsonObject o;
  for (const char* k : kKeys) o.insert(QLatin1String(k), v);
  return Rec(o);
}

// Most results are dropped, because finishing without a crash is the main check. The formatting
// calls matter too: they take values just parsed from bad input, such as a time clamped to the end
// of the 64-bit range. The kind is the one field checked here, and it must come out non-empty for
// any record.
void parseAll(const Rec& r) {
  const Msg m = Msg::parse(r);
  EXPECT_FALSE(m.kind.isEmpty());
  const Peer p = Peer::parse(r);
  (void)seenText(p);
  (void)Fmt::time(p.seen);
  (void)Fmt::day(m.ts);
  (void)Me::parse(r).display();
  (void)Profile::parse(r);
  (void)GrpInfo::parse(std::optional<Rec>(r));
  (void)Person::parse(r);
  (void)DmThread::parse(r);
  (void)Grp::parse(r);
  (void)Intro::parse(r);
  (void)AnonNum::parse(std::optional<Rec>(r));
  (void)UnameRow::parse(r);
  (void)Conv::dm(p.pub).base();
}

}  // namespace

TEST(ModelsBadInput, EveryKeyOfTheWrongKind) {
  async::ScopedVirtualClock vc;
  // The numbers sit outside the qint64 range on both sides: -9.3e18 is just below its minimum of
  // about -9.22e18, while 1e300 is far above its maximum.
  const QJsonValue values[] = {
      QJsonValue(QJsonValue::Null), QJsonValue(QJsonArray{1, "x", QJsonArray{}}), QJsonValue("x"),
      QJsonValue(1e300), QJsonValue(-1e300), QJsonValue(true), QJsonValue(QJsonObject{}),
      QJsonValue("99999999999999999999"), QJsonValue(-9.3e18), QJsonValue(""),
  };
  for (const auto& v : values) parseAll(everyKeyHolding(v));

  const Rec nulls = everyKeyHolding(QJsonValue(QJsonValue::Null));
  const Msg m = Msg::parse(nulls);
  EXPECT_EQ(m.id, 0);
  EXPECT_EQ(m.kind.toStdString(), "text");
  EXPECT_FALSE(m.rep || m.att || m.role);
  const Me me = Me::parse(nulls);
  EXPECT_EQ(me.cur.toStdString(), "ЦЮ");
  EXPECT_EQ(me.display().toStdString(), "Я");

  // Huge numbers saturate instead of wrapping around.
  const Msg big = Msg::parse(everyKeyHolding(QJsonValue(1e300)));
  EXPECT_EQ(big.id, std::numeric_limits<qint64>::max());
  // Digits in a string follow another rule than a JSON number: a value that does not fit gives 0
  // and is not clamped.
  EXPECT_EQ(Msg::parse(everyKeyHolding(QJsonValue("99999999999999999999"))).id, 0);
}

TEST(ModelsBadInput, EveryKeyAnEmptyRecordNestedDeeply) {
  async::ScopedVirtualClock vc;
  // Each key holds a record holding every key, two levels down.
  QJsonObject o;
  // The first pass puts {} under every key, and the second puts that whole record under every key,
  // so o["rep"]["id"] is {}.
  for (int depth = 0; depth < 2; ++depth) {
    QJsonObject next;
    for (const char* k : kKeys) next.insert(QLatin1String(k), o);
    o = next;
  }
  parseAll(Rec(o));
  const Msg m = Msg::parse(Rec(o));
  EXPECT_TRUE(m.rep && m.att && m.link && m.rk && m.role && m.fx);
  EXPECT_FALSE(m.rx.isEmpty());
  EXPECT_FALSE(m.rawKey.isEmpty());
}

TEST(ModelsBadInput, DeepNestingAndInvalidText) {
  async::ScopedVirtualClock vc;
  // Nesting close to what the JSON reader accepts, under keys that the
  // parsers walk into (the change key serialises all of it).
  QByteArray deep = R"({"rx": {"a": )";
  // With the outer record and "rx" this makes 1002 levels, under the 1024 that Qt's JSON parser
  // accepts.
  for (int i = 0; i < 1000; ++i) deep += R"({"n": )";
  deep += "1";
  for (int i = 0; i < 1000; ++i) deep += "}";
  deep += R"(}, "kb": )" + QByteArray(1000, '[') + QByteArray(1000, ']') + "}";
  auto r = parseRec(deep);
  ASSERT_TRUE(r);
  parseAll(*r);
  // The single key "a" still counts as an entry, though its value is a deep record.
  EXPECT_EQ(Msg::parse(*r).rx.size(), 1);
  // Invalid UTF-8 inside texts is replaced, the record is still read.
  auto bad = parseRec(QByteArray("{\"text\": \"a\xff\xfe b\", \"kind\": \"\xc0\x80\"}"));
  ASSERT_TRUE(bad);
  // The overlong bytes in "kind" arrive as two U+FFFD characters, not as empty text.
  parseAll(*bad);
}
