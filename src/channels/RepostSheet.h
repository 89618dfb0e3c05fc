#pragma once
// Sending one channel post onward: to the own story, into one of the
// user's channels that may take it, or to a person's direct chat. A search
// text narrows the channels (by name) and the people (by name or handle);
// the story row always stays. One repost at a time: the rows are off while
// a request is under way.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

#include "async/Task.h"
#include "channels/Records.h"
#include "core/Json.h"
#include "core/Models.h"
#include "ui/State.h"
#include "ui/View.h"

namespace core {
class AppVm;
}

namespace channels {

// A person a post may go to in a direct chat.
struct RpPeer {
  QString pub, name, avatar;
  bool online = false;
  QString handle;  // without "@"
  bool bot = false;
  friend bool operator==(const RpPeer&, const RpPeer&) = default;
};

struct RepostSheet {
  core::Rec ch;  // the post's channel document
  core::Rec p;   // the post
  std::function<void()> onClose;

  struct State {
    QList<Channel> mine;  // the user's channels that can take the post
    QString q;
    bool busy = false;
    QString failed;       // why the load of `mine` failed, while none came
    int tries = 0;        // another try of that load, asked for by hand
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The search text as matched: trimmed of spaces and tabs, lower-cased.
  static QString query(const QString& q);
  // Chat partners first, then contacts; each person once, never a bot or an
  // empty key; with a query, those whose name contains it or whose handle
  // contains it without one leading "@".
  static QList<RpPeer> peers(const QList<core::DmThread>& threads, const QList<core::Person>& people,
                             const QString& query);
  // The user's channels of their channel list that may take a post of channel `from`.
  static QList<Channel> targets(const core::Rec& list, const QString& from);
  // Those of `mine` whose name contains the query.
  static QList<Channel> matching(const QList<Channel>& mine, const QString& query);

 private:
  using Cx = ui::Ctx<State>;
  // Loads the channels the post may go to; a failure is kept in `failed`.
  static async::Task<void> loadTargets(Cx c, core::AppVm& vm, QString from);
  // Sends post `pid` of channel `from` onward as `body` says; closes the
  // sheet once it went, gives the rows back when it did not.
  static void send(Cx c, core::AppVm& vm, const QString& from, qint64 pid, QJsonObject body, std::function<void()> close);
};

}  // namespace channels
