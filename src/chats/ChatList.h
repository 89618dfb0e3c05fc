#pragma once
// The chat list: its entries (general chat, groups, direct chats, channels),
// folders and order; the screen with header, search, folders and list; and
// one row of it.
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

using ItemPtr = std::shared_ptr<const ChatItem>;

// What the chat list keeps between its screens (chats::install gives the
// app's one to every chat list it makes): the items made from each chat,
// and the entries the screen shown last made. Main thread only.
class ChatMemo;
std::shared_ptr<ChatMemo> newChatMemo();

// What the chat list's entries are made from at one refresh: the general
// chat's item and the view model's groups, direct chats and the channels,
// in the order of ChatsScreen::items(). An entry's item is made only when
// it is asked for (the rows that show), and kept in the memo while rows ask
// for it: a list of tens of thousands of chats holds its sources and a key
// per chat, not an item per chat. Never changed once made; main thread only.
class ChatSources {
 public:
  int size() const { return int(keys->size()); }
  ItemPtr item(int i) const;
  const QString& key(int i) const { return (*keys)[std::size_t(i)]; }
  // The entry's kind: 'g' the general chat, 'p' a group, 'd' a direct chat,
  // 'c' a channel (ChatItem::cat).
  QChar cat(int i) const { return place(i).kind; }
  // ChatsScreen::matches of the entry's item, read from its source.
  bool matches(int i, const QString& key, const QString& handleKey) const;
  // The direct chat partner's key and the channel's id (ChatItem::pub,
  // ChatItem::chId): empty for every other kind.
  QString pub(int i) const;
  QString chId(int i) const;

  ItemPtr general;
  QList<core::Grp> groups;
  QList<core::DmThread> threads;
  QList<core::Rec> chans;
  std::shared_ptr<const std::vector<QString>> keys = std::make_shared<std::vector<QString>>();
  // Not owned: the memo keeps the sources the next screen starts from.
  std::weak_ptr<ChatMemo> memo;

 private:
  // The entry's kind and its place in the list of that kind.
  struct Place {
    QChar kind;
    qsizetype at;
  };
  Place place(int i) const;
};

// The chat list's entries kept between rebuilds of the screen: a poll that
// changes one chat reranks that chat and moves it within the order; the
// other entries, their order and their keys stay as they were.
class ChatEntries {
 public:
  // Takes its items from `memo` (its own one when null) from now on, starts
  // from the entries the screen shown last made there (when these are still
  // empty) and lets the next screen start from these: a screen shown afresh
  // over an unchanged view model then has nothing to make. Only the first
  // call counts.
  void resume(std::shared_ptr<ChatMemo> memo);
  // Brings the entries up to date with the view model and the channels.
  void refresh(const core::AppVm& vm, const QList<core::Rec>& chans);
  // Every entry, in the order of ChatsScreen::items(), as of the last
  // refresh (kept by whoever holds it while later refreshes go on).
  const std::shared_ptr<const ChatSources>& sources() const { return src_; }
  int size() const { return src_->size(); }
  ItemPtr item(int i) const { return src_->item(i); }
  // Indices of the entries, ordered as ChatsScreen::ordered() orders the items.
  const std::vector<int>& order(const QSet<QString>& pins);
  // The entry's unread count.
  qint64 unread(int i) const { return unread_[std::size_t(i)]; }
  // No two entries share a key.
  bool uniqueKeys() const { return unique_; }
  // The entries with something unread.
  int fresh() const { return fresh_; }

 private:
  struct Rank {
    bool pinned = false;
    qint64 ts = 0;
  };
  bool before(int a, int b) const;
  void rerank(int i);
  void remember() const;
  void take(int i, qint64 ts, qint64 unread);

  std::shared_ptr<const ChatSources> src_ = std::make_shared<ChatSources>();
  std::vector<qint64> ts_, unread_;
  QSet<QString> pins_;
  std::vector<Rank> rank_;
  std::vector<int> order_;
  std::vector<int> moved_;  // entries remade since the order was last brought up to date
  bool resorted_ = true;     // the order is made afresh
  bool unique_ = true;
  int fresh_ = 0;
  bool shared_ = false;  // the next screen starts from these
  std::shared_ptr<ChatMemo> memo_;
};

struct ChatsScreen {
  std::function<void()> onNewChat, onNewGroup;
  // Shared by the screens of one app (null: the screen keeps its own).
  std::shared_ptr<ChatMemo> memo;
  struct State {
    QString q;
    int folder = 0;
    bool edit = false;
    QList<core::Person> remote;
    QList<core::Rec> chans;
    bool chansLoaded = false;  // the user's channels have come
    QString chansFailed;       // why their last load failed, while none came
    int chansTry = 0;          // another try asked for by hand
    QList<core::Rec> chRemote;
    QString searchFailed;      // why the server search of the key failed
    int searchTry = 0;         // another try of it, asked for by hand
    std::shared_ptr<ChatEntries> kept = std::make_shared<ChatEntries>();
  };
  ui::View body(ui::Ctx<State>& c) const;

  // Every entry, unordered: the general chat, the groups, the direct chats,
  // then the channels, each in its source's order. Reads the view model only.
  static QList<ChatItem> items(const core::AppVm& vm, const QList<core::Rec>& chans);
  // Closes any open conversation and profile and hands the channel to the
  // channels tab.
  static void openChannel(core::AppVm& vm, const QString& id);

  // ---- the pieces the screen is made of, each on its own so it can be checked

  // The five folders: "Все", "Личные", "Группы", "Каналы", "Новые".
  static constexpr int kFolders = 5;
  // A folder's label; `fresh` is the number of entries with something unread.
  static QString folderLabel(int folder, int fresh);
  static bool inFolder(const ChatItem& it, int folder);
  static bool inFolder(QChar cat, qint64 unread, int folder);
  static QList<ChatItem> inFolder(const QList<ChatItem>& all, int folder);
  // Pinned first, then the newest first; ties keep the order they came in.
  static QList<ChatItem> ordered(QList<ChatItem> list, const QSet<QString>& pins);
  // The search key: the typed text without spaces and tabs at its ends,
  // lower-cased. The handle key drops one leading "@".
  static QString searchKey(const QString& q);
  static QString handleKey(const QString& key);
  static bool matches(const ChatItem& it, const QString& key, const QString& handleKey);
  // A group's last line split into its author and the rest, when it starts
  // with a short "name: " (see the rule in ChatItems.cpp).
  static std::pair<QString, QString> splitAuthor(const QString& line);
  // The server's people and channels left to show under the local results.
  static QList<core::Person> shownPeople(const QList<core::Person>& remote, const QList<ChatItem>& all);
  static QList<core::Rec> shownChannels(const QList<core::Rec>& remote, const QList<ChatItem>& all);
  // The same, against the keys of the partners and the ids of the channels
  // already in the list.
  static QList<core::Person> shownPeople(const QList<core::Person>& remote, const QSet<QString>& known);
  static QList<core::Rec> shownChannels(const QList<core::Rec>& remote, const QSet<QString>& known);
  // The text shown instead of an empty list.
  static QString emptyText(const QString& key, int folder);
  // The channel search path for a search key.
  static QString channelSearchPath(const QString& key);
};

struct ChatRow {
  ChatItem it;
  bool edit = false;
  ui::View body(ui::Ctx<>& c) const;
  friend bool operator==(const ChatRow&, const ChatRow&) = default;

  // The unread badge's text: the number below 100, else "99+".
  static QString badge(qint64 unread);
};

}  // namespace chats
