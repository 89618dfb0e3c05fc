#include "core/Settle.h"

#include <memory>

#include "core/Intent.h"

namespace core {

async::Task<Once> changeOnce(AppVm& vm, QString path, QJsonObject body, std::function<async::Task<bool>()> reload,
                             std::function<void(const QString&)> fail, QString slot) {
  const quint64 epoch = vm.epoch();
  // A refusal waits for the read-back before anyone hears it.
  auto said = std::make_shared<QString>();
  auto call = vm.callOnce(path, body, [said](const QString& t) { *said = t; }, reload, slot);
  Once o = co_await call;
  if (vm.epoch() != epoch) co_return o;
  if (!o.ok() && !o.lost && !o.busy && !said->isEmpty() && reload) {
    bool done = false;
    try {
      auto again = reload();
      done = co_await again;
    } catch (const async::Cancelled&) {
      throw;
    } catch (...) {
      // What cannot be read back shows nothing either way: the refusal stands.
    }
    if (vm.epoch() != epoch) co_return o;
    if (done) {
      // Already so: this change is over, and the same one later is a new one.
      Intents::Ticket t = vm.intents.begin(path, body, slot);
      if (t) t.succeeded();
      o.through = true;
      co_return o;
    }
  }
  if (!o.ok() && !said->isEmpty()) {
    if (fail)
      fail(*said);
    else
      vm.say(*said);
  }
  co_return o;
}

}  // namespace core
