// Arbitrary text -> SVG document -> drawn at two sizes (one with a different
// aspect ratio, so meet and slice both place the view box).
#include "FuzzCommon.h"
#include "shell/SvgDraw.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsvg::init(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = shell::parseSvg(fuzzsvg::text(data, size));
  if (!doc) return 0;
  QImage img = fuzzsvg::canvas();
  QPainter p(&img);
  shell::SVGDraw::draw(*doc, p, QRectF(0, 0, 48, 48));
  shell::SVGDraw::draw(*doc, p, QRectF(4, 10, 40, 20));
  return 0;
}
