// The entries of the chat list, its folders, its order and its search.
#include <QHash>
#include <QJsonObject>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "chats/ChatList.h"
#include "core/Trim.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Pct.h"

namespace chats {

namespace {

int graphemes(const QString& s) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
  int n = 0;
  while (f.toNextBoundary() > 0) ++n;
  return n;
}

// Items made from the view model's entries, kept between rebuilds: a poll
// that changes one chat remakes one item. An item depends on its entry
// alone, so an entry equal to the one it was made from keeps it, whichever
// view model it came from.
template <class Src>
class ItemMemo {
 public:
  template <class Make>
  const ChatItem& get(const QString& key, const Src& src, Make make) {
    auto it = made_.find(key);
    if (it != made_.end() && it->first == src) {
      it->used = true;
      return it->second;
    }
    it = made_.insert(key, Entry{src, make(src), true});
    return it->second;
  }
  // Every eighth rebuild: forgets the items no rebuild asked for since the
  // sweep before (chats that left the list).
  void sweep() {
    if (++rounds_ % 8) return;
    for (auto it = made_.begin(); it != made_.end();) {
      if (!it->used) {
        it = made_.erase(it);
      } else {
        it->used = false;
        ++it;
      }
    }
  }

 private:
  struct Entry {
    Src first;
    ChatItem second;
    bool used = false;
  };
  QHash<QString, Entry> made_;
  int rounds_ = 0;
};

ChatItem groupItem(const core::Grp& grp) {
  ChatItem it;
  it.key = QStringLiteral("p:") + grp.id;
  it.cat = QStringLiteral("p");
  it.name = grp.name;
  it.ts = grp.ts;
  it.unread = grp.unread;
  it.conv = core::Conv::grp(grp.id);
  auto [prefix, preview] = ChatsScreen::splitAuthor(core::Fmt::last(grp.kind, grp.last));
  it.prefix = prefix;
  it.preview = grp.last.isEmpty() ? QString::number(grp.count) + QStringLiteral(" участн.") : preview;
  return it;
}

ChatItem threadItem(const core::DmThread& t) {
  ChatItem it;
  it.key = QStringLiteral("d:") + t.peer.pub;
  it.cat = QStringLiteral("d");
  it.name = t.peer.name;
  it.pub = t.peer.pub;
  it.ts = t.ts;
  it.unread = t.unread;
  it.mine = t.mine;
  it.prefix = t.mine ? QStringLiteral("Ты") : QString();
  it.preview = core::Fmt::last(t.kind, t.last);
  it.conv = core::Conv::dm(t.peer.pub);
  it.peer = t.peer;
  return it;
}

ChatItem channelItem(const QJsonObject& o) {
  const core::Rec ch(o);
  ChatItem it;
  const QString id = ch.str(u"id");
  it.key = QStringLiteral("c:") + id;
  it.cat = QStringLiteral("c");
  it.name = ch.str(u"name");
  it.ts = ch.i64(u"ts");
  it.unread = ch.int_(u"unread");
  const QString last = ch.str(u"last"), about = ch.str(u"about");
  it.preview = !last.isEmpty() ? last : !about.isEmpty() ? about : QStringLiteral("@") + ch.str(u"handle");
  it.conv = core::Conv::general();  // a channel entry opens by its id
  it.chId = id;
  it.chAva = ch.str(u"ava");
  it.ver = ch.bool_(u"ver");
  return it;
}

}  // namespace

std::pair<QString, QString> ChatsScreen::splitAuthor(const QString& line) {
  // Group previews come as "Name: text". A colon earlier in the line (a time,
  // "Re:") or a long run before it means it is not a name.
  const qsizetype at = line.indexOf(QStringLiteral(": "));
  if (at < 0) return {QString(), line};
  const QString head = line.left(at);
  if (head.contains(u':') || graphemes(head) > 32) return {QString(), line};
  return {head, line.mid(at + 2)};
}

