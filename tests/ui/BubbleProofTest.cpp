// The message bubble's layout rules on the layer: the width cap, the bubble
// padding, the sender-side corner and the footer on the text's last line.
#include "ui/Fixture.h"

using namespace uitest;
using Bubble = uitest::Fixture;

namespace {

// The own bubble's gradient, top-leading to bottom-trailing.
const QColor kMineA(106, 92, 240), kMineB(62, 124, 244);
const LinearGradient kMine{{{0, kMineA}, {1, kMineB}}, UnitPoint::topLeading(), UnitPoint::bottomTrailing()};

struct CapWidth {
  double cap;
  Size sizeThatFits(Proposal p, Subviews& s) const {
    return s.empty() ? Size{} : s[0].sizeThatFits({p.w ? std::min(cap, *p.w) : cap, p.h});
  }
  void placeSubviews(QRectF b, Proposal, Subviews& s) const {
    if (!s.empty()) s[0].place(b.topLeft(), Proposal{b.width(), b.height()});
  }
};

// An own text message, as the row lays it out (the footer without ticks).
View ownMessage(const QString& text, bool inlineMeta) {
  View meta = HStack({.spacing = 4}, {Text("12:34").font(Font::system(11)).foreground(withAlpha(Qt::white, 0.7)).id("time")});
  View body = Text(text).font(Font::system(16)).foreground(QColor(Qt::white)).id("text");
  View content = inlineMeta ? HStack({.spacing = 10, .align = VGuide::LastBaseline}, {body, meta})
                            : VStack({.spacing = 2, .align = HGuide::Trailing},
                                     {VStack({.spacing = 4, .align = HGuide::Leading}, {body}), meta});
  Shape shape = UnevenRoundedRectangle({18, 18, 6, 18});
  View bubble = layout(CapWidth{300}, {content})
                    .padding(Horizontal, 12)
                    .padding(Vertical, 7)
                    .background(shape.fill(kMine))
                    .clipShape(shape)
                    .id("bubble");
  return HStack({.spacing = 6, .align = VGuide::Bottom},
                {Spacer(40), VStack({.spacing = 2, .align = HGuide::Trailing}, {bubble})})
      .padding(Horizontal, 10)
      .padding(Vertical, 1.5);
}

const QString kLong = QString("Длинное сообщение, которое точно не поместится в одну строку пузыря. ").repeated(3);

TEST_F(Bubble, WidthIsCappedAndHugsTheTrailingEdge) {
  struct Row {
    double window, maxBubble;
  };
  // 390 wide: the cap (300 + 24 of padding) binds; 200 wide: the column's
  // share (200 - 20 - 40 - 6) binds.
  for (Row r : {Row{390, 324}, Row{200, 134}}) {
    mount(VStack({.spacing = 0}, {ownMessage(kLong, false), Spacer()}), {r.window, 600});
    QRectF b = frameOf(*h, "bubble");
    QRectF t = frameOf(*h, "text");
    EXPECT_LE(b.width(), r.maxBubble) << r.window;
    EXPECT_GT(b.width(), r.maxBubble - 30) << r.window;  // a long text fills most of it
    EXPECT_DOUBLE_EQ(b.right(), r.window - 10);
    EXPECT_DOUBLE_EQ(t.left(), b.left() + 12);
    EXPECT_DOUBLE_EQ(b.top(), 1.5);
    // The footer sits under the text at the trailing edge.
    QRectF m = frameOf(*h, "time");
    EXPECT_DOUBLE_EQ(m.right(), b.right() - 12);
    EXPECT_DOUBLE_EQ(m.top(), t.bottom() + 2);
    EXPECT_DOUBLE_EQ(b.bottom(), m.bottom() + 7);
  }
}

TEST_F(Bubble, ShortTextKeepsTheFooterOnItsLine) {
  mount(VStack({.spacing = 0}, {ownMessage("Привет!", true), Spacer()}), {390, 200});
  Node* t = h->findId("text").node;
  Node* m = h->findId("time").node;
  double baseT = t->globalRect().top() + t->guide(VGuide::LastBaseline, t->placedWith);
  double baseM = m->globalRect().top() + m->guide(VGuide::LastBaseline, m->placedWith);
  EXPECT_NEAR(baseT, baseM, 0.01);
  EXPECT_DOUBLE_EQ(h->findId("time").frame.left(), h->findId("text").frame.right() + 10);
  // The small corner is on the sender's side, at the bottom.
  QString dump = h->dumpTree();
  EXPECT_TRUE(dump.contains("UnevenRoundedRectangle(18,18,6,18) fill linear(" + colorName(kMineA) + "," + colorName(kMineB) + ")"))
      << qPrintable(dump);
  QImage img = h->image();
  QRectF b = h->findId("bubble").frame;
  // Sharp-ish corner at the bottom trailing side, round one at the bottom leading side.
  EXPECT_GT(img.pixelColor(int(b.right() - 3), int(b.bottom() - 3)).alpha(), 200);
  EXPECT_EQ(img.pixelColor(int(b.left() + 3), int(b.bottom() - 3)).alpha(), 0);
}

}  // namespace
