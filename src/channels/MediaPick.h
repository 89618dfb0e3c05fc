#pragma once
// Picking photos and videos for a new post, and turning the picked files
// into uploads. The desktop asks through a file chooser program; tests
// install their own picker.
#include <QList>
#include <QStringList>
#include <functional>

#include "core/AppVm.h"

namespace channels {

// Asks the user for up to `max` files and hands their paths to `done`
// (an empty list when the user picked nothing).
using PickFn = std::function<void(int max, std::function<void(QStringList)> done)>;
void setPicker(PickFn fn);  // nullptr brings the desktop's back
const PickFn& picker();

// Photos are re-encoded as JPEG with their pixel size; MP4 videos go as
// they are. A file that cannot be read is skipped and `say` tells why.
QList<core::Outgoing> prepare(const QStringList& paths, const std::function<void(const QString&)>& say);

}  // namespace channels
