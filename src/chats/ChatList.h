#pragma once
// The chat list: its entries (general chat, groups, direct chats, channels),
// folders and order; the screen with header, search, folders and list; and
// one row of it.
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/Models.h"
#include "ui/State.h"
#include "ui/View.h"

namespace core { class AppVm; }

namespace chats {

struct ChatItem {
  QString key;
  QString cat;
  QString name;
  QString pub;
  qint64 ts = 0;
  qint64 unread = 0;
  bool mine = false;
  QString prefix;
  QString preview;
  core::Conv conv;
  std::optional<core::Peer> peer;
  QString chId;
  QString chAva;
  bool ver = false;
  friend bool operator==(const ChatItem&, const ChatItem&) = default;
};

struct ChatsScreen {
  std::function<void()> onNewChat, onNewGroup;
  struct State {
    QString q;
    int folder = 0;
    bool edit = false;
    QList<core::Person> remote;
    QList<core::Rec> chans;
    QList<core::Rec> chRemote;
  };
  ui::View body(ui::Ctx<State>& c) const;

  static QList<ChatItem> items(const core::AppVm& vm, const QList<core::Rec>& chans);
  static void openChannel(core::AppVm& vm, const QString& id);
};

struct ChatRow {
  ChatItem it;
  bool edit = false;
  ui::View body(ui::Ctx<>& c) const;
};

}  // namespace chats
