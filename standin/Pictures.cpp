/*
 * Draws demo portraits, landscapes, stills, stickers, hums and moving clips from a string key, so
 * the same key gives the same result again. A generator seeds a Dice from its key, then spends
 * draws on colours and positions; adding or moving a draw changes the ones after it. Images are
 * painted with QPainter, which is ended before encode turns them into bytes, while voice and clip
 * also write their WAV and AVI containers by hand. No state is shared between calls. thumbnail
 * alone takes a finished image and no key.
 */
#include "Pictures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>
#include <cmath>

namespace standin::pictures {

namespace {

// A stable pseudo-random stream per key, so a picture never changes between requests.
struct Dice {
  quint64 s;
  explicit Dice(const QString& key) {
    const QByteArray h = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1);
    // The low bit is forced on because xorshift never leaves a state of zero: each further draw
    // would be zero too. Reading the hash as little-endian gives the same seed whatever the
    // machine's byte order.
    s = qFromLittleEndian<quint64>(h.constData()) | 1;
  }
  quint32 next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return quint32(s >> 11);
  }
  double unit() { return (next() % 10000) / 10000.0; }
  // Both ends are included: in(0, 359) takes next() modulo 360. hi must not be below lo, since hi
  // = lo - 1 would make the divisor zero.
  int in(int lo, int hi) { return lo + int(next() % quint32(hi - lo + 1)); }
};

QByteArray encode(const QImage& img, const char* format, int quality = 85) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format, quality);
  return out;
}

QColor hue(Dice& d, int sat, int val) { return QColor::fromHsv(d.in(0, 359), sat, val); }

// Takes the first character of up to two words, passing over words that start with punctuation or
// an emoji. "Анна Кузнецова" gives "АК"; a name with no usable word gives "?".
QString initials(const QString& name) {
  const QStringList words = name.simplified().split(u' ', Qt::SkipEmptyParts);
  QString out;
  for (const auto& w : words) {
    if (out.size() == 2) break;
    if (w.at(0).isLetterOrNumber()) out += w.at(0).toUpper();
  }
  return out.isEmpty() ? QStringLiteral("?") : out;
}

}  // namespace

QByteArray avatar(const QString& name, const QString& key, int side) {
  Dice d(key);
  QImage img(side, side, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor a = hue(d, 150, 230), b = hue(d, 200, 120);
  QLinearGradient g(0, 0, side, side);
  g.setColorAt(0, a);
  g.setColorAt(1, b);
  p.fillRect(img.rect(), g);
  for (int i = 0; i < 5; ++i) {
    QColor c = hue(d, 90, 255);
    c.setAlpha(60);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const int r = d.in(side / 6, side / 2);
    p.drawEllipse(QPointF(d.unit() * side, d.unit() * side), r, r);
  }
  // Head and shoulders, so it reads as a portrait at a glance.
  p.setBrush(QColor(255, 255, 255, 70));
  p.drawEllipse(QPointF(side * 0.5, side * 0.42), side * 0.17, side * 0.19);
  // The centre lies just below the bottom edge, at 1.02 of the side, so only the top of the circle
  // shows, from 0.66 down, as shoulders.
  p.drawEllipse(QPointF(side * 0.5, side * 1.02), side * 0.36, side * 0.36);
  QFont f;
  f.setPixelSize(side / 4);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(255, 255, 255, 235));
  p.drawText(QRectF(0, side * 0.62, side, side * 0.3), Qt::AlignCenter, initials(name));
  p.end();
  return encode(img, "PNG");
}

QByteArray photo(const QString& key, int w, int h) {
  Dice d(key);
  w = qBound(16, w, 2400);
  h = qBound(16, h, 2400);
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const int skyHue = d.in(180, 330);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor::fromHsv(skyHue, 120, 240));
  sky.setColorAt(0.6, QColor::fromHsv((skyHue + 40) % 360, 90, 255));
  sky.setColorAt(1, QColor::fromHsv((skyHue + 70) % 360, 60, 200));
  p.fillRect(img.rect(), sky);
  QRadialGradient sun(QPointF(w * (0.2 + 0.6 * d.unit()), h * (0.2 + 0.2 * d.unit())), h * 0.25);
  sun.setColorAt(0, QColor(255, 244, 214, 255));
  sun.setColorAt(0.3, QColor(255, 220, 160, 200));
  sun.setColorAt(1, QColor(255, 220, 160, 0));
  p.fillRect(img.rect(), sun);
  // Three ridges of hills, darker towards the viewer.
  for (int layer = 0; layer < 3; ++layer) {
    QPainterPath path;
    // Ridges start at 0.55, 0.68 and 0.81 of the height. Painting from the far one to the near one
    // lets each cover the foot of the last.
    const double base = h * (0.55 + 0.13 * layer);
    path.moveTo(0, h);
    path.lineTo(0, base);
    const int steps = 6;
    for (int i = 1; i <= steps; ++i) {
      const double x = w * i / double(steps);
      const double y = base - h * 0.12 * d.unit();
      path.quadTo(x - w / (2.0 * steps), y - h * 0.08 * d.unit(), x, y);
    }
    path.lineTo(w, h);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((skyHue + 150) % 360, 90 + 40 * layer, 150 - 40 * layer));
    p.drawPath(path);
  }
  p.end();
  return encode(img, "JPEG", 82);
}

