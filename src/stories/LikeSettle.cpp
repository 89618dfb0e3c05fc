/*
 * Sends a like through callOnce and turns the outcome into the mark to show. A taken answer may
 * tell the like itself; after a lost one, the state read again stands in, and settled() falls back
 * on the tap or its undoing when neither is known.
 */
#include "stories/LikeSettle.h"

#include "core/AppVm.h"

namespace stories {

async::Task<LikeSent> sendLike(core::AppVm& vm, LikeSend s) {
  // Shared with reload, so that what it read can still be used after callOnce has ended.
  auto seen = std::make_shared<std::optional<LikeHeld>>();
  std::function<async::Task<bool>()> reload;
  if (s.read)
    reload = [read = s.read, seen, wanted = s.wanted]() -> async::Task<bool> {
      auto t = read();
      *seen = co_await t;
      co_return *seen && (*seen)->liked == wanted;
    };
  auto call = vm.callOnce(s.path, s.body, s.fail, reload, s.slot, s.choice);
  const core::Once out = co_await call;
  LikeSent r{.busy = out.busy, .taken = out.ok(), .lost = out.lost};
  if (out.rec && s.answer)
    r.held = s.answer(*out.rec);
  else if (out.lost)
    r.held = *seen;
  co_return r;
}

LikeMark LikeSent::settled(LikeMark shown, bool was) const {
  if (held) {
    shown.liked = held->liked;
    if (held->likes) shown.likes = *held->likes;
  } else if (!taken) {
    // A taken like without held state keeps the shown mark.
    shown.undo(was);
  }
  return shown;
}

LikeRead readLike(core::AppVm& vm, QString path, std::function<std::optional<LikeHeld>(const core::Rec&)> find) {
  // The captures live in the closure, so the reader must outlive the task it returns, and vm both.
  return [&vm, path, find]() -> async::Task<std::optional<LikeHeld>> {
    auto t = vm.call(path, std::nullopt, [](const QString&) {});
    const std::optional<core::Rec> doc = co_await t;
    if (!doc) co_return std::nullopt;
    co_return find(*doc);
  };
}

std::optional<LikeHeld> likeInItems(const core::Rec& doc, qint64 id) {
  for (const core::Rec& it : doc.arr(u"items"))
    if (it.int_(u"id") == id) return LikeHeld{it.bool_(u"me"), it.int_(u"lk")};
  return std::nullopt;
}

bool likeFlying(core::AppVm& vm, const QString& path, const QJsonObject& like, const QJsonObject& unlike) {
  return vm.intents.flying(path, like) || vm.intents.flying(path, unlike);
}

QString likeChoice(bool wanted) { return wanted ? QStringLiteral("on") : QStringLiteral("off"); }

bool likeFlying(core::AppVm& vm, const QString& path, const QJsonObject& flip) {
  return vm.intents.flying(path, flip, likeChoice(true)) || vm.intents.flying(path, flip, likeChoice(false));
}

}  // namespace stories
