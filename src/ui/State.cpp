/*
 * Keeps what a view's body registers across rebuilds in the node's Life, made on first use. Tasks
 * and change watchers are matched to their slots by call order within a build, subscriptions by
 * the address observed. Task starts and the appear and change callbacks wait for the tree's
 * commit; the first two also check through a weak box pointer that the view is still alive.
 */
#include "ui/State.h"

#include <memory>

namespace ui::detail {

Life& life(Node* n) {
  if (!n->life) n->life = std::make_unique<Life>();
  return *n->life;
}

QString demangle(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  QString s = status == 0 && d ? QString::fromLatin1(d.get()) : QString::fromLatin1(mangled);
  // Keep the last name: "app::LoginBtn" reads as "LoginBtn"; drop template arguments.
  int lt = s.indexOf('<');
  // Cut before looking for "::", or one inside the arguments would win: "app::Row<ui::Text>"
  // becomes "app::Row", then "Row".
  if (lt >= 0) s.truncate(lt);
  int colon = s.lastIndexOf(QStringLiteral("::"));
  if (colon >= 0) s = s.mid(colon + 2);
  return s;
}

void observe(Node* n, const void* what, async::Signal<>& sig) {
  Life& l = life(n);
  for (auto& s : l.subs)
    if (s.what == what) {
      s.used = true;
      return;
    }
  Tree* t = n->tree;
  l.subs.push_back({what, sig.connect([t, n] { t->markDirty(n); }), true});
}

void addTask(Node* n, std::optional<AnyValue> key, std::function<async::Task<void>()> fn) {
  Life& l = life(n);
  std::size_t ix = l.taskIx++;
  if (ix < l.tasks.size()) {
    auto& slot = l.tasks[ix];
    bool keyed = key.has_value();
    // Without a key the slot's task is never restarted, even if fn differs; going from key 1 to 2
    // cancels it and queues a new one.
    if (!keyed || (slot.key.v && key->same(slot.key))) return;  // keeps running
    slot.handle.cancel();
    slot.key = *key;
  } else {
    l.tasks.push_back({key.value_or(AnyValue{}), async::Handle()});
  }
  // Started once the build is committed, while the node is still mounted.
  Tree* t = n->tree;
  std::weak_ptr<BoxBase> guard;
  if (!l.box) {
    auto b = std::make_shared<Box<NoState>>();
    b->node = n;
    l.box = b;
  }
  guard = l.box;
  t->afterCommit([n, ix, fn = std::move(fn), guard] {
    auto b = guard.lock();
    // The alive test must come before n is touched, since n is a raw pointer.
    if (!b || !b->alive || !n->life || ix >= n->life->tasks.size()) return;
    n->life->tasks[ix].handle = async::spawn(fn);
  });
}

void onAppear(Node* n, std::function<void()> fn) {
  Life& l = life(n);
  if (l.appeared) return;
  // Set now rather than at commit, so a second build cannot queue fn again.
  l.appeared = true;
  if (!l.box) {
    auto b = std::make_shared<Box<NoState>>();
    b->node = n;
    l.box = b;
  }
  std::weak_ptr<BoxBase> guard = l.box;
  n->tree->afterCommit([fn = std::move(fn), guard] {
    auto b = guard.lock();
    if (b && b->alive) fn();
  });
}

void bodyFailed(const char* view, const char* what) {
  qWarning("view %s failed to build: %s", view, what);
}

void onDisappear(Node* n, std::function<void()> fn) { life(n).onDisappear = std::move(fn); }

void onChange(Node* n, AnyValue v, std::function<void(const AnyValue& old)> fn) {
  Life& l = life(n);
  std::size_t ix = l.changeIx++;
  if (ix >= l.changes.size()) {
    // The first value is only recorded, so fn does not run for it.
    l.changes.push_back(std::move(v));
    return;
  }
  if (l.changes[ix].same(v)) return;
  AnyValue old = std::exchange(l.changes[ix], std::move(v));
  n->tree->afterCommit([fn = std::move(fn), old] { fn(old); });
}

}  // namespace ui::detail
