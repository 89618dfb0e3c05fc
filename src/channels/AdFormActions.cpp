// What the new-campaign form does: sends the campaign once, and after a
// lost answer looks for it in the reloaded cabinet.
#include "async/Task.h"
#include "channels/AdFormSheet.h"
#include "core/AppVm.h"
#include "core/Trim.h"

#include <QSet>

namespace channels {

void AdFormSheet::submit(Cx cx) const {
  auto& vm = cx.object<core::AppVm>();
  if (!ok(AdCabinet::parse(d), *cx)) return;
  cx.set(&State::busy, true);
  const QJsonObject body{{"act", "new"},
                         {"cid", cx->cid},
                         {"pid", cx->pid},
                         {"head", core::trimSpaceTab(cx->head)},
                         {"text", core::trimSpaceTab(cx->text)},
                         {"bud", b(*cx)},
                         {"cpm", c(*cx)}};
  auto done = onDone;
  auto onDoc = this->onDoc;
  // The campaigns there were: after a lost answer, one for this channel with
  // this headline that was not among them is the one just made.
  QSet<QString> known;
  for (const auto& a : d.arr(u"items")) known.insert(a.str(u"id"));
  async::spawn([cx, &vm, body, done, onDoc, known]() -> async::Task<void> {
    auto reload = [&vm, body, onDoc, known]() -> async::Task<bool> {
      auto call = vm.call(QStringLiteral("/api/mod/ads"), std::nullopt, [](const QString&) {});
      std::optional<core::Rec> d = co_await call;
      vm.reloadMe();
      if (!d) co_return false;
      if (onDoc) onDoc(*d);
      for (const auto& a : d->arr(u"items"))
        if (!known.contains(a.str(u"id")) && a.str(u"cid") == body.value(u"cid").toString() &&
            a.str(u"head") == body.value(u"head").toString())
          co_return true;
      co_return false;
    };
    // Sent once: the budget is taken once, however often the user tries.
    auto call = vm.callOnce(QStringLiteral("/api/mod/ads"), body,
                            [&vm, cx](const QString& e) {
                              vm.say(e);
                              cx.set(&State::busy, false);
                            },
                            reload);
    core::Once o = co_await call;
    if (!o.ok()) {
      cx.set(&State::busy, false);
      co_return;
    }
    cx.set(&State::busy, false);
    if (done) done();
  });
}

}  // namespace channels
