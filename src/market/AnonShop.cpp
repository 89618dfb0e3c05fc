// Anonymous numbers: the shop (draw a number, the one in the profile, the
// collection, the chances), the reveal of a drawn number, and the market of
// numbers with its filter chips.
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "market/Market.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"
#include "ui/Animate.h"

namespace market {

using namespace ui;
namespace P = core::P;

namespace {

// Draws a number (the shop's button and the reveal's "again"): the drawn
// number, or nothing.
async::Task<std::optional<AnonItem>> draw(std::shared_ptr<AnonVm> s, core::AppVm& vm) {
  auto t = s->post(vm, QStringLiteral("/api/mod/anum/buy"), QJsonObject{});
  std::optional<core::Rec> d = co_await t;
  if (!d) co_return std::nullopt;
  auto item = d->obj(u"item");
  if (!item) co_return std::nullopt;
  co_return AnonItem::read(*item);
}

// The number card of the reveal: it springs in each time a new number shows.
struct RevealCard {
  AnonItem a;
  struct State {
    bool lit = false;
  };
  View body(Ctx<State>& c) const {
    c.onAppear([c] { withAnimation(Animation::spring(550, 0.72), [c] { c.set(&State::lit, true); }); });
    return VStack({.spacing = 10},
                  {View(AnonText{a.fmt, a.tier, 34}).scaleEffect(c->lit ? 1 : 0.55).opacity(c->lit ? 1 : 0),
                   tierChip(a.tier),
                   Text(QStringLiteral("Шанс такого номера: ") + pctText(a.pct)).font(Font::system(14)).foreground(P::muted())})
        .frame({.maxWidth = inf})
        .padding(Insets{28, 14, 28, 14})
        .cardBG(18);
  }
};

}  // namespace

View AnonReveal::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  c.observe(*s);
  const QString key = c->shown.value_or(num);
  const auto it = s->item(key);
  std::vector<View> col;
  if (it) {
    const qint64 price = s->intOr(u"price", defaults::kPrice);
    const bool free = !s->busy();
    const auto st = s;
    col.push_back(View(RevealCard{*it}).id(it->num));
    if (!it->active) {
      const QString n = it->num;
      col.push_back(GBtn{"Сделать основным", 0, free, [st, &vm, n] {
                           (void)async::spawn([st, &vm, n]() -> async::Task<void> {
                             auto t = st->post(vm, QStringLiteral("/api/mod/anum/use"), QJsonObject{{"num", n}});
                             co_await t;
                           });
                         }});
    }
    if (again)
      col.push_back(GBtn{QStringLiteral("Ещё попытка · ") + core::Fmt::n(price) + u' ' + s->cur(), 1,
                         free && s->balance() >= price && price >= 1, [c, st, &vm] {
                           (void)async::spawn([c, st, &vm]() -> async::Task<void> {
                             auto t = draw(st, vm);
                             std::optional<AnonItem> got = co_await t;
                             if (got && !got->num.isEmpty()) c.set(&State::shown, std::optional<QString>(got->num));
                           });
                         }});
    col.push_back(GBtn{"Готово", 1, true, onClose});
  }
  return shell::FullSheet{title, onClose, View(),
                          ScrollView(VStack({.spacing = 14}, std::move(col)).padding(Insets{8, 14, 24, 14}))};
}

// ---- the market of numbers ---------------------------------------------------------

QString anmarketPath(const QString& tier, const QString& sort, bool mine) {
  QString p = QStringLiteral("/api/mod/anmarket?sort=") + sort;
  if (!tier.isEmpty()) p += QStringLiteral("&tier=") + tier;
  if (mine) p += QStringLiteral("&mine=1");
  return p;
}

View AnonChip::body() const {
  return Button(Text(text)
                    .font(Font::system(13, Weight::Semibold))
                    .foreground(on ? QColor(Qt::white) : P::muted())
                    .lineLimit(1)
                    .padding(Insets{7, 12, 7, 12})
                    .background(Capsule().fill(on ? P::blue() : P::card2())),
                action)
      .hoverFill(Capsule());
}

