#pragma once
// Real, playable round videos and videos (H.264/AAC MPEG-4) for the seeded
// world, with their posters; made by scripts/gen-video-media.
#include <QByteArray>
#include <QString>

namespace standin::media {

struct Clip {
  QByteArray mp4;
  QByteArray poster;  // JPEG
};

// A round video for the key (one of a few, the same for the same key).
Clip circle(const QString& key);
// A video attachment, portrait when taller than wide.
Clip video(const QString& key, bool portrait);

}  // namespace standin::media
