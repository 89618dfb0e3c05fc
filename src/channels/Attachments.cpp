#include "channels/Attachments.h"

#include <QGuiApplication>
#include <QScreen>

#include "async/Task.h"
#include "core/Net.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "shell/Client.h"
#include "shell/ImgCache.h"
#include "shell/SvgView.h"
#include "ui/Frame.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {
bool isVideo(const core::Rec& a) { return a.str(u"t") == u"video"; }
bool processing(const core::Rec& a) { return a.int_(u"pr") != 0; }
}  // namespace

// The id comes from the server and goes into a path: encoded, so that an id
// with "/" or "?" cannot point the request elsewhere; an id that names no
// file gives no path.
QString attFull(const core::Rec& a) {
  const QString part = core::pathPart(a.str(u"id"));
  return part.isEmpty() ? QString() : QStringLiteral("/api/mod/att/") + part;
}

QString attShown(const core::Rec& a) {
  const QString full = attFull(a);
  if (full.isEmpty()) return {};
  return a.bool_(u"th") || isVideo(a) ? full + QStringLiteral("/th") : full;
}

std::optional<QString> attMedia(const core::Rec& a) {
  const QString full = attFull(a);
  if (processing(a) || full.isEmpty()) return std::nullopt;
  return isVideo(a) ? QStringLiteral("video:") + full : full;
}

AttBox attBox(const core::Rec& a, double scale) {
  const qint64 w = a.int_(u"w"), h = a.int_(u"h");
  const bool sized = w >= 1 && h >= 1;
  AttBox b;
  if (sized) b.ratio = double(w) / double(h);
  if (sized && !isVideo(a)) b.maxWidth = std::max(double(w) / (scale > 0 ? scale : 1), 120.0);
  return b;
}

double mainScreenScale() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->devicePixelRatio() : 1;
}

namespace {

constexpr double kCorner = 12;

// The ground as a clip would leave it: filled within the box's rectangle,
// then cut to the rounded corners.
void cutGroundWhole(QPainter& p, const QString& key, const Shape& shape, Size s, const QColor& ground) {
  drawCut(p, key + QStringLiteral(":%1x%2").arg(s.w).arg(s.h), shape, s, [&](QPainter& g) {
    const QRectF r(0, 0, s.w, s.h);
    g.setClipRect(r, Qt::IntersectClip);
    g.fillPath(Rectangle().path(r), QBrush(ground));
  });
}

// The same pixels from a small box cut the same way: one as far within a
// device pixel as the box at each of its four edges, only a whole number of
// device pixels narrower and shorter. Its corners are the box's corners, one
// column and one row between them are every column and row of the box's
// straight edges, and inside it is the ground. So a box of any size costs a
// small cut raster (shared by every box whose edges fall alike) and a plain
// fill, not a raster of its whole size.
void cutGround(QPainter& p, const QString& key, const Shape& shape, Size s, const QColor& ground) {
  const QTransform& t = p.worldTransform();
  const double k = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const auto reach = shape.cornerReach(QRectF(0, 0, s.w, s.h));
  const double corner = reach ? std::max({(*reach)[0], (*reach)[1], (*reach)[2], (*reach)[3]}) : 0;
  // The small box: its corners apart, with a few pixels of straight edge between.
  const double side = 2 * corner + 6 / k;
  const int nx = int(std::floor((s.w - side) * k)), ny = int(std::floor((s.h - side) * k));
  if (!reach || t.type() > QTransform::TxTranslate || nx < 1 || ny < 1 || p.opacity() < 1 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver) {
    cutGroundWhole(p, key, shape, s, ground);
    return;
  }
  const Size mini{s.w - nx / k, s.h - ny / k};
  // The box's left and top edges in device pixels, and the pixel they start in.
  const double x0 = t.dx() * k, y0 = t.dy() * k;
  const double bx = std::floor(x0), by = std::floor(y0);
  // Pixel (u, v) of the scratch is the frame's (bx - 1 + u, by - 1 + v): the
  // small box starts in the scratch's second pixel, as far within it as the
  // box within its first.
  const int mw = int(std::ceil(x0 - bx + mini.w * k)) + 3, mh = int(std::ceil(y0 - by + mini.h * k)) + 3;
  QImage m(mw, mh, QImage::Format_ARGB32_Premultiplied);
  m.setDevicePixelRatio(k);
  m.fill(Qt::transparent);
  {
    QPainter q(&m);
    q.setRenderHints(p.renderHints());
    q.translate(t.dx() - (bx - 1) / k, t.dy() - (by - 1) / k);
    cutGroundWhole(q, key, shape, mini, ground);
  }
  // The column and row repeated: in the middle of the small box.
  const int cx = mw / 2, cy = mh / 2;
  const QRgb mid = m.pixel(cx, cy);
  // Scratch columns [0, cx) land on frame columns from bx - 1, column cx
  // stretches over nx + 1 columns, the rest follows nx columns on; rows alike.
  const int fx = int(bx) - 1, fy = int(by) - 1;
  const int xs[4] = {0, cx, cx + 1, mw}, ys[4] = {0, cy, cy + 1, mh};
  const int grow[3] = {0, nx, 0};
  p.save();
  p.setWorldTransform(QTransform());
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  int ty = fy;
  for (int j = 0; j < 3; ++j) {
    const int sh = ys[j + 1] - ys[j], th = sh + (j == 1 ? ny : 0);
    int tx = fx;
    for (int i = 0; i < 3; ++i) {
      const int sw = xs[i + 1] - xs[i], tw = sw + grow[i];
      const QRectF src(xs[i], ys[j], sw, sh);
      if (i == 1 && j == 1 && qAlpha(mid) == 255)
        p.fillRect(QRectF(tx / k, ty / k, tw / k, th / k), QColor::fromRgb(mid));
      else if (tw == sw && th == sh)
        p.drawImage(QPointF(tx / k, ty / k), m, src);
      else
        p.drawImage(QRectF(tx / k, ty / k, tw / k, th / k), m, src);
      tx += tw;
    }
    ty += th;
  }
  p.restore();
}

// The box's ground with nothing over it yet, drawn already cut to the box's
// rounded corners: what the ground filled within the box's rectangle and
// then clipped to its corners would paint, so the clip around the box needs
// no layer while no picture shows.
View groundView() {
  const Shape shape = RoundedRectangle(kCorner);
  const QColor ground = P::card2();
  const QString key = QStringLiteral("att:ground:%1").arg(ground.rgba(), 8, 16);
  return Canvas(
      key, [key, shape, ground](QPainter& p, Size s) { cutGround(p, key, shape, s, ground); }, shape);
}

// What fills an attachment's box: the ground, the picture once it has
// loaded (filling the box, which clips it), a video's play button, or the
// line a video still being processed shows. The picture is fetched and
// decoded as any picture of the service is, through the shared cache.
struct AttFace {
  QString path;
  bool video = false, processing = false;

