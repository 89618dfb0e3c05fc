#pragma once
// Photos and videos the user picks for a conversation: the picker (the
// desktop's file dialog by default, see platform/Picker.h; tests hand over
// files), and their preparation into uploads: photos upright, downscaled to
// 1600 pixels and written as JPEG; videos re-encoded by the ffmpeg program
// to H.264/AAC MPEG-4 within 1280×720 with the index up front, or sent as
// picked when that fails and the file is within 48 МБ. Videos are worked on
// as private copies in the temporary directory, removed before the step
// returns whatever its outcome.
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/AppVm.h"
#include "platform/Services.h"

namespace media {

namespace Picker {
// Asks the user, through the services' file chooser, for at most `max` photos
// and videos and hands the chosen paths to `done`, at once or later; an empty
// list when the user cancelled.
void pick(const platform::Services& s, int max, std::function<void(QStringList)> done);
// Whether a file may be picked: a photo or a video (what the dialog lists).
bool takes(const QString& path);
}  // namespace Picker

namespace MediaPrep {
// The uploads of the picked files in their order; every file that cannot be
// read is left out and told through `say`.
QList<core::Outgoing> prepare(const QStringList& paths, const std::function<void(const QString&)>& say);
// A photo's bytes as a JPEG of at most 1600 pixels on its long side.
std::optional<core::Outgoing> photo(const QByteArray& bytes);
// One picked movie; nothing after telling `say` why.
std::optional<core::Outgoing> video(const QString& path, const std::function<void(const QString&)>& say);

// A source video as displayed: length in whole seconds, size after rotation.
struct VideoInfo {
  int w = 0, h = 0;
  qint64 dur = 0;
  bool video = false;  // ffprobe found a video track
};
// ffprobe's JSON answer read as VideoInfo; zeros for what it lacks.
VideoInfo parseProbe(const QByteArray& json);
// The re-encoded frame size for a displayed w × h: within 1280×720 either
// way up, never enlarged, even sides; empty when the size is unknown.
QSize exportSize(int w, int h);
}  // namespace MediaPrep

}  // namespace media
