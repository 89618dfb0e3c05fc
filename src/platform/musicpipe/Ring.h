#pragma once
// A single-producer single-consumer ring of float samples: the decoder
// thread writes, the audio thread reads; no locks, no allocation after
// construction. The reader may drop everything written before a mark the
// writer sets (after a seek) without the writer's help.
#include <algorithm>
#include <atomic>
#include <cstddef>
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
    for (std::size_t i = 0; i < n; ++i) buf_[(w + i) % buf_.size()] = src[i];
    w_.store(w + n, std::memory_order_release);
    return n;
  }
  // Writer: whatever was written so far is stale; the reader skips it.
  void markStale() { stale_.store(w_.load(std::memory_order_relaxed), std::memory_order_release); }

  // Reader: copies up to n samples; returns how many.
  std::size_t read(float* dst, std::size_t n) {
    std::size_t r = r_.load(std::memory_order_relaxed);
    const std::size_t stale = stale_.load(std::memory_order_acquire);
    if (stale > r) r = stale, r_.store(r, std::memory_order_release);
    const std::size_t w = w_.load(std::memory_order_acquire);
    n = std::min(n, w - r);
    for (std::size_t i = 0; i < n; ++i) dst[i] = buf_[(r + i) % buf_.size()];
    r_.store(r + n, std::memory_order_release);
    return n;
  }
  // Whether a stale mark is waiting for the reader.
  bool staleAhead() const { return stale_.load(std::memory_order_acquire) > r_.load(std::memory_order_acquire); }

 private:
  std::vector<float> buf_;
  std::atomic<std::size_t> w_{0}, r_{0}, stale_{0};
};

}  // namespace musicpipe
