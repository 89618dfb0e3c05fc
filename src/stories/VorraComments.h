#pragma once
// The comments of one short video: the sheet lists them, takes a new one
// and reports the count to the feed; a row shows one comment with its
// author, its own like and, where allowed, its delete.
#include <functional>

#include "async/Task.h"
#include "stories/VorraModels.h"
#include "ui/Ui.h"

namespace core {
class AppVm;
}

namespace stories {

struct VorraCommentRow {
  qint64 aid = 0;
  VorraComment c;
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
    bool loaded = false;  // a list has come (maybe an empty one)
    // Why the list could not be loaded while none has come (shown with
    // another try, never as a post without comments); empty otherwise.
    QString failed;
    QString text;
    bool busy = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// What the comments do apart from drawing (VorraCommentsActions.cpp).
struct VorraCommentsActions {
  ui::Ctx<VorraCommentsSheet::State> c;
  core::AppVm* vm = nullptr;
  qint64 aid = 0;
  std::function<void(qint64)> onCount;

  // Loads the list and reports the count; a failure is told over the list
  // shown (which stays), else in its place.
  async::Task<void> reload() const;
  // The same, started from a tap.
  void refresh() const;
  // Sends the typed comment once however often the user retries; the text
  // stays when it did not go.
  void send() const;

  // A comment's like, shown at once and sent once per choice (a tap while
  // one is on its way does nothing); put back when the service refused it,
  // and after a lost answer showing what the service holds.
  static void like(const ui::Ctx<VorraCommentRow::State>& cx, core::AppVm* vm, qint64 aid, qint64 cid);
  static void remove(core::AppVm* vm, qint64 aid, qint64 cid, std::function<void()> onChanged);
};

}  // namespace stories
