#pragma once
#include <memory>
#include <vector>

#include "async/Store.h"

namespace shell {

// The full-screen sheets mounted in one app's tree (the registry holds it,
// shell::Registry::sheets): the toast sits low over one, and higher over
// any other cover, whose bottom holds a composer or controls. A sheet is
// counted by a mark its state holds, so one that goes without its
// disappear step (a window or harness torn down) is never counted again.
class SheetCount {
 public:
  struct Mark {
    const SheetCount* in = nullptr;
  };
  // Counts `mark` while it lives; adding it again changes nothing.
  void add(const std::shared_ptr<Mark>& mark);
  // How many marks are alive.
  int shown();
  // Fires when a sheet comes or goes.
  async::Published<int>& changes() { return changes_; }
  void changed() { changes_.set(changes_.get() + 1); }

 private:
  std::vector<std::weak_ptr<Mark>> marks_;
  async::Published<int> changes_{nullptr};
};

}  // namespace shell
