/*
 * Formats wallet dates, card numbers and currency labels and writes text to the clipboard; none of
 * the functions depends on another.
 */
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

#include "core/Fmt.h"
#include "economy/Wallet.h"

namespace economy {

const QColor& ecoBlue() {
  static const QColor c(58, 124, 240);
  return c;
}

QString eDate(qint64 ts) {
  static const char16_t* const months[] = {u"янв", u"фев", u"мар", u"апр", u"мая", u"июн",
                                           u"июл", u"авг", u"сен", u"окт", u"ноя", u"дек"};
  const QDate d = QDateTime::fromSecsSinceEpoch(ts, Qt::LocalTime).date();
  // An invalid date has month 0; the clamp turns that into index 0 rather than -1.
  const int i = std::clamp(d.month() - 1, 0, 11);
  return QString::fromUtf16(months[i]) + u' ' + QStringLiteral("%1").arg(d.day(), 2, 10, QChar(u'0')) +
         QStringLiteral(" в ") + core::Fmt::hm(ts);
}

QString cardNo(const QString& s) {
  QString out;
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
  qsizetype start = 0, n = 0;
  while (f.toNextBoundary() != -1) {
    const qsizetype end = f.position();
    // n counts the graphemes already written, so a combined character is not split. Nine digits
    // get blanks before the fifth and the ninth; eight get no trailing one.
    if (n > 0 && n % 4 == 0) out += u' ';
    out += s.mid(start, end - start);
    start = end;
    ++n;
  }
  return out;
}

void copyText(const QString& text) {
  if (auto* cb = QGuiApplication::clipboard()) cb->setText(text);
}

QString curOf(const core::Rec& d) {
  const QString c = d.str(u"cur");
  return c.isEmpty() ? QStringLiteral("ЦЮ") : c;
}

}  // namespace economy
