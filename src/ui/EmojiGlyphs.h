// Colour emoji kept as pictures at device scale. Qt keeps no glyph cache for
// bitmap colour fonts drawn scaled, so each emoji's picture is decoded and
// scaled again on every paint; a line of text that holds emoji draws them
// from pictures made once per glyph, font, scale and sub-pixel phase. The
// pictures are what Qt draws, copied to the same whole device pixels, so the
// result is the same pixel for pixel.
#pragma once

#include <QPointF>
#include <QtGlobal>

class QPainter;
class QTextLine;

namespace ui::emoji {

// Draws `line` at `at` (the painter's coordinates, as QTextLine::draw takes
// it) with its colour emoji from kept pictures. False, having drawn nothing,
// when the line has no colour emoji or must be drawn by QTextLine::draw
// (decorations, per-run colours, a painter that scales or rotates).
// `plain`: the layout's formats set no colour or decoration.
bool drawLine(QPainter& p, const QTextLine& line, QPointF at, double scale, bool plain);

struct Stats {
  qint64 bytes = 0;  // held by kept pictures
  int pictures = 0;
  int made = 0;  // pictures drawn since the last clear()
  int copied = 0;
};
Stats stats();
// Drops every kept picture and zeroes the counts.
void clear();
// At most this many bytes of pictures are kept (the oldest go first).
void setBudget(qint64 bytes);
// Off: every line is drawn by QTextLine::draw (benchmarks compare the two).
void setEnabled(bool on);
bool enabled();

}  // namespace ui::emoji
