// The memory frames paint their passing layers into: let go while the
// window is still, and made again by the next frame that needs it.
#include "ui/Scratch.h"

#include "ui/Fixture.h"
#include "ui/Frame.h"

using namespace uitest;

namespace {

// A card clipped to its rounded shape with a circle across a corner: its
// layer passes through the shared memory when it is not kept.
View card(int i) {
  return ZStack({Rectangle().fill(QColor(20 * i, 90, 160)),
                 Circle().fill(QColor(240, 200, 40)).frame(90, 90).offset(-20, -30)})
      .frame(150, 220)
      .clipShape(RoundedRectangle(24));
}

}  // namespace

// Let go between frames, the memory is freed whole and the next frames,
// which make it again, paint as before it went.
TEST(Scratch, LetGoBetweenFramesTheNextFramesPaintTheSame) {
  const Harness::Options o = testsupport::window({{200, 260}, 2});
  const bool keeping = keepRasters();
  setKeepRasters(false);  // the clip's layer passes through the shared memory every frame
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Harness h(card(i), o);
    const QImage first = h.image();
    const int sets = lay::scratchSets();  // with any a thread holds outside a frame
    EXPECT_GT(lay::letGoSpareScratch(), 150 * 220 * 4) << "a layer of the card's size at 2x at least";
    EXPECT_LT(lay::scratchSets(), sets) << "the set the frame gave back is freed";
    EXPECT_EQ(lay::letGoSpareScratch(), 0) << "nothing left to let go";
    h.setRoot(card(i).padding(0.5));  // laid out anew: painted again
    h.setRoot(card(i));
    EXPECT_EQ(differingPixels(h.image(), first), 0);
  }
  setKeepRasters(keeping);
}
