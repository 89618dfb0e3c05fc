#include "bots/BotParts.h"

#include "core/Palette.h"
#include "shell/SvgView.h"

namespace bots {

using namespace ui;
namespace P = core::P;

View BLabel::body() const {
  return Text(text)
      .font(Font::system(13, Weight::Semibold))
      .foreground(P::muted())
      .frame({.maxWidth = inf, .alignment = align::leading})
      .padding(Horizontal, 20);
}

View GBtn::body() const {
  QColor fill, ink;
  if (kind == 1) {
    fill = P::card2();
    ink = P::text();
  } else if (kind == 2) {
    fill = QColor::fromRgba(0x33FF453A);
    ink = P::red();
  } else {
    fill = enabled ? P::blue() : P::card2();
    ink = enabled ? QColor(Qt::white) : P::muted();
  }
  const bool on = enabled;
  auto act = action;
  return PlainButton(Text(text)
                         .font(Font::system(16, Weight::Semibold))
                         .foreground(ink)
                         .lineLimit(1)
                         .frame({.maxWidth = inf})
                         .padding(Vertical, 14)
                         .padding(Horizontal, 12)
                         .background(RoundedRectangle(14).fill(fill)),
                     [on, act] {
                       if (on && act) act();
                     })
      .disabled(!enabled);
}

View QueueChip::body() const {
  return Text(text)
      .font(Font::system(11, Weight::Bold))
      .foreground(color)
      .lineLimit(1)
      .padding(Horizontal, 7)
      .padding(Vertical, 2)
      .background(Capsule().fill(withAlpha(color, 0.16)))
      .fixedSize();  // the name beside it gives way, never the count
}

View BCard(std::vector<View> rows) {
  return VStack({.spacing = 0}, std::move(rows)).cardBG(18).padding(Horizontal, 14);
}

View DocLink::body(Ctx<>& c) const {
  const QUrl u = url;
  return PlainButton(HStack({.spacing = 8},
                            {
                                shell::Ico{QStringLiteral("doc"), 18, P::blue()},
                                Text(QStringLiteral("Документация по API")).font(Font::system(16, Weight::Semibold)).foreground(P::blue()),
                            })
                         .frame({.maxWidth = inf})
                         .padding(Vertical, vpad),
                     [c, u] { c.openURL(u); });
}

}  // namespace bots
