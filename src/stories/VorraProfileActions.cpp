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

// The clips of a list; one without its views, or a tile without the id of
// the video it opens, is left out rather than drawn blank. (The analytics'
// lines open nothing.)
QList<VorraClip> clips(const QList<core::Rec>& items, bool opened) {
  QList<VorraClip> out;
  out.reserve(items.size());
  for (const auto& r : items)
    if (r.isInt(u"vw") && (!opened || (r.isInt(u"id") && r.int_(u"id") > 0))) out.push_back(VorraClip::parse(r));
  return out;
}

// An author's page needs its list and its counts: without them it would
// read as an author with nothing.
bool authorReadable(const core::Rec& r) {
  return r.isList(u"items") && r.isInt(u"n") && r.isInt(u"vw") && r.isInt(u"lk");
}

}  // namespace

async::Task<void> VorraProfileSheet::load(ui::Ctx<State> c, core::AppVm* vm, QString pub, bool mine) {
  auto call = vm->call(VorraPath::user(pub), std::nullopt, [c](const QString& why) { c.set(&State::failed, why); });
  auto got = co_await call;
  if (!c.alive()) co_return;
  c.set(&State::loading, false);
  if (got && !authorReadable(*got)) c.set(&State::failed, core::unreadableText());
  if (!got || !authorReadable(*got)) co_return;
  c.update([&](State& s) {
    s.failed.clear();
    s.vids = clips(got->arr(u"items"), true);
    s.n = got->int_(u"n");
    s.vw = got->int_(u"vw");
    s.lk = got->int_(u"lk");
  });
  if (!mine) co_return;
  auto sc = vm->call(VorraPath::stats());
  auto st = co_await sc;
  // Analytics without their totals or their list are left unshown, never
  // drawn as nothing watched.
  const auto tot = st ? st->obj(u"tot") : std::nullopt;
  if (!c.alive() || !tot || !st->isList(u"items") ||
      !(tot->isInt(u"vw7") && tot->isInt(u"vw30") && tot->isInt(u"wp")))
    co_return;
  c.update([&](State& s) {
    s.tot = VorraTotals::parse(*tot);
    s.rows = clips(st->arr(u"items"), false);
  });
}

}  // namespace stories
