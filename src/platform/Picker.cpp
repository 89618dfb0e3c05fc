/*
 * Maps file name endings to media kinds and runs the file dialog built on them. A request becomes
 * a name filter, the dialog opens without blocking, and the chosen paths come back through the
 * caller's callback. The pattern lists serve both as filter text and as lookup table for single
 * paths, so a pattern added there counts in both.
 */
#include "platform/Picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {
// Patterns stay lower case with a leading "*.", because the lookups below compare whole patterns.
const QStringList kImages{"*.jpg", "*.jpeg", "*.png", "*.webp", "*.heic", "*.bmp", "*.gif", "*.tif", "*.tiff"};
const QStringList kVideos{"*.mp4", "*.mov", "*.m4v", "*.webm", "*.mkv", "*.avi", "*.3gp"};
// Any sound file: the upload sheet says itself which kinds it takes.
const QStringList kAudio{"*.mp3", "*.m4a", "*.aac", "*.wav", "*.flac", "*.ogg", "*.opus", "*.wma", "*.aiff"};

}  // namespace

bool Picker::isVideoPath(const QString& path) {
  // Only the last ending counts and case is dropped: "a.b.MP4" becomes "*.mp4" and matches, while
  // a name without an ending becomes "*." and matches nothing.
  return kVideos.contains(QStringLiteral("*.") + QFileInfo(path).suffix().toLower());
}

bool Picker::takes(const Request& r, const QString& path) {
  const QString glob = QStringLiteral("*.") + QFileInfo(path).suffix().toLower();
  return (r.images && kImages.contains(glob)) || (r.videos && kVideos.contains(glob)) ||
         (r.audio && kAudio.contains(glob));
}

QStringList Picker::filters(const Request& r) {
  QStringList globs;
  if (r.audio) return {QStringLiteral("Аудио (") + kAudio.join(u' ') + u')'};
  if (r.images) globs += kImages;
  if (r.videos) globs += kVideos;
  QString name = r.images && r.videos ? QStringLiteral("Фото и видео")
                 : r.videos           ? QStringLiteral("Видео")
                                      : QStringLiteral("Картинки");
  return {name + QStringLiteral(" (") + globs.join(u' ') + u')'};
}

bool DesktopPicker::pick(const Request& r, Done done) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  auto* dlg = new QFileDialog(nullptr, r.title);
  // The dialog has no parent, so closing it is what frees it.
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setFileMode(r.max > 1 ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dlg->setNameFilters(filters(r));
  const QStringList pics = QStandardPaths::standardLocations(r.audio ? QStandardPaths::MusicLocation
                                                                     : QStandardPaths::PicturesLocation);
  if (!pics.isEmpty()) dlg->setDirectory(pics.first());
  // Exactly one answer: accepted or rejected, whichever comes first.
  auto once = std::make_shared<Done>(std::move(done));
  // At least 1: with a max of 0, mid(0, 0) below would turn a choice into the empty list that
  // means cancelled.
  const int max = std::max(r.max, 1);
  QObject::connect(dlg, &QFileDialog::filesSelected, dlg, [once, max](const QStringList& files) {
    if (auto d = std::exchange(*once, nullptr)) d(files.mid(0, max));
  });
  QObject::connect(dlg, &QDialog::rejected, dlg, [once] {
    if (auto d = std::exchange(*once, nullptr)) d({});
  });
  dlg->open();
  return true;
}

}  // namespace platform
