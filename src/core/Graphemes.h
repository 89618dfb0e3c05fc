#pragma once
// Characters as the user sees them (grapheme clusters): an emoji with its
// joiners and skin tone, a letter with its combining marks and a flag (a
// pair of regional letters) each count as one.
#include <QString>

namespace core {

// The number of characters as the user sees them.
int graphemes(const QString& s);
// The first n characters as the user sees them (all of s when it has fewer).
QString firstGraphemes(const QString& s, int n);

}  // namespace core
