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

QString SubsSheet::sub(const core::Rec& r) {
  if (r.bool_(u"owner")) return QStringLiteral("владелец");
  if (r.bool_(u"adm")) return QStringLiteral("админ канала");
  if (!r.str(u"handle").isEmpty()) return u'@' + r.str(u"handle");
  return r.str(u"pub");
}

View SubsSheet::body(Cx& cx) const {
  auto& vm = cx.object<core::AppVm>();
  const QString base = chBase(c.str(u"id"));
  const QString q = cx->q;
  cx.task(q + u'|' + QString::number(cx->tick), [cx, &vm, base, q]() -> async::Task<void> {
    if (!q.isEmpty()) {
      const bool waited = co_await async::sleep(kQuietMs);
      if (!waited) co_return;
    }
    if (base.isEmpty()) co_return;
    auto call = vm.call(base + QStringLiteral("/subs?q=") + core::pct(core::trimSpaceTab(q)));
    std::optional<core::Rec> r = co_await call;
    if (!r) co_return;
    cx.update([&](State& s) {
      s.list = r->arr(u"items");
      s.canAdm = r->bool_(u"can_adm");
      s.total = r->int_(u"total");
    });
  });

  const bool canAdm = cx->canAdm;
  auto row = [cx, &vm, base, canAdm](const core::Rec& r) {
    const QString pub = r.str(u"pub");
    std::vector<View> parts{
        Button(HStack({.spacing = 12},
                      {
                          shell::Avatar{pub, r.str(u"avatar"), r.str(u"name"), 44, r.bool_(u"online")},
                          VStack({.spacing = 1, .align = HGuide::Leading},
                                 {
                                     Text(r.str(u"name")).font(Font::system(16, Weight::Semibold)).foreground(P::text()).lineLimit(1),
                                     Text(sub(r)).font(Font::system(13)).foreground(P::muted()),
                                 }),
                          Spacer(),
                      }),
               [&vm, pub] { vm.openProfile(pub); }),
    };
    if (canAdm && !r.bool_(u"owner")) {
      const bool adm = r.bool_(u"adm");
      parts.push_back(Button(Text(adm ? QStringLiteral("Снять админа") : QStringLiteral("Сделать админом"))
                                 .font(Font::system(13, Weight::Semibold))
                                 .foreground(adm ? P::red() : P::blue())
                                 .padding(Insets{6, 12, 6, 12})
                                 .background(Capsule().fill(P::card2())),
                             [cx, &vm, base, pub, adm] {
                               const QJsonObject body{{"act", adm ? "rmadm" : "addadm"}, {"pub", pub}};
                               async::spawn([cx, &vm, base, body]() -> async::Task<void> {
                                 auto call = vm.call(base + QStringLiteral("/act"), body);
                                 std::optional<core::Rec> r = co_await call;
                                 if (r) cx.update([](State& s) { ++s.tick; });
                               });
                             }));
    }
    return View(HStack({.spacing = 12}, std::move(parts))).padding(Insets{8, 14, 8, 14});
  };
  std::vector<int> idx(std::size_t(cx->list.size()));
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = int(i);
  const QList<core::Rec> list = cx->list;
  const QString title = cx->total < 1 ? QStringLiteral("Подписчики")
                                      : QStringLiteral("Подписчики · ") + QString::number(cx->total);
  return shell::FullSheet{
      title, onClose, View(),
      VStack({.spacing = 0},
             {
                 View(shell::Field{cx.bind(&State::q), QStringLiteral("Поиск по имени или номеру")}).padding(Insets{4, 14, 4, 14}),
                 ScrollView(View(LazyVStack(LazyOpts{.spacing = 0}, idx, [](int i) { return i; },
                                            [list, row](int i) { return row(list[i]); }))
                                .padding(Bottom, 30)),
             })};
}

}  // namespace channels
