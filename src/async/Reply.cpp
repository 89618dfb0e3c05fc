/*
 * Bridges a network reply to a waiting coroutine: the reply's finish or destruction, whichever
 * comes first, queues a single resume, and cancelling the task aborts the reply.
 */
#include "async/Reply.h"

#include <QNetworkReply>

namespace async {

bool finished::await_ready() const { return !reply_ || reply_->isFinished(); }

void finished::start(Token tok, std::coroutine_handle<> h) {
  tok_ = tok;
  // Shared by both handlers, since a finished reply may be destroyed later and must not resume the
  // coroutine twice.
  auto settled = std::make_shared<bool>(false);
  QObject::connect(
      reply_, &QNetworkReply::finished, reply_,
      [settled, h] {
        if (*settled) return;
        *settled = true;
        post([h] { h.resume(); });
      },
      Qt::SingleShotConnection);
  // A reply destroyed before it finished must still wake the task.
  QObject::connect(reply_, &QObject::destroyed, [settled, h] {
    if (*settled) return;
    *settled = true;
    post([h] { h.resume(); });
  });
  QPointer<QNetworkReply> r(reply_);
  cancelId_ = tok->onCancel([r] {
    if (r && !r->isFinished()) r->abort();
  });
}

void finished::await_resume() {
  if (tok_) tok_->remove(cancelId_);
}

}  // namespace async
