#pragma once
// Camera: the camera and the microphone into one MPEG-4 movie at a time,
// with the live picture handed to the view layer.
//
// Platform choices (desktop):
// - Qt Multimedia 6.4: a QCamera on a QMediaCaptureSession; QMediaRecorder
//   writes H.264 video at 900 kbit/s. The sound is AAC from a PulseAudio
//   record stream of our own, opened for each movie, copied into the same
//   MPEG-4 file when the movie ends (without libpulse or FFmpeg: Qt's
//   default QAudioInput on the session). Qt 6.4 offers no key-frame interval
//   setting, so the encoder's own is used. The camera runs at its format
//   nearest 640×480 (recordings stay small).
// - A phone has a front and a back camera; a desktop rarely says which way
//   its cameras face. "Front" is the camera that says it faces the user,
//   else the system's default camera; "back" one that says it faces away,
//   else any other camera. With a single camera, switching fails and the
//   side stays as it was.
// - Desktop cameras have no torch: torch() asks QCamera, which answers that
//   the mode is not supported, so a flash on the "back" camera lights
//   nothing; the recorder's white screen on the front camera still works.
// - A recording stops by itself at kMaxMs and says so (limit), as a phone's
//   camera does at its maximum duration.
// - Frames come through a QVideoSink as QImages for the view layer to paint;
//   no native preview surface is involved.
// - Qt 6.4 has no permission API: permitted() is true, and a camera the
//   system refuses to open shows as a camera that failed (cameraOk false).
//   A missing or refused microphone gives recordings without sound
//   (soundless()). A sound server that goes away in the middle ends the
//   movie there (soundLost()); the next movie finds a server that came back.
//   Without a camera a movie is its sound alone.
//
// Tests make a scripted one instead (tests/support/FakeMedia.h).
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Camera : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxMs = 60'000;

  // Attaches the front camera, the microphone and the recorder the first
  // time, then runs the camera. cameraOk() and outputOk() tell what attached.
  virtual void start() = 0;
  // Stops the camera; a recording under way ends (reported through ended).
  virtual void stop() = 0;
  virtual bool running() const = 0;
  virtual bool cameraOk() const = 0;
  virtual bool outputOk() const = 0;
  virtual bool front() const = 0;
  // Runs the camera of that side; false (the side unchanged) when there is
  // none or it cannot be opened, or the camera is not running.
  virtual bool useFront(bool front) = 0;
  virtual bool hasTorch() const = 0;
  virtual bool torchOn() const = 0;
  virtual void setTorch(bool on) = 0;
  // Starts a movie into `path`; false when the recorder refused.
  virtual bool record(const QString& path) = 0;
  // Ends the movie; ended() follows once the file is closed.
  virtual void stopRecording() = 0;
  virtual bool recording() const = 0;
  virtual QImage frame() const = 0;  // the newest picture, null before the first
  virtual quint64 frameSerial() const = 0;

  // The movie under way (or the last one) has no sound: no sound server
  // (or no microphone on it) answered when it began.
  virtual bool soundless() const { return false; }
  // The last movie's sound went away in the middle (the sound server
  // stopped): the movie was ended there, with sound up to its end.
  virtual bool soundLost() const { return false; }

  // Whether the user lets this program use the camera and the microphone.
  virtual bool permitted() { return true; }

  // Qt Multimedia's camera, from the media library loaded on first use
  // (platform/MediaLibrary.h). The app reaches it through its services
  // (platform/Services.h); tests make fakes there instead.
  static std::unique_ptr<Camera> real();

 Q_SIGNALS:
  void frameReady();
  // cameraOk() or outputOk() changed after start() returned.
  void changed();
  // A movie ended, never inside the call that ended it. `error`: the
  // recorder failed; `limit`: it stopped itself at kMaxMs.
  void ended(const QString& path, bool error, bool limit);

 protected:
  Camera() = default;
};

}  // namespace platform
