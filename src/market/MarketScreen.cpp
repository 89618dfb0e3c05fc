// The market tab: the balance, the type chips with their counts, and the
// mixed market or the upgraded-gift market under them; the two shops cover
// it on the mixed market's request.
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "async/Clock.h"
#include "ui/SlicedFill.h"
#include "market/Market.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "shell/SvgView.h"

namespace market {

using namespace ui;
namespace P = core::P;

// Draws the market tab and loads what it shows. The screen keeps the chosen type, the counts and a
// fallback balance, and passes the type down to the mixed market. That view requests a page of
// lots, has the answer made into rows, and hands the counts back up through a callback, which
// relabels the chips. A tap on a row puts the raw lot into state and so opens the detail cover for
// its type; a change made there bumps a tick that is part of the load's key, and the list is
// fetched again.
QMap<QString, qint64> countsOf(const core::Rec& doc) {
  QMap<QString, qint64> out;
  if (auto o = doc.obj(u"counts"))
    for (auto it = o->raw().begin(); it != o->raw().end(); ++it) {
      const QJsonValue v = it.value();
      double d = v.isDouble() ? v.toDouble() : 0;
      // Checked before the cast below, because turning a non-finite or too large double into
      // qint64 is undefined. The limit of 9e15 lies just under 2^53, so a whole count that passes
      // is held exactly. A bad value becomes 0 and its key stays in the map.
      if (!std::isfinite(d) || std::abs(d) > 9e15) d = 0;
      out.insert(it.key(), qint64(d));
    }
  return out;
}

// An empty map means no counts have come, so the label stands alone instead of claiming zero. With
// counts gift 3 and num 2, "all" reads "Все · 5", "gift" reads "Подарки · 3", and "uname", which
// has no entry, reads "Юзернеймы · 0".
QString MarketScreen::chipText(const QString& key, const QString& label, const QMap<QString, qint64>& counts) {
  if (counts.isEmpty()) return label;
  qint64 n = 0;
  if (key == u"all") {
    for (qint64 v : counts) n += v;
  } else {
    n = counts.value(key, 0);
  }
  return label + QStringLiteral(" · ") + QString::number(n);
}

View MarketScreen::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  c.task([c, &vm]() -> async::Task<void> {
    // The mixed market also delivers counts through its callback, so once some are there this
    // request is left out.
    if (!c->counts.isEmpty()) co_return;
    auto t = vm.call(QStringLiteral("/api/mod/market?type=none"));
    std::optional<core::Rec> d = co_await t;
    // A failed call is silent here: the chips keep their bare labels and the balance stays as it
    // was.
    if (!d) co_return;
    const auto counts = countsOf(*d);
    // A balance that is no number is not shown as no money.
    const std::optional<qint64> bal = d->isInt(u"balance") ? std::optional(d->i64(u"balance")) : std::nullopt;
    c.update([&](State& s) {
      s.counts = counts;
      s.balance = bal;
    });
  });

  // The signed-in profile's balance wins; the one fetched above serves while there is no profile.
  // With neither, the pill is left out of the header.
  const std::optional<qint64> balance = vm.me() ? std::optional(vm.me()->balance) : c->balance;
  std::vector<View> head;
  if (!embedded) head.push_back(Text("Маркет").font(Font::system(28, Weight::Heavy)).foreground(P::text()));
  head.push_back(Spacer());
  if (balance)
    head.push_back(shell::pillBG(HStack({.spacing = 6}, {shell::Ico{"wallet", 18, P::blue()},
                                                         Text(core::Fmt::n(*balance) + QStringLiteral(" ЦЮ"))
                                                             .font(Font::system(14, Weight::Bold))
                                                             .foreground(P::text())})
                                     .padding(Insets{7, 12, 7, 12}),
                                 Capsule()));

  static const std::pair<const char*, const char*> types[] = {
      {"all", "Все"}, {"gift", "Подарки"}, {"num", "Номера"}, {"uname", "Юзернеймы"}};
  std::vector<View> chips;
  for (const auto& [k, label] : types) {
    const QString key = QString::fromLatin1(k);
    chips.push_back(MChip{chipText(key, QString::fromUtf8(label), c->counts), c->type == key, false,
                          [c, key] {
                            // Tapping the chip already chosen changes no state.
                            if (c->type != key) c.set(&State::type, key);
                          }});
  }

