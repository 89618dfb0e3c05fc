#include "core/Fmt.h"

#include "async/Clock.h"

namespace core::Fmt {
namespace {

// Beyond a few thousand years local-time conversion stops being meaningful
// (and some platforms' time functions misbehave); such times are garbage.
constexpr qint64 kMaxAbsSecs = 253402300799LL;  // 9999-12-31T23:59:59Z

QString fmt(qint64 ts, QStringView pattern) {
  const QDateTime d = at(ts);
  if (!d.isValid()) return {};
  return ru().toString(d, pattern);
}

QDate today() { return QDateTime::fromMSecsSinceEpoch(async::clock().wallMs(), Qt::LocalTime).date(); }

}  // namespace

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
  const QDate now = today();
  const QDate date = d.date();
  if (date == now) return hm(ts);
  if (date == now.addDays(-1)) return QStringLiteral("вчера");
  if (date.year() == now.year()) return dm(ts);
  return dmy(ts);
}

QString day(qint64 ts) {
  const QDateTime d = at(ts);
  if (!d.isValid()) return {};
  const QDate now = today();
  const QDate date = d.date();
  if (date == now) return QStringLiteral("Сегодня");
  if (date == now.addDays(-1)) return QStringLiteral("Вчера");
  if (date.year() == now.year()) return dM(ts);
  return dMy(ts);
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

}  // namespace core::Fmt
