/*
 * Overloads PrintTo, which GoogleTest looks up for the values of a failed comparison, so that
 * strings, colours and rectangles appear as text instead of raw bytes.
 */
#pragma once
// Readable failure messages for Qt values in these tests.
#include <QColor>
#include <QRectF>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QColor& c, std::ostream* os) {
  *os << "rgba(" << c.red() << "," << c.green() << "," << c.blue() << "," << c.alpha() << ")";
}
inline void PrintTo(const QRectF& r, std::ostream* os) {
  *os << "rect(" << r.x() << "," << r.y() << "," << r.width() << "," << r.height() << ")";
}
