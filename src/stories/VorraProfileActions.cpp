// An author's videos and analytics as the service sends them, and their
// loading.
#include "core/AppVm.h"
#include "stories/VorraProfile.h"

namespace stories {

VorraClip VorraClip::parse(const core::Rec& r) {
  VorraClip v;
  v.rec = r;
  v.id = r.int_(u"id");
  v.poster = r.str(u"poster");
  v.cap = r.str(u"cap");
  v.dur = r.int_(u"dur");
  v.vw = r.int_(u"vw");
  v.lk = r.int_(u"lk");
  v.cm = r.int_(u"cm");
  v.wp = r.int_(u"wp");
  return v;
}

VorraTotals VorraTotals::parse(const core::Rec& r) { return {r.int_(u"vw7"), r.int_(u"vw30"), r.int_(u"wp")}; }

namespace {

QList<VorraClip> clips(const QList<core::Rec>& items) {
  QList<VorraClip> out;
  out.reserve(items.size());
  for (const auto& r : items) out.push_back(VorraClip::parse(r));
  return out;
}

}  // namespace

async::Task<void> VorraProfileSheet::load(ui::Ctx<State> c, core::AppVm* vm, QString pub, bool mine) {
  auto call = vm->call(VorraPath::user(pub), std::nullopt, [c](const QString& why) { c.set(&State::failed, why); });
  auto got = co_await call;
  if (!c.alive()) co_return;
  c.set(&State::loading, false);
  if (!got) co_return;
  c.update([&](State& s) {
    s.failed.clear();
    s.vids = clips(got->arr(u"items"));
    s.n = got->int_(u"n");
    s.vw = got->int_(u"vw");
    s.lk = got->int_(u"lk");
  });
  if (!mine) co_return;
  auto sc = vm->call(VorraPath::stats());
  auto st = co_await sc;
  if (!c.alive() || !st) co_return;
  c.update([&](State& s) {
    const auto tot = st->obj(u"tot");
    s.tot = tot ? std::optional<VorraTotals>(VorraTotals::parse(*tot)) : std::nullopt;
    s.rows = clips(st->arr(u"items"));
  });
}

}  // namespace stories
