#include "gifts/Shop.h"

#include <QJsonObject>

#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Graphemes.h"
#include "core/Intent.h"
#include "core/Palette.h"
#include "core/Trim.h"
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

constexpr auto kSend = "/api/mod/gift/send";

View tile(const GiftsRef& g, const core::Rec& it, bool chosen, std::function<void()> pick) {
  const bool sold = it.bool_(u"soldout");
  return PlainButton(
      VStack({.spacing = 2},
             {
                 View(GiftArt{.g = g, .gid = it.str(u"id"), .size = 54}).opacity(sold ? 0.35 : 1),
                 Text(it.str(u"name")).font(Font::system(12)).foreground(P::text()).lineLimit(1),
                 sold ? Text(QStringLiteral("распродан")).font(Font::system(12, Weight::Semibold)).foreground(P::red())
                      : Text(core::Fmt::n(it.i64(u"price")) + QStringLiteral(" ЦЮ"))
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

core::Rec GiftShop::shown(const QList<core::Rec>& cat, const QString& sel) {
  for (const auto& it : cat)
    if (it.str(u"id") == sel) return it;
  return cat.isEmpty() ? core::Rec() : cat.front();
}

qint64 GiftShop::total(const core::Rec& item, bool up) {
  return item.i64(u"price") + (limited(item) && up ? item.i64(u"up_price") : 0);
}

bool GiftShop::toSelf(const QString& to, const QString& ownPub) { return to.toLower() == ownPub.toLower(); }

QString GiftShop::cut(const QString& typed, int len) { return core::firstGraphemes(typed, std::max(0, len)); }

async::Task<void> GiftShop::load(Ctx<State> c, core::AppVm& vm, GiftsRef g) {
  const int seq = c->loads + 1;
  c.set(&State::loads, seq);
  auto t = vm.call(QStringLiteral("/api/mod/gifts"));
  std::optional<core::Rec> r = co_await t;
  if (!r || c->loads != seq) co_return;
  QList<core::Rec> cat = r->arr(u"items");
  c.set(&State::balance, r->i64(u"balance"));
  const QString pack = r->str(u"pack");
  if (g && !pack.isEmpty() && pack != g->store.ver()) g->store.sync();
  // A negative length would cut nothing away; none is kept instead.
  c.set(&State::msgLen, r->has(u"msg_len") ? std::max<int>(0, int(std::clamp<qint64>(r->int_(u"msg_len"), -1, 1 << 20)))
                                           : kDefaultMsgLen);
  c.set(&State::text, cut(c->text, c->msgLen));
  // What is sent is what is shown: with no gift of that id in the list, the
  // first one shown is the choice.
  if (!cat.isEmpty()) {
    bool found = false;
    for (const auto& it : cat) found = found || it.str(u"id") == c->sel;
    if (!found) c.set(&State::sel, cat.front().str(u"id"));
  }
  c.set(&State::cat, std::move(cat));
}

View GiftShop::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto& me = vm.me.get();
  const bool self = toSelf(to, me ? me->pub : QString());
  GiftsRef gifts = g;

  c.task([c, &vm, gifts, init = initial, bal = me ? me->balance : qint64(0)]() -> async::Task<void> {
    c.set(&State::sel, init.isEmpty() ? QStringLiteral("star") : init);
    c.set(&State::balance, bal);
    auto t = load(c, vm, gifts);
    co_await t;
  });

  const QString title = self ? QStringLiteral("Подарок себе") : QStringLiteral("Подарок для ") + name;
  if (c->cat.isEmpty()) {
    return shell::FullSheet{title, onClose, View(),
                            VStack({
                                Text(QStringLiteral("Загрузка…")).font(Font::system(15)).foreground(P::muted()).padding(Top, 60),
                                Spacer(),
                            })};
  }

  const core::Rec item = shown(c->cat, c->sel);
  const QString gid = item.str(u"id");
  const bool lim = limited(item);
  const bool sold = item.bool_(u"soldout");
  const qint64 sum = total(item, c->up);
  const bool can = c->balance >= sum && !sold && !c->busy;
  const QString tier = item.str(u"tier");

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
  items.push_back(Text(item.str(u"name")).font(Font::system(20, Weight::Bold)).foreground(P::text()));

  Txt edition = !lim ? Text(QStringLiteral("без ограничения по тиражу")).foreground(P::muted())
                : sold ? Text(QStringLiteral("распродан")).foreground(P::red())
                       : Text(QStringLiteral("осталось ") + QString::number(item.int_(u"left")) + QStringLiteral(" из ") +
                              QString::number(item.int_(u"limit")))
                             .foreground(P::muted());
  items.push_back(HStack({.spacing = 8, .align = VGuide::Center},
                         {GiftChip{tierNames().value(tier), tierColor(tier)}, View(edition).font(Font::system(13))}));

  // The catalogue, three to a row; a short last row is filled up so its
  // tiles keep the width of the others.
  std::vector<View> rows;
  for (qsizetype k = 0; k < c->cat.size(); k += 3) {
    std::vector<View> cells;
    for (qsizetype i = k; i < k + 3; ++i) {
      if (i < c->cat.size()) {
        const core::Rec& it = c->cat[i];
        const QString id = it.str(u"id");
        cells.push_back(tile(g, it, id == gid, [c, id] { c.set(&State::sel, id); }).frame({.maxWidth = inf}));
      } else {
        cells.push_back(EmptyView().frame({.maxWidth = inf}));
      }
    }
    rows.push_back(HStack({.spacing = 8, .align = VGuide::Top}, std::move(cells)));
  }
  items.push_back(VStack({.spacing = 8}, std::move(rows)));

  Binding<QString> msg([c] { return c->text; }, [c](QString s) { c.set(&State::text, cut(s, c->msgLen)); });
  items.push_back(shell::Field{.text = msg, .hint = QStringLiteral("Подпись (до ") + QString::number(c->msgLen) + QStringLiteral(" символов)")});
  if (!self) items.push_back(ToggleRow{QStringLiteral("Скрыть отправителя"), c.bind(&State::anon)});
  if (lim)
    items.push_back(ToggleRow{QStringLiteral("Сразу оплатить улучшение · +") + core::Fmt::n(item.i64(u"up_price")) +
                                  QStringLiteral(" ЦЮ"),
                              c.bind(&State::up)});
  items.push_back(Text(QStringLiteral("На счёте: ") + core::Fmt::n(c->balance) + QStringLiteral(" ЦЮ"))
                      .font(Font::system(13))
                      .foreground(P::muted()));

  const QString label = sold                  ? QStringLiteral("Распродан")
                        : c->balance >= sum ? QStringLiteral("Подарить за ") + core::Fmt::n(sum) + QStringLiteral(" ЦЮ")
                                            : QStringLiteral("Не хватает ") + core::Fmt::n(sum - c->balance) +
                                                  QStringLiteral(" ЦЮ");
  auto close = onClose;
  auto done = onDone;
  const QString toKey = to;
  auto send = [c, &vm, gifts, toKey, self, close, done] {
    if (c->busy || c->cat.isEmpty()) return;
    const core::Rec it = shown(c->cat, c->sel);
    if (c->balance < total(it, c->up) || it.bool_(u"soldout")) return;
    c.set(&State::busy, true);
    QJsonObject body{
        {"to", toKey},
        {"gid", it.str(u"id")},
        {"msg", core::trimSpaceTab(c->text)},
        {"anon", c->anon && !self},
        {"upgrade", c->up && limited(it)},
    };
    (void)async::spawn([c, &vm, gifts, body, self, close, done]() -> async::Task<void> {
      // Paid once: the same purchase keeps its request id across the user's
      // tries, and a lost answer brings the shop (and the balance) up to
      // date before another try is offered.
      auto reload = [c, &vm, gifts]() -> async::Task<bool> {
        vm.reloadMe();
        auto t = load(c, vm, gifts);
        co_await t;
        co_return false;
      };
      auto call = vm.callOnce(QString::fromLatin1(kSend), body, [&vm](const QString& e) { vm.say(e); }, reload);
      core::Once o = co_await call;
      c.set(&State::busy, false);
      if (!o.ok()) co_return;
      vm.say(self ? QStringLiteral("Подарок у тебя в профиле") : QStringLiteral("Подарок отправлен"));
      vm.reloadMe();
      if (done) done();
      if (close) close();
    });
  };
  items.push_back(GBtn{label, 0, can, send});
  items.push_back(EmptyView().frame({.height = 24}));

  return shell::FullSheet{title, onClose, View(),
                          ScrollView(VStack({.spacing = 12}, std::move(items)).padding(Horizontal, 14))};
}

}  // namespace gifts
