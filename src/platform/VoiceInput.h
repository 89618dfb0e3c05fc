#pragma once
// The microphone into a voice-note file, with a loudness meter.
//
// Qt Multimedia: QMediaRecorder on a QMediaCaptureSession with the default
// QAudioInput writes mono AAC at 44.1 kHz, 48 kbit/s into an MPEG-4 audio
// file (.m4a). QMediaRecorder reports no levels, so a LevelMeter reads the
// same microphone through a QAudioSource beside it and keeps the mean
// power of what came in since it was last asked. Desktops have no audio
// session to configure: the default input is used as the system sets it.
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
  // Stops and closes the file (waits briefly for the recorder to finish it).
  virtual void stop() = 0;
  // The average power since the last call, in dB (−160 when silent).
  virtual float averagePowerDb() = 0;

  // Qt Multimedia's recorder, from the media library loaded on first use
  // (platform/MediaLibrary.h). The app reaches it through its services
  // (platform/Services.h); tests make fakes there instead.
  static std::unique_ptr<VoiceInput> real();
};

// Mean power of 16-bit samples in dB full scale; −160 for none or silence.
float meanPowerDb(const qint16* samples, qsizetype n);

}  // namespace platform
