#pragma once
// The renderer's snapshots kept on disk between runs, so that a later start
// draws the gifts it has drawn before without loading the web engine.
//
// Snapshots belong to one renderer page and one catalogue: they live in a
// folder named after a digest of the pack version and the page's text, and
// the folders of other pages are removed when a new one is opened. A file's
// name is the hex of its snapshot key, never the key itself: gift ids come
// from the server. Reading and writing run on the pool, never on the main
// thread.
#include <QHash>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace gifts {

class SnapDisk {
 public:
  static constexpr qint64 kMaxFileBytes = 4 << 20;
  static constexpr int kMaxFiles = 4000;

  // An empty root keeps nothing.
  explicit SnapDisk(QString root = {});
  ~SnapDisk();
  SnapDisk(const SnapDisk&) = delete;
  SnapDisk& operator=(const SnapDisk&) = delete;

  bool enabled() const { return !root_.isEmpty(); }

  // The folder of a page: a digest of the pack version and the page text.
  static QString pageKey(const QString& ver, const QString& html);
  // The file name of a snapshot key, and back (empty when the name is not
  // one of ours).
  static QString fileName(const QString& key);
  static QString keyOf(const QString& fileName);

  // Opens the folder of the pack version `ver` and its page (`packHtml`, or
  // the shipped page when empty): lists its snapshots on the pool and hands
  // `done` their files by key on the main thread (read() decodes one when a
  // picture wants it: a whole catalogue decoded would hold a quarter of a
  // megabyte a gift). Saves from now on go to that folder; those made before
  // it is known wait for it. An earlier open's answer is dropped.
  void open(const QString& ver, const QString& packHtml, std::function<void(QHash<QString, QString>)> done);
  // Decodes the snapshot file `path` (one open() listed) on the pool and
  // hands it to `done` on the main thread; null when it is unreadable, not a
  // picture or too large.
  void read(const QString& path, std::function<void(QImage)> done);
  // Writes one snapshot, off the main thread.
  void save(const QString& key, const QImage& img);

 private:
  void write(const QString& key, const QImage& img);

  QString root_;
  QString dir_;  // the open page's folder; empty until known
  int gen_ = 0;
  std::vector<std::pair<QString, QImage>> pending_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace gifts
