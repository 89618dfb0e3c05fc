// The small shared views: round button, toast, logo, sticker and separator.
#include <gtest/gtest.h>

#include "shell/Assets.h"
#include "shell/Common.h"
#include "shell/SvgDoc.h"
#include "shell/SvgView.h"
#include "ui/Elements.h"
#include "support/Screen.h"
#include "ui/Harness.h"

using namespace shell;

namespace {

std::unique_ptr<ui::Harness> mount(ui::View v, double w, double h) {
  return testsupport::harnessIn(v, {{w, h}, 2});
}

QColor px(ui::Harness& h, double x, double y) { return h.image().pixelColor(int(x * 2), int(y * 2)); }

ui::Found named(ui::Harness& h, const char* name) {
  auto all = h.findAll([name](const ui::Node& n) { return n.name() == QString::fromLatin1(name); });
  return all.empty() ? ui::Found{} : all.front();
}

}  // namespace

TEST(RoundBtnView, IconStays22PointsCentredOnTheOutlinedPill) {
  for (double size : {30.0, 44.0}) {
    SCOPED_TRACE(size);
    int taps = 0;
    auto h = mount(RoundBtn{"close", size, QColor(0x6C, 0xB0, 0xFF), [&taps] { ++taps; }}, 60, 60);
    const auto btn = named(*h, "RoundBtn");
    const auto ico = named(*h, "Ico");
    ASSERT_TRUE(btn && ico);
    EXPECT_EQ(btn.frame, QRectF(0, 0, size, size));
    EXPECT_EQ(ico.frame.size(), QSizeF(22, 22));
    EXPECT_EQ(ico.frame.center(), btn.frame.center());
    const QString dump = h->dumpTree();
    EXPECT_TRUE(dump.contains(u"ClipShape Capsule")) << dump.toStdString();
    // The pill colour under the icon, outlined: as the capsule filled, the
    // icon over it and the outline over both, cut to the capsule.
    const ui::View plain = ui::View(Ico{.name = "close", .size = 22, .color = QColor(0x6C, 0xB0, 0xFF)})
                               .frame(size, size)
                               .background(ui::Capsule().fill(QColor(0x2C, 0x2C, 0x2E, 0xB8)))
                               .overlay(ui::Capsule().stroke(QColor::fromRgbF(1.f, 1.f, 1.f, 0.16f), 1))
                               .clipShape(ui::Capsule());
    EXPECT_TRUE(h->image() == mount(plain, 60, 60)->image());
    EXPECT_TRUE(h->tap(btn));
    EXPECT_EQ(taps, 1);
  }
}

TEST(ToastView, CapsuleColoursAndShadow) {
  auto h = mount(Toast{"Скопировано"}, 300, 80);
  const QString dump = h->dumpTree();
  EXPECT_TRUE(dump.contains(u"Shadow #66000000 r=10 0,4")) << dump.toStdString();
  EXPECT_TRUE(dump.contains(u"Shape Capsule fill #2C2C2E")) << dump.toStdString();
  EXPECT_TRUE(dump.contains(u"Text \"Скопировано\" 15 semibold #FFFFFF")) << dump.toStdString();
  const auto t = h->find("Скопировано"), toast = named(*h, "Toast");
  EXPECT_EQ(t.frame.left() - toast.frame.left(), 18);
  EXPECT_EQ(t.frame.top() - toast.frame.top(), 11);
  EXPECT_EQ(toast.frame.bottom() - t.frame.bottom(), 11);
}

TEST(ToastView, ALongTextWrapsAndKeepsItsSidePadding) {
  const QString text = "Не получилось отправить сообщение: собеседник ограничил, кто может ему писать";
  auto h = mount(Toast{text}, 300, 200);
  const auto t = h->find(text), toast = named(*h, "Toast");
  ASSERT_TRUE(t && toast);
  EXPECT_LE(toast.frame.width(), 300);
  EXPECT_GT(t.frame.height(), 19 * 2 - 1);  // more than one line
  EXPECT_EQ(t.frame.left() - toast.frame.left(), 18);
  EXPECT_NEAR(toast.frame.right() - t.frame.right(), 18, 0.01);
}

TEST(LogoMarkView, ThreePathsInOrderAndTheMonogramInItsSquare) {
  SVGDocRef doc = SVGStore::doc(LogoMark::svg());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->viewBox, QRectF(0, 0, 96, 96));
  ASSERT_EQ(doc->root->children.size(), 3u);
  const auto& bubble = *doc->root->children[0];
  const auto& mono = *doc->root->children[1];
  const auto& spark = *doc->root->children[2];
  EXPECT_EQ(bubble.attr(u"fill"), "#1A1A22");
  EXPECT_EQ(bubble.attr(u"stroke"), "#A9ADC2");
  EXPECT_EQ(bubble.attr(u"stroke-width"), "1.5");
  EXPECT_EQ(mono.attr(u"fill"), "none");
  EXPECT_EQ(mono.attr(u"stroke"), "#F2F4FA");
  EXPECT_EQ(mono.attr(u"stroke-width"), "6.6");
  EXPECT_EQ(mono.attr(u"stroke-linecap"), "round");
  EXPECT_EQ(mono.attr(u"stroke-linejoin"), "round");
  EXPECT_TRUE(QRectF(35, 31, 26, 26).contains(mono.path.boundingRect()));
  EXPECT_EQ(spark.attr(u"fill"), "#FFFFFF");

  // Drawn fitted: the sparkle, the bubble's dark inside, nothing outside it.
  auto h = mount(LogoMark{192}, 192, 192);
  EXPECT_EQ(named(*h, "LogoMark").frame, QRectF(0, 0, 192, 192));
  EXPECT_EQ(px(*h, 69 * 2, 26.5 * 2), QColor(Qt::white));
  EXPECT_EQ(px(*h, 70 * 2, 60 * 2), QColor(0x1A, 0x1A, 0x22));
  EXPECT_EQ(px(*h, 4, 4).alpha(), 0);
}

TEST(StickerViewView, DrawsItsSvgInASquare) {
  const QString svg = R"(<svg viewBox="0 0 10 10"><rect width="10" height="10" fill="#0f0"/></svg>)";
  auto h = mount(StickerView{svg, 64}, 100, 100);
  EXPECT_EQ(named(*h, "StickerView").frame, QRectF(0, 0, 64, 64));
  EXPECT_EQ(px(*h, 32, 32), QColor(Qt::green));
  EXPECT_EQ(px(*h, 70, 32).alpha(), 0);
}

TEST(SepView, HairlineFromTheInsetToTheTrailingEdge) {
  for (double inset : {0.0, 76.0}) {
    SCOPED_TRACE(inset);
    auto h = mount(ui::VStack({.spacing = 0}, {Sep{inset}, ui::Spacer()}), 390, 20);
    const auto line = named(*h, "Shape");
    ASSERT_TRUE(line);
    EXPECT_EQ(line.frame, QRectF(inset, 0, 390 - inset, 0.5));
    EXPECT_TRUE(h->dumpTree().contains(u"Shape Rectangle fill #14FFFFFF"));
  }
}
