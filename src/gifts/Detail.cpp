// The gift detail screen: the hero, the giver's message, the table of facts,
// the owner's controls, and every action with its confirmation and toast.
#include <QStringList>

#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Net.h"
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
  return s.doc && s.base == given.raw() ? *s.doc : given;
}

QString GiftDetail::itemText(const core::Rec& g) {
  const qint64 n = g.obj(u"u") ? g.obj(u"u")->i64(u"n") : 0;
  return g.str(u"name") + QStringLiteral(" №") + QString::number(n);
}

QString GiftDetail::upgradeQuestion(const core::Rec& g) {
  QString q = QStringLiteral("Улучшить подарок? Модель, фон и узор выпадут случайно");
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

using Ctx = ui::Ctx<GiftDetail::State>;

// The gift as the server holds it now: none when it is gone or hidden from
// the viewer. Failures other than "not there" are thrown: nothing can be
// told from them.
async::Task<std::optional<core::Rec>> fetchGift(core::Net& net, qint64 id) {
  try {
    auto t = net.call(QStringLiteral("/api/mod/gift/") + QString::number(id), std::nullopt, std::nullopt, 25);
    core::Rec r = co_await t;
    co_return r.obj(u"item");
  } catch (const core::ApiError& e) {
    if (e.code == 404 && !e.lost) co_return std::nullopt;
    throw;
  }
}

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

struct Runner {
  Ctx c;
  core::AppVm* vm;
  qint64 id;
  QJsonObject base;
  std::function<void()> onClose, onChanged;

  // The common ending of an action that went through.
  void done(const QString& toast) const {
    vm->say(toast);
    vm->reloadMe();
    if (onChanged) onChanged();
    if (onClose) onClose();
  }

  // Sends the action once. While it runs every action is disabled; a lost
  // answer reloads the gift (which also brings the screen up to date) and
  // counts as done when the gift shows it went through.
  void run(GvAction a, std::function<void(const std::optional<core::Rec>& reply)> ok) const {
    if (!c->busy.isEmpty()) return;
    c.set(&GiftDetail::State::busy, a.path);
    const int gen = c->gen;
    const Runner self = *this;
    (void)async::spawn([self, a, ok, gen]() -> async::Task<void> {
      const Runner r = self;
      auto reload = [r, gen, through = a.through]() -> async::Task<bool> {
        auto t = fetchGift(r.vm->net(), r.id);
        std::optional<core::Rec> now = co_await t;
        // The balance may have moved either way.
        r.vm->reloadMe();
        // A newer document (a later action, another gift) is left alone.
        if (now && r.c.alive() && r.c->gen == gen && *r.c->given == r.base)
          r.c.update([&](GiftDetail::State& s) {
            s.doc = *now;
            s.base = r.base;
            s.gen = gen + 1;
          });
        co_return through ? through(now) : false;
      };
      auto call = r.vm->callOnce(a.path, a.body, nullptr, reload);
      core::Once once = co_await call;
      r.c.set(&GiftDetail::State::busy, QString());
      if (!once.ok()) co_return;
      ok(once.rec);
    });
  }
};

}  // namespace

