#pragma once
// The backgrounds the music screens paint from the current cover: the
// blurred cover, the home card's wave, the full player's aurora, the beat
// pulse that moves them, and the frosted glass of the player's controls.
#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>

#include "music/MPalette.h"
#include "ui/Ui.h"

class QPainter;

namespace music {

class MBeat;

// The cover of track `id` (version `cv`) filling the view, enlarged by
// `scale` about its centre, blurred by `radius` points and drawn at
// `opacity`; clipped to the view. The blur is made once per cover, size and
// look at a small size and kept in the image cache; every later frame only
// stretches it.
struct MBlurBG {
  QString id;
  int cv = 0;
  double scale = 1;
  double radius = 20;
  double opacity = 1;
  // The opaque colour the view lies on, when it lies on one (the full
  // player's ground): placed on whole device pixels, the picture is then
  // kept already laid over it and put down as a plain copy.
  QColor ground;
  struct State {
    QImage cover;  // the cover as decoded (null: placeholder or not there yet)
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The blurred picture for a view of `size` points: the cache key and the
  // picture itself (made from `cover`, or the placeholder when null).
  static QString key(const QString& id, int cv, QSizeF size, double scale, double radius);
  static QImage render(const QImage& cover, QSizeF size, double scale, double radius);
};

// The wave card's moving colours: five blurred blobs and two light bands
// over a dark ground. `energy` 0…1 pulses it and speeds the bands. It moves
// only while `run`; still from the start, it keeps the moment it was first
// built at. With `corner` (not negative) it is the rounded rectangle of that
// corner the caller clips the card to, and the wave is drawn already cut to
// it (pixel for pixel as the clip cuts it): the clip needs no layer of the
// card in every frame.
struct MWaveBG {
  QList<QColor> colors;
  double energy = 0;
  bool run = false;
  double corner = -1;
  ui::View body() const;
  static void draw(QPainter& p, QSizeF size, const QList<QColor>& c, double energy, double t);
  static void drawCut(QPainter& p, QSizeF size, double corner, const QList<QColor>& c, double energy, double t);
};

// Paints `paint` (an opaque drawing of a frame of `size` at p's origin) cut
// to a rounded rectangle of `corner` in that frame, as a clip to that shape
// cuts the layer it paints into, without such a layer: on a frame on whole
// device pixels the drawing goes straight onto p, and the pixels the cut
// changes (along the edges and in the corners) become the drawing times the
// clip's mask laid over what lay under them before. Elsewhere (a frame
// between device pixels, a painter that turns, scales, fades or composes
// otherwise) it is cut whole (ui::drawCut).
void paintCut(QPainter& p, QSizeF size, double corner, const std::function<void(QPainter&)>& paint);

// The full player's aurora: six additive blobs drawn at a quarter of the
// size and enlarged, breathing with the beat. Moves only while `run`.
struct MAurora {
  MColors colors;
  bool run = false;
  // The quarter-size picture and what it shows: painted over in every frame
  // it moves instead of made anew, and only laid again in a frame where
  // something else moved over it (the pulsing cover).
  struct Drawn {
    QImage img;
    MColors colors{};
    double f = -1, t = -1;
    QSizeF size;
  };
  struct State {
    std::shared_ptr<Drawn> buf = std::make_shared<Drawn>();
  };
  ui::View body(ui::Ctx<State>& c) const;
  // Draws one frame into an image of `size` (the quarter-size canvas).
  static void draw(QPainter& p, QSizeF size, const MColors& c, double f, double t);
  // Lays `small` (premultiplied) enlarged 4 times with its top-left corner
  // at the painter's origin, pixel for pixel as QPainter::drawImage does
  // with SmoothPixmapTransform at the painter's opacity (the same bilinear
  // weights, rounding and blending), in one pass instead of Qt's fetch and
  // blend. Only where it can be exact: into an image the painter paints
  // (32-bit), moved by whole device pixels, clipped to a rectangle of whole
  // device pixels, on a processor with AVX2. Returns false, having drawn
  // nothing, anywhere else.
  static bool layEnlarged(QPainter& p, const QImage& small);
};

// Lays `small` (premultiplied) stretched over the rectangle of `size`
// points at the painter's origin, pixel for pixel as QPainter::drawImage
// does with SmoothPixmapTransform (the same sampling, weights, rounding and
// blending), in one pass. Only where it can be exact: into a 32-bit image
// the painter paints, scaled and moved only, the rectangle's edges on whole
// device pixels, at most 1024 device pixels wide, each source pixel more
// than one and a half device pixels wide, unclipped or clipped to a
// rectangle of whole device pixels across its whole width, at full opacity,
// on a processor with AVX2. Returns false, having drawn nothing, anywhere
// else.
bool layStretched(QPainter& p, const QImage& small, QSizeF size);

// The beat pulse 0…1 at time t (seconds): 0 while paused, the meter's level
// while it was fed in the last 0.35 s (`now` on the meter's clock), an idle
// pulse of 2.05 beats a second otherwise. While playing it asks the meter
// for its level (MBeat::want), so the meter measures while a view shows it.
double beatPulse(bool playing, const MBeat* beat, double t, double now);
// The meter's clock now (seconds of the steady clock).
double beatNow();

// A rounded rectangle of one colour, `w` × `h` points with corners of
// `corner`, blurred by `radius` points: the glow behind the full player's
// cover. It lays out as the rectangle and paints the blur around it, as
// `.blur(radius)` would; the blurred picture is made once per colour, scale
// and place within a device pixel and then copied, so a frame that repaints
// the screen under it (the aurora) does not blur it again.
ui::View blurredRect(QColor color, double w, double h, double corner, double radius);

// The frosted look of the player's round and capsule controls.
ui::View glass(ui::View v, const ui::Shape& shape);

}  // namespace music
