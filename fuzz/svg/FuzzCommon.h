#pragma once
// Shared set-up of the SVG fuzz targets: a GUI application on the offscreen
// platform (text drawing needs the font database) and a small canvas.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstdlib>

namespace fuzzsvg {

inline void init(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt warns about coordinates it refuses; that is expected here, not news.
  qputenv("QT_LOGGING_RULES", "*.warning=false");
  // Never destroyed: at exit Qt's thread storage may already be gone, and
  // tearing the application down then crashes inside the font cache.
  static auto* app = new QGuiApplication(*argc, *argv);
  (void)app;
}

inline QString text(const uint8_t* data, size_t size) {
  return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QImage canvas() {
  QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

}  // namespace fuzzsvg
