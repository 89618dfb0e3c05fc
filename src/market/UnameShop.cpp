// The username claim shop: a name checked with the service as it is typed,
// claimed after a confirmation, and the user's own collectible usernames.
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Trim.h"
#include "core/Pct.h"
#include "async/Clock.h"
#include "market/Market.h"
#include "shell/Forms.h"

namespace market {

using namespace ui;
namespace P = core::P;

// Blanks go from both ends first, then every '@' wherever it stands, so " @va@sya " becomes
// "vasya". Blanks inside the name stay. Input of nothing but blanks and '@' comes back empty,
// which the check below takes as no name at all.
QString cleanName(const QString& typed) {
  qsizetype a = 0, b = typed.size();
  auto blank = [](QChar ch) { return ch == u' ' || ch == u'\t' || ch.category() == QChar::Separator_Space; };
  while (a < b && blank(typed[a])) ++a;
  while (b > a && blank(typed[b - 1])) --b;
  QString s = typed.mid(a, b - a);
  s.remove(u'@');
  return s;
}

View UnameShop::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto s = c->s;
  c.observe(*s);
  // Until a document brings a price this is 250, so neither the button nor the confirmation offers
  // a claim for 0.
  const qint64 price = s->intOr(u"price", defaults::kPrice);
  const QString cur = s->cur();
  const QString handle = s->info() ? s->info()->str(u"handle") : QString();
  // True while the user has a plain username that is not yet an NFT; only then do the caption and
  // the placeholder suggest it.
  const bool offer = !handle.isEmpty() && !(s->info() && s->info()->bool_(u"handle_nft"));

  c.task([c, s, &vm]() -> async::Task<void> {
    auto t = s->load(vm);
    co_await t;
    const QString h = s->info() ? s->info()->str(u"handle") : QString();
    // The document is read again here because `handle` and `offer` were worked out before the load
    // finished. The field is filled only while still empty, so that a name typed during the load
    // is not overwritten.
    if (c->text.isEmpty() && !h.isEmpty() && !(s->info() && s->info()->bool_(u"handle_nft")))
      c.set(&State::text, h);
  });

  // The check of what is typed: keyed on the cleaned name, so a new name
  // cancels the check under way, and a cancelled check writes nothing.
  const QString name = cleanName(c->text);
  // The approved name is dropped at once, not when the next check answers; otherwise the button
  // could still claim the previous name while the field shows another.
  c.onChange<QString>(c->text, [c](const QString&, const QString& now) {
    const QString n = cleanName(now);
    c.update([&](State& st) {
      st.okName.clear();
      st.hint = n.isEmpty() ? QString() : QStringLiteral("Проверяю…");
    });
  });
  // The key is the text as typed, the same value the handler above watches. Adding just a space
  // clears `okName` there, and the check has to run again to set it, even though the cleaned name
  // is unchanged.
  c.task(c->text, [c, &vm, name]() -> async::Task<void> {
    if (name.isEmpty()) co_return;
    // Each edit waits 300 ms before asking, so quick typing sends one request for the last text
    // instead of one per letter. A false result ends the task without a request.
    const bool ok = co_await async::sleep(300);
    if (!ok) co_return;
    auto why = std::make_shared<QString>();
    auto t = vm.call(QStringLiteral("/api/mod/uname/check?n=") + core::pct(name), std::nullopt,
                     [why](const QString& w) { *why = w; });
    std::optional<core::Rec> d = co_await t;
    if (d && d->bool_(u"ok")) {
      // The spelling the service returns is kept, not the typed one; the confirmation and the
      // claim both use it.
      const QString got = d->str(u"name");
      const QString tn = tierName(d->str(u"tier"));
      c.update([&](State& st) {
        st.okName = got;
        st.hint = d->bool_(u"own") ? u'@' + got + QStringLiteral(" уже твой. Он станет NFT.")
                                   : u'@' + got + QStringLiteral(" свободно · ") + tn;
      });
    } else {
      // The call's own error text wins. Without one, the answer came but did not approve the name,
      // and the hint says it is taken.
      c.update([&](State& st) {
        st.okName.clear();
        st.hint = why->isEmpty() ? QStringLiteral("Занято") : *why;
      });
    }
  });

  // The balance is 0 until a document tells it, so the button stays off before the first load. A
  // balance equal to the price is enough: 250 pays for 250.
  const bool canClaim = !c->okName.isEmpty() && !s->busy() && s->balance() >= price;
  std::vector<View> card{
      Text(offer ? QStringLiteral("Юзернейм (твой сейчас: @") + handle + u')' : QStringLiteral("Юзернейм"))
          .font(Font::system(13))
          .foreground(P::muted()),
      shell::Field{c.bind(&State::text).filtered([](const QString&, const QString& next) {
                     // Text that is too long is cut, not refused, so a long paste still leaves its
                     // beginning in the field.
                     return std::optional<QString>(core::cutTo(next, 64));
                   }),
                   offer ? handle : QStringLiteral("например, vasya_77")},
      Text(c->hint).font(Font::system(13)).foreground(c->okName.isEmpty() ? P::muted() : P::green()),
      GBtn{QStringLiteral("Заклеймить · ") + core::Fmt::n(price) + u' ' + cur, 0, canClaim,
           [c] { c.set(&State::confirm, true); }}};

