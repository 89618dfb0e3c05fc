#pragma once
// A scripted transport for tests: answers come from a handler (or a queue),
// every request is recorded, and an answer can be held back on the clock so
// that cancellation and time-outs can be exercised.
#include <algorithm>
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
  // Sends a request body in this many even parts, each told to the request's
  // onSent after its share of the delay (0: the body goes out untold).
  void setSendSteps(int n) { sendSteps_ = std::max(0, n); }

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
    const int steps = req.onSent && !req.body.isEmpty() ? sendSteps_ : 0;
    for (int i = 1; i <= steps; ++i) {
      if (delayMs_ > 0) {
        bool ok = co_await async::sleep(delayMs_ / steps);
        if (!ok) co_return HttpResponse::lost("aborted");
      } else {
        co_await async::yield();
      }
      req.onSent(req.body.size() * i / steps, req.body.size());
    }
    if (steps > 0) co_return res;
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
  int sendSteps_ = 0;
};

}  // namespace core
