#pragma once
// Memory a paint reuses for layers and masks that live only while it paints.
//
// Frames are painted on whichever pool thread is free, one frame at a time.
// Memory kept by each thread would grow once per thread (a screen-sized
// layer is several MiB at 2x); instead a thread takes a set when it first
// needs one and the frame gives it back when it ends, so the next frame,
// on any thread, paints into the same memory.
#include <QtGlobal>
#include <cstddef>
#include <vector>

namespace ui::lay {

struct Scratch {
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // One block per depth of layers painted inside layers, and the depth
  // being painted now.
  std::vector<std::vector<quint32>> layers;
  std::size_t depth = 0;
  // A clip's edge mask, and a mask used once.
  std::vector<quint32> edge;
  std::vector<quint32> mask;
};

// The calling thread's set, taken from those given back (or made) on first use.
Scratch& scratch();
// The calling thread has finished painting: its set goes back for the next
// paint on any thread. Images viewing it must not be used after this.
void giveBackScratch();
// Frees the sets given back (a screen-sized layer's worth of memory each
// may be kept): the next paint that needs one makes it again. Returns the
// bytes they held. Called when the window has been still for a while.
qint64 letGoSpareScratch();
// Sets that exist now, held by threads or given back (for tests).
int scratchSets();

}  // namespace ui::lay
