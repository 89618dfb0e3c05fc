// The sheets of an owned number and an owned username: what it is, where it
// stands (in the profile, on the market), and every action on it; the
// loaders that bring their own store; and the recipient picker of a gift of
// one of them to another person.
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "async/Clock.h"
#include "market/Market.h"
#include "shell/Forms.h"
#include "shell/Registry.h"

namespace market {

using namespace ui;
namespace P = core::P;

namespace {

// An action of a detail: runs to its end even when the sheet goes first.
void act(const std::shared_ptr<CollectVmBase>& s, core::AppVm& vm, QString path, QJsonObject body, QString toast,
         std::function<void()> after = nullptr) {
  (void)async::spawn([s, &vm, path, body, toast, after]() -> async::Task<void> {
    auto t = s->post(vm, path, body);
    std::optional<core::Rec> d = co_await t;
    if (!d) co_return;
    if (!toast.isEmpty()) vm.say(toast);
    if (after) after();
  });
}

View detailFrame(const QString& title, std::function<void()> onClose, View header, std::vector<View> facts,
                 std::vector<View> buttons) {
  std::vector<View> col{VStack({.spacing = 10}, {std::move(header)}).frame({.maxWidth = inf}).padding(Vertical, 24).cardBG(18),
                        VStack({.spacing = 0}, std::move(facts)).cardBG(16)};
  for (auto& b : buttons) col.push_back(std::move(b));
  return shell::FullSheet{title, std::move(onClose), View(),
                          ScrollView(VStack({.spacing = 14}, std::move(col)).padding(Insets{8, 14, 24, 14}))};
}

// The store no longer holds the item (given away, sold, never there): the
// sheet closes itself.
View gone(std::function<void()> onClose) {
  return Rectangle()
      .fill(P::void_())
      .ignoresSafeArea()
      .onAppear([onClose] {
        if (onClose) onClose();
      });
}

}  // namespace

View AnonDetail::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  c.observe(*s);
  const auto it = s->item(num);
  if (!it) return gone(onClose);
  const AnonItem a = *it;
  const QString cur = s->cur();
  const bool free = !s->busy();
  std::vector<View> facts{KV{"Шанс выпадения", pctText(a.pct)}, KV{"Последняя цена", core::Fmt::n(a.price) + u' ' + cur}};
  if (a.sale >= 1) facts.push_back(KV{"На маркете", core::Fmt::n(a.sale) + u' ' + cur});
  if (a.active) facts.push_back(KV{"Показывается", "в профиле"});
  const auto st = s;
  const QString n = num;
  std::vector<View> buttons;
  if (a.sale < 1) {
    if (a.active)
      buttons.push_back(GBtn{"Убрать из профиля", 0, free, [st, &vm] {
                               act(st, vm, "/api/mod/anum/use", {{"num", QString()}}, QString());
                             }});
    else
      buttons.push_back(GBtn{"Сделать основным", 0, free, [st, &vm, n] {
                               act(st, vm, "/api/mod/anum/use", {{"num", n}}, "Номер теперь в профиле");
                             }});
    buttons.push_back(GBtn{"Продать на маркете", 1, free, [c] { c.set(&State::sell, true); }});
    buttons.push_back(GBtn{QStringLiteral("Передать · ") + core::Fmt::n(s->xferFee(a)) + u' ' + cur, 1, free,
                           [c] { c.set(&State::give, true); }});
  } else {
    buttons.push_back(GBtn{"Изменить цену", 0, free, [c] { c.set(&State::sell, true); }});
    buttons.push_back(GBtn{"Снять лот", 1, free, [st, &vm, n] {
                             act(st, vm, "/api/mod/anum/unlist", {{"num", n}}, "Снято с продажи");
                           }});
  }
  const auto close = onClose;
  return detailFrame("Номер", onClose, VStack({.spacing = 10}, {AnonText{a.fmt, a.tier, 32}, tierChip(a.tier)}),
                     std::move(facts), std::move(buttons))
      .fullScreenCover(c.bind(&State::sell),
                       [c, st, n] { return View(SellSheet{st, nullptr, n, [c] { c.set(&State::sell, false); }}); })
      .fullScreenCover(c.bind(&State::give), [c, st, n, &vm, close, fmt = a.fmt] {
        return View(GiveSheet{fmt, [c] { c.set(&State::give, false); }, [c, st, n, &vm, close](QString to) {
                                c.set(&State::give, false);
                                act(st, vm, "/api/mod/anum/give", {{"num", n}, {"to", to}}, "Номер передан", close);
                              }});
      });
}

namespace {

// A detail opened on its own: its store loads first, the screen stays dark
// until then.
template <class Detail, class St>
View loadedDetail(Ctx<St>& c, const QString& key, const std::function<void()>& onClose) {
  auto& vm = c.template object<core::AppVm>();
  const auto s = c->s;
  c.task([c, s, &vm]() -> async::Task<void> {
    auto t = s->load(vm);
    co_await t;
    c.set(&St::ready, true);
  });
  if (!c->ready) return Rectangle().fill(P::void_()).ignoresSafeArea();
  return Detail{s, key, onClose};
}

}  // namespace

