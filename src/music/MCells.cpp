/*
 * Builds the cells of the music lists and shelves as trees of declarative views, each from the
 * fields its owner filled in. A body only describes the look for the current values; taps go out
 * through the callbacks passed in. The track row also looks at the shared player to learn whether
 * its own track is the current one, and recolours itself from that. The equaliser bars are
 * computed anew from the time their timeline hands them. The artist card is put together from the
 * cover mosaic and a face function that takes any picture.
 */
#include "music/MCells.h"

#include <QPainter>
#include <array>
#include <cmath>

#include "core/Palette.h"
#include "music/MFrames.h"
#include "music/MIcons.h"
#include "music/MusicPlayer.h"
#include "shell/Common.h"

namespace music {

using namespace ui;
namespace P = core::P;

namespace {
// Bars stand 6 points apart and are 3 wide, so 20 of them take 6 × 20 − 3 = 117 points; the
// heights array, both loops and the frame's width follow from this number.
constexpr int kBars = 20;

// A track row's outline and its cover's cut, made once: every row of a
// long list lays the same ones.
const Shape& rowShape() {
  // Made on the first call and kept until the program ends, so the returned reference stays valid
  // for every row.
  static const Shape s = RoundedRectangle(14);
  return s;
}
const Shape& coverCut() {
  // The radius must stay equal to the 12.0 that MRow passes to MCover, as the cover rounds itself
  // to match this clip.
  static const Shape s = RoundedRectangle(12);
  return s;
}
}  // namespace

// Aligning on the first baseline lets the 21-point title and the 12.5-point note stand on one line
// of text despite their sizes. An empty note is left out.
View MSec::body() const {
  return HStack({.spacing = 8, .align = VGuide::FirstBaseline},
                {
                    Text(title).font(Font::system(21, Weight::Heavy)).foreground(P::text()),
                    Spacer(),
                    when(!sub.isEmpty(), Text(sub).font(Font::system(12.5)).foreground(P::muted())),
                })
      .padding(Insets{24, 0, 8, 0});
}

View MBigBtn::body() const {
  // The ink is the opposite of the capsule behind it: dark on the solid white of a primary button,
  // white on the 10% white of the others. Icon and text share it.
  const QColor ink = primary ? argb(0xFF10131F) : QColor(Qt::white);
  View label = HStack({.spacing = 8},
                      {
                          icon ? View(MIc{*icon, 17, ink}) : View(),
                          Text(text).font(Font::system(15.5, Weight::Bold)).foreground(ink),
                      })
                   .padding(Insets{12, 20, 12, 20})
                   .background(Capsule().fill(primary ? QColor(Qt::white) : withAlpha(Qt::white, 0.1)))
                   .fixedSize();
  return Button(label, action);
}

// Each bar's height is the product of two waves of different speed and phase, so neighbours don't
// rise together. The closure copies what it needs and doesn't touch the view's fields.
View MBars::body() const {
  const bool lively = on;
  return MTimeline{kHomeFrameMs, run, [lively](double t) {
                     const double e = t * (lively ? 2.4 : 1.0);
                     const double a = lively ? 30 : 11;
                     const QColor fill = withAlpha(Qt::white, lively ? 0.9 : 0.6);
                     // Capsules 3 points wide, 3 apart, centred on the tallest:
                     // one canvas instead of twenty shapes laid out in a row.
                     std::array<double, kBars> hs{};
                     // Heights run from 6 to a + 6, so up to 36 when lively and 17 otherwise. At t
                     // = 0 the first bar is 6 tall, as sin 0 is 0, and the second about 30 × 0.52
                     // × 0.95 + 6 ≈ 20.9. The tallest sets the canvas height, which therefore
                     // changes from frame to frame.
                     double tall = 0;
                     // The key names everything the painter closure draws from: the fill and all
                     // heights. 17 significant digits tell any two doubles apart, so different
                     // pictures don't share a key. Whatever else the drawing comes to depend on
                     // must be added here.
                     QString key = QStringLiteral("mbars:") + fill.name(QColor::HexArgb);
                     for (int i = 0; i < kBars; ++i) {
                       hs[i] = a * std::abs(std::sin(e + 0.55 * i)) * std::abs(std::cos(0.6 * e + 0.31 * i)) + 6;
                       tall = std::max(tall, hs[i]);
                       key += u':' + QString::number(hs[i], 'g', 17);
                     }
                     return Canvas(
                                key,
                                [hs, tall, fill](QPainter& p, Size) {
                                  const Shape cap = Capsule();
                                  // Bar i starts at x = 6i, so the last ends at 114 + 3 = 117, the
                                  // frame's right edge.
                                  for (int i = 0; i < kBars; ++i)
                                    p.fillPath(cap.path(QRectF(6.0 * i, (tall - hs[i]) / 2, 3, hs[i])), fill);
                                },
                                0.0)
                         .frame(6.0 * kBars - 3, tall);
                   },
                   true};
}

View MTile::body() const {
  // The 84-point circle is pushed 26 points out past the top right corner, and the clip trims it
  // to the tile. The shadow comes after the clip, which would otherwise cut it away.
  View face = ZStack(align::topLeading,
                     {
                         Rectangle().fill(LinearGradient{.stops = {{0, a}, {1, b}},
                                                         .start = UnitPoint::topLeading(),
                                                         .end = UnitPoint::bottomTrailing()}),
                         Circle()
                             .fill(withAlpha(Qt::white, 0.15))
                             .frame(84, 84)
                             .offset(26, -26)
                             .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::topTrailing}),
                         VStack({.spacing = 0, .align = HGuide::Leading},
                                {
                                    View(MIc{icon, 22, Qt::white}).padding(9).background(Circle().fill(withAlpha(Qt::white, 0.22))),
                                    Spacer(6),
                                    Text(title).font(Font::system(15.5, Weight::Heavy)).foreground(QColor(Qt::white)).lineLimit(1),
                                    Text(sub).font(Font::system(12)).foreground(withAlpha(Qt::white, 0.82)).lineLimit(1),
                                })
                             .padding(12)
                             .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::topLeading}),
                     })
                  .frame({.maxWidth = inf, .height = 108})
                  .clipShape(RoundedRectangle(22))
                  .shadow(withAlpha(b, 0.35), 10, 0, 6);
  return Button(face, action);
}

