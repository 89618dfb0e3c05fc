// Qt Multimedia's camera and recorder (platform::Camera's engine). With
// libpulse and FFmpeg, Qt records the picture alone; the sound comes from a
// record stream of our own (MicInput.cpp), opened afresh for each movie, and
// the two are put together when the movie ends (MovieMux.h).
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
#include <QCoreApplication>
#include <algorithm>
#include <QDir>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "MovieMux.h"
#endif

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
      stopRecording();
    });
    connect(&rec_, &QMediaRecorder::errorOccurred, this, [this] {
      errorSeen_ = true;
      if (rec_.recorderState() == QMediaRecorder::StoppedState) reportEnd();
    });
    connect(&rec_, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState s) {
      if (s == QMediaRecorder::StoppedState) reportEnd();
    });
#ifdef KELVO_OWN_MIC
    // Where the picture's first frame was, on the microphone's clock: each
    // report comes after the time it tells, so the earliest answer is the
    // nearest.
    connect(&rec_, &QMediaRecorder::durationChanged, this, [this](qint64 ms) {
      if (!waiting_ || ms <= 0) return;
      const qint64 at = steadyUs() - ms * 1000;
      if (pictureUs_ < 0 || at < pictureUs_) pictureUs_ = at;
    });
    // A movie under way at quit leaves nothing of its own behind.
    if (auto* app = QCoreApplication::instance())
      connect(app, &QCoreApplication::aboutToQuit, this, [this] { dropParts(); });
#endif
  }
  ~QtCamera() override {
#ifdef KELVO_OWN_MIC
    dropParts();
#endif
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
#ifdef KELVO_OWN_MIC
    // The sound first: it is trimmed to where the picture begins.
    startSound();
    picture_ = bool(camera_);
    if (!picture_) {
      // No camera: the movie is its sound alone, when there is any.
      if (soundless_) return false;
      waiting_ = true;
      limit_.start(int(Camera::kMaxMs));
      return true;
    }
    pictureUs_ = -1;
    askedUs_ = steadyUs();
    videoPart_ = partBeside(path, "picture", "mp4");
    if (videoPart_.isEmpty()) {
      dropParts();
      return false;
    }
    rec_.setOutputLocation(QUrl::fromLocalFile(videoPart_));
#else
    soundless_ = !micAttached_;
    rec_.setOutputLocation(QUrl::fromLocalFile(path));
#endif
    waiting_ = true;
    rec_.record();
    if (rec_.error() != QMediaRecorder::NoError) {
      waiting_ = false;
#ifdef KELVO_OWN_MIC
      dropParts();
#endif
      return false;
    }
    limit_.start(int(Camera::kMaxMs));
    return true;
  }
  void stopRecording() override {
    if (!recording()) return;
#ifdef KELVO_OWN_MIC
    if (!picture_) {
      // Ended on a later turn, as the recorder's own end is.
      QMetaObject::invokeMethod(this, [this] { reportEnd(); }, Qt::QueuedConnection);
      return;
    }
#endif
    rec_.stop();
  }
  bool recording() const override { return waiting_; }
  QImage frame() const override { return frame_; }
  quint64 frameSerial() const override { return serial_; }
  bool soundless() const override { return soundless_; }
  bool soundLost() const override { return soundLost_; }

 private:
