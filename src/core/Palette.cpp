/*
 * Gives out the client's colours through accessor functions, each returning a reference to a
 * static built on its first call. A macro stamps out the colours that fit whole 0xAARRGGBB bytes,
 * while one translucent white and the two gradients are written by hand. The own-message gradient
 * takes its stops from two of those accessors, so editing them changes the bubbles too.
 */
#include "core/Palette.h"

#include "core/Color.h"

namespace core::P {

// Function-local statics: made once, thread-safe, never destroyed early.
#define KELVO_COLOR(name, argb)            \
  const QColor& name() {                   \
    static const QColor c = colorArgb(argb); \
    return c;                              \
  }

KELVO_COLOR(void_, 0xFF000000u)
KELVO_COLOR(card, 0xFF1C1C1Eu)
KELVO_COLOR(card2, 0xFF2C2C2Eu)
KELVO_COLOR(pill, 0xB82C2C2Eu)  // 184/255 opacity
KELVO_COLOR(text, 0xFFFFFFFFu)
KELVO_COLOR(muted, 0xFF8E8E93u)
KELVO_COLOR(dim, 0xFF6C6C70u)
KELVO_COLOR(blue, 0xFF3E8EF7u)
KELVO_COLOR(sky, 0xFF6CB0FFu)
KELVO_COLOR(green, 0xFF30D158u)
KELVO_COLOR(red, 0xFFFF453Au)
KELVO_COLOR(orange, 0xFFFF9F0Au)
KELVO_COLOR(warn, 0xFFF5C04Eu)
KELVO_COLOR(mineA, 0xFF6A5CF0u)
KELVO_COLOR(mineB, 0xFF3E7CF4u)
KELVO_COLOR(bubIn, 0xFF2C2840u)

#undef KELVO_COLOR

const QColor& line2() {
  // An opacity of 0.16 is not a whole number of 255ths; keep it exact.
  static const QColor c = QColor::fromRgbF(1.f, 1.f, 1.f, 0.16f);
  return c;
}

const Gradient& mine() {
  static const Gradient g{{{0.0, mineA()}, {1.0, mineB()}}, QPointF(0, 0), QPointF(1, 1)};
  return g;
}

const Gradient& chatBg() {
  // Both outer stops hold the same colour, so the lighter one peaks at half height; x stays 0.5 at
  // both ends, which keeps the axis vertical.
  static const Gradient g{{{0.0, colorArgb(0xFF07070Du)}, {0.5, colorArgb(0xFF0B0B16u)}, {1.0, colorArgb(0xFF07070Du)}},
                          QPointF(0.5, 0),
                          QPointF(0.5, 1)};
  return g;
}

}  // namespace core::P
