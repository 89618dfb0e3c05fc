#pragma once
// The comments of one short video: the sheet lists them, takes a new one
// and reports the count to the feed; a row shows one comment with its
// author, its own like and, where allowed, its delete.
#include <functional>

#include "stories/VorraModels.h"
#include "ui/Ui.h"

namespace stories {

struct VorraCommentRow {
  qint64 aid = 0;
  core::Rec c;
  std::function<void(QString)> onAuthor;
  std::function<void()> onChanged;

  struct State {
    LikeMark like;
    bool seeded = false;
  };
  ui::View body(ui::Ctx<State>& cx) const;
};

struct VorraCommentsSheet {
  qint64 aid = 0;
  std::function<void()> onClose;
  std::function<void(qint64)> onCount;
  std::function<void(QString)> onAuthor;

  struct State {
    QList<VorraComment> list;
    bool loading = true;
    QString text;
    bool busy = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace stories
