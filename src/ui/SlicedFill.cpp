#include "ui/SlicedFill.h"

#include <QImage>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/Ui.h"

namespace ui {

namespace {

// The small box's pixels laid out over the box's: scratch column u < cx goes
// to the frame's column fx + u, column cx to fx + cx ... fx + cx + nx, and
// u > cx to fx + u + nx; rows alike. Drawn in device pixels.
struct Slices {
  const QImage& m;
  double k;
  int fx, fy, nx, ny;

  // Scratch pixels [x0, x1) × [y0, y1), stretched where they cover the
  // middle column or row.
  void piece(QPainter& p, int x0, int x1, int y0, int y1) const {
    if (x1 <= x0 || y1 <= y0) return;
    const int cx = m.width() / 2, cy = m.height() / 2;
    auto to = [](int u, int c, int f, int n) { return f + u + (u > c ? n : 0); };
    const int tx0 = to(x0, cx, fx, nx), tx1 = to(x1 - 1, cx, fx, nx) + 1 + (x1 - 1 == cx ? nx : 0);
    const int ty0 = to(y0, cy, fy, ny), ty1 = to(y1 - 1, cy, fy, ny) + 1 + (y1 - 1 == cy ? ny : 0);
    const QRectF src(x0, y0, x1 - x0, y1 - y0);
    if (tx1 - tx0 == x1 - x0 && ty1 - ty0 == y1 - y0)
      p.drawImage(QPointF(tx0 / k, ty0 / k), m, src);
    else
      p.drawImage(QRectF(tx0 / k, ty0 / k, (tx1 - tx0) / k, (ty1 - ty0) / k), m, src);
  }
  // Frame pixels [x0, x1) × [y0, y1) in one opaque colour.
  void fill(QPainter& p, int x0, int x1, int y0, int y1, QRgb c) const {
    if (x1 > x0 && y1 > y0) p.fillRect(QRectF(x0 / k, y0 / k, (x1 - x0) / k, (y1 - y0) / k), QColor::fromRgb(c));
  }
};

// The last few small boxes drawn on this thread, by what decides their
// pixels: a card is mostly painted twice in a row (straight into the frame,
// then into its row's image), at the same place within a pixel.
struct BoxKey {
  QString key;
  double w, h, fx, fy, k;
  int hints;
  bool operator==(const BoxKey&) const = default;
};

QImage smallBox(const QPainter& p, const QString& key, Size mini, double fx, double fy, QSize px, double k,
                const std::function<void(QPainter&)>& draw) {
  thread_local std::vector<std::pair<BoxKey, QImage>> recent;
  const BoxKey bk{key, mini.w, mini.h, fx, fy, k, int(p.renderHints())};
  if (!key.isEmpty())
    for (auto it = recent.begin(); it != recent.end(); ++it)
      if (it->first == bk) {
        std::rotate(recent.begin(), it, it + 1);
        return recent.front().second;
      }
  QImage m(px, QImage::Format_ARGB32_Premultiplied);
  m.setDevicePixelRatio(k);
  m.fill(Qt::transparent);
  {
    QPainter q(&m);
    q.setRenderHints(p.renderHints());
    draw(q);
  }
  if (!key.isEmpty()) {
    constexpr std::size_t kRecent = 8;
    if (recent.size() == kRecent) recent.pop_back();
    recent.insert(recent.begin(), {bk, m});
  }
  return m;
}

}  // namespace

void drawSliced(QPainter& p, const QString& key, Size s, double corner, const std::function<void(QPainter&, Size)>& draw) {
  const QTransform& t = p.worldTransform();
  const double k = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // The small box: its corners apart, with a few pixels of straight edge between.
  const double side = 2 * corner + 6 / k;
  // (a box no screen could hold is drawn as it is)
  if (!(s.w * k < 1e6 && s.h * k < 1e6)) {
    draw(p, s);
    return;
  }
  const int nx = int(std::floor((s.w - side) * k)), ny = int(std::floor((s.h - side) * k));
  if (t.type() > QTransform::TxTranslate || nx < 1 || ny < 1 || p.opacity() < 1 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver) {
    draw(p, s);
    return;
  }
  const Size mini{s.w - nx / k, s.h - ny / k};
  // The box's left and top edges in device pixels, and the pixels they start in.
  const double x0 = t.dx() * k, y0 = t.dy() * k;
  const double bx = std::floor(x0), by = std::floor(y0);
  // Scratch pixel (u, v) is the frame's (bx - 1 + u, by - 1 + v) for the
  // small box: it starts in the scratch's second pixel, as far within it as
  // the box within its first.
  const int mw = int(std::ceil(x0 - bx + mini.w * k)) + 3, mh = int(std::ceil(y0 - by + mini.h * k)) + 3;
  const QImage m = smallBox(p, key, mini, x0 - bx, y0 - by, QSize(mw, mh), k, [&](QPainter& q) {
    q.translate(t.dx() - (bx - 1) / k, t.dy() - (by - 1) / k);
    draw(q, mini);
  });
  const Slices sl{m, k, int(bx) - 1, int(by) - 1, nx, ny};
  const int cx = mw / 2, cy = mh / 2;
  const QRgb mid = m.pixel(cx, cy);
  auto px = [&m](int u, int v) { return reinterpret_cast<const QRgb*>(m.constScanLine(v))[u]; };
  // How far the edges reach in along the middle column and row; inside
  // them all is the one colour.
  int te = 0, be = mh - 1, le = 0, re = mw - 1;
  while (te < cy && px(cx, te) != mid) ++te;
  while (be > cy && px(cx, be) != mid) --be;
  while (le < cx && px(le, cy) != mid) ++le;
  while (re > cx && px(re, cy) != mid) --re;
  bool plain = qAlpha(mid) == 255;
  for (int v = te; plain && v <= be; ++v) plain = px(cx, v) == mid;
  for (int u = le; plain && u <= re; ++u) plain = px(u, cy) == mid;
  p.save();
  p.setWorldTransform(QTransform());
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.setRenderHint(QPainter::Antialiasing, false);
  // The corners.
  sl.piece(p, 0, cx, 0, cy);
  sl.piece(p, cx + 1, mw, 0, cy);
  sl.piece(p, 0, cx, cy + 1, mh);
  sl.piece(p, cx + 1, mw, cy + 1, mh);
  if (plain) {
    // The edges' few pixels stretched along them, the inside filled.
    sl.piece(p, cx, cx + 1, 0, te);
    sl.piece(p, cx, cx + 1, be + 1, mh);
    sl.piece(p, 0, le, cy, cy + 1);
    sl.piece(p, re + 1, mw, cy, cy + 1);
    sl.fill(p, sl.fx + cx, sl.fx + cx + nx + 1, sl.fy + te, sl.fy + be + ny + 1, mid);
    sl.fill(p, sl.fx + le, sl.fx + re + nx + 1, sl.fy + cy, sl.fy + cy + ny + 1, mid);
  } else {
    // The middle column and row stretched whole.
    sl.piece(p, cx, cx + 1, 0, cy);
    sl.piece(p, cx, cx + 1, cy + 1, mh);
    sl.piece(p, 0, cx, cy, cy + 1);
    sl.piece(p, cx + 1, mw, cy, cy + 1);
    sl.piece(p, cx, cx + 1, cy, cy + 1);
  }
  p.restore();
}

View filledGround(const Shape& shape, const QColor& colour) {
  const auto reach = shape.cornerReach(QRectF(0, 0, 1e4, 1e4));
  const double corner = reach ? std::max({(*reach)[0], (*reach)[1], (*reach)[2], (*reach)[3]}) : 0;
  // (by the outline's key: shapes of one name may differ in their corners' style)
  const QString key = QStringLiteral("ground:%1:%2").arg(shape.keyText()).arg(colour.rgba(), 8, 16);
  return Canvas(
      key,
      [key, shape, colour, corner](QPainter& p, Size s) {
        drawSliced(p, key, s, corner, [&](QPainter& g, Size z) { g.fillPath(shape.path(QRectF(0, 0, z.w, z.h)), QBrush(colour)); });
      },
      shape);
}

}  // namespace ui
