// A person's gifts as the service lists them, and what their block does
// apart from drawing.
#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Pct.h"
#include "gifts/Block.h"
#include "shell/Forms.h"

namespace gifts {

namespace {

async::Task<void> loadBlock(ui::Ctx<GiftsBlock::State> c, core::AppVm* vm, QString pub) {
  using State = GiftsBlock::State;
  const QString enc = core::pct(pub);
  auto why = std::make_shared<QString>();
  // A long list is read on the pool as the answer arrives. A list given as
  // nothing is no "no gifts yet": the answer is told as unreadable.
  auto read = std::make_shared<std::optional<HeldList>>();
  auto t = vm->callMadeIfLarge(
      QStringLiteral("/api/mod/gifts/") + (enc.isEmpty() ? pub : enc),
      [read](const core::Rec& doc) {
        *read = HeldList::read(doc);
        return read->has_value();
      },
      [why](const QString& text) { *why = text; });
  std::optional<core::Rec> r = co_await t;
  // A cancelled load (another person, a newer reload) writes nothing.
  const bool gone = co_await async::cancelled();
  if (gone) co_return;
  if (!r || !*read) {
    shell::tellLoadFailure(*vm, c, &State::failed, c->loaded, *why);
    co_return;
  }
  HeldList list = std::move(**read);
  c.update([&list](State& s) {
    s.items = std::move(list.items);
    s.count = list.count;
    s.loaded = true;
    s.failed.clear();
  });
}

}  // namespace

HeldGift HeldGift::parse(const core::Rec& r) {
  HeldGift x;
  x.rec = r;
  x.id = r.i64(u"id");
  x.gid = r.str(u"gid");
  x.upgraded = r.obj(u"u").has_value();
  x.hidden = r.bool_(u"hidden");
  x.worn = r.bool_(u"worn");
  x.canUp = r.bool_(u"can_up");
  x.limited = r.bool_(u"limited");
  x.sale = r.i64(u"sale");
  if (const auto from = r.obj(u"from")) {
    x.hasFrom = true;
    x.fromPub = from->str(u"pub");
    x.fromAvatar = from->str(u"avatar");
    x.fromNick = from->str(u"nick");
  }
  return x;
}

bool HeldGift::readable(const core::Rec& r) {
  if (!r.isInt(u"id") || r.i64(u"id") < 1 || r.type(u"gid") != QJsonValue::String || r.str(u"gid").isEmpty())
    return false;
  for (QStringView k : {u"sale", u"price", u"up_price", u"limit"})
    if (r.has(k) && !r.isInt(k)) return false;
  return !r.has(u"from") || r.type(u"from") == QJsonValue::Object;
}

std::optional<HeldList> HeldList::read(const core::Rec& r) {
  if (!r.isList(u"items") || !r.isInt(u"count")) return std::nullopt;
  HeldList l;
  for (const core::Rec& x : r.arr(u"items"))
    if (HeldGift::readable(x)) l.items.push_back(HeldGift::parse(x));
  l.count = r.i64(u"count");
  return l;
}

HeldList HeldList::parse(const core::Rec& r) {
  HeldList l;
  for (const core::Rec& x : r.arr(u"items")) l.items.push_back(HeldGift::parse(x));
  l.count = r.i64(u"count");
  return l;
}

async::Task<void> BlockActions::load(const QString& pub) const { return loadBlock(c, vm, pub); }

void BlockActions::retry() const {
  c.update([](GiftsBlock::State& s) {
    s.failed.clear();
    ++s.tick;
  });
}

void BlockActions::openMarket() const {
  vm->profilePub = std::nullopt;
  vm->profile = std::nullopt;
  vm->marketOpen = true;
}

void BlockActions::reload() const { c.set(&GiftsBlock::State::tick, c->tick + 1); }

}  // namespace gifts
