#include "channels/CardActs.h"

#include "async/Task.h"
#include "channels/AdEvents.h"
#include "channels/ChDoc.h"
#include "core/Palette.h"
#include "core/Tabs.h"
#include "ui/Ui.h"

namespace channels {

void cardSend(core::AppVm& vm, const QString& cid, const QString& sub, QJsonObject body, CardCall cb) {
  const QString base = chBase(cid);
  if (base.isEmpty()) {
    if (cb.after) cb.after();
    return;
  }
  const QString path = base + u'/' + sub;
  auto t = async::spawn([&vm, path, body, cb]() -> async::Task<void> {
    auto lost = cb.lost;
    auto reload = [lost]() -> async::Task<bool> {
      if (lost) lost();
      co_return false;
    };
    auto call = vm.callOnce(path, body, cb.fail, reload, cb.slot);
    const core::Once o = co_await call;
    const std::optional<core::Rec>& r = o.rec;
    if (cb.after) cb.after();
    if (r && cb.done) cb.done(*r);
  });
}

void setSubscription(core::AppVm& vm, const QString& cid, bool on, SubCall cb) {
  const QString base = chBase(cid);
  if (base.isEmpty()) return;
  auto t = async::spawn([&vm, base, cid, on, cb]() -> async::Task<void> {
    // Whether the service holds the choice now, shown before another try.
    auto recheck = [&vm, base, on, cb]() -> async::Task<bool> {
      auto call = vm.call(base + QStringLiteral("?rev=0"), std::nullopt, [](const QString&) {});
      const std::optional<core::Rec> doc = co_await call;
      const std::optional<core::Rec> ch = doc ? doc->obj(u"ch") : std::nullopt;
      if (!ch) co_return false;
      if (cb.reloaded) cb.reloaded(*doc);
      co_return ch->bool_(u"sub") == on;
    };
    // Subscribed or not is one thing: the other choice never brings back this one's id.
    auto call = vm.callOnce(base + QStringLiteral("/act"), {{"act", on ? "sub" : "unsub"}}, nullptr, recheck,
                            QStringLiteral("ch/sub\n") + cid);
    const core::Once o = co_await call;
    if (o.ok() && cb.done) cb.done(o.rec);
  });
}

void subscribe(core::AppVm& vm, const QString& cid, const std::optional<core::Rec>& ad,
               std::function<void()> onChanged) {
  const QString adId = ad ? ad->str(u"id") : QString();
  // The card shows what its owner loads: after a lost answer it reloads
  // whatever came of it, so the card is the service's again.
  setSubscription(vm, cid, true,
                  {.done =
                       [&vm, adId, onChanged](const std::optional<core::Rec>&) {
                         adHit(vm, adId, QStringLiteral("sub"));
                         vm.say(QStringLiteral("Вы подписались"));
                         if (onChanged) onChanged();
                       },
                   .reloaded =
                       [onChanged](const core::Rec&) {
                         if (onChanged) onChanged();
                       }});
}

void takePart(core::AppVm& vm, const QString& cid, qint64 pid, bool join,
              std::function<void(const core::Rec& fresh)> fresh, std::function<void()> after,
              std::function<void()> changed) {
  cardSend(vm, cid, QStringLiteral("gw"), {{"id", pid}, {"act", join ? "join" : "leave"}},
           {.done =
                [&vm, join, fresh, changed](const core::Rec& r) {
                  if (auto g = r.obj(u"gw"))
                    if (fresh) fresh(*g);
                  vm.say(join ? QStringLiteral("Ты участвуешь в розыгрыше") : QStringLiteral("Ты вышел из розыгрыша"));
                  if (changed) changed();
                },
            .after = after,
            .lost = changed,
            .slot = QStringLiteral("gw\n") + cid + u'\n' + QString::number(pid)});
}

namespace {

// Whether the user's reaction `key` on the post is what the service holds
// as `wanted`: the page of posts that ends with it, read quietly. Nothing
// when it could not be read or the post is not there.
async::Task<std::optional<bool>> reactionHeld(core::AppVm& vm, QString base, qint64 pid, QString key) {
  auto call = vm.call(base + QStringLiteral("?before=") + QString::number(pid + 1), std::nullopt, [](const QString&) {});
  const std::optional<core::Rec> page = co_await call;
  if (!page) co_return std::nullopt;
  for (const core::Rec& p : page->arr(u"posts")) {
    if (p.i64(u"id") != pid) continue;
    for (const RxChip& chip : rxChips(p))
      if (chip.key == key) co_return chip.me;
    co_return false;
  }
  co_return std::nullopt;
}

}  // namespace

void PostActions::react(const QString& key) const {
  const QString base = chBase(cid);
  if (base.isEmpty() || key.isEmpty()) return;
  bool mine = false;
  for (const RxChip& chip : rx)
    if (chip.key == key) mine = chip.me;
  core::AppVm& v = *vm;
  auto changed = onChanged;
  const qint64 post = pid;
  const QString path = base + QStringLiteral("/act");
  const QJsonObject body{{"act", "react"}, {"id", post}, {"r", key}};
  // The post's reactions are one thing: the user has one of them, or none.
  const QString slot = QStringLiteral("ch/rx\n") + cid + u'\n' + QString::number(post);
  const QString choice = mine ? QStringLiteral("off") : QStringLiteral("on");
  auto t = async::spawn([&v, base, path, body, slot, choice, post, key, wanted = !mine, changed]() -> async::Task<void> {
    auto settle = [&v, base, post, key, wanted, changed]() -> async::Task<bool> {
      auto read = reactionHeld(v, base, post, key);
      const std::optional<bool> held = co_await read;
      // The card shows what the service holds, whatever came of the tap.
      if (changed) changed();
      co_return held == wanted;
    };
    auto call = v.callOnce(path, body, nullptr, settle, slot, choice);
    const core::Once o = co_await call;
    if (o.rec && changed) changed();
  });
}

void PostActions::unlock(std::function<void()> after) const {
  core::AppVm& v = *vm;
  auto changed = onChanged;
  cardSend(v, cid, QStringLiteral("act"), {{"act", "unlock"}, {"id", pid}},
           {.done =
                [&v, changed](const core::Rec&) {
                  v.say(QStringLiteral("Пост открыт"));
                  v.reloadMe();
                  if (changed) changed();
                },
            .fail = [&v](const QString& e) { v.say(e); },
            .after = after,
            // The post opened or not: the channel and the balance show which.
            .lost =
                [&v, changed] {
                  v.reloadMe();
                  if (changed) changed();
                }});
}

void PostActions::openChannel(const QString& origin) const {
  vm->tab = core::tabs::channels;
  vm->openChannel = origin;
}

ui::View subscribeButton(core::AppVm& vm, const QString& cid, const std::optional<core::Rec>& ad,
                         std::function<void()> onChanged, double fontSize, ui::Insets pad) {
  using namespace ui;
  return Button(Text(QStringLiteral("Подписаться"))
                    .font(Font::system(fontSize, Weight::Bold))
                    .foreground(QColor(Qt::white))
                    .padding(pad)
                    .background(Capsule().fill(core::P::blue())),
                [&vm, cid, ad, onChanged] { subscribe(vm, cid, ad, onChanged); });
}

}  // namespace channels
