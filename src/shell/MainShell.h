#pragma once
// The signed-in application: the tab bar (chats, short videos for accounts
// that have them, channels feed, music, settings) with the chats tab's unread
// badge, the music overlay and the tab hints over the tabs, the open
// conversation over all of them (slides in from the trailing edge, closes
// with a swipe from the left edge), and the full-screen covers of the market,
// the new-chat and new-group sheets and a person's profile.
#include <QHash>
#include <QImage>
#include <QString>

#include "ui/Ui.h"

namespace core {
class AppVm;
}

namespace shell {

struct Assets;

// The rendered tab images: the icon drawn black at 26 points and 3 × scale,
// kept for the process; the tab bar uses its alpha, in its own tint.
namespace TabIcon {
QImage image(const Assets& assets, const QString& name);
const QHash<QString, QImage>& cache();
}  // namespace TabIcon

// A tab's image in the current foreground colour.
struct TabLabel {
  QString title;
  QString icon;
  ui::View body(ui::Ctx<>& c) const;
};

// The chats tab's badge: the general chat's unread always, plus the unread of
// every group and direct chat that is not muted.
qint64 chatBadge(const core::AppVm& vm);

// Whether a drag on the conversation layer closes it: it starts within 28
// points of the left edge and moves more than 80 to the right and less than
// 80 up or down.
bool swipeCloses(QPointF start, QPointF translation);

struct MainShell {
  // How long the conversation takes to slide in over the tabs (and out).
  static constexpr double kSlideMs = 220;
  struct State {
    bool newChat = false;
    bool newGroup = false;
    // The conversation that has finished sliding in and covers the tabs
    // whole ("t:id"); empty while none does.
    QString covering;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace shell
