/*
 * Builds a feed card out of two records: the channel gives the picture, name and subscriber count,
 * the ad gives the headline and text. Both are parsed on each build, and the card keeps no state
 * of its own. The head and the "Открыть" button share onOpen, while subscribing goes through
 * subscribeButton, which receives the unparsed ad record and onChanged.
 */
#include "channels/AdCard.h"

#include "channels/AdEvents.h"
#include "channels/CardActs.h"
#include "channels/CardGround.h"
#include "channels/Identity.h"
#include "channels/Records.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

View AdCard::body(Ctx<>& c) const {
  auto& vm = c.object<core::AppVm>();
  const Channel d = Channel::parse(ch);
  const Ad shown = Ad::parse(ad);
  std::vector<View> buttons;
  // Someone already subscribed is not offered it again; the row then holds "Открыть" alone.
  if (!d.sub) {
    // The 14 and the insets repeat the font size and padding of the button below; change them
    // together to keep the pair alike.
    buttons.push_back(subscribeButton(vm, d.id, ad, onChanged, 14, Insets{8, 16, 8, 16}));
  }
  buttons.push_back(Button(Text(QStringLiteral("Открыть"))
                               .font(Font::system(14, Weight::Semibold))
                               .foreground(P::text())
                               .padding(Insets{8, 16, 8, 16})
                               .background(Capsule().fill(P::card2())),
                           onOpen));
  // Refers into the local shown, so it is good only until body() returns; a callback would need a
  // copy.
  const QString& text = shown.text;
  const View card = VStack({.spacing = 8, .align = HGuide::Leading},
                {
                    Button(HStack({.spacing = 10},
                                  {
                                      ChAvatar{d.id, d.ava, 36},
                                      VStack({.spacing = 2, .align = HGuide::Leading},
                                             {
                                                 ChName{d.name, d.ver, 15},
                                                 HStack({.spacing = 6},
                                                        {
                                                            AdTag{},
                                                            Text(core::Fmt::n(d.subs) +
                                                                 QStringLiteral(" подписчиков"))
                                                                .font(Font::system(12))
                                                                .foreground(P::muted())
                                                                .lineLimit(1),
                                                        }),
                                             }),
                                      Spacer(),
                                  }),
                           onOpen)
                        .id(QStringLiteral("head")),
                    Text(shown.head).font(Font::system(17, Weight::Bold)).foreground(P::text()),
                    when(!text.isEmpty(), Text(text).font(Font::system(15)).foreground(P::text())),
                    HStack({.spacing = 10}, std::move(buttons)),
                })
      .padding(14)
      .frame({.maxWidth = inf, .alignment = align::leading});
  // The colour comes from the environment's theme, not from the palette used for the texts above.
  return onCard(card, 18, c.env().theme.card);
}

}  // namespace channels
