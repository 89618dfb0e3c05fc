// The market of upgraded gifts: model chips with their floor prices, sort
// chips, the own-lots toggle and a two-column grid of lots; a lot opens the
// gift detail of the gifts part.
#include <cmath>

#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "market/Market.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "shell/SvgView.h"
#include "ui/Scroll.h"

namespace market {

using namespace ui;
namespace P = core::P;

QString gmarketPath(const QString& sort, const QString& model, bool mine) {
  QString p = QStringLiteral("/api/mod/gmarket?sort=") + sort;
  if (!model.isEmpty()) p += QStringLiteral("&gid=") + core::pct(model);
  if (mine) p += QStringLiteral("&mine=1");
  return p;
}

qint64 lotPrice(const core::Rec& x) {
  if (auto lot = x.obj(u"lot")) return lot->i64(u"price");
  return x.i64(u"sale");
}

namespace {

// A gift lot is offered by its name and its price: one without either, or
// with a price that is no number, would be drawn as a gift at "0 ЦЮ".
bool offered(const core::Rec& x) {
  if (!x.isStr(u"name") || x.str(u"name").isEmpty()) return false;
  if (auto lot = x.obj(u"lot")) return lot->isInt(u"price");
  return x.isInt(u"sale");
}

// A lot's card in a phone's width: its square, the name, the seller and
// the price.
constexpr double kLotCardEstimate = 240;

// A page of the market as it is shown: the lots offered, the models and
// their floor prices. Made on the pool for a long page.
struct GiftPage {
  QList<core::Rec> lots;
  QList<std::pair<QString, QString>> models;
  QMap<QString, qint64> floors;
  // None for a page without its list of lots: it says nothing of the market.
  static std::optional<GiftPage> of(const core::Rec& d) {
    if (!d.isList(u"items")) return std::nullopt;
    GiftPage p;
    for (const core::Rec& m : d.arr(u"models")) p.models.push_back({m.str(u"id"), m.str(u"name")});
    if (auto f = d.obj(u"floors"))
      for (auto it = f->raw().begin(); it != f->raw().end(); ++it) {
        // A floor that is no number is not shown as one of 0.
        if (!it.value().isDouble()) continue;
        const double v = it.value().toDouble();
        if (std::isfinite(v) && std::abs(v) < 9e15) p.floors.insert(it.key(), qint64(v));
      }
    for (const core::Rec& x : d.arr(u"items"))
      if (offered(x)) p.lots.append(x);
    return p;
  }
};

}  // namespace

View giftUnique(const std::function<View(const core::Rec&, double)>& drawn, const core::Rec& g, double size) {
  if (drawn) return drawn(g, size);
  // Until the gifts part draws it: the backdrop's colours and the serial.
  const core::Rec u = g.obj(u"u").value_or(core::Rec());
  const core::Rec bd = u.obj(u"bd").value_or(core::Rec());
  QColor c1(bd.str(u"c1")), c2(bd.str(u"c2"));
  if (!c1.isValid()) c1 = QColor("#3a4d8f");
  if (!c2.isValid()) c2 = QColor("#0b1030");
  return ZStack({RoundedRectangle(size * 0.22).fill(RadialGradient{{{0, c1}, {1, c2}}, UnitPoint::center(), 0, size * 0.7}),
                 shell::Ico{"gift", size * 0.5, QColor(255, 255, 255, 220)}})
      .frame(size, size);
}

View GiftDetailHost::body(Ctx<>& c) const {
  const auto& detail = shell::registry(c).screens.giftDetail;
  if (detail) return detail(g, own, onClose, onChanged);
  const qint64 n = g.obj(u"u") ? g.obj(u"u")->i64(u"n") : 0;
  return shell::FullSheet{"Подарок", onClose, View(),
                          VStack({.spacing = 14},
                                 {giftUnique(shell::registry(c).screens.giftPictures.unique, g, 180),
                                  Text(g.str(u"name") + QStringLiteral(" №") + QString::number(n))
                                      .font(Font::system(20, Weight::Bold))
                                      .foreground(P::text()),
                                  Text(core::Fmt::n(lotPrice(g)) + QStringLiteral(" ЦЮ"))
                                      .font(Font::system(16, Weight::Heavy))
                                      .foreground(P::warn()),
                                  Spacer()})
                              .padding(Top, 20)};
}

View GiftMarketBody::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const QString key = c->model + u'|' + c->sort + u'|' + (c->mine ? u'1' : u'0') + u'|' + QString::number(c->tick);
  const QString path = gmarketPath(c->sort, c->model, c->mine);
  c.task(key, [c, &vm, path]() -> async::Task<void> {
    auto why = std::make_shared<QString>();
    // A long page is read and made into its lots on the pool as it arrives.
    auto page = std::make_shared<std::optional<GiftPage>>();
    auto t = vm.callMadeIfLarge(
        path,
        [page](const core::Rec& doc) {
          *page = GiftPage::of(doc);
          return page->has_value();
        },
        [why](const QString& w) { *why = w; });
    std::optional<core::Rec> d = co_await t;
    if (!c.alive()) co_return;
    if (!d || !*page) {
      // The lots shown stay, and the failure is said; with none yet, the
      // page says it in their place.
      shell::tellLoadFailure(vm, c, &State::failed, c->loaded, *why);
      co_return;
    }
    GiftPage& got = **page;
    c.update([&](State& s) {
      s.lots = std::move(got.lots);
      s.models = std::move(got.models);
      s.floors = std::move(got.floors);
      s.loaded = true;
      s.failed.clear();
    });
  });

