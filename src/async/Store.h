#pragma once
// Observable stores: a Store owns Published properties; setting one to a new
// value notifies the property's subscribers and then the store's. Everything
// happens on the main thread.
#include <concepts>
#include <utility>

#include "async/Signal.h"

namespace async {

class Store {
 public:
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  virtual ~Store() = default;

  // Fires after any published property of the store changed.
  Signal<> changed;
};

template <class T>
class Published {
 public:
  explicit Published(Store* owner, T init = T{}) : owner_(owner), value_(std::move(init)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const { return value_; }
  const T& operator()() const { return value_; }
  const T* operator->() const { return &value_; }

  // Stores v; notifies only when it differs (for comparable types).
  void set(T v) {
    if constexpr (std::equality_comparable<T>) {
      if (v == value_) return;
    }
    value_ = std::move(v);
    notify();
  }
  Published& operator=(T v) {
    set(std::move(v));
    return *this;
  }

  // Changes the value in place and always notifies.
  template <class F>
  void mutate(F&& f) {
    std::forward<F>(f)(value_);
    notify();
  }

  Signal<> onChange;

 private:
  void notify() {
    onChange.fire();
    if (owner_) owner_->changed.fire();
  }

  Store* owner_;
  T value_;
};

}  // namespace async
