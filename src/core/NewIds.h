#pragma once
// Settling a lost answer to a request that makes something new (an album, a
// story, a video) by what the service lists: the ids it listed before the
// first try are kept, and after a lost answer a listed id that was not among
// them, nor taken by an earlier settle, is the one made. Never a match by
// title or text: an older thing of the same name is not the new one.
#include <QSet>
#include <QString>
#include <optional>

namespace core {

struct NewIds {
  std::optional<QSet<QString>> before;  // as listed before the first try; none: not known
  QSet<QString> claimed;                // new ids earlier settles took
  QString found;                        // the id the last successful take found

  // The ids listed now (none: they could not be had): whether one of them
  // is new. It becomes `found` and is claimed.
  bool take(const std::optional<QSet<QString>>& now) {
    if (!now || !before) return false;
    for (const QString& id : *now) {
      if (before->contains(id) || claimed.contains(id)) continue;
      claimed.insert(id);
      found = id;
      return true;
    }
    return false;
  }
};

}  // namespace core