  // The model chips, built as they scroll in: a market may name thousands
  // of models.
  auto models = std::make_shared<const QList<std::pair<QString, QString>>>(c->models);
  auto floors = std::make_shared<const QMap<QString, qint64>>(c->floors);
  const QString chosen = c->model;
  View mchips = chipRow(int(models->size()) + 1, [c, models, floors, chosen](int i) -> View {
    if (i == 0) return MChip{"Все", chosen.isEmpty(), false, [c] { c.set(&State::model, QString()); }};
    const auto& [id, name] = (*models)[i - 1];
    QString text = name;
    if (floors->contains(id)) text += QStringLiteral(" · от ") + core::Fmt::n(floors->value(id));
    const QString mid = id;
    return MChip{text, chosen == id, false, [c, mid] {
                   if (c->model != mid) c.set(&State::model, mid);
                 }};
  });
  static const std::pair<const char*, const char*> sorts[] = {
      {"new", "Новые"}, {"cheap", "Дешевле"}, {"dear", "Дороже"}, {"num", "По номеру"}};
  std::vector<View> schips;
  for (const auto& [k, label] : sorts) {
    const QString sk = QString::fromLatin1(k);
    schips.push_back(MChip{QString::fromUtf8(label), c->sort == sk, true, [c, sk] {
                             if (c->sort != sk) c.set(&State::sort, sk);
                           }});
  }
  schips.push_back(MChip{"Мои лоты", c->mine, true, [c] { c.set(&State::mine, !c->mine); }});

  View content;
  if (!c->loaded && !c->failed.isEmpty()) {
    content = loadFailed(c->failed, [c] {
      c.update([](State& s) {
        s.failed.clear();
        ++s.tick;
      });
    });
  } else if (!c->loaded) {
    content = VStack({Text("Загрузка…").font(Font::system(15)).foreground(P::muted()).padding(Top, 60), Spacer()});
  } else if (c->lots.isEmpty()) {
    content = VStack(
        {VStack({.spacing = 8},
                {shell::Ico{"bag", 52, P::muted()},
                 Text(c->mine ? "У тебя нет лотов" : "Лотов пока нет")
                     .font(Font::system(18, Weight::Bold))
                     .foreground(P::text())
                     .padding(Top, 4),
                 Text(c->mine ? "Выстави улучшенный подарок из своего профиля."
                              : "Улучшенные подарки, которые выставили коллеги, появятся здесь.")
                     .font(Font::system(14))
                     .foreground(P::muted())
                     .multilineTextAlignment(HGuide::Center)})
             .padding(Insets{60, 30, 0, 30}),
         Spacer()});
  } else {
    // Two to a row, built as they scroll in: a market of thousands of lots
    // builds only the cards that show. Cards go by their lot.
    auto lots = std::make_shared<const QList<core::Rec>>(c->lots);
    View grid = LazyStack({.spacing = 10, .columns = 2, .columnSpacing = 10, .estimate = kLotCardEstimate},
                          LazyRows{int(lots->size()), [lots](int i) { return Key((*lots)[i].i64(u"id")); },
                                   [c, lots](int i) {
                                     const core::Rec x = (*lots)[i];
                                     return View(LotCard{x, [c, x] { c.set(&State::open, std::optional<core::Rec>(x)); }});
                                   }});
    content = ScrollView({.refresh = [c]() -> async::Task<void> {
                            c.set(&State::tick, c->tick + 1);
                            co_return;
                          }},
                         grid.padding(Insets{0, 14, 8, 14}))
                  // Another model, sort or own-lots switch starts the list at its top.
                  .id(QStringLiteral("lots|") + c->model + u'|' + c->sort + u'|' + (c->mine ? u'1' : u'0'));
  }

  return VStack({.spacing = 0}, {mchips.padding(Bottom, 8),
                                 chipRow(std::move(schips)).padding(Bottom, 10), content})
      .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
      .fullScreenCover<core::Rec>(c.bind(&State::open), [c](const core::Rec& x) -> View {
        return GiftDetailHost{x, x.bool_(u"mine"), [c] { c.set(&State::open, std::optional<core::Rec>()); },
                              [c] { c.set(&State::tick, c->tick + 1); }};
      });
}

View LotCard::body(Ctx<>& c) const {
  QString name = x.str(u"name");
  if (auto u = x.obj(u"u")) name += QStringLiteral(" №") + QString::number(u->i64(u"n"));
  View who = x.bool_(u"mine") ? Text("твой лот").font(Font::system(12)).foreground(P::blue()).lineLimit(1)
                              : Text(x.obj(u"seller") ? x.obj(u"seller")->str(u"nick") : QString())
                                    .font(Font::system(12))
                                    .foreground(P::muted())
                                    .lineLimit(1);
  const core::Rec g = x;
  auto drawn = shell::registry(c).screens.giftPictures.tile;
  return Button(VStack({.spacing = 0},
                       {GeometryReader([drawn, g](Size s) { return giftUnique(drawn, g, s.w); })
                            .aspectRatio(1, ContentMode::Fit),
                        Text(name).font(Font::system(14, Weight::Bold)).foreground(P::text()).lineLimit(1).padding(Top, 8),
                        Text(core::Fmt::n(lotPrice(x)) + QStringLiteral(" ЦЮ"))
                            .font(Font::system(14, Weight::Heavy))
                            .foreground(P::warn()),
                        who})
                    .frame({.maxWidth = inf})
                    .padding(8)
                    .background(RoundedRectangle(18).fill(P::card()))
                    .contentShape(RoundedRectangle(18)),
                action)
      .hoverFill(RoundedRectangle(18));
}

}  // namespace market
