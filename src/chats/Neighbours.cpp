#include "chats/Neighbours.h"

#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/Registry.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;

View StoriesBar::body(Ctx<>& c) const {
  if (const auto& m = shell::registry(c).screens.storiesBar) return m();
  // Only the account shows here: polls of chats leave the strip alone.
  auto& vm = *c.env().object<core::AppVm>();
  c.observe(vm.me);
  const auto me = vm.me();
  if (!me) return EmptyView();
  // The account's own circle with the add mark, as the strip starts.
  View own = ZStack(align::bottomTrailing,
                    {
                        shell::Avatar{me->pub, me->avatar, me->display(), 62},
                        Circle()
                            .fill(P::blue())
                            .frame(22, 22)
                            .overlay(shell::Ico{"plus", 14, Qt::white})
                            .overlay(Circle().stroke(P::void_(), 2)),
                    })
                 .frame(62, 62);
  return HStack({.spacing = 12}, {own, Spacer()}).padding(Insets{12, 14, 0, 14});
}

}  // namespace chats