View AnonDetailLoader::body(Ctx<State>& c) const { return loadedDetail<AnonDetail>(c, num, onClose); }

View UnameDetail::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  c.observe(*s);
  const auto it = s->item(name);
  if (!it) return gone(onClose);
  const UnameItem u = *it;
  const QString cur = s->cur();
  const bool free = !s->busy();
  const QString status = u.sale >= 1 ? QStringLiteral("на маркете") : u.active ? QStringLiteral("в профиле")
                                                                               : QStringLiteral("в коллекции");
  std::vector<View> facts{KV{"Статус", status}, KV{"Цена клейма", core::Fmt::n(u.price) + u' ' + cur}};
  if (u.sale >= 1) {
    facts.push_back(KV{"Цена на маркете", core::Fmt::n(u.sale) + u' ' + cur});
    facts.push_back(KV{"Ты получишь", core::Fmt::n(u.sale - s->marketFee(u.sale)) + u' ' + cur});
  }
  const auto st = s;
  const QString n = u.name;
  std::vector<View> buttons;
  if (u.sale < 1) {
    if (!u.active)
      // One action of the store at a time, like the others: a second tap
      // while the first runs sends nothing.
      buttons.push_back(GBtn{"Сделать юзернеймом профиля", 0, free, [st, &vm, n] {
                               act(st, vm, "/api/mod/handle", {{"handle", n}}, u'@' + n + QStringLiteral(" теперь в профиле"));
                             }});
    buttons.push_back(GBtn{"Продать на маркете", 1, free, [c] { c.set(&State::sell, true); }});
    buttons.push_back(GBtn{QStringLiteral("Передать · ") + core::Fmt::n(s->xferFee(u)) + u' ' + cur, 1, free,
                           [c] { c.set(&State::give, true); }});
  } else {
    buttons.push_back(GBtn{"Изменить цену", 0, free, [c] { c.set(&State::sell, true); }});
    buttons.push_back(GBtn{"Снять лот", 1, free, [st, &vm, n] {
                             act(st, vm, "/api/mod/uname/unlist", {{"name", n}}, "Снято с продажи");
                           }});
  }
  const auto close = onClose;
  return detailFrame("NFT-юзернейм", onClose, VStack({.spacing = 10}, {UnameText{u.name, u.tier, 30}, tierChip(u.tier)}),
                     std::move(facts), std::move(buttons))
      .fullScreenCover(c.bind(&State::sell),
                       [c, st, n] { return View(SellSheet{nullptr, st, n, [c] { c.set(&State::sell, false); }}); })
      .fullScreenCover(c.bind(&State::give), [c, st, n, &vm, close] {
        return View(GiveSheet{u'@' + n, [c] { c.set(&State::give, false); }, [c, st, n, &vm, close](QString to) {
                                c.set(&State::give, false);
                                act(st, vm, "/api/mod/uname/give", {{"name", n}, {"to", to}}, "Юзернейм передан", close);
                              }});
      });
}

View UnameDetailLoader::body(Ctx<State>& c) const { return loadedDetail<UnameDetail>(c, name, onClose); }

View GiveSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  c.task(c->q, [c, &vm]() -> async::Task<void> {
    const QString q = c->q.trimmed();
    if (q.isEmpty()) {
      c.set(&State::found, QList<core::Person>());
      co_return;
    }
    const bool ok = co_await async::sleep(300);
    if (!ok) co_return;
    auto t = vm.searchPeople(q, 30);
    QList<core::Person> found = co_await t;
    c.set(&State::found, found);
  });
  const QList<core::Person> list = c->q.trimmed().isEmpty() ? vm.people() : c->found;
  const auto& personRow = shell::registry(c).screens.personRow;
  std::vector<View> rows;
  for (const core::Person& p : list) {
    if (p.bot) continue;
    auto pick = [c, p] { c.set(&State::pick, std::optional<core::Person>(p)); };
    if (personRow)
      rows.push_back(personRow(p, pick).id(p.pub));
    else
      rows.push_back(Button(HStack({Text(p.name).font(Font::system(16, Weight::Semibold)).foreground(P::text()), Spacer()})
                                .padding(Insets{8, 14, 8, 14})
                                .contentShape(Rectangle()),
                            pick)
                         .id(p.pub));
  }
  View sheet = shell::FullSheet{"Кому передать", onClose, View(),
                                VStack({.spacing = 8},
                                       {View(shell::Field{c.bind(&State::q), "Ник или @юзернейм"}).padding(Horizontal, 14),
                                        ScrollView(VStack({.spacing = 0}, std::move(rows)))})};
  if (!c->pick) return sheet;
  const core::Person p = *c->pick;
  const auto pickFn = onPick;
  return ZStack({sheet, shell::ConfirmDialog{QStringLiteral("Передать ") + name + QStringLiteral(" → ") + p.name + u'?',
                                             "Передать", [c] { c.set(&State::pick, std::optional<core::Person>()); },
                                             [c, p, pickFn] {
                                               c.set(&State::pick, std::optional<core::Person>());
                                               if (pickFn) pickFn(p.pub);
                                             }}});
}

}  // namespace market
