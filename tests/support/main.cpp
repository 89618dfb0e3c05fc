// Test entry: every test program runs inside a Qt application on the
// offscreen platform, in the Russian locale's time zone rules of the machine.
#include <QGuiApplication>
#include <gtest/gtest.h>
#ifdef KELVO_TEST_WIDGETS
#include <QApplication>
#endif

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
#ifdef KELVO_TEST_WIDGETS
  QApplication app(argc, argv);
#else
  QGuiApplication app(argc, argv);
#endif
  return RUN_ALL_TESTS();
}
