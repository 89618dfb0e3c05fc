// Arbitrary text -> transform list -> a shape drawn through it.
#include "FuzzCommon.h"
#include "shell/SvgDraw.h"

// Feeds the input to the transform parser directly, then as the transform attribute of a group
// whose rounded rectangle and text are drawn on the canvas.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsvg::init(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QTransform t = shell::SVGDraw::parseTransform(fuzzsvg::text(data, size));
  (void)t.map(QPointF(1, 2));
  // Escaping keeps a quote or angle bracket in the input from ending the attribute early.
  const QString tr = fuzzsvg::text(data, size).toHtmlEscaped();
  auto doc = shell::parseSvg(QStringLiteral("<svg><g transform=\"%1\"><rect x=\"2\" y=\"2\" width=\"20\" height=\"20\" "
                                            "rx=\"3\"/><text x=\"4\" y=\"12\">Ab</text></g></svg>")
                                 .arg(tr));
  if (!doc) return 0;
  QImage img = fuzzsvg::canvas();
  QPainter p(&img);
  shell::SVGDraw::draw(*doc, p, QRectF(0, 0, 48, 48));
  return 0;
}
