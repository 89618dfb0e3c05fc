// A video's comments as the service sends them, and what the comments
// sheet and its rows do apart from drawing.
#include <QJsonObject>

#include "core/AppVm.h"
#include "shell/Forms.h"
#include "stories/LikeSettle.h"
#include "stories/VorraComments.h"

namespace stories {

using Sx = ui::Ctx<VorraCommentsSheet::State>;
using Rx = ui::Ctx<VorraCommentRow::State>;

VorraComment VorraComment::parse(const core::Rec& r) {
  VorraComment x;
  x.id = r.int_(u"id");
  x.text = r.str(u"text");
  x.apub = r.str(u"apub");
  x.by = r.str(u"by");
  x.avatar = r.str(u"avatar");
  x.me = r.bool_(u"me");
  x.lk = r.int_(u"lk");
  x.author = r.bool_(u"author");
  x.canDel = r.bool_(u"can_del");
  return x;
}

bool VorraComment::readable(const core::Rec& r) {
  return r.isInt(u"id") && r.int_(u"id") > 0 && r.type(u"text") == QJsonValue::String;
}

namespace {

async::Task<void> reloadComments(Sx c, core::AppVm* vm, qint64 aid, std::function<void(qint64)> onCount) {
  using State = VorraCommentsSheet::State;
  auto call = vm->call(VorraPath::comments(aid), std::nullopt, [c, vm](const QString& why) {
    shell::tellLoadFailure(*vm, c, &State::failed, c->loaded, why);
  });
  auto got = co_await call;
  if (!c.alive()) co_return;
  // Comments without their list are not "no comments yet".
  if (got && !got->isList(u"items")) {
    got.reset();
    shell::tellLoadFailure(*vm, c, &State::failed, c->loaded, core::unreadableText());
  }
  if (got) {
    QList<VorraComment> l;
    for (const core::Rec& r : got->arr(u"items"))
      if (VorraComment::readable(r)) l.push_back(VorraComment::parse(r));
    c.update([&l](State& s) {
      s.list = std::move(l);
      s.loaded = true;
      s.failed.clear();
    });
    if (onCount && got->isInt(u"n")) onCount(got->int_(u"n"));
  }
  c.set(&State::loading, false);
}

}  // namespace

async::Task<void> VorraCommentsActions::reload() const { return reloadComments(c, vm, aid, onCount); }

void VorraCommentsActions::refresh() const {
  auto t = async::spawn([a = *this]() -> async::Task<void> {
    auto r = a.reload();
    co_await r;
  });
}

void VorraCommentsActions::send() const {
  const QString t = trimmed(c->text);
  if (t.isEmpty() || c->busy) return;
  c.set(&VorraCommentsSheet::State::busy, true);
  auto task = async::spawn([a = *this, t]() -> async::Task<void> {
    const Sx c = a.c;
    core::AppVm& vm = *a.vm;
    // A comment is sent once however often the user retries: after a lost
    // answer the list is read again, and shows whether it arrived.
    std::function<async::Task<bool>()> check = [a, t]() -> async::Task<bool> {
      auto r = a.reload();
      co_await r;
      if (!a.c.alive()) co_return false;
      for (const VorraComment& x : a.c->list)
        if (x.text == t && x.apub == (a.vm->me() ? a.vm->me()->pub : QString())) co_return true;
      co_return false;
    };
    auto call = vm.callOnce(VorraPath::comments(a.aid), QJsonObject{{"text", t}}, nullptr, check);
    const core::Once got = co_await call;
    if (!c.alive()) co_return;
    c.set(&VorraCommentsSheet::State::busy, false);
    if (!got.ok()) co_return;  // the text stays for another try
    c.set(&VorraCommentsSheet::State::text, QString());
    if (got.through) co_return;  // the list was read already
    auto r = a.reload();
    co_await r;
  });
}

void VorraCommentsActions::like(const Rx& cx, core::AppVm* vm, qint64 aid, qint64 cid) {
  const QString path = VorraPath::comments(aid);
  const QJsonObject on{{"act", "like"}, {"id", cid}}, off{{"act", "unlike"}, {"id", cid}};
  if (likeFlying(*vm, path, on, off)) return;
  LikeMark m = cx->like;
  const bool was = m.toggle();
  cx.set(&VorraCommentRow::State::like, m);
  const bool now = m.liked;
  // The comment's like is its own slot: another comment's is another thing.
  // After a lost answer the comments read again tell what the service holds.
  LikeSend s{.path = path,
             .body = now ? on : off,
             .slot = path + QStringLiteral("\n") + QString::number(cid),
             .wanted = now,
             .read = readLike(*vm, path, [cid](const core::Rec& doc) { return likeInItems(doc, cid); })};
  auto t = async::spawn([cx, vm, s, was]() -> async::Task<void> {
    auto call = sendLike(*vm, s);
    const LikeSent r = co_await call;
    if (r.busy || !cx.alive()) co_return;
    const LikeMark shown = r.settled(cx->like, was);
    cx.set(&VorraCommentRow::State::like, shown);
  });
}

void VorraCommentsActions::remove(core::AppVm* vm, qint64 aid, qint64 cid, std::function<void()> onChanged) {
  // Sent once: after a lost answer the comments are read again, and one no
  // longer there is deleted; another try is the same delete.
  std::function<async::Task<bool>()> gone = [vm, aid, cid]() -> async::Task<bool> {
    auto call = vm->call(VorraPath::comments(aid), std::nullopt, [](const QString&) {});
    const std::optional<core::Rec> got = co_await call;
    if (!got) co_return false;
    for (const core::Rec& r : got->arr(u"items"))
      if (r.int_(u"id") == cid) co_return false;
    co_return true;
  };
  auto t = async::spawn([vm, aid, cid, onChanged, gone]() -> async::Task<void> {
    auto call = vm->removeOnce(VorraPath::comments(aid), QJsonObject{{"act", "del"}, {"id", cid}}, gone);
    const bool done = co_await call;
    if (done && onChanged) onChanged();
  });
}

}  // namespace stories
