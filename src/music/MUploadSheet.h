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

}  // namespace music
