// The wallet's records as the server sends them, and what the wallet screen
// does apart from drawing.
#include "core/AppVm.h"
#include "economy/Wallet.h"
#include "shell/Forms.h"

namespace economy {

WalletEntry WalletEntry::parse(const core::Rec& r) {
  WalletEntry e;
  e.frm = r.str(u"frm");
  e.to = r.str(u"to");
  e.by = r.str(u"by");
  e.note = r.str(u"note");
  e.amt = r.i64(u"amt");
  e.ts = r.i64(u"ts");
  return e;
}

std::optional<WalletEntry> WalletEntry::read(const core::Rec& r) {
  if (!r.isInt(u"amt") || !r.intOrAbsent(u"ts")) return std::nullopt;
  for (QStringView key : {u"frm", u"to", u"by", u"note"})
    if (!r.strOrNone(key)) return std::nullopt;
  return parse(r);
}

EarnTerms EarnTerms::parse(const core::Rec& r) {
  EarnTerms t;
  t.on = r.bool_(u"on");
  t.wait = r.int_(u"wait");
  t.base = r.int_(u"base");
  t.n = r.int_(u"n");
  t.max = r.int_(u"max");
  t.next = r.int_(u"next");
  return t;
}

Salary Salary::parse(const core::Rec& r) {
  Salary s;
  s.weekly = r.i64(u"weekly");
  s.autoPay = r.bool_(u"auto");
  s.next = r.i64(u"next");
  return s;
}

QHash<QString, QString> MoneyScreen::nameMap(const core::Rec& d) {
  QHash<QString, QString> map;
  for (const auto& p : d.arr(u"people")) {
    const QString pub = p.str(u"pub");
    QString name = p.str(u"nick");
    if (name.isEmpty()) name = p.str(u"username");
    if (name.isEmpty()) name = pub;
    map.insert(pub, name);
  }
  for (const auto& p : d.arr(u"recipients")) {
    const QString pub = p.str(u"pub");
    const QString nick = p.str(u"nick");
    map.insert(pub, nick.isEmpty() ? pub : nick);
  }
  return map;
}

WalletDoc WalletDoc::parse(const core::Rec& r) {
  WalletDoc d;
  d.rec = r;
  d.cur = curOf(r);
  d.mePub = r.str(u"me_pub");
  d.card = r.str(u"card");
  d.holder = r.str(u"holder");
  d.balance = r.i64(u"balance");
  if (r.isInt(u"treasury")) d.treasury = r.i64(u"treasury");
  if (const auto e = r.obj(u"earn")) d.earn = EarnTerms::parse(*e);
  if (const auto s = r.obj(u"salary")) d.salary = Salary::parse(*s);
  QList<core::Rec> log = r.arr(u"log");
  if (log.size() > MoneyScreen::kLogRows) log.resize(MoneyScreen::kLogRows);
  d.log.reserve(log.size());
  for (const auto& x : log)
    if (auto e = WalletEntry::read(x)) d.log.push_back(std::move(*e));
  d.names = MoneyScreen::nameMap(r);
  return d;
}

bool WalletDoc::readable(const core::Rec& r) {
  if (!r.isInt(u"balance")) return false;
  // The card is drawn by these: a number in place of the currency or the
  // card's number would print as the card's own.
  for (QStringView key : {u"cur", u"card", u"holder", u"me_pub"})
    if (!r.strOrNone(key)) return false;
  // A history given as anything but a list is no empty history.
  return r.listOrAbsent(u"log");
}

async::Task<void> MoneyActions::load() const {
  using State = MoneyScreen::State;
  // The screen's state and the model outlive the load; this object does not.
  return [](ui::Ctx<State> c, core::AppVm* vm) -> async::Task<void> {
    auto fail = [c, vm](const QString& why) { shell::tellLoadFailure(*vm, c, &State::failed, c->eco.has_value(), why); };
    auto t = vm->call(QStringLiteral("/api/econ/me"), std::nullopt, fail);
    std::optional<core::Rec> r = co_await t;
    if (!r) co_return;  // the failure was told; what was shown stays
    if (!WalletDoc::readable(*r)) {
      fail(core::unreadableText());
      co_return;
    }
    c.update([&r](State& s) {
      s.eco = WalletDoc::parse(*r);
      s.failed.clear();
    });
    vm->reloadMe();
  }(c, vm);
}

void MoneyActions::retry() const { shell::retryLoad(c, &MoneyScreen::State::failed, &MoneyScreen::State::tick)(); }

void MoneyActions::show(const core::Rec& d) const {
  // What cannot be read leaves the wallet shown as it was.
  if (WalletDoc::readable(d)) c.set(&MoneyScreen::State::eco, WalletDoc::parse(d));
}

void MoneyActions::sendClosed(bool sent) const {
  c.update([sent](MoneyScreen::State& s) {
    s.send = false;
    if (sent) ++s.tick;
  });
}

}  // namespace economy
