#include "Mpris.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>

namespace musicpipe {

namespace {
constexpr auto kPath = "/org/mpris/MediaPlayer2";
}

MprisRoot::MprisRoot(QObject* host, Mpris* m) : QDBusAbstractAdaptor(host), m_(m) {}
QString MprisRoot::identity() const { return m_->identity; }

MprisPlayer::MprisPlayer(QObject* host, Mpris* m) : QDBusAbstractAdaptor(host), m_(m) {}

QString MprisPlayer::playbackStatus() const {
  const auto& i = m_->info();
  if (!i) return QStringLiteral("Stopped");
  return i->playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

double MprisPlayer::volume() const { return m_->info() ? m_->info()->volume : 1.0; }

void MprisPlayer::setVolume(double v) {
  // Louder than full is full; below zero is silence, as the interface asks.
  if (!std::isfinite(v) || !m_->onVolume) return;
  m_->onVolume(std::clamp(v, 0.0, 1.0));
}

bool MprisPlayer::canSeek() const { return m_->info() && m_->info()->duration > 0; }

QVariantMap MprisPlayer::metadata() const {
  const auto& i = m_->info();
  if (!i) return {};
  QVariantMap m;
  m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(m_->trackPath()));
  m.insert(QStringLiteral("xesam:title"), i->title);
  m.insert(QStringLiteral("xesam:artist"), QStringList{i->artist});
  m.insert(QStringLiteral("xesam:album"), i->album);
  if (i->duration > 0) m.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(i->duration * 1e6)));
  if (!m_->artPath.isEmpty()) m.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(m_->artPath).toString());
  return m;
}

qlonglong MprisPlayer::position() const { return qlonglong(std::llround(m_->positionNow() * 1e6)); }

void MprisPlayer::Next() {
  if (m_->onNext) m_->onNext();
}
void MprisPlayer::Previous() {
  if (m_->onPrev) m_->onPrev();
}
void MprisPlayer::Pause() {
  if (m_->onPause) m_->onPause();
}
void MprisPlayer::PlayPause() {
  if (m_->onToggle) m_->onToggle();
}
void MprisPlayer::Stop() {
  if (m_->onPause) m_->onPause();
}
void MprisPlayer::Play() {
  if (m_->onPlay) m_->onPlay();
}
void MprisPlayer::Seek(qlonglong offsetUs) {
  if (!m_->onSetPosition || !canSeek()) return;
  // Seeked goes out once the player has moved (Mpris::set).
  const double to = std::clamp(m_->positionNow() + double(offsetUs) / 1e6, 0.0, m_->info()->duration);
  m_->onSetPosition(to);
}
void MprisPlayer::SetPosition(const QDBusObjectPath& track, qlonglong posUs) {
  // Only for the track still playing, and within it, as the interface asks.
  if (!m_->onSetPosition || !canSeek() || track != m_->trackPath()) return;
  const double to = double(posUs) / 1e6;
  if (to < 0 || to > m_->info()->duration) return;
  m_->onSetPosition(to);
}

Mpris* Mpris::make(const QString& identity, const QString& name) {
  // A connection of its own, made now: the session bus as the environment
  // names it at this moment.
  const QString conn = QStringLiteral("kelvo-mpris-") + name;
  // (libdbus keeps the first session address it saw; the address is read here.)
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  QDBusConnection bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, conn)
                                          : QDBusConnection::connectToBus(address, conn);
  if (!bus.isConnected()) {
    QDBusConnection::disconnectFromBus(conn);
    return nullptr;
  }
  auto* m = new Mpris(bus);
  m->identity = identity;
  new MprisRoot(m, m);
  m->player_ = new MprisPlayer(m, m);
  m->service_ = QStringLiteral("org.mpris.MediaPlayer2.") + name;
  if (!bus.registerObject(QString::fromLatin1(kPath), m) || !bus.registerService(m->service_)) {
    bus.unregisterObject(QString::fromLatin1(kPath));
    delete m;
    QDBusConnection::disconnectFromBus(conn);
    return nullptr;
  }
  return m;
}

Mpris::~Mpris() {
  bus_.unregisterService(service_);
  bus_.unregisterObject(QString::fromLatin1(kPath));
  QDBusConnection::disconnectFromBus(bus_.name());
  if (!artPath.isEmpty()) QFile::remove(artPath);
}

double Mpris::positionNow() const {
  if (!info_) return 0;
  double p = info_->elapsed + (info_->rate > 0 ? info_->rate * double(since_.elapsed()) / 1000.0 : 0);
  if (info_->duration > 0) p = std::min(p, info_->duration);
  return std::max(0.0, p);
}

QDBusObjectPath Mpris::trackPath() const {
  // Object paths take [A-Za-z0-9_] only: the id goes in as hex.
  const QString id = info_ ? QString::fromLatin1(info_->id.toUtf8().toHex()) : QString();
  return QDBusObjectPath(QStringLiteral("/org/kelvo/track/t") + id);
}

void Mpris::set(const std::optional<platform::NowPlayingInfo>& info) {
  const bool newArt = !info || !info_ || info->art.cacheKey() != info_->art.cacheKey() || info->id != info_->id;
  // A seek is announced once it is done; a new track is told by its
  // metadata, and the steady advance is left to the clients.
  const bool sought = info && info_ && info_->id == info->id && info_->seeks != info->seeks;
  info_ = info;
  since_.start();
  if (newArt) {
    // A track's cover keeps its file name: a sharper picture of the same
    // cover replaces the file whole (a panel reading it meanwhile reads the
    // old one or the new one), and the metadata, unchanged, is not told again.
    QString saved;
    if (info && !info->art.isNull()) {
      const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/music-art");
      QDir().mkpath(dir);
      const QString path = dir + QStringLiteral("/") + QString::fromLatin1(info->id.toUtf8().toHex()) + QStringLiteral(".png");
      QSaveFile f(path);
      if (f.open(QIODevice::WriteOnly) && info->art.save(&f, "PNG") && f.commit()) saved = path;
    }
    if (!artPath.isEmpty() && artPath != saved) QFile::remove(artPath);
    artPath = saved;
  }
  // Each change is announced once: only what differs from what was sent.
  const QVariantMap now{{QStringLiteral("PlaybackStatus"), player_->playbackStatus()},
                        {QStringLiteral("Metadata"), player_->metadata()},
                        {QStringLiteral("CanSeek"), player_->canSeek()},
                        {QStringLiteral("Volume"), player_->volume()}};
  QVariantMap props;
  for (auto it = now.begin(); it != now.end(); ++it)
    if (!sent_.contains(it.key()) || sent_.value(it.key()) != it.value()) props.insert(it.key(), it.value());
  sent_ = now;
  if (!props.isEmpty()) changed(props);
  if (sought) Q_EMIT player_->Seeked(player_->position());
}

void Mpris::changed(const QVariantMap& props) {
  QDBusMessage msg = QDBusMessage::createSignal(QString::fromLatin1(kPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                QStringLiteral("PropertiesChanged"));
  msg << QStringLiteral("org.mpris.MediaPlayer2.Player") << props << QStringList();
  bus_.send(msg);
}

}  // namespace musicpipe
