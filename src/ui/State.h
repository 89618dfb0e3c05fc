#pragma once
// Views with a body: stateless ones write `View body() const`; views that
// read the environment, observe stores or run tasks write
// `View body(Ctx<>& c) const`; views with local state declare
// `struct State { ... };` and write `View body(Ctx<State>& c) const`.
//
// The state is created when the node mounts, kept while its identity holds,
// and dropped when it unmounts. It lives in a reference-counted box: a task
// or closure that outlives the view may still write, and the write goes
// nowhere.
#include <cxxabi.h>

#include <concepts>
#include <functional>
#include <memory>
#include <typeinfo>

#include "async/Store.h"
#include "async/Task.h"
#include "ui/Node.h"
#include "ui/View.h"

namespace ui {

struct NoState {};

struct BoxBase {
  bool alive = true;
  Node* node = nullptr;
  virtual ~BoxBase() = default;
  void touched() {
    if (alive && node) node->tree->markDirty(node);
  }
};

template <class S>
struct Box : BoxBase {
  S value{};
};

// What a node keeps between builds for its body's registrations.
struct Life {
  std::shared_ptr<BoxBase> box;
  struct Sub {
    const void* what;
    async::Subscription sub;
    bool used;
  };
  std::vector<Sub> subs;
  struct TaskSlot {
    AnyValue key;
    async::Handle handle;
  };
  std::vector<TaskSlot> tasks;
  std::vector<AnyValue> changes;
  std::function<void()> onDisappear;
  bool appeared = false;
  // Per-build counters of the slots used so far.
  std::size_t taskIx = 0, changeIx = 0;
};

// A two-way view of a value. The setter may filter or refuse a change; the
// getter always tells what is stored.
template <class T>
class Binding {
 public:
  Binding() = default;
  Binding(std::function<T()> get, std::function<void(T)> set) : get_(std::move(get)), set_(std::move(set)) {}
  static Binding constant(T v) {
    return Binding([v] { return v; }, [](T) {});
  }

  T get() const { return get_ ? get_() : T{}; }
  T operator()() const { return get(); }
  void set(T v) const {
    if (set_) set_(std::move(v));
  }
  // A binding whose writes pass through f first; f returns the value to
  // store, or nothing to refuse the write.
  Binding filtered(std::function<std::optional<T>(const T& old, const T& next)> f) const {
    auto self = *this;
    return Binding(get_, [self, f](T v) {
      auto r = f(self.get(), v);
      if (r) self.set(std::move(*r));
    });
  }

 private:
  std::function<T()> get_;
  std::function<void(T)> set_;
};

namespace detail {
void observe(Node* n, const void* what, async::Signal<>& sig);
void addTask(Node* n, std::optional<AnyValue> key, std::function<async::Task<void>()> fn);
void onAppear(Node* n, std::function<void()> fn);
void onDisappear(Node* n, std::function<void()> fn);
void onChange(Node* n, AnyValue v, std::function<void(const AnyValue& old)> fn);
Life& life(Node* n);
QString demangle(const char* mangled);
void bodyFailed(const char* view, const char* what);
}  // namespace detail

class CtxBase {
 public:
  explicit CtxBase(Node* n) : node_(n), env_(n->env) {}

  // The environment (safe to read from closures after body() returned).
  const Env& env() const { return *env_; }
  // A shared object from the environment; its store notifications rebuild this view.
  template <class T>
  T& object() const {
    T* p = node_->env->template object<T>();
    Q_ASSERT_X(p, "ui::Ctx::object", "no such environment object");
    if constexpr (std::is_base_of_v<async::Store, T>) observe(*p);
    return *p;
  }
  template <class T>
  T* objectOrNull() const {
    T* p = node_->env->template object<T>();
    if constexpr (std::is_base_of_v<async::Store, T>)
      if (p) observe(*p);
    return p;
  }
  void observe(async::Store& s) const { detail::observe(node_, &s, s.changed); }
  template <class T>
  void observe(async::Published<T>& p) const {
    detail::observe(node_, &p, p.onChange);
  }
  // The size of the window the view is laid out in, as it is while body()
  // runs (a later resize does not rebuild the view).
  Size windowSize() const { return node_->tree->size(); }
  // Opens a link with the environment's handler (also from closures).
  void openURL(const QUrl& u) const {
    if (env_->openURL) env_->openURL(u);
  }

