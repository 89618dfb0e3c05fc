// Publishing the story the composer holds.
#include "core/AppVm.h"
#include "stories/StoryComposer.h"

namespace stories {

void StoryComposer::publish(const ui::Ctx<State>& c, core::AppVm* vm, std::optional<QString> channel,
                            std::function<void()> done) {
  if (!c->item || c->busy) return;
  c.set(&State::busy, true);
  const core::Outgoing item = *c->item;
  const QString path = QStringLiteral("/api/mod/att") + query(item, c->cap, channel);
  async::spawn([c, vm, item, path, done]() -> async::Task<void> {
    const quint64 epoch = vm->epoch();
    auto up = vm->uploadOnce(path, item.data, item.mime, QStringLiteral("Не получилось"),
                             [vm](const QString& t) { vm->say(t); });
    const core::Once o = co_await up;
    if (vm->epoch() != epoch || o.busy) co_return;
    if (!o.ok()) {
      c.set(&State::busy, false);
      co_return;
    }
    vm->say(QStringLiteral("История опубликована"));
    if (done) done();
  });
}

}  // namespace stories
