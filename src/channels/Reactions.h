#pragma once
// A post's reaction row (one chip per reaction with its count, the user's
// own highlighted, then the button that opens the picker) and the picker of
// the emoji a reader may put on a post.
#include <QList>
#include <QString>
#include <functional>

#include "channels/Records.h"
#include "core/Json.h"
#include "ui/View.h"

namespace channels {

// Short counts: 999, 1K, 1.3K, 10K, 2M.
QString compactCount(qint64 n);


struct ReactionRow {
  QList<RxChip> chips;  // rxChips() of the post
  std::function<void(const QString&)> onReact;
  std::function<void()> onAdd;  // opens the picker
  ui::View body() const;
};

struct ReactionPicker {
  std::function<void(const QString&)> onPick;
  ui::View body() const;
  static constexpr double kHeight = 250;
};

}  // namespace channels
