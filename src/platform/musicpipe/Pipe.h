#pragma once
// The music output: one decoder thread per item (HttpSource → DecodeJob →
// ring) and one output thread with the sound server's stream (PulseOut) that
// pulls from the ring, runs the sample tap (equaliser, meter) and the
// player's own gain on each buffer. Where no sound server was ever there, a
// clock on the output thread takes the samples at the same pace, so
// playback (and its clock) goes on without sound; a server that goes away
// pauses the output and tells so, and one that comes back plays again.
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <memory>

#include "Cork.h"
#include "Decoder.h"
#include "platform/MusicOut.h"

namespace musicpipe {

class OutputWorker;

class Pipe final : public QObject, public platform::MusicOut {
 public:
  explicit Pipe(platform::SampleTap* tap);
  ~Pipe() override;

  void load(const QNetworkRequest& req) override;
  void clear() override;
  bool hasItem() const override { return bool(item_); }
  void play() override;
  void pause() override;
  void seek(double secs, std::function<void()> done) override;
  double position() const override;
  double duration() const override { return duration_; }
  Status status() const override { return status_; }
  void setVolume(float v) override;

  struct Item;
  // From the threads: events for item `gen`, run on the main thread.
  void post(quint64 gen, std::function<void(Pipe&)> fn);
  void postAny(std::function<void(Pipe&)> fn);
  // From the output thread: the sound server went, or came back.
  void outputLost();
  void serverBack();
  quint64 gen() const { return gen_; }
  void setStatus(Status s);
  // Follows whether the sound server holds our stream (see Cork.h).
  void setCork(std::unique_ptr<CorkEvents> cork);

 private:
  void stopItem();
  void pauseOutput();

  platform::SampleTap* tap_;
  QThread outThread_;
  OutputWorker* worker_ = nullptr;  // lives on outThread_
  std::shared_ptr<Item> item_;
  quint64 gen_ = 0;
  double duration_ = 0;
  Status status_ = Status::Paused;
  bool wantPlay_ = false;  // play was asked for and not undone by a pause
  bool lost_ = false;      // the server went and has not come back
  std::function<void()> seekDone_;
  std::unique_ptr<CorkEvents> cork_;
  CorkFollow corkFollow_;
};

}  // namespace musicpipe
