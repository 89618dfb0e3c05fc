// The rating document as the server sends it, and its loading.
#include "core/AppVm.h"
#include "economy/Levels.h"
#include "economy/Wallet.h"

namespace economy {

namespace {

const QString kPath = QStringLiteral("/api/mod/rating");

}  // namespace

Rating Rating::parse(const core::Rec& r) {
  Rating g;
  g.lvl = r.int_(u"lvl");
  g.cur = curOf(r);
  g.pts = r.i64(u"pts");
  g.to = r.i64(u"to");
  g.pct = r.dbl(u"pct");
  g.feeOff = r.int_(u"fee_off");
  g.dayUp = r.int_(u"day_up");
  for (const auto& e : r.arr(u"rules")) g.rules.push_back(RatingRule{e.str(u"t") == u"plus", e.str(u"h"), e.str(u"d")});
  return g;
}

bool Rating::readable(const core::Rec& r) {
  if (!r.isInt(u"lvl") || !r.strOrNone(u"cur")) return false;
  // A level is drawn with its points and the next level's bound; staff
  // without a level have neither.
  const bool level = r.int_(u"lvl") >= 1;
  for (QStringView key : {u"pts", u"to"})
    if (level ? !r.isInt(key) : !r.intOrAbsent(key)) return false;
  return r.listOrAbsent(u"rules");
}

async::Task<void> RatingActions::loadCard(ui::Ctx<RatingCard::State> c, core::AppVm* vm) {
  auto t = vm->call(kPath, std::nullopt, [](const QString&) {});  // the card simply stays away
  std::optional<core::Rec> r = co_await t;
  if (r && Rating::readable(*r)) c.set(&RatingCard::State::r, Rating::parse(*r));
}

async::Task<void> RatingActions::loadSheet(ui::Ctx<RatingSheet::State> c, core::AppVm* vm) {
  auto t = vm->call(kPath, std::nullopt, [c](const QString& why) { c.set(&RatingSheet::State::failed, why); });
  std::optional<core::Rec> r = co_await t;
  if (!r) co_return;
  if (!Rating::readable(*r)) {
    c.set(&RatingSheet::State::failed, core::unreadableText());
    co_return;
  }
  c.update([&r](RatingSheet::State& s) {
    s.r = Rating::parse(*r);
    s.failed.clear();
  });
}

void RatingActions::retry(const ui::Ctx<RatingSheet::State>& c) {
  c.update([](RatingSheet::State& s) {
    s.failed.clear();
    ++s.attempt;
  });
}

}  // namespace economy