  View content;
  if (c->type == u"gift") {
    content = View(GiftMarketBody{}).id(QStringLiteral("gift"));
  } else {
    // The id is the same for "all", "num" and "uname", so moving between those chips keeps one
    // identity and the new type arrives as a plain parameter. The gift market has another id. The
    // last two callbacks raise the flags that the full-screen covers below are bound to, and each
    // shop's close callback lowers its flag again.
    content = View(MixedMarket{c->type,
                               [c](QMap<QString, qint64> m) { c.set(&State::counts, std::move(m)); },
                               [c] { c.set(&State::showUnames, true); },
                               [c] { c.set(&State::showNums, true); }})
                  .id(QStringLiteral("mixed"));
  }

  return VStack({.spacing = 0},
                {HStack(std::move(head)).padding(Insets{12, 16, 12, 16}), chipRow(std::move(chips)).padding(Bottom, 8),
                 content.frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})})
      .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
      .background(Rectangle().fill(P::void_()).ignoresSafeArea())
      .fullScreenCover(c.bind(&State::showUnames),
                       [c] { return View(UnameShop{[c] { c.set(&State::showUnames, false); }}); })
      .fullScreenCover(c.bind(&State::showNums),
                       [c] { return View(AnonShop{[c] { c.set(&State::showNums, false); }}); });
}

// ---- the mixed market ----------------------------------------------------------

QString mixId(const core::Rec& lot) {
  // Asked for every lot of a list as it arrives: two lookups in the lot's
  // text (a long list's lots are not read whole) and one string made to its
  // length.
  const QJsonValue t = lot.value(u"type"), k = lot.value(u"key");
  // A key may come as text or as a number, and both end up as text: type "gift" with key 42 gives
  // "gift:42". Anything else counts as no key and takes the fallback below.
  QString key = k.isString() ? k.toString() : k.isDouble() ? core::toStr(k) : QString();
  if (key.isEmpty()) {
    // A lot without its key is still told apart by what it holds.
    const core::Rec d = lot.obj(u"d").value_or(core::Rec());
    key = d.str(u"num") + u'|' + d.str(u"name") + u'|' + d.str(u"id");
  }
  const QString type = t.isString() ? t.toString() : QString();
  QString id;
  // The extra one is for the colon, so the two appends need no further allocation.
  id.reserve(type.size() + 1 + key.size());
  id.append(type).append(u':').append(key);
  return id;
}

// Fills a row without checking the lot; read() is the gate before it. A lot without "d" gets an
// empty record here, so the lookups below still have something to ask.
MixLot MixLot::of(const core::Rec& lot) {
  MixLot m;
  m.id = mixId(lot);
  m.type = lot.str(u"type");
  m.tier = tierOf(lot);
  m.d = lot.obj(u"d").value_or(core::Rec());
  if (m.type == u"gift") {
    const auto u = m.d.obj(u"u");
    // A gift is titled by its name and serial number, as in "Name №7"; without the "u" object the
    // number falls back to 0.
    m.title = m.d.str(u"name") + QStringLiteral(" №") + QString::number(u ? u->i64(u"n") : 0);
  } else {
    // A number shows its formatted text. Any type other than gift and num is titled by "name",
    // which matches the choice read() makes when it checks the field.
    m.title = m.d.str(m.type == u"num" ? u"fmt" : u"name");
  }
  m.price = lot.i64(u"price");
  m.mine = lot.bool_(u"mine");
  if (const auto seller = m.d.obj(u"seller")) m.seller = seller->str(u"nick");
  // The whole record is kept beside the parsed fields, because a tap on the row hands it to the
  // detail cover, which parses it anew for its own type.
  m.lot = lot;
  return m;
}

// Lets a lot through if it has a whole-number price, a text type, an object "d" and a title that
// is not empty; otherwise the result is empty and MixPage::of leaves the lot out. An unknown type
// passes if it has a name, and is then drawn and opened as a username.
std::optional<MixLot> MixLot::read(const core::Rec& lot) {
  if (!lot.isInt(u"price") || !lot.isStr(u"type")) return std::nullopt;
  const std::optional<core::Rec> d = lot.obj(u"d");
  if (!d) return std::nullopt;
  const QString type = lot.str(u"type");
  const QStringView named = type == u"num" ? u"fmt" : u"name";
  if (!d->isStr(named) || d->str(named).isEmpty()) return std::nullopt;
  return of(lot);
}

