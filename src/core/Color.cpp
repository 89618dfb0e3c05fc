/*
 * Turns packed integers and hex texts into QColor; a text is trimmed, widened to six or eight
 * digits and folded into one 32-bit value, and any misfit gives the caller's fallback.
 */
#include "core/Color.h"

namespace core {
namespace {

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

}  // namespace

QColor colorArgb(quint32 argb) {
  return QColor::fromRgb(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF),
                         int((argb >> 24) & 0xFF));
}

QColor colorHex(QStringView hex, const QColor& fallback) {
  // Only spaces and tabs are trimmed: a line break makes the text invalid.
  qsizetype b = 0, e = hex.size();
  while (b < e && isBlank(hex[b])) ++b;
  while (e > b && isBlank(hex[e - 1])) --e;
  QStringView s = hex.mid(b, e - b);
  // A second '#' stays in and fails by length ("##123") or as a digit ("##12").
  if (s.startsWith(u'#')) s = s.mid(1);

  char16_t digits[8];
  qsizetype n = 0;
  if (s.size() == 3) {
    for (QChar c : s) {
      // Each short digit is doubled: "1af" reads as 11aaff.
      digits[n++] = c.unicode();
      digits[n++] = c.unicode();
    }
  } else if (s.size() == 6 || s.size() == 8) {
    for (QChar c : s) digits[n++] = c.unicode();
  } else {
    return fallback;
  }

  quint32 v = 0;
  for (qsizetype i = 0; i < n; ++i) {
    int d = hexDigit(QChar(digits[i]));
    if (d < 0) return fallback;
    v = (v << 4) | quint32(d);
  }
  // Six digits carry no alpha, so the colour is opaque; split as below, "112233" would become red
  // 0, green 0x11, blue 0x22, alpha 0x33.
  if (n == 6) return QColor::fromRgb(int(v >> 16) & 0xFF, int(v >> 8) & 0xFF, int(v) & 0xFF);
  return QColor::fromRgb(int(v >> 24) & 0xFF, int(v >> 16) & 0xFF, int(v >> 8) & 0xFF, int(v) & 0xFF);
}

}  // namespace core
