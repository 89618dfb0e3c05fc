#pragma once
// The voice-note player: plays at most one note at a time, downloads its
// bytes once and keeps them in memory (never on disk), and publishes which
// note plays and how far through VoiceHub, which every voice bubble observes.
// The app has one (media::Players, in the view environment).
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

#include "async/Store.h"
#include "async/Task.h"
#include "platform/AudioOut.h"

namespace core {
class Net;
}

namespace media {

// Makes a sound player (platform::Services::audioOut).
using AudioOutMake = std::function<std::unique_ptr<platform::AudioOut>()>;

class AudioPlayer;

// The voice-note player as the bubbles see it: the id of the note that is
// loading or playing (empty when idle) and how far it has got (0 to 1). Its
// AudioPlayer fills these.
class VoiceHub : public async::Store {
 public:
  // Notes are downloaded through `net`, which outlives the hub.
  explicit VoiceHub(core::Net& net);
  ~VoiceHub() override;

  async::Published<QString> playingId{this};
  async::Published<double> progress{this};

  // Starts the note `id`, or stops it when it is the one loading or playing;
  // `say` gets a failure text for the user; `out` makes the sound's player
  // (the registry's services.audioOut).
  void toggle(const QString& id, std::function<void(const QString&)> say, AudioOutMake out);
  // Stops whatever plays or loads; safe when idle.
  void stop();

 private:
  std::unique_ptr<AudioPlayer> player_;
};

// The playing itself, owned by a VoiceHub, which it keeps up to date.
class AudioPlayer {
 public:
  AudioPlayer(VoiceHub& hub, core::Net& net) : hub_(hub), net_(net) {}
  // Silences the note without reporting to the hub (which is going too).
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Starts the note `id`, or stops it when it is the one loading or playing.
  void toggle(const QString& id, std::function<void(const QString&)> say, AudioOutMake out);
  // Stops whatever plays or loads; safe when idle.
  void stop();

  // The two addresses a note is asked for, its id percent-encoded.
  static QStringList paths(const QString& id);

 private:
  VoiceHub& hub_;
  core::Net& net_;
  // Bytes that decoded, keyed by the address they came from.
  QHash<QString, QByteArray> cache_;
  async::Task<void> load(QString id, quint64 gen, std::function<void(const QString&)> say, AudioOutMake make);
  void tick();
  // Ends the load and the sound, leaving the hub as it is.
  void silence();
  quint64 gen_ = 0;  // bumped by stop(): a load of an older generation ends quietly
  std::unique_ptr<platform::AudioOut> out_;
  quint64 timer_ = 0;
  std::optional<async::Task<void>> task_;
  // Turns posted for later hold this weakly: they do nothing once it is gone.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace media
