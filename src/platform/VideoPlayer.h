#pragma once
// VideoPlayer: one video stream, decoded for the view layer to draw.
//
// Platform choices (desktop):
// - Qt Multimedia 6.4. Its FFmpeg backend is chosen when the environment
//   names none (QT_MEDIA_BACKEND): Debian's GStreamer backend needs extra
//   plugin packages to decode H.264, FFmpeg's does not.
// - The stream is fetched with the request it is given (the caller's
//   authorisation headers and redirect rule), kept in memory and handed to
//   QMediaPlayer::setSourceDevice through a QBuffer: the user's media never
//   touches the disk, and looping and seeking work on a device that can seek.
//   Media past kMaxBytes is refused.
// - Frames arrive through a QVideoSink and are handed out as QImages,
//   converted on the processor; the view layer paints them. No native
//   widget, overlay or GL context is involved.
// - Desktops have no shared audio session to configure: playback simply
//   goes to the default output.
#include <QImage>
#include <QNetworkRequest>
#include <QObject>
#include <functional>
#include <memory>

namespace platform {

// Settles Qt Multimedia's backend (FFmpeg unless QT_MEDIA_BACKEND names
// one) and has video frames converted to images on the processor, never on
// a GL context; called before the first player or camera is made.
void chooseMediaBackend();

class VideoPlayer : public QObject {
  Q_OBJECT
 public:
  enum class Status { Idle, Loading, Ready, Failed };
  static constexpr qint64 kMaxBytes = 200ll << 20;

  // Starts loading; playback begins with play() (it may be called at once).
  // Opened again, it lets go of the video it had: frame() is null until the
  // new one's first frame, and the old one is no longer heard.
  virtual void open(const QNetworkRequest& req) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seek(qint64 ms) = 0;
  virtual void setMuted(bool muted) = 0;
  // At its end a looping player starts again; any other one stays paused there.
  virtual void setLooping(bool loop) = 0;
  // Lets go of the video opened: its bytes, decoder, frame and sound go and
  // it is Idle, as if never opened, until open() is called again. A player
  // kept for another video holds nothing meanwhile. (Where there is nothing
  // to let go of, nothing is done.)
  virtual void close() {}

  virtual Status status() const = 0;
  virtual bool playing() const = 0;
  virtual qint64 position() const = 0;  // ms
  virtual qint64 duration() const = 0;  // ms, 0 until known
  virtual QImage frame() const = 0;     // the newest frame, null before the first
  virtual quint64 frameSerial() const = 0;

  // Qt Multimedia's player, from the media library loaded on first use
  // (platform/MediaLibrary.h). The app reaches it through its services
  // (platform/Services.h); tests make fakes there instead.
  static std::unique_ptr<VideoPlayer> real();

 Q_SIGNALS:
  void changed();      // status, playing, position or duration moved
  void frameReady();   // frame() holds a new picture
  void ended();        // this player reached its end (also when it loops)

 protected:
  VideoPlayer() = default;
};

}  // namespace platform
