// The channel screen's header row and the opening of the channel's stories.
#include "async/Task.h"
#include "channels/ChannelScreen.h"
#include "channels/Identity.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/StoryParts.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;


View ChannelScreen::header(Cx& c, core::AppVm& vm) const {
  std::vector<View> row{shell::RoundBtn{QStringLiteral("back"), 44, P::text(), onClose}};
  const auto& doc = c->feed.ch;
  if (!doc) {
    row.push_back(Spacer());
    return HStack({.spacing = 10}, std::move(row));
  }
  const core::Rec ch = *doc;
  const QString chId = id(c, cid);
  const ChannelScreen self = *this;
  View avatar = ch.int_(u"st") >= 1
                    ? View(shell::StoryRing{ch.int_(u"stu") > 0, 50, ChAvatar{chId, ch.str(u"ava"), 38}})
                          .contentShape(Circle())
                          .onTap([c, &vm, self] { self.openStories(c, vm); })
                          .id(QStringLiteral("ring"))
                    : View(ChAvatar{chId, ch.str(u"ava"), 40});
  row.push_back(Button(HStack({.spacing = 10, .align = VGuide::Center},
                              {
                                  avatar,
                                  VStack({.spacing = 0, .align = HGuide::Leading},
                                         {
                                             ChName{ch.str(u"name"), ch.bool_(u"ver"), 17},
                                             Text(QStringLiteral("@") + ch.str(u"handle") + QStringLiteral(" · ") +
                                                  QString::number(ch.int_(u"subs")) + QStringLiteral(" подписчиков"))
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
  if (!ch.bool_(u"sub") && !ch.bool_(u"mine"))
    row.push_back(Button(Text(QStringLiteral("Подписаться"))
                             .font(Font::system(14, Weight::Bold))
                             .foreground(QColor(Qt::white))
                             .padding(Horizontal, 14)
                             .padding(Vertical, 8)
                             .background(Capsule().fill(P::blue())),
                         [c, &vm, self] {
                           self.act(c, vm, {{"act", "sub"}},
                                    [&vm](const core::Rec&) { vm.say(QStringLiteral("Вы подписались")); });
                         }));
  row.push_back(View(shell::RoundBtn{QStringLiteral("dots"), 44, P::text(), [c] { c.set(&State::menu, true); }})
                    .id(QStringLiteral("dots")));
  return HStack({.spacing = 10}, std::move(row));
}

void ChannelScreen::openStories(Cx c, core::AppVm& vm) const {
  const QString key = QStringLiteral("c:") + id(c, cid);
  auto t = async::spawn([c, &vm, key]() -> async::Task<void> {
    auto call = vm.call(QStringLiteral("/api/mod/st"), std::nullopt, [&vm](const QString& e) { vm.say(e); });
    std::optional<core::Rec> r = co_await call;
    if (!r) co_return;
    QList<core::Rec> groups;
    for (const auto& g : r->arr(u"items")) {
      const QJsonValue k = g.value(u"key");
      const QString text = k.isString() ? k.toString() : k.isDouble() ? core::toStr(k) : QString();
      if (text == key) groups << g;
    }
    if (groups.isEmpty()) {
      vm.say(QStringLiteral("История уже исчезла"));
      co_return;
    }
    c.set(&State::stOpen, std::optional<shell::StoryOpen>(shell::StoryOpen::make(groups, 0)));
  });
}

}  // namespace channels
