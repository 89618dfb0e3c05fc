#include "core/Fmt.h"

#include <cmath>

#include "async/Clock.h"

namespace core::Fmt {
namespace {

// Beyond a few thousand years local-time conversion stops being meaningful
// (and some platforms' time functions misbehave); such times are garbage.
constexpr qint64 kMaxAbsSecs = 253402300799LL;  // 9999-12-31T23:59:59Z

QString fmt(const QDateTime& d, QStringView pattern) {
  if (!d.isValid()) return {};
  return ru().toString(d, pattern);
}

QString fmt(qint64 ts, QStringView pattern) { return fmt(at(ts), pattern); }

// The local date of now. Converting to local time costs microseconds, and a
// chat list asks for every row, so the day's bounds are kept and checked
// against the clock; they are looked up again at least once a minute in case
// the time zone changed.
QDate todayCached() {
  struct Day {
    qint64 from = 0, to = 0, at = 0;
    QDate date;
  };
  thread_local Day c;
  const qint64 now = async::clock().wallMs();
  if (now >= c.from && now < c.to && now >= c.at && now - c.at < 60'000) return c.date;
  c.date = QDateTime::fromMSecsSinceEpoch(now, Qt::LocalTime).date();
  const QDateTime from(c.date, QTime(0, 0), Qt::LocalTime), to(c.date.addDays(1), QTime(0, 0), Qt::LocalTime);
  c.at = now;
  c.from = from.isValid() ? from.toMSecsSinceEpoch() : 0;
  c.to = to.isValid() ? to.toMSecsSinceEpoch() : 0;
  return c.date;
}

}  // namespace

QDate today() { return todayCached(); }

const QLocale& ru() {
  static const QLocale l(QStringLiteral("ru_RU"));
  return l;
}

QDateTime at(qint64 ts) {
  if (ts > kMaxAbsSecs || ts < -kMaxAbsSecs) return {};
  return QDateTime::fromSecsSinceEpoch(ts, Qt::LocalTime);
}

QString n(qint64 v) {
  if (v > 999'999'999) return QStringLiteral("∞");
  return grouped(v);
}

QString grouped(qint64 v) {
  // Grouping by hand: the locale's own separator is a no-break space, and the
  // texts want a plain one.
  const bool neg = v < 0;
  quint64 mag = neg ? quint64(0) - quint64(v) : quint64(v);
  const QString digits = QString::number(mag);
  QString out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (neg) out += u'-';
  const qsizetype lead = digits.size() % 3;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    if (i > 0 && (i - lead) % 3 == 0) out += u' ';
    out += digits[i];
  }
  return out;
}

QString time(qint64 ts) {
  if (ts < 1) return {};
  const QDateTime d = at(ts);
  if (!d.isValid()) return {};
  const QDate now = todayCached();
  const QDate date = d.date();
  if (date == now) return fmt(d, u"HH:mm");
  if (date == now.addDays(-1)) return QStringLiteral("вчера");
  if (date.year() == now.year()) return fmt(d, u"d MMM");
  return fmt(d, u"dd.MM.yy");
}

QString day(qint64 ts) {
  const QDateTime d = at(ts);
  if (!d.isValid()) return {};
  const QDate now = todayCached();
  const QDate date = d.date();
  if (date == now) return QStringLiteral("Сегодня");
  if (date == now.addDays(-1)) return QStringLiteral("Вчера");
  if (date.year() == now.year()) return fmt(d, u"d MMMM");
  return fmt(d, u"d MMMM yyyy");
}

QString last(QStringView kind, QStringView text) {
  if (kind == u"voice") return QStringLiteral("Голосовое");
  if (kind == u"video") return QStringLiteral("Видеокружок");
  if (kind == u"sticker" || kind == u"ustk") return QStringLiteral("Стикер");
  if (kind == u"card") return QStringLiteral("Карточка");
  if (kind == u"media") return text.isEmpty() ? QStringLiteral("Фото") : text.toString();
  if (kind == u"gift") return text.isEmpty() ? QStringLiteral("Подарок") : text.toString();
  if (kind == u"tsyu") return text.isEmpty() ? QStringLiteral("Перевод ЦЮ") : text.toString();
  return text.toString();
}

QString hm(qint64 ts) { return fmt(ts, u"HH:mm"); }
QString dm(qint64 ts) { return fmt(ts, u"d MMM"); }
QString dmy(qint64 ts) { return fmt(ts, u"dd.MM.yy"); }
QString dM(qint64 ts) { return fmt(ts, u"d MMMM"); }
QString dMy(qint64 ts) { return fmt(ts, u"d MMMM yyyy"); }
QString dFull(qint64 ts) { return fmt(ts, u"d MMM yyyy"); }
QString ddMMyyyy(qint64 ts) { return fmt(ts, u"dd.MM.yyyy"); }

QString plural(qint64 n, QStringView one, QStringView few, QStringView many) {
  // Remainders of truncating division: a negative count takes `many`.
  const qint64 d100 = n % 100, d10 = n % 10;
  if (d100 >= 11 && d100 <= 19) return many.toString();
  if (d10 == 1) return one.toString();
  if (d10 >= 2 && d10 <= 4) return few.toString();
  return many.toString();
}

QString compact(qint64 n, const Compact& how) {
  if (n < 1000) return QString::number(n);
  if (how.wholeFrom >= 0 && n >= how.wholeFrom) return QString::number(n / 1000) + how.thousand;
  auto decimal = [&how](double v, const QString& unit) {
    QString s = QString::asprintf("%.1f", v);
    if (how.dropZero && s.endsWith(QStringLiteral(".0"))) s.chop(2);
    s.replace(u'.', how.point);
    return s + unit;
  };
  const bool thousands = how.million.isEmpty() || n < 1000000;
  // %.1f of 999 950 thousands and more reads "1000.0".
  if (thousands && !(how.roundUp && !how.million.isEmpty() && std::round(double(n) / 100.0) >= 10000.0))
    return decimal(double(n) / 1000.0, how.thousand);
  return decimal(double(n) / 1e6, how.million);
}

}  // namespace core::Fmt
