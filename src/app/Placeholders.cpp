/*
 * Lays out the market's placeholder page as a column with a heading above a spacer.
 */
#include "app/Placeholders.h"

#include "core/Palette.h"

namespace app {

using namespace ui;
namespace P = core::P;

// With embedded set the heading is left out and the spacer alone fills the column.
View MarketPlaceholder::body() const {
  return VStack({.spacing = 0},
                {
                    when(!embedded, Text("Маркет")
                                        .font(Font::system(28, Weight::Heavy))
                                        .foreground(P::text())
                                        .frame({.maxWidth = inf, .alignment = align::leading})
                                        .padding(16)),
                    Spacer(),
                });
}

}  // namespace app
