#pragma once
// The default output's volume through libpulse (PulseAudio, or PipeWire's
// PulseAudio service) on the library's own thread; changes come back to the
// main thread. Both connections here outlive a server that goes away and
// pick up again once it is back.
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "Cork.h"
#include "platform/SystemVolume.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_time_event;

namespace musicpipe {

// A connection of our own to the sound server, on libpulse's own thread,
// that finds the server again after it went away (tried every second, as
// the music's output does). Nothing of it blocks but start().
class PulseLink {
 public:
  struct Events {
    // Connected, first or again: subscribe and ask here. Pulse thread, lock held.
    std::function<void(pa_context*)> ready;
    // The connection broke (the server went). Pulse thread, lock held.
    std::function<void()> lost;
  };
  explicit PulseLink(Events ev);
  // Lets the context go before the loop that serves it.
  ~PulseLink();
  // Connects and waits up to `waitMs` for the first answer; whether the
  // server answered. Without one it keeps looking in the background.
  bool start(int waitMs);
  // Runs `fn` with the lock held and the context when connected (else null).
  void locked(const std::function<void(pa_context*)>& fn);
  bool inThread() const;

  // Pulse thread.
  void stateChanged();
  void retry();

 private:
  void connectNow();
  void scheduleRetry();
  Events ev_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
  pa_time_event* retry_ = nullptr;
  bool up_ = false;        // pulse thread, lock
  bool answered_ = false;  // the first attempt ended (pulse thread, lock)
};

class PulseVolume final : public QObject, public platform::SystemVolume {
 public:
  // None when no sound server answers within a short wait.
  static PulseVolume* make();
  ~PulseVolume() override;
  bool available() const override { return ready_.load(); }
  float volume() const override { return volume_.load(); }
  void set(float v) override;

  // From the pulse thread, lock held.
  void refresh(pa_context* c);
  void gotVolume(float v, const char* sink, unsigned channels);

 private:
  PulseVolume() = default;
  void lost();
  std::unique_ptr<PulseLink> link_;
  std::atomic<bool> ready_{false};
  bool everReady_ = false;  // pulse thread
  std::atomic<float> volume_{1};
  std::mutex m_;  // the default output's name and channels, from the pulse thread
  QByteArray sink_;
  unsigned channels_ = 2;
  std::atomic<float> setByUs_{-1};
};

// Whether the sound server holds our playback stream: our own connection
// watches the server's streams of this process (the output's stream is on a
// connection of its own) and reads a stream the server muted as held; that
// is how a program that outranks music (a call) takes the device. Nothing
// of it blocks: without a server it reports nothing until one answers.
class PulseCork final : public QObject, public CorkEvents {
 public:
  static std::unique_ptr<PulseCork> make();
  ~PulseCork() override;

  // From the pulse thread, lock held.
  void query(pa_context* c);
  void gotInput(bool ours, bool muted);
  void listed();

 private:
  PulseCork() = default;
  std::unique_ptr<PulseLink> link_;
  bool anyMuted_ = false;  // of the listing under way (pulse thread)
  bool held_ = false;      // last reported (pulse thread)
  int pending_ = 0;        // listings asked and not yet ended (pulse thread)
};

}  // namespace musicpipe
