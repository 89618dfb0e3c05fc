// What a page of the short-video feed reads of its video's record, and what
// it tells the service: views, likes and deletions.
#include <QJsonObject>

#include "async/Clock.h"
#include "core/AppVm.h"
#include "core/Intent.h"
#include "stories/LikeSettle.h"
#include "stories/VorraPage.h"

namespace stories {

using State = VorraPage::State;

VorraVideo VorraVideo::parse(const core::Rec& j) {
  VorraVideo v;
  v.src = j.str(u"src");
  v.cap = j.str(u"cap");
  v.w = j.int_(u"w");
  v.h = j.int_(u"h");
  if (const auto au = j.obj(u"au")) v.au = VorraAuthor::parse(*au);
  v.mine = j.bool_(u"mine");
  v.me = j.bool_(u"me");
  v.lk = j.int_(u"lk");
  return v;
}

async::Task<void> VorraPageActions::watch(bool active) const {
  return [](ui::Ctx<State> c, core::AppVm* vm, qint64 id, bool active) -> async::Task<void> {
    if (!active) {
      c.set(&State::paused, false);
      co_return;
    }
    auto s = async::sleep(VorraPage::kViewAfterMs);
    const bool slept = co_await s;
    if (!slept || !c.alive() || c->viewed) co_return;
    c.set(&State::viewed, true);
    auto call = vm->call(VorraPath::act(id), QJsonObject{{"act", "view"}}, [](const QString&) {});
    co_await call;
  }(c, vm, id, active);
}

void VorraPageActions::like(std::function<void(bool, qint64)> onLiked) const {
  const QString path = VorraPath::act(id);
  const QJsonObject on{{"act", "like"}}, off{{"act", "unlike"}};
  if (likeFlying(*vm, path, on, off)) return;
  LikeMark m = c->like;
  const bool was = m.toggle();
  c.set(&State::like, m);
  const bool now = m.liked;
  LikeSend s{.path = path, .body = now ? on : off, .slot = path, .wanted = now};
  // After a lost answer the author's videos tell what the service holds of this one.
  if (!author.isEmpty())
    s.read = readLike(*vm, VorraPath::user(author), [id = id](const core::Rec& doc) { return likeInItems(doc, id); });
  s.answer = [](const core::Rec& got) -> std::optional<LikeHeld> {
    if (!got.has(u"me") && !got.has(u"lk")) return std::nullopt;
    return LikeHeld{got.bool_(u"me"), got.has(u"lk") ? std::optional(got.int_(u"lk")) : std::nullopt};
  };
  // A refusal puts the mark back silently; a lost answer offers another try.
  s.fail = [](const QString&) {};
  auto t = async::spawn([c = c, vm = vm, s, was, onLiked]() -> async::Task<void> {
    auto call = sendLike(*vm, s);
    const LikeSent r = co_await call;
    if (r.busy) co_return;
    if (r.lost && !r.taken) vm->say(core::lostAnswerText());
    if (!c.alive()) {
      if (r.held && r.held->likes && onLiked) onLiked(r.held->liked, *r.held->likes);
      co_return;
    }
    const LikeMark shown = r.settled(c->like, was);
    c.set(&State::like, shown);
    if (onLiked && (r.taken || r.held)) onLiked(shown.liked, shown.likes);
  });
}

void VorraPageActions::remove(std::function<void()> onDeleted) const {
  if (!c->delAsk) {
    c.set(&State::delAsk, true);
    vm->say(QStringLiteral("Нажми ещё раз, чтобы удалить ролик"));
    auto t = async::spawn([c = c]() -> async::Task<void> {
      auto s = async::sleep(VorraPage::kDeleteWindowMs);
      const bool slept = co_await s;
      if (slept && c.alive()) c.set(&State::delAsk, false);
    });
    return;
  }
  // One delete at a time, sent once: a second tap while the first is on its
  // way sends nothing, and another try after a lost answer is the same
  // delete. After a lost answer the author's videos are read again: without
  // this one, it is gone.
  if (c->deleting) return;
  c.set(&State::deleting, true);
  const QString me = vm->me() ? vm->me()->pub : QString();
  std::function<async::Task<bool>()> gone = [vm = vm, id = id, me]() -> async::Task<bool> {
    if (me.isEmpty()) co_return false;
    auto call = vm->call(VorraPath::user(me), std::nullopt, [](const QString&) {});
    const std::optional<core::Rec> mine = co_await call;
    if (!mine) co_return false;
    for (const core::Rec& it : mine->arr(u"items"))
      if (it.int_(u"id") == id) co_return false;
    co_return true;
  };
  auto t = async::spawn([c = c, vm = vm, id = id, onDeleted, gone]() -> async::Task<void> {
    auto call = vm->removeOnce(VorraPath::act(id), QJsonObject{{"act", "del"}}, gone);
    const bool done = co_await call;
    if (c.alive()) c.set(&State::deleting, false);
    if (!done) co_return;
    vm->say(QStringLiteral("Ролик удалён"));
    if (onDeleted) onDeleted();
  });
}

}  // namespace stories
