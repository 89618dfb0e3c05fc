/*
 * Keeps gift snapshots as PNG files, in one folder for each pairing of pack version and renderer
 * page. open() works out the folder on the pool, removes the other folders under the root and
 * hands back the keys found with their paths, not the pictures; read() then loads one picture by
 * its path. save() writes into the folder open() settled on, and until that answer arrives it
 * queues pictures in pending_. Callbacks hold a weak alive_ flag, so an answer that outlives the
 * object is dropped.
 */
#include "gifts/SnapDisk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "async/Worker.h"
#include "gifts/Snap.h"

namespace gifts {

SnapDisk::SnapDisk(QString root) : root_(std::move(root)) {}
SnapDisk::~SnapDisk() { *alive_ = false; }

QString SnapDisk::pageKey(const QString& ver, const QString& html) {
  QCryptographicHash h(QCryptographicHash::Sha256);
  h.addData(ver.toUtf8());
  // The zero byte marks where the version ends: without it "1" with "2x" and "12" with "x" would
  // give the same key.
  h.addData(QByteArrayView("\0", 1));
  h.addData(html.toUtf8());
  return QString::fromLatin1(h.result().toHex().left(24));
}

// Hex keeps characters such as the colon of a variant key out of file names: "a:b" becomes
// "613a62.png".
QString SnapDisk::fileName(const QString& key) { return QString::fromLatin1(key.toUtf8().toHex()) + QStringLiteral(".png"); }

QString SnapDisk::keyOf(const QString& name) {
  if (!name.endsWith(u".png")) return {};
  const QByteArray hex = name.chopped(4).toLatin1();
  if (hex.isEmpty() || hex.size() % 2) return {};
  // Only lower-case digits pass, as fileName() writes them, so a key has a single accepted
  // spelling.
  for (char ch : hex)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return {};
  return QString::fromUtf8(QByteArray::fromHex(hex));
}

namespace {

struct Opened {
  QString dir;
  QHash<QString, QString> files;
};

Opened readPage(const QString& root, const QString& ver, const QString& packHtml) {
  const QString key = SnapDisk::pageKey(ver, packHtml.isEmpty() ? shippedGiftHTML() : packHtml);
  Opened out{QDir(root).filePath(key), {}};
  // Only folders of our own making are removed: no links are followed.
  for (const QFileInfo& fi : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
    if (fi.fileName() != key) QDir(fi.absoluteFilePath()).removeRecursively();
  const QFileInfoList files = QDir(out.dir).entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::NoSymLinks);
  int n = 0;
  for (const QFileInfo& fi : files) {
    // Skipped files count towards the limit too.
    if (++n > SnapDisk::kMaxFiles) break;
    const QString k = SnapDisk::keyOf(fi.fileName());
    if (k.isEmpty() || fi.size() > SnapDisk::kMaxFileBytes) continue;
    out.files.insert(k, fi.absoluteFilePath());
  }
  return out;
}

QImage readSnapshot(const QString& path) {
  const QFileInfo fi(path);
  // Checked again here because the file may have changed since it was listed.
  if (fi.isSymLink() || !fi.isFile() || fi.size() > SnapDisk::kMaxFileBytes) return {};
  QImage img;
  if (!img.load(path, "PNG")) return {};
  return img;
}

}  // namespace

void SnapDisk::open(const QString& ver, const QString& packHtml, std::function<void(QHash<QString, QString>)> done) {
  if (!enabled()) return;
  const int gen = ++gen_;
  dir_.clear();
  auto result = std::make_shared<Opened>();
  std::weak_ptr<bool> alive = alive_;
  async::detail::runOnPool([result, root = root_, ver, packHtml] { *result = readPage(root, ver, packHtml); },
                           [this, alive, gen, result, done = std::move(done)] {
                             auto a = alive.lock();
                             // With two quick calls the first answer carries an older gen and is
                             // dropped; queued pictures wait for the second.
                             if (!a || !*a || gen != gen_) return;
                             dir_ = result->dir;
                             // Needs dir_ set first, as write() copies it. These pictures were
                             // queued after or during the listing, so `files` need not name them.
                             for (auto& [k, img] : std::exchange(pending_, {})) write(k, img);
                             if (done) done(std::move(result->files));
                           });
}

void SnapDisk::read(const QString& path, std::function<void(QImage)> done) {
  auto result = std::make_shared<QImage>();
  std::weak_ptr<bool> alive = alive_;
  async::detail::runOnPool([result, path] { *result = readSnapshot(path); },
                           [alive, result, done = std::move(done)] {
                             auto a = alive.lock();
                             if (!a || !*a) return;
                             if (done) done(std::move(*result));
                           });
}

void SnapDisk::save(const QString& key, const QImage& img) {
  if (!enabled() || img.isNull()) return;
  if (dir_.isEmpty()) {
    pending_.emplace_back(key, img);
    return;
  }
  write(key, img);
}

void SnapDisk::write(const QString& key, const QImage& img) {
  // Copies, so a later open() cannot redirect a write already under way.
  const QString dir = dir_, name = fileName(key);
  async::detail::runOnPool(
      [dir, name, img] {
        if (!QDir().mkpath(dir)) return;
        QSaveFile f(QDir(dir).filePath(name));
        if (!f.open(QIODevice::WriteOnly)) return;
        // Without commit() QSaveFile discards what was written, so a failed encoding leaves an
        // earlier file intact.
        if (img.save(&f, "PNG")) f.commit();
      },
      [] {});
}

}  // namespace gifts
