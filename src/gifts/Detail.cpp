// The gift detail screen: the hero, the giver's message, the table of facts,
// the owner's controls, and every action with its confirmation and toast.
#include <QStringList>

#include "core/AppVm.h"
#include "core/Net.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "gifts/Controls.h"
#include "gifts/Detail.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "ui/Ui.h"

namespace gifts {

using namespace ui;
namespace P = core::P;

core::Rec GiftDetail::shown(const core::Rec& given, const State& s) {
  // The records are compared by content, so a presenter that builds again with an equal record
  // keeps the newer document. Once it gives a different one the comparison fails, and the old
  // `doc` is passed over without anyone having to clear it.
  return s.doc && s.base == given.raw() ? *s.doc : given;
}

QString GiftDetail::itemText(const core::Rec& g) {
  // A gift without "u" gets the number 0 here, while stateQuestion() leaves the number out for
  // such a gift.
  const qint64 n = g.obj(u"u") ? g.obj(u"u")->i64(u"n") : 0;
  return g.str(u"name") + QStringLiteral(" №") + QString::number(n);
}

QString GiftDetail::upgradeQuestion(const core::Rec& g) {
  QString q = QStringLiteral("Улучшить подарок? Модель, фон и узор выпадут случайно");
  // A prepaid upgrade ends the question here, and "up_price" is not read.
  if (g.bool_(u"prepaid")) return q + u'.';
  return q + QStringLiteral(" — спишется ") + core::Fmt::n(g.i64(u"up_price")) + QStringLiteral(" ЦЮ.");
}

QString GiftDetail::stateQuestion(const core::Rec& g) {
  QString q = QStringLiteral("Сдать «") + g.str(u"name");
  if (const auto u = g.obj(u"u")) q += QStringLiteral(" №") + QString::number(u->i64(u"n"));
  return q + QStringLiteral("» государству за ") + core::Fmt::n(g.i64(u"back")) +
         QStringLiteral(" ЦЮ? Подарок уйдёт насовсем.");
}

QString GiftDetail::buyQuestion(const core::Rec& g) {
  return QStringLiteral("Купить «") + itemText(g) + QStringLiteral("» за ") + core::Fmt::n(g.i64(u"sale")) +
         QStringLiteral(" ЦЮ?");
}

namespace {

// The tint button of the lower section.
View gvTint(const QString& text, std::function<void()> action, bool enabled = true) {
  return PlainButton(Text(text)
                         .font(Font::system(16, Weight::Bold))
                         .foreground(P::blue())
                         .frame({.maxWidth = inf})
                         .padding(Insets{14, 0, 14, 0})
                         .background(RoundedRectangle(14).fill(withAlpha(P::blue(), 0.16))),
                     std::move(action))
      .disabled(!enabled);
}

// A transparent spacer of a fixed height.
View gap(double h) { return Rectangle().fill(QColor(Qt::transparent)).frame({.height = h}); }

}  // namespace

// Picks the record to show, reads its facts once, and builds the hero, the lower section, the
// dialogs and the covers from them, so texts and actions agree within one build. The callbacks
// capture values of this build; a change of state reaches them through the next one.
View GiftDetail::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto& screens = shell::registry(c).screens;
  *c->given = gift.raw();
  const core::Rec g = shown(gift, *c);
  const GiftFacts f = GiftFacts::parse(g);
  const std::optional<core::Me> me = vm.me();
  const bool busy = !c->busy.isEmpty();

  // Who holds it: told by the presenter, else (a profile's or a chat's
  // gift, not a market lot) by the document.
  QString oPub = ownerPub, oNick = ownerNick;
  if (oPub.isEmpty() && !own && !f.lot && f.hasOwner) {
    // Key and nick are replaced together, so a name from one source is not joined to the key of
    // another.
    oPub = f.ownerPub;
    oNick = f.ownerNick;
  }

  // The actions get the presenter's record, not `g`: shown() compares `base` with that record, so
  // a newer document has to be stored against it.
  const GvActions act{c, &vm, f.id, gift.raw(), onClose, onChanged};
  const auto close = onClose;
  // Makes a tap action for a key rather than running it. The action closes the detail first and
  // then opens the profile.
  const auto openProfile = [close, &vm](const QString& key) {
    return [close, &vm, key] {
      if (close) close();
      vm.openProfile(key);
    };
  };

  // Giving the same gift: the presenter's shop, else the registry's over this screen.
  const auto giveAgainFn = onGiveAgain;
  const bool shopHere = !onGiveAgain && bool(screens.giftShop);
  // With neither a presenter's shop nor one in the registry the offer is not made at all. This
  // also keeps giveAgain from raising `shop` when no cover is attached to show it.
  const bool mayGive = canGive && (giveAgainFn || shopHere);
  const std::function<void()> giveAgain = [c, giveAgainFn, gid = f.gid] {
    if (giveAgainFn)
      giveAgainFn(gid);
    else
      c.set(&State::shop, true);
  };
  // Takes the present state, not the wanted one: act.hide(true) shows a hidden gift. wear() below
  // works the same way.
  const auto hide = [act, hidden = f.hidden] { act.hide(hidden); };

