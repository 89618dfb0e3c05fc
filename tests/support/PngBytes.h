#pragma once
// A picture of one colour as the bytes of a PNG file (for the photo pickers
// of the tests) or as the data URL a web page answers with.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace testsupport {

inline QByteArray pngBytes(int w, int h, QColor fill) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(fill);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return out;
}

inline QString pngUrl(QColor fill, int side = 4) {
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(side, side, fill).toBase64());
}

}  // namespace testsupport
