#pragma once
// VorraScreen: the short-video tab. A black, full-screen feed of looping
// videos, one per page, turned by a drag, the wheel, the arrow keys or Page
// Up/Down; only the page on screen plays. Over it a small header with the
// publishing button. The comments and the author's profile open as covers.
// Publishing: a video chosen in the desktop's file dialog or dropped onto
// the tab is prepared like a conversation's video, then a sheet asks for an
// optional caption and uploads it to the top of the feed.
#include <functional>
#include <memory>
#include <optional>

#include "core/AppVm.h"
#include "core/NewIds.h"
#include "stories/VorraFeed.h"
#include "stories/VorraPlayer.h"
#include "ui/Ui.h"

namespace stories {

// Which cover is open.
struct VorraSheet {
  enum Kind { Comments, Profile } kind = Comments;
  qint64 id = 0;  // the video, for comments
  QString pub;    // the author, for a profile
  QString ident() const { return kind == Comments ? QStringLiteral("cm:%1").arg(id) : QStringLiteral("pf:") + pub; }
  friend bool operator==(const VorraSheet&, const VorraSheet&) = default;
};

struct VorraScreen {
  using Prepare = std::function<QList<core::Outgoing>(const QStringList& paths, const std::function<void(const QString&)>& say)>;
  // Turns a picked file into an upload; by default the conversations'
  // preparation (ffmpeg, with its fallback to the file itself). It runs on a
  // pool thread.
  Prepare prepare;
  // The tab of AppVm::tab this screen is, inside the tab shell, which keeps
  // a tab it left mounted but hidden: the feed counts as shown only while
  // that tab is selected. None: shown while mounted.
  std::optional<int> tab;

  static constexpr qint64 kSheetSwapMs = 350;

  struct State {
    std::shared_ptr<VorraFeed> feed;
    // What its pages play on, passed from page to page as they turn.
    std::shared_ptr<VorraPlayers> players = std::make_shared<VorraPlayers>();
    bool muted = false;
    std::optional<VorraSheet> sheet;
    std::optional<core::Outgoing> picked;
    int prep = 0;  // preparations under way
    bool busy = false;
    QString cap;
    // The own videos listed before the first try to publish `picked`: a lost
    // answer is settled by a video that was not among them.
    std::shared_ptr<core::NewIds> made = std::make_shared<core::NewIds>();
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace stories
