// What the comments sheet does, apart from drawing: polling the list,
// the sticker packs, sending a comment, a photo or a sticker once, looking
// for a comment whose answer was lost, deleting, picking a photo.
#include "async/Clock.h"
#include "async/Task.h"
#include "async/Worker.h"
#include "channels/ChDoc.h"
#include "channels/CommentsSheet.h"
#include "channels/RevisionPoll.h"
#include "core/Net.h"
#include "core/Pct.h"
#include "media/Pick.h"
#include "platform/Picker.h"
#include "shell/Registry.h"

namespace channels {

namespace {

// After an own change: the next poll comes at once and brings the whole list.
void reloadNow(CommentsSheet::State& s) {
  s.rev = 0;
  ++s.tick;
}

// Whether a comment of the list is the one a body would make.
bool madeBy(const core::Rec& item, const QJsonObject& body) {
  if (body.contains(u"st")) return item.str(u"st") == body.value(u"st").toString();
  if (body.contains(u"stk"))
    return item.obj(u"stk").value_or(core::Rec()).str(u"id") == body.value(u"stk").toObject().value(u"id").toString();
  return item.str(u"text") == body.value(u"text").toString() && item.str(u"img") == body.value(u"img").toString();
}

qint64 newestId(const QList<core::Rec>& items) {
  qint64 n = 0;
  for (const auto& x : items) n = std::max(n, x.i64(u"id"));
  return n;
}

// A comments answer that changed needs its list and its revision mark: a
// list given as nothing is no "nobody has written yet".
bool commentsReadable(const core::Rec& r) {
  return r.bool_(u"same") || (r.isList(u"items") && r.isInt(u"rev"));
}

// The comments of an answer that can be shown; the others are left out
// rather than drawn as blank rows.
QList<core::Rec> readableComments(const core::Rec& r) {
  QList<core::Rec> out = r.arr(u"items");
  out.removeIf([](const core::Rec& x) { return !Comment::readable(x); });
  return out;
}

// The whole list read again (after a lost answer), taken by the sheet; none
// when it could not be read.
async::Task<std::optional<QList<core::Rec>>> readAll(CommentsSheet::Cx c, core::AppVm& vm, QString b) {
  auto call = vm.call(b + QStringLiteral("?rev=0"), std::nullopt, [](const QString&) {});
  std::optional<core::Rec> r = co_await call;
  // An answer that cannot be read shows nothing of whether it came.
  if (!r || r->bool_(u"same") || !commentsReadable(*r)) co_return std::nullopt;
  const QList<core::Rec> items = readableComments(*r);
  c.update([&](CommentsSheet::State& s) {
    s.off = r->bool_(u"off");
    s.items = items;
    s.rev = r->i64(u"rev");
    s.loaded = true;
  });
  co_return items;
}

std::optional<core::Outgoing> firstPhoto(const QList<core::Outgoing>& got) {
  for (const auto& o : got)
    if (o.mime.startsWith(u"image")) return o;
  return std::nullopt;
}

}  // namespace

QString CommentsSheet::base(const QString& cid, qint64 pid) {
  const QString b = chBase(cid);
  return b.isEmpty() ? QString() : b + QStringLiteral("/cm/") + QString::number(pid);
}

QString CommentsSheet::photoPath(const QString& cid) {
  const QString b = chBase(cid);
  return b.isEmpty() ? QString() : b + QStringLiteral("/cmimg");
}

bool CommentsSheet::isMine(const QString& apub, const std::optional<core::Me>& me) {
  if (!me) return false;
  const QString own = me->pub.toLower();
  return !own.isEmpty() && apub.toLower() == own;
}

QString CommentsSheet::imgPath(const QString& name) {
  const QString part = core::pathPart(name);
  return part.isEmpty() ? QString() : QStringLiteral("/api/mod/cmimg/") + part;
}

QString CommentsSheet::stkPath(const QString& id) {
  const QString part = core::pathPart(id);
  return part.isEmpty() ? QString() : QStringLiteral("/api/mod/stk/") + part;
}


async::Task<void> CommentsSheet::poll(Cx c, core::AppVm& vm, const QString& b, bool chOff) {
  c.set(&State::off, chOff);
  return pollRevisions(
      vm, [b] { return b; }, [c] { return c->rev; }, commentsReadable,
      [c, &vm](const std::optional<core::Rec>& r) {
        // Signed out: whoever shows the sheet is going away with the session.
        if (!vm.authed()) return false;
        // An unchanged answer changes nothing on screen, so it is not even
        // written: a sheet left open costs no rebuild every 4 seconds.
        const bool same = r && r->bool_(u"same");
        if (r && (!same || c->off != r->bool_(u"off") || !c->loaded))
          c.update([&](State& s) {
            s.off = r->bool_(u"off");
            if (!same) {
              s.items = readableComments(*r);
              s.rev = r->i64(u"rev");
            }
            s.loaded = true;
          });
        if (r && !c->failed.isEmpty()) c.set(&State::failed, QString());
        return true;
      },
      pollFailure(vm, c, &State::failed, [c] { return c->loaded; }));
}

void CommentsSheet::loadPacks(Cx c, core::AppVm& vm) {
  if (!c->packs.isEmpty()) return;
  auto t = async::spawn([c, &vm]() -> async::Task<void> {
    auto call = vm.call(QStringLiteral("/api/mod/stkpacks"), std::nullopt, [](const QString&) {});
    std::optional<core::Rec> r = co_await call;
    if (r) c.set(&State::packs, r->arr(u"items"));
  });
}

void CommentsSheet::sendMain(Cx c, core::AppVm& vm) const {
  const QString b = base(Channel::parse(ch).id, pid);
  if (!canSend(*c) || b.isEmpty()) return;
  const QString text = c->input.trimmed();
  const std::optional<core::Outgoing> photo = c->photoOut;
  const QString uploaded = c->photoImg;
  const QString up = photoPath(Channel::parse(ch).id);
  c.set(&State::sending, true);
  const quint64 epoch = vm.epoch();
  auto t = async::spawn([c, &vm, b, up, text, photo, uploaded, epoch]() -> async::Task<void> {
    QString img = uploaded;
    if (photo && img.isEmpty()) {
      // Sent once: after a lost answer the same photo is the same upload.
      QString failed;
      auto call = vm.uploadOnce(up, photo->data, photo->mime, QStringLiteral("Не загрузилось"),
                                [&failed](const QString& why) { failed = why; });
      const core::Once sent = co_await call;
      if (vm.epoch() != epoch) co_return;  // signed out meanwhile
      if (sent.rec) {
        img = sent.rec->str(u"img");
        if (img.isEmpty()) failed = QStringLiteral("Не загрузилось");
      } else if (failed.isEmpty()) {
        // Cancelled, or the same photo still on its way: nothing to say.
        c.set(&State::sending, false);
        co_return;
      }
      // The upload goes around the view model: a comment of a session
      // that ended meanwhile is never posted under the next one.
      if (vm.epoch() != epoch) co_return;
      if (!failed.isEmpty()) {
        vm.say(failed);
        c.set(&State::sending, false);
        co_return;
      }
    }
    QJsonObject body{{"text", text}};
    if (photo) body.insert("img", img);
    c.update([](State& s) {
      s.input.clear();
      s.photoOut.reset();
      s.photoImg.clear();
    });
    // Sent once: after a lost answer the list is loaded afresh, and a
    // comment that is there is not handed back as if unsent.
    auto call = vm.callOnce(b, body, [&vm](const QString& e) { vm.say(e); }, recheck(c, vm, b, body));
    core::Once o = co_await call;
    c.update([&](State& s) {
      s.sending = false;
      if (o.ok()) {
        reloadNow(s);
        return;
      }
      // Nothing is lost: the text goes back in front of anything typed
      // since, and the photo, already uploaded, waits for the next try
      // unless another one was chosen meanwhile.
      if (!text.isEmpty())
        s.input = s.input.trimmed().isEmpty() ? text : text + u'\n' + s.input;
      if (photo && !s.photoOut) {
        s.photoOut = photo;
        s.photoImg = img;
      }
    });
  });
}

std::function<async::Task<bool>()> CommentsSheet::recheck(Cx c, core::AppVm& vm, const QString& b, QJsonObject body) {
  const qint64 newest = newestId(c->items);
  return [c, &vm, b, body, newest]() -> async::Task<bool> {
    auto read = readAll(c, vm, b);
    const std::optional<QList<core::Rec>> items = co_await read;
    if (!items) co_return false;
    const auto me = vm.me();
    for (const auto& x : *items)
      if (x.i64(u"id") > newest && isMine(x.str(u"apub"), me) && madeBy(x, body)) co_return true;
    co_return false;
  };
}

void CommentsSheet::sendJ(Cx c, core::AppVm& vm, QJsonObject body) const {
  const QString b = base(Channel::parse(ch).id, pid);
  if (c->sending || b.isEmpty()) return;
  c.update([](State& s) {
    s.sending = true;
    s.stk = false;
  });
  auto t = async::spawn([c, &vm, b, body]() -> async::Task<void> {
    auto call = vm.callOnce(b, body, nullptr, recheck(c, vm, b, body));
    core::Once o = co_await call;
    c.update([&](State& s) {
      s.sending = false;
      if (o.ok()) reloadNow(s);
    });
  });
}

void CommentsSheet::remove(Cx c, core::AppVm& vm, qint64 id) const {
  const QString b = base(Channel::parse(ch).id, pid);
  if (b.isEmpty()) return;
  // Sent once: after a lost answer the list is read again, and a comment
  // no longer in it is deleted; another try is the same delete.
  std::function<async::Task<bool>()> gone = [c, &vm, b, id]() -> async::Task<bool> {
    auto read = readAll(c, vm, b);
    const std::optional<QList<core::Rec>> items = co_await read;
    if (!items) co_return false;
    for (const auto& x : *items)
      if (x.i64(u"id") == id) co_return false;
    co_return true;
  };
  auto t = async::spawn([c, &vm, b, id, gone]() -> async::Task<void> {
    auto call = vm.removeOnce(b, QJsonObject{{"act", "del"}, {"id", id}}, gone);
    const bool done = co_await call;
    if (done) c.update(reloadNow);
  });
}

void CommentsSheet::pickPhoto(Cx c, core::AppVm& vm) const {
  platform::Picker::Request rq{.images = true, .videos = false, .max = 1, .title = QStringLiteral("Фото")};
  const auto& picker = shell::registry(c).services.picker;
  if (!picker) return;
  picker->pick(rq, [c, &vm](QStringList paths) {
    if (paths.isEmpty()) return;
    // A large photo takes a while to decode: off the main thread.
    auto t = async::spawn([c, &vm, paths = paths.mid(0, 1)]() -> async::Task<void> {
      auto say = media::MediaPrep::sayOnMain([&vm](const QString& e) { vm.say(e); });
      auto job = async::offMain<QList<core::Outgoing>>([paths, say] { return media::MediaPrep::prepare(paths, say); });
      const std::optional<QList<core::Outgoing>> got = co_await job;
      if (!got || !c.alive()) co_return;
      const auto photo = firstPhoto(*got);
      c.update([&](State& s) {
        s.photoOut = photo;
        s.photoImg.clear();
      });
    });
  });
}

}  // namespace channels
