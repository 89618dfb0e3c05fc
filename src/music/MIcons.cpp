/*
 * Builds the SVG strings, small views and animation clock that the music screens draw with. Each
 * icon is a whole SVG document in one static string; MIc writes its colour over the word
 * currentColor and hands the result to the SVG view. MCover chooses between a placeholder painted
 * on a canvas, a picture cut at a fixed size, and stacked layers, all over one shared gradient.
 * MEq computes its bars from the time given by MTimeline, whose keyed task writes that time to
 * state and so drives the rebuilds.
 */
#include "music/MIcons.h"

#include <cmath>

#include "async/Clock.h"
#include "async/Task.h"
#include "core/Fmt.h"
#include "core/AppVm.h"
#include "core/Color.h"
#include "music/MFrames.h"
#include "music/MusicModels.h"
#include "shell/RemoteImage.h"
#include "shell/SvgDoc.h"
#include "shell/SvgDraw.h"
#include "shell/SvgView.h"
#include "ui/Frame.h"

namespace music {

using namespace ui;

namespace MI {
namespace {
const QString kFilled = QStringLiteral(R"(<svg viewBox="0 0 24 24" fill="currentColor" stroke="none">)");
const QString kStroked = QStringLiteral(
    R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round">)");
QString filled(const char* body) { return kFilled + QString::fromLatin1(body) + QStringLiteral("</svg>"); }
QString stroked(const char* body) { return kStroked + QString::fromLatin1(body) + QStringLiteral("</svg>"); }
}  // namespace

// The string is built on the first call and lives until the program ends, so callers may keep the
// reference. `kind` is filled or stroked and supplies the opening svg tag; `body` holds only the
// shapes inside it.
#define MUSIC_ICON(name, kind, body)   \
  const QString& name() {              \
    static const QString s = kind(body); \
    return s;                          \
  }
MUSIC_ICON(play, filled, R"(<path d="M7 4.6v14.8a1 1 0 0 0 1.5.9l12-7.4a1 1 0 0 0 0-1.7l-12-7.4A1 1 0 0 0 7 4.6Z"/>)")
MUSIC_ICON(pause, filled,
           R"(<rect x="5.5" y="4" width="4.6" height="16" rx="1.4"/><rect x="13.9" y="4" width="4.6" height="16" rx="1.4"/>)")
MUSIC_ICON(next, filled, R"(<path d="M5 5.6v12.8a.9.9 0 0 0 1.4.8l9-6.4a.9.9 0 0 0 0-1.5l-9-6.4A.9.9 0 0 0 5 5.6ZM17 5h2.2v14H17z"/>)")
MUSIC_ICON(prev, filled, R"(<path d="M19 5.6v12.8a.9.9 0 0 1-1.4.8l-9-6.4a.9.9 0 0 1 0-1.5l9-6.4A.9.9 0 0 1 19 5.6ZM5 5h2.2v14H5z"/>)")
MUSIC_ICON(heart, stroked,
           R"(<path d="M12 20.5s-8.2-4.8-8.2-10.7A4.6 4.6 0 0 1 12 7.3a4.6 4.6 0 0 1 8.2 2.5c0 5.9-8.2 10.7-8.2 10.7Z"/>)")
MUSIC_ICON(
    dislike, stroked,
    R"(<path d="M17 14V2M9 18.12 10 14H4.17a2 2 0 0 1-1.92-2.56l2.33-8A2 2 0 0 1 6.5 2H20a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-2.76a2 2 0 0 0-1.79 1.11L12 22a3.13 3.13 0 0 1-3-3.88Z"/>)")
MUSIC_ICON(
    eq, stroked,
    R"(<path d="M6 4v5M6 13v7M12 4v9M12 17v3M18 4v3M18 11v9"/><circle cx="6" cy="11" r="2"/><circle cx="12" cy="15" r="2"/><circle cx="18" cy="9" r="2"/>)")
MUSIC_ICON(queue, stroked, R"(<path d="M4 6.5h12M4 12h12M4 17.5h7M18.5 14.5v5M16 17h5"/>)")
MUSIC_ICON(more, filled,
           R"(<circle cx="5.5" cy="12" r="1.8"/><circle cx="12" cy="12" r="1.8"/><circle cx="18.5" cy="12" r="1.8"/>)")
MUSIC_ICON(down, stroked, R"(<path d="m6 9 6 6 6-6"/>)")
MUSIC_ICON(bolt, stroked, R"(<path d="M13 2.5 5 13.5h6l-1 8 8-11h-6l1-8Z"/>)")
MUSIC_ICON(trash, stroked, R"(<path d="M4.5 7h15M10 11v6M14 11v6M6.5 7l1 12h9l1-12M9.5 7V4.5h5V7"/>)")
MUSIC_ICON(volOff, stroked, R"(<path d="M4 9.5v5h3.6L12 18.5v-13L7.6 9.5H4z"/><path d="m16 9.5 5 5M21 9.5l-5 5"/>)")
MUSIC_ICON(volLow, stroked, R"(<path d="M4 9.5v5h3.6L12 18.5v-13L7.6 9.5H4z"/><path d="M15.5 9.5a3.4 3.4 0 0 1 0 5"/>)")
MUSIC_ICON(
    volHi, stroked,
    R"(<path d="M4 9.5v5h3.6L12 18.5v-13L7.6 9.5H4z"/><path d="M15.5 9.5a3.4 3.4 0 0 1 0 5M18.2 6.8a7 7 0 0 1 0 10.4"/>)")
MUSIC_ICON(plus, stroked, R"(<path d="M12 5v14M5 12h14"/>)")
MUSIC_ICON(note, stroked, R"(<path d="M9 18V5l11-2v13"/><circle cx="6.5" cy="18" r="2.5"/><circle cx="17.5" cy="16" r="2.5"/>)")
#undef MUSIC_ICON

const QString& heartOn() {
  // Pink is written into the document itself: without the word currentColor, the replacement in
  // MIc::body finds nothing to change. Only the alpha of the icon colour still counts, as opacity.
  static const QString s = QStringLiteral(
      R"(<svg viewBox="0 0 24 24" fill="#FF5D8A" stroke="#FF5D8A" stroke-width="1.9" stroke-linejoin="round"><path d="M12 20.5s-8.2-4.8-8.2-10.7A4.6 4.6 0 0 1 12 7.3a4.6 4.6 0 0 1 8.2 2.5c0 5.9-8.2 10.7-8.2 10.7Z"/></svg>)");
  return s;
}
}  // namespace MI

QColor argb(quint32 v) { return core::colorArgb(v); }

View MIc::body() const {
  QString svg = s;
  const QColor c = color.toRgb();
  // Two hex digits for each channel, padded with zero: red 255, green 93, blue 138 gives #FF5D8A,
  // and a channel of 5 gives 05. Alpha has no place in this form and is applied at the end.
  const QString hex = QStringLiteral("#%1%2%3")
                          .arg(c.red(), 2, 16, QChar('0'))
                          .arg(c.green(), 2, 16, QChar('0'))
                          .arg(c.blue(), 2, 16, QChar('0'))
                          .toUpper();
  svg.replace(QStringLiteral("currentColor"), hex);
  View v = shell::SVGView{svg, size};
  // The icon's colour is drawn opaque; its alpha becomes the view's opacity.
  return c.alphaF() < 0.999 ? v.opacity(c.alphaF()) : v;
}

namespace {

const LinearGradient& coverGround() {
  static const LinearGradient g{.stops = {{0, argb(0xFF3A3F66)}, {1, argb(0xFF1B1E33)}},
                                .start = UnitPoint::topLeading(),
                                .end = UnitPoint::bottomTrailing()};
  return g;
}

// The placeholder cover as one canvas cut to its rounded rectangle: the
// ground and the half-transparent note drawn as the stacked views draw
// them (the note 22 points, centred, in white at half opacity).
View cutPlaceholder(double corner) {
  static const QString svg = [] {
    QString s = MI::note();
    s.replace(QStringLiteral("currentColor"), QStringLiteral("#FFFFFF"));
    return s;
  }();
  const Shape shape = RoundedRectangle(corner);
  const QString key = QStringLiteral("mcover:none:%1").arg(corner);
  return Canvas(
      key,
      [key, shape](QPainter& p, Size s) {
        // The canvas key names only the corner; the size is known when drawing, so it is added
        // here. Corner 14 at 138 × 138 gives mcover:none:14:138x138. No track id takes part, which
        // lets covers share the raster; anything new that changes the picture must go into the
        // key.
        const QString sized = key + QStringLiteral(":%1x%2").arg(s.w).arg(s.h);
        drawCut(p, sized, shape, s, [&](QPainter& g) {
          const QRectF r(0, 0, s.w, s.h);
          const LinearGradient& ground = coverGround();
          QLinearGradient q(ground.start.in(r), ground.end.in(r));
          for (const auto& [pos, col] : ground.stops) q.setColorAt(pos, col);
          g.fillPath(Rectangle().path(r), QBrush(q));
          const shell::SVGDocRef doc = shell::SVGStore::doc(svg);
          if (!doc) return;
          const double side = 22;
          // Save and restore keep the shift and the opacity from reaching later drawing. On a 138
          // point square the note starts at (138 - 22) / 2 = 58. Its opacity is multiplied into
          // the painter's own, so a fade already set there still counts.
          g.save();
          g.translate((s.w - side) / 2, (s.h - side) / 2);
          g.setOpacity(g.opacity() * withAlpha(Qt::white, 0.5).alphaF());
          shell::SVGDraw::draw(*doc, g, QRectF(0, 0, side, side));
          g.restore();
        });
      },
      shape);
}

}  // namespace

View MCover::body() const {
  if (cv < 1 && corner >= 0) return cutPlaceholder(corner);
  const std::optional<QString> path = cv < 1 ? std::nullopt : coverPath(id, cv);
  // Kept at its size: the picture is cut there once, over the ground.
  if (path && corner >= 0 && side > 0)
    return shell::RemoteImage{
        .path = *path, .fit = false, .maxPx = 700, .shownAt = {side, side}, .corner = corner, .ground = coverGround()};
  View face;
  // Reached when no corner was given, or when a real cover lacks a path or a side. With cv at 1 or
  // more and no path, `face` stays empty and the ground shows alone.
  if (cv < 1) {
    face = MIc{MI::note(), 22, withAlpha(Qt::white, 0.5)};
  } else if (path) {
    face = shell::RemoteImage{.path = *path, .fit = false, .maxPx = 700, .shownAt = {side, side}};
  }
  return ZStack({
      Rectangle().fill(coverGround()),
      face,
  });
}

View MEq::body() const {
  return MTimeline{100, on, [](double t) {
                     std::vector<View> bars;
                     for (int i = 0; i < 3; ++i) {
                       // Heights run from 5 to 16 points, and the step of 1.3 sets the bars out of
                       // phase: at t = 0 they stand at 5, about 15.6 and about 10.7. The absolute
                       // value makes one bounce last π / 5, about 0.63 seconds.
                       const double h = std::abs(std::sin(5 * t + 1.3 * i)) * 11 + 5;
                       bars.push_back(Capsule().fill(QColor(Qt::white)).frame(3, h));
                     }
                     return HStack({.spacing = 2}, std::move(bars));
                   }};
}

View MTimeline::body(Ctx<State>& c) const {
  const double period = std::max(16.0, periodMs);
  const auto* vm = c.env().object<core::AppVm>();
  auto now = [] { return double(async::clock().nowMs()) / 1000.0; };
  // In a tab the user has left nothing of it is seen: it stands still
  // until the tab is shown again.
  if (run && !c.env().hidden) {
    // The key stays true across the rebuilds that c.set causes, so the loop runs on instead of
    // starting anew with each frame.
    c.task(true, [c, period, vm, now]() -> async::Task<void> {
      while (true) {
        // While the window is hidden nothing is rebuilt or drawn; the loop
        // only looks again a few times a second.
        const bool shown = !vm || vm->visible;
        if (shown) c.set(&State::t, now());
        bool ok = false;
        if (shown) {
          ok = co_await frames::next(period);
        } else {
          ok = co_await async::sleep(250);
        }
        if (!ok) co_return;
      }
    });
  } else {
    // The changed key puts an empty task in place of the loop; State::t keeps the last time
    // written.
    c.task(false, []() -> async::Task<void> { co_return; });
  }
  if (*c->first < 0) *c->first = now();
  // A time from the loop wins, so a timeline stopped at 12.5 goes on showing 12.5. Below zero
  // means the loop has not written one yet.
  const double t = c->t >= 0 ? c->t : holdFirst ? *c->first : now();
  return content(t);
}

QString tracksWord(int n) { return core::Fmt::plural(n, u"трек", u"трека", u"треков"); }

// Same wholeFrom as mCount in MLibCommon.cpp: change both together, or one count will read
// differently in two places.
QString listensText(int p) { return core::Fmt::compact(p, {.wholeFrom = 10000}); }

}  // namespace music