// The page is empty only when "items" is not a list, which the loader treats as a failed load. An
// empty list is a valid page and leads to the "no lots" text. Lots that read() refuses are dropped
// one by one: of 20 items with 2 unreadable, 18 rows remain.
std::optional<MixPage> MixPage::of(const core::Rec& doc) {
  if (!doc.isList(u"items")) return std::nullopt;
  const QList<core::Rec> items = doc.arr(u"items");
  // Shared, because the lazy list's closures keep their own hold on the rows. A reload that puts a
  // new vector into state leaves the old one whole for rows still being built from it.
  auto lots = std::make_shared<std::vector<MixLot>>();
  lots->reserve(std::size_t(items.size()));
  for (const core::Rec& l : items)
    if (auto m = MixLot::read(l)) lots->push_back(std::move(*m));
  const QString cur = doc.str(u"cur");
  return MixPage{std::move(lots), countsOf(doc), cur.isEmpty() ? QStringLiteral("ЦЮ") : cur};
}

View loadFailed(const QString& why, std::function<void()> retry) {
  return VStack({shell::loadFailed(why, std::move(retry)).padding(Insets{60, 24, 0, 24}), Spacer()});
}

// The query is the one part the user types, so it alone is percent-encoded. Type "num", sort
// "cheap", own lots and the query 77 give "/api/mod/market?type=num&sort=cheap&mine=1&q=77"; the
// last two parts are left out when unset.
QString mixPath(const QString& type, const QString& sort, bool mine, const QString& query) {
  QString p = QStringLiteral("/api/mod/market?type=") + type + QStringLiteral("&sort=") + sort;
  if (mine) p += QStringLiteral("&mine=1");
  if (!query.isEmpty()) p += QStringLiteral("&q=") + core::pct(query);
  return p;
}

// Turns a lot into the item the number's detail view takes. Price, tier and ownership are set
// after the parse, so the lot's values replace whatever the inner record gave.
AnonItem anonOfLot(const core::Rec& lot) {
  AnonItem a = AnonItem::parse(lot.obj(u"d").value_or(core::Rec()));
  a.sale = lot.i64(u"price");
  a.tier = tierOf(lot);
  a.mine = lot.bool_(u"mine");
  return a;
}

// The same for a username, and also the path for any lot that is neither a gift nor a number.
UnameItem unameOfLot(const core::Rec& lot) {
  UnameItem u = UnameItem::parse(lot.obj(u"d").value_or(core::Rec()));
  u.sale = lot.i64(u"price");
  u.tier = tierOf(lot);
  u.mine = lot.bool_(u"mine");
  return u;
}

