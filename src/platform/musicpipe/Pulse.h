#pragma once
// The default output's volume through libpulse (PulseAudio, or PipeWire's
// PulseAudio service) on the library's own thread; changes come back to the
// main thread.
#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>

#include "Cork.h"
#include "platform/SystemVolume.h"

struct pa_threaded_mainloop;
struct pa_context;

namespace musicpipe {

class PulseVolume final : public QObject, public platform::SystemVolume {
 public:
  // None when no sound server answers within a short wait.
  static PulseVolume* make();
  ~PulseVolume() override;
  bool available() const override { return ready_.load(); }
  float volume() const override { return volume_.load(); }
  void set(float v) override;

  // From the pulse thread.
  void refresh();
  void gotVolume(float v, const char* sink, unsigned channels);

 private:
  PulseVolume() = default;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
  std::atomic<bool> ready_{false};
  std::atomic<float> volume_{1};
  std::mutex m_;  // the default output's name and channels, from the pulse thread
  QByteArray sink_;
  unsigned channels_ = 2;
  std::atomic<float> setByUs_{-1};
};

// Whether the sound server holds our playback stream: our own connection
// watches the server's streams of this process (the output's stream belongs
// to Qt's connection) and reads a stream the server muted as held; that is
// how a program that outranks music (a call) takes the device. Nothing of
// it blocks: without a server it simply never reports.
class PulseCork final : public QObject, public CorkEvents {
 public:
  static std::unique_ptr<PulseCork> make();
  ~PulseCork() override;

  // From the pulse thread.
  void query();
  void gotInput(bool ours, bool muted);
  void listed();

 private:
  PulseCork() = default;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
  bool anyMuted_ = false;  // of the listing under way (pulse thread)
  bool held_ = false;      // last reported (pulse thread)
  int pending_ = 0;        // listings asked and not yet ended (pulse thread)
};

}  // namespace musicpipe
