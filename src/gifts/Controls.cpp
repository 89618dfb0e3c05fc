#include "gifts/Controls.h"

#include "core/Color.h"
#include "core/Palette.h"
#include "ui/Ui.h"

namespace gifts {

using namespace ui;
namespace P = core::P;

const QHash<QString, QString>& tierNames() {
  static const QHash<QString, QString> names{
      {QStringLiteral("common"), QStringLiteral("Обычный")},  {QStringLiteral("rare"), QStringLiteral("Редкий")},
      {QStringLiteral("epic"), QStringLiteral("Эпический")},  {QStringLiteral("legend"), QStringLiteral("Легендарный")},
      {QStringLiteral("myth"), QStringLiteral("Мифический")},
  };
  return names;
}

QColor tierColor(const QString& tier) {
  if (tier == u"rare") return P::sky();
  if (tier == u"epic") return core::colorArgb(0xFFB388FF);
  if (tier == u"legend") return P::warn();
  if (tier == u"myth") return core::colorArgb(0xFFFF6B8B);
  return P::muted();
}

View GBtn::body() const {
  QColor bg, fg;
  switch (kind) {
    case 1: bg = P::card2(); fg = P::text(); break;
    case 2: bg = core::colorArgb(0x33FF453A); fg = P::red(); break;
    default:
      bg = enabled ? P::blue() : P::card2();
      fg = enabled ? QColor(Qt::white) : P::muted();
  }
  return PlainButton(Text(text)
                    .font(Font::system(16, Weight::Bold))
                    .foreground(fg)
                    .frame({.maxWidth = inf})
                    .padding(Edge::Vertical, 14)
                    .background(RoundedRectangle(14).fill(bg)),
                action)
      .disabled(!enabled);
}

View GiftChip::body() const {
  return Text(text)
      .font(Font::system(11, Weight::Bold))
      .foreground(color)
      .padding(Edge::Horizontal, 7)
      .padding(Edge::Vertical, 2)
      .background(Capsule().fill(withAlpha(color, 0.16)))
      .fixedSize();
}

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
