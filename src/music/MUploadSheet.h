#pragma once
// The track upload sheet: one audio file with an optional square cover, a
// title and an artist, published in one go; or, when several files are
// picked or dropped at once, the bulk view that uploads them one after
// another, each with its own status.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "music/AudioFile.h"
#include "ui/Ui.h"

namespace core {
class AppVm;
}
namespace platform {
class Picker;
}

namespace music {

class MusicStore;

// One file of a bulk upload.
struct BulkItem {
  QString id;    // the row's identity, new for every picked file
  QString path;  // the picked file
  int st = 0;    // 0 queued, 1 uploading, 2 uploaded, 3 failed or not sent
  QString msg;   // the failure text
  qint64 size = 0;  // bytes, as the file system said when it was picked
  friend bool operator==(const BulkItem&, const BulkItem&) = default;
};

// "в очереди", "загружаю…", "готово", or the failure ("ошибка" without a text).
QString bulkLabel(const BulkItem& b);
// The bulk button: "Готово", "Загружаю N из M…" or "Загрузить M".
QString bulkButton(const QList<BulkItem>& items, bool busy, bool done);
// "Отправлено S из T КБ" below a megabyte, else "Отправлено S из T МБ" with
// one decimal; what is sent is rounded down and the total up, so the line
// reads the whole total only when all of it went out.
QString sentText(qint64 sent, qint64 total);
// " Сегодня осталось загрузок: L из N." when a limit applies, else empty.
QString allowanceText(int left, int lim);

struct MUploadSheet {
  MusicStore* st = nullptr;
  std::function<void()> onClose;
  // The reader's limits; tests make them small so fixtures stay small.
  AudioLimits limits;
  // When set, the sheet opens the file dialog for several files at once as
  // soon as it is shown (the bulk upload's own entry).
  bool pickAtOnce = false;

  struct State {
    QByteArray data;
    bool hasFile = false;
    QString fname;
    bool isM4a = false;
    double dur = 0;
    QString title, artist;
    QByteArray cover;
    QImage coverImg;
    bool busy = false;
    QString step;
    qint64 sent = 0, total = 0;  // the track's bytes out of its size while it uploads
    bool reading = false;
    QList<BulkItem> bulk;
    bool bulkBusy = false, bulkDone = false;
    qint64 bulkSent = 0;  // bytes of the files answered so far
    qint64 bulkNow = 0;   // bytes of the file on its way
    std::shared_ptr<bool> stop = std::make_shared<bool>(false);
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// What the sheet does, apart from drawing, on its state `c`. Refusals and
// failures are the view model's toasts. A publication and a bulk run go on
// when the sheet closes.
struct MUploadActions {
  ui::Ctx<MUploadSheet::State> c;
  core::AppVm* vm = nullptr;
  std::shared_ptr<platform::Picker> picker;
  AudioLimits limits;
  std::function<void()> onClose;

  // One picked file, read off the main thread and taken into the form unless refused.
  void readOne(const QString& path) const;
  // Files from the dialog or dropped on the sheet: one is read into the
  // form, several make the bulk list. The bulk list takes no more files.
  void takeFiles(const QStringList& paths) const;
  void pickFiles() const;
  // A cover, squared and encoded off the main thread.
  void takeCover(const QString& path) const;
  void pickCover() const;
  // Publishes the one file with its cover; closes the sheet once it is out.
  void publish() const;
  // The bulk run, one file after another (closes the sheet once done); and
  // its stop before the next file.
  void runBulk() const;
  void stopBulk() const;
};

}  // namespace music