View AnonMarket::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  c.observe(*s);
  const auto st = s;
  // Every load takes a number; an answer older than the one shown is dropped,
  // so a slow load never overwrites a newer list.
  auto load = [c, st, &vm](QString path) -> async::Task<void> {
    quint64 mySeq = 0;
    c.update([&](State& x) { mySeq = ++x.seq; });
    auto t = vm.call(path);
    std::optional<core::Rec> d = co_await t;
    if (!d || !c.alive() || mySeq < c->shownSeq) co_return;
    // A list that is not one says nothing of the market: what is shown stays.
    if (!d->isList(u"items")) {
      vm.say(core::unreadableText());
      co_return;
    }
    QList<AnonItem> rows;
    // A lot is shown by its price: one without a price that is a number is
    // left out, never offered at 0.
    for (const core::Rec& r : d->arr(u"items"))
      if (auto a = AnonItem::read(r); a && r.isInt(u"sale")) rows << std::move(*a);
    c.update([&](State& x) {
      x.rows = rows;
      x.loaded = true;
      x.shownSeq = mySeq;
    });
    if (d->isInt(u"balance")) st->tellBalance(d->i64(u"balance"));
  };
  const QString path = anmarketPath(c->tier, c->sort, c->mine);
  const QString key = c->tier + u'|' + c->sort + u'|' + (c->mine ? u'1' : u'0');
  c.task(key, [load, path]() -> async::Task<void> {
    auto t = load(path);
    co_await t;
  });
  c.task(c->extra, [load, path, c]() -> async::Task<void> {
    if (c->extra == 0) co_return;
    auto t = load(path);
    co_await t;
  });

  static const std::pair<const char*, const char*> tiers[] = {{"", "Все"},          {"myth", "Мифические"},
                                                              {"legend", "Легендарные"}, {"epic", "Эпические"},
                                                              {"rare", "Редкие"},     {"common", "Обычные"}};
  static const std::pair<const char*, const char*> sorts[] = {
      {"new", "Новые"}, {"cheap", "Дешевле"}, {"dear", "Дороже"}, {"rare", "По редкости"}};
  std::vector<View> tchips, schips;
  for (const auto& [k, label] : tiers) {
    const QString id = QString::fromLatin1(k);
    tchips.push_back(AnonChip{QString::fromUtf8(label), c->tier == id, [c, id] { c.set(&State::tier, id); }});
  }
  for (const auto& [k, label] : sorts) {
    const QString id = QString::fromLatin1(k);
    schips.push_back(AnonChip{QString::fromUtf8(label), c->sort == id, [c, id] { c.set(&State::sort, id); }});
  }
  const QString cur = s->cur();
  View list;
  if (!c->rows.isEmpty()) {
    list = ScrollView(LazyVStack({.spacing = 6, .estimate = 50}, c->rows, [](const AnonItem& a) { return a.num; },
                                 [c, cur](const AnonItem& a) {
                                   std::vector<View> price{Text(core::Fmt::n(a.sale) + u' ' + cur)
                                                               .font(Font::system(14, Weight::Bold))
                                                               .foreground(P::warn())};
                                   if (a.mine) price.push_back(Text("твой лот").font(Font::system(11)).foreground(P::muted()));
                                   // The price and the tier keep their width; a long number
                                   // takes the rest and shrinks a little rather than lose digits.
                                   return Button(HStack({.spacing = 10},
                                                        {View(AnonText{a.fmt, a.tier, 16}).minimumScaleFactor(0.7).layoutPriority(1),
                                                         tierChip(a.tier).fixedSize(), Spacer(6),
                                                         VStack({.spacing = 1, .align = HGuide::Trailing}, std::move(price)).fixedSize()})
                                                     .padding(Insets{11, 14, 11, 14})
                                                     .cardBG(14)
                                                     .contentShape(Rectangle()),
                                                 [c, a] { c.set(&State::lot, std::optional<AnonItem>(a)); })
                                       .hoverFill(RoundedRectangle(14));
                                 })
                          .padding(Insets{0, 14, 24, 14}))
               // Another tier, sort or own-lots switch starts the list at its top.
               .id(QStringLiteral("lots|") + c->tier + u'|' + c->sort + u'|' + (c->mine ? u'1' : u'0'));
  } else {
    const QString msg = !c->loaded ? QStringLiteral("Загрузка…")
                        : c->mine  ? QStringLiteral("У тебя нет лотов")
                                   : QStringLiteral("Лотов пока нет");
    list = VStack({Text(msg).font(Font::system(14)).foreground(P::muted()).padding(Top, 40), Spacer()});
  }
  View page = VStack({.spacing = 8},
                     {HStack({Text(QStringLiteral("На счёте: ") + s->balanceText())
                                  .font(Font::system(14))
                                  .foreground(P::muted()),
                              Spacer(), AnonChip{"Мои лоты", c->mine, [c] { c.set(&State::mine, !c->mine); }}})
                          .padding(Horizontal, 14),
                      chipRow(std::move(tchips), 6), chipRow(std::move(schips), 6), list});
  return View(shell::FullSheet{"Маркет номеров", onClose, View(), page})
      .fullScreenCover<AnonItem>(c.bind(&State::lot), [c, st](const AnonItem& a) {
        return View(AnonLot{st, a, [c] { c.set(&State::lot, std::optional<AnonItem>()); },
                            [c] { c.set(&State::extra, c->extra + 1); }});
      });
}

