#include "channels/Attachments.h"

#include <QGuiApplication>
#include <QScreen>

#include "async/Task.h"
#include "channels/CardGround.h"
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

// The box's ground with nothing over it yet, drawn already cut to the box's
// rounded corners: what the ground filled within the box's rectangle and
// then clipped to its corners would paint, so the clip around the box needs
// no layer while no picture shows. It is put together from a small box cut
// the same way and a plain fill (drawSliced).
View groundView() {
  const Shape shape = RoundedRectangle(kCorner);
  const QColor ground = P::card2();
  const QString key = QStringLiteral("att:ground:%1").arg(ground.rgba(), 8, 16);
  const auto reach = shape.cornerReach(QRectF(0, 0, 1e4, 1e4));
  const double corner = reach ? std::max({(*reach)[0], (*reach)[1], (*reach)[2], (*reach)[3]}) : kCorner;
  return Canvas(
      key,
      [key, shape, ground, corner](QPainter& p, Size s) {
        drawSliced(p, key, s, corner, [&](QPainter& g, Size z) {
          // Not kept among the layers: the small box is cut again in less
          // time than a kept one for every place within a pixel would take
          // of the memory they share.
          drawCut(g, QString(), shape, z, [&](QPainter& c) {
            const QRectF r(0, 0, z.w, z.h);
            c.setClipRect(r, Qt::IntersectClip);
            c.fillPath(Rectangle().path(r), QBrush(ground));
          });
        });
      },
      shape);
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
