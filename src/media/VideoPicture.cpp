/*
 * Draws a player's current frame on a canvas, fetching it only at paint time, and carries the
 * player's signals to the view through a callback until the player is released.
 */
#include "media/VideoPicture.h"

#include <QPainter>

#include "ui/Frame.h"

namespace media {

using namespace ui;

View VideoPicture::body() const {
  auto p = player;
  // The address keeps two players with equal serials from sharing a key.
  return FramePicture(QStringLiteral("vf%1/%2/%3").arg(quintptr(p.get())).arg(serial).arg(fill),
                      [p] { return p ? p->frame() : QImage(); }, fill, circle ? std::optional(Circle()) : std::nullopt);
}

View FramePicture(QString key, std::function<QImage()> frame, bool fill, std::optional<Shape> cut) {
  auto draw = [frame = std::move(frame), fill, cut, key](QPainter& g, Size s) {
    const QImage img = frame();
    if (img.isNull() || s.w <= 0 || s.h <= 0) return;
    const QSizeF box(s.w, s.h);
    // In a 300×300 box a 1920×1080 frame becomes about 533×300 when filling, starting at x =
    // -116.7, and 300×168.75 when fitting.
    QSizeF is = QSizeF(img.size()).scaled(box, fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QRectF r(QPointF((s.w - is.width()) / 2, (s.h - is.height()) / 2), is);
    auto paint = [&](QPainter& p) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.save();
      p.setClipRect(QRectF(0, 0, s.w, s.h));
      p.drawImage(r, img);
      p.restore();
    };
    if (cut)
      drawCut(g, key, *cut, s, paint);
    else
      paint(g);
  };
  View canvas = cut ? Canvas(key, std::move(draw), *cut) : Canvas(key, std::move(draw));
  return canvas.frame({.maxWidth = inf, .maxHeight = inf});
}

void watchPlayer(platform::VideoPlayer& p, std::function<void(bool)> poke) {
  QObject::connect(&p, &platform::VideoPlayer::changed, &p, [poke] { poke(false); });
  QObject::connect(&p, &platform::VideoPlayer::frameReady, &p, [poke] { poke(true); });
}

void releasePlayer(const std::shared_ptr<platform::VideoPlayer>& p) {
  if (!p) return;
  p->pause();
  // Cuts only connections whose sender and receiver are both the player, the way watchPlayer makes
  // them; others stay.
  QObject::disconnect(p.get(), nullptr, p.get(), nullptr);
}

}  // namespace media
