// The equaliser and the level meter over one second of 44.1 kHz stereo, in
// the pipeline's buffers of 1024 frames: what the audio thread spends per
// second of music (the budget is 1 % of one core, 10 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "music/MEqualizer.h"
#include "platform/Settings.h"

namespace {

std::vector<float> second() {
  std::vector<float> v(44100 * 2);
  for (int i = 0; i < 44100; ++i) {
    const double t = i / 44100.0;
    v[2 * i] = float(0.3 * std::sin(2 * std::numbers::pi * 110 * t) + 0.2 * std::sin(2 * std::numbers::pi * 1320 * t));
    v[2 * i + 1] = float(0.3 * std::sin(2 * std::numbers::pi * 165 * t));
  }
  return v;
}

void runSecond(benchmark::State& state, bool eqOn) {
  platform::MemSettings settings;
  music::MEqualizer eq(settings);
  if (eqOn) eq.pick(music::MEqualizer::presets()[4]);  // "rock": every band works
  music::MBeat beat;
  std::vector<float> audio = second();
  for (auto _ : state) {
    for (std::size_t at = 0; at < audio.size(); at += 2048) {
      const std::size_t n = std::min<std::size_t>(2048, audio.size() - at);
      music::MBuf b{audio.data() + at, std::uint32_t(n * 4), 2};
      eq.process(&b, 1);
      beat.feed(&b, 1, int(n / 2), 0);
    }
    benchmark::DoNotOptimize(audio.data());
    benchmark::ClobberMemory();
  }
}

void BM_EqAndMeterPerSecondOfStereo(benchmark::State& state) { runSecond(state, true); }
void BM_MeterOnlyBypassedEq(benchmark::State& state) { runSecond(state, false); }

}  // namespace

BENCHMARK(BM_EqAndMeterPerSecondOfStereo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeterOnlyBypassedEq)->Unit(benchmark::kMicrosecond);
