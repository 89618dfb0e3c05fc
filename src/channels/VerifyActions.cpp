// What the verification sheet does, apart from drawing: sending the request
// as one channel action.
#include "async/Task.h"
#include "channels/ChDoc.h"
#include "channels/VerifySheet.h"
#include "core/AppVm.h"
#include "core/Trim.h"

namespace channels {

void VerifySheet::send(ui::Ctx<State> cx, core::AppVm& vm, const QString& id, std::function<void()> sent) {
  if (!valid(*cx)) return;
  const QString path = chBase(id) + QStringLiteral("/act");
  const QJsonObject body{{"act", "vreq"},
                         {"who", core::trimSpaceTab(cx->who)},
                         {"why", core::trimSpaceTab(cx->why)},
                         {"link", core::trimSpaceTab(cx->link)}};
  async::spawn([&vm, path, body, sent]() -> async::Task<void> {
    auto call = vm.call(path, body);
    std::optional<core::Rec> r = co_await call;
    if (!r) co_return;
    vm.say(QStringLiteral("Заявка отправлена"));
    if (sent) sent();
  });
}

}  // namespace channels
