#pragma once
// The round video recorder, presented over the conversation: the live
// camera in a circle with a progress ring, a timer, a hint and a row of
// round buttons. Stopping turns the circle into a looping preview to send or
// delete; "send now" sends without it; at 59.8 s the recording stops into
// the preview by itself, just before the camera's own one-minute limit.
// On the front camera the flash switch lights the whole screen white.
//
// States: asking (permission) → starting (350 ms warm-up) → live →
// recording → preview; `busy` holds every button while a stop is under way.
// The recorder never talks to the server: onSend hands the MP4 bytes and
// their whole seconds to the presenter. Every movie file is removed on every
// way out (the preview's too when the screen goes; at quit through
// platform::TempFiles).
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "media/CircleCam.h"
#include "platform/VideoPlayer.h"
#include "ui/Ui.h"

namespace media {

struct CircleRecorder {
  std::function<void()> onCancel;
  std::function<void(QByteArray, int)> onSend;

  static constexpr double kSize = 280;
  // Below this many bytes a movie is not worth sending.
  static constexpr qsizetype kMinBytes = 2001;

  struct State {
    std::shared_ptr<CircleCam> cam = std::make_shared<CircleCam>();
    bool denied = false;
    bool ready = false;
    bool busy = false;
    std::optional<QString> pv;
    int pvDur = 0;
  };
  using Cx = ui::Ctx<State>;

  ui::View body(Cx& c) const;

  // "m:ss" of whole seconds.
  static QString clock(int secs);

 private:
  ui::View cameraArea(Cx& c, bool white) const;
  ui::View previewArea(const Cx& c) const;
  ui::View deniedArea(const Cx& c) const;
  ui::View controls(Cx& c, bool white) const;
  void record(Cx c) const;
  void stopToPreview(Cx c) const;
  void close(Cx c, bool send) const;
  void discard(Cx c) const;
  void sendPreview(Cx c) const;
};

// The live camera picture of a recorder's camera, filling its frame.
struct CamPreview {
  std::shared_ptr<CircleCam> cam;
  struct State {
    quint64 serial = 0;
    std::shared_ptr<QMetaObject::Connection> conn;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// A local movie file playing over and over, with its sound, filling its frame.
struct LoopVideo {
  QString path;
  struct State {
    std::shared_ptr<platform::VideoPlayer> player;
    quint64 serial = 0;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// The cross of the cancel button: two strokes corner to corner.
ui::Shape CrossShape();

}  // namespace media
