#pragma once
// Choosing files from the desktop: the one place that opens a file dialog.
//
// Why a small interface of our own: the conversation's attachment button,
// files dropped onto a conversation and the wallet's payment screenshot all
// need "the user hands us some files"; tests must hand over files without a
// dialog, so they put a FakePicker (tests/support/FakeMedia.h) into the
// app's services (platform/Services.h). The default is Qt's QFileDialog (the
// app runs a QApplication for its tray menu, so widgets are there); it is
// shown window-modal-less and asynchronously (open(), not exec()), so the
// view tree keeps painting behind it and nothing nests an event loop.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace platform {

class Picker {
 public:
  struct Request {
    bool images = true;
    bool videos = false;
    bool audio = false;  // sound files only (images and videos are then not offered)
    int max = 1;  // 1: one file; more: several at once, the rest dropped
    QString title;
  };
  // The chosen paths in the user's order (at most `max`), empty when the
  // user cancelled.
  using Done = std::function<void(QStringList)>;

  virtual ~Picker() = default;
  // False when no dialog can be shown here (no widget application); `done`
  // is then never called.
  virtual bool pick(const Request& r, Done done) = 0;


  // The name filters a request shows, e.g. "Фото и видео (*.jpg *.png … *.mp4)".
  static QStringList filters(const Request& r);
  static bool isVideoPath(const QString& path);
  // Whether the request's dialog would list the file (by its name's ending);
  // files dropped onto a window go by the same rule.
  static bool takes(const Request& r, const QString& path);
};

// Qt's own file dialog.
class DesktopPicker : public Picker {
 public:
  bool pick(const Request& r, Done done) override;
};

}  // namespace platform