View MixedMarket::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  c.observe(*c->anon);
  // The coroutine below takes this copy of the shared pointer, so the store lives until its load
  // is done. The same store is later given to the number's detail cover.
  const auto anon = c->anon;
  c.task([anon, &vm]() -> async::Task<void> {
    auto t = anon->load(vm);
    co_await t;
  });
  // All that shapes the request goes into the key, so a change of type, sort, filter or query
  // starts another load. The tick is there for a repeat of the same request: "num|new|false|77|0"
  // becomes "num|new|false|77|1".
  const QString key = type + u'|' + c->sort + u'|' + (c->mine ? "true" : "false") + u'|' + c->query + u'|' +
                      QString::number(c->tick);
  const QString path = mixPath(type, c->sort, c->mine, c->query);
  const bool wait = !c->query.isEmpty();
  // Copied out of the view so that the coroutine, which runs on after this body returns, does not
  // reach through "this".
  auto onCountsFn = onCounts;
  c.task(key, [c, &vm, path, wait, onCountsFn]() -> async::Task<void> {
    // Each letter typed changes the key, so a load with a query first waits 300 ms and quick
    // typing does not send a request per letter. A sleep that reports false ends the load before
    // anything is sent. Without a query the request goes out at once.
    if (wait) {
      const bool ok = co_await async::sleep(300);
      if (!ok) co_return;
    }
    // Held by shared pointers because the call's callbacks write the reason and the page, and this
    // coroutine reads them after the wait.
    auto why = std::make_shared<QString>();
    // The lots are read and made into rows on the pool as the answer arrives.
    auto page = std::make_shared<std::optional<MixPage>>();
    auto t = vm.callMade(
        path,
        [page](const core::Rec& doc) {
          *page = MixPage::of(doc);
          return page->has_value();
        },
        [why](const QString& w) { *why = w; });
    std::optional<core::Rec> d = co_await t;
    // The view may have gone while the answer was on its way, so this comes before any use of its
    // state.
    if (!c.alive()) co_return;
    // Both are checked: an answer can arrive and still hold no list of items, and then there is no
    // page to take.
    if (!d || !*page) {
      // The lots shown stay, and the failure is said; with none yet, the
      // page says it in their place.
      shell::tellLoadFailure(vm, c, &State::failed, c->loaded, *why);
      co_return;
    }
    MixPage& got = **page;
    // Taken out of the page first, since the parent gets the counts after this view has stored its
    // rows. The parent's callback then changes the parent's own state.
    auto counts = std::move(got.counts);
    c.update([&](State& s) {
      s.lots = std::move(got.lots);
      s.cur = std::move(got.cur);
      s.loaded = true;
      s.failed.clear();
    });
    if (onCountsFn) onCountsFn(std::move(counts));
  });

  // Search bar.
  std::vector<View> bar{shell::Ico{"search", 16, P::muted()},
                        TextField(c.bind(&State::query),
                                  {.hint = "Поиск", .font = Font::system(15), .color = P::text(), .tint = P::blue(),
                                   .hintColor = P::muted()})
                            .frame({.maxWidth = inf})};
  if (!c->query.isEmpty())
    bar.push_back(Button(shell::Ico{"close", 14, P::muted()}, [c] { c.set(&State::query, QString()); }));
  View search = HStack({.spacing = 8}, std::move(bar))
                    .padding(Insets{9, 12, 9, 12})
                    .background(shell::keptFillOver(Capsule(), P::card()))
                    .padding(Horizontal, 14)
                    .padding(Bottom, 8);

  static const std::pair<const char*, const char*> sorts[] = {
      {"new", "Новые"}, {"cheap", "Дешевле"}, {"dear", "Дороже"}, {"rare", "По редкости"}};
  std::vector<View> chips;
  for (const auto& [k, label] : sorts) {
    const QString sk = QString::fromLatin1(k);
    chips.push_back(MChip{QString::fromUtf8(label), c->sort == sk, true, [c, sk] {
                            if (c->sort != sk) c.set(&State::sort, sk);
                          }});
  }
  // A switch, not a choice: it combines with whichever sort is set, and a second tap turns it off.
  chips.push_back(MChip{"Мои лоты", c->mine, true, [c] { c.set(&State::mine, !c->mine); }});
  // These chips are never drawn as chosen, since they filter nothing: they call the parent, which
  // opens the shop over the tab.
  if (type == u"uname") chips.push_back(MChip{"Мои юзернеймы", false, true, onUnames});
  if (type == u"num") chips.push_back(MChip{"Мои номера", false, true, onNums});

  View content;
  // The order of these branches matters. The failure takes the whole page only before the first
  // good load; after that "loaded" stays true, so a reload or a later failure leaves the rows in
  // place.
  if (!c->loaded && !c->failed.isEmpty()) {
    content = loadFailed(c->failed, [c] {
      c.update([](State& s) {
        // Clearing the reason brings the loading text back, and the new tick changes the task's
        // key, which starts the load again.
        s.failed.clear();
        ++s.tick;
      });
    });
  } else if (!c->loaded) {
    content = VStack({Text("Загрузка…").font(Font::system(15)).foreground(P::muted()).padding(Top, 60), Spacer()});
  } else if (c->lots->empty()) {
    // The own-lots filter is asked first, so with both it and a query set, an empty list says that
    // you have no lots.
    const QString title = c->mine            ? QStringLiteral("У тебя нет лотов")
                          : c->query.isEmpty() ? QStringLiteral("Лотов пока нет")
                                               : QStringLiteral("Ничего не нашли");
    content = VStack({VStack({.spacing = 8},
                             {shell::Ico{"bag", 52, P::muted()},
                              Text(title).font(Font::system(18, Weight::Bold)).foreground(P::text()).padding(Top, 4),
                              Text("Выставить можно улучшенный подарок, анонимный номер или NFT-юзернейм.")
                                  .font(Font::system(14))
                                  .foreground(P::muted())
                                  .multilineTextAlignment(HGuide::Center)})
                          .padding(Insets{50, 30, 0, 30}),
                      Spacer()});
  } else {
    const QString cur = c->cur;
    // The refresh only bumps the tick and ends at once; the reload itself runs in the keyed task
    // above.
    content = ScrollView({.refresh = [c]() -> async::Task<void> {
                            c.set(&State::tick, c->tick + 1);
                            co_return;
                          }},
                         LazyStack({.spacing = 8, .estimate = 66},
                                   LazyRows{int(c->lots->size()),
                                            [lots = c->lots](int i) { return Key(lots->at(std::size_t(i)).id); },
                                            [c, cur, lots = c->lots](int i) {
                                              // A reference into the shared vector, good while the
                                              // row is built. The tap closure copies the raw lot,
                                              // as it may run long after.
                                              const MixLot& l = lots->at(std::size_t(i));
                                              return View(MixRow{l, cur, [c, lot = l.lot] {
                                                                   c.set(&State::open, std::optional<core::Rec>(lot));
                                                                 }});
                                            }})
                             .padding(Insets{0, 14, 8, 14}))
                  // Another sort, filter or query starts the list at its top.
                  .id(QStringLiteral("lots|") + c->sort + u'|' + (c->mine ? u'1' : u'0') + u'|' + c->query);
  }

  const QString type_ = type;
  const auto anonStore = c->anon;
  return VStack({.spacing = 0}, {search, chipRow(std::move(chips)).padding(Bottom, 10), content})
      .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
      .fullScreenCover<core::Rec>(c.bind(&State::open), [c, anonStore](const core::Rec& l) -> View {
        // Emptying the optional takes the cover down. The "changed" callback beside it reloads the
        // list underneath and does not close anything itself.
        auto close = [c] { c.set(&State::open, std::optional<core::Rec>()); };
        auto changed = [c] { c.set(&State::tick, c->tick + 1); };
        const QString t = l.str(u"type");
        if (t == u"gift") {
          // A gift's detail takes the inner record and the "mine" flag inside it, while the two
          // other kinds are built from the whole lot.
          const core::Rec d = l.obj(u"d").value_or(core::Rec());
          return View(GiftDetailHost{d, d.bool_(u"mine"), close, changed});
        }
        if (t == u"num") return View(AnonLot{anonStore, anonOfLot(l), close, changed});
        return View(UnameLot{unameOfLot(l), close, changed});
      });
}

