#pragma once
// The music's playback stream, straight on the sound server through libpulse
// with a connection of our own. The server may go away at any moment (it is
// restarted, killed, replaced) and come back later: the connection notices,
// says so, and keeps trying again in the background, so nothing of ours ever
// touches a stream of a server that is gone. (Qt Multimedia's sink did: after
// a lost server it crashed on the next start.)
//
// The samples are pulled on libpulse's own thread, with its lock held; code
// that changes what the pull reads takes the same lock (`locked`).
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;

namespace musicpipe {

class PulseOut {
 public:
  struct Events {
    // Fills up to `max` bytes of interleaved float stereo; returns how many
    // it filled (0: nothing more for now). Pulse thread, lock held.
    std::function<qint64(char* data, qint64 max)> pull;
    // The server answered (true) or the connection or stream was lost
    // (false): told on every change, and after a failed attempt asked for
    // by retryNow(). Pulse thread, lock held: hand it on, nothing more.
    std::function<void(bool up)> server;
    // Where the stream's latency goes, in frames: how much of what was
    // pulled is not heard yet (0 without a stream).
    std::atomic<qint64>* pending = nullptr;
    // What the desktop's sound settings call the stream, and what it plays
    // (a media role the server knows: "music", "video" …).
    const char* name = "Музыка";
    const char* role = "music";
  };

  // Connects and waits a little for the first answer (a local socket
  // answers at once); a server that is not there is looked for again every
  // second.
  explicit PulseOut(Events ev);
  ~PulseOut();

  bool up() const { return up_.load(); }
  // Whether a server answered at any time since this output was made.
  bool everUp() const { return everUp_.load(); }
  // From any one thread but the pulse thread:
  // Makes the stream when needed and lets it run; false without a server.
  bool play();
  void pause();
  // Drops the stream (a new item comes, or nothing plays).
  void drop();
  // Looks for the server at once instead of at the next second.
  void retryNow();
  void locked(const std::function<void()>& fn);

  // Pulse thread.
  void contextState();
  void streamState();
  void write(std::size_t bytes);
  void retry();
  void leavingState(pa_stream* s);

 private:
  void connectNow();
  void scheduleRetry(int ms);
  void dropStream();
  void cutLeaving();

  Events ev_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
  pa_stream* stream_ = nullptr;
  // Streams given up while the server was still making them: libpulse
  // refuses to disconnect those until the server has answered, so each is
  // cut once its answer comes (pulse thread, lock).
  std::vector<pa_stream*> leaving_;
  pa_time_event* retry_ = nullptr;
  std::atomic<bool> up_{false};
  std::atomic<bool> everUp_{false};
  bool answered_ = false;  // the first attempt ended (pulse thread, lock)
  bool tellFailure_ = false;  // an asked-for retry reports even without a change
};

}  // namespace musicpipe
