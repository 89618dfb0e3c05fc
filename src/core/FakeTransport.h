#pragma once
// A scripted transport for tests: answers come from a handler (or a queue),
// every request is recorded, and an answer can be held back on the clock so
// that cancellation and time-outs can be exercised.
#include <deque>
#include <functional>

#include "async/Clock.h"
#include "core/Transport.h"

namespace core {

class FakeTransport final : public Transport {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  // Answers every request through h (after queued answers are used up).
  void onRequest(Handler h) { handler_ = std::move(h); }
  // Queues one answer for the next request.
  void push(HttpResponse r) { queue_.push_back(std::move(r)); }
  // Holds each answer back for ms on the process clock before giving it.
  void setDelayMs(qint64 ms) { delayMs_ = ms; }

  const std::vector<HttpRequest>& requests() const { return requests_; }
  void clear() { requests_.clear(); }

  async::Task<HttpResponse> send(HttpRequest req) override {
    requests_.push_back(req);
    HttpResponse res;
    if (!queue_.empty()) {
      res = std::move(queue_.front());
      queue_.pop_front();
    } else if (handler_) {
      res = handler_(req);
    } else {
      res = HttpResponse::notSent("no answer scripted");
    }
    if (delayMs_ > 0) {
      bool ok = co_await async::sleep(delayMs_);
      if (!ok) co_return HttpResponse::lost("aborted");
    } else {
      co_await async::yield();
    }
    co_return res;
  }

 private:
  Handler handler_;
  std::deque<HttpResponse> queue_;
  std::vector<HttpRequest> requests_;
  qint64 delayMs_ = 0;
};

}  // namespace core
