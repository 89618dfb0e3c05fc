#pragma once
// A single-producer single-consumer ring of float samples: the decoder
// thread writes, the audio thread reads; no allocation after construction.
// The reader may drop everything written before a mark the writer sets
// (after a seek) without the writer's help.
//
// A writer with nothing to do until room is made (the ring full) or
// something else happens (a seek or a stop asked for) sleeps in waitRoom():
// the read that frees the room it asked for wakes it, and so does wake(),
// which whoever asks for the something else calls after asking. Reads and
// writes take no lock; a read takes one only to wake a writer that waits.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace musicpipe {

class Ring {
 public:
  explicit Ring(std::size_t capacity) : buf_(capacity) {}

  std::size_t capacity() const { return buf_.size(); }
  std::size_t readable() const { return w_.load(std::memory_order_acquire) - r_.load(std::memory_order_relaxed); }
  std::size_t writable() const { return buf_.size() - (w_.load(std::memory_order_relaxed) - r_.load(std::memory_order_acquire)); }

  // Writer: copies up to n samples; returns how many.
  std::size_t write(const float* src, std::size_t n) {
    const std::size_t w = w_.load(std::memory_order_relaxed);
    n = std::min(n, writable());
    copyIn(w % buf_.size(), src, n);
    w_.store(w + n, std::memory_order_release);
    return n;
  }
  // Writer: whatever was written so far is stale; the reader skips it.
  void markStale() { stale_.store(w_.load(std::memory_order_relaxed), std::memory_order_release); }

  // Writer: sleeps until `room` samples can be written or `woken()` holds,
  // which is looked at first and again after every wake(). A room larger
  // than the ring is never made: only woken() ends that wait.
  template <class F>
  void waitRoom(std::size_t room, F woken) {
    std::unique_lock lock(mu_);
    room_.store(room, std::memory_order_relaxed);
    // Against the reader's fence in read(): either it sees the room asked
    // for, or this sees what it read.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    while (!woken() && writable() < room) cv_.wait(lock);
    room_.store(0, std::memory_order_relaxed);
  }
  // Any thread: makes a writer in waitRoom() look at its condition again.
  void wake() {
    std::lock_guard lock(mu_);
    cv_.notify_all();
  }

  // Reader: copies up to n samples; returns how many.
  std::size_t read(float* dst, std::size_t n) {
    std::size_t r = r_.load(std::memory_order_relaxed);
    const std::size_t stale = stale_.load(std::memory_order_acquire);
    if (stale > r) r = stale, r_.store(r, std::memory_order_release);
    const std::size_t w = w_.load(std::memory_order_acquire);
    n = std::min(n, w - r);
    copyOut(r % buf_.size(), dst, n);
    r_.store(r + n, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (const std::size_t room = room_.load(std::memory_order_relaxed); room && writable() >= room) wake();
    return n;
  }
  // Whether a stale mark is waiting for the reader.
  bool staleAhead() const { return stale_.load(std::memory_order_acquire) > r_.load(std::memory_order_acquire); }

 private:
  // n samples from place `at` on, wrapping at the end: two copies at most.
  void copyIn(std::size_t at, const float* src, std::size_t n) {
    const std::size_t first = std::min(n, buf_.size() - at);
    std::copy_n(src, first, buf_.data() + at);
    std::copy_n(src + first, n - first, buf_.data());
  }
  void copyOut(std::size_t at, float* dst, std::size_t n) const {
    const std::size_t first = std::min(n, buf_.size() - at);
    std::copy_n(buf_.data() + at, first, dst);
    std::copy_n(buf_.data(), n - first, dst + first);
  }

  std::vector<float> buf_;
  std::atomic<std::size_t> w_{0}, r_{0}, stale_{0};
  std::atomic<std::size_t> room_{0};  // what a waiting writer waits for (0: none waits)
  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace musicpipe
