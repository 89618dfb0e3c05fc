#pragma once
// Pictures and sounds the stand-in serves for its demo people and messages,
// drawn on demand so the repository carries no binary assets.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace standin::pictures {

// A portrait-like avatar: gradient, soft shapes and the initials. PNG.
QByteArray avatar(const QString& name, const QString& key, int side = 256);
// A landscape "photo" of the given pixel size. JPEG.
QByteArray photo(const QString& key, int w, int h);
// The still of a round video or of a video attachment. JPEG.
QByteArray poster(const QString& key, int side = 480);
// A user sticker: a round character on a transparent ground. PNG.
QByteArray sticker(const QString& key, int side = 256);
// A short voice note: a soft murmur as 16-bit mono WAV.
QByteArray voice(const QString& key, int seconds);
// A short moving clip (Motion-JPEG in AVI) of the given size and length.
QByteArray clip(const QString& key, int w, int h, int seconds);
// A JPEG of `img` whose longer side is at most `maxSide`.
QByteArray thumbnail(const QImage& img, int maxSide);

}  // namespace standin::pictures
