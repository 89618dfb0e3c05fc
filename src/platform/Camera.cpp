/*
 * Gives the app a camera whether or not the media library is there. With it, a QObject wrapper
 * owns the library's engine, forwards calls to it and turns its callbacks into signals. Without
 * it, a substitute keeps a running flag and refuses to record or switch sides. makeCamera chooses
 * between them by the library pointer.
 */
#include "platform/Camera.h"

#include <QPointer>

#include "async/Executor.h"
#include "platform/MediaLibrary.h"

namespace platform {

namespace {

// The library's engine behind the app's QObject: its callbacks become the
// signals, and a movie's end is told on a later turn.
class LoadedCamera : public Camera {
 public:
  explicit LoadedCamera(std::unique_ptr<CameraEngine> e) : e_(std::move(e)) {
    e_->onFrame = [this] { Q_EMIT frameReady(); };
    e_->onChanged = [this] { Q_EMIT changed(); };
    e_->onEnded = [this](const QString& path, bool error, bool limit) {
      // The posted call may run after this camera is destroyed; the QPointer is null by then and
      // the end goes untold. The path is captured by value because the callback's reference need
      // not last until that turn.
      async::post([self = QPointer<LoadedCamera>(this), path, error, limit] {
        if (self) Q_EMIT self->ended(path, error, limit);
      });
    };
  }
  ~LoadedCamera() override {
    // The callbacks hold a bare this, so they are cut before the engine is destroyed; anything it
    // reports while shutting down then has no way to emit from an object already being torn down.
    e_->onFrame = e_->onChanged = nullptr;
    e_->onEnded = nullptr;
    e_.reset();
  }
  void start() override { e_->start(); }
  void stop() override { e_->stop(); }
  bool running() const override { return e_->running(); }
  bool cameraOk() const override { return e_->cameraOk(); }
  bool outputOk() const override { return e_->outputOk(); }
  bool front() const override { return e_->front(); }
  bool useFront(bool f) override { return e_->useFront(f); }
  bool hasTorch() const override { return e_->hasTorch(); }
  bool torchOn() const override { return e_->torchOn(); }
  void setTorch(bool on) override { e_->setTorch(on); }
  bool record(const QString& path) override { return e_->record(path); }
  void stopRecording() override { e_->stopRecording(); }
  bool recording() const override { return e_->recording(); }
  QImage frame() const override { return e_->frame(); }
  quint64 frameSerial() const override { return e_->frameSerial(); }
  bool soundless() const override { return e_->soundless(); }
  bool soundLost() const override { return e_->soundLost(); }

 private:
  std::unique_ptr<CameraEngine> e_;
};

// Where the media library is missing: it runs, but neither a camera nor a
// recorder attached, so the recorder screen shows the camera as unavailable.
class NoCamera : public Camera {
 public:
  void start() override { running_ = true; }
  void stop() override { running_ = false; }
  bool running() const override { return running_; }
  bool cameraOk() const override { return false; }
  bool outputOk() const override { return false; }
  // The side is fixed, in step with useFront, which refuses every switch.
  bool front() const override { return true; }
  bool useFront(bool) override { return false; }
  bool hasTorch() const override { return false; }
  bool torchOn() const override { return false; }
  void setTorch(bool) override {}
  bool record(const QString&) override { return false; }
  void stopRecording() override {}
  bool recording() const override { return false; }
  QImage frame() const override { return {}; }
  quint64 frameSerial() const override { return 0; }

 private:
  bool running_ = false;
};

}  // namespace

std::unique_ptr<Camera> makeCamera(const MediaLibrary* lib) {
  if (!lib) return std::make_unique<NoCamera>();
  // The backend is chosen before the engine is built, and not at all when there is no library.
  chooseMediaBackend();
  return std::make_unique<LoadedCamera>(std::unique_ptr<CameraEngine>(lib->api().makeCamera()));
}

std::unique_ptr<Camera> Camera::real() { return makeCamera(MediaLibrary::shared()); }

}  // namespace platform
