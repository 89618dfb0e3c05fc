// Readers of SVG path data and transform lists. Both are lenient: they stop at
// the first thing they cannot read and keep what they have built.
#include <cmath>

#include "shell/SvgDraw.h"

namespace shell::SVGDraw {

namespace {

// ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// A cursor over the text shared by all readers of path data. The number and flag readers skip
// separators first and move past a value only once it has been read, so on failure the cursor
// rests at the start of what could not be read.
class Scanner {
 public:
  explicit Scanner(QStringView s) : s_(s) {}

  bool atEnd() const { return i_ >= s_.size(); }
  // Has no bounds check, so atEnd() must have been false just before.
  QChar peek() const { return s_[i_]; }
  void advance() { ++i_; }

  void skipSeparators() {
    while (i_ < s_.size()) {
      const QChar c = s_[i_];
      if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u',')
        ++i_;
      else
        break;
    }
  }

  // Reads as many numbers as v holds; false when one is missing.
  template <std::size_t N>
  bool numbers(double (&v)[N]) {
    // On failure the values already read stay consumed and v is only partly filled, so the caller
    // must give up on the command.
    for (double& x : v) {
      auto n = number();
      if (!n) return false;
      x = *n;
    }
    return true;
  }

  // Takes the longest run that can form one number, because path data may leave out separators:
  // "10-5" reads as 10 then -5, and "1.5.5" as 1.5 then .5.
  std::optional<double> number() {
    skipSeparators();
    if (atEnd()) return std::nullopt;
    const qsizetype begin = i_;
    qsizetype j = i_;
    const QChar c0 = s_[j];
    if (!(c0 == u'+' || c0 == u'-' || c0 == u'.' || isDigit(c0))) return std::nullopt;
    if (c0 == u'+' || c0 == u'-') ++j;
    bool dot = false;
    while (j < s_.size()) {
      const QChar c = s_[j];
      if (isDigit(c)) {
        ++j;
      } else if (c == u'.' && !dot) {
        dot = true;
        ++j;
      } else {
        break;
      }
    }
    // An "e" belongs to the number only when a digit or sign follows; otherwise it is left for the
    // next read.
    if (j < s_.size() && (s_[j] == u'e' || s_[j] == u'E') && j + 1 < s_.size()) {
      const QChar n = s_[j + 1];
      if (isDigit(n) || n == u'+' || n == u'-') {
        j += 2;
        while (j < s_.size() && isDigit(s_[j])) ++j;
      }
    }
    auto v = readNumber(s_.mid(begin, j - begin));
    if (!v) return std::nullopt;  // a lone sign or dot: the cursor stays
    i_ = j;
    return v;
  }

  // Takes exactly one character, since arc flags may be run together with what follows: "0110" is
  // flag 0, flag 1, then the number 10. Reading flags with number() would swallow all four digits.
  std::optional<bool> flag() {
    skipSeparators();
    if (atEnd()) return std::nullopt;
    const QChar c = s_[i_];
    if (c != u'0' && c != u'1') return std::nullopt;
    ++i_;
    return c == u'1';
  }

 private:
  // A view, not a copy: the text must outlive the scanner.
  QStringView s_;
  qsizetype i_ = 0;
};

// Signed angle from u to v, as the SVG implementation notes define it.
double angleBetween(double ux, double uy, double vx, double vy) {
  const double dot = ux * vx + uy * vy;
  const double len = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
  double c = len != 0 ? dot / len : dot;
  // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN.
  c = std::clamp(c, -1.0, 1.0);
  const double a = std::acos(c);
  return (ux * vy - uy * vx) < 0 ? -a : a;
}

}  // namespace

