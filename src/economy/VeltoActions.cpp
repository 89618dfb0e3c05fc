// The Velto page's document as the service sends it, and what the Velto
// and ЦЮ pages do apart from drawing.
#include <algorithm>

#include "core/AppVm.h"
#include "economy/Velto.h"
#include "economy/Wallet.h"
#include "shell/Forms.h"

namespace economy {

namespace {

const QString kPage = QStringLiteral("/api/mod/velto");

// Sends a payment screenshot for the paid tier or a ЦЮ pack. One at a time,
// from the tap on: a second tap while one is picked or converted starts
// nothing. The page the answer brings replaces the one shown.
template <class S>
void attachShot(ui::Ctx<S> c, core::AppVm* vm, std::shared_ptr<platform::Picker> picker,
                std::function<QString()> query) {
  if (c->busy || c->picking) return;
  c.set(&S::picking, true);
  (void)async::spawn([c, vm, picker, query = std::move(query)]() -> async::Task<void> {
    auto t = sendShot(
        vm, picker, query, [c](bool b) { c.set(&S::busy, b); }, [c] { c.set(&S::sent, true); },
        [c](const core::Rec& d) {
          // A page that cannot be read leaves the one shown.
          if (VeltoDoc::readable(d)) c.set(&S::d, VeltoDoc::parse(d));
        });
    co_await t;
    c.set(&S::picking, false);
  });
}

// The texts of an array; nothing when it is not one or holds anything else.
QStringList textsOnly(const core::Rec& d, QStringView key) {
  const QJsonValue v = d.value(key);
  if (!v.isArray()) return {};
  QStringList out;
  for (const auto& e : v.toArray()) {
    if (!e.isString()) return {};
    out << e.toString();
  }
  return out;
}

}  // namespace

qint64 VeltoScreen::price(const core::Rec& d, const QString& plan) {
  const bool year = plan == u"y";
  if (auto plans = d.obj(u"plans"))
    if (auto p = plans->obj(year ? u"y" : u"m")) return p->int_(u"rub");
  return year ? 1990 : 199;
}

TsyuPack TsyuPack::parse(const core::Rec& r) {
  TsyuPack p;
  p.id = r.str(u"id");
  p.rub = r.int_(u"rub");
  p.tsyu = r.int_(u"tsyu");
  p.tsyuVelto = r.int_(u"tsyu_velto");
  return p;
}

std::optional<TsyuPack> TsyuPack::read(const core::Rec& r) {
  // An id may come as digits; a pack without one could not be named in the
  // payment.
  const QJsonValue::Type id = r.type(u"id");
  if ((id != QJsonValue::String && id != QJsonValue::Double) || r.str(u"id").isEmpty()) return std::nullopt;
  if (!r.isInt(u"rub") || !r.isInt(u"tsyu") || !r.intOrAbsent(u"tsyu_velto")) return std::nullopt;
  return parse(r);
}

bool VeltoDoc::readable(const core::Rec& d) {
  if (!d.intOrAbsent(u"balance")) return false;
  for (QStringView key : {u"cur", u"pub", u"donate_url"})
    if (!d.strOrNone(key)) return false;
  return d.listOrAbsent(u"packs");
}

VeltoDoc VeltoDoc::parse(const core::Rec& d) {
  VeltoDoc v;
  v.on = d.bool_(u"on");
  v.forever = d.bool_(u"forever");
  v.until = d.i64(u"until");
  v.pub = d.str(u"pub");
  v.link = d.str(u"donate_url");
  v.payStatus = d.obj(u"pay").value_or(core::Rec()).str(u"status");
  v.cur = curOf(d);
  if (d.isInt(u"balance")) v.balance = d.int_(u"balance");
  v.month = VeltoScreen::price(d, QStringLiteral("m"));
  v.year = VeltoScreen::price(d, QStringLiteral("y"));
  for (const auto& p : d.arr(u"packs"))
    if (auto pack = TsyuPack::read(p)) v.packs.push_back(std::move(*pack));
  const core::Rec nc = d.obj(u"nc").value_or(core::Rec());
  v.nc = nc.str(u"c");
  v.nc2 = nc.str(u"c2");
  v.nst = nc.str(u"st");
  v.nglow = nc.bool_(u"glow");
  v.nic = nc.str(u"ic").isEmpty() ? QStringLiteral("star") : nc.str(u"ic");
  v.colors = textsOnly(d, u"colors");
  v.icons = textsOnly(d, u"icons");
  return v;
}

async::Task<void> VeltoActions::load() const {
  return [](ui::Ctx<VeltoScreen::State> c, core::AppVm* vm) -> async::Task<void> {
    auto t = vm->call(kPage, std::nullopt, [c, vm](const QString& why) {
      shell::tellLoadFailure(*vm, c, &VeltoScreen::State::failed, c->d.has_value(), why);
    });
    std::optional<core::Rec> r = co_await t;
    if (r && !VeltoDoc::readable(*r)) {
      shell::tellLoadFailure(*vm, c, &VeltoScreen::State::failed, c->d.has_value(), core::unreadableText());
    } else if (r) {
      VeltoDoc d = VeltoDoc::parse(*r);
      c.update([&d](VeltoScreen::State& s) {
        s.failed.clear();
        s.nc = d.nc;
        s.nc2 = d.nc2;
        s.nst = d.nst;
        s.nglow = d.nglow;
        s.nic = d.nic;
        s.d = std::move(d);
      });
    }
    // The settings banner follows a subscription that changed meanwhile.
    try {
      auto m = vm->loadMe();
      co_await m;
    } catch (...) {
    }
  }(c, vm);
}

void VeltoActions::attach() const {
  attachShot(c, vm, picker, [c = c] { return QStringLiteral("plan=") + c->plan; });
}

void VeltoActions::saveNick() const { vm->veltoSaveNick(c->nc, c->nc2, c->nst, c->nglow, c->nic); }

async::Task<void> TsyuBuyActions::load() const {
  return [](ui::Ctx<TsyuBuyScreen::State> c, core::AppVm* vm) -> async::Task<void> {
    using State = TsyuBuyScreen::State;
    auto t = vm->call(kPage, std::nullopt, [c, vm](const QString& why) {
      shell::tellLoadFailure(*vm, c, &State::failed, c->d.has_value(), why);
    });
    std::optional<core::Rec> d = co_await t;
    if (d && !VeltoDoc::readable(*d)) {
      shell::tellLoadFailure(*vm, c, &State::failed, c->d.has_value(), core::unreadableText());
      co_return;
    }
    if (d)
      c.update([&d](State& s) {
        s.d = VeltoDoc::parse(*d);
        s.failed.clear();
      });
  }(c, vm);
}

void TsyuBuyActions::attach() const {
  // A screenshot must name a pack the service has; the one shown first is
  // only a suggestion.
  const QList<TsyuPack> all = c->d ? c->d->packs : QList<TsyuPack>();
  if (std::none_of(all.begin(), all.end(), [&](const TsyuPack& p) { return p.id == c->pack; })) {
    vm->say(QStringLiteral("Сначала выбери пакет"));
    return;
  }
  attachShot(c, vm, picker, [c = c] { return QStringLiteral("pack=") + c->pack; });
}

}  // namespace economy
