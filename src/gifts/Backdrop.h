#pragma once
// GiftBack: the backdrop of an upgraded gift. A radial gradient between the
// backdrop's two colours, a scattered pattern of one symbol around a free
// centre, a highlight, a vignette and four sparkles, written as SVG text and
// rasterised. The pattern is seeded from a hash of the backdrop's key, so a
// backdrop looks the same everywhere.
#include <QHash>
#include <QImage>
#include <QString>
#include <cstdint>

namespace gifts {

class GiftStore;

// 32-bit FNV-1a over UTF-16 code units.
quint32 gHash(const QString& text);

// mulberry32: one draw in [0, 1) per call.
struct Mulberry32 {
  quint32 s;
  double next();
};

class GiftBack {
 public:
  explicit GiftBack(const GiftStore& store) : store_(store) {}

  // The backdrop's SVG text. An empty symbol id draws "star"; a symbol the
  // catalogue lacks falls back to "star", then to no symbol at all.
  QString svg(const QString& bdId, const QString& c1, const QString& c2, const QString& symId);
  // The backdrop rasterised `px` pixels square; null when it cannot be drawn.
  QImage image(const QString& bdId, const QString& c1, const QString& c2, const QString& symId, int px);

  // The key of the pattern: the backdrop id (or the first colour without
  // one) and the symbol. The texts and images are cached under keys that
  // also hold both colours and the symbol's own path, so a backdrop id the
  // server reuses with new colours, or a symbol whose shape changed with the
  // catalogue, never shows an old picture.
  static QString patternKey(const QString& bdId, const QString& c1, const QString& symId);

 private:
  const GiftStore& store_;
  QHash<QString, QString> cache_;
  QHash<QString, QImage> imgs_;
};

}  // namespace gifts
