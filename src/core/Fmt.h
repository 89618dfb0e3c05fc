#pragma once
// Russian texts made from numbers and times. Times are Unix seconds shown in
// the local time zone; "today" and "yesterday" follow the process clock
// (async::clock().wallMs()), so tests can pin the date.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>

namespace core::Fmt {

// The local date of now by the process clock: the day "Сегодня" names.
QDate today();

// The locale of every text below.
const QLocale& ru();

// Grouped digits with plain spaces ("1 234 567", "-5 000"); anything above
// 999 999 999 is "∞". Negative values are never capped.
QString n(qint64 v);
// The same grouping without the cap: every value written out in full.
QString grouped(qint64 v);

// Short time of a list row: "HH:mm" today, "вчера", "d MMM" this year, else
// "dd.MM.yy"; empty for ts < 1.
QString time(qint64 ts);

// Date separator between days of a conversation: "Сегодня", "Вчера",
// "d MMMM" this year, else "d MMMM yyyy".
QString day(qint64 ts);

// The Russian word for n things: `one` for 1, 21, 31 …, `few` for 2–4,
// 22–24 …, `many` for 0, 5–20, 25–30 … and for 11–14 of every hundred. A
// negative count takes `many`.
QString plural(qint64 n, QStringView one, QStringView few, QStringView many);

// How a place writes a count in short form, from 1000 on (below it every
// count is written out): thousands with one decimal ("1.5K"), millions
// likewise once there is a `million` unit.
struct Compact {
  QString thousand = QStringLiteral("K");
  QString million;           // empty: thousands however large
  QChar point = u'.';        // the decimal mark
  bool dropZero = true;      // "1.0K" is written "1K"
  qint64 wholeFrom = -1;     // from here whole thousands, rounded down ("12K"); -1: never
  bool roundUp = false;      // a count that would round to 1000 thousands is written in millions
};
QString compact(qint64 n, const Compact& how);

// Chat-list preview of a last message of the given kind (kinds compared exactly).
QString last(QStringView kind, QStringView text);

// The seven fixed date formats, each applied to a Unix-second time in the
// local time zone. A time outside the calendar's range gives an empty text.
QString hm(qint64 ts);        // "HH:mm"
QString dm(qint64 ts);        // "d MMM"
QString dmy(qint64 ts);       // "dd.MM.yy"
QString dM(qint64 ts);        // "d MMMM"
QString dMy(qint64 ts);       // "d MMMM yyyy"
QString dFull(qint64 ts);     // "d MMM yyyy"
QString ddMMyyyy(qint64 ts);  // "dd.MM.yyyy"

// The local date and time of a Unix-second time (invalid when out of range).
QDateTime at(qint64 ts);

}  // namespace core::Fmt
