#pragma once
// Requests the post, ad and giveaway cards send by themselves. The cards
// never change what they show from an answer: they tell their owner, who
// reloads.
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

#include "channels/Records.h"
#include "core/AppVm.h"
#include "core/Json.h"
#include "ui/Geometry.h"
#include "ui/View.h"

namespace channels {

struct CardCall {
  std::function<void(const core::Rec&)> done;   // with a reply
  std::function<void(const QString&)> fail;     // unset: the failure is a toast
  std::function<void()> after;                  // once the call ended, whatever came of it
  // After a lost answer `lost` runs (the owner reloads what the card shows)
  // before the user is told that it may have gone through.
  std::function<void()> lost;
  // For one choice among several for the same thing (joined or left): that
  // thing (AppVm::callOnce).
  QString slot = {};
};

// POSTs body to the channel's `sub` path ("act", "gw") once (AppVm::callOnce):
// a retry after a lost answer carries the same request id. Nothing is sent
// for an id that names no channel.
void cardSend(core::AppVm& vm, const QString& cid, const QString& sub, QJsonObject body, CardCall cb);

// What a subscription choice tells the screen that made it (setSubscription).
struct SubCall {
  // The choice went through: `answer` is the service's (it carries the
  // channel as "ch"), or empty when a lost answer was settled by the reload.
  std::function<void(const std::optional<core::Rec>& answer)> done;
  // After a lost answer: the channel as the service holds it now (the full
  // document, as a poll from revision 0 brings it), before the user hears
  // whether it went through.
  std::function<void(const core::Rec& doc)> reloaded;
};

// Subscribes to the channel (`on`) or unsubscribes, once: the request goes
// with its id (AppVm::callOnce), a retry of the same choice keeps it, and
// the other choice is an intent of its own. A lost answer (or a gateway's
// failure, after which the service may have acted) reloads the channel and
// counts as done when the reload shows the choice; otherwise the user hears
// that it may have gone through, with the channel as the service showed it.
void setSubscription(core::AppVm& vm, const QString& cid, bool on, SubCall cb);

// Subscribes to the channel from a card. With an ad record the "sub" event
// is reported once the subscription went through, so the campaign is never
// credited with a subscription that failed.
void subscribe(core::AppVm& vm, const QString& cid, const std::optional<core::Rec>& ad,
               std::function<void()> onChanged);

// Joins the post's giveaway (or leaves it) once. `fresh` gets the giveaway
// of the answer when there is one, before the toast and `changed`; `after`
// runs when the call ended; after a lost answer `changed` runs.
void takePart(core::AppVm& vm, const QString& cid, qint64 pid, bool join,
              std::function<void(const core::Rec& fresh)> fresh, std::function<void()> after,
              std::function<void()> changed);

// What a post card does with its post. Each action asks the channel and
// leaves what the card shows to the owner, who reloads the post on
// onChanged.
struct PostActions {
  core::AppVm* vm = nullptr;
  QString cid;
  qint64 pid = 0;
  std::function<void()> onChanged;
  QList<RxChip> rx;  // the reactions the card shows

  // Puts the reaction on the post, or takes it off when the card shows it
  // as the user's own. The service flips it (and takes the user's other
  // reaction off), so the tap is sent once, the mark it asks for telling a
  // reaction from taking it back; a lost answer is settled by reading the
  // post again, and the owner reloads.
  void react(const QString& key) const;
  // Pays for a locked post once; `after` runs when the call ended.
  void unlock(std::function<void()> after) const;
  // Opens the channel a repost came from in the channels tab.
  void openChannel(const QString& origin) const;
};

// The white-on-blue "Подписаться" capsule of the cards, which calls subscribe().
ui::View subscribeButton(core::AppVm& vm, const QString& cid, const std::optional<core::Rec>& ad,
                         std::function<void()> onChanged, double fontSize, ui::Insets pad);

}  // namespace channels
