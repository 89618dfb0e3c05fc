#include "channels/Install.h"

#include <QApplication>
#include <QFileDialog>

#include "async/Task.h"
#include "channels/AdCabinetSheet.h"
#include "channels/ChannelsScreen.h"
#include "media/Pick.h"
#include "shell/Screens.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;

void install() {
  shell::screens().channels = [] { return View(ChannelsScreen{}); };
  shell::screens().adCabinet = [](std::function<void()> close) { return View(AdCabinetSheet{std::nullopt, std::move(close)}); };
  // The composer attaches photos and videos through the app's picker; the
  // desktop's file chooser when nobody installed one.
  if (!media::Picker::installed())
    media::Picker::install([](int max, std::function<void(QStringList)> done) {
      if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        done({});
        return;
      }
      const QStringList paths = QFileDialog::getOpenFileNames(
          nullptr, QStringLiteral("Фото и видео"), QString(),
          QStringLiteral("Фото и видео (*.jpg *.jpeg *.png *.webp *.gif *.heic *.mp4 *.mov *.m4v *.webm)"));
      done(paths.mid(0, max));
    });
}

}  // namespace channels
