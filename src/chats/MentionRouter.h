#pragma once
// The process-wide mention hook: what a tap on an @handle in message text
// does. Starts as doing nothing; the tab shell and the conversation screen
// install theirs each time they show.
#include <QString>
#include <functional>

namespace chats::MentionRouter {
using Fn = std::function<void(const QString& handle)>;
void setOpen(Fn fn);
void open(const QString& handle);
}  // namespace chats::MentionRouter