QList<ChatItem> ChatsScreen::items(const core::AppVm& vm, const QList<core::Rec>& chans) {
  QList<ChatItem> out;
  out.reserve(1 + vm.groups().size() + vm.threads().size() + chans.size());

  {
    ChatItem g;
    g.key = QStringLiteral("g:");
    g.cat = QStringLiteral("g");
    g.name = QStringLiteral("Общий чат");
    g.conv = core::Conv::general();
    g.preview = QStringLiteral("Команда модерации");
    const auto& msgs = vm.general->msgs();
    for (auto m = msgs.crbegin(); m != msgs.crend(); ++m) {
      if (m->kind == u"system") continue;
      g.ts = m->ts;
      g.mine = m->mine;
      g.prefix = m->mine ? QStringLiteral("Ты") : m->by;
      g.preview = core::Fmt::last(m->kind, m->text);
      break;
    }
    const auto& cur = vm.cur();
    g.unread = cur && cur->t == u'g' ? 0 : vm.generalUnread();
    out.append(std::move(g));
  }

  // Nodes, and so the items, live on the main thread only.
  static ItemMemo<core::Grp> groups;
  static ItemMemo<core::DmThread> threads;
  static ItemMemo<QJsonObject> channels;
  for (const core::Grp& grp : vm.groups()) out.append(groups.get(grp.id, grp, groupItem));
  for (const core::DmThread& t : vm.threads()) out.append(threads.get(t.peer.pub, t, threadItem));
  for (const core::Rec& ch : chans) out.append(channels.get(ch.str(u"id"), ch.raw(), channelItem));
  groups.sweep();
  threads.sweep();
  channels.sweep();
  return out;
}

void ChatsScreen::openChannel(core::AppVm& vm, const QString& id) {
  vm.cur = std::nullopt;
  vm.profilePub = std::nullopt;
  vm.profile = std::nullopt;
  vm.tab = 3;
  vm.openChannel = id;
}

QString ChatsScreen::folderLabel(int folder, int fresh) {
  switch (folder) {
    case 0: return QStringLiteral("Все");
    case 1: return QStringLiteral("Личные");
    case 2: return QStringLiteral("Группы");
    case 3: return QStringLiteral("Каналы");
    case 4: return fresh > 0 ? QStringLiteral("Новые ") + QString::number(fresh) : QStringLiteral("Новые");
    default: return QString();
  }
}

bool ChatsScreen::inFolder(const ChatItem& it, int folder) {
  switch (folder) {
    case 1: return it.cat == u"d";
    case 2: return it.cat == u"p" || it.cat == u"g";
    case 3: return it.cat == u"c";
    case 4: return it.unread >= 1;
    default: return true;
  }
}

QList<ChatItem> ChatsScreen::inFolder(const QList<ChatItem>& all, int folder) {
  QList<ChatItem> out;
  for (const auto& it : all)
    if (inFolder(it, folder)) out.append(it);
  return out;
}

QList<ChatItem> ChatsScreen::ordered(QList<ChatItem> list, const QSet<QString>& pins) {
  std::stable_sort(list.begin(), list.end(), [&pins](const ChatItem& a, const ChatItem& b) {
    const bool pa = pins.contains(a.key), pb = pins.contains(b.key);
    if (pa != pb) return pa;
    return a.ts > b.ts;
  });
  return list;
}

QString ChatsScreen::searchKey(const QString& q) { return core::trimSpaceTab(q).toLower(); }

QString ChatsScreen::handleKey(const QString& key) { return key.startsWith(u'@') ? key.mid(1) : key; }

bool ChatsScreen::matches(const ChatItem& it, const QString& key, const QString& hkey) {
  // A plain substring test in which the empty text is contained in nothing
  // (so "@" alone matches no handle).
  auto has = [](const QString& text, const QString& part) { return !part.isEmpty() && text.toLower().contains(part); };
  return has(it.name, key) || has(it.pub, key) || (it.peer && has(it.peer->handle, hkey));
}

QList<core::Person> ChatsScreen::shownPeople(const QList<core::Person>& remote, const QList<ChatItem>& all) {
  QSet<QString> known;
  for (const auto& it : all) known.insert(it.pub);  // every kind but a direct chat adds the empty key
  QList<core::Person> out;
  for (const auto& p : remote)
    if (!known.contains(p.pub)) out.append(p);
  return out;
}

QList<core::Rec> ChatsScreen::shownChannels(const QList<core::Rec>& remote, const QList<ChatItem>& all) {
  QSet<QString> known;
  for (const auto& it : all) known.insert(it.chId);
  QList<core::Rec> out;
  for (const auto& r : remote)
    if (!known.contains(r.str(u"id"))) out.append(r);
  return out;
}

QString ChatsScreen::emptyText(const QString& key, int folder) {
  if (!key.isEmpty()) return QStringLiteral("Ничего не найдено");
  if (folder == 4) return QStringLiteral("Всё прочитано");
  if (folder == 3) return QStringLiteral("Ты пока не подписан на каналы");
  return QStringLiteral("Здесь пока пусто");
}

QString ChatsScreen::channelSearchPath(const QString& key) {
  // Every character but letters, digits and "-._~" is encoded, so "&", "="
  // or "#" in the typed text stay part of the search.
  return QStringLiteral("/api/mod/ch/search?q=") + core::pct(key);
}

}  // namespace chats
