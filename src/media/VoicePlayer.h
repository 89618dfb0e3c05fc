#pragma once
// The one voice-note player of the app: plays at most one note at a time,
// downloads its bytes once and keeps them in memory (never on disk), and
// publishes which note plays and how far through VoiceHub, which every
// voice bubble observes.
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

#include "async/Store.h"
#include "async/Task.h"
#include "platform/AudioOut.h"

namespace media {

// Makes a sound player (platform::Services::audioOut).
using AudioOutMake = std::function<std::unique_ptr<platform::AudioOut>()>;

// The process-wide voice-note player as the bubbles see it: the id of the
// note that is loading or playing (empty when idle) and how far it has got
// (0 to 1). AudioPlayer fills these.
class VoiceHub : public async::Store {
 public:
  static VoiceHub& shared();

  async::Published<QString> playingId{this};
  async::Published<double> progress{this};

  // Starts the note `id`, or stops it when it is the one loading or playing;
  // `say` gets a failure text for the user; `out` makes the sound's player
  // (the registry's services.audioOut).
  void toggle(const QString& id, std::function<void(const QString&)> say, AudioOutMake out);
};

class AudioPlayer {
 public:
  static AudioPlayer& shared();

  // Starts the note `id`, or stops it when it is the one loading or playing.
  void toggle(const QString& id, std::function<void(const QString&)> say, AudioOutMake out);
  // Stops whatever plays or loads; safe when idle.
  void stop();

  // The two addresses a note is asked for, its id percent-encoded.
  static QStringList paths(const QString& id);
  // Forgets the kept bytes (tests).
  static void clearCache();

 private:
  async::Task<void> load(QString id, quint64 gen, std::function<void(const QString&)> say, AudioOutMake make);
  void tick();
  quint64 gen_ = 0;  // bumped by stop(): a load of an older generation ends quietly
  std::unique_ptr<platform::AudioOut> out_;
  quint64 timer_ = 0;
  std::optional<async::Task<void>> task_;
};

}  // namespace media
