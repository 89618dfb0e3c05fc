#pragma once
// A picked picture made into a square photo: the own photo, a channel's
// photo, track and upload covers all go through here.
#include <QByteArray>
#include <QString>
#include <optional>

namespace media {

// The centred square of the picture's shorter side, upright as the file's
// orientation mark says, at most 512 pixels a side (never enlarged), opaque,
// JPEG at quality 86; nothing when the bytes are no picture or cannot be
// encoded. Keeps no state and is safe on any thread; callers run it off the
// main thread (async::offMain), since a camera photo takes a while to decode.
std::optional<QByteArray> squareJpeg(const QByteArray& bytes);
// The same from a picked file, read no further than media::kMaxPickedPhoto
// (PhotoRead.h): a bigger file is nothing, before a byte of it is read.
std::optional<QByteArray> squareJpegFile(const QString& path);

}  // namespace media
