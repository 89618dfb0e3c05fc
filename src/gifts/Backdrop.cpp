/*
 * Builds a gift backdrop as SVG text and turns that text into a square image. Asking for an image
 * first gets the text, then parses and paints it, and texts and finished pictures are kept in
 * separate caches. All the scatter comes from one random sequence seeded by the pattern key, so
 * the number and order of draws are part of the picture: adding, dropping or moving one shifts
 * everything after it.
 */
#include "gifts/Backdrop.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "gifts/Catalogue.h"
#include "shell/SvgDoc.h"
#include "shell/SvgDraw.h"

namespace gifts {

quint32 gHash(const QString& text) {
  quint32 h = 0x811C9DC5u;
  for (QChar ch : text) h = (h ^ ch.unicode()) * 16777619u;
  return h;
}

double Mulberry32::next() {
  // The arithmetic relies on unsigned wrapping at 32 bits. The largest numerator is 4294967295, so
  // the quotient stays below 1.
  s += 0x6D2B79F5u;
  quint32 t = (s ^ (s >> 15)) * (s | 1u);
  t = (t + (t ^ (t >> 7)) * (t | 61u)) ^ t;
  return double(t ^ (t >> 14)) / 4294967296.0;
}

namespace {

// Numbers in the SVG always use a decimal point, whatever the locale.
QString f1(double v) { return QString::number(v, 'f', 1); }
QString f2(double v) { return QString::number(v, 'f', 2); }

QString attr(const QString& v) {
  QString s = v;
  // The ampersand must be replaced first, or the ones written by the other two replacements would
  // be escaped again.
  s.replace(u'&', QStringLiteral("&amp;")).replace(u'"', QStringLiteral("&quot;")).replace(u'<', QStringLiteral("&lt;"));
  return s;
}

}  // namespace

QString GiftBack::patternKey(const QString& bdId, const QString& c1, const QString& symId) {
  return (bdId.isEmpty() ? c1 : bdId) + u'|' + (symId.isEmpty() ? QStringLiteral("star") : symId);
}

QString GiftBack::svg(const QString& bdId, const QString& c1in, const QString& c2in, const QString& symIdIn) {
  const QString symId = symIdIn.isEmpty() ? QStringLiteral("star") : symIdIn;
  const auto& sym = store_.sym();
  QString path = sym.value(symId, sym.value(QStringLiteral("star")));
  const QString key = patternKey(bdId, c1in, symId);
  const QString cacheKey = key + u'|' + c1in + u'|' + c2in + u'|' + path;
  if (auto it = cache_.constFind(cacheKey); it != cache_.constEnd()) return *it;

  // Colours and path data come from the server: quoted so they stay inside
  // their attribute whatever they hold.
  const QString c1 = attr(c1in), c2 = attr(c2in), d = attr(path);
  quint32 seed = gHash(key);
  if (seed == 0 || seed == 1) seed = 1;
  Mulberry32 rng{seed};

  QString out;
  out.reserve(16000);
  out += QStringLiteral(R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" preserveAspectRatio="xMidYMid slice"><defs>)~");
  out += QStringLiteral(R"~(<radialGradient id="gbk" cx=".5" cy=".4" r=".82"><stop offset="0" stop-color=")~") + c1 +
         QStringLiteral(R"~("/><stop offset=".62" stop-color=")~") + c1 +
         QStringLiteral(R"~(" stop-opacity=".55"/><stop offset="1" stop-color=")~") + c2 +
         QStringLiteral(R"~("/></radialGradient>)~");
  out += QStringLiteral(
      R"~(<radialGradient id="gbv" cx=".5" cy=".5" r=".75"><stop offset=".55" stop-color="#000" stop-opacity="0"/><stop offset="1" stop-color="#000" stop-opacity=".5"/></radialGradient>)~");
  out += QStringLiteral(
      R"~(<radialGradient id="gbh" cx=".5" cy=".42" r=".5"><stop offset="0" stop-color="#fff" stop-opacity=".34"/><stop offset="1" stop-color="#fff" stop-opacity="0"/></radialGradient>)~");
  out += QStringLiteral("</defs>");
  // The solid second colour has to lie beneath the gradient: at the .62 stop the first colour is
  // only 55 per cent opaque and lets it through.
  out += QStringLiteral(R"~(<rect width="100" height="100" fill=")~") + c2 + QStringLiteral(R"~("/>)~");
  out += QStringLiteral(R"~(<rect width="100" height="100" fill="url(#gbk)"/>)~");

  for (int r = -1; r <= 7; ++r) {
    for (int c = -1; c <= 6; ++c) {
      const double u1 = rng.next(), u2 = rng.next();
      // Odd rows shift by half a column, row -1 included since -1 % 2 is -1, and the jitter moves
      // a symbol at most 1.6 each way. Row 3, column 2 lands near (50, 51) and is skipped below.
      const double x = 20 * c + ((r % 2 != 0) ? 10 : 0) + (u1 - 0.5) * 3.2;
      const double y = 17 * r + (u2 - 0.5) * 3.2;
      const double dist = std::hypot(x - 50, y - 50);
      // A skipped cell uses two draws and a drawn one four, so taking the later draws before this
      // test would change the rest of the pattern.
      if (dist < 19) continue;
      const double sizeDraw = rng.next(), rotDraw = rng.next();
      const double b = ((r + c) % 2 != 0) ? 18 : -18;
      // Neighbours in a row lean 18 degrees in opposite ways, with up to 35 more either way.
      // Adding 0.5 before the floor rounds to the nearest degree: 18 with a draw of 0.25 gives
      // 0.5, which becomes 1.
      const long rot = long(std::floor(b + (rotDraw - 0.5) * 70 + 0.5));
      const double scale = (0.86 + 0.28 * sizeDraw) * (0.62 - 0.2 * std::min(dist / 72, 1.0));
      const double t = (dist - 19) / 26;
      // Opacity climbs from 0.07 at distance 19 to 0.24 at 45, passing 0.155 at 32; beyond 66,
      // towards the corners, it drops to 0.192.
      double op = t < 1 ? 0.07 + 0.17 * t : 0.24;
      if (dist > 66) op *= 0.8;
      out += QStringLiteral(R"~(<g transform="translate()~") + f1(x) + u' ' + f1(y) + QStringLiteral(") rotate(") +
             QString::number(rot) + QStringLiteral(") scale(") + f2(scale) + QStringLiteral(R"~() translate(-12 -12)">)~");
      // The shadow's offset is in the symbol's own coordinates, so it turns and scales with the
      // symbol.
      out += QStringLiteral(R"~(<path d=")~") + d + QStringLiteral(R"~(" transform="translate(.9 1.1)" fill=")~") + c2 +
             QStringLiteral(R"~(" opacity=")~") + f2(op * 2.1) + QStringLiteral(R"~("/>)~");
      out += QStringLiteral(R"~(<path d=")~") + d + QStringLiteral(R"~(" fill="#fff" opacity=")~") + f2(op) +
             QStringLiteral(R"~("/></g>)~");
    }
  }
  out += QStringLiteral(R"~(<rect width="100" height="100" fill="url(#gbh)"/>)~");
  out += QStringLiteral(R"~(<rect width="100" height="100" fill="url(#gbv)"/>)~");
  for (int k = 0; k < 4; ++k) {
    const double a = rng.next(), b = rng.next(), c = rng.next();
    // Each sparkle strays at most a fifth of a turn inside its own quarter, so neighbours stay at
    // least a twentieth of a turn apart.
    const double angle = (0.25 * k + 0.2 * a) * 6.283 + 0.4;
    const double radius = 37 + 10 * b;
    const double x = 50 + radius * std::cos(angle), y = 50 + radius * std::sin(angle);
    const double g = 2 * (1.2 + 1.3 * c);
    const QString X = f1(x), Y = f1(y);
    out += QStringLiteral(R"~(<path d="M)~") + X + u' ' + f1(y - g) + u'Q' + X + u' ' + Y + u' ' + f1(x + g) + u' ' + Y +
           u'Q' + X + u' ' + Y + u' ' + X + u' ' + f1(y + g) + u'Q' + X + u' ' + Y + u' ' + f1(x - g) + u' ' + Y + u'Q' +
           X + u' ' + Y + u' ' + X + u' ' + f1(y - g) + QStringLiteral(R"~(Z" fill="#fff" opacity=".6"/>)~");
  }
  out += QStringLiteral("</svg>");
  cache_.insert(cacheKey, out);
  return out;
}

QImage GiftBack::image(const QString& bdId, const QString& c1, const QString& c2, const QString& symId, int px) {
  if (px <= 0) return {};
  // Clamped before the key is built, so requests for 3000 and 2048 pixels share one image.
  px = std::min(px, 2048);
  const QString path = store_.sym().value(symId.isEmpty() ? QStringLiteral("star") : symId);
  const QString key = bdId + u'|' + c1 + u'|' + c2 + u'|' + symId + u'|' + QString::number(px) + u'|' + path;
  if (auto it = imgs_.constFind(key); it != imgs_.constEnd()) return *it;
  const QString text = svg(bdId, c1, c2, symId);
  const shell::SVGDocRef doc = shell::SVGStore::doc(text);
  // A failure is not stored, so the next call tries again.
  if (!doc) return {};
  QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    shell::SVGDraw::draw(*doc, p, QRectF(0, 0, px, px));
  }
  imgs_.insert(key, img);
  return img;
}

}  // namespace gifts
