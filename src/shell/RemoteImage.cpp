#include "shell/RemoteImage.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "async/Clock.h"
#include "async/Executor.h"
#include "async/Race.h"
#include "async/Task.h"
#include "core/Net.h"
#include "shell/Client.h"
#include "shell/ImgCache.h"
#include "ui/Elements.h"
#include "ui/Frame.h"
#include "ui/Shape.h"

namespace shell {

namespace {

// Gives back the download of a picture taken in Retries when the fetch that
// took it ends, however it ends.
struct Taken {
  QString path;
  ~Taken() { ImgCache::retries().release(path); }
};

// While another view downloads the same picture, a view looks again this often.
constexpr qint64 kLookAgainMs = 50;

// The decoded picture of path: the cache's, or downloaded, decoded and put
// there. Null when there is none (no path or no network, a failed download,
// not a picture, one that failed lately and whose gap has not passed, or the
// view went away). One view at a time downloads a picture; the others wait
// for it and take it from the cache.
async::Task<QImage> fetched(core::Net* net, QString path, double maxPx, core::Net::Download kind) {
  if (path.isEmpty()) co_return QImage();  // the id behind it names no picture
  ImgCache::Retries& retries = ImgCache::retries();
  // A body too large for one kind of download may be within another's cap.
  const QString asked = path + QStringLiteral("#") + QString::number(int(kind));
  for (;;) {
    QImage hit = ImgCache::c().object(path);
    if (!hit.isNull()) co_return hit;
    if (!net || retries.waiting(asked)) co_return QImage();
    if (retries.take(asked)) break;
    if (!co_await async::sleep(kLookAgainMs)) co_return QImage();
  }
  Taken taken{asked};
  // The bytes kept on disk from an earlier download, else the service's.
  auto kept = ImgCache::keptBytes(path);
  std::optional<QByteArray> bytes = co_await kept;
  const bool fromDisk = bytes.has_value();
  if (!fromDisk) {
    auto fetch = net->bytes(path, kind);
    bytes = co_await fetch;
  }
  const QByteArray raw = bytes ? *bytes : QByteArray();
  // A view that went away failed nothing.
  bool gone = co_await async::cancelled();
  if (!bytes) {
    if (!gone) retries.failed(asked);
    co_return QImage();
  }
  if (gone) co_return QImage();
  // A picture cut short would decode to its upper part over an empty rest.
  if (!wholePicture(*bytes)) {
    retries.failed(asked);
    co_return QImage();
  }
  auto decoding = ImgCache::decodeAsync(std::move(*bytes), maxPx);
  QImage img = co_await decoding;
  gone = co_await async::cancelled();
  if (img.isNull()) {
    if (!gone) retries.failed(asked);  // not a picture: asked again as a failed download is
    co_return img;
  }
  retries.served(asked);
  ImgCache::put(path, img);
  if (!fromDisk) ImgCache::keepBytes(path, raw);
  co_return img;
}

async::Task<void> load(ui::Ctx<RemoteImage::State> c, core::Net* net, QString path, double maxPx,
                       core::Net::Download kind) {
  auto fetching = fetched(net, path, maxPx, kind);
  QImage img = co_await fetching;
  if (!img.isNull()) c.set(&RemoteImage::State::img, img);
}

// Whether a picture filling a frame of size s covers it exactly (the same shape).
bool fillsExactly(const QImage& img, ui::Size s) {
  return std::abs(img.width() * s.h - img.height() * s.w) <= 1e-9 * img.width() * s.h;
}

// What the sized views' paints last drew with: a view let go before it ever
// painted (built beyond the visible part of a scroll view) makes its copy
// with these, at its size in points times that scale.
struct LastPaint {
  std::atomic<double> scale{0};
  std::atomic<int> hints{0};
  std::atomic<int> format{QImage::Format_ARGB32_Premultiplied};
};
LastPaint& lastPaint() {
  static LastPaint seen;
  return seen;
}

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

// img drawn into px device pixels as a painter with these hints draws it
// into a frame of that size on whole pixels, in the format of what it is
// drawn on (the scaling rounds as it would have there).
QImage copyOf(const QImage& img, QSize px, QPainter::RenderHints hints, QImage::Format format) {
  QImage copy(px, format);
  copy.fill(Qt::transparent);
  QPainter q(&copy);
  q.setRenderHints(hints);
  q.drawImage(QRectF(0, 0, px.width(), px.height()), img);
  return copy;
}

quint64 packed(QSize s) { return (quint64(quint32(s.width())) << 32) | quint32(s.height()); }
QSize unpacked(quint64 v) { return QSize(int(v >> 32), int(v & 0xffffffffu)); }

// The paint of a sized view's picture at px (its copy of that size is in the
// cache now): kept on the mark, and told to the task waiting for it, on the
// main thread.
void tellPainted(const std::shared_ptr<PaintMark>& mark, quint64 px) {
  mark->px.store(px);
  if (!mark->wanted.exchange(false)) return;
  auto notice = [mark] {
    if (auto wake = std::exchange(mark->wake, nullptr)) wake();
  };
  // From the painting thread it goes through the application's event loop,
  // which runs on the task's thread; painted there, straight to its queue.
  // Without an application there is no loop to carry it: the view keeps
  // its decode, as one that never painted does.
  if (std::this_thread::get_id() == mark->home)
    async::post(notice);
  else if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, notice, Qt::QueuedConnection);
}

// co_await paintNotice(mark, past): true once a paint has told the mark it
// painted; with past, at once when one already did. False when the task was
// cancelled first. A view that never paints waits until it goes.
class paintNotice {
 public:
  paintNotice(std::shared_ptr<PaintMark> mark, bool past) : mark_(std::move(mark)), past_(past) {}

