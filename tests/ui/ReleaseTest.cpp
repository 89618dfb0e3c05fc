// A hidden tab gives back the row images and layers it painted with, and
// keeps its state: shown again, it paints the picture it showed before.
#include <QDir>
#include <QPainter>

#include "ui/Fixture.h"
#include "ui/Frame.h"
#include "ui/Input.h"
#include "ui/Release.h"
#include "ui/Scroll.h"

using namespace uitest;

namespace {

constexpr Size kSize{220, 320};

// A row with a photo whose gradient fills its rounded corners (a clip that
// keeps a layer), a name and a line.
View row(int i) {
  return HStack({.spacing = 10},
                {ZStack({Rectangle().fill(LinearGradient{{{0, QColor(0xF5, 0x8A, 0x3C)}, {1, QColor(0x8E, 0x3C, 0xF5)}}}),
                         Text(QString::number(i)).font(Font::system(16, Weight::Bold))})
                     .frame(44, 44)
                     .clipShape(RoundedRectangle(12)),
                 VStack({.spacing = 2, .align = HGuide::Leading},
                        {Text(QStringLiteral("Канал %1").arg(i)).font(Font::system(15, Weight::Semibold)),
                         Text(QStringLiteral("Новый пост")).font(Font::system(13)).foreground(QColor(0x9A, 0x9A, 0xA0))}),
                 Spacer()})
      .padding(Insets{8, 12, 8, 12})
      .foreground(QColor(Qt::white));
}

// Two tabs: a long list, and a page of text.
struct Tabs {
  ScrollCtl ctl;
  struct State {
    int tab = 0;
  };
  View body(Ctx<State>& c) const {
    std::vector<TabItem> items;
    items.push_back({.tag = 0, .title = "Лента", .content = [ctl = ctl] {
                       std::vector<int> ids(200);
                       for (int i = 0; i < 200; ++i) ids[std::size_t(i)] = i;
                       return View(ScrollView({.indicators = false, .ctl = ctl},
                                              LazyVStack({.spacing = 0, .estimate = 60}, ids,
                                                         [](int i) { return QString::number(i); }, [](int i) { return row(i); })))
                           .background(Rectangle().fill(QColor(0x0B, 0x0B, 0x10)));
                     }});
    items.push_back({.tag = 1, .title = "Настройки", .content = [] { return Text("Настройки экрана"); }});
    return TabView(c.bind(&State::tab), std::move(items)).frame({.width = kSize.w, .height = kSize.h});
  }
};

struct Screen {
  Tree tree;
  FrameBuffer fb;
  Input in{tree};
  Screen() : tree(View(Tabs{})) {
    tree.setSize(kSize);
    tree.update();
  }
  void frame() {
    tree.update();
    fb.paint(tree, 2, Qt::black);
  }
  void tapTab(int i) {
    const QPointF at(kSize.w / 4 * (2 * i + 1), kSize.h - 12);
    in.press(at);
    in.release(at);
    frame();
  }
  // Whether the page of text shows (else the list does).
  bool onSecond() {
    const auto hits = collect(tree, [](const Node& n) { return n.elem && n.elem->text() == "Настройки экрана"; });
    return !hits.empty() && hits.front().visible;
  }
};

int differing(const QImage& a, const QImage& b) {
  const int n = differingPixels(a, b);
  if (n) {
    QDir().mkpath(KELVO_TEST_OUT);
    a.save(QStringLiteral(KELVO_TEST_OUT "/release-before.png"));
    b.save(QStringLiteral(KELVO_TEST_OUT "/release-after.png"));
  }
  return n;
}

TEST(Release, AHiddenTabLetsGoOfItsImagesAndPaintsTheSameWhenShownAgain) {
  const qint64 rowsBefore = rowStats().bytes;
  const qint64 layersBefore = keptLayerBytes();
  Screen s;
  // Scrolled a little way down and painted until its rows and layers are kept.
  for (int i = 0; i < 6; ++i) {
    if (i < 3) s.in.wheel({110, 150}, {0, -45});
    s.frame();
  }
  ASSERT_FALSE(s.onSecond());
  const QImage shown = s.fb.image().copy();
  ASSERT_GT(rowStats().bytes, rowsBefore) << "the list keeps row images";
  ASSERT_GT(keptLayerBytes(), layersBefore) << "the clipped photos keep layers";

  s.tapTab(1);
  ASSERT_TRUE(s.onSecond());
  EXPECT_EQ(rowStats().bytes, rowsBefore) << "the hidden list's row images are gone";
  EXPECT_EQ(keptLayerBytes(), layersBefore) << "the hidden photos' layers are gone";

  // Shown again: the same picture at the same scroll position, painted
  // from scratch; moved away and back, it keeps its row images again.
  s.tapTab(0);
  ASSERT_FALSE(s.onSecond());
  EXPECT_EQ(differing(shown, s.fb.image()), 0);
  for (const double dy : {-45.0, 45.0}) {
    s.in.wheel({110, 150}, {0, dy});
    s.frame();
  }
  EXPECT_GT(rowStats().bytes, rowsBefore);
  EXPECT_EQ(differing(shown, s.fb.image()), 0);

  // Hidden again (it lets go again), then shown with nothing painted in between.
  s.tapTab(1);
  EXPECT_EQ(rowStats().bytes, rowsBefore);
  EXPECT_EQ(keptLayerBytes(), layersBefore);
  s.tapTab(1);
  s.tapTab(0);
  EXPECT_EQ(differing(shown, s.fb.image()), 0);
}

}  // namespace
