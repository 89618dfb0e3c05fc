/*
 * Counts live marks through weak pointers, pruning expired ones whenever the count is read.
 */
#include "shell/SheetCount.h"

namespace shell {

void SheetCount::add(const std::shared_ptr<Mark>& mark) {
  // The mark's back-pointer prevents double counting without a search.
  if (mark->in == this) return;
  mark->in = this;
  marks_.push_back(mark);
}

int SheetCount::shown() {
  std::erase_if(marks_, [](const auto& w) { return w.expired(); });
  return int(marks_.size());
}

}  // namespace shell