View MRow::body(Ctx<>& c) const {
  auto* mp = c.objectOrNull<MusicPlayer>();
  // Without a player in the context, or with nothing loaded, the row simply shows as not current.
  const auto cur = mp ? mp->current() : std::nullopt;
  const bool current = cur && cur->id == t.id;
  // The player is dereferenced only when `current` holds, which already implies it isn't null.
  const bool playing = current && mp->isPlaying();

  View number;
  if (num) {
    Txt n = Text(QString::number(*num));
    // Numbers below 4 get the larger gradient figure, the rest a dim smaller one.
    if (*num < 4)
      n = n.font(Font::system(22, Weight::Black))
              .foreground(LinearGradient{.stops = {{0, argb(0xFFFFE08A)}, {1, argb(0xFFFF8A3D)}}});
    else
      n = n.font(Font::system(15, Weight::Black)).foreground(P::dim());
    // The fixed width keeps covers in one column whether the number has one digit or two. A row
    // without a number leaves this view empty.
    number = View(n).frame({.width = 26});
  }
  View cover = ZStack({
                          // Cut to the clip's corners only while nothing is laid over it: with the
                          // shade and the bars the clip still makes its layer, and a cover cut twice
                          // would darken its edge.
                          MCover{t.id, t.cv, current ? -1.0 : 12.0, 50},
                          when(current, Rectangle().fill(withAlpha(Qt::black, 0.45))),
                          when(current, MEq{playing}),
                      })
                   .frame(50, 50)
                   .clipShape(coverCut());
  View sub = HStack({.spacing = 4},
                    {
                        Text(t.artist).font(Font::system(13.5)).foreground(P::muted()).lineLimit(1),
                        when(t.off, shell::VerifiedBadge{12}),
                        when(!extra.isEmpty(),
                             Text(QStringLiteral("· ") + extra).font(Font::system(13)).foreground(P::orange()).lineLimit(1)),
                    });
  View words = VStack({.spacing = 2, .align = HGuide::Leading},
                      {
                          Text(t.title)
                              .font(Font::system(16, Weight::Semibold))
                              .foreground(current ? P::sky() : P::text())
                              .lineLimit(1),
                          sub,
                      });
  // The content shape makes the whole 34 × 40 frame take the tap, not just the 20-point icon.
  View more = Button(View(MIc{MI::more(), 20, P::muted()}).frame(34, 40).contentShape(Rectangle()), onMore);
  // The same outline serves the tint, the tap area and the hover, so they agree at the corners.
  // The content shape lets the gaps between the parts start playback too.
  return HStack({.spacing = 12},
                {
                    number,
                    cover,
                    words,
                    Spacer(6),
                    Text(mDur(t.dur)).font(Font::system(12.5)).monospacedDigit().foreground(P::dim()),
                    more,
                })
      .padding(Insets{6, 4, 6, 4})
      .background(rowShape().fill(current ? argb(0x247C6CFF) : QColor(Qt::transparent)))
      .contentShape(rowShape())
      .onTap(onPlay)
      .hoverFill(rowShape());
}

