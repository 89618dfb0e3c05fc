// A program that quits on the usual signals as the app does: it makes a
// temporary file in the app's folder, prints the folder, and runs until it
// is asked to end. The quit-signal tests send it the signals.
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "platform/QuitSignals.h"
#include "platform/TempFiles.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  platform::quitOnSignals(&app);
  const QString file = platform::TempFiles::create(QStringLiteral("rec_"), QStringLiteral("m4a"));
  if (file.isEmpty()) return 2;
  std::printf("%s\n", qPrintable(QFileInfo(file).absolutePath()));
  std::fflush(stdout);
  return app.exec();
}
