#pragma once
// What the application entry owns for the life of the process, apart from the
// window: the scene phases and what they start (visibility, the background
// refresh, the one fetch on leaving), the open notification that a click on a
// local notification posts, and the service's web address.
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

#include "async/Signal.h"
#include "async/Task.h"

namespace async {
class Bus;
}
namespace core {
class AppVm;
}

namespace shell {

namespace Notif {
class Presenter;
}

// The service's web address (terms, privacy, share links): KELVO_WEB when it
// is an http(s) address, otherwise the built-in one. No trailing slash.
QString webBase();
QString webBaseFrom(const QString& setting);

// Opens an http(s) address in the desktop's browser, a mailto: address in
// its mail program, a tel: number in its calling program; any other scheme is
// refused (false), so a link from outside never starts anything else.
bool openExternal(const QUrl& url);

enum class Phase { Active, Inactive, Background };

// The desktop's scene: the window shown (focused or not) is active, hidden
// to the tray or minimised background (phaseOf in Tray.h). Inactive only
// hides, for hosts that have such a phase.
//
// Leaving for the background while signed in fetches the notification feed
// once (the short "notify" task) and arms the background refresh, a timer
// that fetches every minute while the window stays in the background: a
// desktop process in the tray may poll at its own pace, and nothing else
// brings notifications. Coming back ends both.
class Scene {
 public:
  using Fetch = std::function<async::Task<bool>(int wait)>;
  static constexpr qint64 kRefreshMs = 60 * 1000;

  // The feed is read and shown through notif, and its clicks arrive as its
  // open notification; notif must outlive the scene.
  Scene(core::AppVm& vm, const Notif::Presenter& notif);
  // fetch reads the feed; openName is the notification a click posts on
  // `bus` (which outlives the scene).
  Scene(core::AppVm& vm, Fetch fetch, async::Bus& bus, const QString& openName);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The first phase, when the content first shows.
  void appear(Phase p);
  // Every later change; a repeat of the current phase does nothing.
  void change(Phase p);
  Phase phase() const { return phase_; }

  // The short background task begun on leaving, until its fetch returns or
  // the app comes back.
  bool bgOpen() const { return bg_; }
  // The background refresh timer is armed.
  bool refreshArmed() const { return timer_ != 0; }
  int fetches() const { return fetches_; }

  // An open notification's payload: a map with "url" as a non-empty text
  // hands the link to the view model's deep links; anything else is ignored.
  void openNotification(const QVariant& payload);
  // Called after a click was handed on (the entry raises the window here).
  std::function<void()> onOpen;

 private:
  void goBackground();
  void arm();
  void disarm();

  core::AppVm& vm_;
  Fetch fetch_;
  Phase phase_ = Phase::Inactive;
  bool appeared_ = false;
  bool bg_ = false;
  quint64 bgSeq_ = 0;
  quint64 timer_ = 0;
  int fetches_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::Subscription openSub_;
};

}  // namespace shell
