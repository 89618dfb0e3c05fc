#pragma once
// The microphone into a voice-note file, with a loudness meter.
//
// Mono AAC at 44.1 kHz, 48 kbit/s in an MPEG-4 audio file (.m4a), from the
// system's default input. Where the media library has libpulse and FFmpeg,
// a record stream of our own on the sound server feeds FFmpeg's encoder,
// and the meter reads the same samples: a server that goes away in the
// middle ends the recording (lost()) with what came before it kept whole,
// and a server that is not there refuses the start. Elsewhere Qt
// Multimedia's QMediaRecorder records, with a QAudioSource beside it for
// the meter. Desktops have no audio session to configure.
//
// Tests make a scripted one instead (tests/support/FakeMedia.h).
#include <QString>
#include <functional>
#include <memory>

namespace platform {

class VoiceInput {
 public:
  virtual ~VoiceInput() = default;
  // Starts recording into `path`; false when there is no microphone or the
  // recorder refuses.
  virtual bool start(const QString& path) = 0;
  // Stops and closes the file; true when the file was ended whole (it can
  // be read to its end), false when it cannot be trusted or nothing ran.
  virtual bool stop() = 0;
  // The microphone went away while recording (the sound server stopped,
  // the device was removed): nothing more comes; stop() still ends the file
  // with what was recorded before.
  virtual bool lost() const { return false; }
  // The average power since the last call, in dB (−160 when silent).
  virtual float averagePowerDb() = 0;

  // Qt Multimedia's recorder, from the media library loaded on first use
  // (platform/MediaLibrary.h). The app reaches it through its services
  // (platform/Services.h); tests make fakes there instead.
  static std::unique_ptr<VoiceInput> real();
};

// Mean power of 16-bit samples in dB full scale; −160 for none or silence.
float meanPowerDb(const qint16* samples, qsizetype n);
// The same from the sum of the squares of `n` samples of full scale 1.
float powerDb(double sumOfSquares, qsizetype n);

}  // namespace platform
