/*
 * Pins the exact texts made from numbers, message kinds, times and counts, mostly in Russian.
 * Expected times are built from local calendar parts, so they do not depend on the machine's zone.
 * Tests that compare with "now" use a fixture with a virtual wall clock, and some of them move it;
 * the fixed formats need no clock. One test changes the process's time zone and restores it before
 * checking, because the environment is shared with the tests that follow.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include "async/Clock.h"
#include "core/Fmt.h"

namespace Fmt = core::Fmt;

namespace {

// Unix seconds of a local date and time.
qint64 local(int y, int mo, int d, int h = 12, int mi = 0) {
  // The result is in seconds, while the virtual clock takes milliseconds, hence the factor of 1000
  // at its calls. The default hour of noon keeps a bare date away from midnight.
  return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime).toSecsSinceEpoch();
}

std::string s(const QString& q) { return q.toStdString(); }

}  // namespace

// The cap starts at exactly 1,000,000,000; one less is still written out. The smallest qint64 has
// no positive counterpart in that type, so the sign cannot be handled by simply negating the
// value.
TEST(FmtN, GroupsDigitsWithPlainSpacesAndCapsAtABillion) {
  const std::pair<qint64, const char*> cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1 000"},
      {12345, "12 345"},
      {999'999'999, "999 999 999"},
      {1'000'000'000, "∞"},
      {std::numeric_limits<qint64>::max(), "∞"},
      {-5, "-5"},
      {-1000, "-1 000"},
      {-1'234'567'890, "-1 234 567 890"},  // negatives are never capped
      {std::numeric_limits<qint64>::min(), "-9 223 372 036 854 775 808"},
  };
  for (auto [v, want] : cases) EXPECT_EQ(s(Fmt::n(v)), want) << v;
}

// Voice, video, both sticker kinds and card show a fixed label and ignore the text. Media, gift
// and tsyu prefer their text and fall back to a label when it is empty. Other kinds, an empty one
// included, show the text as it is.
TEST(FmtLast, PreviewTextPerKind) {
  struct Case {
    const char16_t* kind;
    const char16_t* text;
    const char* want;
  };
  const Case cases[] = {
      {u"voice", u"hello", "Голосовое"},
      {u"video", u"", "Видеокружок"},
      {u"sticker", u"x", "Стикер"},
      {u"ustk", u"", "Стикер"},
      {u"media", u"", "Фото"},
      {u"media", u"подпись", "подпись"},
      {u"card", u"x", "Карточка"},
      {u"gift", u"", "Подарок"},
      {u"gift", u"Мишка", "Мишка"},
      {u"tsyu", u"", "Перевод ЦЮ"},
      {u"tsyu", u"+5", "+5"},
      {u"text", u"", ""},
      {u"system", u"вошёл", "вошёл"},
      {u"Voice", u"привет", "привет"},  // kinds compare exactly
      {u"", u"t", "t"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(s(Fmt::last(QString::fromUtf16(c.kind), QString::fromUtf16(c.text))), c.want)
        << s(QString::fromUtf16(c.kind));
}

// "Now" is Sunday 15 March 2026, 12:00 local time.
class FmtClock : public ::testing::Test {
 protected:
  async::ScopedVirtualClock vc{local(2026, 3, 15) * 1000};
};

// Days are told apart by calendar date, not by hours passed: 00:03 on the 14th is almost 36 hours
// before now and still reads as yesterday. Dates of the current year omit the year, past or
// future; those of other years carry it.
TEST_F(FmtClock, TimeAndDayAgainstNow) {
  struct Case {
    qint64 ts;
    const char* time;
    const char* day;
  };
  const Case cases[] = {
      {local(2026, 3, 15, 9, 5), "09:05", "Сегодня"},
      {local(2026, 3, 15, 0, 0), "00:00", "Сегодня"},
      {local(2026, 3, 15, 23, 59), "23:59", "Сегодня"},  // later today
      {local(2026, 3, 14, 0, 3), "вчера", "Вчера"},      // just after midnight yesterday
      {local(2026, 3, 14, 23, 59), "вчера", "Вчера"},
      {local(2026, 3, 13, 23, 59), "13 мар.", "13 марта"},
      {local(2026, 3, 16, 8, 0), "16 мар.", "16 марта"},  // tomorrow: just a date
      {local(2026, 1, 1, 0, 0), "1 янв.", "1 января"},
      {local(2026, 5, 9), "9 мая", "9 мая"},
      {local(2026, 9, 1), "1 сент.", "1 сентября"},
      {local(2026, 12, 31), "31 дек.", "31 декабря"},
      {local(2025, 12, 31, 23, 59), "31.12.25", "31 декабря 2025"},
      {local(2024, 2, 29), "29.02.24", "29 февраля 2024"},
      {local(1999, 6, 3), "03.06.99", "3 июня 1999"},
      {local(2031, 11, 7), "07.11.31", "7 ноября 2031"},
  };
  for (const auto& c : cases) {
    const auto when = QDateTime::fromSecsSinceEpoch(c.ts).toString(Qt::ISODate).toStdString();
    EXPECT_EQ(s(Fmt::time(c.ts)), c.time) << when;
    EXPECT_EQ(s(Fmt::day(c.ts)), c.day) << when;
  }
}

// Only 15 minutes separate the two times, yet the year differs, so the check for yesterday has to
// come before the one for another year. 30 December is no longer yesterday and gets its year.
TEST_F(FmtClock, LastDayOfTheYearIsYesterdayOnNewYearsDay) {
  vc->setWallMs(local(2027, 1, 1, 0, 10) * 1000);
  const qint64 ts = local(2026, 12, 31, 23, 55);
  EXPECT_EQ(s(Fmt::time(ts)), "вчера");
  EXPECT_EQ(s(Fmt::day(ts)), "Вчера");
  EXPECT_EQ(s(Fmt::time(local(2026, 12, 30))), "30.12.26");
  EXPECT_EQ(s(Fmt::day(local(2026, 12, 30))), "30 декабря 2026");
}

TEST_F(FmtClock, NonPositiveAndOutOfRangeTimes) {
  EXPECT_EQ(s(Fmt::time(0)), "");
  EXPECT_EQ(s(Fmt::time(-1)), "");
  EXPECT_EQ(s(Fmt::time(std::numeric_limits<qint64>::min())), "");
  // The day separator has no such test: 0 is 1 January 1970 (or the last day
  // of 1969 west of Greenwich), written with its year.
  EXPECT_TRUE(QRegularExpression(u"^\\d+ (января 1970|декабря 1969)$"_qs).match(Fmt::day(0)).hasMatch())
      << s(Fmt::day(0));
  // Far beyond any calendar a person uses: neutral, not garbage or a crash.
  EXPECT_EQ(s(Fmt::time(std::numeric_limits<qint64>::max())), "");
  EXPECT_EQ(s(Fmt::day(std::numeric_limits<qint64>::max())), "");
  EXPECT_EQ(s(Fmt::day(std::numeric_limits<qint64>::min())), "");
  // This fits a qint64 count of seconds but not one of milliseconds, the unit QDateTime works in:
  // multiplying by 1000 would overflow.
  EXPECT_EQ(s(Fmt::dFull(9'000'000'000'000'000'000LL)), "");
}

TEST(FmtFormats, FixedFormatsInTheRussianLocale) {
  const qint64 ts = local(2026, 2, 7, 8, 4);
  EXPECT_EQ(s(Fmt::hm(ts)), "08:04");
  EXPECT_EQ(s(Fmt::dm(ts)), "7 февр.");
  EXPECT_EQ(s(Fmt::dmy(ts)), "07.02.26");
  EXPECT_EQ(s(Fmt::dM(ts)), "7 февраля");
  EXPECT_EQ(s(Fmt::dMy(ts)), "7 февраля 2026");
  EXPECT_EQ(s(Fmt::dFull(ts)), "7 февр. 2026");
  EXPECT_EQ(s(Fmt::ddMMyyyy(ts)), "07.02.2026");
  EXPECT_EQ(s(Fmt::hm(local(2026, 2, 7, 23, 59))), "23:59");
}

TEST(FmtFormats, TimesAreShownInTheLocalZone) {
  // A zone ten hours east of Greenwich: 23:30 UTC is 09:30 the next morning.
  const QByteArray old = qgetenv("TZ");
  // Recorded separately because qgetenv returns an empty array both for an unset variable and for
  // an empty one, and the two must be restored differently.
  const bool hadTz = qEnvironmentVariableIsSet("TZ");
  // In a POSIX zone string the offset is what must be added to local time to reach UTC, so -10
  // means ten hours ahead.
  qputenv("TZ", "KLV-10");
  const qint64 ts = QDateTime(QDate(2026, 3, 15), QTime(23, 30), Qt::UTC).toSecsSinceEpoch();
  // Both texts are made while the changed zone is in force; the checks wait until the old one is
  // back.
  const QString hm = Fmt::hm(ts), date = Fmt::ddMMyyyy(ts);
  if (hadTz)
    qputenv("TZ", old);
  else
    qunsetenv("TZ");
  EXPECT_EQ(s(hm), "09:30");
  EXPECT_EQ(s(date), "16.03.2026");
}

TEST_F(FmtClock, TodayMovesAtLocalMidnight) {
  const qint64 ts = local(2026, 3, 15, 23, 0);
  // 23:59 plus 59,500 ms is half a second before midnight, so advancing by 1000 ms crosses it.
  // Setting the clock back afterwards shows that a remembered "today" must not outlive a change in
  // either direction.
  vc->setWallMs(local(2026, 3, 15, 23, 59) * 1000 + 59'500);
  EXPECT_EQ(s(Fmt::time(ts)), "23:00");
  vc->advance(1000);  // 00:00:00.5 on the 16th
  EXPECT_EQ(s(Fmt::time(ts)), "вчера");
  EXPECT_EQ(s(Fmt::day(ts)), "Вчера");
  vc->setWallMs(local(2026, 3, 15, 12, 0) * 1000);  // and back again
  EXPECT_EQ(s(Fmt::time(ts)), "23:00");
}

// The last digit picks the form, except that 11 to 14 take the third one: 21 is like 1, but 111 is
// like 5. Negative counts take the third form too, even -1 and -22.
TEST(FmtPlural, RussianWordForACount) {
  const std::pair<qint64, const char*> cases[] = {
      {0, "треков"},  {1, "трек"},    {2, "трека"},   {4, "трека"},   {5, "треков"},  {11, "треков"},
      {12, "треков"}, {14, "треков"}, {19, "треков"}, {21, "трек"},   {22, "трека"},  {25, "треков"},
      {101, "трек"},  {111, "треков"}, {112, "треков"}, {1001, "трек"}, {-1, "треков"}, {-22, "треков"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(s(Fmt::plural(n, u"трек", u"трека", u"треков")), want) << n;
}

// Each place keeps its own short form: the channel reactions switch to
// millions, the music lists write whole thousands from 10 000, the short
// videos write Russian units with a comma and keep the ",0".
TEST(FmtCompact, EachPlacesRule) {
  const Fmt::Compact reactions{.million = QStringLiteral("M")};
  // From 10,000 on the fraction is cut, not rounded: 12,345 gives 12K and 999,999 gives 999K.
  // Below that one rounded decimal remains, so 9,999 becomes 10K. With no million unit set, a
  // million is 1000K.
  const Fmt::Compact music{.wholeFrom = 10000};
  // roundUp moves a value to the next unit when rounding fills the current one: 999,999 becomes
  // 1,0 млн, where the reactions rule gives 1000K.
  const Fmt::Compact vorra{.thousand = QStringLiteral(" тыс"), .million = QStringLiteral(" млн"), .point = u',',
                           .dropZero = false, .roundUp = true};
  struct Case {
    qint64 n;
    const char *reactions, *music, *vorra;
  };
  const Case cases[] = {
      {0, "0", "0", "0"},
      {-5, "-5", "-5", "-5"},
      {999, "999", "999", "999"},
      {1000, "1K", "1K", "1,0 тыс"},
      {1049, "1K", "1K", "1,0 тыс"},
      {1500, "1.5K", "1.5K", "1,5 тыс"},
      {9999, "10K", "10K", "10,0 тыс"},
      {12345, "12.3K", "12K", "12,3 тыс"},
      {999949, "999.9K", "999K", "999,9 тыс"},
      {999999, "1000K", "999K", "1,0 млн"},
      {1000000, "1M", "1000K", "1,0 млн"},
      {2345678, "2.3M", "2345K", "2,3 млн"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s(Fmt::compact(c.n, reactions)), c.reactions) << c.n;
    EXPECT_EQ(s(Fmt::compact(c.n, music)), c.music) << c.n;
    EXPECT_EQ(s(Fmt::compact(c.n, vorra)), c.vorra) << c.n;
  }
}
