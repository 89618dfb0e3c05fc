/*
 * Builds the gift shop sheet: a large picture of the selected gift, the catalogue grid, the
 * message and options, and the button that pays. A task seeds the selection and balance and then
 * loads through ShopActions; until the state holds a catalogue, body() shows the not-loaded view
 * with its retry instead. After that each build derives the gift, the sum and the button's label
 * from the state, so a press on a tile only changes the selection. Sending is left to ShopActions,
 * which gets the recipient and the caller's callbacks.
 */
#include "gifts/Shop.h"

#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "gifts/Controls.h"
#include "gifts/Gift3D.h"
#include "gifts/Pictures.h"
#include "shell/Forms.h"
#include "ui/Scroll.h"
#include "ui/Ui.h"

namespace gifts {

using namespace ui;
namespace P = core::P;

namespace {

// A catalogue tile: its picture, a line of name and a line of price in its
// padding.
constexpr double kTileEstimate = 110;

// A sold-out tile is dimmed and shows no price but can still be pressed, so its gift can be looked
// at; the send button is what refuses it. The ring is stroked in a transparent colour when not
// chosen, and takes no hits that belong to the button.
View tile(const GiftsRef& g, const ShopItem& it, bool chosen, std::function<void()> pick) {
  const bool sold = it.soldout;
  return PlainButton(
      VStack({.spacing = 2},
             {
                 View(GiftArt{.g = g, .gid = it.id, .size = 54}).opacity(sold ? 0.35 : 1),
                 Text(it.name).font(Font::system(12)).foreground(P::text()).lineLimit(1),
                 sold ? Text(QStringLiteral("распродан")).font(Font::system(12, Weight::Semibold)).foreground(P::red())
                      : Text(core::Fmt::n(it.price) + QStringLiteral(" ЦЮ"))
                            .font(Font::system(12, Weight::Semibold))
                            .foreground(P::muted()),
             })
          .frame({.maxWidth = inf})
          .padding(Vertical, 10)
          .background(RoundedRectangle(16).fill(P::card()))
          .overlay(RoundedRectangle(16).stroke(chosen ? P::blue() : QColor(Qt::transparent), 2).allowsHitTesting(false))
          .contentShape(RoundedRectangle(16)),
      std::move(pick));
}

}  // namespace

// An unknown or outdated selection falls back to the first gift, and an empty catalogue gives a
// default item. Of two entries with the same id the first is returned.
ShopItem GiftShop::shown(const QList<ShopItem>& cat, const QString& sel) {
  for (const auto& it : cat)
    if (it.id == sel) return it;
  return cat.isEmpty() ? ShopItem() : cat.front();
}

// The upgrade counts only for a limited gift. With a price of 100 and an upgrade of 25, a limited
// gift with the switch on costs 125; an unlimited one stays at 100 even if the switch was left on
// from another gift.
qint64 GiftShop::total(const ShopItem& item, bool up) { return item.price + (item.limited() && up ? item.upPrice : 0); }

// Letter case is ignored. While the own key is unknown it is empty, so only an empty recipient
// counts as oneself.
bool GiftShop::toSelf(const QString& to, const QString& ownPub) { return to.toLower() == ownPub.toLower(); }

// Counts graphemes, so a character built from several code points is not split at the limit; a
// negative limit is treated as 0.
QString GiftShop::cut(const QString& typed, int len) { return core::firstGraphemes(typed, std::max(0, len)); }

View GiftShop::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto& me = vm.me.get();
  const bool self = toSelf(to, me ? me->pub : QString());
  const ShopActions act{c, &vm, g};

  // The selection and balance are set before the load starts. The balance is the one known when
  // the task was made, or 0 without an account.
  c.task([act, init = initial, bal = me ? me->balance : qint64(0)]() -> async::Task<void> {
    act.c.set(&State::sel, init.isEmpty() ? QStringLiteral("star") : init);
    act.c.set(&State::balance, bal);
    auto t = act.load();
    co_await t;
  });

  const QString title = self ? QStringLiteral("Подарок себе") : QStringLiteral("Подарок для ") + name;
  // Covers both a load still running and one that failed. The retry clears the old failure before
  // it loads again.
  if (c->cat.isEmpty()) {
    return shell::FullSheet{title, onClose, View(), shell::notLoaded(c->failed, [c, act] {
                                                       c.set(&State::failed, QString());
                                                       auto t = async::spawn([act]() -> async::Task<void> {
                                                         auto l = act.load();
                                                         co_await l;
                                                       });
                                                     }, 60)};
  }

