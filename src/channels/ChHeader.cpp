// The channel screen's header row.
#include "channels/ChannelScreen.h"
#include "channels/Identity.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/StoryParts.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;


// Before the document is known the row is just the back button and a spacer, so the screen can be
// left while it loads or when loading fails. With a document come the avatar and name, the
// subscribe button where it applies, and the menu button.
View ChannelScreen::header(Cx& c, core::AppVm& vm) const {
  std::vector<View> row{shell::RoundBtn{QStringLiteral("back"), 44, P::text(), onClose}};
  const auto& doc = c->feed.info;
  if (!doc) {
    row.push_back(Spacer());
    return HStack({.spacing = 10}, std::move(row));
  }
  // A reference into the state, good for this drawing only. The handlers below capture `c` and
  // `self` instead, because a poll can replace the document before a tap.
  const Channel& ch = *doc;
  const QString chId = id(c, cid);
  const ChannelScreen self = *this;
  // With at least one story the avatar is smaller, 38 inside a ring of 50, and has its own tap
  // that opens the stories. Without stories it is a plain 40 and has no tap of its own, being just
  // a part of the button around it.
  View avatar = ch.stories >= 1
                    ? View(shell::StoryRing{ch.unseen > 0, 50, ChAvatar{chId, ch.ava, 38}})
                          .contentShape(Circle())
                          .onTap([c, &vm, self] { self.openStories(c, vm); })
                          .id(QStringLiteral("ring"))
                    : View(ChAvatar{chId, ch.ava, 40});
  // Avatar and name form one button. It only sets a flag; present() binds the information sheet to
  // that flag and opens it.
  row.push_back(Button(HStack({.spacing = 10, .align = VGuide::Center},
                              {
                                  avatar,
                                  VStack({.spacing = 0, .align = HGuide::Leading},
                                         {
                                             ChName{ch.name, ch.ver, 17},
                                             Text(QStringLiteral("@") + ch.handle + QStringLiteral(" · ") +
                                                  QString::number(ch.subs) + QStringLiteral(" подписчиков"))
                                                 .font(Font::system(12.5))
                                                 .foreground(P::muted())
                                                 .lineLimit(1),
                                         }),
                              })
                           // The flexible space after the name: the row fills
                           // what is left but gives the name every point it
                           // needs first (a spacer would keep its minimum and
                           // the row's spacing empty beside a cut name).
                           .frame({.maxWidth = inf, .alignment = align::leading})
                           .contentShape(Rectangle()),
                       [c] { c.set(&State::info, true); }));
  // The owner gets no subscribe button even when `sub` is false, and for a subscriber it goes
  // away, leaving its width to the name.
  if (!ch.sub && !ch.mine)
    row.push_back(Button(Text(QStringLiteral("Подписаться"))
                             .font(Font::system(14, Weight::Bold))
                             .foreground(QColor(Qt::white))
                             .padding(Horizontal, 14)
                             .padding(Vertical, 8)
                             .background(Capsule().fill(P::blue())),
                         [c, &vm, self] { self.subscribe(c, vm); }));
  // The named id keeps this button the same one whether or not the subscribe button stands before
  // it.
  row.push_back(View(shell::RoundBtn{QStringLiteral("dots"), 44, P::text(), [c] { c.set(&State::menu, true); }})
                    .id(QStringLiteral("dots")));
  return HStack({.spacing = 10}, std::move(row));
}

}  // namespace channels
