#pragma once
// Cooperative cancellation. A task owns one CancelState; awaiting a child task
// links the child's state to the parent's so a cancel travels downwards.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace async {

struct Cancelled : std::exception {
  const char* what() const noexcept override { return "cancelled"; }
};

class CancelState {
 public:
  bool cancelled() const { return cancelled_; }

  // Marks the state cancelled and runs every registered callback once.
  void cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    auto cbs = std::move(callbacks_);
    callbacks_.clear();
    for (auto& [id, fn] : cbs) fn();
  }

  // Registers fn for the moment of cancellation; runs it at once when the
  // state is already cancelled (and returns 0).
  int onCancel(std::function<void()> fn) {
    if (cancelled_) {
      fn();
      return 0;
    }
    int id = ++next_;
    callbacks_.emplace_back(id, std::move(fn));
    return id;
  }

  void remove(int id) {
    if (id == 0) return;
    std::erase_if(callbacks_, [id](auto& p) { return p.first == id; });
  }

 private:
  bool cancelled_ = false;
  int next_ = 0;
  std::vector<std::pair<int, std::function<void()>>> callbacks_;
};

using Token = std::shared_ptr<CancelState>;

}  // namespace async
