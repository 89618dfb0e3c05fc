// The app's palette as the view layer's theme, and its gradients as fills.
#include <gtest/gtest.h>

#include "core/Palette.h"
#include "shell/AppTheme.h"
#include "support/Screen.h"
#include "ui/Harness.h"
#include "ui/Ui.h"

namespace {

TEST(AppTheme, IsTheLookTheLayerHasWithoutIt) {
  // Views mounted without the app (the layer's own tests, previews) look as
  // they do in the app.
  const ui::Theme app = shell::appTheme(), own;
  const std::pair<const char*, QColor ui::Theme::*> colours[] = {
      {"window", &ui::Theme::window},     {"text", &ui::Theme::text},
      {"secondary", &ui::Theme::secondary}, {"tint", &ui::Theme::tint},
      {"destructive", &ui::Theme::destructive}, {"onDestructive", &ui::Theme::onDestructive},
      {"card", &ui::Theme::card},         {"field", &ui::Theme::field},
      {"sheet", &ui::Theme::sheet},       {"grabber", &ui::Theme::grabber},
      {"scrim", &ui::Theme::scrim},       {"cover", &ui::Theme::cover},
      {"alert", &ui::Theme::alert},       {"menu", &ui::Theme::menu},
      {"separator", &ui::Theme::separator}, {"tabBar", &ui::Theme::tabBar},
      {"switchOn", &ui::Theme::switchOn}, {"switchOff", &ui::Theme::switchOff},
      {"knob", &ui::Theme::knob},         {"scrollBar", &ui::Theme::scrollBar},
  };
  for (const auto& [name, c] : colours)
    EXPECT_EQ(ui::colorName(app.*c), ui::colorName(own.*c)) << name;
  EXPECT_TRUE(app == own) << "a colour the list above misses";
}

TEST(AppTheme, PaletteGradientsFillFromTheirFirstToTheirLastColour) {
  // The own-message gradient, top-leading to bottom-trailing.
  ui::Harness h(ui::View(ui::Rectangle().fill(core::P::mine())).frame(100, 100), testsupport::window({{100, 100}}));
  const QImage mine = h.image();
  EXPECT_EQ(mine.pixelColor(0, 0), core::P::mineA());
  EXPECT_EQ(mine.pixelColor(99, 99), core::P::mineB());
}

}  // namespace
