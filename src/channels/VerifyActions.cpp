// What the verification sheet does, apart from drawing: sending the request
// as one channel action, once, settled by the channel read back.
#include "async/Task.h"
#include "channels/ChChange.h"
#include "channels/ChDoc.h"
#include "channels/VerifySheet.h"
#include "core/AppVm.h"
#include "core/Trim.h"

namespace channels {

void VerifySheet::send(ui::Ctx<State> cx, core::AppVm& vm, const QString& id, std::function<void()> sent) {
  if (!valid(*cx)) return;
  const QJsonObject body{{"act", "vreq"},
                         {"who", core::trimSpaceTab(cx->who)},
                         {"why", core::trimSpaceTab(cx->why)},
                         {"link", core::trimSpaceTab(cx->link)}};
  async::spawn([&vm, id, body, sent]() -> async::Task<void> {
    // Read back, a request on review is this one (the service takes one at
    // a time, and refuses another while one is on review).
    auto through = [](const core::Rec& doc) {
      return Channel::parse(doc.obj(u"ch").value_or(core::Rec())).vst == u"pending";
    };
    auto call = changeChannel(vm, chBase(id), body, through);
    const ChChanged r = co_await call;
    if (!r.ok()) co_return;
    vm.say(QStringLiteral("Заявка отправлена"));
    if (sent) sent();
  });
}

}  // namespace channels
