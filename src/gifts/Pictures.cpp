#include "gifts/Pictures.h"

#include <QPainter>
#include <QPaintDevice>
#include <cmath>

#include "async/Clock.h"
#include "core/Color.h"
#include "shell/App.h"
#include "shell/Registry.h"
#include "shell/SvgDoc.h"
#include "shell/SvgDraw.h"
#include "shell/SvgView.h"
#include "ui/Frame.h"
#include "ui/Ui.h"

namespace gifts {

using namespace ui;

namespace {

core::Rec objOr(const core::Rec& r, QStringView key) { return r.obj(key).value_or(core::Rec()); }

QColor fallbackBlue() { return QColor::fromRgbF(0.243f, 0.557f, 0.969f); }

// Draws the backdrop raster `img` (square, scaled to the longer side and
// centred) into a frame of sz on p, clipped to the frame.
void drawBackdrop(QPainter& p, const QImage& img, QColor plain, Size sz) {
  const QRectF frame(0, 0, sz.w, sz.h);
  if (img.isNull()) {
    p.fillRect(frame, plain);
    return;
  }
  const double side = std::max(sz.w, sz.h);
  const QRectF target((sz.w - side) / 2, (sz.h - side) / 2, side, side);
  p.save();
  p.setClipRect(frame, Qt::IntersectClip);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, img);
  p.restore();
}

}  // namespace

Backdrop Backdrop::of(const core::Rec& u) {
  const core::Rec bd = objOr(u, u"bd");
  Backdrop b{bd.str(u"id"), bd.str(u"c1"), bd.str(u"c2"), objOr(u, u"sym").str(u"id")};
  if (b.c1.isEmpty()) b.c1 = QStringLiteral("#3a4d8f");
  if (b.c2.isEmpty()) b.c2 = QStringLiteral("#0b1030");
  return b;
}

// ---- GiftArt -----------------------------------------------------------------------

QString GiftArt::variantOf(const QString& filter) { return filter.startsWith(u"v:") ? filter.mid(2) : QString(); }

int GiftArt::rainbowAngle(qint64 wallMs) {
  // One turn every five seconds, in ten-degree steps; never 0, which would
  // mean "no extra hue" and draw the plain snapshot.
  const double t = double(wallMs) / 1000.0;
  const double phase = t / 5 - std::floor(t / 5);
  const int angle = 10 * int(std::floor(phase * 360 / 10));
  return angle == 0 ? 1 : angle;
}

View GiftArt::body(Ctx<State>& c) const {
  const double s = size;
  if (!g) return EmptyView().frame(s, s);
  c.observe(g->snap);
  c.observe(g->store);
  const QString variant = variantOf(filter);
  const QString key = GiftSnap::keyOf(gid, variant);

  // Ask for what is missing when shown and whenever the filter changes.
  GiftsRef gifts = g;
  const QString id = gid;
  c.task(filter, [gifts, id, variant, key]() -> async::Task<void> {
    gifts->store.need(id);
    if (!gifts->want(key) && !variant.isEmpty()) gifts->snap.need(id, variant);
    co_return;
  });

  const auto& imgs = g->snap.imgs();
  if (auto it = imgs.constFind(key); it != imgs.constEnd()) {
    QImage img = *it;
    if (variant.isEmpty() && filter == u"rainbow") {
      c.task(QStringLiteral("rainbow"), [c]() mutable -> async::Task<void> {
        for (;;) {
          const bool ok = co_await async::sleep(120);
          if (!ok) co_return;
          c.update([](State& st) { ++st.tick; });
        }
      });
      img = g->filters.apply(img, gid, QStringLiteral("rainbow"), rainbowAngle(async::clock().wallMs()));
    } else if (variant.isEmpty() && !filter.isEmpty() && filter != u"none") {
      img = g->filters.apply(img, gid, filter, 0);
    }
    return Image(img).resizable().scaledToFit().frame(s, s);
  }
  if (auto d = g->store.defs().constFind(gid); d != g->store.defs().constEnd() && !d->svg.isEmpty()) {
    // Held to its square (a gift's drawing stays inside its view box): a
    // tile then keeps as an image while it shows the same, and a rounded
    // tile around it needs no layer.
    const shell::SVGDocRef doc = shell::SVGStore::doc(d->svg);
    const QString key = QStringLiteral("gart|") + d->svg;
    return Canvas(
               key,
               [doc, key](QPainter& p, Size sz) {
                 if (!doc) return;
                 const QRectF frame(0, 0, sz.w, sz.h);
                 ui::drawKept(p, key, frame, [&] {
                   p.save();
                   p.setClipRect(frame, Qt::IntersectClip);
                   shell::SVGDraw::draw(*doc, p, frame);
                   p.restore();
                 });
               },
               Rectangle())
        .frame(s, s);
  }
  return Circle().fill(withAlpha(g->store.color(gid), 0.18)).padding(s * 0.2).frame(s, s);
}

// ---- GiftBackdrop -------------------------------------------------------------------

