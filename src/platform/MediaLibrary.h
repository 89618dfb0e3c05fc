#pragma once
// The media devices' library: Qt Multimedia's player, recorder and camera
// (platform/AudioOut.h, VideoPlayer.h, Camera.h, VoiceInput.h), built as
// libkelvo_qtmedia.so and loaded the first time a sound, a video or a device
// is wanted. Qt Multimedia brings a dozen libraries of its own (the sound
// server's client, codecs) that start-up would otherwise load and relocate
// before main(). It is looked for next to the executable (KELVO_QTMEDIA
// names another file).
//
// Where it cannot be loaded, every device made through it behaves as on a
// machine without that device: sounds and videos fail to open, the camera
// and the microphone are missing. The reason is logged once.
//
// VideoPlayer and Camera are QObjects whose signals live in the app; the
// library offers plain engines with callbacks instead, and the app's side
// keeps the QObject around them.
#include <QImage>
#include <QNetworkRequest>
#include <QString>
#include <functional>
#include <memory>

#include "platform/AudioOut.h"
#include "platform/Camera.h"
#include "platform/VideoPlayer.h"
#include "platform/VoiceInput.h"

namespace platform {

// A video player without its QObject: VideoPlayer's calls, and callbacks for
// its signals, told on the main thread (some inside the call that caused them).
class VideoEngine {
 public:
  virtual ~VideoEngine() = default;
  virtual void open(const QNetworkRequest& req) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seek(qint64 ms) = 0;
  virtual void setMuted(bool muted) = 0;
  virtual void setLooping(bool loop) = 0;
  virtual void close() = 0;
  virtual VideoPlayer::Status status() const = 0;
  virtual bool playing() const = 0;
  virtual qint64 position() const = 0;
  virtual qint64 duration() const = 0;
  virtual QImage frame() const = 0;
  virtual quint64 frameSerial() const = 0;

  std::function<void()> onChanged, onFrame, onEnded;
};

// A camera without its QObject: Camera's calls and callbacks for its
// signals. onEnded may be told inside the call that ended the movie; the
// app's side moves it to a later turn.
class CameraEngine {
 public:
  virtual ~CameraEngine() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool running() const = 0;
  virtual bool cameraOk() const = 0;
  virtual bool outputOk() const = 0;
  virtual bool front() const = 0;
  virtual bool useFront(bool front) = 0;
  virtual bool hasTorch() const = 0;
  virtual bool torchOn() const = 0;
  virtual void setTorch(bool on) = 0;
  virtual bool record(const QString& path) = 0;
  virtual void stopRecording() = 0;
  virtual bool recording() const = 0;
  virtual QImage frame() const = 0;
  virtual quint64 frameSerial() const = 0;
  virtual bool soundless() const = 0;
  virtual bool soundLost() const = 0;

  std::function<void()> onFrame, onChanged;
  std::function<void(const QString& path, bool error, bool limit)> onEnded;
};

// The library's entry points, by C name "kelvo_qtmedia_api".
struct MediaApi {
  int version;  // kMediaApi
  AudioOut* (*makeAudioOut)();
  bool (*haveAudioOutput)();
  VoiceInput* (*makeVoiceInput)();
  VideoEngine* (*makeVideo)();
  CameraEngine* (*makeCamera)();
};
inline constexpr int kMediaApi = 3;

class MediaLibrary {
 public:
  // The library next to the executable (or KELVO_QTMEDIA), loaded on the
  // first call; null, with the reason in `why`, when it cannot be. Main
  // thread only.
  static const MediaLibrary* shared(QString* why = nullptr);
  // Whether shared() has been asked already (it answers at once from then on).
  static bool settled();
  // Has `done` called on the main thread once shared() answers at once. The
  // loading itself (the library, Qt Multimedia and the backend's decoders:
  // over 100 ms the first time) goes on beside the main thread, so that a
  // view that wants a player does not hold up its frame. Main thread only.
  static void loadBeside(std::function<void()> done);
  // The library at `path`; null, with the reason in `why`, when it cannot be
  // loaded or is not this build's.
  static std::unique_ptr<MediaLibrary> load(const QString& path, QString* why = nullptr);
  ~MediaLibrary();  // the library stays loaded: what was made from it may outlive this

  const MediaApi& api() const { return *api_; }

 private:
  explicit MediaLibrary(const MediaApi* api) : api_(api) {}
  const MediaApi* api_;
};

// Each device made from `lib`; with none, one that behaves as on a machine
// without that device. The real() factories pass MediaLibrary::shared().
std::unique_ptr<AudioOut> makeAudioOut(const MediaLibrary* lib);
bool haveAudioOutput(const MediaLibrary* lib);
std::unique_ptr<VoiceInput> makeVoiceInput(const MediaLibrary* lib);
std::unique_ptr<VideoPlayer> makeVideoPlayer(const MediaLibrary* lib);
// A player that takes its calls at once and makes its engine once `whenLoaded`
// hands it the library (or null: then it fails as one without the library).
// VideoPlayer::real() makes one of these until the library is in.
using LibraryWait = std::function<void(std::function<void(const MediaLibrary*)> loaded)>;
std::unique_ptr<VideoPlayer> makeVideoPlayerLater(const LibraryWait& whenLoaded);
std::unique_ptr<Camera> makeCamera(const MediaLibrary* lib);

}  // namespace platform
