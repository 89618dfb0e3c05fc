#pragma once
// A one-shot value that a coroutine can wait for: the bridge from callback
// style APIs (keychain jobs, D-Bus replies) to tasks. The first set() wins;
// the waiter resumes through the main-thread queue, never inside set().
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

#include "async/Executor.h"
#include "async/Task.h"

namespace platform {

template <class T>
class Latch {
 public:
  Latch() : s_(std::make_shared<S>()) {}

  void set(T v) const {
    if (s_->v) return;
    s_->v.emplace(std::move(v));
    wake(s_);
  }
  bool isSet() const { return s_->v.has_value(); }

  struct Awaiter;
  // co_await latch: the value, or absent when the waiting task was cancelled
  // before it came.
  Awaiter operator co_await() const;

 private:
  struct S {
    std::optional<T> v;
    std::coroutine_handle<> h;
  };
  static void wake(const std::shared_ptr<S>& s) {
    if (auto h = std::exchange(s->h, {})) async::post([h] { h.resume(); });
  }
  std::shared_ptr<S> s_;
};

template <class T>
struct Latch<T>::Awaiter {
  std::shared_ptr<S> s;
  async::Token tok;
  int id = 0;
  bool await_ready() const noexcept { return s->v.has_value(); }
  template <async::detail::HasToken P>
  bool await_suspend(std::coroutine_handle<P> h) {
    tok = h.promise().token();
    if (tok->cancelled()) return false;
    s->h = h;
    id = tok->onCancel([st = s] { wake(st); });
    return true;
  }
  std::optional<T> await_resume() {
    if (tok) tok->remove(id);
    return s->v;
  }
};

template <class T>
typename Latch<T>::Awaiter Latch<T>::operator co_await() const {
  return Awaiter{s_, {}, 0};
}

}  // namespace platform