// Turns the endpoint form into a centre, a start angle and a signed sweep, working in a frame
// aligned with the ellipse's axes, then emits one cubic for each piece of at most a quarter turn.
void addArc(QPainterPath& path, QPointF p1, double rx, double ry, double phiDeg, bool large,
            bool sweep, QPointF p2) {
  // A zero radius would be divided by below, and equal ends leave no chord to find a centre from.
  if (rx == 0 || ry == 0 || p1 == p2) {
    path.lineTo(p2);
    return;
  }
  const double phi = phiDeg * M_PI / 180.0;
  const double cp = std::cos(phi), sp = std::sin(phi);
  const double x1 = p1.x(), y1 = p1.y(), x2 = p2.x(), y2 = p2.y();
  // Half the chord from p2 to p1, turned by -phi into the ellipse's own axes.
  const double x1p = cp * (x1 - x2) / 2 + sp * (y1 - y2) / 2;
  const double y1p = cp * (y1 - y2) / 2 - sp * (x1 - x2) / 2;

  // Above 1, the ellipse is too small to reach both ends, so both radii grow by the root of L.
  // From (0,0) to (10,0) with radii 3, L is 25/9 and the radii become 5, giving a half circle.
  const double L = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
  if (L > 1) {
    rx = std::fabs(rx) * std::sqrt(L);
    ry = std::fabs(ry) * std::sqrt(L);
  } else {
    rx = std::fabs(rx);
    ry = std::fabs(ry);
  }
  const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  double k = 0;
  if (den != 0) {
    // After the radii have grown, the numerator is zero apart from rounding; a tiny negative value
    // would make the root NaN.
    k = std::sqrt(std::max(0.0, (rx * rx * ry * ry - den) / den));
    // Two ellipses of this size pass through both ends; the sign picks the centre that suits the
    // two flags.
    if (large == sweep) k = -k;
  }
  const double cxp = k * rx * y1p / ry;
  const double cyp = -k * ry * x1p / rx;
  const double cx = (x1 + x2) / 2 + cp * cxp - sp * cyp;
  const double cy = (y1 + y2) / 2 + sp * cxp + cp * cyp;

  const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
  const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
  const double start = angleBetween(1, 0, ux, uy);
  double delta = angleBetween(ux, uy, vx, vy);
  // angleBetween gives at most half a turn either way, so the direction is forced here: -90
  // degrees with sweep set becomes 270.
  if (sweep && delta < 0) delta += 2 * M_PI;
  if (!sweep && delta > 0) delta -= 2 * M_PI;

  // Numbers too large to compute with give NaN or infinities here; such an
  // arc is drawn as a straight line to its end rather than not at all.
  if (!std::isfinite(delta) || !std::isfinite(start) || !std::isfinite(cx) || !std::isfinite(cy) ||
      !std::isfinite(rx) || !std::isfinite(ry)) {
    path.lineTo(p2);
    return;
  }

  // The small subtraction keeps a quarter turn that rounding made slightly larger in one piece. At
  // least one piece is needed, as n divides delta.
  const int n = std::max(1, int(std::ceil(std::fabs(delta) / (M_PI / 2) - 1e-12)));
  const double d = delta / n;
  // Handle length for an arc of d on the unit circle, about 0.5523 for a quarter turn.
  const double t = 4.0 / 3.0 * std::tan(d / 4);
  // Maps a point of the unit circle to the ellipse: scale by the radii, rotate by phi, move to the
  // centre.
  auto P = [&](double u, double v) {
    return QPointF(cx + cp * rx * u - sp * ry * v, cy + sp * rx * u + cp * ry * v);
  };
  double a = start;
  for (int i = 0; i < n; ++i) {
    const double b = a + d;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    path.cubicTo(P(ca - t * sa, sa + t * ca), P(cb + t * sb, sb - t * cb), P(cb, sb));
    a = b;
  }
}