View MixRow::body(Ctx<>& c) const {
  // One shape for the ground, the tap area and the hover fill, so the three keep the same outline.
  static const Shape rowShape = RoundedRectangle(16);
  View item;
  if (l.type == u"gift") {
    item = HStack({.spacing = 12},
                  {giftUnique(shell::registry(c).screens.giftPictures.tile, l.d, 46).frame(46, 46),
                   VStack({.spacing = 3, .align = HGuide::Leading},
                          {Text(l.title).font(Font::system(15, Weight::Bold)).foreground(P::text()).lineLimit(1),
                           tierChip(l.tier)})});
  } else if (l.type == u"num") {
    item = VStack({.spacing = 3, .align = HGuide::Leading}, {AnonText{l.title, l.tier, 16}, tierChip(l.tier)});
  } else {
    item = VStack({.spacing = 3, .align = HGuide::Leading}, {UnameText{l.title, l.tier, 16}, tierChip(l.tier)});
  }
  // An own lot says so in the place where the seller's nick stands on the others.
  View who = l.mine ? Text("твой лот").font(Font::system(12)).foreground(P::blue()).lineLimit(1)
                    : Text(l.seller).font(Font::system(12)).foreground(P::muted()).lineLimit(1);
  return Button(HStack({.spacing = 12},
                       {item, Spacer(6),
                        VStack({.spacing = 2, .align = HGuide::Trailing},
                               {Text(core::Fmt::n(l.price) + u' ' + cur)
                                    .font(Font::system(15, Weight::Heavy))
                                    .foreground(P::warn())
                                    .lineLimit(1),
                                who})})
                    .padding(Insets{10, 12, 10, 12})
                    .background(ui::filledGround(rowShape, P::card()))
                    .contentShape(rowShape),
                action)
      .hoverFill(rowShape);
}

}  // namespace market
