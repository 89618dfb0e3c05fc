#include "channels/Attachments.h"

#include <QGuiApplication>
#include <QScreen>

#include "channels/CardGround.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "shell/RemoteImage.h"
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

bool attIsVideo(const core::Rec& a) { return isVideo(a); }
bool attInWork(const core::Rec& a) { return processing(a); }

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
// line a video still being processed shows. The picture is fetched, kept
// and let go in a hidden tab as a RemoteImage's is.
struct AttFace {
  QString path;
  bool video = false, processing = false;

  using State = shell::RemoteImage::State;

  View body(Ctx<State>& c) const {
    if (processing)
      return ZStack({groundView(), Text(QStringLiteral("Видео обрабатывается…")).font(Font::system(14)).foreground(P::muted())});
    const QImage shown = shell::RemoteImage::shown(c, path, kMaxPx, core::Net::Download::Picture);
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