// Each turn of the loop handles one command with one set of arguments. Arguments are read and
// checked before the path is touched, so a broken command adds nothing and the figures before it
// survive.
QPainterPath parsePath(QStringView d) {
  QPainterPath path;  // the fill rule is set by the drawing
  Scanner sc(d);
  QPointF cur(0, 0), start(0, 0), lastC, lastQ;
  QChar last;  // null: no last command
  bool prevCubic = false, prevQuad = false;
  bool needMove = true;  // after a close, the next drawing command starts a figure at cur

  // Called only after a command's arguments have passed, so a failed one leaves no stray move.
  // Data that opens with a drawing command starts at (0,0).
  auto begin = [&] {
    if (needMove) {
      path.moveTo(cur);
      needMove = false;
    }
  };

  while (true) {
    sc.skipSeparators();
    if (sc.atEnd()) break;
    QChar cmd;
    if (sc.peek().isLetter()) {
      cmd = sc.peek();
      sc.advance();
    } else if (!last.isNull()) {
      // Arguments without a letter repeat the previous command.
      cmd = last;
    } else {
      break;
    }
    const bool rel = cmd.isLower();
    const char16_t up = cmd.toUpper().unicode();
    // cur changes only at the end of the turn, so all points of a relative curve count from the
    // point where the command began.
    auto abs = [&](double x, double y) { return rel ? QPointF(cur.x() + x, cur.y() + y) : QPointF(x, y); };

    QChar next = cmd;
    bool cubic = false, quad = false;
    QPointF end;
    switch (up) {
      case u'Z':
        path.closeSubpath();
        // A relative command after a close counts from the figure's start.
        end = start;
        needMove = true;
        // Z consumes no arguments; repeating it for a stray number would loop forever, so such a
        // number ends the reading.
        next = QChar();
        break;
      case u'M': {
        auto x = sc.number();
        auto y = x ? sc.number() : std::nullopt;
        if (!y) return path;
        end = abs(*x, *y);
        if (!isFinite(end)) return path;
        path.moveTo(end);
        needMove = false;
        start = end;
        // Further pairs after a move are lines: "M0 0 10 0 10 10" is one move and two lines.
        next = rel ? QChar(u'l') : QChar(u'L');
        break;
      }
      case u'L': {
        auto x = sc.number();
        auto y = x ? sc.number() : std::nullopt;
        if (!y) return path;
        end = abs(*x, *y);
        if (!isFinite(end)) return path;
        begin();
        path.lineTo(end);
        break;
      }
      case u'H': {
        auto x = sc.number();
        if (!x) return path;
        end = QPointF(rel ? cur.x() + *x : *x, cur.y());
        if (!isFinite(end)) return path;
        begin();
        path.lineTo(end);
        break;
      }
      case u'V': {
        auto y = sc.number();
        if (!y) return path;
        end = QPointF(cur.x(), rel ? cur.y() + *y : *y);
        if (!isFinite(end)) return path;
        begin();
        path.lineTo(end);
        break;
      }
      case u'C': {
        double v[6];
        if (!sc.numbers(v)) return path;
        const QPointF c1 = abs(v[0], v[1]), c2 = abs(v[2], v[3]);
        end = abs(v[4], v[5]);
        if (!isFinite(c1) || !isFinite(c2) || !isFinite(end)) return path;
        begin();
        path.cubicTo(c1, c2, end);
        lastC = c2;
        cubic = true;
        break;
      }
      case u'S': {
        double v[4];
        if (!sc.numbers(v)) return path;
        // The previous second handle mirrored through cur: cur (10,10) and handle (8,6) give
        // (12,14). After anything but C or S, cur itself serves.
        const QPointF c1 = prevCubic ? 2 * cur - lastC : cur;
        const QPointF c2 = abs(v[0], v[1]);
        end = abs(v[2], v[3]);
        if (!isFinite(c1) || !isFinite(c2) || !isFinite(end)) return path;
        begin();
        path.cubicTo(c1, c2, end);
        lastC = c2;
        cubic = true;
        break;
      }
      case u'Q': {
        double v[4];
        if (!sc.numbers(v)) return path;
        const QPointF c = abs(v[0], v[1]);
        end = abs(v[2], v[3]);
        if (!isFinite(c) || !isFinite(end)) return path;
        begin();
        path.quadTo(c, end);
        lastQ = c;
        quad = true;
        break;
      }
      case u'T': {
        auto x = sc.number();
        auto y = x ? sc.number() : std::nullopt;
        if (!y) return path;
        const QPointF c = prevQuad ? 2 * cur - lastQ : cur;
        end = abs(*x, *y);
        if (!isFinite(c) || !isFinite(end)) return path;
        begin();
        path.quadTo(c, end);
        // The mirrored point is stored in turn, so a chain of T commands keeps reflecting.
        lastQ = c;
        quad = true;
        break;
      }
      case u'A': {
        auto rx = sc.number();
        auto ry = rx ? sc.number() : std::nullopt;
        auto phi = ry ? sc.number() : std::nullopt;
        if (!phi) return path;
        auto large = sc.flag();
        auto sweep = large ? sc.flag() : std::nullopt;
        if (!sweep) return path;
        auto x = sc.number();
        auto y = x ? sc.number() : std::nullopt;
        if (!y) return path;
        end = abs(*x, *y);
        if (!isFinite(end)) return path;
        begin();
        addArc(path, cur, *rx, *ry, *phi, *large, *sweep, end);
        break;
      }
      default:
        return path;
    }
    cur = end;
    last = next;
    // Any other command clears these, so S and T mirror only a handle of the command directly
    // before.
    prevCubic = cubic;
    prevQuad = quad;
  }
  return path;
}

