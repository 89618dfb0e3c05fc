/*
 * Scripts the camera, video player and voice input that tests use in place of devices. A factory
 * hands ownership of each fake to its caller and leaves a plain pointer in live(), through which a
 * test reaches the object the app made; the destructor takes it out again. Calls from the app
 * mostly change fields that the test reads back, while the test controls play the device's part
 * and emit its signals. Player signals go out at once, but a camera recording's end is stored
 * first and delivered later.
 */
#include "support/FakeMedia.h"

#include <QFile>
#include <QPointer>
#include <algorithm>

#include "async/Executor.h"

namespace platform {

// ---- FakeCamera ---------------------------------------------------------------

std::vector<FakeCamera*>& FakeCamera::live() {
  static std::vector<FakeCamera*> v;
  return v;
}

std::function<std::unique_ptr<Camera>()> FakeCamera::factory(std::function<void(FakeCamera&)> setup) {
  // The setup runs before the caller receives the camera, so its flags already hold at the first
  // start().
  return [setup]() -> std::unique_ptr<Camera> {
    auto f = std::make_unique<FakeCamera>();
    if (setup) setup(*f);
    live().push_back(f.get());
    return f;
  };
}

FakeCamera::~FakeCamera() { std::erase(live(), this); }

void FakeCamera::start() {
  // Configuration survives stop(), so start, stop, start gives configures 1 and starts 2.
  if (!configured_) {
    configured_ = true;
    ++configures;
  }
  ++starts;
  running_ = true;
}

void FakeCamera::stop() {
  // Ends the movie first, so that a stop in mid-recording still reports ended.
  if (recording_) stopRecording();
  torch_ = false;
  running_ = false;
}

bool FakeCamera::useFront(bool f) {
  if (!running_ || !hasCamera || (!f && !hasBack)) return false;
  front_ = f;
  // hasTorch() is true only for the back camera, so the light cannot stay on after the switch.
  if (front_) torch_ = false;
  return true;
}

void FakeCamera::setTorch(bool on) {
  if (hasTorch()) torch_ = on;
}

bool FakeCamera::record(const QString& p) {
  if (!running_ || recording_ || !recordWorks || !outputOk()) return false;
  path = p;
  recording_ = true;
  soundCut_ = false;
  // A recorder opens its file as it starts.
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.close();
  return true;
}

void FakeCamera::stopRecording() {
  if (recording_) end(false, false);
}

void FakeCamera::loseSound() {
  if (!recording_) return;
  // Set before the ending is reported, so a listener to ended already finds soundLost() true. It
  // holds until the next record().
  soundCut_ = true;
  end(false, false);
}

void FakeCamera::endByItself(bool error, bool limit) {
  if (recording_) end(error, limit);
}

// Every way a recording finishes comes through here. The file is complete, or removed when bytes
// is negative, before anyone hears of it.
void FakeCamera::end(bool error, bool limit) {
  recording_ = false;
  QFile f(path);
  if (bytes < 0)
    f.remove();
  else if (f.open(QIODevice::WriteOnly))
    f.write(QByteArray(bytes, 'v'));
  // Copied because a new record() may change path before the ending is delivered.
  const QString p = path;
  pending_ = [this, p, error, limit] { Q_EMIT ended(p, error, limit); };
  // Waits for the event loop, so the caller of stopRecording() returns before ended fires. The
  // QPointer covers a camera destroyed in between.
  if (!hold)
    async::post([self = QPointer<FakeCamera>(this)] {
      if (self) self->deliver();
    });
}

void FakeCamera::deliver() {
  // Emptied before the call, so a second deliver() does nothing and a handler may start another
  // recording.
  if (auto fn = std::exchange(pending_, nullptr)) fn();
}

void FakeCamera::showFrame(QColor c) {
  img = QImage(64, 48, QImage::Format_RGB32);
  img.fill(c);
  ++serial;
  Q_EMIT frameReady();
}


// ---- Fake -----------------------------------------------------------------------

std::vector<FakeVideoPlayer*>& FakeVideoPlayer::live() {
  static std::vector<FakeVideoPlayer*> v;
  return v;
}

std::function<std::unique_ptr<VideoPlayer>()> FakeVideoPlayer::factory() {
  return []() -> std::unique_ptr<VideoPlayer> {
    auto p = std::make_unique<FakeVideoPlayer>();
    live().push_back(p.get());
    return p;
  };
}

FakeVideoPlayer::~FakeVideoPlayer() { std::erase(live(), this); }

void FakeVideoPlayer::open(const QNetworkRequest& req) {
  opened = req;
  ++opens;
  status_ = Status::Loading;
  // The last video's frame and place go with it, as a real player's do.
  img = QImage();
  pos = dur = 0;
  Q_EMIT changed();
}
void FakeVideoPlayer::play() {
  playing_ = true;
  Q_EMIT changed();
}
void FakeVideoPlayer::pause() {
  playing_ = false;
  Q_EMIT changed();
}
void FakeVideoPlayer::seek(qint64 ms) {
  seeks.push_back(ms);
  // With dur 10000, seek(12000) lands on 10000. Before load() dur is 0, so any seek lands on 0,
  // though seeks still keeps the value asked for.
  pos = std::clamp<qint64>(ms, 0, std::max<qint64>(dur, 0));
  Q_EMIT changed();
}
void FakeVideoPlayer::setMuted(bool m) { muted_ = m; }
void FakeVideoPlayer::setLooping(bool l) { looping_ = l; }
void FakeVideoPlayer::close() {
  ++closes;
  opened = QNetworkRequest();
  status_ = Status::Idle;
  playing_ = false;
  img = QImage();
  pos = dur = 0;
}

// Leaves playing_ alone, so a play() made while loading still holds once the video is ready.
void FakeVideoPlayer::load(qint64 durationMs, QSize size) {
  status_ = Status::Ready;
  dur = durationMs;
  img = QImage(size, QImage::Format_RGB32);
  img.fill(Qt::darkGreen);
  ++serial;
  Q_EMIT changed();
  Q_EMIT frameReady();
}
void FakeVideoPlayer::fail() {
  status_ = Status::Failed;
  playing_ = false;
  Q_EMIT changed();
}
void FakeVideoPlayer::showFrame(QColor c) {
  img.fill(c);
  ++serial;
  Q_EMIT frameReady();
}
void FakeVideoPlayer::reachEnd() {
  pos = dur;
  // Sent with pos still at dur, and for a looping video too, before the rewind or the stop.
  Q_EMIT ended();
  if (looping_) {
    pos = 0;
  } else {
    playing_ = false;
  }
  Q_EMIT changed();
}


// The whole file is written here, and stop() only reports the scripted result. A refused start
// leaves no new file.
bool FakeVoiceInput::start(const QString& path) {
  if (!ok) return false;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(QByteArray(bytes, 'a'));
  return true;
}

}  // namespace platform
