// What the repost sheet does, apart from drawing: the user's channels that
// may take the post, and sending the post onward once.
#include <memory>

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
  // A failure is shown where the channels would be, with another try: no
  // channels to offer is not the same as channels that did not load.
  auto why = std::make_shared<QString>();
  auto call = vm.call(kMine, std::nullopt, [why](const QString& e) { *why = e; });
  std::optional<core::Rec> r = co_await call;
  // A list given as nothing is no "no channels of yours".
  if (r && !r->isList(u"items")) {
    r.reset();
    *why = core::unreadableText();
  }
  if (r)
    c.update([list = targets(*r, from)](State& s) {
      s.mine = list;
      s.failed.clear();
    });
  else if (!why->isEmpty())
    c.set(&State::failed, *why);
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
