// The sheet of one number or username on sale: what it is, who sells it and
// for how much; bought after a confirmation, or withdrawn by its seller.
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "market/Market.h"
#include "shell/Forms.h"

namespace market {

using namespace ui;
namespace P = core::P;

namespace {

// What differs between the sheet of a number and that of a username. Both requests are filled in
// whoever is looking; lotSheet picks the one that fits.
struct LotParts {
  View header;
  std::vector<View> facts;
  QString confirmText, boughtToast, buyPath, unlistPath;
  QJsonObject buyBody, unlistBody;
  // After a lost answer to the purchase: whether the reloaded store holds it.
  std::function<bool()> owned;
};

// Builds the sheet for both kinds of lot and keeps no state itself: confirm lives in the caller's
// State and changes through setConfirm. A purchase takes two steps: the button sets confirm, then
// the sheet built with it shows the dialog, whose action sends the request. A withdrawal is sent
// straight from the button.
View lotSheet(const std::shared_ptr<CollectVmBase>& s, bool mine, qint64 sale, LotParts parts,
              std::function<void()> onClose, std::function<void()> onChanged, bool confirm,
              std::function<void(bool)> setConfirm, core::AppVm& vm) {
  const QString cur = s->cur();
  const qint64 balance = s->balance();
  std::vector<View> facts = std::move(parts.facts);
  // The caller's facts come first, then the price, then a line that depends on the viewer. A
  // seller sees the price less the market fee, so 1000 with a fee of 50 leaves 950; a buyer sees
  // the balance.
  facts.push_back(KV{"Цена", core::Fmt::n(sale) + u' ' + cur});
  if (mine)
    facts.push_back(KV{"Ты получишь", core::Fmt::n(sale - s->marketFee(sale)) + u' ' + cur});
  else
    facts.push_back(KV{"На счёте", s->balanceText()});

  View button;
  if (mine) {
    // Copied out because the press comes after this function has returned and parts is gone.
    const QString path = parts.unlistPath;
    const QJsonObject body = parts.unlistBody;
    button = GBtn{"Снять лот", 1, !s->busy(), [s, &vm, path, body, onClose, onChanged] {
                    (void)async::spawn([s, &vm, path, body, onClose, onChanged]() -> async::Task<void> {
                      auto t = s->post(vm, path, body);
                      std::optional<core::Rec> d = co_await t;
                      // Without a result the sheet stays open, with no toast and no callback run.
                      if (!d) co_return;
                      vm.say(QStringLiteral("Снято с продажи"));
                      // Either callback may be unset, and calling an empty std::function throws.
                      if (onChanged) onChanged();
                      if (onClose) onClose();
                    });
                  }};
  } else {
    const bool enough = balance >= sale;
    // A lot without a price is no purchase: nothing is offered for 0.
    const bool priced = sale >= 1;
    // The missing price is tested first, because a sale of 0 would pass as affordable even with an
    // empty account. With a price of 500 and a balance of 120 the text names the 380 still
    // lacking.
    const QString text = !priced ? QStringLiteral("Цена не указана")
                         : enough ? QStringLiteral("Купить за ") + core::Fmt::n(sale) + u' ' + cur
                                  : QStringLiteral("Не хватает ") + core::Fmt::n(sale - balance) + u' ' + cur;
    // Only raises the dialog; nothing is sent yet.
    button = GBtn{text, 0, priced && enough && !s->busy(), [setConfirm] { setConfirm(true); }};
  }

  View sheet = shell::FullSheet{"Лот", onClose, View(),
                                ScrollView(VStack({.spacing = 14},
                                                  {VStack({.spacing = 10}, {parts.header})
                                                       .frame({.maxWidth = inf})
                                                       .padding(Vertical, 24)
                                                       .cardBG(18),
                                                   VStack({.spacing = 0}, std::move(facts)).cardBG(16), button})
                                               .padding(Insets{8, 14, 24, 14}))};
  if (!confirm) return sheet;
  const QString path = parts.buyPath, toast = parts.boughtToast;
  const QJsonObject body = parts.buyBody;
  const auto owned = parts.owned;
  return ZStack({sheet, shell::ConfirmDialog{parts.confirmText, "Купить", [setConfirm] { setConfirm(false); },
                                             [setConfirm, s, &vm, path, body, toast, owned, onClose, onChanged] {
                                               // The dialog is taken down before the request
                                               // starts, so it is not left up for a second press
                                               // while the answer is awaited.
                                               setConfirm(false);
                                               (void)async::spawn([s, &vm, path, body, toast, owned, onClose,
                                                                   onChanged]() -> async::Task<void> {
                                                 auto t = s->post(vm, path, body, owned);
                                                 std::optional<core::Rec> d = co_await t;
                                                 // Unlike in the withdrawal, this comes before the
                                                 // result is checked: the opener is told of a failed
                                                 // purchase too, while the toast and the closing are
                                                 // kept for success.
                                                 if (onChanged) onChanged();
                                                 if (!d) co_return;
                                                 vm.say(toast);
                                                 if (onClose) onClose();
                                               });
                                             }}});
}

}  // namespace

// The store comes from the opener and no load is started here, so currency, balance and fee are
// whatever it already holds.
View AnonLot::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  c.observe(*s);
  const QString cur = s->cur();
  LotParts parts;
  parts.header = VStack({.spacing = 10}, {AnonText{item.fmt, item.tier, 32}, tierChip(item.tier)});
  parts.facts.push_back(KV{"Шанс выпадения", pctText(item.pct)});
  parts.facts.push_back(KV{"Продавец", item.sellerNick.isEmpty() ? QStringLiteral("—") : item.sellerNick});
  parts.confirmText = QStringLiteral("Купить номер ") + item.fmt + QStringLiteral(" за ") + core::Fmt::n(item.sale) +
                      u' ' + cur + u'?';
  parts.boughtToast = QStringLiteral("Номер ") + item.fmt + QStringLiteral(" куплен");
  parts.buyPath = QStringLiteral("/api/mod/anmarket/buy");
  // The price sent is the one the sheet and the confirmation show.
  parts.buyBody = {{"num", item.num}, {"price", item.sale}};
  // Holds its own copies of the store pointer and the number, since it outlives this body call.
  parts.owned = [st = s, num = item.num] { return st->item(num).has_value(); };
  parts.unlistPath = QStringLiteral("/api/mod/anum/unlist");
  parts.unlistBody = {{"num", item.num}};
  return lotSheet(s, item.mine, item.sale, std::move(parts), onClose, onChanged, c->confirm,
                  [c](bool b) { c.set(&State::confirm, b); }, vm);
}