  struct State {
    QImage img;  // kept when path changes, until the new picture arrives
  };

  static async::Task<void> load(ui::Ctx<State> c, core::Net* net, QString path) {
    if (path.isEmpty()) co_return;  // the id behind it names no picture
    QImage hit = shell::ImgCache::c().object(path);
    if (!hit.isNull()) {
      c.set(&State::img, hit);
      co_return;
    }
    if (!net) co_return;
    auto fetch = net->bytes(path, core::Net::Download::Picture);
    std::optional<QByteArray> bytes = co_await fetch;
    if (!bytes) co_return;
    bool gone = co_await async::cancelled();
    if (gone) co_return;
    auto decoding = shell::ImgCache::decodeAsync(std::move(*bytes), kMaxPx);
    QImage img = co_await decoding;
    if (img.isNull()) co_return;  // not a picture, or the view went away
    shell::ImgCache::put(path, img);
    c.set(&State::img, img);
  }

  View body(Ctx<State>& c) const {
    if (processing)
      return ZStack({groundView(), Text(QStringLiteral("Видео обрабатывается…")).font(Font::system(14)).foreground(P::muted())});
    c.task(path, [c, net = shell::net(c), path = path]() { return load(c, net, path); });
    QImage shown = c->img;
    // A picture already in the cache shows in the very first drawing.
    if (shown.isNull()) shown = shell::ImgCache::c().object(path);
    View play = when(video, Circle()
                                .fill(withAlpha(QColor(Qt::black), 0.6))
                                .frame(52, 52)
                                .overlay(shell::Ico{QStringLiteral("play"), 26, QColor(Qt::white)}));
    if (shown.isNull()) return ZStack({groundView(), ZStack({Rectangle().fill(QColor(Qt::transparent)), play})});
    return ZStack({Rectangle().fill(P::card2()), ZStack({View(Image(shown).resizable()).scaledToFill(), play})});
  }
  friend bool operator==(const AttFace&, const AttFace&) = default;

  static constexpr double kMaxPx = 1600;
};

}  // namespace

View attView(const core::Rec& a, double scale, std::function<void(const QString&)> open) {
  const AttBox box = attBox(a, scale);
  const std::optional<QString> media = attMedia(a);
  return Rectangle()
      .fill(QColor(Qt::transparent))
      .aspectRatio(box.ratio, ContentMode::Fit)
      .frame({.maxWidth = box.maxWidth, .maxHeight = AttBox::kMaxHeight})
      .overlay(AttFace{processing(a) ? QString() : attShown(a), isVideo(a), processing(a)})
      .clipped()
      .clipShape(RoundedRectangle(kCorner))
      .contentShape(Rectangle())
      .onTap([media, open] {
        if (media && open) open(*media);
      })
      .frame({.maxWidth = inf, .alignment = align::leading})
      .id(QStringLiteral("att:") + a.str(u"id"));
}

}  // namespace channels
