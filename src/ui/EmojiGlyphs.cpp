#include "ui/EmojiGlyphs.h"

#include <QCache>
#include <QGlyphRun>
#include <QImage>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextLine>
#include <cmath>

#include "ui/Font.h"

namespace ui::emoji {

namespace {

struct Key {
  QString family;
  double pixelSize;
  int weight, style;
  quint32 glyph;
  int fx, fy;  // where the glyph falls within a device pixel, in 64ths
  bool operator==(const Key& o) const {
    return glyph == o.glyph && fx == o.fx && fy == o.fy && pixelSize == o.pixelSize && weight == o.weight &&
           style == o.style && family == o.family;
  }
};
size_t qHash(const Key& k, size_t seed = 0) {
  return qHashMulti(seed, k.family, k.pixelSize, k.weight, k.style, k.glyph, k.fx, k.fy);
}

struct Picture {
  QImage img;  // null: the glyph draws nothing
  QPoint at;   // its top left from the glyph's whole device pixel
};

struct Store {
  QMutex lock;
  QCache<Key, Picture> pictures{16 << 20};  // cost in bytes
  double scale = 0;  // the device scale the pictures were drawn at
  bool on = true;
  int made = 0, copied = 0;
};
Store& store() {
  static Store s;
  return s;
}

// A position in device pixels as Qt's text drawing holds it (64ths, cut
// toward zero), split into the whole pixel and the 64ths within it.
void split(double v, int* whole, int* frac) {
  const int q = int(v * 64);
  *whole = q >= 0 ? q / 64 : -((-q + 63) / 64);
  *frac = q - *whole * 64;
}

// Draws one glyph as Qt would draw it at phase (fx, fy) of a device pixel,
// alone on a transparent image: blending a premultiplied picture over
// nothing gives the picture itself, so copying it later gives what drawing
// the glyph there gives.
Picture draw(const QRawFont& font, quint32 glyph, double scale, int fx, int fy, QPainter::RenderHints hints) {
  const QRectF box = font.boundingRect(glyph);
  const int m = 4;
  const QRect px(QPoint(int(std::floor(box.left() * scale)) - m, int(std::floor(box.top() * scale)) - m),
                 QPoint(int(std::ceil(box.right() * scale)) + m, int(std::ceil(box.bottom() * scale)) + m));
  Picture out;
  if (px.isEmpty() || box.isEmpty()) return out;
  QImage img(px.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHints(hints);
    p.setTransform(QTransform(scale, 0, 0, scale, -px.left() + fx / 64.0, -px.top() + fy / 64.0));
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(0, 0)});
    p.drawGlyphRun(QPointF(0, 0), run);
  }
  // Trimmed to what the glyph covers.
  int l = img.width(), t = img.height(), r = -1, b = -1;
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if (row[x]) {
        l = std::min(l, x), r = std::max(r, x);
        t = std::min(t, y), b = std::max(b, y);
      }
  }
  if (r < 0) return out;
  out.img = img.copy(QRect(QPoint(l, t), QPoint(r, b)));
  out.at = px.topLeft() + QPoint(l, t);
  return out;
}

bool isEmoji(const QRawFont& f) {
  static const QString family = fonts::emojiFamily();
  return !family.isEmpty() && f.familyName() == family;
}

}  // namespace

bool drawLine(QPainter& p, const QTextLine& line, QPointF at, double scale, bool plain) {
  Store& s = store();
  if (!s.on || !plain) return false;
  const QTransform& t = p.worldTransform();
  if (t.type() > QTransform::TxTranslate || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      !p.device() || p.device()->devicePixelRatio() != scale)
    return false;
  const QList<QGlyphRun> runs = line.glyphRuns();
  bool any = false;
  for (const QGlyphRun& r : runs) {
    if (r.overline() || r.underline() || r.strikeOut()) return false;
    any = any || isEmoji(r.rawFont());
  }
  if (!any) return false;

  const QPointF origin = at + QPointF(t.dx(), t.dy());
  QMutexLocker hold(&s.lock);
  if (s.scale != scale) {
    s.pictures.clear();
    s.scale = scale;
  }
  for (const QGlyphRun& r : runs) {
    if (!isEmoji(r.rawFont())) {
      p.drawGlyphRun(at, r);
      continue;
    }
    // Whole device pixels: a painter that maps points one to one onto them
    // copies the pictures as they are (a scaled one gives edge columns a
    // coverage a hair under full, which changes them by one).
    p.save();
    p.setWorldTransform(QTransform::fromScale(1 / scale, 1 / scale));
    const QRawFont font = r.rawFont();
    const QList<quint32> glyphs = r.glyphIndexes();
    const QList<QPointF> pos = r.positions();
    for (int i = 0; i < glyphs.size(); ++i) {
      int x, y, fx, fy;
      split((origin.x() + pos[i].x()) * scale, &x, &fx);
      split((origin.y() + pos[i].y()) * scale, &y, &fy);
      const Key key{font.familyName(), font.pixelSize(), int(font.weight()), int(font.style()), glyphs[i], fx, fy};
      Picture* pic = s.pictures.object(key);
      if (pic) {
        ++s.copied;
      } else {
        pic = new Picture(draw(font, glyphs[i], scale, fx, fy, p.renderHints()));
        ++s.made;
        const qint64 cost = std::max<qint64>(64, pic->img.sizeInBytes());
        if (!s.pictures.insert(key, pic, cost)) {
          // Larger than the whole budget: drawn by Qt, kept by nobody.
          QGlyphRun one;
          one.setRawFont(font);
          one.setGlyphIndexes({glyphs[i]});
          one.setPositions({pos[i]});
          p.save();
          p.setWorldTransform(t);
          p.drawGlyphRun(at, one);
          p.restore();
          continue;
        }
      }
      if (!pic->img.isNull()) p.drawImage(QPoint(x + pic->at.x(), y + pic->at.y()), pic->img);
    }
    p.restore();
  }
  return true;
}

Stats stats() {
  Store& s = store();
  QMutexLocker hold(&s.lock);
  Stats out;
  out.bytes = s.pictures.totalCost();
  out.pictures = int(s.pictures.size());
  out.made = s.made;
  out.copied = s.copied;
  return out;
}

void clear() {
  Store& s = store();
  QMutexLocker hold(&s.lock);
  s.pictures.clear();
  s.made = s.copied = 0;
}

void setBudget(qint64 bytes) {
  Store& s = store();
  QMutexLocker hold(&s.lock);
  s.pictures.setMaxCost(bytes);
}

void setEnabled(bool on) {
  Store& s = store();
  QMutexLocker hold(&s.lock);
  s.on = on;
}
bool enabled() {
  Store& s = store();
  QMutexLocker hold(&s.lock);
  return s.on;
}

}  // namespace ui::emoji
