#include "shell/ImgCache.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "async/Clock.h"
#include "async/Executor.h"
#include "async/Worker.h"

namespace shell::ImgCache {

// ---- Cache -----------------------------------------------------------------

Cache::Cache(qint64 costLimit) : c_(std::make_unique<QCache<QString, QImage>>(costLimit)) {}
Cache::~Cache() = default;

QImage Cache::object(const QString& key) const {
  QMutexLocker lock(&m_);
  // QCache::object also marks the entry as recently used.
  const QImage* img = c_->object(key);
  return img ? *img : QImage();
}

bool Cache::contains(const QString& key) const {
  QMutexLocker lock(&m_);
  return c_->contains(key);
}

void Cache::setObject(const QString& key, const QImage& img, qint64 cost) {
  if (img.isNull()) return;
  QMutexLocker lock(&m_);
  // insert() takes ownership even when it refuses an entry larger than the
  // limit; an earlier entry of the key goes either way.
  c_->insert(key, new QImage(img), std::max<qint64>(cost, 0));
}

void Cache::remove(const QString& key) {
  QMutexLocker lock(&m_);
  c_->remove(key);
}

void Cache::removeAllObjects() {
  QMutexLocker lock(&m_);
  c_->clear();
}

QStringList Cache::keysStartingWith(const QString& prefix) const {
  QMutexLocker lock(&m_);
  QStringList out;
  for (const QString& k : c_->keys())
    if (k.startsWith(prefix)) out << k;
  return out;
}

qint64 Cache::totalCost() const {
  QMutexLocker lock(&m_);
  return c_->totalCost();
}

qint64 Cache::totalCostLimit() const {
  QMutexLocker lock(&m_);
  return c_->maxCost();
}

int Cache::count() const {
  QMutexLocker lock(&m_);
  return int(c_->count());
}

void Cache::setTotalCostLimit(qint64 limit) {
  QMutexLocker lock(&m_);
  c_->setMaxCost(limit);
}

Cache& c() {
  static Cache cache(kCostLimit);
  return cache;
}

qint64 cost(const QImage& img) {
  if (img.isNull()) return 0;
  // (w / scale) × (h / scale) × scale × scale × 4, in whole bytes.
  const double dpr = img.devicePixelRatio() > 0 ? img.devicePixelRatio() : 1;
  const double w = img.width() / dpr, h = img.height() / dpr;
  return qint64(w * h * dpr * dpr * 4);
}

void put(const QString& key, const QImage& img) { c().setObject(key, img, cost(img)); }

// ---- Decoding --------------------------------------------------------------

namespace {

QImage finished(QImage img) {
  if (img.isNull()) return img;
  // Drawing wants premultiplied pixels; converting now keeps the first draw
  // from doing it (and from holding a second copy while it does).
  img.convertTo(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  img.setDevicePixelRatio(1);
  return img;
}

QSize boundedSize(QSize s, double maxPx) {
  const int longer = std::max(s.width(), s.height());
  if (longer <= maxPx) return s;
  const double k = maxPx / longer;
  return QSize(std::max(1, int(std::lround(s.width() * k))), std::max(1, int(std::lround(s.height() * k))));
}

}  // namespace

QImage decode(const QByteArray& bytes, double maxPx) {
  if (bytes.isEmpty()) return {};
  // A bound below one pixel (or not a number) would ask for an empty picture.
  if (!(maxPx >= 1)) maxPx = 1;

  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf);
  reader.setAutoTransform(true);
  reader.setDecideFormatFromContent(true);
  if (!reader.canRead()) return {};

