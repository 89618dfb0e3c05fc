/*
 * Checks the parsing of people and groups from JSON, and the Russian lines that tell when someone
 * was last seen or is on vacation. Records go through recOf into the parse methods, whose expected
 * values show the fallbacks from name to nick, the conversions between texts and numbers and what
 * counts as absent. The last seen texts depend on the current time, so their fixture holds a
 * virtual clock at a fixed local noon; the other tests need no clock.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "RecOf.h"
#include "async/Clock.h"
#include "core/Fmt.h"
#include "core/ModelsPeople.h"

using namespace core;

namespace {
std::string s(const QString& q) { return q.toStdString(); }
}  // namespace

TEST(Peer, NameFallsBackToNick) {
  EXPECT_EQ(s(Peer::parse(recOf(R"({"name": "", "nick": "ivan"})")).name), "ivan");
  EXPECT_EQ(s(Peer::parse(recOf(R"({"name": "Иван", "nick": "ivan"})")).name), "Иван");
  EXPECT_EQ(s(Peer::parse(recOf(R"({"name": "", "nick": ""})")).name), "");
  // Null counts as no name, just like an empty text, and the numeric nick is turned into the text
  // "7".
  EXPECT_EQ(s(Peer::parse(recOf(R"({"name": null, "nick": 7})")).name), "7");
}

TEST(Peer, FullRecord) {
  // The flags and times are mixed forms again: "bot" is 0 and "seen" is a number written as text.
  const Peer p = Peer::parse(recOf(R"({
    "pub": "k1", "name": "Аня", "avatar": "a:1", "online": true, "handle": "anya", "bot": 0,
    "seen": "1760000000", "seenf": "week", "vac": {"date": "1 мая", "by": "Поддержка"},
    "fx": {"c": "#f00"}, "role": {"label": "Админ"}, "worn": {"gid": "g", "u": {}}
  })"));
  EXPECT_EQ(s(p.pub), "k1");
  EXPECT_TRUE(p.online);
  EXPECT_FALSE(p.bot);
  EXPECT_EQ(p.seen, 1760000000);
  EXPECT_EQ(s(p.seenf), "week");
  // The "vac" record is already flattened into a display line at parse time, with the date first
  // and the author after the dot.
  EXPECT_EQ(s(p.vac), "в отпуске до 1 мая · Поддержка");
  ASSERT_TRUE(p.fx && p.role && p.worn);
  EXPECT_EQ(s(p.fx->c), "#f00");
  EXPECT_EQ(s(p.role->label), "Админ");
}

// Whose profile it is decides what the sheet offers: without its key as a
// text it is no one's.
TEST(Profile, ReadableOnlyWithItsKey) {
  struct Case {
    const char* json;
    bool readable;
  } cases[] = {
      {R"({"pub":"k1"})", true}, {R"({"nick":"Аня"})", false}, {R"({"pub":null})", false},
      {R"({"pub":""})", false},  {R"({"pub":7})", false},      {R"({"pub":{"k":"k1"}})", false},
  };
  // The key has to be a non-empty text. The number 7 is refused here, although other fields turn
  // numbers into text.
  for (const auto& c : cases) EXPECT_EQ(Profile::readable(recOf(c.json)), c.readable) << c.json;
}

TEST(VacText, DateAndOptionalAuthor) {
  struct Case {
    const char* json;
    const char* want;
  };
  // The date decides whether there is a line at all: with an empty or absent date the author alone
  // gives nothing. A numeric date is taken as text, and a "vac" that is itself a plain text is not
  // a record and gives an empty line.
  const Case cases[] = {
      {R"({"vac": {"date": "12.05", "by": "Команда"}})", "в отпуске до 12.05 · Команда"},
      {R"({"vac": {"date": "12.05", "by": ""}})", "в отпуске до 12.05"},
      {R"({"vac": {"date": "12.05"}})", "в отпуске до 12.05"},
      {R"({"vac": {"date": "", "by": "Команда"}})", ""},
      {R"({"vac": {"by": "Команда"}})", ""},
      {R"({"vac": {"date": 20260512}})", "в отпуске до 20260512"},
      {R"({"vac": "12.05"})", ""},
      {R"({})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(s(vacText(recOf(c.json).obj(u"vac"))), c.want) << c.json;
}

// Fixes the time that seenText compares against, so results such as "11:58" or "yesterday" do not
// depend on when the tests run.
class SeenText : public ::testing::Test {
 protected:
  // 15 March 2026, 12:00:00.700 local: the fraction of a second is cut off.
  qint64 now = QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch();
  // Built from now, so it has to be declared after it: members are initialised in the order of
  // declaration.
  async::ScopedVirtualClock vc{now * 1000 + 700};

  std::string seen(const char* json) { return s(seenText(Peer::parse(recOf(json)))); }
  // The temporary byte array lives until the end of the full expression, so the pointer stays
  // valid while seen() parses it.
  std::string seenAt(qint64 ts) { return seen(QStringLiteral(R"({"seen": %1})").arg(ts).toUtf8().constData()); }
};

TEST_F(SeenText, RulesInOrder) {
  EXPECT_EQ(s(seenText(std::optional<Peer>())), "не в сети");
  // The rules go from strongest to weakest: a vacation hides the online state, and being online
  // hides any last seen time. A seen time of zero or below counts as unknown, and then the coarse
  // class in "seenf" decides; it is matched with case, so "Week" falls through to "not online".
  EXPECT_EQ(seen(R"({"online": true, "vac": {"date": "1 мая"}})"), "в отпуске до 1 мая");
  EXPECT_EQ(seen(R"({"online": true, "seen": 5})"), "в сети");
  EXPECT_EQ(seen(R"({"seen": 0, "seenf": "recently"})"), "был(а) недавно");
  EXPECT_EQ(seen(R"({"seen": 0, "seenf": "week"})"), "был(а) на этой неделе");
  EXPECT_EQ(seen(R"({"seen": -5, "seenf": "month"})"), "был(а) в этом месяце");
  EXPECT_EQ(seen(R"({"seenf": "long"})"), "был(а) давно");
  EXPECT_EQ(seen(R"({"seenf": "Week"})"), "не в сети");
  EXPECT_EQ(seen(R"({})"), "не в сети");
}

TEST_F(SeenText, JustNowUpToEightyNineSeconds) {
  EXPECT_EQ(seenAt(now), "был(а) только что");
  EXPECT_EQ(seenAt(now - 89), "был(а) только что");
  // From 90 seconds on the clock time is shown: 12:00:00 less 90 seconds is 11:58:30, printed
  // without its seconds.
  EXPECT_EQ(seenAt(now - 90), "был(а) 11:58");
  EXPECT_EQ(seenAt(now + 3600), "был(а) только что");  // clock skew: seen "in the future"
  // The seen time wins over the coarse class.
  EXPECT_EQ(seen(QStringLiteral(R"({"seen": %1, "seenf": "long"})").arg(now - 86400).toUtf8().constData()),
            "был(а) вчера");
  // The largest possible time is also in the future, so computing the age must cope with such a
  // value and still give "just now".
  EXPECT_EQ(seenAt(std::numeric_limits<qint64>::max()), "был(а) только что");
}

TEST(Me, DefaultsAndDerivedFlags) {
  const Me e = Me::parse(recOf("{}"));
  // Without data the currency and the display name still get texts that can be shown.
  EXPECT_EQ(s(e.cur), "ЦЮ");
  EXPECT_EQ(s(e.display()), "Я");
  EXPECT_FALSE(e.vorra || e.velto || e.admin || e.lite || e.shift);
  EXPECT_FALSE(e.anon || e.fx || e.role || e.worn);

  const Me m = Me::parse(recOf(R"({
    "pub": "me1", "name": "Мария", "nick": "", "balance": "9007199254740993", "cur": "",
    "features": {"vfeed": true}, "velto": {"on": 1}, "shift": 1, "lite": "1", "lvl": 7, "cof": true,
    "anon": {"num": "+888 0001", "tier": ""}, "rating": 15, "since": 1600000000
  })"));
  EXPECT_EQ(m.balance, 9007199254740993LL);  // beyond a double's exact range
  EXPECT_EQ(s(m.cur), "ЦЮ");
  EXPECT_EQ(s(m.display()), "Мария");
  // vorra comes from "vfeed" inside "features", and velto from "on" inside its own record; the
  // flags beside them accept 1, "1" and true alike.
  EXPECT_TRUE(m.vorra && m.velto && m.shift && m.lite && m.cof);
  EXPECT_EQ(m.lvl, 7);
  ASSERT_TRUE(m.anon);
  EXPECT_EQ(s(m.anon->tier), "common");

  // display() prefers the nick over the name. In the record above the nick is empty, so the name
  // is shown; with neither, it is the default checked at the top.
  EXPECT_EQ(s(Me::parse(recOf(R"({"nick": "masha", "name": "Мария"})")).display()), "masha");
  EXPECT_EQ(s(Me::parse(recOf(R"({"cur": "ЦЮ+"})")).cur), "ЦЮ+");
  // Flags that live inside a record stay off when that record is a bare true or a text.
  const Me wrong = Me::parse(recOf(R"({"features": true, "velto": "on"})"));
  EXPECT_FALSE(wrong.vorra || wrong.velto);
}

TEST(AnonNum, AbsentWithoutRecordOrNumber) {
  EXPECT_FALSE(AnonNum::parse(std::nullopt));
  EXPECT_FALSE(AnonNum::parse(recOf("{}")));
  // The number is what makes the record count; a formatted form alone is not enough.
  EXPECT_FALSE(AnonNum::parse(recOf(R"({"num": "", "fmt": "x"})")));
  const auto a = AnonNum::parse(recOf(
      R"({"num": 8880001, "fmt": "+888 000 1", "tier": "epic", "kind": "std", "pct": "2.5", "ts": 1700000000, "price": 300})"));
  ASSERT_TRUE(a);
  // The numeric "num" becomes text, and "pct" written as the text "2.5" becomes a fraction.
  EXPECT_EQ(*a, (AnonNum{"8880001", "+888 000 1", "epic", "std", 2.5, 1700000000, 300}));
}

TEST(Profile, FullRecord) {
  const Profile p = Profile::parse(recOf(R"({
    "pub": "k2", "nick": "bob", "online": true, "shift": 1700000000, "rating": 3, "rating_team": true,
    "city_name": "Казань", "since": 1500000000, "hnft": true, "bot": true, "owner": "k1", "lvl": 4,
    "unames": [{"name": "boss", "tier": "", "ts": 1, "price": 10, "sale": 20}, "x", {"name": "king", "tier": "myth"}],
    "cmds": [{"c": "/start", "d": "Начать"}, {"c": "/help"}, 3],
    "channel": {"id": 5, "title": "Канал"},
    "vac": {"date": "завтра"},
    "anon": {"num": ""}
  })"));
  EXPECT_EQ(p.shift, 1700000000);
  EXPECT_TRUE(p.ratingTeam);
  EXPECT_EQ(s(p.city), "Казань");
  ASSERT_EQ(p.unames.size(), 2);
  // An empty tier reads as "common", the same default as for an anonymous number. The bare "x" in
  // the list was skipped, which is why "king" sits at index 1.
  EXPECT_EQ(p.unames[0], (UnameRow{"boss", "common", 1, 10, 20}));
  EXPECT_EQ(s(p.unames[1].tier), "myth");
  ASSERT_EQ(p.cmds.size(), 2);
  EXPECT_EQ(s(p.cmds[0].first), "/start");
  EXPECT_EQ(s(p.cmds[0].second), "Начать");
  // A command without a description stays in the list with an empty one, while the bare 3 is
  // dropped.
  EXPECT_EQ(s(p.cmds[1].second), "");
  ASSERT_TRUE(p.channel);
  // The channel is kept as a record and not parsed further, so its fields are read by key.
  EXPECT_EQ(s(p.channel->str(u"title")), "Канал");
  EXPECT_EQ(s(p.vac), "в отпуске до завтра");
  // An "anon" record with an empty number counts as absent, as in AnonNum::parse.
  EXPECT_FALSE(p.anon);
  EXPECT_FALSE(Profile::parse(recOf(R"({"channel": [1]})")).channel);
}

TEST(GrpInfo, AbsentOnlyWithoutRecord) {
  // Passing an optional selects the form of parse that can answer "absent"; the call with a plain
  // record further down gives a GrpInfo directly.
  EXPECT_FALSE(GrpInfo::parse(std::optional<Rec>()));
  const auto empty = GrpInfo::parse(std::optional<Rec>(recOf("{}")));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->id.isEmpty() && empty->name.isEmpty() && empty->members.isEmpty());

  const GrpInfo g = GrpInfo::parse(recOf(R"({
    "id": 77, "name": "Друзья", "is_owner": true,
    "members": [{"pub": "a", "name": "", "nick": "al", "owner": true, "avatar": "v"}, 1, {"pub": "b", "name": "Бо"}],
    "bots": [{"pub": "bot1", "nick": "helper", "bot": true, "handle": "helper_bot"}]
  })"));
  EXPECT_EQ(s(g.id), "77");
  EXPECT_TRUE(g.owner);
  ASSERT_EQ(g.members.size(), 2);
  // The first member has an empty name, so the nick "al" is used. The 1 between the members is
  // skipped, and the second member, without an "owner" field, is no owner.
  EXPECT_EQ(g.members[0], (GrpMember{"a", "al", true, "v"}));
  EXPECT_FALSE(g.members[1].owner);
  ASSERT_EQ(g.bots.size(), 1);
  EXPECT_EQ(g.bots[0], (Person{"bot1", "helper", false, "helper_bot", "", true}));
}

TEST(Person, Parse) {
  EXPECT_EQ(Person::parse(recOf(R"({"pub": "p", "name": "", "nick": "n", "online": 1, "handle": "h", "avatar": "a", "bot": "true"})")),
            (Person{"p", "n", true, "h", "a", true}));
  EXPECT_EQ(Person::parse(recOf("{}")), Person{});
}
