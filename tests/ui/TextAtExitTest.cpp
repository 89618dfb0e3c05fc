// The layouts kept for texts outlive the screens that made them. A process
// may end with its application object still there (the benchmark programs
// keep theirs to the end), and one whose application goes first loses Qt's
// font storage with it: either way the kept layouts must not be freed after
// the font faces they hold are gone.
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>

#include "Fixture.h"

namespace uitest {
namespace {

// Lays out texts that stay in the layout cache, then has Qt let go of its
// own font engines, so that the cache holds the last references to them.
void layOutAndForgetEngines() {
  {
    auto h = testsupport::harnessIn(VStack({Text("Привет, как дела?").font(Font::system(16)),
                                            Text(QString::fromUtf8("Жирный 😀 שלום")).font(Font::system(14, Weight::Bold))}),
                                    {{300, 120}, 2});
    h->image();
  }
  QFile f("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  if (!f.open(QIODevice::ReadOnly)) std::_Exit(2);
  const int id = QFontDatabase::addApplicationFontFromData(f.readAll());
  if (id < 0) std::_Exit(3);
  QFontDatabase::removeApplicationFont(id);
}

TEST(TextLayoutsAtExit, TheProcessEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool appGoesFirst : {false, true}) {
    SCOPED_TRACE(appGoesFirst ? "the application went first" : "the application is still there");
    EXPECT_EXIT(
        {
          layOutAndForgetEngines();
          // As a program whose application lives on main's stack ends (this
          // one's is on the stack of the test program's main, never returned to).
          if (appGoesFirst) QCoreApplication::instance()->~QCoreApplication();
          std::exit(0);  // static objects go
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace uitest
