#pragma once
// Photos and videos the user picks for a conversation: the picker (the
// desktop's file dialog by default, see platform/Picker.h; tests hand over
// files), and their preparation into uploads: photos upright, downscaled to
// 1600 pixels and written as JPEG; videos first looked into (a file that
// yields no picture is refused), then re-encoded by the ffmpeg program to
// H.264/AAC MPEG-4 within 1280×720 with the index up front, or sent as picked
// when that fails and the file is within 48 МБ. Videos are worked on as
// private copies in the app's temporary folder (platform/TempFiles.h),
// removed before the step returns whatever its outcome.
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/AppVm.h"
#include "platform/Picker.h"
#include "platform/Services.h"

namespace media {

namespace Picker {
// Asks the user, through the services' file chooser, for at most `max` photos
// and videos and hands the chosen paths to `done`, at once or later; an empty
// list when the user cancelled.
void pick(const platform::Services& s, int max, std::function<void(QStringList)> done);
// Whether a file may be picked: a photo or a video (what the dialog lists).
bool takes(const QString& path);
// Files dropped where `r` picks: those its dialog would list, in order; when
// some are left out, `say` tells once which kinds are taken there, so a
// wrong file is never dropped without a word.
QStringList dropped(const platform::Picker::Request& r, const QStringList& paths,
                    const std::function<void(const QString&)>& say);
// The same where photos and videos are picked.
QStringList dropped(const QStringList& paths, const std::function<void(const QString&)>& say);
}  // namespace Picker

namespace MediaPrep {
// What a destination takes besides photos and videos within 48 МБ: the
// short-video feed takes only videos, of a length the service accepts.
// A refusal comes before anything is copied, re-encoded or sent, in the
// service's own words.
struct Rules {
  bool videoOnly = false;
  int minSecs = 0, maxSecs = 0;  // whole seconds, rounded as sent; 0: no bound
  QString tooShort, tooLong;
};
// A short video: 1 to 60 seconds, nothing but video.
Rules shortVideo();

// The uploads of the picked files in their order; every file that cannot be
// read or is not taken is left out and told through `say`.
QList<core::Outgoing> prepare(const QStringList& paths, const std::function<void(const QString&)>& say,
                              const Rules& rules = {});
// `say` made safe to call from a pool thread: each text goes to the main
// thread's event loop, in order.
std::function<void(const QString&)> sayOnMain(std::function<void(const QString&)> say);
// A photo's bytes as a JPEG of at most 1600 pixels on its long side.
std::optional<core::Outgoing> photo(const QByteArray& bytes);
// One picked movie; nothing after telling `say` why.
std::optional<core::Outgoing> video(const QString& path, const std::function<void(const QString&)>& say,
                                    const Rules& rules = {});

// A source video as displayed: length in whole seconds, size after rotation.
struct VideoInfo {
  int w = 0, h = 0;
  qint64 dur = 0;
  bool video = false;  // a video track was found (and, probed here, decoded)
};
// ffprobe's JSON answer read as VideoInfo; zeros for what it lacks.
VideoInfo parseProbe(const QByteArray& json);
// The picked file as FFmpeg's libraries see it (media/videofile, loaded on
// first use): `video` only when a picture decodes from it. Not a video
// either when the module cannot be loaded.
VideoInfo probeVideo(const QString& path);
// The re-encoded frame size for a displayed w × h: within 1280×720 either
// way up, never enlarged, even sides; empty when the size is unknown.
QSize exportSize(int w, int h);
}  // namespace MediaPrep

}  // namespace media
