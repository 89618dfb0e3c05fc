/*
 * Records a voice note into a temporary file and turns the measured levels into a short peak
 * string. After start, sample is called repeatedly; then pause, finish or cancel ends the
 * recording through take, which stops the input and gives up the file's path. Pause leaves the
 * file for its draft, finish returns the bytes and removes it.
 */
#include "media/VoiceRec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "async/Clock.h"
#include "platform/TempFiles.h"

namespace media {

namespace {
constexpr qint64 kMinBytes = 800;
}

VoiceRecorder::VoiceRecorder() : t0_(async::clock().nowMs()) {}

VoiceRecorder::~VoiceRecorder() { cancel(); }

bool VoiceRecorder::start(const platform::Services& s) {
  // A fresh private file the recorder writes over.
  const QString path = platform::TempFiles::create(QStringLiteral("rec_"), QStringLiteral("m4a"));
  if (path.isEmpty()) return false;
  auto in = s.voiceInput();
  // The input is stored only after it has started, so a failed start removes its new file and
  // changes no field.
  if (!in || !in->start(path)) {
    platform::TempFiles::remove(path);
    return false;
  }
  in_ = std::move(in);
  path_ = path;
  t0_ = async::clock().nowMs();
  peaks_.clear();
  return true;
}

std::optional<QString> VoiceRecorder::take() {
  // The input stops before the path is handed out, so the file is read only after recording has
  // ended. Both fields are emptied, so a second call returns nothing.
  if (auto in = std::move(in_)) broken_ = !in->stop();
  return std::exchange(path_, std::nullopt);
}

void VoiceRecorder::cancel() {
  if (auto p = take()) platform::TempFiles::remove(*p);
}

std::optional<VoiceRecorder::Draft> VoiceRecorder::pause() {
  // Measured before take(), so time spent stopping the input does not lengthen the note.
  const double secs = (async::clock().nowMs() - t0_) / 1000.0;
  auto p = take();
  if (!p) return std::nullopt;
  const QFileInfo fi(*p);
  if (!broken_ && secs >= 1 && fi.exists() && fi.size() >= kMinBytes) return Draft{*p, wholeSeconds(secs), pack(peaks_)};
  platform::TempFiles::remove(*p);
  return std::nullopt;
}

std::optional<VoiceRecorder::Rec> VoiceRecorder::finish() {
  const double secs = (async::clock().nowMs() - t0_) / 1000.0;
  auto p = take();
  if (!p) return std::nullopt;
  std::optional<Rec> out;
  if (!broken_ && secs >= 1) {
    QFile f(*p);
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray b = f.readAll();
      if (b.size() >= kMinBytes) out = Rec{b, wholeSeconds(secs), pack(peaks_)};
    }
  }
  // The file goes whether or not the note was long enough, since the bytes are already in memory.
  platform::TempFiles::remove(*p);
  return out;
}

void VoiceRecorder::sample() {
  if (in_) peaks_.push_back(level(in_->averagePowerDb()));
}

float VoiceRecorder::level(float db) {
  if (db <= -80.0f) return 0.0f;
  // Decibels become a linear amplitude with a 3.2 gain, capped at 1: -20 dB gives 0.1 × 3.2 =
  // 0.32.
  return std::min(std::pow(10.0f, db / 20.0f) * 3.2f, 1.0f);
}

// Rounds to the nearest second: 1.4 gives 1 and 2.5 gives 3.
qint64 VoiceRecorder::wholeSeconds(double secs) { return std::max<qint64>(1, std::llround(secs)); }

QString VoiceRecorder::pack(const QList<float>& levels) {
  const qsizetype n = levels.size();
  if (n == 0) return {};
  QString out;
  out.reserve(40);
  for (qsizetype i = 0; i < 40; ++i) {
    const qsizetype lo = i * n / 40, hi = (i + 1) * n / 40;
    // Each slot reads at least one level. With 10 levels each is repeated in four slots; with 100,
    // slot 1 takes the largest of levels 2 to 4.
    const qsizetype end = std::min(std::max(lo + 1, hi), n);
    float m = 0.0f;
    for (qsizetype k = lo; k < end; ++k) m = std::max(m, levels[k]);
    // A level of 0.32 gives 11.2, rounds to 11 and is written 'b', the base-36 digit that
    // voiceBars reads back.
    const int v = std::min(int(std::round(35.0f * m)), 35);
    out += QChar(v < 10 ? '0' + v : 'a' + (v - 10));
  }
  return out;
}

}  // namespace media
