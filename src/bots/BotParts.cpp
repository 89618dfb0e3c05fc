/*
 * Builds the small pieces the bot screens are put together from: a caption, a card around rows and
 * a link button.
 */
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

// The rows are stacked without spacing, so a line between them has to come with the rows.
View BCard(std::vector<View> rows) {
  return VStack({.spacing = 0}, std::move(rows)).cardBG(18).padding(Horizontal, 14);
}

View DocLink::body(Ctx<>& c) const {
  // The tap handler captures this copy and not the view itself, so it does not depend on the
  // DocLink still existing.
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
