#pragma once
// Photos and videos the user picks for a conversation: the picker the
// application installs (the desktop's file chooser; tests hand over files),
// and their preparation into uploads, in the least form the conversation
// needs until the media part of the app lands (photos downscaled to 1600
// pixels as JPEG, videos sent as picked).
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/AppVm.h"

namespace chats {

namespace Picker {
// Asks the user for at most `max` files and hands the chosen paths to
// `done`, at once or later; an empty list when the user cancelled.
using Fn = std::function<void(int max, std::function<void(QStringList)> done)>;
void install(Fn fn);
bool installed();
void pick(int max, std::function<void(QStringList)> done);
}  // namespace Picker

namespace MediaPrep {
// The uploads of the picked files in their order; every file that cannot be
// read is left out and told through `say`.
QList<core::Outgoing> prepare(const QStringList& paths, const std::function<void(const QString&)>& say);
// A photo's bytes as a JPEG of at most 1600 pixels on its long side.
std::optional<core::Outgoing> photo(const QByteArray& bytes);
}  // namespace MediaPrep

}  // namespace chats
