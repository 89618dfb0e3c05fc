#pragma once
// The one music player of the process: the queue, the current track through
// the audio output, the playback clock, listen / skip / rating reports, the
// personal wave that tops itself up, the now-playing information and remote
// controls, and the cover with its colours.
//
// The application makes one and hands it to every music screen; tests make
// their own with a fake output. Everything runs on the main thread.
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "async/Store.h"
#include "async/Task.h"
#include "music/MPalette.h"
#include "music/MusicModels.h"
#include "platform/MusicOut.h"
#include "platform/NowPlaying.h"

namespace async {
class Bus;
}
namespace core {
class AppVm;
class Net;
}

namespace music {

// Ticks change only the clock: views that show time observe it, views of
// the queue do not repaint four times a second.
class MusicClock : public async::Store {
 public:
  async::Published<double> elapsed{this, 0};
  async::Published<double> duration{this, 0};
  double progress() const;
};

class MusicPlayer : public async::Store {
 public:
  // The clock ticks this often while the output's time moves.
  static constexpr qint64 kTickMs = 250;
  // Failures in a row after which the player stops moving on by itself.
  static constexpr int kMaxFailRun = 4;
  // How long a track's first announcement to the desktop waits for a cover
  // that is not at hand.
  static constexpr qint64 kCoverWaitMs = 250;

  // `out` plays the audio (required); `now` shows the now-playing
  // information and takes remote commands (may be null, or come later).
  // Tracks, covers and reports go through `net`; changes to what the
  // library holds are told on `bus` (musicChanged). Both outlive the player.
  MusicPlayer(core::Net& net, async::Bus& bus, std::unique_ptr<platform::MusicOut> out,
              std::unique_ptr<platform::NowPlaying> now = nullptr);
  ~MusicPlayer() override;

  async::Published<QList<MTrack>> queue{this};
  async::Published<int> index{this, -1};
  async::Published<QString> label{this};
  async::Published<bool> isPlaying{this, false};
  async::Published<bool> showFull{this, false};
  async::Published<MColors> colors{this, MPalette::fallback(QStringLiteral("0"))};
  async::Published<std::optional<QString>> openArtistKey{this};

  MusicClock clock;
  // The level meter, reset for every track (not owned; may be null).
  class MBeat* beat = nullptr;
  QString ctx;
  QImage art;

  // The view model for toasts and the rating; every screen sets it before
  // play(). Not owned: whoever sets it clears it before the view model goes.
  void setVm(core::AppVm* vm) { vm_ = vm; }
  core::AppVm* vm() const { return vm_; }

  // Installs the now-playing information and remote controls (the app makes
  // them on the first play).
  void setNowPlaying(std::unique_ptr<platform::NowPlaying> now);
  // Called once, before the first track loads (the app makes the desktop's
  // now-playing service here, so nothing of it runs before music does).
  std::function<void(MusicPlayer&)> onFirstPlay;

  std::optional<MTrack> current() const;

  void play(QList<MTrack> q, int i, const QString& ctx, const QString& label);
  void jump(int i);
  void next(bool user);
  void prev();
  void toggle();
  void seek(double fraction);
  void stopAll();
  void rate(const QString& act);
  void apply(const MTrack& t);
  // Takes the first entry with this id out of the queue.
  void drop(const QString& id);
  // Takes the entry at queue position i out: the next one plays when it was
  // the current one, and the player stops when the queue empties.
  void dropAt(int i);
  // Moves the entry at `from` so that it stands at `to`; the current track
  // keeps playing where it is, and a wave that is left short tops itself up.
  void move(int from, int to);
  // The player's own gain (used where the system volume cannot be reached).
  void setVolume(float v);

  // Internal steps, public for the tests that pin their rules.
  void load();
  void tick(double seconds);
  async::Task<void> refill();
  bool refilling() const { return refilling_; }
  bool counted() const { return counted_; }
  int failRun() const { return failRun_; }
  platform::MusicOut& out() { return *out_; }
  platform::NowPlaying* nowPlaying() { return now_.get(); }
  void updateNowPlaying();

 private:
  void sendSkipIfNeeded();
  void report(const QString& act, const QString& id);
  void loadCover(const MTrack& t);
  // Takes img as the cover of t (whole: the decode itself, not a copy the
  // screens made at a row's size).
  void showCover(const MTrack& t, const QImage& img, bool whole);
  void endCoverWait();
  // Moves the output to `secs`; the desktop hears of the jump once it is done.
  void seekTo(double secs);
  void statusChanged();
  void failed();
  void resume();
  void ticking(bool on);
  void interruption(bool began, bool shouldResume);
  void wireRemote();
  void topUpIfShort();

  core::Net& net_;
  async::Bus& bus_;
  std::unique_ptr<platform::MusicOut> out_;
  std::unique_ptr<platform::NowPlaying> now_;
  core::AppVm* vm_ = nullptr;
  bool counted_ = false;
  bool skipped_ = false;
  bool refilling_ = false;
  bool started_ = false;
  bool rating_ = false;      // a like or dislike is on its way
  bool loading_ = false;     // a load swaps the output's item: its status in between is no news
  bool itemFailed_ = false;  // the current item failed and rests: play fetches it again
  bool shownPlaying_ = false;// what the desktop is told: playing from the first sound until a pause
  quint64 seeks_ = 0;        // seeks done, for the desktop's one notice per seek
  quint64 coverWait_ = 0;    // the clock's timer while a track's first announcement waits for its cover
  QString artOf_;            // the cover path `art` shows; empty: none
  bool artWhole_ = false;    // `art` is that cover's decode, not a smaller copy
  float volume_ = 1;
  int failRun_ = 0;       // failures in a row, without a track that played
  quint64 tickTimer_ = 0; // 0: not ticking
  quint64 failTimer_ = 0; // the delayed move past a failed track
  async::Handle coverTask_, nextTask_, rateTask_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace music
