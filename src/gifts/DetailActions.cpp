// What the gift detail does: each action a request sent once, with its
// toast and what follows it. The screen draws and calls these.
#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Net.h"
#include "gifts/Detail.h"
#include "gifts/Held.h"

namespace gifts {

GiftFacts GiftFacts::parse(const core::Rec& g) {
  GiftFacts f;
  f.id = g.i64(u"id");
  f.gid = g.str(u"gid");
  f.name = g.str(u"name");
  f.msg = g.str(u"msg");
  f.sale = g.i64(u"sale");
  f.back = g.i64(u"back");
  f.upPrice = g.i64(u"up_price");
  f.filter = QStringLiteral("none");
  f.bdC1 = QStringLiteral("#3a4d8f");
  f.bdC2 = QStringLiteral("#0b1030");
  if (const auto u = g.obj(u"u")) {
    f.upgraded = true;
    f.number = u->i64(u"n");
    const core::Rec bd = u->obj(u"bd").value_or(core::Rec());
    if (const QString m = u->obj(u"model").value_or(core::Rec()).str(u"f"); !m.isEmpty()) f.filter = m;
    f.bdId = bd.str(u"id");
    if (const QString c = bd.str(u"c1"); !c.isEmpty()) f.bdC1 = c;
    if (const QString c = bd.str(u"c2"); !c.isEmpty()) f.bdC2 = c;
    f.symId = u->obj(u"sym").value_or(core::Rec()).str(u"id");
  }
  f.hidden = g.bool_(u"hidden");
  f.worn = g.bool_(u"worn");
  f.canUp = g.bool_(u"can_up");
  f.prepaid = g.bool_(u"prepaid");
  f.lot = g.has(u"lot");
  if (const auto from = g.obj(u"from")) {
    f.hasFrom = true;
    f.fromPub = from->str(u"pub");
    f.fromNick = from->str(u"nick");
  }
  if (const auto o = g.obj(u"owner")) {
    f.hasOwner = true;
    f.ownerPub = o->str(u"pub");
    f.ownerNick = o->str(u"nick");
  }
  f.tier = g.str(u"tier");
  f.limited = g.bool_(u"limited");
  f.limit = g.i64(u"limit");
  return f;
}

async::Task<GiftLoad> loadGift(core::Net& net, qint64 id) {
  GiftLoad out;
  try {
    auto t = net.call(QStringLiteral("/api/mod/gift/") + QString::number(id), std::nullopt, std::nullopt, 25);
    const core::Rec r = co_await t;
    out.item = r.obj(u"item");
    // The detail's table tells its date and its worth: a gift without them
    // could not be read, rather than one of 01.01.70 worth 0 ЦЮ.
    if (out.item && !(HeldGift::readable(*out.item) && out.item->isInt(u"price") && out.item->isInt(u"ts")))
      out.item.reset();
    if (!out.item) {
      // A refusal in a success, or something that is no gift: nothing told of it.
      const QString err = r.str(u"error");
      out.failed = err.isEmpty() ? core::unreadableText() : err;
    }
  } catch (const core::ApiError& e) {
    // Only the service's own "not found", in its words, says the gift is
    // gone; a gateway's page for a 404 tells nothing of it.
    out.gone = e.code == 404 && !e.lost && e.own;
    if (!out.gone) out.failed = e.message;
  }
  co_return out;
}

namespace {

// What an action asks the server, and what it tells the user after.
struct GvAction {
  QString path;
  QJsonObject body;
  QString toast;
  // Whether a freshly loaded gift (none: it is gone or no longer the
  // viewer's) shows that the action went through.
  std::function<bool(const std::optional<core::Rec>& now)> through;
  // For one choice among several for the same thing (hidden or shown, worn
  // or not, on sale or not): that thing (AppVm::callOnce).
  QString slot = {};
};

// The gift as the server holds it now: none when it is gone or hidden from
// the viewer. Failures that tell nothing of the gift are thrown.
async::Task<std::optional<core::Rec>> fetchGift(core::Net& net, qint64 id) {
  auto t = loadGift(net, id);
  GiftLoad l = co_await t;
  if (l.gone) co_return std::nullopt;
  if (!l.item) throw core::ApiError(0, l.failed);
  co_return l.item;
}

// Sends the action once. While it runs every action is disabled; a lost
// answer reloads the gift (which also brings the screen up to date) and
// counts as done when the gift shows it went through.
void run(const GvActions& self, GvAction a, std::function<void(const std::optional<core::Rec>& reply)> ok) {
  if (!self.c->busy.isEmpty()) return;
  self.c.set(&GiftDetail::State::busy, a.path);
  const int gen = self.c->gen;
  (void)async::spawn([self, a, ok, gen]() -> async::Task<void> {
    const GvActions r = self;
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
    auto call = r.vm->callOnce(a.path, a.body, nullptr, reload, a.slot);
    core::Once once = co_await call;
    r.c.set(&GiftDetail::State::busy, QString());
    if (!once.ok()) co_return;
    ok(once.rec);
  });
}

// Runs `a` and, once it went through, ends the way most actions do.
void runToDone(const GvActions& self, const GvAction& a) {
  run(self, a, [self, t = a.toast](const auto&) { self.done(t); });
}

}  // namespace

void GvActions::done(const QString& toast) const {
  vm->say(toast);
  vm->reloadMe();
  if (onChanged) onChanged();
  if (onClose) onClose();
}

void GvActions::hide(bool hidden) const {
  runToDone(*this, {"/api/mod/gift/hide", {{"id", id}, {"hide", !hidden}},
                    hidden ? QStringLiteral("Снова в профиле") : QStringLiteral("Скрыто из профиля"),
                    [hidden](const std::optional<core::Rec>& now) { return now && now->bool_(u"hidden") == !hidden; },
                    QStringLiteral("gift/hide\n") + QString::number(id)});
}

void GvActions::wear(bool worn) const {
  runToDone(*this, {"/api/mod/gift/wear", {{"id", worn ? 0 : id}},
                    worn ? QStringLiteral("Подарок снят") : QStringLiteral("Подарок надет — виден в профиле и рядом с ником"),
                    [worn](const std::optional<core::Rec>& now) { return now && now->bool_(u"worn") == !worn; },
                    // One gift is worn at a time: wearing and taking off are choices of one thing.
                    QStringLiteral("gift/wear")});
}

void GvActions::unlist() const {
  runToDone(*this, {"/api/mod/gmarket/unlist", {{"id", id}}, QStringLiteral("Снято с продажи"),
                    [](const std::optional<core::Rec>& now) { return now && now->i64(u"sale") < 1; },
                    QStringLiteral("gift/sale\n") + QString::number(id)});
}

void GvActions::list(qint64 price) const {
  runToDone(*this, {"/api/mod/gmarket/list", {{"id", id}, {"price", price}},
                    QStringLiteral("Подарок на маркете за ") + core::Fmt::n(price) + QStringLiteral(" ЦЮ"),
                    [price](const std::optional<core::Rec>& now) { return now && now->i64(u"sale") == price; },
                    QStringLiteral("gift/sale\n") + QString::number(id)});
}

void GvActions::transfer(const QString& to) const {
  runToDone(*this, {"/api/mod/gift/transfer", {{"id", id}, {"to", to}}, QStringLiteral("Подарок передан"),
                    [](const std::optional<core::Rec>& now) { return !now || !now->bool_(u"mine"); }});
}

void GvActions::buy(qint64 price) const {
  runToDone(*this, {"/api/mod/gmarket/buy", {{"id", id}, {"price", price}}, QStringLiteral("Подарок куплен"),
                    [](const std::optional<core::Rec>& now) { return now && now->bool_(u"mine"); }});
}

void GvActions::toState(qint64 back) const {
  const GvActions self = *this;
  run(*this,
      {"/api/mod/gift/state", {{"id", id}}, QString(),
       [](const std::optional<core::Rec>& now) { return !now || !now->bool_(u"mine"); }},
      [self, back](const std::optional<core::Rec>& reply) {
        // Settled by a reload, the reply is gone: the price the gift showed stands in.
        const qint64 paid = reply ? reply->i64(u"paid") : back;
        self.done(QStringLiteral("Подарок сдан, на счёт пришло ") + core::Fmt::n(paid) + QStringLiteral(" ЦЮ"));
      });
}

void GvActions::upgrade() const {
  const GvActions self = *this;
  const int gen = c->gen;
  run(*this,
      {"/api/mod/gift/upgrade", {{"id", id}}, QStringLiteral("Подарок улучшен"),
       [](const std::optional<core::Rec>& now) { return now && now->obj(u"u").has_value(); }},
      [self, gen](const std::optional<core::Rec>& reply) {
        const std::optional<core::Rec> item = reply ? reply->obj(u"item") : std::nullopt;
        // The answer replaces the gift only while nothing newer came meanwhile.
        if (item && self.c.alive() && self.c->gen == gen && *self.c->given == self.base)
          self.c.update([&](GiftDetail::State& s) {
            s.doc = *item;
            s.base = self.base;
            s.gen = gen + 1;
          });
        self.vm->reloadMe();
        if (self.onChanged) self.onChanged();
        self.vm->say(QStringLiteral("Подарок улучшен"));
      });
}

}  // namespace gifts