View GiftBackdrop::body() const {
  const QColor plain = core::colorHex(c2, fallbackBlue());
  if (!g) return Rectangle().fill(plain);
  GiftsRef gifts = g;
  const QString id = bdId, a = c1, b = c2, sym = symId;
  const QString key = QStringLiteral("gbk|") + id + u'|' + a + u'|' + b + u'|' + sym + u'|' +
                      QString::number(g->store.revision());
  // Square, at the screen's pixels for the longer side, then cropped to the
  // frame like the picture's own "slice": a header's backdrop keeps its
  // pattern round, never stretched.
  auto raster = [gifts, id, a, b, sym](Size sz, double dpr) {
    return gifts->back.image(id, a, b, sym, int(std::ceil(std::max(sz.w, sz.h) * dpr)));
  };
  if (round <= 0)
    return Canvas(
        key,
        [raster, plain](QPainter& p, Size sz) {
          drawBackdrop(p, raster(sz, p.device() ? p.device()->devicePixelRatioF() : 1.0), plain, sz);
        },
        Rectangle());
  const Shape shape = RoundedRectangle(round);
  return Canvas(
      key + QStringLiteral("|r") + QString::number(round),
      [raster, plain, shape, key](QPainter& p, Size sz) {
        ui::drawCut(p, key, shape, sz, [&](QPainter& lp) {
          drawBackdrop(lp, raster(sz, lp.device() ? lp.device()->devicePixelRatioF() : 1.0), plain, sz);
        });
      },
      shape);
}

// ---- GiftUnique ------------------------------------------------------------------------

double GiftUnique::numberFontSize(double size, bool big) { return std::max(size * (big ? 0.09 : 0.14), 9.0); }

View GiftUnique::body() const {
  const std::optional<core::Rec> u = gift.obj(u"u");
  const QString gid = gift.str(u"gid");
  if (!u) return View(GiftArt{.g = g, .gid = gid, .size = size, .filter = QStringLiteral("none")});
  const Backdrop bd = Backdrop::of(*u);
  QString f = objOr(*u, u"model").str(u"f");
  if (f.isEmpty()) f = QStringLiteral("none");
  const double radius = big ? 30 : 20;
  View art = View(GiftArt{.g = g, .gid = gid, .size = size * (big ? 0.66 : 0.68), .filter = f}).frame(size, size);
  View number = when(showNo, Text(QStringLiteral("№") + QString::number(u->int_(u"n")))
                                 .font(Font::system(numberFontSize(size, big), Weight::Bold))
                                 .foreground(withAlpha(Qt::white, 0.9))
                                 .padding(Insets{0, 0, 6, 8}));
  if (big)
    return ZStack(align::bottomTrailing,
                  {View(GiftBackdrop{g, bd.id, bd.c1, bd.c2, bd.sym}).frame(size, size).clipped(), art, number})
        .frame(size, size)
        .clipShape(RoundedRectangle(radius));
  // A tile of a grid: its backdrop comes cut to the corners, and the gift
  // and its number (which stay clear of them) are clipped on their own, so
  // no layer is made for the tile. Should they reach a corner, only they
  // are drawn through one.
  return ZStack(align::bottomTrailing,
                {
                    View(GiftBackdrop{g, bd.id, bd.c1, bd.c2, bd.sym, radius}).frame(size, size),
                    ZStack(align::bottomTrailing, {art, number}).frame(size, size).clipShape(RoundedRectangle(radius)),
                })
      .frame(size, size);
}

// ---- WornArt / WornBackdrop ---------------------------------------------------------------

View WornArt::body() const {
  QString f = objOr(objOr(worn.raw, u"u"), u"model").str(u"f");
  if (f.isEmpty()) f = QStringLiteral("none");
  return View(GiftArt{.g = g, .gid = worn.gid, .size = size, .filter = f});
}

View WornBackdrop::body() const {
  if (!worn) return EmptyView();
  const std::optional<core::Rec> u = worn->raw.obj(u"u");
  if (!u) return EmptyView();
  const Backdrop bd = Backdrop::of(*u);
  const LinearGradient fade =
      topFade ? LinearGradient{.stops = {{0, QColor(Qt::transparent)}, {0.22, QColor(Qt::black)}, {0.58, QColor(Qt::black)}, {1, QColor(Qt::transparent)}}}
              : LinearGradient{.stops = {{0, QColor(Qt::black)}, {0.55, QColor(Qt::black)}, {1, QColor(Qt::transparent)}}};
  return View(GiftBackdrop{g, bd.id, bd.c1, bd.c2, bd.sym})
      .frame({.maxWidth = inf, .maxHeight = inf})
      .clipped()
      .opacity(0.9)
      .mask(Rectangle().fill(fade))
      .allowsHitTesting(false);
}

// ---- GiftSnapHost -------------------------------------------------------------------------

View GiftSnapHost::body(Ctx<>& c) const {
  if (!g) return EmptyView();
  c.observe(g->snap);
  if (g->host) g->host->update();
  std::weak_ptr<Gifts> weak = g;
  const platform::WebViewFactory factory = shell::registry(c).services.webView;
  c.onAppear([weak, factory] {
    if (auto gifts = weak.lock()) gifts->offerHost(factory, QUrl(shell::webBase() + u'/'));
  });
  return Rectangle().fill(QColor(Qt::transparent));
}

}  // namespace gifts