#ifdef KELVO_OWN_MIC
  // A new empty file beside the movie (in the app's private folder), for the
  // user alone (mkstemps makes it 0600), with a name nobody can guess.
  static QString partBeside(const QString& movie, const char* what, const char* ext) {
    const QFileInfo fi(movie);
    const QString name = fi.completeBaseName() + u'_' + QLatin1String(what) + QStringLiteral("XXXXXX.") +
                         QLatin1String(ext);
    QByteArray tmpl = QFile::encodeName(fi.dir().filePath(name));
    const int fd = ::mkstemps(tmpl.data(), int(std::strlen(ext)) + 1);
    if (fd < 0) return {};
    ::close(fd);
    return QFile::decodeName(tmpl);
  }

  // The movie's sound on a record stream of our own, made for this movie:
  // a server that came back since the last one is found at once.
  void startSound() {
    const quint64 movie = ++movie_;
    soundPart_ = partBeside(path_, "sound", "m4a");
    // Told on libpulse's thread: handled here on a later turn, for this movie only.
    mic_.reset(makeMicInput([this, movie] {
      QMetaObject::invokeMethod(this, [this, movie] { soundGone(movie); }, Qt::QueuedConnection);
    }, "Видеокружок"));
    soundless_ = soundPart_.isEmpty() || !mic_->start(soundPart_);
    if (!soundless_) return;
    mic_.reset();
    removePart(soundPart_);
  }
  // The movie's sound went: it ends here, whole, with sound to its end.
  void soundGone(quint64 movie) {
    if (movie != movie_ || !waiting_ || soundless_) return;
    soundLost_ = true;
    stopRecording();
  }
  static void removePart(QString& part) {
    if (!part.isEmpty()) QFile::remove(part);
    part.clear();
  }
  // Stops the sound and removes both parts of the movie.
  void dropParts() {
    mic_.reset();
    removePart(soundPart_);
    removePart(videoPart_);
  }

  // The picture and the sound into the movie. False when there is no movie.
  bool assemble() {
    const qint64 soundUs = mic_ ? mic_->firstHeardUs() : -1;
    // Ended whole, with sound in it; also after the server went.
    const bool sound = mic_ && mic_->stop();
    mic_.reset();
    if (!picture_) {
      if (!sound) return false;
      QFile::remove(path_);
      return QFile::rename(soundPart_, path_);
    }
    // The recorder may pick its own name.
    const QString at = rec_.actualLocation().toLocalFile();
    if (!at.isEmpty() && at != videoPart_ && QFileInfo::exists(at)) {
      QFile::remove(videoPart_);
      videoPart_ = at;
    }
    // The picture began once the recorder was asked, never before.
    const qint64 pictureUs = std::max(pictureUs_, askedUs_);
    const qint64 soundAtMs = soundUs >= 0 ? (soundUs - pictureUs) / 1000 : 0;
    const MuxResult r = muxMovie(videoPart_, sound ? soundPart_ : QString(), path_, soundAtMs);
    if (r.kind == MuxResult::Picture && !soundless_) {
      // It had sound that did not make it into the movie: said as a sound that went.
      qWarning("round video: %s", qPrintable(r.why));
      soundLost_ = true;
    }
    return r.ok();
  }
#endif

  void configure() {
    configured_ = true;
    const QCameraDevice d = deviceFor(true);
    if (!d.isNull()) {
      auto cam = std::make_unique<QCamera>(d);
      cam->setCameraFormat(smallFormat(d));
      attach(std::move(cam));
    }
#ifndef KELVO_OWN_MIC
    // Without a microphone the movie simply has no sound.
    const QAudioDevice mic = QMediaDevices::defaultAudioInput();
    if (!mic.isNull()) {
      audio_.setDevice(mic);
      session_.setAudioInput(&audio_);
      micAttached_ = true;
    }
#endif
    // With a stream of our own, Qt records the picture alone.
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
    bool error = errorSeen_;
#ifdef KELVO_OWN_MIC
    // A recorder that failed left no picture worth a movie.
    if (!assemble() && !error) error = true;
    dropParts();
#else
    QString at = rec_.actualLocation().toLocalFile();
    if (at.isEmpty()) at = path_;
    // The recorder may pick its own name; the caller knows only its own.
    if (at != path_ && QFileInfo::exists(at)) {
      QFile::remove(path_);
      QFile::rename(at, path_);
    }
#endif
    if (onEnded) onEnded(path_, error, limitHit_);
  }

  QMediaCaptureSession session_;
  std::unique_ptr<QCamera> camera_;
  QMediaRecorder rec_;
  QVideoSink sink_;
  QTimer limit_;
  QImage frame_;
  quint64 serial_ = 0;
  QString path_;
  bool configured_ = false, running_ = false, front_ = true, cameraFailed_ = false;
  bool waiting_ = false, errorSeen_ = false, limitHit_ = false;
  bool soundless_ = false, soundLost_ = false;
#ifdef KELVO_OWN_MIC
  std::unique_ptr<MicRecording> mic_;
  QString soundPart_, videoPart_;  // the movie's two parts while it is made
  bool picture_ = false;           // the recorder runs for this movie (there is a camera)
  quint64 movie_ = 0;              // counts the movies, so a late word about a lost sound finds its own
  qint64 pictureUs_ = -1;          // steadyUs() of the picture's first frame; -1 unknown
  qint64 askedUs_ = 0;             // steadyUs() when the recorder was asked to start
#else
  QAudioInput audio_;
  bool micAttached_ = false;
#endif
};

}  // namespace

platform::CameraEngine* makeCamera() { return new QtCamera(); }

}  // namespace qtmedia