QByteArray poster(const QString& key, int side) {
  Dice d(key);
  QImage img(side, side, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient g(QPointF(side * 0.5, side * 0.4), side * 0.8);
  g.setColorAt(0, hue(d, 80, 230));
  g.setColorAt(1, hue(d, 160, 70));
  p.fillRect(img.rect(), g);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 20, 30, 150));
  p.drawEllipse(QPointF(side * 0.5, side * 0.45), side * 0.15, side * 0.17);
  p.drawEllipse(QPointF(side * 0.5, side * 0.98), side * 0.33, side * 0.3);
  p.end();
  return encode(img, "JPEG", 80);
}

QByteArray sticker(const QString& key, int side) {
  Dice d(key);
  QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor body = hue(d, 140, 250);
  p.setPen(QPen(body.darker(170), side * 0.03));
  p.setBrush(body);
  p.drawEllipse(QRectF(side * 0.1, side * 0.12, side * 0.8, side * 0.78));
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(side * 0.37, side * 0.42), side * 0.09, side * 0.11);
  p.drawEllipse(QPointF(side * 0.63, side * 0.42), side * 0.09, side * 0.11);
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(side * 0.38, side * 0.44), side * 0.045, side * 0.055);
  p.drawEllipse(QPointF(side * 0.62, side * 0.44), side * 0.045, side * 0.055);
  p.setPen(QPen(Qt::black, side * 0.035, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting at
  // 200 degrees and sweeping 140 runs along the bottom of the ellipse, which makes a smile.
  p.drawArc(QRectF(side * 0.33, side * 0.5, side * 0.34, side * 0.22), 200 * 16, 140 * 16);
  p.end();
  return encode(img, "PNG");
}

QByteArray voice(const QString& key, int seconds) {
  Dice d(key);
  const int rate = 16000;
  // The length is held to 1 to 120 seconds; 5 seconds make 80,000 samples, or 160,000 bytes. The
  // buffer may start uninitialised because the loop writes each sample.
  const int n = rate * qBound(1, seconds, 120);
  QByteArray pcm(n * 2, Qt::Uninitialized);
  auto* out = reinterpret_cast<qint16*>(pcm.data());
  const double f1 = 140 + d.in(0, 80), f2 = f1 * 1.5;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    // Syllable-like swells of a soft two-tone hum.
    const double env = 0.5 + 0.5 * std::sin(t * 2 * M_PI * 2.7) * std::sin(t * 2 * M_PI * 0.6);
    // The two tones reach at most 0.9 together and env stays within 0 to 1, so samples stay within
    // 5,400 either way and fit 16 bits.
    const double s = 0.6 * std::sin(2 * M_PI * f1 * t) + 0.3 * std::sin(2 * M_PI * f2 * t);
    out[i] = qToLittleEndian<qint16>(qint16(s * env * 6000));
  }
  QByteArray wav;
  auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
  auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
  wav.append("RIFF");
  // Bytes after this field: 4 for WAVE, 24 for the format chunk, 8 for the data chunk's header,
  // then the samples.
  u32(36 + pcm.size());
  wav.append("WAVEfmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  wav.append("data");
  u32(pcm.size());
  wav.append(pcm);
  return wav;
}

QByteArray clip(const QString& key, int w, int h, int seconds) {
  Dice d(key);
  w = qBound(16, w, 640) & ~1;
  h = qBound(16, h, 640) & ~1;
  const int fps = 6;
  const int frames = fps * qBound(1, seconds, 60);
  const QColor a = hue(d, 120, 230), b = hue(d, 170, 90), dot = hue(d, 60, 255);

  QList<QByteArray> jpegs;
  jpegs.reserve(frames);
  for (int i = 0; i < frames; ++i) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // t stops short of 1, and the movements below make one, two and three whole turns over it, so
    // the last frame leads back into the first.
    const double t = double(i) / frames;
    QLinearGradient g(0, 0, w * (0.5 + 0.5 * std::cos(t * 2 * M_PI)), h);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    const double r = qMin(w, h) * 0.12;
    p.drawEllipse(QPointF(w * (0.5 + 0.35 * std::cos(t * 4 * M_PI)), h * (0.5 + 0.3 * std::sin(t * 6 * M_PI))), r, r);
    p.end();
    jpegs << encode(img, "JPEG", 60);
  }

  // RIFF AVI: header list, one video stream of JPEG frames, and the index.
  QByteArray out;
  auto u32 = [&](quint32 v) { char c[4]; qToLittleEndian(v, c); out.append(c, 4); };
  auto u16 = [&](quint16 v) { char c[2]; qToLittleEndian(v, c); out.append(c, 2); };
  // Chunk sizes come before their contents, so a zero is written first and its four bytes are
  // overwritten here once the length is known.
  auto patch = [&](qsizetype at, quint32 v) { qToLittleEndian(v, out.data() + at); };
  quint32 maxFrame = 0;
  for (const auto& j : jpegs) maxFrame = qMax<quint32>(maxFrame, quint32(j.size()));

  out.append("RIFF");
  const qsizetype riffSize = out.size();
  u32(0);
  out.append("AVI LIST");
  const qsizetype hdrlSize = out.size();
  u32(0);
  out.append("hdrlavih");
  u32(56);
  u32(1000000 / fps);  // microseconds per frame
  u32(maxFrame * fps);
  u32(0);
  u32(0x10);           // has an index
  u32(quint32(frames));
  u32(0);
  u32(1);              // one stream
  u32(maxFrame);
  u32(quint32(w));
  u32(quint32(h));
  for (int i = 0; i < 4; ++i) u32(0);
  out.append("LIST");
  const qsizetype strlSize = out.size();
  u32(0);
  out.append("strlstrh");
  u32(56);
  out.append("vidsMJPG");
  u32(0);
  u16(0);
  u16(0);
  u32(0);
  u32(1);              // scale
  u32(quint32(fps));   // rate
  u32(0);
  u32(quint32(frames));
  u32(maxFrame);
  u32(0xFFFFFFFF);
  u32(0);
  u16(0);
  u16(0);
  u16(quint16(w));
  u16(quint16(h));
  out.append("strf");
  u32(40);
  u32(40);
  u32(quint32(w));
  u32(quint32(h));
  u16(1);
  u16(24);
  out.append("MJPG");
  u32(quint32(w * h * 3));
  for (int i = 0; i < 4; ++i) u32(0);
  // Less 4, since a chunk's size leaves out its own size field. The stream list is closed before
  // the header list that contains it.
  patch(strlSize, quint32(out.size() - strlSize - 4));
  patch(hdrlSize, quint32(out.size() - hdrlSize - 4));

  out.append("LIST");
  const qsizetype moviSize = out.size();
  u32(0);
  // Index offsets count from the movi tag itself, so the first frame's entry is 4.
  const qsizetype movi = out.size();
  out.append("movi");
  QList<std::pair<quint32, quint32>> index;
  for (const auto& j : jpegs) {
    index.append({quint32(out.size() - movi), quint32(j.size())});
    out.append("00dc");
    u32(quint32(j.size()));
    out.append(j);
    // RIFF chunks start on even offsets, so an odd frame gets a padding byte that its size field
    // does not count. The next offset is taken from out.size() and so includes it.
    if (j.size() % 2) out.append('\0');
  }
  patch(moviSize, quint32(out.size() - moviSize - 4));
  out.append("idx1");
  u32(quint32(index.size() * 16));
  for (const auto& [offset, size] : index) {
    out.append("00dc");
    u32(0x10);  // key frame
    u32(offset);
    u32(size);
  }
  patch(riffSize, quint32(out.size() - 8));
  return out;
}

// Small images are not enlarged: 100 by 50 with a maxSide of 320 keeps its size, while 640 by 480
// becomes 320 by 240. A null image gives empty bytes. The copy is made RGB32 because JPEG has no
// transparency.
QByteArray thumbnail(const QImage& img, int maxSide) {
  if (img.isNull()) return {};
  const QImage small = (img.width() > maxSide || img.height() > maxSide)
                           ? img.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                           : img;
  return encode(small.convertToFormat(QImage::Format_RGB32), "JPEG", 80);
}

}  // namespace standin::pictures
