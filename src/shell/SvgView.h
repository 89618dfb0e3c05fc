#pragma once
// The views that show SVG texts: any text at a size (SVGView) and a named icon
// of the icon table in one colour (Ico).
#include <QColor>
#include <QString>
#include <optional>

#include "ui/State.h"
#include "ui/View.h"

namespace shell {

// Draws `svg` in a canvas of size × (height or size) points, centred, over a
// transparent background. Nothing is drawn when the text does not parse.
struct SVGView {
  QString svg;
  double size = 24;
  std::optional<double> height;
  ui::View body() const;
};

// The icon `name` with every "currentColor" drawn in `color`, in a square of
// `size` points. An unknown name keeps its square empty.
struct Ico {
  QString name;
  double size = 24;
  QColor color = Qt::white;
  ui::View body(ui::Ctx<>& c) const;  // the table is the registry's (registry(c).assets)
};

}  // namespace shell