View MMosaic::body() const {
  // The reader's closure holds its own copy of the group, as it is called with a size later,
  // during layout.
  const MGroup grp = g;
  View tiles = GeometryReader([grp](Size sz) {
    const double s = sz.w;
    // Doesn't check the index: callers must make sure that cover `i` exists. Corners are left
    // square (-1) because the clip around the whole mosaic rounds them.
    auto cell = [&grp](int i, double side) {
      return View(MCover{grp.covers[i].id, grp.covers[i].cv, -1, side}).frame(side, side).clipped();
    };
    if (grp.covers.size() >= 4) {
      // Two cells and the 2-point gap fill the width exactly: at 150 points each is 74, and 74 + 2
      // + 74 = 150.
      const double h = (s - 2) / 2;
      return VStack({.spacing = 2},
                    {HStack({.spacing = 2}, {cell(0, h), cell(1, h)}), HStack({.spacing = 2}, {cell(2, h), cell(3, h)})});
    }
    // One to three covers can't fill the grid, so the first is shown alone at full size; with
    // none, a cover with an empty id takes its place.
    if (!grp.covers.isEmpty()) return cell(0, s);
    return View(MCover{QString(), 0}).frame(s, s);
  });
  View badge = Text(QString::number(g.n))
                   .font(Font::system(12, Weight::Bold))
                   .foreground(QColor(Qt::white))
                   .padding(Insets{2, 8, 2, 8})
                   .background(Capsule().fill(withAlpha(Qt::black, 0.6)))
                   .padding(6);
  // The rectangle alone sets the size, a square as wide as the space allows; tiles and badge are
  // overlays and can't stretch it. Clipping last rounds both together.
  return Rectangle()
      .fill(argb(0xFF1B1E33))
      .aspectRatio(1, ContentMode::Fit)
      .overlay(tiles)
      .overlay(badge, align::bottomTrailing)
      .clipShape(RoundedRectangle(14));
}

// Takes over the picture by value and puts the name and counts under it. Background, tap and hover
// are left to the caller.
View artistCardFace(const MGroup& g, View square) {
  return VStack({.spacing = 8, .align = HGuide::Leading},
                {
                    std::move(square),
                    HStack({.spacing = 4},
                           {
                               Text(g.name).font(Font::system(15.5, Weight::Bold)).foreground(P::text()).lineLimit(1),
                               when(g.off, shell::VerifiedBadge{13}),
                           }),
                    Text(QString::number(g.n) + ' ' + tracksWord(g.n) + QStringLiteral(" · ") + listensText(g.plays))
                        .font(Font::system(12.5))
                        .foreground(P::muted())
                        .lineLimit(1),
                })
      .padding(10)
      .frame({.maxWidth = inf, .alignment = align::leading});
}

View MArtistCard::body() const {
  // The background's radius of 20 is repeated in the hover fill below; change both together.
  View label = artistCardFace(g, MMosaic{g}).background(RoundedRectangle(20).fill(withAlpha(Qt::white, 0.06)));
  return Button(label, onTap).hoverFill(RoundedRectangle(20));
}

}  // namespace music
