#pragma once
// The desktop's now-playing information and remote controls over MPRIS
// (org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player on the session
// bus): the panel's player, the lock screen and the media keys reach the
// player through it. The cover goes out as a file URL in the cache folder.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QVariantMap>
#include <optional>

#include "platform/NowPlaying.h"

namespace musicpipe {

class Mpris;

class MprisRoot : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ no)
  Q_PROPERTY(bool CanRaise READ no)
  Q_PROPERTY(bool HasTrackList READ no)
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ none)
  Q_PROPERTY(QStringList SupportedMimeTypes READ none)
 public:
  MprisRoot(QObject* host, Mpris* m);
  bool no() const { return false; }
  QString identity() const;
  QString desktopEntry() const { return QStringLiteral("kelvo"); }
  QStringList none() const { return {}; }
 public Q_SLOTS:
  void Raise() {}
  void Quit() {}

 private:
  Mpris* m_;
};

class MprisPlayer : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(double Rate READ one)
  Q_PROPERTY(double MinimumRate READ one)
  Q_PROPERTY(double MaximumRate READ one)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(double Volume READ volume WRITE setVolume)
  Q_PROPERTY(bool CanGoNext READ yes)
  Q_PROPERTY(bool CanGoPrevious READ yes)
  Q_PROPERTY(bool CanPlay READ yes)
  Q_PROPERTY(bool CanPause READ yes)
  Q_PROPERTY(bool CanSeek READ canSeek)
  Q_PROPERTY(bool CanControl READ yes)
 public:
  MprisPlayer(QObject* host, Mpris* m);
  QString playbackStatus() const;
  double one() const { return 1.0; }
  double volume() const;
  void setVolume(double v);
  bool yes() const { return true; }
  bool canSeek() const;
  QVariantMap metadata() const;
  qlonglong position() const;
 public Q_SLOTS:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  void Seek(qlonglong offsetUs);
  void SetPosition(const QDBusObjectPath& track, qlonglong posUs);
  void OpenUri(const QString&) {}
 Q_SIGNALS:
  void Seeked(qlonglong posUs);

 private:
  Mpris* m_;
};

class Mpris final : public QObject, public platform::NowPlaying {
  Q_OBJECT
 public:
  // Registers "org.mpris.MediaPlayer2.<name>" on the session bus.
  static Mpris* make(const QString& identity, const QString& name);
  ~Mpris() override;
  void set(const std::optional<platform::NowPlayingInfo>& info) override;

  const std::optional<platform::NowPlayingInfo>& info() const { return info_; }
  QString identity;
  QString artPath;  // the cover file of the current track, empty for none
  double positionNow() const;
  QDBusObjectPath trackPath() const;

 private:
  explicit Mpris(QDBusConnection bus) : bus_(std::move(bus)) {}
  void changed(const QVariantMap& props);
  QVariantMap sent_;  // the properties as last announced
  QDBusConnection bus_;  // a connection of its own to the session bus
  QString service_;
  std::optional<platform::NowPlayingInfo> info_;
  QElapsedTimer since_;
  MprisPlayer* player_ = nullptr;
};

}  // namespace musicpipe