  // The bound applies to the longer side, which a quarter turn does not
  // change, so the stored size can be scaled before the orientation is
  // applied.
  const QSize stored = reader.size();
  if (stored.isValid() && !stored.isEmpty()) {
    const QSize want = boundedSize(stored, maxPx);
    if (want != stored) reader.setScaledSize(want);
  }
  QImage img = reader.read();
  if (img.isNull()) return {};
  // Formats that could not tell their size up front are scaled afterwards.
  if (std::max(img.width(), img.height()) > maxPx)
    img = img.scaled(boundedSize(img.size(), maxPx), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return finished(std::move(img));
}

namespace {

// One decode handed to a worker. Everything but `out` is touched on the
// main thread only; `out` is written by the worker before the job goes into
// the mailbox and read on the main thread after it comes out.
struct Job {
  QByteArray bytes;
  double maxPx = 0;
  QImage out;
  std::coroutine_handle<> waiter;
  bool resumed = false;
  bool dropped = false;  // the awaiting task was cancelled first
};
using JobPtr = std::shared_ptr<Job>;

struct Workers {
  QThreadPool pool;
  QMutex m;
  std::deque<JobPtr> done;
  Workers() { pool.setMaxThreadCount(std::max(1, std::min(2, QThread::idealThreadCount()))); }
};

Workers& workers() {
  static Workers* w = [] {
    auto* made = new Workers;  // kept to the end: workers may finish during exit
    // A decode still running when the application goes would read image
    // plugins Qt is tearing down: drop the queued ones and wait for the rest
    // while the application still stands.
    qAddPostRoutine([] {
      workers().pool.clear();
      workers().pool.waitForDone();
    });
    return made;
  }();
  return *w;
}

void resumeOnce(const JobPtr& job) {
  if (job->resumed || !job->waiter) return;
  job->resumed = true;
  auto h = job->waiter;
  async::post([h] { h.resume(); });
}

// Main thread: resumes the tasks whose decodes have finished.
void deliver() {
  std::deque<JobPtr> ready;
  {
    QMutexLocker lock(&workers().m);
    ready.swap(workers().done);
  }
  for (auto& job : ready) resumeOnce(job);
}

class DecodeAwaiter {
 public:
  explicit DecodeAwaiter(JobPtr job) : job_(std::move(job)) {}
  bool await_ready() const noexcept { return false; }

  template <async::detail::HasToken P>
  void await_suspend(std::coroutine_handle<P> h) {
    job_->waiter = h;
    token_ = h.promise().token();
    JobPtr job = job_;
    cancelId_ = token_->onCancel([job] {
      job->dropped = true;
      resumeOnce(job);
    });
    if (job->resumed) return;  // cancelled before it started
    if (!QCoreApplication::instance()) {
      // No loop to come back through: decode here.
      job->out = decode(job->bytes, job->maxPx);
      resumeOnce(job);
      return;
    }
    workers().pool.start([job] {
      job->out = decode(job->bytes, job->maxPx);
      job->bytes.clear();
      {
        QMutexLocker lock(&workers().m);
        workers().done.push_back(job);
      }
      if (auto* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, &deliver, Qt::QueuedConnection);
    });
  }

  QImage await_resume() {
    token_->remove(cancelId_);
    if (job_->dropped) return {};
    return std::move(job_->out);
  }