// ---- the shop -----------------------------------------------------------------------

View AnonShop::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto s = c->s;
  c.observe(*s);
  c.task([s, &vm]() -> async::Task<void> {
    auto t = s->load(vm);
    co_await t;
  });
  const bool loaded = bool(s->info());
  const qint64 price = s->intOr(u"price", defaults::kPrice);
  const qint64 balance = s->balance();
  const QString cur = s->cur();
  const QString buyTitle = !loaded            ? QStringLiteral("Загрузка…")
                           : balance < price ? QStringLiteral("Не хватает ") + core::Fmt::n(price - balance) + u' ' + cur
                                             : QStringLiteral("Выбить номер · ") + core::Fmt::n(price) + u' ' + cur;

  std::vector<View> top;
  if (auto a = s->active()) {
    top = {AnonText{a->fmt, a->tier, 32}, tierChip(a->tier),
           Text("показывается в профиле").font(Font::system(13)).foreground(P::dim())};
  } else {
    top = {Text(s->items().isEmpty() ? "У тебя пока нет номеров" : "В профиле номер не выбран")
               .font(Font::system(16))
               .foreground(P::muted())};
  }

  std::vector<View> coll{Text(QStringLiteral("МОИ НОМЕРА · ") + QString::number(s->items().size()))
                             .font(Font::system(12, Weight::Semibold))
                             .foreground(P::muted())
                             .padding(Insets{14, 14, 6, 14})};
  if (s->items().isEmpty())
    coll.push_back(Text("Пока пусто").font(Font::system(14)).foreground(P::dim()).padding(Insets{0, 14, 14, 14}));
  for (const AnonItem& a : s->items()) {
    View status = a.sale >= 1 ? Text(core::Fmt::n(a.sale) + u' ' + cur).font(Font::system(13, Weight::Bold)).foreground(P::warn())
                  : a.active  ? Text("в профиле").font(Font::system(13)).foreground(P::green())
                              : View();
    const QString n = a.num;
    coll.push_back(Button(HStack({.spacing = 10}, {AnonText{a.fmt, a.tier, 16}, tierChip(a.tier), Spacer(6), status,
                                                    shell::Ico{"chv", 14, P::dim()}})
                              .padding(Insets{11, 14, 11, 14})
                              .contentShape(Rectangle()),
                          [c, n] { c.set(&State::detail, std::optional<QString>(n)); })
                       .id(a.num));
  }

  std::vector<View> odds{Text("ШАНСЫ").font(Font::system(12, Weight::Semibold)).foreground(P::muted()).padding(Insets{14, 14, 6, 14})};
  int i = 0;
  for (const core::Rec& o : s->odds()) {
    const QString tier = o.str(u"tier");
    odds.push_back(HStack({.spacing = 10}, {tierChip(tier),
                                            Text(o.str(u"name")).font(Font::system(14)).foreground(P::text()).lineLimit(2),
                                            Spacer(6),
                                            Text(pctText(o.dbl(u"pct"))).font(Font::system(14, Weight::Semibold)).foreground(P::muted())})
                       .padding(Insets{9, 14, 9, 14})
                       .id(i++));
  }

  auto buy = [c, s, &vm] {
    (void)async::spawn([c, s, &vm]() -> async::Task<void> {
      auto t = draw(s, vm);
      std::optional<AnonItem> got = co_await t;
      if (got) c.set(&State::reveal, got);
    });
  };
  View page = ScrollView(
      VStack({.spacing = 14},
             {VStack({.spacing = 10}, std::move(top)).frame({.maxWidth = inf}).padding(Insets{24, 14, 24, 14}).cardBG(18),
              Text(QStringLiteral("Номер начинается с +666 и выпадает случайно. Попытка стоит ") + core::Fmt::n(price) + u' ' +
                   cur +
                   QStringLiteral(". В профиле показывается один номер, остальные лежат в запасе: их можно продать на "
                                  "маркете или передать."))
                  .font(Font::system(14))
                  .foreground(P::muted())
                  .frame({.maxWidth = inf, .alignment = align::leading}),
              GBtn{buyTitle, 0, !s->busy() && loaded && balance >= price && price >= 1, buy},
              GBtn{"Маркет номеров", 1, true, [c] { c.set(&State::market, true); }},
              HStack({Text("На счёте").font(Font::system(15)).foreground(P::muted()), Spacer(),
                      Text(s->balanceText()).font(Font::system(15, Weight::Semibold)).foreground(P::text())})
                  .padding(14)
                  .cardBG(16),
              VStack({.spacing = 0, .align = HGuide::Leading}, std::move(coll))
                  .frame({.maxWidth = inf, .alignment = align::leading})
                  .padding(Bottom, 4)
                  .cardBG(16),
              VStack({.spacing = 0, .align = HGuide::Leading}, std::move(odds))
                  .frame({.maxWidth = inf, .alignment = align::leading})
                  .padding(Bottom, 6)
                  .cardBG(16)})
          .padding(Insets{0, 14, 24, 14}));

  // A store that never came is no empty collection with a draw that waits
  // for ever: the failure, with another try.
  if (!loaded && !s->failed().isEmpty()) page = shell::notLoaded(s->failed(), [s, &vm] { s->retry(vm); }, 60);
  return View(shell::FullSheet{"Анонимные номера", onClose, View(), page})
      .fullScreenCover<AnonItem>(c.bind(&State::reveal),
                                 [c, s](const AnonItem& a) {
                                   return View(AnonReveal{s, a.num, "Новый номер", true,
                                                          [c] { c.set(&State::reveal, std::optional<AnonItem>()); }});
                                 })
      .fullScreenCover<QString>(c.bind(&State::detail),
                                [c, s](const QString& n) {
                                  return View(AnonDetail{s, n, [c] { c.set(&State::detail, std::optional<QString>()); }});
                                })
      .fullScreenCover(c.bind(&State::market), [c, s, &vm] {
        return View(AnonMarket{s, [c, s, &vm] {
                                 c.set(&State::market, false);
                                 (void)async::spawn([s, &vm]() -> async::Task<void> {
                                   auto t = s->load(vm);
                                   co_await t;
                                 });
                               }});
      });
}

}  // namespace market