  // Runs fn's task while this view is mounted; cancelled when it unmounts.
  void task(std::function<async::Task<void>()> fn) const { detail::addTask(node_, std::nullopt, std::move(fn)); }
  // The same, and restarted (the old one cancelled) whenever key changes.
  template <class K>
  void task(const K& key, std::function<async::Task<void>()> fn) const {
    detail::addTask(node_, AnyValue::of(key), std::move(fn));
  }
  void onAppear(std::function<void()> fn) const { detail::onAppear(node_, std::move(fn)); }
  void onDisappear(std::function<void()> fn) const { detail::onDisappear(node_, std::move(fn)); }
  // fn(old, new) after the rebuild in which value changed; not for the first value.
  template <class V>
  void onChange(const V& value, std::function<void(const V&, const V&)> fn) const {
    V now = value;
    detail::onChange(node_, AnyValue::of(value), [fn = std::move(fn), now](const AnyValue& old) {
      fn(*static_cast<const V*>(old.v.get()), now);
    });
  }

 protected:
  Node* node_;  // valid only while body() runs
  EnvPtr env_;
};

// The body's context: the state (read with -> or *), writes that rebuild,
// bindings, and everything of CtxBase. Copies may be captured by closures;
// only the state operations may be used after body() returns.
template <class S = NoState>
class Ctx : public CtxBase {
 public:
  Ctx(Node* n, std::shared_ptr<Box<S>> box) : CtxBase(n), box_(std::move(box)) {}

  const S& operator*() const { return box_->value; }
  const S* operator->() const { return &box_->value; }

  template <class M, class V>
  void set(M S::*field, V&& v) const {
    if (!box_->alive) return;
    box_->value.*field = std::forward<V>(v);
    box_->touched();
  }
  template <class F>
  void update(F&& f) const {
    if (!box_->alive) return;
    std::forward<F>(f)(box_->value);
    box_->touched();
  }
  template <class M>
  Binding<M> bind(M S::*field) const {
    auto box = box_;
    return Binding<M>([box, field] { return box->value.*field; },
                      [box, field](M v) {
                        if (!box->alive) return;
                        box->value.*field = std::move(v);
                        box->touched();
                      });
  }
  bool alive() const { return box_->alive; }

 private:
  std::shared_ptr<Box<S>> box_;
};

template <class T>
concept HasState = requires { typename T::State; };

template <class T>
const char* typeName() {
  static const QByteArray n = detail::demangle(typeid(T).name()).toLatin1();
  return n.constData();
}

template <class T>
class Composite final : public Elem {
 public:
  explicit Composite(T v) : v_(std::move(v)) {}
  const char* name() const override { return typeName<T>(); }
  const void* type() const override { return &typeid(T); }
  unsigned flags() const override { return Transparent | Body; }
  bool sameAs(const Elem& old) const override {
    if constexpr (std::equality_comparable<T>)
      return v_ == static_cast<const Composite&>(old).v_;
    else
      return false;
  }
  void build(Node& n) const override {
    View child;
    try {
      child = run(n);
    } catch (const std::exception& e) {
      // A screen that cannot build shows nothing rather than taking the
      // program down; the message says which view failed.
      detail::bodyFailed(name(), e.what());
    }
    n.tree->reconcileOne(n, child);
  }
  const T& value() const { return v_; }

 private:
  View run(Node& n) const {
    View child;
    if constexpr (HasState<T>) {
      using S = typename T::State;
      Life& l = detail::life(&n);
      if (!l.box) {
        auto b = std::make_shared<Box<S>>();
        b->node = &n;
        l.box = b;
      }
      Ctx<S> c(&n, std::static_pointer_cast<Box<S>>(l.box));
      child = v_.body(c);
    } else if constexpr (requires(const T& t, Ctx<NoState>& c) { t.body(c); }) {
      Life& l = detail::life(&n);
      if (!l.box) {
        auto b = std::make_shared<Box<NoState>>();
        b->node = &n;
        l.box = b;
      }
      Ctx<NoState> c(&n, std::static_pointer_cast<Box<NoState>>(l.box));
      child = v_.body(c);
    } else {
      child = v_.body();
    }
    return child;
  }
  T v_;
};

template <class T>
ElemPtr makeComposite(T v) {
  return std::make_shared<Composite<T>>(std::move(v));
}

template <class T>
View View::environmentObject(T* obj) const {
  return envWith([obj](Env& e) { e.setObject<T>(obj); }, AnyValue::of(static_cast<const void*>(obj)));
}

}  // namespace ui