  bool await_ready() const noexcept {
    // Asked for before px is read: a paint storing px meanwhile then sees
    // the request and posts the notice.
    mark_->wanted.store(true);
    return past_ && mark_->px.load() != 0;
  }

  template <async::detail::HasToken P>
  void await_suspend(std::coroutine_handle<P> h) {
    start(h.promise().token(), h);
  }

  // A wait told and then cancelled before the task ran again counts as
  // cancelled: the task does not go on to show a picture it no longer wants.
  bool await_resume() const noexcept { return ok_ && !(tok_ && tok_->cancelled()); }

 private:
  void start(async::Token tok, std::coroutine_handle<> h) {
    tok_ = tok;
    if (tok->cancelled()) {
      ok_ = false;
      async::post([h] { h.resume(); });
      return;
    }
    // Whichever of the notice and the cancel comes first resumes the task.
    // A cancelled wait leaves its wake on the mark (a later wait replaces
    // it; told, it does nothing).
    mark_->wake = async::resumeOnce(tok, h, [this] { ok_ = false; });
  }

  std::shared_ptr<PaintMark> mark_;
  async::Token tok_;
  bool past_;
  bool ok_ = true;
};

// load() for a view shown at a known size. Shown again at the size it last
// painted at, the copy kept for that size serves it without a download;
// otherwise it takes the decode as any view does, and once its first paint
// has made the copy it keeps the copy instead.
async::Task<void> loadSized(ui::Ctx<RemoteImage::State> c, core::Net* net, QString path, ui::Size shownAt,
                            double maxPx, core::Net::Download kind) {
  if (path.isEmpty()) co_return;
  auto mark = c->mark;
  if (!mark) {
    mark = std::make_shared<PaintMark>();
    c.set(&RemoteImage::State::mark, mark);
  }
  if (const quint64 px = mark->px.load()) {
    QImage copy = ImgCache::c().object(RemoteImage::copyKey(path, unpacked(px)));
    if (!copy.isNull()) {
      c.set(&RemoteImage::State::img, copy);
      co_return;
    }
  }
  auto fetching = fetched(net, path, maxPx, kind);
  QImage img = co_await fetching;
  if (img.isNull()) co_return;
  c.set(&RemoteImage::State::img, img);
  if (!fillsExactly(img, shownAt)) co_return;
  const QSize decoded = img.size();
  img = QImage();
  // The first paint after this makes the copy (or finds it) and says so; a
  // copy the cache dropped meanwhile is made again by the next paint.
  for (bool past = true;; past = false) {
    const bool painted = co_await paintNotice(mark, past);
    if (!painted) co_return;
    const QSize px = unpacked(mark->px.load());
    if (px == decoded) co_return;  // painted at the decode's own size: it is the copy
    QImage copy = ImgCache::c().object(RemoteImage::copyKey(path, px));
    if (!copy.isNull()) {
      c.set(&RemoteImage::State::img, copy);
      co_return;
    }
  }
}

// A sized view let go in a hidden tab: the decode leaves the cache too when
// the copy of the size the view last painted at is kept there.
async::Task<void> letGoSized(ui::Ctx<RemoteImage::State> c, QString path, ui::Size shownAt) {
  const QImage held = c->img;
  if (!held.isNull()) c.set(&RemoteImage::State::img, QImage());
  const auto mark = c->mark;
  if (!mark) co_return;
  // Never painted: the copy is made now, at the size the other sized views paint at.
  const LastPaint& seen = lastPaint();
  const double k = seen.scale.load();
  if (!mark->px.load() && k > 0 && !held.isNull() && fillsExactly(held, shownAt) && whole(shownAt.w * k) &&
      whole(shownAt.h * k)) {
    const QSize px(int(std::lround(shownAt.w * k)), int(std::lround(shownAt.h * k)));
    if (held.width() >= px.width() && held.height() >= px.height()) {
      const QString key = RemoteImage::copyKey(path, px);
      if (!ImgCache::c().contains(key))
        ImgCache::put(key, copyOf(held, px, QPainter::RenderHints(seen.hints.load()), QImage::Format(seen.format.load())));
      mark->px.store(packed(px));
    }
  }
  if (const quint64 px = mark->px.load(); px && ImgCache::c().contains(RemoteImage::copyKey(path, unpacked(px))))
    ImgCache::c().remove(path);
}

// What a sized view draws into r: the picture at r's size in device pixels
// when r lies on whole device pixels (the copy kept in the cache, made here
// from the decode the first time, by drawing it as it would be drawn in r),
// otherwise the picture it has.
QImage forPaint(QPainter& p, const QRectF& r, const QImage& img, const QString& path,
                const std::shared_ptr<PaintMark>& mark) {
  const QTransform t = p.deviceTransform();
  if (t.type() > QTransform::TxScale) return img;
  const QRectF d = t.mapRect(r);
  if (!whole(d.left()) || !whole(d.top()) || !whole(d.right()) || !whole(d.bottom())) return img;
  const QSize px(int(std::lround(d.width())), int(std::lround(d.height())));
  if (px.isEmpty()) return img;
  QImage::Format format = QImage::Format_ARGB32_Premultiplied;
  if (p.device() && p.device()->devType() == QInternal::Image) format = static_cast<QImage*>(p.device())->format();
  if (t.m11() == t.m22()) {
    LastPaint& seen = lastPaint();
    seen.scale.store(t.m11());
    seen.hints.store(int(p.renderHints()));
    seen.format.store(int(format));
  }
  if (img.size() == px) {
    if (mark) tellPainted(mark, packed(px));
    return img;
  }
  // Only ever smaller: a copy larger than the decode would hold more for nothing.
  if (img.width() < px.width() || img.height() < px.height()) return img;
  const QString key = RemoteImage::copyKey(path, px);
  QImage copy = ImgCache::c().object(key);
  if (copy.isNull()) {
    copy = copyOf(img, px, p.renderHints(), format);
    ImgCache::put(key, copy);
  }
  if (mark) tellPainted(mark, packed(px));
  return copy;
}

async::Task<void> letGo(ui::Ctx<RemoteImage::State> c) {
  if (!c->img.isNull()) c.set(&RemoteImage::State::img, QImage());
  co_return;
}

bool wholeJpeg(const uchar* d, qsizetype n) {
  qsizetype i = 2;  // past the start mark
  while (i + 1 < n) {
    if (d[i] != 0xFF) {  // stray bytes between segments: decoders pass over them
      ++i;
      continue;
    }
    const uchar m = d[i + 1];
    if (m == 0xFF) {  // fill
      ++i;
      continue;
    }
    if (m == 0xD9) return true;  // the end mark
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {  // marks without a length
      i += 2;
      continue;
    }
    if (i + 3 >= n) return false;
    const int len = (d[i + 2] << 8) | d[i + 3];
    if (len < 2) return false;
    // A segment's length is skipped whole: an embedded thumbnail (with its
    // own end mark) inside it is not the picture's end.
    i += 2 + len;
    if (m != 0xDA) continue;
    // A scan's coded data runs to the next mark that is neither a stuffed
    // 0xFF nor a restart mark.
    for (;;) {
      const void* ff = i < n ? std::memchr(d + i, 0xFF, std::size_t(n - i)) : nullptr;
      if (!ff) return false;
      i = static_cast<const uchar*>(ff) - d;
      if (i + 1 >= n) return false;
      const uchar next = d[i + 1];
      if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) break;
      i += 2;
    }
  }
  return false;
}

}  // namespace

