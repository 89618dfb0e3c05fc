#pragma once
// A small main-thread signal with RAII subscriptions, for stores and the bus.
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace async {

// Ends its connection when destroyed. Move-only; default-constructed is empty.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> off) : off_(std::move(off)) {}
  Subscription(Subscription&& o) noexcept : off_(std::exchange(o.off_, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      reset();
      off_ = std::exchange(o.off_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (off_) std::exchange(off_, nullptr)();
  }

 private:
  std::function<void()> off_;
};

template <class... A>
class Signal {
 public:
  using Fn = std::function<void(const A&...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  [[nodiscard]] Subscription connect(Fn fn) {
    int id = ++core_->next;
    core_->fns.emplace(id, std::make_shared<Fn>(std::move(fn)));
    std::weak_ptr<Core> weak = core_;
    return Subscription([weak, id] {
      if (auto c = weak.lock()) c->fns.erase(id);
    });
  }

  // Calls every slot connected now; a slot disconnected by an earlier one in
  // the same emission is skipped.
  void fire(const A&... a) const {
    if (core_->fns.empty()) return;
    std::vector<std::pair<int, std::shared_ptr<Fn>>> snap(core_->fns.begin(), core_->fns.end());
    auto keep = core_;
    for (auto& [id, fn] : snap) {
      if (!keep->fns.count(id)) continue;
      (*fn)(a...);
    }
  }

  std::size_t size() const { return core_->fns.size(); }

 private:
  struct Core {
    int next = 0;
    std::map<int, std::shared_ptr<Fn>> fns;
  };
  std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

}  // namespace async