View UnameLot::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  // This sheet makes its own store. It sits in State, so the same one serves each rebuild, and the
  // request shares its ownership.
  const auto s = c->s;
  c.observe(*s);
  // Nobody hands this store in filled, so it is loaded here; the currency, balance and fee of the
  // sheet are read from it.
  c.task([s, &vm]() -> async::Task<void> {
    auto t = s->load(vm);
    co_await t;
  });
  const QString cur = s->cur();
  LotParts parts;
  parts.header = VStack({.spacing = 10}, {UnameText{item.name, item.tier, 30}, tierChip(item.tier)});
  parts.facts.push_back(KV{"Продавец", item.sellerNick.isEmpty() ? QStringLiteral("—") : item.sellerNick});
  parts.confirmText = QStringLiteral("Купить @") + item.name + QStringLiteral(" за ") + core::Fmt::n(item.sale) + u' ' +
                      cur + u'?';
  parts.boughtToast = u'@' + item.name + QStringLiteral(" куплен");
  parts.buyPath = QStringLiteral("/api/mod/uname/buy");
  // The name goes out bare; the "@" is added only in texts for the user.
  parts.buyBody = {{"name", item.name}, {"price", item.sale}};
  parts.owned = [s, name = item.name] { return s->item(name).has_value(); };
  parts.unlistPath = QStringLiteral("/api/mod/uname/unlist");
  parts.unlistBody = {{"name", item.name}};
  return lotSheet(s, item.mine, item.sale, std::move(parts), onClose, onChanged, c->confirm,
                  [c](bool b) { c.set(&State::confirm, b); }, vm);
}

}  // namespace market
