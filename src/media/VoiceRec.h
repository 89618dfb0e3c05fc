#pragma once
// One voice recording: the microphone into an AAC file in the temporary
// directory ("rec_<ms since 1970>.m4a"), the loudness levels sampled every
// 100 ms, and how it ends: sent at once (Rec), kept as a draft (Draft), or
// cancelled. The file is removed on every way out, the app quitting
// mid-recording included (the recorder's destructor and aboutToQuit).
// A microphone lost in the middle (lost()) ends the recording: what came
// before is kept as a draft when its file was ended whole; a file the
// input cannot vouch for is never handed on (broken()).
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "platform/Services.h"
#include "platform/VoiceInput.h"

namespace media {

class VoiceRecorder {
 public:
  struct Draft {
    QString path;
    qint64 dur = 0;
    QString peaks;
    friend bool operator==(const Draft&, const Draft&) = default;
  };
  struct Rec {
    QByteArray bytes;
    qint64 dur = 0;
    QString peaks;
  };

  VoiceRecorder();
  ~VoiceRecorder();
  VoiceRecorder(const VoiceRecorder&) = delete;

  bool start(const platform::Services& s);
  std::optional<Draft> pause();
  std::optional<Rec> finish();
  void cancel();
  // The microphone went away while recording: nothing more is recorded.
  bool lost() const { return in_ && in_->lost(); }
  // After pause() or finish(): the input could not end the file whole, so
  // nothing was handed back however long it ran.
  bool broken() const { return broken_; }

  // One sampling cycle of the recording bar: appends the current level.
  void sample();
  qint64 t0() const { return t0_; }
  const QList<float>& peaks() const { return peaks_; }
  void setPeaks(QList<float> p) { peaks_ = std::move(p); }

  // The voice peak string of `levels`: empty, or 40 base-36 digits.
  static QString pack(const QList<float>& levels);
  // A meter reading in decibels as a level from 0 to 1.
  static float level(float db);
  // Whole seconds of a recording of `secs`, at least 1, halves up.
  static qint64 wholeSeconds(double secs);

 private:
  // Stops the input; the file, if any, is handed to the caller.
  std::optional<QString> take();
  std::unique_ptr<platform::VoiceInput> in_;
  std::optional<QString> path_;
  qint64 t0_ = 0;
  QList<float> peaks_;
  bool broken_ = false;
};

}  // namespace media
