#pragma once
// The bars that take the composer's place: RecBar while a voice note is
// recorded, DraftBar while a stopped recording waits to be listened to; and
// the waveform and clock a voice note shows, here and in its bubble.
#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "media/VoiceRec.h"
#include "platform/AudioOut.h"
#include "ui/State.h"
#include "ui/View.h"

class QPainter;

namespace media {

// Bar heights as fractions of the waveform's height, from a peak string.
QList<double> voiceBars(const QString& pk);
// Bars of fractions `fr` across a canvas of `w` × `h`, vertically centred;
// bar i is `played` once (i + 1) / n ≤ `shown`.
void paintBars(QPainter& p, double w, double h, const QList<double>& fr, double shown, QColor played, QColor idle);
// "%d:%02d" of whole seconds.
QString clockText(qint64 seconds);

struct RecBar {
  std::shared_ptr<VoiceRecorder> r;
  std::function<void()> onCancel, onSend;
  std::function<void()> onStop;  // empty: no stop button
  // The microphone went away under the recording: told once, at the next
  // reading, and the readings end.
  std::function<void()> onLost;
  struct State {
    qint64 sec = 0;
  };
  using Cx = ui::Ctx<State>;
  ui::View body(Cx& cx) const;
};

// The preview player of a draft: plays its file, pauses, resumes.
class VoiceHub;

class DraftPlayer {
 public:
  bool playing = false;
  double progress = 0;
  std::function<void()> changed;
  // `out` makes the player (the registry's services.audioOut); starting
  // silences the app's voice note player `voice` (none: nothing to silence).
  void toggle(const QString& path, const std::function<std::unique_ptr<platform::AudioOut>()>& out,
              VoiceHub* voice = nullptr);
  void stop();
  ~DraftPlayer();

 private:
  void tick();
  std::unique_ptr<platform::AudioOut> out_;
  bool ready_ = false;
  quint64 timer_ = 0;
};

struct DraftBar {
  VoiceRecorder::Draft d;
  std::function<void()> onDelete, onSend;
  struct State {
    std::shared_ptr<DraftPlayer> pl = std::make_shared<DraftPlayer>();
    qint64 tick = 0;  // redraws while playing
  };
  using Cx = ui::Ctx<State>;
  ui::View body(Cx& cx) const;
};

}  // namespace media
