#include "ui/Scratch.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace ui::lay {

namespace {
std::atomic<int> g_sets{0};
std::mutex g_mu;
std::vector<std::unique_ptr<Scratch>>& spare() {
  static auto* s = new std::vector<std::unique_ptr<Scratch>>;  // lives past threads ending at exit
  return *s;
}
thread_local std::unique_ptr<Scratch> t_held;
}  // namespace

Scratch::Scratch() { ++g_sets; }
Scratch::~Scratch() { --g_sets; }

Scratch& scratch() {
  if (!t_held) {
    {
      std::lock_guard lock(g_mu);
      if (!spare().empty()) {
        t_held = std::move(spare().back());
        spare().pop_back();
      }
    }
    if (!t_held) t_held = std::make_unique<Scratch>();
  }
  return *t_held;
}

void giveBackScratch() {
  // Not while a layer is being painted: its image views the memory.
  if (!t_held || t_held->depth != 0) return;
  std::lock_guard lock(g_mu);
  spare().push_back(std::move(t_held));
}

qint64 letGoSpareScratch() {
  std::vector<std::unique_ptr<Scratch>> gone;
  {
    std::lock_guard lock(g_mu);
    gone.swap(spare());
  }
  qint64 bytes = 0;
  for (const auto& s : gone) {
    for (const auto& v : s->layers) bytes += qint64(v.capacity() * sizeof(quint32));
    bytes += qint64((s->edge.capacity() + s->mask.capacity()) * sizeof(quint32));
  }
  return bytes;  // freed as `gone` goes
}

int scratchSets() { return g_sets.load(); }

}  // namespace ui::lay