  // From here on the gift is the one shown() resolved, which may differ from the stored selection.
  // The grid marks its tile by gid for the same reason, so the fallback gift is highlighted too.
  const ShopItem item = shown(c->cat, c->sel);
  const QString gid = item.id;
  const bool lim = item.limited();
  const bool sold = item.soldout;
  const qint64 sum = total(item, c->up);
  // Busy blocks a second press while a request runs; the label below ignores it and keeps its
  // wording.
  const bool can = c->balance >= sum && !sold && !c->busy;
  const QString tier = item.tier;

  std::vector<View> items;
  // The hero: the live model of the gift while it works, else its still picture.
  View hero = c->live && g ? View(Gift3D{.g = g, .gid = gid, .still = 116, .onFail = [c] { c.set(&State::live, false); }})
                                 .frame(128, 128)
                                 .id("gift3d")
                           : View(GiftArt{.g = g, .gid = gid, .size = 116}).frame(128, 128);
  items.push_back(ZStack({
                             RoundedRectangle(30).fill(withAlpha(g ? g->store.color(gid) : P::blue(), 0.16)),
                             hero,
                         })
                      .frame(150, 150));
  items.push_back(Text(item.name).font(Font::system(20, Weight::Bold)).foreground(P::text()));

  Txt edition = !lim ? Text(QStringLiteral("без ограничения по тиражу")).foreground(P::muted())
                : sold ? Text(QStringLiteral("распродан")).foreground(P::red())
                       : Text(QStringLiteral("осталось ") + QString::number(item.left) + QStringLiteral(" из ") +
                              QString::number(item.limit))
                             .foreground(P::muted());
  items.push_back(HStack({.spacing = 8, .align = VGuide::Center},
                         {GiftChip{tierNames().value(tier), tierColor(tier)}, View(edition).font(Font::system(13))}));

  // The catalogue, three to a row, built as it scrolls in (a shop of
  // thousands builds only the tiles that show); a short last row keeps
  // its tiles the width of the others. Tiles go by their place: a list
  // may name one gift twice.
  auto cat = std::make_shared<const QList<ShopItem>>(c->cat);
  items.push_back(LazyStack({.spacing = 8, .columns = 3, .columnSpacing = 8, .estimate = kTileEstimate},
                            LazyRows{int(cat->size()), [](int i) { return Key(i); },
                                     [cat, g = g, gid, c](int i) {
                                       const ShopItem& it = (*cat)[i];
                                       // Copied so that the press handler owns its id instead of
                                       // referring into the list.
                                       const QString id = it.id;
                                       return tile(g, it, id == gid, [c, id] { c.set(&State::sel, id); });
                                     }}));

  // The limit is read at each edit, so a changed msgLen applies from the next edit on; text
  // already entered is not cut again.
  Binding<QString> msg([c] { return c->text; }, [c](QString s) { c.set(&State::text, cut(s, c->msgLen)); });
  items.push_back(shell::Field{.text = msg, .hint = QStringLiteral("Подпись (до ") + QString::number(c->msgLen) + QStringLiteral(" символов)")});
  // Hiding the sender is offered only when the gift goes to someone else.
  if (!self) items.push_back(ToggleRow{QStringLiteral("Скрыть отправителя"), c.bind(&State::anon)});
  if (lim)
    items.push_back(ToggleRow{QStringLiteral("Сразу оплатить улучшение · +") + core::Fmt::n(item.upPrice) +
                                  QStringLiteral(" ЦЮ"),
                              c.bind(&State::up)});
  items.push_back(Text(QStringLiteral("На счёте: ") + core::Fmt::n(c->balance) + QStringLiteral(" ЦЮ"))
                      .font(Font::system(13))
                      .foreground(P::muted()));

  // Sold out wins over the balance. With a sum of 125 and a balance of 100 the label names the
  // missing 25.
  const QString label = sold                  ? QStringLiteral("Распродан")
                        : c->balance >= sum ? QStringLiteral("Подарить за ") + core::Fmt::n(sum) + QStringLiteral(" ЦЮ")
                                            : QStringLiteral("Не хватает ") + core::Fmt::n(sum - c->balance) +
                                                  QStringLiteral(" ЦЮ");
  const auto send = [act, to = to, self, done = onDone, close = onClose] { act.send(to, self, done, close); };
  items.push_back(GBtn{label, 0, can, send});
  items.push_back(EmptyView().frame({.height = 24}));

  return shell::FullSheet{title, onClose, View(),
                          ScrollView(VStack({.spacing = 12}, std::move(items)).padding(Horizontal, 14))};
}

}  // namespace gifts
