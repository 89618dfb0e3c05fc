#pragma once
// Reading a photo the user picked: the file no further than a cap, and the
// picture decoded straight at the size it is sent at, so a large real photo
// (8000 × 8000 and more) is taken while a picture that would need gigabytes
// (an image bomb) is still refused. Keeps no state and is safe on any
// thread; callers run it off the main thread.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

class QIODevice;

namespace media {

// Picked files bigger than this are not read at all.
inline constexpr qint64 kMaxPickedPhoto = 200LL * 1024 * 1024;

// The picked file's bytes; nothing when it is missing, empty, or bigger than
// `cap` (told by its size before a byte is read).
std::optional<QByteArray> readPicked(const QString& path, qint64 cap = kMaxPickedPhoto);

// How small a decoded photo may come out: its long side brought down to
// `longSide`, or its short side down to `shortSide` (0: that side is free).
// Never enlarged.
struct PhotoFit {
  int longSide = 0;
  int shortSide = 0;
};
// The picture, upright as its orientation mark says, decoded at the fitted
// size (exactly that size, rounded, when it was larger); a null image when
// it is no picture or would take more memory than a photo may.
QImage decodePhoto(QIODevice& in, PhotoFit fit);
QImage decodePhoto(const QByteArray& bytes, PhotoFit fit);

// Whether the bytes hold a whole picture (shell::wholePicture).
bool wholePicture(const QByteArray& bytes);

}  // namespace media
