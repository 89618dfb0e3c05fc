#include "shell/AppTheme.h"

#include "core/Palette.h"

namespace shell {

ui::Theme appTheme() {
  namespace P = core::P;
  // The palette names what it has; the rest (scrims, the grabber, the
  // separators, the tab bar, the switch's track and knob, the scroll bar)
  // stays the layer's.
  ui::Theme t;
  t.window = P::void_();
  t.text = P::text();
  t.secondary = P::muted();
  t.tint = P::blue();
  t.destructive = P::red();
  t.card = P::card();
  t.field = P::card2();
  t.sheet = P::card();
  t.cover = P::void_();
  t.alert = P::card2();
  t.menu = P::card2();
  t.switchOn = P::green();
  // A mouse pointer over a row or a button lays a few per cent of the text
  // colour over it: seen on black and on cards alike, quieter than a press.
  t.hover = P::text();
  t.hover.setAlpha(15);
  return t;
}

}  // namespace shell
