// What the repost sheet does, apart from drawing: the user's channels that
// may take the post, and sending the post onward once.
#include "channels/ChDoc.h"
#include "channels/RepostSheet.h"
#include "core/AppVm.h"

namespace channels {

namespace {
const QString kMine = QStringLiteral("/api/mod/ch");
}  // namespace

QList<Channel> RepostSheet::targets(const core::Rec& list, const QString& from) {
  QList<Channel> out;
  for (const auto& r : list.arr(u"items")) {
    Channel c = Channel::parse(r);
    if (c.can && c.id != from) out.push_back(std::move(c));
  }
  return out;
}

async::Task<void> RepostSheet::loadTargets(Cx c, core::AppVm& vm, QString from) {
  auto call = vm.call(kMine, std::nullopt, [](const QString&) {});
  std::optional<core::Rec> r = co_await call;
  if (r) c.set(&State::mine, targets(*r, from));
}

void RepostSheet::send(Cx c, core::AppVm& vm, const QString& from, qint64 pid, QJsonObject body,
                       std::function<void()> close) {
  const QString base = chBase(from);
  if (c->busy || base.isEmpty()) return;
  c.set(&State::busy, true);
  body.insert("pid", pid);
  auto t = async::spawn([c, &vm, base, body, close]() -> async::Task<void> {
    // Sent once: a repost tried again after a lost answer is made once.
    auto call = vm.callOnce(base + QStringLiteral("/repost"), body, [c, &vm](const QString& e) {
      vm.say(e);
      c.set(&State::busy, false);
    });
    core::Once o = co_await call;
    if (!o.rec) {
      // Whatever kept the answer away, the rows are back for another try.
      c.set(&State::busy, false);
      co_return;
    }
    vm.say(QStringLiteral("Репост отправлен"));
    if (close) close();
  });
}

}  // namespace channels
