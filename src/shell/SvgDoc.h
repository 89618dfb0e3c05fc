#pragma once
// SVG documents for the built-in renderer: the element tree, its gradients, the
// inherited paint style and the process-wide cache of parsed texts.
//
// Only a small subset of SVG is understood on purpose: elements with their
// attributes, linear and radial gradients with their stops, and character data.
// There is no CSS, no <use>, no colour names; everything we ship is written (or
// simplified by scripts/regen-assets) to fit that subset.
#include <QColor>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace shell {

// One element, as written: no namespace processing, so "svg:path" stays that.
struct SVGNode {
  QString name;
  QList<std::pair<QString, QString>> attrs;  // document order, names as written
  std::vector<std::unique_ptr<SVGNode>> children;
  // Character data directly inside this element (not inside its children),
  // untrimmed, so the blanks between children are part of it.
  QString text;
  // For "path" elements: the "d" attribute read once when the document is
  // built, so drawing does not read the same text on every frame.
  QPainterPath path;

  bool has(QStringView key) const;
  // The attribute's value; empty when missing.
  QString attr(QStringView key) const;
  std::optional<QString> find(QStringView key) const;
};

struct SVGStop {
  double offset = 0;
  QString color;
  double opacity = 1;
};

struct SVGGrad {
  bool radial = false;
  QList<std::pair<QString, QString>> a;  // all attributes of the gradient element
  QList<SVGStop> stops;                  // document order, never sorted here

  std::optional<QString> attr(QStringView key) const;
};

// Immutable once built, so views share it freely without a lock.
struct SVGDoc {
  std::unique_ptr<SVGNode> root;
  QHash<QString, SVGGrad> grads;
  QRectF viewBox{0, 0, 24, 24};
  bool slice = false;
};

using SVGDocRef = std::shared_ptr<const SVGDoc>;

// Parses one SVG text; absent when it is not well-formed XML or has no element.
SVGDocRef parseSvg(const QString& svg);

// The process-wide cache of parsed documents, keyed by the whole text. It only
// grows: every distinct text (an icon recoloured three ways is three texts) is
// kept for the life of the process. A failed parse is not remembered.
class SVGStore {
 public:
  // Callable from any thread; two threads asking for the same new text parse
  // it once (the second waits under the lock and then finds it).
  static SVGDocRef doc(const QString& svg);
  static qsizetype size();
  // Tests and benchmarks measure a cold cache.
  static void clearForTesting();
};

enum class Cap { Butt, Round, Square };
enum class Join { Miter, Round, Bevel };

// The paint state inherited from element to element.
struct Style {
  QString fill = QStringLiteral("#000000");
  QString stroke = QStringLiteral("none");
  double sw = 1;
  Cap cap = Cap::Butt;
  Join join = Join::Miter;
  double fo = 1;
  double so = 1;

  void apply(const SVGNode& n);
};

// Cuts at every space and comma and drops empty pieces. Tabs and line breaks
// are not separators here.
QStringList splitList(QStringView text);

// The whole text as a decimal number (sign, fraction, exponent; no blanks).
// Infinite or NaN results count as "not a number": such values only ever come
// from hostile or broken input and would poison every coordinate after them.
std::optional<double> readNumber(QStringView text);

// A colour from a hex text ("#RGB", "RRGGBB", "RRGGBBAA"), else the fallback.
QColor hexColor(QStringView hex, const QColor& fallback);

}  // namespace shell
