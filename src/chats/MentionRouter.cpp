/*
 * Stores one replaceable handler; open calls a copy, so it may replace itself.
 */
#include "chats/MentionRouter.h"

namespace chats::MentionRouter {
namespace {
Fn& hook() {
  static Fn f;
  return f;
}
}  // namespace
void setOpen(Fn fn) { hook() = std::move(fn); }
void open(const QString& handle) {
  if (auto f = hook()) f(handle);
}
}  // namespace chats::MentionRouter
