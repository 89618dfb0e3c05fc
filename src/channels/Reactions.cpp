/*
 * Draws the reaction chips under a post and the grid from which a new reaction is picked. Neither
 * view changes a count or keeps state: a press only reports the reaction to the owner, and the row
 * shows a new count once it is built again with new chips. The chips are drawn in the order given,
 * so sorting them is left to rxChips.
 */
#include "channels/Reactions.h"

#include "core/Fmt.h"

#include "channels/Flow.h"
#include "core/Palette.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

QString compactCount(qint64 n) { return core::Fmt::compact(n, {.million = QStringLiteral("M")}); }

View ReactionRow::body() const {
  std::vector<View> kids;
  auto react = onReact;
  for (const auto& c : chips) {
    View label = HStack({.spacing = 5},
                        {
                            Text(RxGlyph::glyph(c.key)).font(Font::system(19)),
                            Text(compactCount(c.n))
                                .font(Font::system(15, Weight::Semibold))
                                .foreground(c.me ? P::sky() : P::text()),
                        })
                     .padding(Insets{5, 11, 5, 11})
                     .background(Capsule().fill(c.me ? withAlpha(P::blue(), 0.32) : P::card2()));
    // The id comes from the key and not from the position, so a chip keeps it when a changed count
    // moves it along the row. The key is copied into the handler because the loop's reference does
    // not outlive this call.
    kids.push_back(Button(label, [react, k = c.key] {
                     if (react) react(k);
                   }).id(QStringLiteral("rx:") + c.key));
  }
  kids.push_back(Button(View(shell::Ico{QStringLiteral("react"), 20, P::muted()})
                            .frame(40, 34)
                            .background(Capsule().fill(P::card2())),
                        onAdd)
                     .id(QStringLiteral("rx+")));
  return flow(6, std::move(kids));
}

// Lays the channel's set of emoji out in six columns. Ids are made from the emoji itself, so the
// set must not hold one twice; the same string is what onPick receives.
View ReactionPicker::body() const {
  const QStringList& all = RxGlyph::channel();
  auto pick = onPick;
  return ScrollView(ScrollOpts{.indicators = false}, View(LazyVGrid(6, LazyOpts{.spacing = 8, .columnSpacing = 8}, all, [](const QString& e) { return QStringLiteral("pick:") + e; },
                   [pick](const QString& e) {
                     return Button(ZStack({
                                       Circle().fill(P::card2()).frame(48, 48),
                                       Text(e).font(Font::system(30)),
                                   })
                                       .frame({.maxWidth = inf, .height = 50}),
                                   [pick, e] {
                                     if (pick) pick(e);
                                   });
                   }))
                                                            .padding(16))
      .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
      .background(Rectangle().fill(P::card()).ignoresSafeArea());
}

}  // namespace channels
