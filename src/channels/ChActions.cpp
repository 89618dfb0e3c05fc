// What the channel screen does, apart from drawing: loading and polling
// its document, the channel's actions with their toasts, publishing with
// its attachments, the older page and the channel's stories.
#include "async/Clock.h"
#include "async/Task.h"
#include "async/Worker.h"
#include "channels/CardActs.h"
#include "channels/ChannelScreen.h"
#include "channels/ChChange.h"
#include "media/Pick.h"
#include "shell/Registry.h"
#include "ui/Keys.h"

namespace channels {

namespace {
constexpr qint64 kLaterMs = 450;
constexpr int kMaxFiles = 4;
}  // namespace

QString ChannelScreen::id(const Cx& c, const QString& cid) { return effectiveId(cid, c->feed.ch); }

void ChannelScreen::reload(Cx c) {
  c.update([](State& s) {
    s.feed.rev = 0;
    ++s.tick;
  });
}

void ChannelScreen::takePoll(State& s, const core::Rec& r) {
  s.feed.applyPoll(r);
  // The first list that has posts opens at its newest post; later changes
  // leave the reader where they are. Asked for with the posts themselves, so
  // that the layout that first shows them goes straight to the end instead
  // of building the oldest posts first and the newest in the frame after.
  if (s.firstScroll && !s.feed.posts.isEmpty()) {
    s.firstScroll = false;
    s.scroll.scrollToEnd();
  }
}

void ChannelScreen::later(std::function<void()> fn) {
  auto t = async::spawn([fn = std::move(fn)]() -> async::Task<void> {
    bool slept = co_await async::sleep(kLaterMs);
    if (slept) fn();
  });
}

void ChannelScreen::act(Cx c, core::AppVm& vm, QJsonObject body, std::function<void(const core::Rec&)> done,
                        bool once, std::function<bool(const core::Rec&)> through, QString slot,
                        QString choice) const {
  const QString chPath = base(c, cid);
  const QString path = chPath + QStringLiteral("/act");
  auto t = async::spawn([c, &vm, chPath, path, body, done, once, through, slot, choice]() -> async::Task<void> {
    std::optional<core::Rec> r;
    if (once) {
      // The channel and the own balance as they are now, before another try.
      auto reloaded = std::make_shared<std::optional<core::Rec>>();
      auto recheck = [c, &vm, chPath, through, reloaded]() -> async::Task<bool> {
        auto call = vm.call(chPath + QStringLiteral("?rev=0"), std::nullopt, [](const QString&) {});
        std::optional<core::Rec> d = co_await call;
        if (d) c.update([&](State& s) { takePoll(s, *d); });
        vm.reloadMe();
        *reloaded = d;
        co_return d && through && through(*d);
      };
      auto call = vm.callOnce(path, body, nullptr, recheck, slot, choice);
      core::Once o = co_await call;
      if (!o.rec && o.through && *reloaded) {
        // Settled by the reloaded channel, which the screen has taken.
        if (done) done(**reloaded);
        co_return;
      }
      r = o.rec;
    } else {
      auto call = vm.call(path, body);
      r = co_await call;
    }
    if (!r) co_return;
    c.update([&](State& s) { s.feed.applyAct(*r); });
    if (done) done(*r);
  });
}

void ChannelScreen::showEarlier(Cx c, core::AppVm& vm) const {
  const QString path = base(c, cid) + QStringLiteral("?before=") + QString::number(c->feed.oldestId());
  // The post the reader was at stays in view: the older page goes in above
  // it, out of sight.
  const QString at = c->feed.postKey(0);
  auto t = async::spawn([c, &vm, path, at]() -> async::Task<void> {
    auto call = vm.call(path);
    std::optional<core::Rec> r = co_await call;
    if (!r) co_return;
    c.update([&](State& s) { s.feed.applyOlder(*r); });
    if (!at.isEmpty()) c->scroll.scrollTo(ui::Key(QStringLiteral("p") + at), ui::ScrollAnchor::Top);
  });
}

namespace {

// The subscription choice from the screen: the answer's channel (or, after a
// lost answer, the reloaded one) is what the header and the bar then show.
void choose(ChannelScreen::Cx c, core::AppVm& vm, const QString& cid, bool on, std::function<void()> then) {
  setSubscription(vm, cid, on,
                  {.done =
                       [c, then](const std::optional<core::Rec>& answer) {
                         if (answer) c.update([&](ChannelScreen::State& s) { s.feed.applyAct(*answer); });
                         if (then) then();
                       },
                   .reloaded =
                       [c](const core::Rec& doc) {
                         c.update([&](ChannelScreen::State& s) { ChannelScreen::takePoll(s, doc); });
                       }});
}

}  // namespace

void ChannelScreen::subscribe(Cx c, core::AppVm& vm) const {
  choose(c, vm, id(c, cid), true, [&vm] { vm.say(QStringLiteral("Вы подписались")); });
}

void ChannelScreen::setSubscribed(Cx c, core::AppVm& vm, bool on) const { choose(c, vm, id(c, cid), on, nullptr); }

namespace {

// The channel record of a document ("ch"), as the screen reads it.
Channel chOf(const core::Rec& doc) { return Channel::parse(doc.obj(u"ch").value_or(core::Rec())); }

}  // namespace

// The service flips the pin on each request: sent once, and settled by the
// reloaded channel's mark, so that a lost answer and another tap never flip
// it back. (Unsettled, the screen still shows the mark before the tap, so
// the next tap is the same choice and rightly keeps its id.) Pinning and
// unpinning send the same body: the mark asked for tells them apart, so an
// unpin after a pin whose answer was lost is acted on, never answered from
// the memory of the pin.
void ChannelScreen::togglePin(Cx c, core::AppVm& vm) const {
  const bool was = c->feed.info && c->feed.info->pinned;
  act(
      c, vm, {{"act", "pinprof"}},
      [&vm](const core::Rec& r) {
        vm.say(chOf(r).pinned ? QStringLiteral("Канал закреплён в профиле") : QStringLiteral("Канал откреплён"));
      },
      true, [was](const core::Rec& doc) { return chOf(doc).pinned != was; },
      QStringLiteral("ch/pinprof\n") + id(c, cid), was ? QStringLiteral("off") : QStringLiteral("on"));
}

void ChannelScreen::leaveTeam(Cx c, core::AppVm& vm) const {
  const QString pub = vm.me() ? vm.me()->pub : QString();
  act(
      c, vm, {{"act", "rmadm"}, {"pub", pub}},
      [&vm](const core::Rec&) { vm.say(QStringLiteral("Вы больше не админ канала")); }, true,
      [](const core::Rec& doc) { return !chOf(doc).coadm; });
}

// Deleting the channel or a post: sent once, so a second try after a lost
// answer is answered from the service's memory instead of being refused
// (the post or channel is gone by then).
void ChannelScreen::removeChannel(Cx c, core::AppVm& vm) const {
  auto close = onClose;
  act(
      c, vm, {{"act", "del"}},
      [&vm, close](const core::Rec&) {
        vm.say(QStringLiteral("Канал удалён"));
        if (close) close();
      },
      true);
}

void ChannelScreen::removePost(Cx c, core::AppVm& vm, qint64 pid) const {
  act(c, vm, {{"act", "delpost"}, {"id", pid}}, [c](const core::Rec&) { reload(c); }, true);
}

void ChannelScreen::editPost(Cx c, core::AppVm& vm, qint64 pid, const QString& text) const {
  if (c->postSaving) return;
  const QString chPath = base(c, cid);
  c.set(&State::postSaving, true);
  auto t = async::spawn([c, &vm, chPath, pid, text]() -> async::Task<void> {
    // Read back, the post showing this text is the edit stored.
    auto through = [pid, text](const core::Rec& doc) {
      for (const core::Rec& p : doc.arr(u"posts"))
        if (p.i64(u"id") == pid) return p.str(u"text") == text;
      return false;
    };
    auto seen = [c](const core::Rec& doc) { c.update([&](State& s) { takePoll(s, doc); }); };
    auto call = changeChannel(vm, chPath, {{"act", "editpost"}, {"id", pid}, {"text", text}}, through, seen);
    const ChChanged r = co_await call;
    c.set(&State::postSaving, false);
    if (!r.ok()) co_return;
    c.set(&State::editPost, std::nullopt);
    if (r.answer) reload(c);
  });
}

void ChannelScreen::withdraw(Cx c, core::AppVm& vm, qint64 amount) const {
  act(
      c, vm, {{"act", "cwd"}, {"amt", amount}},
      [&vm](const core::Rec&) {
        vm.say(QStringLiteral("Выведено на баланс"));
        vm.reloadMe();
      },
      true);
}

void ChannelScreen::openStories(Cx c, core::AppVm& vm) const {
  const QString key = QStringLiteral("c:") + id(c, cid);
  auto t = async::spawn([c, &vm, key]() -> async::Task<void> {
    auto call = vm.call(QStringLiteral("/api/mod/st"), std::nullopt, [&vm](const QString& e) { vm.say(e); });
    std::optional<core::Rec> r = co_await call;
    if (!r) co_return;
    QList<core::Rec> groups;
    for (const auto& g : r->arr(u"items")) {
      const QJsonValue k = g.value(u"key");
      const QString text = k.isString() ? k.toString() : k.isDouble() ? core::toStr(k) : QString();
      if (text == key) groups << g;
    }
    if (groups.isEmpty()) {
      vm.say(QStringLiteral("История уже исчезла"));
      co_return;
    }
    c.set(&State::stOpen, std::optional<shell::StoryOpen>(shell::StoryOpen::make(groups, 0)));
  });
}

void ChannelScreen::pickMedia(Cx c, core::AppVm& vm) const {
  media::Picker::pick(shell::registry(c).services, kMaxFiles, [c, &vm](QStringList paths) {
    if (paths.isEmpty()) return;
    // Decoding photos and re-encoding videos take seconds: off the main thread.
    auto t = async::spawn([c, &vm, paths = paths.mid(0, kMaxFiles)]() -> async::Task<void> {
      auto say = media::MediaPrep::sayOnMain([&vm](const QString& e) { vm.say(e); });
      auto job = async::offMain<QList<core::Outgoing>>([paths, say] { return media::MediaPrep::prepare(paths, say); });
      const std::optional<QList<core::Outgoing>> got = co_await job;
      if (!got || !c.alive()) co_return;
      c.update([&](State& s) {
        s.files.append(*got);
        if (s.files.size() > kMaxFiles) s.files.resize(kMaxFiles);
      });
    });
  });
}

void ChannelScreen::send(Cx c, core::AppVm& vm) const {
  if (!canSend(*c)) return;
  const QString text = c->input.trimmed();
  const QList<core::Outgoing> copy = c->files;
  c.set(&State::sending, true);
  const QString path = base(c, cid) + QStringLiteral("/post");
  const QString chPath = base(c, cid);
  const QString chId = id(c, cid);
  const QJsonObject body{{"text", text}, {"media", int(copy.size())}, {"price", c->price}, {"teaser", c->teaser}};
  qint64 newest = 0;
  for (const auto& p : c->feed.posts) newest = std::max(newest, p.i64(u"id"));
  auto t = async::spawn([c, &vm, path, chPath, chId, body, copy, text, newest]() -> async::Task<void> {
    // After a lost answer the posts are loaded afresh; a post newer than
    // those shown before with this text is the one just published.
    auto found = std::make_shared<qint64>(0);
    auto recheck = [c, &vm, chPath, text, newest, found]() -> async::Task<bool> {
      auto call = vm.call(chPath + QStringLiteral("?rev=0"), std::nullopt, [](const QString&) {});
      std::optional<core::Rec> r = co_await call;
      if (!r) co_return false;
      c.update([&](State& s) { s.feed.applyPoll(*r); });
      for (const auto& p : r->arr(u"posts"))
        if (p.i64(u"id") > newest && p.str(u"text") == text) {
          *found = p.i64(u"id");
          co_return true;
        }
      co_return false;
    };
    // Sent once: publishing again after a lost answer makes no second post.
    auto call = vm.callOnce(path, body, [&vm](const QString& e) { vm.say(e); }, recheck);
    core::Once o = co_await call;
    if (!o.ok()) {
      // Whatever kept the answer away, the composer keeps what was typed
      // and may send again.
      c.set(&State::sending, false);
      co_return;
    }
    c.update([](State& s) {
      s.input.clear();
      s.teaser.clear();
      s.files.clear();
      s.price = 0;
    });
    const qint64 post = o.rec ? o.rec->i64(u"id") : *found;
    if (!copy.isEmpty()) {
      auto up = vm.uploadChannel(chId, post, copy);
      co_await up;
    }
    c.set(&State::sending, false);
    reload(c);
  });
}

}  // namespace channels
