#pragma once
// One page of the short-video feed: the looping video, the scrub bar, the
// author and caption at the lower left and the round actions at the lower
// right (like, comments, sound, and delete for the owner). The page reports
// views, likes and deletions itself; the screen opens comments and profiles.
#include <functional>
#include <memory>
#include <optional>

#include "stories/VorraModels.h"
#include "stories/VorraPlayer.h"
#include "ui/Ui.h"

namespace core {
class AppVm;
}

namespace stories {

// What a page shows of a video's record; missing or mistyped fields read as
// empty, 0 or false.
struct VorraVideo {
  QString src, cap;
  qint64 w = 0, h = 0;
  std::optional<VorraAuthor> au;
  bool mine = false;  // the viewer's own: it may be deleted
  bool me = false;    // the viewer likes it
  qint64 lk = 0;
  static VorraVideo parse(const core::Rec& j);
};

struct VorraPage {
  VorraItem item;
  bool active = false;
  // Whether its tab shows: hidden, the page holds no player (VorraPlayer::loaded).
  bool shown = true;
  ui::Binding<bool> muted;
  qint64 cmCount = 0;
  // The feed's players (VorraPlayer::players).
  std::shared_ptr<VorraPlayers> players;
  std::function<void()> onComments;
  std::function<void(QString)> onAuthor;
  std::function<void()> onDeleted;
  // The service took a like or an unlike: its record of the video now.
  std::function<void(bool me, qint64 lk)> onLiked;

  static constexpr qint64 kViewAfterMs = 1500;
  static constexpr qint64 kDeleteWindowMs = 3000;
  static QColor likedColor();  // #FF5F6B

  struct State {
    LikeMark like;
    bool paused = false;
    bool delAsk = false;
    bool viewed = false;
    bool deleting = false;  // a delete is on its way: further taps wait for it
    std::shared_ptr<VorraCtl> ctl = std::make_shared<VorraCtl>();
  };
  ui::View body(ui::Ctx<State>& c) const;

  // One round action: the icon at 26 points in a 48-point circle of black
  // at 40 %.
  static ui::View round(const QString& icon, const QColor& color, std::function<void()> action);
};

// What a page does apart from drawing (VorraPageActions.cpp).
struct VorraPageActions {
  ui::Ctx<VorraPage::State> c;
  core::AppVm* vm = nullptr;
  qint64 id = 0;
  QString author;  // the video's author: their list tells a like's state

  // Counts a view once the page has been on screen a moment (kViewAfterMs).
  async::Task<void> watch(bool active) const;
  // Likes and unlikes show at once and go out once per choice (a tap while
  // one is on its way does nothing); a refused one is put back silently;
  // after a lost answer the mark shows what the service holds. What the
  // service holds updates the stored record.
  void like(std::function<void(bool me, qint64 lk)> onLiked) const;
  // The first tap asks for a second one within kDeleteWindowMs; one delete
  // at a time.
  void remove(std::function<void()> onDeleted) const;
};

}  // namespace stories
