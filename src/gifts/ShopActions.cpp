// The gift shop's records and what it does apart from drawing: loading the
// shop and paying for a gift once.
#include <QJsonObject>

#include "core/AppVm.h"
#include "core/Trim.h"
#include "gifts/Shop.h"
#include "shell/Forms.h"

namespace gifts {

namespace {

constexpr auto kShop = "/api/mod/gifts";
constexpr auto kSend = "/api/mod/gift/send";

async::Task<void> loadShop(ui::Ctx<GiftShop::State> c, core::AppVm* vm, GiftsRef g) {
  using State = GiftShop::State;
  const int seq = c->loads + 1;
  c.set(&State::loads, seq);
  // A long list is read on the pool as the answer arrives; one that cannot
  // be read is told as such.
  auto read = std::make_shared<std::optional<ShopDoc>>();
  auto t = vm->callMadeIfLarge(
      QString::fromLatin1(kShop),
      [read](const core::Rec& doc) {
        *read = ShopDoc::read(doc);
        return read->has_value();
      },
      [c, vm, seq](const QString& why) {
        if (c->loads == seq) shell::tellLoadFailure(*vm, c, &State::failed, !c->cat.isEmpty(), why);
      });
  std::optional<core::Rec> r = co_await t;
  if (!r || !*read || c->loads != seq) co_return;
  c.set(&State::failed, QString());
  ShopDoc doc = std::move(**read);
  c.set(&State::balance, doc.balance);
  if (g && !doc.pack.isEmpty() && doc.pack != g->store.ver()) g->store.sync();
  c.set(&State::msgLen, doc.msgLen.value_or(GiftShop::kDefaultMsgLen));
  c.set(&State::text, GiftShop::cut(c->text, c->msgLen));
  // What is sent is what is shown: with no gift of that id in the list, the
  // first one shown is the choice.
  if (!doc.items.isEmpty()) {
    bool found = false;
    for (const auto& it : doc.items) found = found || it.id == c->sel;
    if (!found) c.set(&State::sel, doc.items.front().id);
  }
  c.set(&State::cat, std::move(doc.items));
}

}  // namespace

ShopItem ShopItem::parse(const core::Rec& r) {
  ShopItem it;
  it.id = r.str(u"id");
  it.name = r.str(u"name");
  it.tier = r.str(u"tier");
  it.price = r.i64(u"price");
  it.upPrice = r.i64(u"up_price");
  it.limit = r.int_(u"limit");
  it.left = r.int_(u"left");
  it.soldout = r.bool_(u"soldout");
  return it;
}

bool ShopItem::readable(const core::Rec& r) {
  if (r.type(u"id") != QJsonValue::String || r.str(u"id").isEmpty() || r.type(u"name") != QJsonValue::String ||
      !r.isInt(u"price"))
    return false;
  for (QStringView k : {u"up_price", u"limit", u"left"})
    if (r.has(k) && !r.isInt(k)) return false;
  return true;
}

std::optional<ShopDoc> ShopDoc::read(const core::Rec& r) {
  if (!r.isList(u"items") || !r.isInt(u"balance")) return std::nullopt;
  ShopDoc d = parse(r);
  d.items.clear();
  for (const core::Rec& x : r.arr(u"items"))
    if (ShopItem::readable(x)) d.items.push_back(ShopItem::parse(x));
  return d;
}

ShopDoc ShopDoc::parse(const core::Rec& r) {
  ShopDoc d;
  for (const core::Rec& x : r.arr(u"items")) d.items.push_back(ShopItem::parse(x));
  d.balance = r.i64(u"balance");
  d.pack = r.str(u"pack");
  // A negative length would cut nothing away; none is kept instead.
  if (r.has(u"msg_len")) d.msgLen = std::max<int>(0, int(std::clamp<qint64>(r.int_(u"msg_len"), -1, 1 << 20)));
  return d;
}

async::Task<void> ShopActions::load() const { return loadShop(c, vm, g); }

void ShopActions::send(const QString& to, bool self, std::function<void()> done, std::function<void()> close) const {
  using State = GiftShop::State;
  if (c->busy || c->cat.isEmpty()) return;
  const ShopItem it = GiftShop::shown(c->cat, c->sel);
  if (c->balance < GiftShop::total(it, c->up) || it.soldout) return;
  c.set(&State::busy, true);
  QJsonObject body{
      {"to", to},
      {"gid", it.id},
      {"msg", core::trimSpaceTab(c->text)},
      {"anon", c->anon && !self},
      {"upgrade", c->up && it.limited()},
  };
  (void)async::spawn([a = *this, body, self, close, done]() -> async::Task<void> {
    // Paid once: the same purchase keeps its request id across the user's
    // tries, and a lost answer brings the shop (and the balance) up to
    // date before another try is offered.
    auto reload = [a]() -> async::Task<bool> {
      a.vm->reloadMe();
      auto t = a.load();
      co_await t;
      co_return false;
    };
    core::AppVm& vm = *a.vm;
    auto call = vm.callOnce(QString::fromLatin1(kSend), body, [&vm](const QString& e) { vm.say(e); }, reload);
    core::Once o = co_await call;
    a.c.set(&State::busy, false);
    if (!o.ok()) co_return;
    vm.say(self ? QStringLiteral("Подарок у тебя в профиле") : QStringLiteral("Подарок отправлен"));
    vm.reloadMe();
    if (done) done();
    if (close) close();
  });
}

}  // namespace gifts
