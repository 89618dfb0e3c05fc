#pragma once
// The start-up's fresh heap on huge pages.
//
// From the first line of main to the first frame, the main thread fills a
// few MiB of heap it never had: the view tree, the laid-out texts, the font
// tables FreeType copies out of the font files. Each 4 KiB page of it costs a
// page fault the first time it is written, and on a virtual machine that maps
// a guest's pages on demand one fault costs some 20-30 µs (a few hundred
// times a plain write): thousands of them add tens of ms to the launch. The
// part of the heap the start-up will fill is asked of the kernel as huge
// pages (transparent, where the system offers them on request), so it faults
// in once per 2 MiB.
#include <cstddef>
#include <cstdint>

namespace app {

// The address range given huge pages: 2 MiB aligned; empty when nothing was
// done.
struct HugeRange {
  std::uintptr_t from = 0, to = 0;
  bool empty() const { return to <= from; }
  std::size_t bytes() const { return empty() ? 0 : to - from; }
};

// Grows the main thread's heap (the allocator's main arena) by about
// `bytes`, left free for the allocations that follow, and asks for huge
// pages over the whole 2 MiB blocks of what it added. Call it first thing
// in main, before any other thread allocates.
//
// The allocator hands out blocks up to its threshold from the heap and maps
// larger ones apart; it raises that threshold by itself when a block mapped
// apart is freed (first 128 KiB, up to 32 MiB). The heap is grown by one
// block just over that threshold, after one block a little larger than it
// was mapped apart and freed: the threshold ends about `bytes` higher, as
// it would after the first big picture freed.
//
// Does nothing (and returns an empty range) with another allocator than
// glibc's, under a sanitizer, where the kernel has no transparent huge pages,
// or when the heap did not grow where it should.
HugeRange backStartupHeapWithHugePages(std::size_t bytes);

// No more huge pages over `r` from now on: pages the heap gives back and
// takes again fault in 4 KiB at a time, and the kernel's background
// collapsing of pages into huge ones leaves the range alone (it would fill
// in whole 2 MiB blocks around a few pages in use). The huge pages already
// there stay.
void endHugePages(HugeRange r);

}  // namespace app
