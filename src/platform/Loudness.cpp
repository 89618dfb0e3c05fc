// The voice recorder's meter arithmetic; also built into the media library,
// which measures what the microphone hands it.
#include <cmath>

#include "platform/VoiceInput.h"

namespace platform {

float meanPowerDb(const qint16* s, qsizetype n) {
  double sum = 0;
  for (qsizetype i = 0; i < n; ++i) sum += double(s[i]) * s[i];
  return powerDb(sum / (32768.0 * 32768.0), n);
}

float powerDb(double sumOfSquares, qsizetype n) {
  if (n <= 0) return -160.0f;
  const double rms = std::sqrt(sumOfSquares / double(n));
  return rms <= 1e-8 ? -160.0f : float(20.0 * std::log10(rms));
}

}  // namespace platform
