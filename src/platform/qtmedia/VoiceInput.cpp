// Qt Multimedia's voice recorder with its loudness meter (platform::VoiceInput),
// for builds of the media library without libpulse (MicInput.cpp otherwise).
#include "Engines.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace qtmedia {

namespace {

class QtVoiceInput : public platform::VoiceInput {
 public:
  bool start(const QString& path) override {
    const QAudioDevice dev = QMediaDevices::defaultAudioInput();
    if (dev.isNull()) return false;
    input_.setDevice(dev);
    session_.setAudioInput(&input_);
    session_.setRecorder(&rec_);
    QMediaFormat fmt(QMediaFormat::Mpeg4Audio);
    fmt.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    rec_.setMediaFormat(fmt);
    rec_.setAudioSampleRate(44100);
    rec_.setAudioChannelCount(1);
    rec_.setAudioBitRate(48000);
    rec_.setQuality(QMediaRecorder::NormalQuality);
    rec_.setOutputLocation(QUrl::fromLocalFile(path));
    rec_.record();
    if (rec_.error() != QMediaRecorder::NoError) return false;
    // The meter: 16-bit mono from the same microphone.
    QAudioFormat af;
    af.setSampleRate(16000);
    af.setChannelCount(1);
    af.setSampleFormat(QAudioFormat::Int16);
    if (dev.isFormatSupported(af)) {
      meter_ = std::make_unique<QAudioSource>(dev, af);
      io_ = meter_->start();
    }
    return true;
  }
  bool stop() override {
    if (meter_) meter_->stop();
    if (rec_.recorderState() == QMediaRecorder::StoppedState) return rec_.error() == QMediaRecorder::NoError;
    rec_.stop();
    // The file is whole only once the recorder says it stopped.
    QEventLoop loop;
    QObject::connect(&rec_, &QMediaRecorder::recorderStateChanged, &loop, [&](QMediaRecorder::RecorderState s) {
      if (s == QMediaRecorder::StoppedState) loop.quit();
    });
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    if (rec_.recorderState() != QMediaRecorder::StoppedState) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return rec_.recorderState() == QMediaRecorder::StoppedState && rec_.error() == QMediaRecorder::NoError;
  }
  float averagePowerDb() override {
    if (!io_) return -160.0f;
    const QByteArray b = io_->readAll();
    return platform::meanPowerDb(reinterpret_cast<const qint16*>(b.constData()), b.size() / 2);
  }

 private:
  QMediaCaptureSession session_;
  QAudioInput input_;
  QMediaRecorder rec_;
  std::unique_ptr<QAudioSource> meter_;
  // The source deletes its device when its stream fails (a lost server).
  QPointer<QIODevice> io_;
};

}  // namespace

platform::VoiceInput* makeVoiceInput() {
#ifdef KELVO_OWN_MIC
  return makeMicInput();
#else
  return new QtVoiceInput();
#endif
}

}  // namespace qtmedia
