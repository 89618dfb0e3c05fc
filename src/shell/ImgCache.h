#pragma once
// The process-wide cache of decoded pictures fetched from the service, and
// the decoder that fills it. Keys are the service paths exactly as fetched
// (the avatar version rides in the query, so a new photo is a new key); the
// decoded size is not part of the key, so the first decode of a path serves
// every later view of it. Copies made at the size a view shows (RemoteImage
// with shownAt) are kept under the path with that size after it.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <memory>
#include <optional>

#include "async/Task.h"

template <class Key, class T>
class QCache;

namespace shell::ImgCache {

// 60 MiB of estimated bitmap memory. What views on screen show they hold
// themselves; a hidden tab's views let go of theirs, so what stays beyond
// the screen is what this cache keeps. With a disk store (useDisk) the
// bytes of what it lets go are at hand, and it keeps kDiskCostLimit: a few
// covers beyond what shows, for the screen just left.
inline constexpr qint64 kCostLimit = 62'914'560;
inline constexpr qint64 kDiskCostLimit = 4ll << 20;

// A cost-limited cache that any thread may use. Entries past the limit are
// dropped least recently used first; there is no limit on their number.
class Cache {
 public:
  explicit Cache(qint64 costLimit = kCostLimit);
  ~Cache();
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // A null image when the key is not held.
  QImage object(const QString& key) const;
  bool contains(const QString& key) const;
  // Replaces an earlier entry of the key. An entry costing more than the
  // whole limit is not kept.
  void setObject(const QString& key, const QImage& img, qint64 cost);
  void remove(const QString& key);
  void removeAllObjects();

  // The keys held now that start with prefix.
  QStringList keysStartingWith(const QString& prefix) const;

  qint64 totalCost() const;
  qint64 totalCostLimit() const;
  // Lets go of the entries used longest ago past the new limit.
  void setTotalCostLimit(qint64 limit);
  int count() const;

 private:
  mutable QMutex m_;
  std::unique_ptr<QCache<QString, QImage>> c_;
};

// The one cache of the process, made on first use and never replaced.
Cache& c();

// Estimated bitmap memory of an image: its pixels at 4 bytes each (points ×
// scale on both sides, so the device pixel ratio cancels out).
qint64 cost(const QImage& img);

// Stores img under key with its cost.
void put(const QString& key, const QImage& img);

// Decodes bytes into an image whose longer side is at most maxPx pixels (a
// smaller picture keeps its size), upright by its EXIF orientation, fully
// decoded, at scale 1. A null image when the bytes are not a picture. Safe
// on any thread.
QImage decode(const QByteArray& bytes, double maxPx);

// decode() on a worker thread; the awaiting task resumes on the main thread.
// A cancelled await ends at once with a null image (the worker's result is
// dropped).
async::Task<QImage> decodeAsync(QByteArray bytes, double maxPx);

// Waits for the decodes under way and hands their results to the main
// thread's queue (then async::drain() or a harness settle resumes the
// waiting tasks). For tests and benchmarks that run without an event loop.
void finishDecodes();

// Fetched picture bytes kept on disk, so that the decoded pictures need not
// be kept beyond what screens show: a picture shown again after the cache
// let it go is read and decoded again instead of downloaded. Files are named
// by a digest of the key (the path as fetched), readable by the user alone,
// in a folder capped in size: over the cap, the files used longest ago go.
// Every call is safe on any thread.
class Disk {
 public:
  static constexpr qint64 kMaxBytes = 64ll << 20;
  static constexpr qint64 kMaxFileBytes = 8ll << 20;

  // An empty root keeps nothing.
  explicit Disk(QString root = {}, qint64 maxBytes = kMaxBytes);
  bool enabled() const { return !root_.isEmpty(); }

  // The bytes kept for key, when there are and they are a picture (a file
  // that is not is removed); marks them as just used.
  std::optional<QByteArray> read(const QString& key);
  // Keeps bytes for key (written whole or not at all), letting the files
  // used longest ago go while the folder is over its cap. Bytes larger than
  // kMaxFileBytes are not kept.
  void write(const QString& key, const QByteArray& bytes);
  // Removes every kept file.
  void clear();
  // What the kept files hold now.
  qint64 bytesHeld();

  // The file name of a key.
  static QString fileName(const QString& key);

 private:
  void listOnce();  // under m_
  QString root_;
  qint64 max_;
  QMutex m_;
  bool listed_ = false;
  struct Entry {
    qint64 size = 0;
    qint64 used = 0;
  };
  QHash<QString, Entry> files_;
  qint64 bytes_ = 0;
  qint64 tick_ = 0;
};

// The process's disk store of picture bytes: none until useDisk() names its
// folder (the app's cache folder; tests and benchmarks keep none).
Disk& disk();
void useDisk(const QString& root);

// disk().read(key) on a worker thread, resuming on the main thread; nothing
// when no store is set or it holds nothing for key.
async::Task<std::optional<QByteArray>> keptBytes(QString key);
// disk().write(key, bytes) on a worker thread.
void keepBytes(QString key, QByteArray bytes);

// The pictures whose last download failed, and those on their way, shared by
// every view that shows them. A failing picture is asked for again only once
// a gap has passed that doubles with each failure in a row (1 s, 2 s, 4 s ...
// at most a minute); a success forgets it. Times are read from the process
// clock; an entry from before that clock went back (another clock was put in)
// is forgotten.
class Retries {
 public:
  static constexpr qint64 kFirstGapMs = 1000, kMaxGapMs = 60000;
  // The gap after `failures` failures in a row (at least one).
  static qint64 gapMs(int failures);

  // Whether path failed lately and its gap has not passed yet.
  bool waiting(const QString& path);
  void failed(const QString& path);
  void served(const QString& path);

  // Takes the one download of path under way: false when another view has it.
  bool take(const QString& path);
  // The download taken for path has ended (served, failed, or given up).
  void release(const QString& path);
  bool underWay(const QString& path) const;

  // Forgets every failure and download under way.
  void clear();

 private:
  struct Entry {
    int times = 0;
    qint64 at = 0;    // when it last failed
    qint64 next = 0;  // asked again from then on
  };
  static constexpr qsizetype kKept = 4096;
  mutable QMutex m_;
  QHash<QString, Entry> failed_;
  QHash<QString, bool> asking_;
};

// The one table of the process, made on first use and never replaced.
Retries& retries();

}  // namespace shell::ImgCache