  // ---- the hero
  GvHeroIn hero{.g = this->g, .doc = f, .own = own, .canGive = mayGive, .ok3d = c->ok3d, .busy = busy};
  // Counts the dialogs laid over the hero inside this screen. The transfer picker and the shop are
  // full-screen covers and are not counted.
  hero.covered = c->confirmUp || c->confirmState || c->confirmBuy || c->sell;
  // Nothing in this body sets the flag back, so after one failure the still picture stays while
  // this state lives.
  hero.on3dFail = [c] { c.set(&State::ok3d, false); };
  hero.onClose = onClose;
  // The button in the lower section is disabled while a request runs; the hero's callback makes
  // the check itself.
  hero.onHide = [hide, busy] {
    if (!busy) hide();
  };
  // Selling, buying, passing on and giving to the state only raise a flag here, and the request
  // waits for a dialog or picker. Hiding, wearing and taking off the market run at once.
  hero.onState = [c] { c.set(&State::confirmState, true); };
  hero.onGiveAgain = giveAgain;
  hero.onXfer = [c] { c.set(&State::xfer, true); };
  hero.onWear = [act, worn = f.worn] { act.wear(worn); };
  hero.onSell = [c] { c.set(&State::sell, true); };
  hero.onUnlist = [act] { act.unlist(); };
  hero.onBuy = [c] { c.set(&State::confirmBuy, true); };

  // ---- the lower section
  std::vector<View> lower;
  // The note is one tap target as a whole, though only the words about the state's price are blue.
  // The clause about upgrading is added only when the gift can be upgraded.
  if (own && !f.upgraded) {
    Txt note = Text("Ты можешь хранить этот подарок в профиле").foreground(P::muted());
    if (f.canUp) note = note + Text(", улучшить его до уникального").foreground(P::muted());
    note = note + Text(" или ").foreground(P::muted()) +
           Text(QStringLiteral("сдать государству за ") + core::Fmt::n(f.back) + QStringLiteral(" ЦЮ")).foreground(P::blue()) +
           Text(".").foreground(P::muted());
    lower.push_back(note.font(Font::system(14.5))
                        .multilineTextAlignment(HGuide::Center)
                        .lineSpacing(3)
                        .padding(Insets{0, 4, 0, 4})
                        .contentShape(Rectangle())
                        .onTap([c, busy] {
                          if (!busy) c.set(&State::confirmState, true);
                        })
                        .id("gvNote"));
  }
  if (!f.msg.isEmpty())
    lower.push_back(Text(f.msg)
                        .font(Font::system(15))
                        .foreground(P::text())
                        .frame({.maxWidth = inf, .alignment = align::leading})
                        .padding(14)
                        .cardBG(16));

  GvInputs in{.own = own, .ownerPub = oPub, .ownerNick = oNick};
  if (me) {
    in.meNick = me->display();
    in.mePub = me->pub;
  }
  in.fromNm = gvSenderName(g);
  if (!f.fromPub.isEmpty()) in.fromTap = openProfile(f.fromPub);
  // The viewer's own key is empty until the account is loaded, and another owner's key is empty
  // when nobody told it; in both cases the owner gets no tap action.
  const QString ownerKey = own ? in.mePub : oPub;
  if (!ownerKey.isEmpty()) in.ownerTap = openProfile(ownerKey);
  lower.push_back(gvTable(gvRows(g, in)).cardBG(16));

  if (!f.upgraded) {
    if (own && f.canUp)
      lower.push_back(gvTint(f.prepaid ? QStringLiteral("Улучшить бесплатно")
                                       : QStringLiteral("Улучшить · ") + core::Fmt::n(f.upPrice) + QStringLiteral(" ЦЮ"),
                             [c] { c.set(&State::confirmUp, true); }, !busy));
    if (!own && mayGive) lower.push_back(gvTint("Подарить такой же", giveAgain));
  }
  if (own)
    lower.push_back(HStack({.spacing = 0},
                           {Text(f.hidden ? "Подарок скрыт из профиля. " : "Подарок виден в профиле. ")
                                .font(Font::system(13))
                                .foreground(P::muted()),
                            PlainButton(Text(f.hidden ? "Показать ›" : "Скрыть ›")
                                            .font(Font::system(13, Weight::Semibold))
                                            .foreground(P::blue()),
                                        hide)
                                .disabled(busy)})
                        .padding(Top, 4));
  lower.push_back(GBtn{"OK", 0, true, onClose});
  // CC BY asks for credit to the author, so this line has to stay as long as the model is used.
  if (f.gid == u"plush")
    lower.push_back(Text("3D-модель «Плюшевая игрушка» — автор: студия Kelvo. Лицензия CC BY 4.0")
                        .font(Font::system(11.5))
                        .foreground(P::dim())
                        .multilineTextAlignment(HGuide::Center));
  lower.push_back(gap(10));

  // The width is known only at layout, so the closure writes it into its own copy of the hero,
  // which is why it is mutable.
  View screen = GeometryReader([hero, lower](Size s) mutable {
    hero.width = s.w;
    return ScrollView(ScrollOpts{.indicators = true},
                      VStack({.spacing = 0},
                             {gvHero(hero), VStack({.spacing = 10}, lower).padding(14)}));
  });

