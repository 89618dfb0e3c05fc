#include "media/VideoPicture.h"

#include <QPainter>

namespace media {

using namespace ui;

View VideoPicture::body() const {
  auto p = player;
  return FramePicture(QStringLiteral("vf%1/%2/%3").arg(quintptr(p.get())).arg(serial).arg(fill),
                      [p] { return p ? p->frame() : QImage(); }, fill);
}

View FramePicture(QString key, std::function<QImage()> frame, bool fill) {
  return Canvas(std::move(key),
                [frame = std::move(frame), fill](QPainter& g, Size s) {
                  const QImage img = frame();
                  if (img.isNull() || s.w <= 0 || s.h <= 0) return;
                  const QSizeF box(s.w, s.h);
                  QSizeF is = QSizeF(img.size()).scaled(box, fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
                  QRectF r(QPointF((s.w - is.width()) / 2, (s.h - is.height()) / 2), is);
                  g.setRenderHint(QPainter::SmoothPixmapTransform);
                  g.save();
                  g.setClipRect(QRectF(0, 0, s.w, s.h));
                  g.drawImage(r, img);
                  g.restore();
                })
      .frame({.maxWidth = inf, .maxHeight = inf});
}

void watchPlayer(platform::VideoPlayer& p, std::function<void(bool)> poke) {
  QObject::connect(&p, &platform::VideoPlayer::changed, &p, [poke] { poke(false); });
  QObject::connect(&p, &platform::VideoPlayer::frameReady, &p, [poke] { poke(true); });
}

void releasePlayer(const std::shared_ptr<platform::VideoPlayer>& p) {
  if (!p) return;
  p->pause();
  QObject::disconnect(p.get(), nullptr, p.get(), nullptr);
}

}  // namespace media
