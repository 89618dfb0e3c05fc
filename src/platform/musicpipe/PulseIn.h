#pragma once
// The microphone's record stream, straight on the sound server through
// libpulse with a connection of our own (the counterpart of PulseOut). One
// stream per recording: it is made when this is, and when the server goes
// away or the source is removed under it, the stream is lost for good and
// says so; a later recording makes a new connection, which finds a server
// that came back.
//
// The samples arrive on libpulse's own thread, with its lock held; code
// that reads what they feed takes the same lock (`locked`).
#include <QtGlobal>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;

namespace musicpipe {

class PulseIn {
 public:
  struct Events {
    // `n` mono float samples at the asked rate. Pulse thread, lock held.
    std::function<void(const float* samples, std::size_t n)> samples;
    // The stream was lost after it ran (the server went, the source went).
    // Pulse thread, lock held: hand it on, nothing more.
    std::function<void()> lost;
  };

  // Connects and opens the default source's stream, waiting a little for
  // both (a local socket answers at once). No server, or a stream the
  // server refuses, leaves it not running(). `name` is the stream's name in
  // the desktop's sound settings.
  PulseIn(Events ev, int rate, const char* name = "Голосовое");
  ~PulseIn();

  // The stream runs: it was made and nothing was lost since.
  bool running() const { return running_.load(); }
  // It ran and was lost.
  bool lost() const { return lost_.load(); }
  // Ends the stream; no sample comes after this returns.
  void stop();
  void locked(const std::function<void()>& fn);

  // Pulse thread.
  void contextState();
  void streamState();
  void read();

 private:
  void dropStream();
  void openStream();
  void fail();

  Events ev_;
  int rate_;
  std::string name_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* timer_ = nullptr;  // unused: shutDown takes one
  std::atomic<bool> running_{false};
  std::atomic<bool> lost_{false};
  bool settled_ = false;  // the stream ran or failed (pulse thread, lock)
};

}  // namespace musicpipe
