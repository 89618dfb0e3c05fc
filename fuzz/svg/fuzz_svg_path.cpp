// Arbitrary text -> path data -> filled and stroked on a small canvas.
#include <cmath>

#include "FuzzCommon.h"
#include "shell/SvgDraw.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsvg::init(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QPainterPath path = shell::SVGDraw::parsePath(fuzzsvg::text(data, size));
  for (int i = 0; i < path.elementCount(); ++i) {
    const auto e = path.elementAt(i);
    if (!std::isfinite(e.x) || !std::isfinite(e.y)) __builtin_trap();
  }
  // Drawing goes through the renderer, with its guards, as a real picture would.
  const QString d = fuzzsvg::text(data, size).toHtmlEscaped();
  auto doc = shell::parseSvg(QStringLiteral("<svg><path d=\"%1\" stroke=\"#000\" stroke-width=\"2\" "
                                            "stroke-linejoin=\"round\"/></svg>")
                                 .arg(d));
  if (!doc) return 0;
  QImage img = fuzzsvg::canvas();
  QPainter p(&img);
  shell::SVGDraw::draw(*doc, p, QRectF(0, 0, 48, 48));
  return 0;
}
