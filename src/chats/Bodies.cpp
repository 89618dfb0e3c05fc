#include "chats/Bodies.h"

#include <algorithm>

#include "shell/RichText.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "shell/Common.h"
#include "shell/RemoteImage.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;

// ---- MediaBlock -------------------------------------------------------------

// The size is known from the attachment's pixel size alone, so the list does
// not jump when the picture arrives. Wide and ordinary pictures are 240 wide;
// tall ones 340 high; very tall ones 140 wide and as high as the picture asks.
//
// That last case grows without bound (a 1 × 100 000 picture would ask for
// 14 million points), so its height stops at kMaxHeight = 1400: exactly a
// picture ten times as tall as it is wide at the narrow width. Long scrolling
// screenshots, receipts and comic strips up to that shape still show whole;
// taller ones show their middle 140 × 1400, since the picture fills its frame
// and is cropped evenly at top and bottom. 1400 points is under two screens,
// so such a block never hides the conversation around it.
QSizeF MediaBlock::size(qint64 w, qint64 h) {
  const double W = w > 0 ? double(w) : 4;
  const double H = h > 0 ? double(h) : 3;
  const double a = 240 * H / W;
  if (a <= 340) return {240, a};
  const double b = 340 * W / H;
  if (b >= 140) return {b, 340};
  return {140, std::min(std::max(140 * H / W, 100.0), kMaxHeight)};
}

QString idPart(const QString& id) { return core::pathPart(id); }

QString MediaBlock::path(const core::Att& a, bool thumb) {
  // The id comes from the server: encoded, it can only name one path part.
  const QString part = idPart(a.id);
  if (part.isEmpty()) return {};
  QString p = QStringLiteral("/api/mod/att/") + part;
  if (thumb) p += QStringLiteral("/th");
  return p;
}

QString MediaBlock::viewerPath(const core::Att& a) {
  const QString full = path(a, false);
  if (full.isEmpty()) return {};
  return a.t == u"video" ? QStringLiteral("video:") + full : full;
}

View MediaBlock::body() const {
  if (!m.att) return EmptyView();
  const core::Att& a = *m.att;
  const QSizeF s = size(a.w, a.h);
  const double w = s.width(), h = s.height();
  const bool video = a.t == u"video";
  const QString shown = path(a, a.th);
  return ZStack({
                    Rectangle().fill(P::card2()),
                    when(!shown.isEmpty(),
                         View(shell::RemoteImage{.path = shown, .fit = false, .maxPx = 900}).frame(w, h).clipped()),
                    when(video, ZStack({
                                    Circle().fill(withAlpha(Qt::black, 0.6)).frame(48, 48),
                                    shell::Ico{.name = "play", .size = 24, .color = P::text()},
                                })),
                })
      .frame(w, h)
      .clipShape(RoundedRectangle(14))
      .contentShape(Rectangle())
      .onTap([onImage = onImage, target = viewerPath(a)] {
        if (onImage && !target.isEmpty()) onImage(target);
      });
}

// ---- LinkCard ---------------------------------------------------------------

View LinkCard::body(Ctx<>& c) const {
  auto open = c.env().openURL;
  std::vector<View> items;
  if (!l.site.isEmpty()) items.push_back(Text(l.site).font(Font::system(12)).foreground(P::sky()));
  if (!l.title.isEmpty())
    items.push_back(Text(l.title)
                        .font(Font::system(14, Weight::Bold))
                        .foreground(P::text())
                        .lineLimit(2)
                        .multilineTextAlignment(HGuide::Leading));
  if (!l.desc.isEmpty())
    items.push_back(Text(l.desc)
                        .font(Font::system(13))
                        .foreground(P::muted())
                        .lineLimit(3)
                        .multilineTextAlignment(HGuide::Leading));
  View label = VStack({.spacing = 2, .align = HGuide::Leading}, std::move(items))
                   .frame({.maxWidth = inf, .alignment = align::leading})
                   .padding(10)
                   .background(RoundedRectangle(10).fill(withAlpha(Qt::black, 0.15)));
  // Only web and mail addresses leave the app (openLink refuses the rest).
  return Button(label, [open, url = l.url] { shell::openLink(open, url); }).padding(Edge::Top, 6);
}

// ---- CardBlock --------------------------------------------------------------

View CardBlock::body() const {
  const QString title = m.cardPub.isEmpty() ? QStringLiteral("—") : m.cardPub;
  return VStack({.spacing = 6, .align = HGuide::Leading},
                {
                    when(!m.text.isEmpty(), Text(m.text).font(Font::system(16)).foreground(P::text())),
                    HStack({.spacing = 10},
                           {
                               shell::Avatar{.pub = m.cardPub, .ver = {}, .name = m.cardPub, .size = 36, .online = false},
                               VStack({.spacing = 0, .align = HGuide::Leading},
                                      {
                                          Text(title).font(Font::system(15, Weight::Bold)).foreground(P::text()),
                                          Text(m.cardInfo)
                                              .font(Font::system(12))
                                              .foreground(m.mine ? withAlpha(Qt::white, 0.8) : P::muted()),
                                      }),
                           }),
                });
}

}  // namespace chats