  // ---- the dialogs, centred over the screen, one at a time
  View dialogs;
  // The order of the branches decides which dialog shows if several flags are up. With none up
  // `dialogs` stays an empty view.
  if (c->confirmUp)
    dialogs = shell::ConfirmDialog{upgradeQuestion(g), "Улучшить", [c] { c.set(&State::confirmUp, false); },
                                   [c, act] {
                                     // The flag goes down before the action starts, so the
                                     // question is gone while the request runs and cannot be
                                     // confirmed a second time. The other dialogs keep this order.
                                     c.set(&State::confirmUp, false);
                                     act.upgrade();
                                   }};
  else if (c->confirmState)
    dialogs = shell::ConfirmDialog{stateQuestion(g), "Сдать", [c] { c.set(&State::confirmState, false); },
                                   [c, act, back = f.back] {
                                     c.set(&State::confirmState, false);
                                     act.toState(back);
                                   }};
  else if (c->confirmBuy)
    dialogs = shell::ConfirmDialog{buyQuestion(g), "Купить", [c] { c.set(&State::confirmBuy, false); },
                                   [c, act, sale = f.sale] {
                                     c.set(&State::confirmBuy, false);
                                     // `sale` is captured with the question, so the price sent is
                                     // the one the viewer confirmed: asked about 300, the action
                                     // carries 300 even if the document changes meanwhile.
                                     act.buy(sale);
                                   }};
  else if (c->sell && screens.giftSalePrice)
    dialogs = screens.giftSalePrice(
        f.name + QStringLiteral(" №") + QString::number(f.number), f.sale > 0 ? f.sale : 0,
        [c, act](qint64 price) {
          c.set(&State::sell, false);
          act.list(price);
        },
        [c] { c.set(&State::sell, false); });

  // Later children lie on top, so the dialogs come last. Only the background reaches past the safe
  // area.
  View out = ZStack(align::top, {Rectangle().fill(P::void_()).ignoresSafeArea(), screen, dialogs});
  if (screens.giftTransferPicker)
    // The picker asks "Передать «…» — …?" itself; a confirmed person is
    // the transfer's recipient.
    out = out.fullScreenCover(c.bind(&State::xfer), [c, picker = screens.giftTransferPicker, act, what = f.name] {
      return picker(
          what,
          [c, act](const QString& pub, const QString&) {
            // The picker is closed before the transfer starts, so its progress and toast belong to
            // the detail. Only the key is used; the second argument is ignored.
            c.set(&State::xfer, false);
            act.transfer(pub);
          },
          [c] { c.set(&State::xfer, false); });
    });
  if (shopHere) {
    // The shop opens for the gift's holder, which for an own gift is the viewer. Key and name may
    // be empty when the holder is not known.
    const QString to = own ? in.mePub : oPub;
    const QString name = own ? in.meNick : oNick;
    const auto changed = onChanged;
    out = out.fullScreenCover(c.bind(&State::shop), [c, shopFn = screens.giftShop, to, name, gid = f.gid, changed] {
      // The shop closes only through the first callback; a reported change goes to the presenter
      // and leaves the shop open.
      return shopFn(to, name, gid, [c] { c.set(&State::shop, false); }, [changed] {
        if (changed) changed();
      });
    });
  }
  return out;
}

// Loads the gift under `key` and then hands over to GiftDetail. Until a document is there the
// sheet at the end serves both the waiting and the failure, told apart by whether `failed` is
// empty.
View GiftOpen::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const qint64 gift = id;
  // A presenter that shows nothing for a gone gift closes the screen instead.
  const auto gone = onGone ? onGone : onClose;
  c.task(c->key, [c, &vm, gift, gone]() -> async::Task<void> {
    auto t = loadGift(vm.net(), gift);
    GiftLoad l;
    try {
      l = co_await t;
    } catch (const core::AuthError&) {
      // The session is over, which concerns the whole app, so it is dropped even if this screen
      // has closed since; that is why it comes before the alive check.
      vm.dropSession();
      co_return;
    }
    // The screen may have closed during the wait. Without this check a late answer would write to
    // its state or call the presenter's callback again.
    if (!c.alive()) co_return;
    if (l.item)
      c.set(&State::doc, l.item);
    else if (l.gone) {
      if (gone) gone();
    } else
      c.set(&State::failed, l.failed);
  });
  // Whose gift it is comes from the answer's "mine". No owner is passed, so the detail reads the
  // holder from the document, and a market lot cannot be given again from here.
  if (c->doc)
    return GiftDetail{.g = g, .own = c->doc->bool_(u"mine"), .canGive = !c->doc->has(u"lot"), .onClose = onClose,
                      .gift = *c->doc};
  // Another try moves `key` on, which starts the task above again.
  return shell::FullSheet{"Подарок", onClose, View(),
                          shell::notLoaded(c->failed, shell::retryLoad(c, &State::failed, &State::key), 120)};
}

}  // namespace gifts
