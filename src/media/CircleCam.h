#pragma once
// The capture engine of round video notes: one camera session for the
// recorder screen's life, one movie at a time into the temporary directory
// ("circle_<ms since 1970>.mp4"), the flash (a torch on the back camera; the
// screen turns white for the front one), the camera side, and the verdict
// on each finished movie: a file and its whole seconds, or nothing when it
// is not worth keeping (shorter than a second, failed, missing, thrown away).
//
// Everything runs on the main thread: Qt Multimedia does its capture work on
// threads of its own and reports here through signals. The movie files are
// registered with platform::TempFiles, so quitting mid-recording or with a
// movie in the preview removes them too.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "async/Store.h"
#include "platform/Camera.h"

namespace media {

class CircleCam : public async::Store {
 public:
  // A finished movie, or nothing (with 0 seconds).
  using Done = std::function<void(std::optional<QString> file, int secs)>;

  // Without a camera until attach(): the recorder screen makes its CircleCam
  // with its state and attaches the registry's camera when it first builds.
  CircleCam() = default;
  explicit CircleCam(std::unique_ptr<platform::Camera> cam) { attach(std::move(cam)); }
  ~CircleCam() override;
  void attach(std::unique_ptr<platform::Camera> cam);
  bool attached() const { return bool(cam_); }

  async::Published<bool> running{this, false};
  async::Published<bool> recording{this, false};
  async::Published<bool> failed{this, false};
  async::Published<double> sec{this, 0};  // advanced by the recorder screen, at most 60
  async::Published<bool> flash{this, false};
  async::Published<bool> isFront{this, true};
  // The movie under way has no sound (no sound server answered).
  async::Published<bool> noSound{this, false};
  // The last movie lost its sound in the middle and was ended there.
  async::Published<bool> soundCut{this, false};

  // Whether the user lets the program use the camera and the microphone.
  static bool ask(platform::Camera& cam) { return cam.permitted(); }
  bool ask() { return ask(*cam_); }

  // Configures the session once, then runs it.
  void start();
  // Throws away a recording under way, puts the torch out, stops the session.
  void stopSession();
  void flip();
  void setFlash(bool on);
  void begin();
  // Ends the recording: `done` gets the movie (kept unless !send) once the
  // camera reported its end, or, when nothing was recording, nothing on the
  // next event-loop turn. A later finish replaces a `done` still waiting;
  // the replaced one is never called.
  void finish(bool send, Done done);

  // Milliseconds (async::clock) when the current recording began.
  qint64 t0() const { return t0_; }
  // A movie the camera ended at its own limit, or where its sound went,
  // while no finish waited: it is handed here instead of being deleted.
  // Unset: it is deleted.
  std::function<void(QString file, int secs)> onKept;

  platform::Camera& camera() { return *cam_; }
  // Whole seconds of a movie that lasted `secs`: halves up, 1 to 60.
  static int wholeSeconds(double secs);

 private:
  void setup();
  void torch(bool on);
  void ended(const QString& path, bool error, bool limit);

  std::unique_ptr<platform::Camera> cam_;
  bool cfgDone_ = false;
  bool front_ = true;
  std::optional<QString> url_;  // the movie begun and not yet reported ended
  qint64 t0_ = 0;
  bool cancelled_ = false;
  Done onDone_;
  // Context of queued calls: they die with this object.
  std::unique_ptr<QObject> guard_ = std::make_unique<QObject>();
};

}  // namespace media
