/*
 * Keeps one JSON file with the last chat list, tied to a session by a SHA-256 digest of its token,
 * so the token itself is not written out. Reads happen on the calling thread and check the file
 * step by step before handing anything out. Writes and removals are queued on a one-thread pool,
 * so a read may still see the old file until the queue has drained.
 */
#include "core/ListSnapshot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace core {

namespace {

QString sessionDigest(const QString& token) {
  return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Nobody reads a chat list a tenth of this size; a bigger file is not ours.
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

}  // namespace

ListSnapshot::ListSnapshot(QString path) : path_(std::move(path)) {
  // One thread, so writes and removals reach the disk in the order asked.
  io_.setMaxThreadCount(1);
  // An idle thread ends after two seconds; the next job starts one again.
  io_.setExpiryTimeout(2000);
}

ListSnapshot::~ListSnapshot() { io_.waitForDone(); }

// The size is checked before readAll(), so an oversized file is never loaded. The caller gets the
// stored digest along with the data and has to test it with keptBy() itself.
std::optional<ListSnapshot::Kept> ListSnapshot::readLast() const {
  if (path_.isEmpty()) return std::nullopt;
  QFile f(path_);
  if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxBytes) return std::nullopt;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  // A version that is missing or not a number becomes -1, which never equals kVersion.
  if (o.value("v").toInt(-1) != kVersion) return std::nullopt;
  const QString session = o.value("session").toString();
  if (session.isEmpty()) return std::nullopt;
  const QJsonValue me = o.value("me"), dm = o.value("dm"), grp = o.value("grp");
  if (!me.isObject() || !dm.isObject() || !grp.isObject()) return std::nullopt;
  return Kept{Data{Rec(me.toObject()), Rec(dm.toObject()), Rec(grp.toObject())}, session};
}

bool ListSnapshot::Kept::keptBy(const QString& token) const {
  return !token.isEmpty() && session == sessionDigest(token);
}

std::optional<ListSnapshot::Data> ListSnapshot::read(const QString& token) const {
  if (token.isEmpty()) return std::nullopt;
  auto k = readLast();
  if (!k || !k->keptBy(token)) return std::nullopt;
  return std::move(k->data);
}

void ListSnapshot::write(const QString& token, Data d) {
  if (token.isEmpty() || path_.isEmpty()) return;
  QJsonObject o{{"v", kVersion},
                {"session", sessionDigest(token)},
                {"me", d.me.object()},
                {"dm", d.dm.object()},
                {"grp", d.grp.object()}};
  // The job captures the path and the finished document by value, so it touches no member of this
  // object while it runs.
  io_.start([path = path_, o = std::move(o)] {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    // What people wrote to the user: for the user's eyes only.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // toJson() output goes to QSaveFile's temporary file; until commit() the previous snapshot
    // stays in place, also when a return leaves early.
    if (f.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) < 0) {
      f.cancelWriting();
      return;
    }
    f.commit();
  });
}

void ListSnapshot::remove() {
  if (path_.isEmpty()) return;
  io_.start([path = path_] { QFile::remove(path); });
}

void ListSnapshot::settle() { io_.waitForDone(); }

}  // namespace core
