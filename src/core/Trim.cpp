/*
 * Trims both ends, cuts to a length and flattens line breaks; none of the functions changes its
 * argument.
 */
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

QString cutTo(const QString& s, qsizetype n) {
  if (s.size() <= n) return s;
  if (n <= 0) return {};
  // With "ab" and an emoji (4 units), n = 3 would end on a high surrogate, so 2 units are kept.
  return s.left(s[n - 1].isHighSurrogate() ? n - 1 : n);
}

QString oneLine(const QString& s) {
  QString out = s;
  for (QChar& ch : out) {
    const char16_t u = ch.unicode();
    // Replaced one for one: CR LF gives two spaces.
    if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029) ch = u' ';
  }
  return out;
}

QString trimBlanks(const QString& s) {
  return trimBy(QStringView(s), [](QChar ch) { return ch == u'\t' || ch.category() == QChar::Separator_Space; }).toString();
}

}  // namespace core
