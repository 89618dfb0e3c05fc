#include "music/MusicPlayer.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "async/Bus.h"
#include "async/Clock.h"
#include "core/AppVm.h"
#include "core/Net.h"
#include "core/Pct.h"
#include "music/MEqualizer.h"
#include "music/MFrames.h"
#include "shell/ImgCache.h"
#include "shell/RemoteImage.h"

namespace music {

double MusicClock::progress() const {
  if (duration() <= 0) return 0;
  return std::clamp(elapsed() / duration(), 0.0, 1.0);
}

MusicPlayer::MusicPlayer(core::Net& net, async::Bus& bus, std::unique_ptr<platform::MusicOut> out,
                         std::unique_ptr<platform::NowPlaying> now)
    : net_(net), bus_(bus), out_(std::move(out)) {
  std::weak_ptr<bool> alive = alive_;
  out_->onStatus = [this, alive] {
    if (!alive.expired()) statusChanged();
  };
  out_->onEnded = [this, alive] {
    if (alive.expired()) return;
    next(false);
  };
  out_->onFailed = [this, alive](const QString&) {
    if (!alive.expired()) failed();
  };
  out_->onInterruption = [this, alive](bool began, bool resume) {
    if (!alive.expired()) interruption(began, resume);
  };
  // The sound server went away: the output paused itself and plays again by
  // itself once a server is back; until then the listener hears why.
  out_->onOutput = [this, alive](bool available) {
    if (!alive.expired() && !available && vm_) vm_->say(QStringLiteral("Не удалось воспроизвести трек"));
  };
  setNowPlaying(std::move(now));
}

MusicPlayer::~MusicPlayer() {
  *alive_ = false;
  alive_.reset();
  ticking(false);
  if (failTimer_) async::clock().unschedule(failTimer_);
  endCoverWait();
  out_->onStatus = nullptr;
  out_->onEnded = nullptr;
  out_->onFailed = nullptr;
  out_->onInterruption = nullptr;
  out_->onOutput = nullptr;
}

void MusicPlayer::setNowPlaying(std::unique_ptr<platform::NowPlaying> now) {
  now_ = std::move(now);
  if (now_) wireRemote();
}

std::optional<MTrack> MusicPlayer::current() const {
  const int i = index();
  if (i < 0 || i >= queue->size()) return std::nullopt;
  return queue->at(i);
}

void MusicPlayer::play(QList<MTrack> q, int i, const QString& c, const QString& l) {
  if (i < 0 || i >= q.size()) return;
  if (!started_) {
    started_ = true;
    if (onFirstPlay) onFirstPlay(*this);
  }
  failRun_ = 0;
  nextTask_.cancel();
  queue = std::move(q);
  index = i;
  ctx = c;
  label = l;
  load();
}

void MusicPlayer::load() {
  const auto t = current();
  if (!t) return;
  if (failTimer_) async::clock().unschedule(failTimer_), failTimer_ = 0;
  const auto path = filePath(t->id);
  const auto req = path ? net_.authedRequest(*path) : std::nullopt;
  if (!req) return;
  counted_ = false;
  skipped_ = false;
  itemFailed_ = false;
  clock.elapsed = 0;
  clock.duration = double(t->dur);
  // The same cover again (the track played again) stays as it is.
  if (t->cover().value_or(QString()) != artOf_ || artOf_.isEmpty()) {
    art = QImage();
    artOf_.clear();
    artWhole_ = false;
    colors = MPalette::fallback(t->id);
  }
  // The output passes through paused while it swaps items; between two
  // tracks the player (and the desktop) stays playing.
  loading_ = true;
  out_->load(req->request());
  if (beat) beat->reset();
  out_->play();
  loading_ = false;
  // A cover already at hand (the screens showed it) comes with the track's
  // first announcement: the desktop hears of the new track once, not
  // without its cover and at once again with it.
  loadCover(*t);
  statusChanged();
  updateNowPlaying();
  topUpIfShort();
}

void MusicPlayer::topUpIfShort() {
  if (ctx != QLatin1String("wave") || index() < 0 || queue->size() - index() >= 4) return;
  // Left to run on its own: a later load must not cut a top-up short
  // (it would find one under way and ask for none itself).
  std::weak_ptr<bool> alive = alive_;
  async::spawn([this, alive]() -> async::Task<void> {
    if (alive.expired()) co_return;
    co_await refill();
  });
}

void MusicPlayer::ticking(bool on) {
  if (!on) {
    if (tickTimer_) frames::cancel(tickTimer_);
    tickTimer_ = 0;
    return;
  }
  if (tickTimer_) return;
  std::weak_ptr<bool> alive = alive_;
  auto step = std::make_shared<std::function<void()>>();
  *step = [this, alive, w = std::weak_ptr<std::function<void()>>(step)] {
    if (alive.expired()) return;
    tickTimer_ = 0;
    if (!out_->hasItem() || out_->status() == platform::MusicOut::Status::Paused) return;
    tick(out_->position());
    if (auto s = w.lock(); s && !tickTimer_) tickTimer_ = frames::at(kTickMs, [s] { (*s)(); });
  };
  // On the quarter seconds of the process clock: the frames of the
  // animations shown with the time fall there too (MFrames.h).
  tickTimer_ = frames::at(kTickMs, [step] { (*step)(); });
}

void MusicPlayer::tick(double seconds) {
  if (!std::isfinite(seconds)) return;
  const auto t = current();
  if (!t) return;
  clock.elapsed = seconds;
  const double d = out_->hasItem() ? out_->duration() : 0;
  if (std::isfinite(d) && d > 0 && std::abs(d - clock.duration()) > 0.5) clock.duration = d;
  // A track that is heard for a while breaks a run of failures.
  if (seconds >= 2 && out_->status() == platform::MusicOut::Status::Playing) failRun_ = 0;
  if (!counted_ && clock.duration() > 0 && seconds >= std::min(clock.duration() * 0.5, 30.0)) {
    counted_ = true;
    report(QStringLiteral("play"), t->id);
  }
}

void MusicPlayer::report(const QString& act, const QString& id) {
  async::spawn([net = &net_, act, id]() -> async::Task<void> {
    try {
      co_await net->call(QStringLiteral("/api/mod/music/act"), QJsonObject{{"act", act}, {"id", id}});
    } catch (...) {
      // Reports are not worth a word to the user.
    }
  });
}

void MusicPlayer::sendSkipIfNeeded() {
  const auto t = current();
  if (!t) return;
  if (!counted_ && !skipped_ && clock.elapsed() < 25) {
    skipped_ = true;
    report(QStringLiteral("skip"), t->id);
  }
}

void MusicPlayer::jump(int i) {
  if (i < 0 || i >= queue->size()) return;
  sendSkipIfNeeded();
  failRun_ = 0;
  nextTask_.cancel();
  index = i;
  load();
}

void MusicPlayer::next(bool user) {
  if (user) {
    sendSkipIfNeeded();
    failRun_ = 0;
  }
  if (index() < queue->size() - 1) {
    index = index() + 1;
    load();
    return;
  }
  if (ctx != QLatin1String("wave")) {
    out_->pause();
    // Resting at the start is a jump like any seek: the desktop is told
    // where the player now stands, not left at the old place until play.
    seekTo(0);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  nextTask_ = async::spawn([this, alive]() -> async::Task<void> {
    co_await refill();
    if (alive.expired()) co_return;
    if (index() < queue->size() - 1) {
      index = index() + 1;
      load();
    } else {
      out_->pause();
    }
  });
}

void MusicPlayer::prev() {
  if (clock.elapsed() > 3) {
    seek(0);
  } else if (index() > 0) {
    index = index() - 1;
    load();
  } else {
    seek(0);
  }
}

void MusicPlayer::toggle() {
  if (!current()) return;
  if (out_->status() != platform::MusicOut::Status::Paused)
    out_->pause();
  else
    resume();
}

void MusicPlayer::resume() {
  if (!current()) return;
  // Resting on a failed track: play means try again, from the fetch on (a
  // failure again moves on as any failure does).
  if (itemFailed_ || !out_->hasItem()) {
    failRun_ = 0;
    load();
    return;
  }
  out_->play();
}

void MusicPlayer::seek(double fraction) {
  if (clock.duration() <= 0) return;
  const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  seekTo(clock.duration() * f);
}

void MusicPlayer::seekTo(double secs) {
  std::weak_ptr<bool> alive = alive_;
  out_->seek(secs, [this, alive] {
    if (alive.expired()) return;
    if (out_->hasItem()) tick(out_->position());
    ++seeks_;
    updateNowPlaying();
  });
  clock.elapsed = secs;
}

void MusicPlayer::stopAll() {
  nextTask_.cancel();
  out_->pause();
  out_->clear();
  ticking(false);
  if (failTimer_) async::clock().unschedule(failTimer_), failTimer_ = 0;
  queue = QList<MTrack>{};
  index = -1;
  showFull = false;
  endCoverWait();
  if (now_) now_->set(std::nullopt);
}

async::Task<void> MusicPlayer::refill() {
  if (refilling_ || ctx != QLatin1String("wave")) co_return;
  refilling_ = true;
  std::weak_ptr<bool> alive = alive_;
  QStringList seen;
  const QList<MTrack>& q = queue();
  for (qsizetype i = std::max<qsizetype>(0, q.size() - 60); i < q.size(); ++i) seen << core::pct(q[i].id);
  std::optional<core::Rec> doc;
  try {
    doc = co_await net_.call(QStringLiteral("/api/mod/music/wave?n=12&seen=") + seen.join(u','));
  } catch (...) {
  }
  if (alive.expired()) co_return;
  if (doc) {
    QSet<QString> have;
    for (const MTrack& t : queue()) have.insert(t.id);
    QList<MTrack> add;
    for (MTrack& t : mList<MTrack>(*doc, u"items").value_or(QList<MTrack>()))
      if (!have.contains(t.id)) add.append(std::move(t));
    if (!add.isEmpty()) queue.mutate([&](QList<MTrack>& l) { l.append(add); });
  }
  refilling_ = false;
}

// The service flips a rating: a like of a liked track takes the like back,
// and the same for a dislike. The tap is sent once, the rating it asks for
// (from what the player shows) telling a like from taking it back, which
// send the same body; a lost answer is settled by the artist's page, which
// shows the track as the service holds it.
void MusicPlayer::rate(const QString& act) {
  const auto t = current();
  if (!t || !vm_) return;
  // One rating at a time: a tap meanwhile sends nothing, and never cancels
  // the one on its way, whose answer tells what the service did.
  if (rating_) return;
  const bool like = act == QLatin1String("like");
  const int wanted = like ? (t->me == 1 ? 0 : 1) : (t->me == -1 ? 0 : -1);
  rating_ = true;
  std::weak_ptr<bool> alive = alive_;
  rateTask_ = async::spawn([this, alive, vm = vm_, act, wanted, id = t->id, key = t->key]() -> async::Task<void> {
    const QString path = QStringLiteral("/api/mod/music/act");
    auto seen = std::make_shared<std::optional<MTrack>>();
    auto settle = [vm, id, key, wanted, seen]() -> async::Task<bool> {
      if (key.isEmpty()) co_return false;
      auto call = vm->call(QStringLiteral("/api/mod/music/artist?k=") + core::pct(key), std::nullopt,
                           [](const QString&) {});
      const std::optional<core::Rec> doc = co_await call;
      if (!doc) co_return false;
      for (const core::Rec& r : doc->arr(u"items"))
        if (r.str(u"id") == id) *seen = MTrack(r);
      co_return *seen && (*seen)->me == wanted;
    };
    auto call = vm->callOnce(path, QJsonObject{{"act", act}, {"id", id}}, nullptr, settle,
                             QStringLiteral("music/rate\n") + id, QString::number(wanted));
    const core::Once o = co_await call;
    if (alive.expired()) co_return;
    rating_ = false;
    std::optional<MTrack> fresh = *seen;
    if (const auto tr = o.rec ? o.rec->obj(u"track") : std::nullopt) fresh = MTrack(*tr);
    if (!fresh) co_return;
    apply(*fresh);
    const auto now = current();
    if (act == QLatin1String("dislike") && fresh->me == -1 && now && now->id == id) {
      // The dislike itself says the user left it: no skip report after it.
      skipped_ = true;
      if (vm_) vm_->say(QStringLiteral("Больше такое советовать не буду"));
      next(false);
    }
    // A like has no haptic on the desktop.
  });
}

void MusicPlayer::apply(const MTrack& t) {
  queue.mutate([&](QList<MTrack>& l) {
    for (MTrack& e : l) {
      if (e.id != t.id) continue;
      const int keep = e.reports;
      e = t;
      e.reports = keep;
    }
  });
  bus_.post(musicChanged);
}

void MusicPlayer::drop(const QString& id) {
  const QList<MTrack>& q = queue();
  const auto it = std::find_if(q.begin(), q.end(), [&](const MTrack& t) { return t.id == id; });
  if (it == q.end()) {
    bus_.post(musicChanged);
    return;
  }
  dropAt(int(it - q.begin()));
}

void MusicPlayer::dropAt(int i) {
  if (i < 0 || i >= queue->size()) return;
  const int c = index();
  queue.mutate([&](QList<MTrack>& l) { l.removeAt(i); });
  if (i < c) index = c - 1;
  if (i == c) {
    if (queue->isEmpty()) {
      stopAll();
    } else {
      // The one that moved up into the place plays; past the end, the new last.
      nextTask_.cancel();
      index = std::min(int(queue->size()) - 1, c);
      load();
    }
  } else {
    topUpIfShort();
  }
  bus_.post(musicChanged);
}

void MusicPlayer::move(int from, int to) {
  const int n = int(queue->size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  const int c = index();
  queue.mutate([&](QList<MTrack>& l) { l.move(from, to); });
  if (c == from)
    index = to;
  else if (from < c && to >= c)
    index = c - 1;
  else if (from > c && to <= c)
    index = c + 1;
  // Moving the current track further on leaves the wave less ahead of it.
  topUpIfShort();
}

void MusicPlayer::setVolume(float v) {
  volume_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
  out_->setVolume(volume_);
  updateNowPlaying();
}

void MusicPlayer::statusChanged() {
  if (loading_) return;
  const auto st = out_->status();
  const bool on = st != platform::MusicOut::Status::Paused;
  ticking(on);
  isPlaying = on;
  // The desktop hears of playing once sound comes out, and of a pause when
  // one comes; the wait between two tracks changes neither.
  if (st == platform::MusicOut::Status::Playing) shownPlaying_ = true;
  if (st == platform::MusicOut::Status::Paused) shownPlaying_ = false;
  updateNowPlaying();
}

void MusicPlayer::failed() {
  itemFailed_ = true;
  ++failRun_;
  if (vm_) vm_->say(QStringLiteral("Не удалось воспроизвести трек"));
  // Moving on at once would turn a dead connection (or a wave of broken
  // tracks) into a loop of requests: wait longer after each failure in a
  // row, and after a few rest on the failed track.
  if (failRun_ >= kMaxFailRun) {
    out_->pause();
    isPlaying = false;
    ticking(false);
    return;
  }
  const qint64 wait = 500LL << (failRun_ - 1);
  std::weak_ptr<bool> alive = alive_;
  if (failTimer_) async::clock().unschedule(failTimer_);
  failTimer_ = async::clock().schedule(wait, [this, alive] {
    if (alive.expired()) return;
    failTimer_ = 0;
    next(false);
  });
}

void MusicPlayer::interruption(bool began, bool shouldResume) {
  if (began) return;  // the output paused itself; isPlaying follows its status
  if (shouldResume && current()) out_->play();
}

void MusicPlayer::wireRemote() {
  std::weak_ptr<bool> alive = alive_;
  auto guard = [alive](auto fn) {
    return [alive, fn] {
      if (!alive.expired()) fn();
    };
  };
  now_->onPlay = guard([this] { resume(); });
  now_->onPause = guard([this] { out_->pause(); });
  now_->onToggle = guard([this] { toggle(); });
  now_->onNext = guard([this] { next(true); });
  now_->onPrev = guard([this] { prev(); });
  now_->onSetPosition = [this, alive](double secs) {
    if (alive.expired()) return false;
    if (!std::isfinite(secs)) return false;
    if (clock.duration() > 0) seek(secs / clock.duration());
    return true;
  };
  now_->onVolume = [this, alive](double v) {
    if (!alive.expired()) setVolume(float(v));
  };
}

void MusicPlayer::updateNowPlaying() {
  if (!now_ || coverWait_) return;
  const auto t = current();
  if (!t) return;
  platform::NowPlayingInfo info;
  info.id = t->id;
  info.title = t->title;
  info.artist = t->artist;
  info.album = label().isEmpty() ? QStringLiteral("Pelko Музыка") : label();
  info.duration = clock.duration();
  info.elapsed = clock.elapsed();
  // The position moves only while sound comes out.
  info.rate = out_->hasItem() && out_->status() == platform::MusicOut::Status::Playing ? 1.0 : 0.0;
  info.playing = shownPlaying_;
  info.seeks = seeks_;
  info.volume = volume_;
  info.art = art;
  now_->set(info);
}

void MusicPlayer::loadCover(const MTrack& t) {
  const auto path = t.cover();
  coverTask_.cancel();
  endCoverWait();
  if (!path) {
    showCover(t, QImage(), true);
    return;
  }
  if (*path == artOf_ && artWhole_) return;
  const QImage whole = shell::ImgCache::c().object(*path);
  if (!whole.isNull()) {
    // Known at once (the screens showed it): taken now, and told with the
    // track by load()'s own announcement.
    showCover(t, whole, true);
    return;
  }
  // A list shows its covers from copies at the size of its rows, and the
  // cache lets their decodes go: such a copy comes with the track's first
  // announcement, so the desktop hears of the track once, with its cover.
  // The decode, fetched, then takes its place without the track being told
  // again.
  if (*path != artOf_)
    if (const QImage shown = shell::RemoteImage::held(*path); !shown.isNull()) showCover(t, shown, false);
  std::weak_ptr<bool> alive = alive_;
  // Not at hand at all (a view may still show a decode the cache let go):
  // the track's first announcement waits a moment for the cover, so that a
  // cover that comes quickly comes with it; one that takes longer is told
  // when it comes.
  if (art.isNull())
    coverWait_ = async::clock().schedule(kCoverWaitMs, [this, alive] {
      if (alive.expired()) return;
      coverWait_ = 0;
      updateNowPlaying();
    });
  coverTask_ = async::spawn([this, alive, t, path = *path]() -> async::Task<void> {
    QImage img;
    auto bytes = co_await net_.bytes(path);
    if (bytes) {
      img = co_await shell::ImgCache::decodeAsync(*bytes, 800);
      if (!img.isNull()) shell::ImgCache::put(path, img);
    }
    if (alive.expired()) co_return;
    if (co_await async::cancelled()) co_return;
    const auto cur = current();
    if (!cur || cur->id != t.id) co_return;
    endCoverWait();
    if (!img.isNull()) showCover(t, img, true);
    updateNowPlaying();
  });
}

void MusicPlayer::endCoverWait() {
  if (coverWait_) async::clock().unschedule(coverWait_);
  coverWait_ = 0;
}

void MusicPlayer::showCover(const MTrack& t, const QImage& img, bool whole) {
  const QString of = img.isNull() ? QString() : t.cover().value_or(QString());
  // The colours come from the first picture of a cover: its decode after a
  // copy would only shift them a little, mid-track.
  if (!img.isNull() && of != artOf_) colors = MPalette::from(img, t.id);
  art = img;
  artOf_ = of;
  artWhole_ = whole && !img.isNull();
}

}  // namespace music
