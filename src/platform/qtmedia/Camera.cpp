// Qt Multimedia's camera and recorder (platform::Camera's engine).
#include "Engines.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QFile>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#ifdef KELVO_OWN_MIC
#include "../musicpipe/PulseIn.h"
#endif

namespace qtmedia {

namespace {

using platform::Camera;

// Qt's audio input lost its sound server once: it does not connect again
// for as long as the process runs, so later movies have no sound.
bool qtSoundGone = false;

// The camera of one side, as far as a desktop tells (see the header).
QCameraDevice deviceFor(bool front) {
  const QList<QCameraDevice> all = QMediaDevices::videoInputs();
  const auto facing = front ? QCameraDevice::FrontFace : QCameraDevice::BackFace;
  for (const QCameraDevice& d : all)
    if (d.position() == facing) return d;
  const QCameraDevice def = QMediaDevices::defaultVideoInput();
  if (front) return def;
  for (const QCameraDevice& d : all)
    if (d != def && d.position() != QCameraDevice::FrontFace) return d;
  return {};
}

// The format nearest 640×480 from below, else the smallest one.
QCameraFormat smallFormat(const QCameraDevice& d) {
  QCameraFormat best;
  int bestArea = -1;
  for (const QCameraFormat& f : d.videoFormats()) {
    const QSize s = f.resolution();
    const int area = s.width() * s.height();
    if (s.width() <= 640 && s.height() <= 480 && area > bestArea) {
      best = f;
      bestArea = area;
    }
  }
  if (!best.isNull() || d.videoFormats().isEmpty()) return best;
  best = d.videoFormats().first();
  for (const QCameraFormat& f : d.videoFormats())
    if (f.resolution().width() * f.resolution().height() < best.resolution().width() * best.resolution().height())
      best = f;
  return best;
}

class QtCamera : public QObject, public platform::CameraEngine {
 public:
  QtCamera() {
    connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
      QImage img = f.toImage();
      if (img.isNull()) return;
      frame_ = std::move(img);
      ++serial_;
      if (onFrame) onFrame();
    });
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] {
      if (!recording()) return;
      limitHit_ = true;
      rec_.stop();
    });
    connect(&rec_, &QMediaRecorder::errorOccurred, this, [this] {
      errorSeen_ = true;
      if (rec_.recorderState() == QMediaRecorder::StoppedState) reportEnd();
    });
    connect(&rec_, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState s) {
      if (s == QMediaRecorder::StoppedState) reportEnd();
    });
  }
  ~QtCamera() override {
    endWatch();
    disconnect(&rec_, nullptr, this, nullptr);
    rec_.stop();
    if (camera_) camera_->stop();
  }

  void start() override {
    if (!configured_) configure();
    if (camera_) camera_->start();
    running_ = true;
  }
  void stop() override {
    if (recording()) stopRecording();
    if (camera_) camera_->stop();
    running_ = false;
  }
  bool running() const override { return running_; }
  bool cameraOk() const override { return camera_ && !cameraFailed_; }
  bool outputOk() const override { return configured_; }
  bool front() const override { return front_; }

  bool useFront(bool f) override {
    if (!running_ || recording()) return false;
    const QCameraDevice d = deviceFor(f);
    if (d.isNull() || (camera_ && camera_->cameraDevice() == d)) return false;
    auto next = std::make_unique<QCamera>(d);
    if (next->error() != QCamera::NoError) return false;
    next->setCameraFormat(smallFormat(d));
    if (camera_) camera_->stop();
    attach(std::move(next));
    camera_->start();
    front_ = f;
    return true;
  }

  bool hasTorch() const override { return camera_ && camera_->isTorchModeSupported(QCamera::TorchOn); }
  bool torchOn() const override { return camera_ && camera_->torchMode() == QCamera::TorchOn; }
  void setTorch(bool on) override {
    if (!hasTorch()) return;
    camera_->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
  }

  bool record(const QString& path) override {
    if (!running_ || recording() || !configured_) return false;
    path_ = path;
    errorSeen_ = limitHit_ = soundLost_ = false;
    soundless_ = !micAttached_ || qtSoundGone || !watchServer();
    waiting_ = true;
    rec_.setOutputLocation(QUrl::fromLocalFile(path));
    rec_.record();
    if (rec_.error() != QMediaRecorder::NoError) {
      waiting_ = false;
      endWatch();
      return false;
    }
    limit_.start(int(Camera::kMaxMs));
    return true;
  }
  void stopRecording() override {
    if (recording()) rec_.stop();
  }
  bool recording() const override { return waiting_; }
  QImage frame() const override { return frame_; }
  quint64 frameSerial() const override { return serial_; }
  bool soundless() const override { return soundless_; }
  bool soundLost() const override { return soundLost_; }

 private:
  // Watches the sound server for the movie's length; false when none
  // answers now (the movie has no sound).
  bool watchServer() {
#ifdef KELVO_OWN_MIC
    musicpipe::PulseIn::Events ev;
    // Told on libpulse's thread: handled here on a later turn.
    ev.lost = [this] { QMetaObject::invokeMethod(this, [this] { serverGone(); }, Qt::QueuedConnection); };
    watch_ = std::make_unique<musicpipe::PulseIn>(std::move(ev), 0);
    return watch_->running();
#else
    return true;
#endif
  }
  void endWatch() {
#ifdef KELVO_OWN_MIC
    watch_.reset();
#endif
  }
  // The movie's sound went: it ends here, whole, with sound to its end.
  void serverGone() {
    qtSoundGone = true;
    if (!waiting_ || soundless_) return;
    soundLost_ = true;
    rec_.stop();
  }

  void configure() {
    configured_ = true;
    const QCameraDevice d = deviceFor(true);
    if (!d.isNull()) {
      auto cam = std::make_unique<QCamera>(d);
      cam->setCameraFormat(smallFormat(d));
      attach(std::move(cam));
    }
    // Without a microphone the movie simply has no sound.
    const QAudioDevice mic = QMediaDevices::defaultAudioInput();
    if (!mic.isNull()) {
      audio_.setDevice(mic);
      session_.setAudioInput(&audio_);
      micAttached_ = true;
    }
    session_.setVideoSink(&sink_);
    session_.setRecorder(&rec_);
    QMediaFormat fmt(QMediaFormat::MPEG4);
    fmt.setVideoCodec(QMediaFormat::VideoCodec::H264);
    fmt.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    rec_.setMediaFormat(fmt);
    rec_.setVideoBitRate(900'000);
    rec_.setQuality(QMediaRecorder::NormalQuality);
  }
  void attach(std::unique_ptr<QCamera> cam) {
    cameraFailed_ = cam->error() != QCamera::NoError;
    connect(cam.get(), &QCamera::errorOccurred, this, [this](QCamera::Error e) {
      if (e == QCamera::NoError || cameraFailed_) return;
      cameraFailed_ = true;
      if (onChanged) onChanged();
    });
    session_.setCamera(cam.get());
    camera_ = std::move(cam);
  }
  void reportEnd() {
    if (!waiting_) return;
    waiting_ = false;
    limit_.stop();
    endWatch();
    QString at = rec_.actualLocation().toLocalFile();
    if (at.isEmpty()) at = path_;
    // The recorder may pick its own name; the caller knows only its own.
    if (at != path_ && QFileInfo::exists(at)) {
      QFile::remove(path_);
      QFile::rename(at, path_);
    }
    if (onEnded) onEnded(path_, errorSeen_, limitHit_);
  }

  QMediaCaptureSession session_;
  std::unique_ptr<QCamera> camera_;
  QAudioInput audio_;
  QMediaRecorder rec_;
  QVideoSink sink_;
  QTimer limit_;
  QImage frame_;
  quint64 serial_ = 0;
  QString path_;
  bool configured_ = false, running_ = false, front_ = true, cameraFailed_ = false;
  bool waiting_ = false, errorSeen_ = false, limitHit_ = false;
  bool micAttached_ = false, soundless_ = false, soundLost_ = false;
#ifdef KELVO_OWN_MIC
  std::unique_ptr<musicpipe::PulseIn> watch_;
#endif
};

}  // namespace

platform::CameraEngine* makeCamera() { return new QtCamera(); }

}  // namespace qtmedia
