#pragma once
// The five-band equaliser and the bass level meter that run on the decoded
// samples of every track, on the audio thread.
//
// Settings are edited on the main thread and handed over without locks: the
// main thread rewrites the coefficients, then the pre-gain, then raises
// `clear`, then sets `live` (each a release store); the audio thread reads
// `live`, then `clear` (acquire), zeroes its own filter memory when asked,
// then reads the coefficients. A buffer processed during a rebuild may see
// a mix of old and new coefficients; the next starts clean with the new ones.
// Neither process() nor feed() allocates, locks or blocks.
#include <QList>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>

#include "async/Store.h"

namespace platform {
class Settings;
}

namespace music {

// One buffer of a pipeline's buffer list: interleaved channels in one
// buffer, or one channel per buffer. Samples are 32-bit floats or signed
// 16-bit integers (see the format in MEqualizer / MBeat).
struct MBuf {
  void* data = nullptr;
  std::uint32_t bytes = 0;
  std::uint32_t channels = 0;
};

class MEqualizer : public async::Store {
 public:
  struct Preset {
    QString id, name;
    std::array<float, 5> g;
  };
  static const QList<Preset>& presets();
  static constexpr double kFreq[5] = {60, 230, 910, 3600, 14000};

  // Reads "eq_on", "eq_p" and "eq_g" from `settings` (kept by reference).
  explicit MEqualizer(platform::Settings& settings);

  async::Published<bool> on{this, true};
  async::Published<QString> preset{this, QStringLiteral("flat")};
  async::Published<std::array<float, 5>> gains{this, {0, 0, 0, 0, 0}};

  // On and at least one gain other than 0.
  bool active() const;
  // Main thread.
  void setGain(int band, float db);
  void pick(const Preset& p);
  void setOn(bool v);  // the sheet's switch: on = v, then changed()
  void changed();      // stores the settings, then rebuild()
  void rebuild();

  // (b0, b1, b2, a1, a2), divided by a0.
  static std::array<double, 5> biquad(int band, double gainDB, double rate);

  // The pipeline's format, told before its first buffer (any thread); the
  // caller then has rebuild() run on the main thread.
  void prepare(double rate, bool isFloat, bool interleaved);
  double rate() const { return rate_.load(std::memory_order_acquire); }

  // Audio thread: filters the buffers in place.
  void process(MBuf* list, int count);

  // What the audio thread reads, for the tests.
  float pre() const { return pre_.load(std::memory_order_relaxed); }
  bool live() const { return live_.load(std::memory_order_acquire) != 0; }
  float coef(int i) const { return coef_[i].load(std::memory_order_relaxed); }

 private:
  platform::Settings& settings_;
  std::atomic<float> coef_[25] = {};
  float state_[80] = {};  // audio thread only: slot s, band b: z1 at 10s+2b, z2 at 10s+2b+1
  std::atomic<int> live_{0};
  std::atomic<int> clear_{1};
  std::atomic<float> pre_{1};
  std::atomic<double> rate_{44100};
  std::atomic<bool> isFloat_{true};
  std::atomic<bool> interleaved_{true};
};

class MBeat {
 public:
  // Read on the main thread, written by the audio thread.
  float level() const { return level_.load(std::memory_order_relaxed); }
  double lastFeed() const { return lastFeed_.load(std::memory_order_relaxed); }
  float peak() const { return peak_; }

  // A new track: back to rest (main thread, before its first buffer).
  void reset();
  void prepare(float sampleRate, bool isFloat);
  // The views that show the level (the full player's cover and backdrop)
  // ask for it on every frame they draw; the audio thread measures only
  // while it was asked for within the last second, so music played under
  // another tab costs no metering. `now` as for feed().
  void want(double now) const { wanted_.store(now, std::memory_order_relaxed); }
  bool wanted(double now) const { return now - wanted_.load(std::memory_order_relaxed) < 1.0; }
  // Audio thread: measures the bass of channel 0 of the first buffer.
  // `now` is the time stamp to keep (seconds of a steady clock).
  void feed(const MBuf* list, int count, int frames, double now);

  // The one-pole low-pass factor at 150 Hz for a sample rate.
  static float lowPass(float sampleRate);

 private:
  std::atomic<float> level_{0};
  std::atomic<double> lastFeed_{0};
  mutable std::atomic<double> wanted_{-1e9};
  float peak_ = 0.02f;
  float lp_ = 0;
  float sampleRate_ = 44100;
  bool isFloat_ = true;
};

}  // namespace music