bool wholePicture(const QByteArray& bytes) {
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return wholeJpeg(d, n);
  if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
    // The end chunk: its length (0), its type, its check.
    const qsizetype at = bytes.lastIndexOf("IEND");
    return at >= 12 && at + 8 <= n;
  }
  if (n >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
    // The container's size counts what follows its first eight bytes.
    const quint32 size = quint32(d[4]) | quint32(d[5]) << 8 | quint32(d[6]) << 16 | quint32(d[7]) << 24;
    return qint64(size) + 8 <= n;
  }
  return true;
}

QString RemoteImage::copyKey(const QString& path, QSize px) {
  return path + QStringLiteral("@%1x%2px").arg(px.width()).arg(px.height());
}

QImage RemoteImage::held(const QString& path) {
  if (path.isEmpty()) return {};
  QImage best = ImgCache::c().object(path);
  if (!best.isNull()) return best;
  static const QRegularExpression size(QStringLiteral("^@\\d+x\\d+px$"));
  for (const QString& key : ImgCache::c().keysStartingWith(path + u'@')) {
    if (!size.match(QStringView(key).mid(path.size())).hasMatch()) continue;
    const QImage copy = ImgCache::c().object(key);
    if (qint64(copy.width()) * copy.height() > qint64(best.width()) * best.height()) best = copy;
  }
  return best;
}