View GiftDetail::body(Ctx& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto& screens = shell::registry(c).screens;
  *c->given = gift.raw();
  const core::Rec g = shown(gift, *c);
  const qint64 id = g.i64(u"id");
  const qint64 sale = g.i64(u"sale");
  const QString gid = g.str(u"gid");
  const std::optional<core::Rec> u = g.obj(u"u");
  const std::optional<core::Rec> from = g.obj(u"from");
  const std::optional<core::Me> me = vm.me();
  const bool busy = !c->busy.isEmpty();

  // Who holds it: told by the presenter, else (a profile's or a chat's
  // gift, not a market lot) by the document.
  QString oPub = ownerPub, oNick = ownerNick;
  if (oPub.isEmpty() && !own && !g.has(u"lot"))
    if (const auto o = g.obj(u"owner")) {
      oPub = o->str(u"pub");
      oNick = o->str(u"nick");
    }

  const Runner run{c, &vm, id, gift.raw(), onClose, onChanged};
  const auto close = onClose;
  const auto openProfile = [close, &vm](const QString& key) {
    return [close, &vm, key] {
      if (close) close();
      vm.openProfile(key);
    };
  };

  // Giving the same gift: the presenter's shop, else the registry's over this screen.
  const auto giveAgainFn = onGiveAgain;
  const bool shopHere = !onGiveAgain && bool(screens.giftShop);
  const bool mayGive = canGive && (giveAgainFn || shopHere);
  const std::function<void()> giveAgain = [c, giveAgainFn, gid] {
    if (giveAgainFn)
      giveAgainFn(gid);
    else
      c.set(&State::shop, true);
  };

  // ---- the actions
  const bool hidden = g.bool_(u"hidden"), worn = g.bool_(u"worn");
  const auto hide = [run, id, hidden] {
    GvAction a{"/api/mod/gift/hide", {{"id", id}, {"hide", !hidden}},
               hidden ? QStringLiteral("Снова в профиле") : QStringLiteral("Скрыто из профиля"),
               [hidden](const std::optional<core::Rec>& now) { return now && now->bool_(u"hidden") == !hidden; }};
    run.run(a, [run, t = a.toast](const auto&) { run.done(t); });
  };
  const auto wear = [run, id, worn] {
    GvAction a{"/api/mod/gift/wear", {{"id", worn ? 0 : id}},
               worn ? QStringLiteral("Подарок снят") : QStringLiteral("Подарок надет — виден в профиле и рядом с ником"),
               [worn](const std::optional<core::Rec>& now) { return now && now->bool_(u"worn") == !worn; }};
    run.run(a, [run, t = a.toast](const auto&) { run.done(t); });
  };
  const auto unlist = [run, id] {
    GvAction a{"/api/mod/gmarket/unlist", {{"id", id}}, QStringLiteral("Снято с продажи"),
               [](const std::optional<core::Rec>& now) { return now && now->i64(u"sale") < 1; }};
    run.run(a, [run, t = a.toast](const auto&) { run.done(t); });
  };
  const auto list = [run, id](qint64 price) {
    GvAction a{"/api/mod/gmarket/list", {{"id", id}, {"price", price}},
               QStringLiteral("Подарок на маркете за ") + core::Fmt::n(price) + QStringLiteral(" ЦЮ"),
               [price](const std::optional<core::Rec>& now) { return now && now->i64(u"sale") == price; }};
    run.run(a, [run, t = a.toast](const auto&) { run.done(t); });
  };
  const auto transfer = [run, id](const QString& to) {
    GvAction a{"/api/mod/gift/transfer", {{"id", id}, {"to", to}}, QStringLiteral("Подарок передан"),
               [](const std::optional<core::Rec>& now) { return !now || !now->bool_(u"mine"); }};
    run.run(a, [run, t = a.toast](const auto&) { run.done(t); });
  };
  const auto buy = [run, id, sale] {
    GvAction a{"/api/mod/gmarket/buy", {{"id", id}, {"price", sale}}, QStringLiteral("Подарок куплен"),
               [](const std::optional<core::Rec>& now) { return now && now->bool_(u"mine"); }};
    run.run(a, [run, t = a.toast](const auto&) { run.done(t); });
  };
  const qint64 back = g.i64(u"back");
  const auto toState = [run, id, back] {
    GvAction a{"/api/mod/gift/state", {{"id", id}}, QString(),
               [](const std::optional<core::Rec>& now) { return !now || !now->bool_(u"mine"); }};
    run.run(a, [run, back](const std::optional<core::Rec>& reply) {
      // Settled by a reload, the reply is gone: the price the gift showed stands in.
      const qint64 paid = reply ? reply->i64(u"paid") : back;
      run.done(QStringLiteral("Подарок сдан, на счёт пришло ") + core::Fmt::n(paid) + QStringLiteral(" ЦЮ"));
    });
  };
  const auto upgrade = [run, id] {
    GvAction a{"/api/mod/gift/upgrade", {{"id", id}}, QStringLiteral("Подарок улучшен"),
               [](const std::optional<core::Rec>& now) { return now && now->obj(u"u").has_value(); }};
    const int gen = run.c->gen;
    run.run(a, [run, gen](const std::optional<core::Rec>& reply) {
      const std::optional<core::Rec> item = reply ? reply->obj(u"item") : std::nullopt;
      // The answer replaces the gift only while nothing newer came meanwhile.
      if (item && run.c.alive() && run.c->gen == gen && *run.c->given == run.base)
        run.c.update([&](State& s) {
          s.doc = *item;
          s.base = run.base;
          s.gen = gen + 1;
        });
      run.vm->reloadMe();
      if (run.onChanged) run.onChanged();
      run.vm->say(QStringLiteral("Подарок улучшен"));
    });
  };

  // ---- the hero
  GvHeroIn hero{.g = this->g, .doc = g, .own = own, .canGive = mayGive, .ok3d = c->ok3d, .busy = busy};
  hero.covered = c->confirmUp || c->confirmState || c->confirmBuy || c->sell;
  hero.on3dFail = [c] { c.set(&State::ok3d, false); };
  hero.onClose = onClose;
  hero.onHide = [hide, busy] {
    if (!busy) hide();
  };
  hero.onState = [c] { c.set(&State::confirmState, true); };
  hero.onGiveAgain = giveAgain;
  hero.onXfer = [c] { c.set(&State::xfer, true); };
  hero.onWear = wear;
  hero.onSell = [c] { c.set(&State::sell, true); };
  hero.onUnlist = unlist;
  hero.onBuy = [c] { c.set(&State::confirmBuy, true); };

  // ---- the lower section
  std::vector<View> lower;
  if (own && !u) {
    Txt note = Text("Ты можешь хранить этот подарок в профиле").foreground(P::muted());
    if (g.bool_(u"can_up")) note = note + Text(", улучшить его до уникального").foreground(P::muted());
    note = note + Text(" или ").foreground(P::muted()) +
           Text(QStringLiteral("сдать государству за ") + core::Fmt::n(back) + QStringLiteral(" ЦЮ")).foreground(P::blue()) +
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
  const QString msg = g.str(u"msg");
  if (!msg.isEmpty())
    lower.push_back(Text(msg)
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
  if (from && !from->str(u"pub").isEmpty()) in.fromTap = openProfile(from->str(u"pub"));
  const QString ownerKey = own ? in.mePub : oPub;
  if (!ownerKey.isEmpty()) in.ownerTap = openProfile(ownerKey);
  lower.push_back(gvTable(gvRows(g, in)).cardBG(16));

  if (!u) {
    if (own && g.bool_(u"can_up"))
      lower.push_back(gvTint(g.bool_(u"prepaid") ? QStringLiteral("Улучшить бесплатно")
                                                 : QStringLiteral("Улучшить · ") + core::Fmt::n(g.i64(u"up_price")) +
                                                       QStringLiteral(" ЦЮ"),
                             [c] { c.set(&State::confirmUp, true); }, !busy));
    if (!own && mayGive) lower.push_back(gvTint("Подарить такой же", giveAgain));
  }
  if (own)
    lower.push_back(HStack({.spacing = 0},
                           {Text(hidden ? "Подарок скрыт из профиля. " : "Подарок виден в профиле. ")
                                .font(Font::system(13))
                                .foreground(P::muted()),
                            PlainButton(Text(hidden ? "Показать ›" : "Скрыть ›")
                                            .font(Font::system(13, Weight::Semibold))
                                            .foreground(P::blue()),
                                        hide)
                                .disabled(busy)})
                        .padding(Top, 4));
  lower.push_back(GBtn{"OK", 0, true, onClose});
  if (gid == u"plush")
    lower.push_back(Text("3D-модель «Плюшевая игрушка» — автор: студия Kelvo. Лицензия CC BY 4.0")
                        .font(Font::system(11.5))
                        .foreground(P::dim())
                        .multilineTextAlignment(HGuide::Center));
  lower.push_back(gap(10));

  View screen = GeometryReader([hero, lower](Size s) mutable {
    hero.width = s.w;
    return ScrollView(ScrollOpts{.indicators = true},
                      VStack({.spacing = 0},
                             {gvHero(hero), VStack({.spacing = 10}, lower).padding(14)}));
  });

  // ---- the dialogs, centred over the screen, one at a time
  View dialogs;
  if (c->confirmUp)
    dialogs = shell::ConfirmDialog{upgradeQuestion(g), "Улучшить", [c] { c.set(&State::confirmUp, false); },
                                   [c, upgrade] {
                                     c.set(&State::confirmUp, false);
                                     upgrade();
                                   }};
  else if (c->confirmState)
    dialogs = shell::ConfirmDialog{stateQuestion(g), "Сдать", [c] { c.set(&State::confirmState, false); },
                                   [c, toState] {
                                     c.set(&State::confirmState, false);
                                     toState();
                                   }};
  else if (c->confirmBuy)
    dialogs = shell::ConfirmDialog{buyQuestion(g), "Купить", [c] { c.set(&State::confirmBuy, false); },
                                   [c, buy] {
                                     c.set(&State::confirmBuy, false);
                                     buy();
                                   }};
  else if (c->sell && screens.giftSalePrice)
    dialogs = screens.giftSalePrice(
        g.str(u"name") + QStringLiteral(" №") + QString::number(g.obj(u"u").value_or(core::Rec()).i64(u"n")),
        sale > 0 ? sale : 0,
        [c, list](qint64 price) {
          c.set(&State::sell, false);
          list(price);
        },
        [c] { c.set(&State::sell, false); });

  View out = ZStack(align::top, {Rectangle().fill(P::void_()).ignoresSafeArea(), screen, dialogs});
  if (screens.giftTransferPicker)
    // The picker asks "Передать «…» — …?" itself; a confirmed person is
    // the transfer's recipient.
    out = out.fullScreenCover(c.bind(&State::xfer), [c, picker = screens.giftTransferPicker, transfer,
                                                     what = g.str(u"name")] {
      return picker(
          what,
          [c, transfer](const QString& pub, const QString&) {
            c.set(&State::xfer, false);
            transfer(pub);
          },
          [c] { c.set(&State::xfer, false); });
    });
  if (shopHere) {
    const QString to = own ? in.mePub : oPub;
    const QString name = own ? in.meNick : oNick;
    const auto changed = onChanged;
    out = out.fullScreenCover(c.bind(&State::shop), [c, shopFn = screens.giftShop, to, name, gid, changed] {
      return shopFn(to, name, gid, [c] { c.set(&State::shop, false); }, [changed] {
        if (changed) changed();
      });
    });
  }
  return out;
}

}  // namespace gifts
