#include "core/Graphemes.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace core {

namespace {

bool regionalIndicator(const QString& s, qsizetype from, qsizetype to) {
  if (to - from != 2 || !s[from].isHighSurrogate()) return false;
  const char32_t u = QChar::surrogateToUcs4(s[from], s[from + 1]);
  return u >= 0x1F1E6 && u <= 0x1F1FF;
}

// The ends of the first `most` clusters (all of them when `most` < 0). A
// finder that splits a flag into its two regional letters (older Unicode
// tables do) has them joined again here, pair by pair; one that keeps the
// pair whole never gives two lone letters in a row.
QList<qsizetype> clusterEnds(const QString& s, int most) {
  QList<qsizetype> ends;
  QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, s);
  qsizetype from = 0;
  bool openFlag = false;  // the last cluster is a lone regional letter
  for (qsizetype p = bf.toNextBoundary(); p > 0; p = bf.toNextBoundary()) {
    const bool ri = regionalIndicator(s, from, p);
    if (ri && openFlag) {
      ends.back() = p;
      openFlag = false;
    } else {
      if (int(ends.size()) == most) break;
      ends << p;
      openFlag = ri;
    }
    from = p;
  }
  return ends;
}

}  // namespace

int graphemes(const QString& s) { return int(clusterEnds(s, -1).size()); }

QString firstGraphemes(const QString& s, int n) {
  if (s.size() <= n) return s;  // every character takes at least one unit
  const auto ends = clusterEnds(s, n);
  return ends.size() < n ? s : s.left(ends.isEmpty() ? 0 : ends.back());
}

}  // namespace core
