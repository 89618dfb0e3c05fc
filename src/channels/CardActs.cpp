#include "channels/CardActs.h"

#include "async/Task.h"
#include "channels/AdEvents.h"
#include "channels/ChDoc.h"
#include "core/Palette.h"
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
    std::optional<core::Rec> r;
    if (cb.once) {
      auto lost = cb.lost;
      auto reload = [lost]() -> async::Task<bool> {
        if (lost) lost();
        co_return false;
      };
      auto call = vm.callOnce(path, body, cb.fail, reload);
      core::Once o = co_await call;
      r = o.rec;
    } else {
      auto call = vm.call(path, body, cb.fail);
      r = co_await call;
    }
    if (cb.after) cb.after();
    if (r && cb.done) cb.done(*r);
  });
}

void subscribe(core::AppVm& vm, const QString& cid, const std::optional<core::Rec>& ad,
               std::function<void()> onChanged) {
  const QString adId = ad ? ad->str(u"id") : QString();
  cardSend(vm, cid, QStringLiteral("act"), {{"act", "sub"}},
           {.done = [&vm, adId, onChanged](const core::Rec&) {
             adHit(vm, adId, QStringLiteral("sub"));
             vm.say(QStringLiteral("Вы подписались"));
             if (onChanged) onChanged();
           }});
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
