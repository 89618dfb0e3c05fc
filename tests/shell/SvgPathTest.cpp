// Path data and transform lists: the readers behind every <path> and every
// "transform" attribute of the renderer.
#include <gtest/gtest.h>

#include "SvgTestPrint.h"

#include <cmath>

#include "shell/SvgDraw.h"

using namespace shell;

namespace {

// A compact text form of a path: M x y / L x y / C x1 y1 x2 y2 x y, numbers
// rounded to 3 decimals, so expectations read like path data.
QString dump(const QPainterPath& p) {
  QStringList out;
  auto num = [](double v) {
    double r = std::round(v * 1000) / 1000;
    if (r == 0) r = 0;  // no "-0"
    return QString::number(r);
  };
  for (int i = 0; i < p.elementCount(); ++i) {
    const auto e = p.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement: out << u"M"_qs + num(e.x) + u" "_qs + num(e.y); break;
      case QPainterPath::LineToElement: out << u"L"_qs + num(e.x) + u" "_qs + num(e.y); break;
      case QPainterPath::CurveToElement: {
        const auto c2 = p.elementAt(i + 1), end = p.elementAt(i + 2);
        out << u"C"_qs + num(e.x) + u" "_qs + num(e.y) + u" "_qs + num(c2.x) + u" "_qs + num(c2.y) + u" "_qs +
                   num(end.x) + u" "_qs + num(end.y);
        i += 2;
        break;
      }
      default: break;
    }
  }
  return out.join(u' ');
}

int curves(const QPainterPath& p) {
  int n = 0;
  for (int i = 0; i < p.elementCount(); ++i) n += p.elementAt(i).type == QPainterPath::CurveToElement;
  return n;
}

struct PathCase {
  const char* d;
  const char* want;
};

}  // namespace

