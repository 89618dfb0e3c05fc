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

namespace qtmedia {

namespace {

using platform::Camera;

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
    errorSeen_ = limitHit_ = false;
    waiting_ = true;
    rec_.setOutputLocation(QUrl::fromLocalFile(path));
    rec_.record();
    if (rec_.error() != QMediaRecorder::NoError) {
      waiting_ = false;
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

 private:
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
};

}  // namespace

platform::CameraEngine* makeCamera() { return new QtCamera(); }

}  // namespace qtmedia
