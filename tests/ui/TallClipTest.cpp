// A card cut to its rounded corners that is many screens tall (a list of
// thousands inside it) keeps no layer of itself whole: scrolled by whole
// pixels, it paints what shows as a short card would, without an image of
// all of it.
#include "ui/Fixture.h"
#include "ui/Frame.h"
#include "ui/RasterCache.h"

using namespace uitest;
using TallClips = uitest::Fixture;

namespace {

View card(int lines) {
  std::vector<View> rows;
  for (int i = 0; i < lines; ++i)
    rows.push_back(Text("Строка " + QString::number(i)).frame({.maxWidth = inf, .height = 40, .alignment = align::leading}));
  return VStack({.spacing = 0}, std::move(rows)).padding(14).cardBG(16).padding(16);
}

}  // namespace

// Scrolled down by whole pixels, a card a screen and a half tall keeps its layer (it
// is copied while it shows); one of thousands of rows (a hundred screens)
// keeps none, and both paint what a frame painted afresh paints.
TEST_F(TallClips, ATallCardKeepsNoLayerOfItselfWhole) {
  struct Case {
    int lines;
    bool kept;
  };
  for (const Case c : {Case{30, true}, Case{2000, false}}) {
    letGoUnusedRasters();
    letGoUnusedRasters();
    mountIn(ScrollView(card(c.lines)), {.size = {390, 844}, .scale = 2});
    const qint64 before = keptLayerBytes();
    FrameBuffer fb;
    for (int i = 0; i < 4; ++i) {
      fb.paint(h->tree(), 2, Qt::black);
      h->scroll(QPointF(195, 400), -50);
    }
    fb.paint(h->tree(), 2, Qt::black);
    const QImage kept = fb.image();
    const qint64 held = keptLayerBytes() - before;
    if (c.kept)
      EXPECT_GT(held, 0) << c.lines;
    else
      EXPECT_LT(held, qint64(16) << 20) << c.lines << " lines: an image of the whole card";
    FrameBuffer fresh;
    fresh.paint(h->tree(), 2, Qt::black);
    EXPECT_EQ(differingPixels(kept, fresh.image()), 0) << c.lines;
    h.reset();
  }
}
