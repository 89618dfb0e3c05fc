#include "people/Text.h"

#include <QTextBoundaryFinder>

namespace people {

namespace {
template <class Pred>
QString trimBy(const QString& s, Pred blank) {
  qsizetype a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.mid(a, b - a);
}
}  // namespace

QString trimSpaces(const QString& s) {
  return trimBy(s, [](QChar ch) { return ch == u' ' || ch == u'\t'; });
}

QString trimBlanks(const QString& s) {
  return trimBy(s, [](QChar ch) { return ch == u'\t' || ch.category() == QChar::Separator_Space; });
}

int graphemes(const QString& s) {
  QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, s);
  int n = 0;
  while (bf.toNextBoundary() > 0) ++n;
  return n;
}

QString firstGraphemes(const QString& s, int n) {
  if (s.size() <= n) return s;  // every character takes at least one unit
  QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, s);
  qsizetype end = 0;
  for (int i = 0; i < n; ++i) {
    const qsizetype p = bf.toNextBoundary();
    if (p < 0) return s;
    end = p;
  }
  return s.left(end);
}

ui::Binding<QString> capped(ui::Binding<QString> b, int n) {
  return b.filtered([n](const QString&, const QString& next) { return std::optional<QString>(firstGraphemes(next, n)); });
}

}  // namespace people