TEST(SvgPath, ReadsCommandsNumbersAndStopsAtFaults) {
  const PathCase cases[] = {
      // pairs after a move are lines
      {"M10 10 20 20 30 30", "M10 10 L20 20 L30 30"},
      // numbers right after Z end the path; the figure is closed
      {"M10 10 L20 10 Z 20 20", "M10 10 L20 10 L10 10"},
      // a minus sign starts the next number
      {"M0 0L10-5", "M0 0 L10 -5"},
      // a second dot starts the next number
      {"M.5.5", "M0.5 0.5"},
      {"M1e2 0", "M100 0"},
      // "e" followed by a blank is not an exponent: y is missing
      {"M1e 2", ""},
      {"M1e-1 2E+1", "M0.1 20"},
      {"m5 5 10 0", "M5 5 L15 5"},
      {"M1 2 h3 v4 H0 V0", "M1 2 L4 2 L4 6 L0 6 L0 0"},
      // text that does not begin with a command, or a lone sign
      {"10 10 L 5 5", ""},
      {"M 10 - 5", ""},
      {"M0,0,L,5,5", "M0 0 L5 5"},
      {"M0\t0\r\nL5\n5", "M0 0 L5 5"},
      // form feeds are not separators
      {"M0 0\fL5 5", "M0 0"},
      // an unknown letter stops; what came before stays
      {"M0 0 L5 5 X 9 9 L1 1", "M0 0 L5 5"},
      // an incomplete command is dropped entirely
      {"M0 0 C1 1 2 2", "M0 0"},
      {"M0 0 L5", "M0 0"},
      // after a close the next drawing starts at the figure's start
      {"M2 2 L8 2 z l1 1", "M2 2 L8 2 L2 2 M2 2 L3 3"},
      // numbers too large to represent end the path
      {"M0 0 L1e400 0", "M0 0"},
      {"M0 0 LNaN 0", "M0 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(SVGDraw::parsePath(QString::fromUtf8(c.d))), c.want) << c.d;
}

TEST(SvgPath, SmoothCurvesReflectOnlyAfterTheirOwnKind) {
  const PathCase cases[] = {
      // S after C reflects the second control point about the current point
      {"M0 0 C0 10 10 10 10 0 S20 -10 20 0", "M0 0 C0 10 10 10 10 0 C10 -10 20 -10 20 0"},
      // S after L uses the current point
      {"M0 0 L10 0 S20 10 20 0", "M0 0 L10 0 C10 0 20 10 20 0"},
      // Q is stored as a cubic: control (10,10) from (0,0) to (20,0)
      {"M0 0 Q10 10 20 0", "M0 0 C6.667 6.667 13.333 6.667 20 0"},
      // T after Q reflects (10,10) about (20,0) to (30,-10)
      {"M0 0 Q10 10 20 0 T40 0", "M0 0 C6.667 6.667 13.333 6.667 20 0 C26.667 -6.667 33.333 -6.667 40 0"},
      // T after C uses the current point: a straight quadratic
      {"M0 0 C0 5 5 5 10 0 T20 0", "M0 0 C0 5 5 5 10 0 C10 0 13.333 0 20 0"},
      // relative control points
      {"M10 10 c0 10 10 10 10 0", "M10 10 C10 20 20 20 20 10"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(SVGDraw::parsePath(QString::fromUtf8(c.d))), c.want) << c.d;
}

TEST(SvgPath, ArcFlagsAndSegments) {
  // Flags written together without blanks: large 1, sweep 0, end (20, 20) relative.
  QPainterPath p = SVGDraw::parsePath(u"M0 0 a10 10 0 1020 20");
  ASSERT_GT(p.elementCount(), 1);
  EXPECT_NEAR(p.currentPosition().x(), 20, 1e-9);
  EXPECT_NEAR(p.currentPosition().y(), 20, 1e-9);
  // A flag written 2 stops the path before the arc.
  EXPECT_EQ(dump(SVGDraw::parsePath(u"M0 0 a10 10 0 2 0 20 20")), u"M0 0"_qs);
  // rx 0 is a straight line.
  EXPECT_EQ(dump(SVGDraw::parsePath(u"M0 0 A0 10 0 0 1 20 0")), u"M0 0 L20 0"_qs);

  struct {
    const char* d;
    int segments;
  } seg[] = {
      {"M10 0 A10 10 0 0 1 0 10", 1},                    // a quarter turn
      {"M10 0 A10 10 0 0 1 7.07107 7.07107", 1},         // less than a quarter
      {"M10 0 A10 10 0 0 1 -0.1 9.9995", 2},             // a little more than a quarter
      {"M10 0 A10 10 0 1 1 0.1 -9.9995", 4},             // a little more than three quarters
      {"M10 0 A10 10 0 0 1 -10 0", 2},                   // half
  };
  for (const auto& s : seg) EXPECT_EQ(curves(SVGDraw::parsePath(QString::fromUtf8(s.d))), s.segments) << s.d;

  // Radii too small for the end points are scaled up to just fit: a half
  // circle of radius 10 between (0,0) and (20,0), passing (10, ±10).
  p = SVGDraw::parsePath(u"M0 0 A1 1 0 0 1 20 0");
  EXPECT_NEAR(p.boundingRect().height(), 10, 0.05);
  EXPECT_NEAR(p.pointAtPercent(0.5).x(), 10, 0.05);
  EXPECT_NEAR(std::fabs(p.pointAtPercent(0.5).y()), 10, 0.05);
}

TEST(SvgPath, ArcsOfAbsurdSizeNeverBreakThePath) {
  const char* texts[] = {
      "M0 0 A1e300 1e300 0 1 1 1e300 1e300 L5 5",
      "M0 0 A1e-300 1e-300 0 1 1 10 10 L5 5",
      "M0 0 A1e308 1 45 1 0 1e308 -1e308 L5 5",
      "M1e308 1e308 a1e308 1e308 0 1 1 -1e308 -1e308",
  };
  for (const char* t : texts) {
    const QPainterPath p = SVGDraw::parsePath(QString::fromUtf8(t));
    for (int i = 0; i < p.elementCount(); ++i) {
      EXPECT_TRUE(std::isfinite(p.elementAt(i).x)) << t;
      EXPECT_TRUE(std::isfinite(p.elementAt(i).y)) << t;
    }
  }
}

TEST(SvgTransform, Lists) {
  struct Case {
    const char* text;
    QPointF in, out;
  };
  const Case cases[] = {
      {"translate(10)", {1, 1}, {11, 1}},
      {"translate(10, 5)", {1, 1}, {11, 6}},
      {"scale(2)", {1, 3}, {2, 6}},
      {"scale(2 3)", {1, 1}, {2, 3}},
      {"scale()", {1, 3}, {1, 3}},
      // a translation followed by a scaling: scaled first, then translated
      {"translate(10,0) scale(2)", {1, 1}, {12, 2}},
      {"scale(2) translate(10,0)", {1, 1}, {22, 2}},
      {"rotate(90)", {1, 0}, {0, 1}},
      {"rotate(90 12 12)", {24, 12}, {12, 24}},
      // a single extra number: still about the origin
      {"rotate(90 12)", {1, 0}, {0, 1}},
      {"matrix(1 0 0 1 5 6)", {0, 0}, {5, 6}},
      {"matrix(1,0,0,1,5)", {0, 0}, {0, 0}},
      {"skewX(30)", {0, 10}, {0, 10}},
      {"frobnicate(3) translate(1 1)", {0, 0}, {1, 1}},
      // a list cut short keeps what came before
      {"translate(5 5) scale(2", {1, 1}, {6, 6}},
      {"translate(5 5) scale", {1, 1}, {6, 6}},
      {"", {3, 4}, {3, 4}},
      {" , translate(1 2) , ", {0, 0}, {1, 2}},
      // unreadable arguments are skipped
      {"translate(x 7 y)", {0, 0}, {7, 0}},
      {"translate(1e400 3)", {0, 0}, {3, 0}},
  };
  for (const auto& c : cases) {
    const QPointF got = SVGDraw::parseTransform(QString::fromUtf8(c.text)).map(c.in);
    EXPECT_NEAR(got.x(), c.out.x(), 1e-9) << c.text;
    EXPECT_NEAR(got.y(), c.out.y(), 1e-9) << c.text;
  }
}