 private:
  JobPtr job_;
  async::Token token_;
  int cancelId_ = 0;
};

}  // namespace

async::Task<QImage> decodeAsync(QByteArray bytes, double maxPx) {
  auto job = std::make_shared<Job>();
  job->bytes = std::move(bytes);
  job->maxPx = maxPx;
  QImage img = co_await DecodeAwaiter(job);
  co_return img;
}

void finishDecodes() {
  workers().pool.waitForDone();
  deliver();
}

// ---- Bytes on disk ---------------------------------------------------------

namespace {

// What names a picture's bytes: a picture whose header a reader knows.
bool isPicture(const QByteArray& bytes) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf);
  reader.setDecideFormatFromContent(true);
  return reader.canRead();
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A kept file is a mark, the digest of the bytes, then the bytes: a file cut
// short or changed since it was written reads as nothing.
constexpr QLatin1StringView kMark("KPIC1");
constexpr qsizetype kDigest = 32;

QByteArray digestOf(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

std::optional<QByteArray> unwrapped(const QByteArray& file) {
  const qsizetype head = kMark.size() + kDigest;
  if (file.size() <= head || !file.startsWith(QByteArrayView(kMark.data(), kMark.size()))) return std::nullopt;
  QByteArray bytes = file.mid(head);
  if (digestOf(bytes) != file.mid(kMark.size(), kDigest)) return std::nullopt;
  return bytes;
}

}  // namespace

Disk::Disk(QString root, qint64 maxBytes) : root_(std::move(root)), max_(maxBytes) {}

QString Disk::fileName(const QString& key) {
  return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex()) +
         QStringLiteral(".pic");
}

void Disk::listOnce() {
  if (listed_) return;
  listed_ = true;
  QDir dir(root_);
  if (!dir.exists()) return;
  // Used longest ago first, as their times say (a read touches its file).
  QFileInfoList all = dir.entryInfoList({QStringLiteral("*.pic")}, QDir::Files, QDir::Time | QDir::Reversed);
  for (const QFileInfo& f : all) {
    files_.insert(f.fileName(), Entry{f.size(), ++tick_});
    bytes_ += f.size();
  }
}

std::optional<QByteArray> Disk::read(const QString& key) {
  if (!enabled()) return std::nullopt;
  const QString name = fileName(key);
  {
    QMutexLocker lock(&m_);
    listOnce();
    auto it = files_.find(name);
    if (it == files_.end()) return std::nullopt;
    it->used = ++tick_;
  }
  QFile f(QDir(root_).filePath(name));
  std::optional<QByteArray> out;
  if (f.open(QIODevice::ReadOnly | QIODevice::ExistingOnly) && f.size() <= kMaxFileBytes + kMark.size() + kDigest) {
    std::optional<QByteArray> bytes = unwrapped(f.readAll());
    if (bytes && isPicture(*bytes)) out = std::move(bytes);
  }
  if (!out) {
    // Gone, cut short or not a picture: asked for again from the service.
    f.close();
    QFile::remove(f.fileName());
    QMutexLocker lock(&m_);
    if (auto it = files_.find(name); it != files_.end()) {
      bytes_ -= it->size;
      files_.erase(it);
    }
    return std::nullopt;
  }
  // Kept as just used for the next run's order too.
  f.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
  return out;
}

void Disk::write(const QString& key, const QByteArray& bytes) {
  if (!enabled() || bytes.isEmpty() || bytes.size() > kMaxFileBytes || bytes.size() > max_) return;
  const QString name = fileName(key);
  QDir dir(root_);
  if (!dir.exists() && !QDir().mkpath(root_)) return;
  QFile::setPermissions(root_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QSaveFile f(dir.filePath(name));
  if (!f.open(QIODevice::WriteOnly)) return;
  f.setPermissions(kOwnerOnly);
  const QByteArray digest = digestOf(bytes);
  if (f.write(kMark.data(), kMark.size()) != kMark.size() || f.write(digest) != digest.size() ||
      f.write(bytes) != bytes.size() || !f.commit())
    return;
  QFile::setPermissions(dir.filePath(name), kOwnerOnly);
  std::vector<QString> drop;
  {
    QMutexLocker lock(&m_);
    listOnce();
    Entry& e = files_[name];
    const qint64 size = bytes.size() + kMark.size() + kDigest;
    bytes_ += size - e.size;
    e = Entry{size, ++tick_};
    if (bytes_ <= max_) return;
    // Down to three quarters of the cap, so that the next few writes do
    // not each let one go.
    std::vector<std::pair<qint64, QString>> order;
    order.reserve(std::size_t(files_.size()));
    for (auto it = files_.cbegin(); it != files_.cend(); ++it)
      if (it.key() != name) order.emplace_back(it->used, it.key());
    std::sort(order.begin(), order.end());
    for (const auto& [used, n] : order) {
      if (bytes_ <= max_ / 4 * 3) break;
      bytes_ -= files_.value(n).size;
      files_.remove(n);
      drop.push_back(n);
    }
  }
  for (const QString& n : drop) QFile::remove(dir.filePath(n));
}

void Disk::clear() {
  if (!enabled()) return;
  QMutexLocker lock(&m_);
  QDir dir(root_);
  for (const QString& n : dir.entryList({QStringLiteral("*.pic")}, QDir::Files)) dir.remove(n);
  files_.clear();
  bytes_ = 0;
  listed_ = true;
}

qint64 Disk::bytesHeld() {
  QMutexLocker lock(&m_);
  listOnce();
  return bytes_;
}

namespace {
struct DiskSlot {
  QMutex m;
  std::shared_ptr<Disk> disk = std::make_shared<Disk>();
};
DiskSlot& diskSlot() {
  static auto* s = new DiskSlot;  // writes may end after static destruction began
  return *s;
}
std::shared_ptr<Disk> currentDisk() {
  QMutexLocker lock(&diskSlot().m);
  return diskSlot().disk;
}
}  // namespace

Disk& disk() { return *currentDisk(); }

void useDisk(const QString& root) {
  {
    QMutexLocker lock(&diskSlot().m);
    diskSlot().disk = std::make_shared<Disk>(root);
  }
  // What the screens show is held by their views; the bytes of the rest are
  // at hand on disk.
  c().setTotalCostLimit(root.isEmpty() ? kCostLimit : kDiskCostLimit);
}

async::Task<std::optional<QByteArray>> keptBytes(QString key) {
  std::shared_ptr<Disk> d = currentDisk();
  if (!d->enabled()) co_return std::nullopt;
  std::optional<std::optional<QByteArray>> got =
      co_await async::offMain<std::optional<QByteArray>>([d, key = std::move(key)] { return d->read(key); });
  co_return got ? std::move(*got) : std::nullopt;
}

void keepBytes(QString key, QByteArray bytes) {
  std::shared_ptr<Disk> d = currentDisk();
  if (!d->enabled() || bytes.isEmpty()) return;
  QThreadPool::globalInstance()->start([d, key = std::move(key), bytes = std::move(bytes)] { d->write(key, bytes); });
}

// ---- Retries ---------------------------------------------------------------

qint64 Retries::gapMs(int failures) {
  const int n = std::clamp(failures, 1, 16);
  return std::min<qint64>(kFirstGapMs << (n - 1), kMaxGapMs);
}

bool Retries::waiting(const QString& path) {
  QMutexLocker lock(&m_);
  auto it = failed_.find(path);
  if (it == failed_.end()) return false;
  const qint64 now = async::clock().nowMs();
  if (now < it->at) {  // timed by a clock that is gone
    failed_.erase(it);
    return false;
  }
  return now < it->next;
}

void Retries::failed(const QString& path) {
  QMutexLocker lock(&m_);
  if (failed_.size() >= kKept && !failed_.contains(path)) failed_.clear();  // forgetting only means asking again
  const qint64 now = async::clock().nowMs();
  Entry& e = failed_[path];
  if (now < e.at) e = Entry{};
  e.times = std::min(e.times + 1, 16);
  e.at = now;
  e.next = now + gapMs(e.times);
}

void Retries::served(const QString& path) {
  QMutexLocker lock(&m_);
  failed_.remove(path);
}

bool Retries::take(const QString& path) {
  QMutexLocker lock(&m_);
  if (asking_.contains(path)) return false;
  asking_.insert(path, true);
  return true;
}

void Retries::release(const QString& path) {
  QMutexLocker lock(&m_);
  asking_.remove(path);
}

bool Retries::underWay(const QString& path) const {
  QMutexLocker lock(&m_);
  return asking_.contains(path);
}

void Retries::clear() {
  QMutexLocker lock(&m_);
  failed_.clear();
  asking_.clear();
}

Retries& retries() {
  static Retries r;
  return r;
}

}  // namespace shell::ImgCache
