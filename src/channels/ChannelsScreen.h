#pragma once
// The channels tab: the subscriptions feed page by page, the user's own and
// subscribed channels, and the channel search that replaces the segment
// chips while it is open. Every channel opens from here full screen: the
// ones tapped in the tab and the ones other screens leave in
// AppVm.openChannel (the chat list, links, mentions, a repost's head).
#include <QList>
#include <QString>
#include <optional>

#include "async/Task.h"
#include "channels/Records.h"
#include "core/AppVm.h"
#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct ChannelsScreen {
  struct State {
    QString seg = QStringLiteral("feed");  // "feed" or "mine"
    bool searching = false;
    QString q;
    QList<core::Rec> feed;
    bool more = false;
    QList<core::Rec> mine;
    QList<core::Rec> found;
    bool loaded = false;      // the user's channels have come
    bool feedLoaded = false;  // a first page of the feed has come
    QString failed;           // why the user's channels did not come, while none have
    QString feedFailed;       // why the feed did not come, while no page has
    qint64 tick = 0;
    std::optional<QString> open;
    bool create = false;
    // Counts edits of the search text: the empty search sent when the
    // field opens must not land after the user typed something.
    qint64 typed = 0;
    // Why the last search did not come (its results, if any, are an earlier
    // text's), and the tries of it: another try moves `searchTries` on.
    QString searchFailed;
    qint64 searchTries = 0;
  };
  using Cx = ui::Ctx<State>;
  ui::View body(Cx& c) const;

  // What the tab does (ChannelsActions.cpp). The user's channels, then the
  // first page of the feed whatever the first gave.
  static async::Task<void> load(Cx c, core::AppVm& vm);
  // The next page of the feed after the items held.
  static void nextPage(Cx c, core::AppVm& vm);
  // The search for what is typed, and for the empty text once the field opens.
  static async::Task<void> search(Cx c, core::AppVm& vm);
  static void searchOpened(Cx c, core::AppVm& vm);
  static void searched(Cx c, const std::optional<core::Rec>& r, const QString& why);
  // A key other screens left for the tab: taken once, dropped when it
  // names nothing, and shown over whatever channel is open.
  static void takePending(State& s, core::AppVm& vm);
  // Reports the ad a feed card promotes when the card opens its channel.
  static void adOpened(core::AppVm& vm, const QString& adId);

  // The next page's offset: feed items that are not promoted.
  static qint64 organicCount(const QList<core::Rec>& feed);
  // Whether a feed item is drawn: its "ch" is a record and it has a post or an ad.
  static bool drawn(const core::Rec& item);
  // The preview line of a channel row: "last", or "@" and the address.
  static QString preview(const Channel& row);
};

}  // namespace channels
