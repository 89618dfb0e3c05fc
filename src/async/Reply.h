#pragma once
// co_await finished(reply): waits for a QNetworkReply to finish. When the
// waiting task is cancelled the reply is aborted (it then finishes with
// QNetworkReply::OperationCanceledError). The reply stays owned by the caller.
#include <QPointer>
#include <coroutine>

#include "async/Task.h"

class QNetworkReply;

namespace async {

class finished {
 public:
  explicit finished(QNetworkReply* r) : reply_(r) {}

  bool await_ready() const;

  template <detail::HasToken P>
  void await_suspend(std::coroutine_handle<P> h) {
    start(h.promise().token(), h);
  }

  void await_resume();

 private:
  void start(Token tok, std::coroutine_handle<> h);

  QNetworkReply* reply_;
  Token tok_;
  int cancelId_ = 0;
};

}  // namespace async
