#include "app/StartupHeap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__) && defined(__GLIBC__)
#include <sys/mman.h>
#include <unistd.h>
#define KELVO_GLIBC_HEAP 1
#endif

// A sanitizer brings its own allocator: the heap below is not its.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELVO_OWN_ALLOCATOR 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KELVO_OWN_ALLOCATOR 1
#endif
#endif

namespace app {

#if defined(KELVO_GLIBC_HEAP) && !defined(KELVO_OWN_ALLOCATOR) && defined(MADV_HUGEPAGE)

namespace {

constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;

// Whether the kernel gives transparent huge pages where they are asked for
// ("always" or "madvise"; not "never", nor a kernel without them).
bool hugePagesOnRequest() {
  std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
  if (!f) return false;
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  return read && !std::strstr(line, "[never]");
}

}  // namespace

HugeRange backStartupHeapWithHugePages(std::size_t bytes) {
  // At least two huge pages' worth (one whole aligned one fits in any
  // place), and under the allocator's ceiling for its threshold (32 MiB).
  if (bytes < 2 * kHuge || bytes > (std::size_t(30) << 20) || !hugePagesOnRequest()) return {};
  // Mapped apart (over the threshold) and freed: the threshold rises to its
  // size. Volatile, so that the compiler keeps the pair it could drop.
  void* volatile apart = std::malloc(bytes + 64 * 1024);
  std::free(apart);
  char* const before = static_cast<char*>(sbrk(0));
  char* volatile taken = static_cast<char*>(std::malloc(bytes));
  char* const block = taken;
  char* const after = static_cast<char*>(sbrk(0));
  HugeRange r;
  // The block must be the heap's old top and what it grew by: it starts at
  // or below the old end of the heap and ends within the new one.
  if (block && after > before && block <= before && block + bytes > before && block + bytes <= after) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t from = (at + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t to = (at + bytes) & ~(kHuge - 1);
    if (to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0) r = {from, to};
  }
  // Back to the top of the heap, untouched; the threshold the allocator
  // trims the heap at rose with the other (twice it), so it stays.
  std::free(taken);
  return r;
}

void endHugePages(HugeRange r) {
  if (r.empty()) return;
  // Only what is still heap: it may have been trimmed since.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(page - 1);
  const std::uintptr_t to = r.to < end ? r.to : end;
  if (to > r.from) (void)madvise(reinterpret_cast<void*>(r.from), to - r.from, MADV_NOHUGEPAGE);
}

#else

HugeRange backStartupHeapWithHugePages(std::size_t) { return {}; }
void endHugePages(HugeRange) {}

#endif

}  // namespace app
