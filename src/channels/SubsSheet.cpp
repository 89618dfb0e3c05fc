/*
 * Shows the subscriber list held in the state and lets the search text, the retry and the
 * administrator switch renew it. The load is keyed by the text and `tick`; its answer goes through
 * take(), which fills the list, the total and the right to appoint that the next build reads.
 * setAdmin() raises `tick` after an answered change, which brings the list round once more.
 */
#include "channels/SubsSheet.h"

#include "async/Clock.h"
#include "async/Task.h"
#include "channels/ChDoc.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "core/Trim.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

// The first fitting case wins, so an owner who is also marked administrator reads as owner, and
// the key appears only for a plain subscriber without a handle.
QString SubsSheet::sub(const Subscriber& r) {
  if (r.owner) return QStringLiteral("владелец");
  if (r.adm) return QStringLiteral("админ канала");
  if (!r.handle.isEmpty()) return u'@' + r.handle;
  return r.pub;
}

View SubsSheet::body(Cx& cx) const {
  auto& vm = cx.object<core::AppVm>();
  const QString base = chBase(Channel::parse(c).id);
  const QString q = cx->q;
  // Typing and `tick` both change the key: "ann|0" becomes "ann|1" after a switch, which reloads
  // the same search.
  cx.task(q + u'|' + QString::number(cx->tick), [cx, &vm, base, q] { return load(cx, vm, base, q); });

  const bool canAdm = cx->canAdm;
  auto row = [cx, &vm, base, canAdm](const core::Rec& rec) {
    const Subscriber r = Subscriber::parse(rec);
    const QString pub = r.pub;
    std::vector<View> parts{
        Button(HStack({.spacing = 12},
                      {
                          shell::Avatar{pub, r.avatar, r.name, 44, r.online},
                          VStack({.spacing = 1, .align = HGuide::Leading},
                                 {
                                     Text(r.name).font(Font::system(16, Weight::Semibold)).foreground(P::text()).lineLimit(1),
                                     Text(sub(r)).font(Font::system(13)).foreground(P::muted()),
                                 }),
                          Spacer(),
                      }),
               [&vm, pub] { vm.openProfile(pub); }),
    };
    // The right comes with the list answer, so no switch shows before the first one; the owner's
    // row never gets one.
    if (canAdm && !r.owner) {
      const bool adm = r.adm;
      // The tap asks for the opposite of what this row was built with, not of the state at the
      // time of the tap.
      parts.push_back(Button(Text(adm ? QStringLiteral("Снять админа") : QStringLiteral("Сделать админом"))
                                 .font(Font::system(13, Weight::Semibold))
                                 .foreground(adm ? P::red() : P::blue())
                                 .padding(Insets{6, 12, 6, 12})
                                 .background(Capsule().fill(P::card2())),
                             [cx, &vm, base, pub, adm] { setAdmin(cx, vm, base, pub, !adm); }));
    }
    return View(HStack({.spacing = 12}, std::move(parts))).padding(Insets{8, 14, 8, 14});
  };
  std::vector<int> idx(std::size_t(cx->list.size()));
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = int(i);
  // Captured by the row builder together with indexes made from the same list, so they stay in
  // range even if a new answer replaces the state's list.
  const QList<core::Rec> list = cx->list;
  // The count is the server's total, not the number of rows shown. Before the first answer it is 0
  // and the title stands alone; with 12 it reads "Подписчики · 12".
  const QString title = cx->total < 1 ? QStringLiteral("Подписчики")
                                      : QStringLiteral("Подписчики · ") + QString::number(cx->total);
  // The failure view needs both conditions: once a list has loaded, a later failure leaves it on
  // screen, and while the first load is still running the list is simply empty.
  return shell::FullSheet{
      title, onClose, View(),
      VStack({.spacing = 0},
             {
                 View(shell::Field{cx.bind(&State::q), QStringLiteral("Поиск по имени или номеру")}).padding(Insets{4, 14, 4, 14}),
                 // A list that never came is no channel without subscribers.
                 !cx->loaded && !cx->failed.isEmpty()
                     ? shell::notLoaded(cx->failed, shell::retryLoad(cx, &State::failed, &State::tick), 40)
                     : ScrollView(View(LazyVStack(LazyOpts{.spacing = 0}, idx, [](int i) { return i; },
                                                  [list, row](int i) { return row(list[i]); }))
                                      .padding(Bottom, 30)),
             })};
}

}  // namespace channels