QImage RemoteImage::shown(ui::Ctx<State>& c, const QString& path, double maxPx, core::Net::Download kind) {
  // In a hidden tab the picture is let go: the cache keeps it while it has
  // room, and shown again it comes from there or is fetched again.
  const bool hidden = c.env().hidden;
  c.task(std::make_pair(path, hidden), [c, net = shell::net(c), path, maxPx, kind, hidden]() {
    return hidden ? letGo(c) : load(c, net, path, maxPx, kind);
  });
  if (hidden) return {};
  // A picture already in the cache shows in the very first drawing, before
  // the load task has had a turn.
  return c->img.isNull() ? ImgCache::c().object(path) : c->img;
}

ui::View RemoteImage::body(ui::Ctx<State>& c) const {
  if (!fit && shownAt.w > 0 && shownAt.h > 0) {
    const bool hidden = c.env().hidden;
    c.task(std::make_tuple(path, hidden, shownAt.w, shownAt.h),
           [c, net = shell::net(c), path = path, shownAt = shownAt, maxPx = maxPx, kind = kind, hidden]() {
             return hidden ? letGoSized(c, path, shownAt) : loadSized(c, net, path, shownAt, maxPx, kind);
           });
    if (hidden) return ui::Rectangle().fill(QColor(Qt::transparent));
    // A picture already in the cache shows in the very first drawing.
    QImage img = c->img;
    if (img.isNull() && c->mark && c->mark->px.load())
      img = ImgCache::c().object(copyKey(path, unpacked(c->mark->px.load())));
    if (img.isNull()) img = ImgCache::c().object(path);
    const bool cut = corner >= 0;
    const ui::LinearGradient under = ground;
    // The ground over the frame, as a rectangle filled with it paints it.
    auto lay = [under](QPainter& g, const QRectF& r) {
      if (under.stops.empty()) return;
      QLinearGradient q(under.start.in(r), under.end.in(r));
      for (const auto& [at, col] : under.stops) q.setColorAt(at, col);
      g.fillPath(ui::Rectangle().path(r), QBrush(q));
    };
    QString groundKey;
    for (const auto& [at, col] : under.stops) groundKey += QStringLiteral(":%1@%2").arg(col.rgba(), 8, 16).arg(at);
    if (img.isNull()) {
      if (!cut) return ui::Rectangle().fill(QColor(Qt::transparent));
      const QString key = QStringLiteral("remote-ground:%1%2").arg(corner).arg(groundKey);
      return ui::Canvas(
          key,
          [key, lay, corner = corner](QPainter& p, ui::Size s) {
            ui::drawCut(p, key, ui::RoundedRectangle(corner), s, [&](QPainter& g) { lay(g, QRectF(0, 0, s.w, s.h)); });
          },
          ui::RoundedRectangle(corner));
    }
    if (!fillsExactly(img, shownAt)) {
      ui::View v = ui::Image(img).resizable().scaledToFill();
      return cut && !under.stops.empty() ? ui::ZStack({ui::Rectangle().fill(under), v}) : v;
    }
    const QString key = QStringLiteral("remote:%1:%2:%3").arg(path).arg(img.cacheKey()).arg(quintptr(c->mark.get()));
    if (!cut)
      return ui::Canvas(
          key,
          [img, path = path, mark = c->mark](QPainter& p, ui::Size s) {
            const QRectF r(0, 0, s.w, s.h);
            p.drawImage(r, forPaint(p, r, img, path, mark));
          },
          ui::Rectangle());
    return ui::Canvas(
        key + QStringLiteral(":cut%1%2").arg(corner).arg(groundKey),
        [img, path = path, mark = c->mark, corner = corner, groundKey, lay](QPainter& p, ui::Size s) {
          const QRectF r(0, 0, s.w, s.h);
          // The copy at the frame's size where it lies on whole device
          // pixels (made and told as for an uncut picture), cut once there.
          const QImage shown = forPaint(p, r, img, path, mark);
          const QString cutKey = QStringLiteral("remote-cut:%1:%2%3").arg(shown.cacheKey()).arg(corner).arg(groundKey);
          ui::drawCut(p, cutKey, ui::RoundedRectangle(corner), s, [&](QPainter& g) {
            lay(g, r);
            g.drawImage(r, shown);
          });
        },
        ui::RoundedRectangle(corner));
  }
  const QImage shown = RemoteImage::shown(c, path, maxPx, kind);
  if (shown.isNull()) return ui::Rectangle().fill(QColor(Qt::transparent));
  ui::View img = ui::Image(shown).resizable();
  return fit ? img.scaledToFit() : img.scaledToFill();
}

}  // namespace shell
