#include "media/CircleCam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "async/Clock.h"
#include "async/Executor.h"
#include "media/VoiceRec.h"
#include "platform/TempFiles.h"

namespace media {

void CircleCam::attach(std::unique_ptr<platform::Camera> cam) {
  cam_ = std::move(cam);
  QObject::connect(cam_.get(), &platform::Camera::ended, guard_.get(),
                   [this](const QString& path, bool error, bool limit) { ended(path, error, limit); });
  QObject::connect(cam_.get(), &platform::Camera::changed, guard_.get(), [this] {
    if (cfgDone_) failed = !cam_->cameraOk() || !cam_->outputOk();
  });
}

CircleCam::~CircleCam() {
  // Nothing reaches this object any more: a movie under way is thrown away here.
  guard_.reset();
  onDone_ = nullptr;
  if (cam_) {
    if (cam_->recording()) cam_->stopRecording();
    cam_->stop();
  }
  if (url_) platform::TempFiles::remove(*url_);
}

int CircleCam::wholeSeconds(double secs) { return int(std::min<qint64>(VoiceRecorder::wholeSeconds(secs), 60)); }

void CircleCam::setup() {
  if (cfgDone_) return;
  cfgDone_ = true;
  failed = !cam_->cameraOk() || !cam_->outputOk();
  isFront = cam_->front();
  front_ = cam_->front();
}

void CircleCam::start() {
  // The platform camera attaches its inputs on its first start.
  if (!cam_->running()) cam_->start();
  setup();
  running = true;
}

void CircleCam::stopSession() {
  if (url_) cancelled_ = true;
  if (cam_->recording()) cam_->stopRecording();
  torch(false);
  if (cam_->running()) cam_->stop();
  running = false;
  recording = false;
  flash = false;
}

void CircleCam::flip() {
  if (!cam_->running()) return;
  torch(false);
  const bool want = !front_;
  if (!cam_->useFront(want)) return;
  front_ = want;
  isFront = front_;
  torch(flash() && !front_);
}

void CircleCam::setFlash(bool on) {
  flash = on;
  torch(on && !front_);
}

void CircleCam::torch(bool on) {
  if (!cam_->hasTorch()) return;
  const bool want = on && !front_;
  if (cam_->torchOn() == want) return;
  cam_->setTorch(want);
}

void CircleCam::begin() {
  if (cam_->recording() || !cam_->running()) return;
  // A fresh private file the camera writes over.
  const QString path = platform::TempFiles::create(QStringLiteral("circle_"), QStringLiteral("mp4"));
  if (path.isEmpty()) return;
  url_ = path;
  cancelled_ = false;
  t0_ = async::clock().nowMs();
  if (!cam_->record(path)) {
    platform::TempFiles::remove(path);
    url_.reset();
    return;
  }
  recording = true;
  sec = 0;
  noSound = cam_->soundless();
  soundCut = false;
}

void CircleCam::finish(bool send, Done done) {
  // A movie the camera already ended by itself is still on its way: the
  // finish waits for it rather than answering "nothing" before it arrives.
  if (url_) {
    cancelled_ = !send;
    onDone_ = std::move(done);
    if (cam_->recording()) cam_->stopRecording();
    return;
  }
  if (!done) return;
  async::post([g = QPointer<QObject>(guard_.get()), done] {
    if (g) done(std::nullopt, 0);
  });
}

void CircleCam::ended(const QString& path, bool error, bool limit) {
  const double secs = double(async::clock().nowMs() - t0_) / 1000.0;
  Done done = std::exchange(onDone_, nullptr);
  if (url_ == path) url_.reset();
  // The camera's own limit is an ending like any other; other errors spoil the movie.
  // The file is made before the camera starts: an empty one holds no movie.
  const bool good = QFileInfo(path).size() > 0 && !cancelled_ && (!error || limit);
  // The sound went away in the middle: the camera ended the movie there.
  const bool cut = cam_->soundLost();
  recording = false;
  if (cut) soundCut = true;
  if (good && secs >= 1) {
    const int whole = wholeSeconds(secs);
    if (done) return done(path, whole);
    // Nobody asked for this movie yet: at the limit, or up to where its
    // sound went, the user still wants it.
    if ((limit || cut) && onKept) return onKept(path, whole);
  }
  platform::TempFiles::remove(path);
  if (done) done(std::nullopt, 0);
}

}  // namespace media
