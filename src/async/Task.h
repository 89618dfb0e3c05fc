#pragma once
// Task<T>: an eager coroutine bound to the main event loop.
//
// - It starts running as soon as it is called, up to its first suspension.
// - Every resumption is queued through async::post, never done inline.
// - Exceptions travel to the awaiter; a task nobody awaits just ends.
// - Each task owns a CancelState; awaiting a child links the child's state to
//   the awaiting task's, so cancelling a task cancels what it waits on.
// - The frame frees itself when the body finishes; a Task value only holds the
//   shared result slot, so dropping it does not stop the work (a Handle does).
//
// House rules: assign a co_await result before testing it (no co_await inside
// an if/while condition), name a lambda before awaiting the task it returns,
// and check cancellation after every await before touching shared state.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "async/Cancel.h"
#include "async/Executor.h"

namespace async {

template <class T = void>
class Task;

namespace detail {

struct StateBase {
  Token token = std::make_shared<CancelState>();
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  bool done = false;
  std::function<void()> onDone;  // used by Handle-less observers such as tests

  void finish() {
    done = true;
    if (continuation) {
      auto h = continuation;
      continuation = {};
      post([h] { h.resume(); });
    }
    if (onDone) {
      auto fn = std::move(onDone);
      onDone = nullptr;
      fn();
    }
  }
};

template <class T>
struct State : StateBase {
  std::optional<T> value;
};
template <>
struct State<void> : StateBase {};

template <class T>
struct PromiseCommon {
  std::shared_ptr<State<T>> state = std::make_shared<State<T>>();

  const Token& token() const { return state->token; }
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept {
    state->finish();
    return {};
  }
  void unhandled_exception() noexcept { state->error = std::current_exception(); }
};

template <class T>
struct Promise : PromiseCommon<T> {
  Task<T> get_return_object();
  template <class U>
  void return_value(U&& v) {
    this->state->value.emplace(std::forward<U>(v));
  }
};

template <>
struct Promise<void> : PromiseCommon<void> {
  Task<void> get_return_object();
  void return_void() noexcept {}
};

// Any promise of ours exposes token(); leaf awaitables use it to learn about
// cancellation of the task that waits on them.
template <class P>
concept HasToken = requires(P& p) {
  { p.token() } -> std::convertible_to<Token>;
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;

  Task() = default;
  explicit Task(std::shared_ptr<detail::State<T>> s) : s_(std::move(s)) {}

  bool valid() const { return bool(s_); }
  bool done() const { return s_ && s_->done; }
  void cancel() const {
    if (s_) s_->token->cancel();
  }
  Token token() const { return s_ ? s_->token : Token{}; }

  // The outcome of a finished task: its value, or its exception rethrown.
  decltype(auto) result() {
    if (s_->error) std::rethrow_exception(s_->error);
    if constexpr (!std::is_void_v<T>) return (*s_->value);
  }

  // Runs fn (on the main thread) once the task has finished.
  void whenDone(std::function<void()> fn) {
    if (s_->done)
      fn();
    else
      s_->onDone = std::move(fn);
  }

  struct Awaiter {
    std::shared_ptr<detail::State<T>> s;
    Token parent;
    int linkId = 0;

    bool await_ready() const noexcept { return s->done; }

    template <detail::HasToken P>
    void await_suspend(std::coroutine_handle<P> h) {
      s->continuation = h;
      parent = h.promise().token();
      linkId = parent->onCancel([child = s->token] { child->cancel(); });
    }

    T await_resume() {
      if (parent) parent->remove(linkId);
      if (s->error) std::rethrow_exception(s->error);
      if constexpr (!std::is_void_v<T>) return std::move(*s->value);
    }
  };

  Awaiter operator co_await() const& { return Awaiter{s_, {}, 0}; }

 private:
  std::shared_ptr<detail::State<T>> s_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() {
  return Task<T>(this->state);
}
inline Task<void> Promise<void>::get_return_object() { return Task<void>(this->state); }
}  // namespace detail

// co_await cancelled(): whether the current task has been asked to stop.
struct cancelled {
  bool value = false;
  bool await_ready() const noexcept { return false; }
  template <detail::HasToken P>
  bool await_suspend(std::coroutine_handle<P> h) noexcept {
    value = h.promise().token()->cancelled();
    return false;
  }
  bool await_resume() const noexcept { return value; }
};

// co_await checkpoint(): throws Cancelled when the current task was cancelled.
struct checkpoint {
  bool value = false;
  bool await_ready() const noexcept { return false; }
  template <detail::HasToken P>
  bool await_suspend(std::coroutine_handle<P> h) noexcept {
    value = h.promise().token()->cancelled();
    return false;
  }
  void await_resume() const {
    if (value) throw Cancelled{};
  }
};

// co_await currentToken(): the cancellation state of the current task.
struct currentToken {
  Token value;
  bool await_ready() const noexcept { return false; }
  template <detail::HasToken P>
  bool await_suspend(std::coroutine_handle<P> h) noexcept {
    value = h.promise().token();
    return false;
  }
  Token await_resume() { return std::move(value); }
};

// co_await yield(): gives the event loop one turn.
struct yield {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) { post([h] { h.resume(); }); }
  void await_resume() const noexcept {}
};

// Cancels its task when destroyed or reassigned. Move-only.
class Handle {
 public:
  Handle() = default;
  template <class T>
  Handle(Task<T> t) : token_(t.token()) {}  // NOLINT: converting on purpose
  Handle(Handle&& o) noexcept : token_(std::move(o.token_)) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      cancel();
      token_ = std::move(o.token_);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { cancel(); }

  void cancel() {
    if (token_) {
      auto t = std::move(token_);
      t->cancel();
    }
  }
  // Lets the task run on without this handle.
  void detach() { token_.reset(); }
  bool active() const { return bool(token_); }

 private:
  Token token_;
};

void reportUnhandled(std::exception_ptr e);

namespace detail {
// Defined out of line on purpose: clang 14 with the sanitizers cannot always
// emit a coroutine frame that lives in a header ("cannot represent a
// difference across sections").
Task<void> runHeld(std::function<Task<void>()> fn);
}  // namespace detail

// Starts fn() — a callable returning Task<void> — as a detached task. The
// callable (and what its lambda captures) stays alive until the task ends;
// Cancelled is swallowed, any other escaped exception is reported on stderr.
// Keep the result in a Handle to cancel the task with its owner.
template <class F>
Task<void> spawn(F fn) {
  static_assert(std::is_same_v<std::invoke_result_t<F&>, Task<void>>, "spawn takes a callable returning Task<void>");
  return detail::runHeld(std::function<Task<void>()>(std::move(fn)));
}

}  // namespace async
