// Publishing the story the composer holds.
#include "core/AppVm.h"
#include "stories/StoryComposer.h"

namespace stories {

namespace {

// The ids of the own stories, or of the channel's; none when the stories
// could not be had.
async::Task<std::optional<QSet<QString>>> ownStories(core::AppVm& vm, std::optional<QString> channel) {
  auto call = vm.call(QStringLiteral("/api/mod/st"), std::nullopt, [](const QString&) {});
  const std::optional<core::Rec> doc = co_await call;
  // A document without its list tells nothing of what is there.
  if (!doc || !doc->isList(u"items")) co_return std::nullopt;
  QSet<QString> ids;
  for (const core::Rec& g : doc->arr(u"items")) {
    if (channel ? g.str(u"chid") != *channel : !g.bool_(u"mine")) continue;
    for (const core::Rec& s : g.arr(u"items")) ids.insert(s.str(u"id"));
  }
  co_return ids;
}

}  // namespace

void StoryComposer::publish(const ui::Ctx<State>& c, core::AppVm* vm, std::optional<QString> channel,
                            std::function<void()> done) {
  if (!c->item || c->busy) return;
  c.set(&State::busy, true);
  const core::Outgoing item = *c->item;
  const QString path = QStringLiteral("/api/mod/att") + query(item, c->cap, channel);
  const std::shared_ptr<core::NewIds> made = c->made;
  async::spawn([c, vm, item, path, done, channel, made]() -> async::Task<void> {
    const quint64 epoch = vm->epoch();
    if (!made->before) {
      auto was = ownStories(*vm, channel);
      made->before = co_await was;
    }
    // After a lost answer: the story is there when the list holds one that
    // was not there before.
    auto reload = [vm, channel, made]() -> async::Task<bool> {
      auto now = ownStories(*vm, channel);
      co_return made->take(co_await now);
    };
    auto up = vm->uploadOnce(path, item.data, item.mime, QStringLiteral("Не получилось"),
                             [vm](const QString& t) { vm->say(t); }, reload);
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
