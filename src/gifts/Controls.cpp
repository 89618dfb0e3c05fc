#include "gifts/Controls.h"

#include "core/Color.h"
#include "core/Palette.h"
#include "ui/Ui.h"

namespace gifts {

using namespace ui;
namespace P = core::P;

View ToggleRow::body() const {
  // The label switches it too, as a desktop user expects of a row like this.
  const ui::Binding<bool> flip = on;
  return HStack({
                    // One line, as drawn beside the switch: a label a little
                    // too long for it (a price at its end) is drawn a little
                    // smaller rather than folded.
                    Text(label).font(Font::system(15)).foreground(P::text()).lineLimit(1).minimumScaleFactor(0.85),
                    Spacer(),
                    Toggle(on, {}, P::blue()),
                })
      .padding(Edge::Horizontal, 14)
      .padding(Edge::Vertical, 8)
      .background(RoundedRectangle(14).fill(P::card()))
      .clipShape(RoundedRectangle(14))
      .contentShape(Rectangle())
      .onTap([flip] { flip.set(!flip.get()); });
}

Shape RoundedCornerShape16() { return RoundedRectangle(16); }

}  // namespace gifts
