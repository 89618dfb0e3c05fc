#pragma once
// The full-screen story viewer: one story at a time, each for its time with a
// row of progress bars on top, walking on by itself from story to story and
// group to group, and asking its presenter to close after the last one.
// Clicks on the left third go back, elsewhere forward; a held button, an
// open video, the viewers list, the delete question, the reply field while it
// has the focus or holds text, a photo that could not be had (and its next
// try) hold the clock,
// and so does a hidden or minimised window. Left / Right step,
// Space holds, Esc closes.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace core {
class AppVm;
}

namespace stories {

// Where the viewer stands in its groups and how far the current story's
// time has run; the rules of the clock and of stepping.
struct Walk {
  QList<core::Rec> groups;
  int gi = 0, ii = 0;
  double prog = 0;    // 0 ... 1 of the current story's time
  bool ended = false;  // walked past the last story: the close was asked once

  static constexpr double kTick = 0.05;  // seconds per clock tick

  core::Rec g() const;
  core::Rec cur() const;
  QString curId() const { return cur().str(u"id"); }
  int count() const { return int(g().arr(u"items").size()); }
  // The starting position: the group at `start`, at its first unseen story.
  void begin(int start);
  // Forward one story (on into the next group at its first unseen one);
  // false once there is nothing after the last story (`ended` is set then).
  bool next();
  // Back one story; from a group's first story to the previous group's
  // first; the very first story starts over.
  void prev();
  // One tick of the clock; true when it walked past the last story.
  bool tick(double dt = kTick);
  // Stores a key of the current item in this copy of the groups.
  void setItem(const QString& key, const QJsonValue& v);
  // The same for the story `id`, wherever it stands (the viewer may have
  // moved on while its like was on its way).
  void setStory(const QString& id, const QString& key, const QJsonValue& v);
  // The same for item `i` of group `g`; nothing when there is none.
  void setAt(int g, int i, const QString& key, const QJsonValue& v);
  // How full bar i is drawn: 1 before the current story, `prog` at it, 0 after.
  double bar(int i) const { return i < ii ? 1 : i == ii ? prog : 0; }
};

// What the viewer reads of the story shown and of its group.
struct StoryShown {
  QString id, caption;
  qint64 ts = 0;
  bool attached = false;  // a picture or a video
  QString attId;
  bool video = false;
  bool mine = false, verified = false;
  QString name;  // the group's: a person's or a channel's
  QString chid;  // the channel the story came from; empty: a person's
  static StoryShown of(const core::Rec& group, const core::Rec& story);
};

struct StoryViewer {
  QList<core::Rec> groups;
  int start = 0;
  std::function<void()> onClose;

  struct State {
    Walk w;
    bool ready = false;
    bool hold = false;        // the button or Space is held on the story
    std::optional<QString> video;  // the path of the video playing full screen
    bool views = false;       // the viewers list is open
    bool confirmDel = false;  // the delete question is shown
    QString reply;
    bool typing = false;  // the reply field has the focus
    QString marked;   // the story whose seen mark was handled last
    qint64 downAt = -1;  // when the held press began (ms), -1: none
    bool closed = false;  // onClose was called: nothing more is asked
    QString broken;    // the story whose photo could not be had
    QString retrying;  // the story whose photo is tried again
    int attempt = 0;   // moves on at each try of a photo that could not be had
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The clock stands still while any of these holds.
  static bool paused(const State& s) {
    return s.hold || s.video || s.views || s.confirmDel || s.typing || !s.reply.isEmpty() ||
           (!s.broken.isEmpty() && s.broken == s.w.curId()) || (!s.retrying.isEmpty() && s.retrying == s.w.curId());
  }
  // How long a press must rest before it holds the clock rather than steps.
  static constexpr qint64 kHoldMs = 250;
};

// The viewer's bottom bar: the owner's counters and delete button, or
// everyone else's reply field with its send or like button.
struct StoryBottomBar {
  core::Rec g, cur;
  ui::Binding<QString> reply;
  ui::Binding<bool> typing;  // the reply field's focus: a click anywhere on the field gives it
  std::function<void()> onViews, onDelete, onLike, onSend;
  ui::View body() const;
  // The reply as the send button sees it: spaces and tabs trimmed, not line breaks.
  static QString sendable(const QString& reply);
};

}  // namespace stories
