#include "channels/Attachments.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/Palette.h"
#include "core/Pct.h"
#include "shell/RemoteImage.h"
#include "shell/SvgView.h"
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

View attView(const core::Rec& a, double scale, std::function<void(const QString&)> open) {
  const AttBox box = attBox(a, scale);
  const bool video = isVideo(a);
  View content = processing(a)
                     ? View(Text(QStringLiteral("Видео обрабатывается…")).font(Font::system(14)).foreground(P::muted()))
                     : View(ZStack({
                           View(shell::RemoteImage{attShown(a), false, 1600}),
                           when(video, Circle()
                                           .fill(withAlpha(QColor(Qt::black), 0.6))
                                           .frame(52, 52)
                                           .overlay(shell::Ico{QStringLiteral("play"), 26, QColor(Qt::white)})),
                       }));
  const std::optional<QString> media = attMedia(a);
  return Rectangle()
      .fill(QColor(Qt::transparent))
      .aspectRatio(box.ratio, ContentMode::Fit)
      .frame({.maxWidth = box.maxWidth, .maxHeight = AttBox::kMaxHeight})
      .overlay(ZStack({Rectangle().fill(P::card2()), content}))
      .clipped()
      .clipShape(RoundedRectangle(12))
      .contentShape(Rectangle())
      .onTap([media, open] {
        if (media && open) open(*media);
      })
      .frame({.maxWidth = inf, .alignment = align::leading})
      .id(QStringLiteral("att:") + a.str(u"id"));
}

}  // namespace channels
