#pragma once
// Russian texts made from numbers and times. Times are Unix seconds shown in
// the local time zone; "today" and "yesterday" follow the process clock
// (async::clock().wallMs()), so tests can pin the date.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>

namespace core::Fmt {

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
