/*
 * Runs each sample buffer through the equaliser in place and hands that same buffer to the meter,
 * which therefore measures the equalised sound, and only while it reports being wanted.
 */
#include "music/MusicTap.h"

#include <QCoreApplication>
#include <chrono>

namespace music {

MusicTap::MusicTap(MEqualizer& eq, MBeat& beat) : eq_(eq), beat_(beat), main_(QCoreApplication::instance()) {}

void MusicTap::prepare(double rate, int) {
  beat_.prepare(float(rate), true);
  eq_.prepare(rate, true, true);
  // The coefficients for the new rate: on the main thread, which owns them.
  if (main_) QMetaObject::invokeMethod(main_.data(), [e = &eq_] { e->rebuild(); }, Qt::QueuedConnection);
}

void MusicTap::process(float* samples, int frames, int channels) {
  // The size is in bytes, 4 per float: 512 frames of 2 channels give 4096.
  MBuf b{samples, std::uint32_t(frames) * std::uint32_t(channels) * 4u, std::uint32_t(channels)};
  eq_.process(&b, 1);
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (beat_.wanted(now)) beat_.feed(&b, 1, frames, now);
}

}  // namespace music
