#pragma once
// Colours the program did not choose itself: fixed ARGB constants written in
// the screens, and hex texts that come from the server.
#include <QColor>
#include <QStringView>

namespace core {

// 0xAARRGGBB: alpha in the top byte, then red, green, blue; sRGB.
QColor colorArgb(quint32 argb);

// "#RGB", "RRGGBB" or "RRGGBBAA" (alpha LAST, unlike colorArgb), one optional
// leading '#', spaces and tabs around it ignored. Anything else gives fallback.
QColor colorHex(QStringView hex, const QColor& fallback);

}  // namespace core