  std::vector<View> coll{caption("МОИ ЮЗЕРНЕЙМЫ")};
  if (s->items().isEmpty())
    coll.push_back(Text("Пока нет NFT-юзернеймов").font(Font::system(14)).foreground(P::muted()).padding(Vertical, 6));
  for (const UnameItem& u : s->items()) {
    // A sale price goes before the profile mark: an item that is both on sale and active shows its
    // price.
    View status = u.sale >= 1 ? Text(core::Fmt::n(u.sale) + u' ' + cur).font(Font::system(13, Weight::Semibold)).foreground(P::warn())
                  : u.active  ? Text("в профиле").font(Font::system(13, Weight::Semibold)).foreground(P::muted())
                              : Text("").font(Font::system(13, Weight::Semibold));
    // The press handler outlives this loop, so it holds a copy of the name, not the reference `u`.
    const QString n = u.name;
    coll.push_back(Button(HStack({.spacing = 10}, {UnameText{u.name, u.tier, 16}, tierChip(u.tier), Spacer(6), status})
                              .padding(Insets{11, 14, 11, 14})
                              .cardBG(14)
                              .contentShape(Rectangle()),
                          [c, n] { c.set(&State::detail, std::optional<QString>(n)); })
                       .id(u.name.toLower()));
  }

  View page = ScrollView(
      VStack({.spacing = 14},
             {Text(QStringLiteral("Заклейми свой юзернейм за ") + core::Fmt::n(price) + u' ' + cur +
                   QStringLiteral(", и он станет NFT: его можно продавать на маркете и передавать. Свободное новое "
                                  "имя тоже можно заклеймить."))
                  .font(Font::system(14))
                  .foreground(P::muted())
                  .frame({.maxWidth = inf, .alignment = align::leading}),
              VStack({.spacing = 8, .align = HGuide::Leading}, std::move(card)).padding(14).cardBG(16),
              HStack({Text("На счёте").font(Font::system(15)).foreground(P::muted()), Spacer(),
                      Text(s->balanceText()).font(Font::system(15, Weight::Semibold)).foreground(P::text())})
                  .padding(14)
                  .cardBG(16),
              VStack({.spacing = 8, .align = HGuide::Leading}, std::move(coll)).frame({.maxWidth = inf, .alignment = align::leading})})
          .padding(Insets{0, 14, 24, 14}));

  // A store that never came is no empty collection: the failure, with another try.
  if (!s->info() && !s->failed().isEmpty()) page = shell::notLoaded(s->failed(), [s, &vm] { s->retry(vm); }, 60);
  View sheet = shell::FullSheet{"NFT-юзернеймы", onClose, View(), page};
  View shown = sheet;
  if (c->confirm) {
    // The name is copied while the dialog is built, so the claim sends exactly the name the
    // question showed.
    const QString n = c->okName;
    shown = ZStack({sheet, shell::ConfirmDialog{QStringLiteral("Заклеймить @") + n + QStringLiteral(" за ") +
                                                    core::Fmt::n(price) + u' ' + cur + u'?',
                                                "Заклеймить", [c] { c.set(&State::confirm, false); },
                                                [c, s, &vm, n] {
                                                  c.set(&State::confirm, false);
                                                  (void)async::spawn([c, s, &vm, n]() -> async::Task<void> {
                                                    // If the answer is lost, post() reloads the store
                                                    // and asks this closure: finding the name among the
                                                    // items counts as a successful claim.
                                                    auto t = s->post(vm, QStringLiteral("/api/mod/uname/claim"),
                                                                     QJsonObject{{"name", n}},
                                                                     [s, n] { return s->item(n).has_value(); });
                                                    std::optional<core::Rec> d = co_await t;
                                                    // On a refusal or failure the typed text and the
                                                    // approved name stay, ready for another try.
                                                    if (!d) co_return;
                                                    vm.say(u'@' + n + QStringLiteral(" теперь NFT"));
                                                    // Clearing the field and setting `detail` in one
                                                    // update leaves the form empty and opens the new
                                                    // username's page.
                                                    c.update([&](State& st) {
                                                      st.text.clear();
                                                      st.hint.clear();
                                                      st.okName.clear();
                                                      st.detail = n;
                                                    });
                                                  });
                                                }}});
  }
  // The page is open while `detail` holds a name, set by a row press or a finished claim; closing
  // it empties `detail`. It works on the same store as this screen.
  return shown.fullScreenCover<QString>(c.bind(&State::detail), [c, s](const QString& n) {
    return View(UnameDetail{s, n, [c] { c.set(&State::detail, std::optional<QString>()); }});
  });
}

}  // namespace market