// Reads one "name(arguments)" group per turn; an unknown name contributes the identity. With
// "translate(10 0) scale(2)" the point (1,0) is scaled to (2,0) first and then moved to (12,0).
QTransform parseTransform(QStringView text) {
  QTransform result;
  qsizetype pos = 0;
  while (pos < text.size()) {
    const qsizetype open = text.indexOf(u'(', pos);
    if (open < 0) break;
    QStringView name = text.mid(pos, open - pos);
    while (!name.isEmpty() && (name.front() == u' ' || name.front() == u',')) name = name.mid(1);
    while (!name.isEmpty() && (name.back() == u' ' || name.back() == u',')) name.chop(1);
    const qsizetype close = text.indexOf(u')', open + 1);
    if (close < 0) break;
    QList<double> n;
    for (const QString& piece : splitList(text.mid(open + 1, close - open - 1)))
      if (auto v = readNumber(piece)) n.append(*v);

    QTransform t;
    if (name == u"translate") {
      // Missing arguments take defaults: translate(5) leaves y alone, and scale(2) below uses 2
      // for both axes.
      t = QTransform::fromTranslate(n.value(0, 0), n.value(1, 0));
    } else if (name == u"scale") {
      const double sx = n.value(0, 1);
      t = QTransform::fromScale(sx, n.size() >= 2 ? n[1] : sx);
    } else if (name == u"rotate") {
      const double a = n.value(0, 0) * M_PI / 180.0;
      const double c = std::cos(a), s = std::sin(a);
      const QTransform r(c, s, -s, c, 0, 0);
      // Moves the given centre to the origin, turns, and moves it back: rotate(90 10 10) takes
      // (20,10) to (10,20).
      if (n.size() >= 3)
        t = QTransform::fromTranslate(-n[1], -n[2]) * r * QTransform::fromTranslate(n[1], n[2]);
      else
        t = r;
    } else if (name == u"matrix") {
      // Any other count of numbers leaves the identity.
      if (n.size() == 6) t = QTransform(n[0], n[1], n[2], n[3], n[4], n[5]);
    }
    // Qt composes left to right (a point is mapped by the left factor first),
    // so "this one, then what came before" is t * result.
    result = t * result;
    pos = close + 1;
  }
  return result;
}

}  // namespace shell::SVGDraw
