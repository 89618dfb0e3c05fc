// The start-up heap given huge pages: the range lies in the heap, is what the
// kernel marks for huge pages, is then taken by the allocations that follow
// (which read back what they wrote), and is unmarked at the end. Each case
// runs in a child process of its own: it changes the allocator's state for
// the rest of the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/StartupHeap.h"

namespace {

struct Mapping {
  std::uintptr_t from = 0, to = 0;
  std::string name, vmFlags;
};

// The mapping of /proc/self/smaps that holds `at`, with its VmFlags line.
Mapping mappingOf(std::uintptr_t at) {
  std::ifstream in("/proc/self/smaps");
  std::string line;
  Mapping cur, found;
  bool in_it = false;
  while (std::getline(in, line)) {
    unsigned long long a = 0, b = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> a >> dash >> b && dash == '-') {
      std::string perms, off, dev, inode, name;
      head >> perms >> off >> dev >> inode;
      std::getline(head, name);
      name.erase(0, name.find_first_not_of(' '));
      in_it = at >= a && at < b;
      if (in_it) found = Mapping{a, b, name, {}};
      continue;
    }
    if (in_it && line.rfind("VmFlags:", 0) == 0) found.vmFlags = line.substr(8);
  }
  return found;
}

bool hasFlag(const std::string& flags, const char* f) {
  std::istringstream s(flags);
  std::string w;
  while (s >> w)
    if (w == f) return true;
  return false;
}

bool hugePagesOnRequest() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  return std::getline(in, line) && line.find("[never]") == std::string::npos;
}

bool ownAllocator() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// Exits 0 when everything held, else prints what did not and exits 1.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

void checkHeapGivenHugePages(std::size_t bytes) {
  const app::HugeRange r = app::backStartupHeapWithHugePages(bytes);
  if (ownAllocator() || !hugePagesOnRequest()) {
    if (!r.empty()) fail("a range was given huge pages where nothing should have been done");
    std::_Exit(0);
  }
  if (r.empty()) fail("no range was given huge pages");
  constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
  if (r.from % huge || r.to % huge) fail("the range is not on whole huge pages");
  if (r.bytes() + 2 * huge < bytes || r.bytes() > bytes) fail("the range is not about the size asked for");
  const Mapping m = mappingOf(r.from);
  if (m.name != "[heap]") fail("the range is not in the heap");
  if (mappingOf(r.to - 1).from != m.from) fail("the range is not one mapping");
  if (!hasFlag(m.vmFlags, "hg")) fail("the range is not marked for huge pages");

  // What comes next takes the range: small and large blocks, written and
  // read back, all of it freed in the end.
  std::vector<unsigned char*> blocks;
  bool landed = false;
  std::size_t total = 0;
  for (std::size_t i = 0; total < bytes; ++i) {
    const std::size_t n = (i % 7 == 0) ? 300 * 1024 : 24 + (i * 37) % 4000;
    auto* p = static_cast<unsigned char*>(std::malloc(n));
    if (!p) fail("an allocation failed");
    std::memset(p, int(i & 0xff), n);
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    landed = landed || (at >= r.from && at < r.to);
    blocks.push_back(p);
    total += n;
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::size_t n = (i % 7 == 0) ? 300 * 1024 : 24 + (i * 37) % 4000;
    for (std::size_t k = 0; k < n; k += 97)
      if (blocks[i][k] != (i & 0xff)) fail("a block did not read back what was written");
  }
  if (!landed) fail("nothing allocated after landed in the range");
  for (auto* p : blocks) std::free(p);

  app::endHugePages(r);
  const Mapping after = mappingOf(r.from);
  if (after.name == "[heap]" && (hasFlag(after.vmFlags, "hg") || !hasFlag(after.vmFlags, "nh")))
    fail("the range is still marked for huge pages after the end");
  std::_Exit(0);
}

TEST(StartupHeap, TheHeapGrowsOnHugePagesThatTheAllocationsAfterTake) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (std::size_t mib : {4u, 6u, 16u}) {
    SCOPED_TRACE(mib);
    EXPECT_EXIT(checkHeapGivenHugePages(std::size_t(mib) << 20), ::testing::ExitedWithCode(0), "");
  }
}

TEST(StartupHeap, SizesOutsideWhatTheAllocatorRaisesItsThresholdToAreLeftAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (std::size_t bytes : {std::size_t(0), std::size_t(1) << 20, std::size_t(64) << 20}) {
    SCOPED_TRACE(bytes);
    EXPECT_EXIT(
        {
          const app::HugeRange r = app::backStartupHeapWithHugePages(bytes);
          std::_Exit(r.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
