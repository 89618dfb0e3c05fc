/*
 * Loads a voice note, plays it and publishes its id and progress to the hub. A toggle stops the
 * current note and spawns load, which waits for bytes and decoding, then starts the sound and a
 * repeating tick. Stopping raises a generation number that load and the posted end handlers
 * compare with their own, so late results of an earlier note change nothing.
 */
#include "media/VoicePlayer.h"

#include <QUrl>

#include "async/Clock.h"
#include "async/Executor.h"
#include "core/Net.h"
#include "core/Pct.h"
#include "platform/Latch.h"

namespace media {

namespace {
constexpr qint64 kTickMs = 80;
const QString kFailed = QStringLiteral("Не получилось проиграть запись");
}  // namespace

VoiceHub::VoiceHub(core::Net& net) : player_(std::make_unique<AudioPlayer>(*this, net)) {}
// The player refers to the hub, so it is destroyed while the hub's published fields still exist.
VoiceHub::~VoiceHub() { player_.reset(); }

void VoiceHub::toggle(const QString& id, std::function<void(const QString&)> say, AudioOutMake out) {
  player_->toggle(id, std::move(say), std::move(out));
}

void VoiceHub::stop() { player_->stop(); }

QStringList AudioPlayer::paths(const QString& id) {
  // An id from the server is data, not a path: "a/../b" or "x?y" must not
  // change which resource is asked for.
  const QString enc = core::pathPart(id);
  // No addresses means load finds nothing to try and reports the usual failure.
  if (enc.isEmpty()) return {};
  return {QStringLiteral("/api/mod/voice/") + enc, QStringLiteral("/api/mod/voice/") + enc + QStringLiteral("?fmt=m4a")};
}

void AudioPlayer::toggle(const QString& id, std::function<void(const QString&)> say, AudioOutMake out) {
  VoiceHub& hub = hub_;
  // The id is published from the start of loading, so a second tap also cancels a note that is not
  // yet heard.
  if (!hub.playingId().isEmpty() && hub.playingId() == id) {
    stop();
    return;
  }
  // Has to come before the id is set, since stop() clears it, and before gen_ is captured below,
  // since stop() raises it.
  stop();
  hub.playingId.set(id);
  if (!out) {
    hub.playingId.set(QString());
    return;
  }
  task_.emplace(async::spawn([this, id, gen = gen_, say = std::move(say), out = std::move(out)]() { return load(id, gen, say, out); }));
}

AudioPlayer::~AudioPlayer() { silence(); }

void AudioPlayer::silence() {
  // Raised first, so anything still waiting under the old number sees that it is out of date.
  ++gen_;
  task_.reset();
  if (timer_) async::clock().unschedule(std::exchange(timer_, 0));
  if (auto out = std::move(out_)) {
    out->onEnded = nullptr;
    out->stop();
  }
}

void AudioPlayer::stop() {
  silence();
  hub_.playingId.set(QString());
  hub_.progress.set(0.0);
}

// Tries each address in turn until one yields bytes that decode. The arguments are taken by value
// because they must last across the waits.
async::Task<void> AudioPlayer::load(QString id, quint64 gen, std::function<void(const QString&)> say, AudioOutMake make) {
  std::unique_ptr<platform::AudioOut> out;
  for (const QString& path : paths(id)) {
    QByteArray bytes = cache_.value(path);
    if (bytes.isEmpty()) {
      auto got = co_await net_.bytes(path, core::Net::Download::Voice);
      // Each wait may let a stop or another toggle in, so the generation is compared again before
      // any result is used.
      if (gen != gen_) co_return;
      bytes = got.value_or(QByteArray());
    }
    if (bytes.isEmpty()) continue;
    auto candidate = make();
    // The latch turns the decoder's callback into something the coroutine can wait for.
    platform::Latch<bool> decoded;
    candidate->open(bytes, [decoded](bool ok) { decoded.set(ok); });
    const std::optional<bool> ok = co_await decoded;
    if (gen != gen_) co_return;
    if (ok.value_or(false)) {
      // Only bytes that decoded are kept, so a bad download is fetched again next time.
      cache_.insert(path, bytes);
      out = std::move(candidate);
      break;
    }
  }
  if (gen != gen_) co_return;
  if (!out) {
    hub_.playingId.set(QString());
    if (say) say(kFailed);
    co_return;
  }
  out_ = std::move(out);
  // The end is handled on a later turn: the player object that reports it
  // is the one stop() destroys.
  out_->onEnded = [this, gen, life = std::weak_ptr<int>(life_)] {
    async::post([this, gen, life] {
      if (!life.expired() && gen == gen_) stop();
    });
  };
  // The sound broke off (the sound server went away): the note stops and
  // the user hears why; a later tap tries again.
  out_->onBroken = [this, gen, say, life = std::weak_ptr<int>(life_)] {
    async::post([this, gen, say, life] {
      if (life.expired() || gen != gen_) return;
      stop();
      if (say) say(kFailed);
    });
  };
  out_->play();
  timer_ = async::clock().schedule(kTickMs, [this] { tick(); });
}

void AudioPlayer::tick() {
  timer_ = 0;
  if (!out_) return;
  const double d = out_->duration();
  // An unknown length publishes 0, and a position past the end is held at 1.
  hub_.progress.set(d > 0 ? std::clamp(out_->position() / d, 0.0, 1.0) : 0.0);
  timer_ = async::clock().schedule(kTickMs, [this] { tick(); });
}

}  // namespace media
