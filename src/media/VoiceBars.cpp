/*
 * Draws the waveform and the two bars for recording and previewing a voice note. RecBar runs a
 * repeating task that samples the recorder, updates the clock and ends the recording on a lost
 * microphone or at the time limit. DraftBar keeps a DraftPlayer in its state, so the player
 * survives redraws; the player's timer updates progress and calls changed, which makes the bar
 * draw again. Leaving, deleting or sending stops the player first.
 */
#include "media/VoiceBars.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "async/Clock.h"
#include "core/Palette.h"
#include "media/Players.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"
#include "shell/Registry.h"

namespace media {

using namespace ui;
namespace P = core::P;

// ---- Waveform and clock ---------------------------------------------------------

QList<double> voiceBars(const QString& pk) {
  QList<double> out;
  // A string of 7 characters or fewer, the empty one included, is not read as peaks: it gives 40
  // equal bars of 0.35.
  if (pk.size() <= 7) {
    out.fill(0.35, 40);
    return out;
  }
  out.reserve(pk.size());
  for (QChar ch : pk) {
    bool ok = false;
    // Each character is one base-36 digit, so 'z' is 35 and gives 1.0, and 'b' is 11 and gives
    // about 0.31. '0' is raised to 0.08 to stay visible, and an unreadable character counts as 4.
    int v = QString(ch).toInt(&ok, 36);
    if (!ok || v < 0) v = 4;
    out.push_back(std::clamp(v / 35.0, 0.08, 1.0));
  }
  return out;
}

void paintBars(QPainter& p, double w, double h, const QList<double>& fr, double shown, QColor played, QColor idle) {
  const int n = int(fr.size());
  // Returning here also keeps the slot width from dividing by zero.
  if (n == 0) return;
  // The bar takes 62% of its slot and the rest is the gap: 40 bars over 200 points get 5-point
  // slots and bars 3.1 wide.
  const double slot = w / n, bw = slot * 0.62;
  p.setPen(Qt::NoPen);
  for (int i = 0; i < n; ++i) {
    // Quiet bars keep a height of 3 points.
    const double bh = std::max(h * fr[i], 3.0);
    QPainterPath path;
    path.addRoundedRect(QRectF(slot * i, (h - bh) / 2, bw, bh), bw / 2, bw / 2);
    // A bar changes colour only once its whole slot has been played: with 40 bars and shown at
    // 0.5, bars 0 to 19 are in the played colour.
    p.fillPath(path, double(i + 1) / n <= shown ? played : idle);
  }
}

QString clockText(qint64 seconds) {
  // Integer division as the format asks; a negative duration from the server
  // reads as 0 rather than "-1:-05".
  const qint64 s = std::max<qint64>(seconds, 0);
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

namespace {

View sendFace(std::function<void()> tap) {
  return Button(View(shell::Ico{"sendf", 22, QColor(Qt::white)}).frame(46, 46).background(Circle().fill(P::blue())),
                std::move(tap));
}

}  // namespace

// ---- RecBar -------------------------------------------------------------------

View RecBar::body(Cx& cx) const {
  // Copied into locals because the task below runs on after body returns and must not reach back
  // into this RecBar.
  auto r = this->r;
  auto send = onSend;
  auto lost = onLost;
  // Ten readings a second; at two minutes the note goes by itself, once.
  cx.task(0, [cx, r, send, lost]() -> async::Task<void> {
    for (;;) {
      // Checked before each wait, so a cancelled task stops without another reading.
      if (co_await async::cancelled()) co_return;
      co_await async::sleep(100);
      // Tested before sampling, so a lost microphone adds no further level and the time limit can
      // no longer send the note.
      if (r && r->lost()) {
        if (lost) lost();
        co_return;
      }
      if (r) r->sample();
      // The time comes from the clock and the recorder's start, not from counting rounds, so late
      // wake-ups do not make it lag.
      const qint64 sec = r ? (async::clock().nowMs() - r->t0()) / 1000 : 0;
      cx.set(&State::sec, sec);
      // Leaving the loop after the call is what keeps the note from being sent again on the next
      // round.
      if (sec >= 120) {
        if (send) send();
        co_return;
      }
    }
  });
  std::vector<View> pill{
      Circle().fill(P::red()).frame(10, 10),
      Text(clockText(cx->sec)).font(Font::system(17, Weight::Semibold)).foreground(P::text()),
      Spacer(),
      Button(Text(QStringLiteral("Отмена"))
                 .font(Font::system(15, Weight::Semibold))
                 .foreground(P::muted())
                 .padding(8),
             onCancel),
  };
  if (onStop)
    pill.push_back(Button(View(RoundedRectangle(3).fill(P::red()).frame(13, 13))
                              .frame(34, 34)
                              .background(Circle().fill(withAlpha(P::red(), 0.2))),
                          onStop));
  // Return sends the note, Esc throws it away (before the conversation closes).
  auto cancel = onCancel;
  return HStack({.spacing = 8},
                {
                    HStack({.spacing = 10}, std::move(pill))
                        .padding(Insets{0, 16, 0, 16})
                        .frame({.minHeight = 46})
                        .background(Capsule().fill(P::pill())),
                    sendFace(onSend).defaultAction(),
                })
      .padding(Insets{8, 10, 8, 10})
      .onBack([cancel] {
        // The back action counts as handled only if there is a cancel handler to run.
        if (cancel) cancel();
        return bool(cancel);
      });
}

// ---- DraftPlayer ----------------------------------------------------------------

DraftPlayer::~DraftPlayer() { stop(); }

// The first call opens the file and plays once decoding succeeds; later calls switch between pause
// and play. A finished or stopped player is gone, so the next call starts from the beginning.
void DraftPlayer::toggle(const QString& path, const std::function<std::unique_ptr<platform::AudioOut>()>& make,
                         VoiceHub* voice) {
  if (!out_) {
    if (voice) voice->stop();  // a voice note playing in the conversation falls silent
    QFile f(path);
    // out_ is still empty here, so a file that cannot be opened leaves the next call free to try
    // again.
    if (!f.open(QIODevice::ReadOnly)) return;
    out_ = make();
    ready_ = false;
    out_->onEnded = [this] {
      // On a later turn: the player that reports the end is the one dropped.
      async::clock().schedule(0, [this] {
        stop();
        if (changed) changed();
      });
    };
    out_->open(f.readAll(), [this](bool ok) {
      if (!ok) {
        out_.reset();
        return;
      }
      ready_ = true;
      out_->play();
      playing = true;
      if (changed) changed();
      tick();
    });
    return;
  }
  // The player exists but its bytes are still being decoded, so extra taps neither open it twice
  // nor play too early.
  if (!ready_) return;
  if (playing) {
    out_->pause();
    playing = false;
    // The exchange zeroes timer_ along with the cancelling, so a spent id is not cancelled again
    // later.
    if (timer_) async::clock().unschedule(std::exchange(timer_, 0));
  } else {
    out_->play();
    playing = true;
    tick();
  }
  if (changed) changed();
}

void DraftPlayer::tick() {
  // Any pending timer is dropped first, so no more than one chain of ticks runs.
  if (timer_) async::clock().unschedule(std::exchange(timer_, 0));
  if (!out_ || !playing) return;
  const double d = out_->duration();
  // While the length is unknown, progress keeps its last value.
  if (d > 0) progress = std::clamp(out_->position() / d, 0.0, 1.0);
  if (changed) changed();
  timer_ = async::clock().schedule(60, [this] {
    // This timer has already fired, so its id is forgotten before tick would try to cancel it.
    timer_ = 0;
    tick();
  });
}

// Returns the player to its idle state and may be called when already idle. It does not call
// changed, so a caller that needs a redraw has to ask for it.
void DraftPlayer::stop() {
  if (timer_) async::clock().unschedule(std::exchange(timer_, 0));
  if (auto o = std::move(out_)) {
    // The end handler is removed before stopping, so stopping cannot come back in through it.
    o->onEnded = nullptr;
    o->stop();
  }
  ready_ = false;
  playing = false;
  progress = 0;
}

// ---- DraftBar -------------------------------------------------------------------

View DraftBar::body(Cx& cx) const {
  auto pl = cx->pl;
  // Nothing reads the counter for its value: changing the state is what gets the bar drawn with
  // the new playing and progress.
  pl->changed = [cx] { cx.set(&State::tick, cx->tick + 1); };
  const bool playing = pl->playing;
  const double shown = pl->progress;
  // Elapsed seconds while playing, the full length otherwise, paused included: half of a 9-second
  // draft shows 4.
  const qint64 secs = playing ? qint64(shown * double(d.dur)) : d.dur;
  const QList<double> fr = voiceBars(d.peaks);
  View wave = Canvas([fr, shown](QPainter& p, Size s) {
                paintBars(p, s.w, s.h, fr, shown, P::sky(), QColor(142, 142, 147, 85));
              }).frame({.maxWidth = inf, .height = 26});
  auto del = onDelete;
  auto send = onSend;
  const QString path = d.path;
  return HStack({.spacing = 8},
                {
                    Button(View(shell::Ico{"trash", 22, P::red()}).frame(46, 46).background(Circle().fill(P::pill())),
                           [pl, del] {
                             // The sound ends before the callback runs, so onDelete does not act
                             // on a draft that is still playing.
                             pl->stop();
                             if (del) del();
                           }),
                    HStack({.spacing = 10},
                           {
                               Button(View(shell::Ico{playing ? "pause" : "play", 18, QColor(Qt::white)})
                                          .frame(36, 36)
                                          .background(Circle().fill(P::blue())),
                                      [pl, path, out = shell::registry(cx).services.audioOut, ps = players(cx)] {
                                        // The conversation's player is passed along to be
                                        // silenced; without one in the environment, null skips
                                        // that step.
                                        pl->toggle(path, out, ps ? &ps->voice : nullptr);
                                      }),
                               wave,
                               Text(clockText(secs)).font(Font::system(15, Weight::Semibold)).foreground(P::text()),
                           })
                        .padding(Insets{0, 6, 0, 6})
                        .frame({.minHeight = 46})
                        .background(Capsule().fill(P::pill())),
                    // Return sends the draft.
                    sendFace([pl, send] {
                      pl->stop();
                      if (send) send();
                    }).defaultAction(),
                })
      .padding(Insets{8, 10, 8, 10})
      .onDisappear([pl] { pl->stop(); });
}

}  // namespace media
