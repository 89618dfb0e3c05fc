#include "core/Trim.h"

namespace core {

namespace {
template <class Pred>
QStringView trimBy(QStringView s, Pred blank) {
  qsizetype a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.mid(a, b - a);
}
}  // namespace

QStringView trimSpaceTab(QStringView s) {
  return trimBy(s, [](QChar ch) { return ch == u' ' || ch == u'\t'; });
}

QString trimBlanks(const QString& s) {
  return trimBy(QStringView(s), [](QChar ch) { return ch == u'\t' || ch.category() == QChar::Separator_Space; }).toString();
}

}  // namespace core
