// The entries of the chat list, its folders, its order and its search.
#include <QHash>
#include <QJsonObject>
#include <algorithm>

#include "chats/ChatList.h"
#include "core/Graphemes.h"
#include "core/Tabs.h"
#include "core/Trim.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Pct.h"

namespace chats {

namespace {

// Items made from the view model's entries, kept between rebuilds: a poll
// that changes one chat remakes one item. An item depends on its entry
// alone, so an entry equal to the one it was made from keeps it, whichever
// view model it came from (a screen shown afresh finds its items made).
template <class Src>
class ItemMemo {
 public:
  template <class Make>
  ItemPtr get(const QString& key, const Src& src, Make make) {
    auto it = made_.find(key);
    if (it != made_.end() && it->first == src) {
      it->used = true;
      return it->second;
    }
    ItemPtr made = std::make_shared<const ChatItem>(make(src));
    if (it != made_.end())
      *it = Entry{src, made, true};
    else
      made_.insert(key, Entry{src, made, true});
    return made;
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
    ItemPtr second;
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

ChatItem channelItem(const core::Rec& ch) {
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
  if (head.contains(u':') || core::graphemes(head) > 32) return {QString(), line};
  return {head, line.mid(at + 2)};
}

namespace {

ChatItem generalItem(const core::AppVm& vm) {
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
  return g;
}

// The key, time and unread count of each kind of source, as its item
// would have them.
QString keyOf(const core::Grp& g) { return QStringLiteral("p:") + g.id; }
QString keyOf(const core::DmThread& t) { return QStringLiteral("d:") + t.peer.pub; }
QString keyOf(const core::Rec& ch) { return QStringLiteral("c:") + ch.str(u"id"); }
std::pair<qint64, qint64> timeAndUnread(const core::Grp& g) { return {g.ts, g.unread}; }
std::pair<qint64, qint64> timeAndUnread(const core::DmThread& t) { return {t.ts, t.unread}; }
std::pair<qint64, qint64> timeAndUnread(const core::Rec& ch) { return {ch.i64(u"ts"), ch.int_(u"unread")}; }

// A plain substring test in which the empty text is contained in nothing
// (so "@" alone matches no handle).
bool hasPart(const QString& text, const QString& part) { return !part.isEmpty() && text.toLower().contains(part); }

}  // namespace

class ChatMemo {
 public:
  ItemMemo<core::Grp> groups;
  ItemMemo<core::DmThread> threads;
  ItemMemo<core::Rec> channels;
  ChatEntries last;  // without a memo of its own
};

std::shared_ptr<ChatMemo> newChatMemo() { return std::make_shared<ChatMemo>(); }

ChatSources::Place ChatSources::place(int i) const {
  if (i == 0) return {u'g', 0};
  qsizetype j = qsizetype(i) - 1;
  if (j < groups.size()) return {u'p', j};
  j -= groups.size();
  if (j < threads.size()) return {u'd', j};
  return {u'c', j - threads.size()};
}

namespace {
// The item of a source, from the memo while there is one.
template <class Src, class Make>
ItemPtr madeItem(ItemMemo<Src>* memo, const QString& key, const Src& src, Make make) {
  return memo ? memo->get(key, src, make) : std::make_shared<const ChatItem>(make(src));
}
}  // namespace

ItemPtr ChatSources::item(int i) const {
  const auto [kind, j] = place(i);
  const std::shared_ptr<ChatMemo> m = memo.lock();
  switch (kind.unicode()) {
    case u'p': return madeItem(m ? &m->groups : nullptr, key(i), groups[j], groupItem);
    case u'd': return madeItem(m ? &m->threads : nullptr, key(i), threads[j], threadItem);
    case u'c': return madeItem(m ? &m->channels : nullptr, key(i), chans[j], channelItem);
    default: return general;
  }
}

bool ChatSources::matches(int i, const QString& k, const QString& hkey) const {
  const auto [kind, j] = place(i);
  switch (kind.unicode()) {
    case u'p': return hasPart(groups[j].name, k);
    case u'd': {
      const core::Peer& p = threads[j].peer;
      return hasPart(p.name, k) || hasPart(p.pub, k) || hasPart(p.handle, hkey);
    }
    case u'c': return hasPart(chans[j].str(u"name"), k);
    default: return hasPart(general->name, k) || hasPart(general->pub, k);
  }
}

QString ChatSources::pub(int i) const {
  const auto [kind, j] = place(i);
  return kind == u'd' ? threads[j].peer.pub : QString();
}

QString ChatSources::chId(int i) const {
  const auto [kind, j] = place(i);
  return kind == u'c' ? chans[j].str(u"id") : QString();
}

void ChatEntries::resume(std::shared_ptr<ChatMemo> memo) {
  if (memo_) return;
  memo_ = memo ? std::move(memo) : std::make_shared<ChatMemo>();
  if (src_->keys->empty()) {
    std::shared_ptr<ChatMemo> keep = memo_;
    *this = keep->last;
    memo_ = std::move(keep);
  }
  shared_ = true;
}

void ChatEntries::remember() const {
  if (!shared_) return;
  memo_->last = *this;
  memo_->last.memo_.reset();
}

void ChatEntries::take(int i, qint64 ts, qint64 unread) {
  fresh_ += int(unread >= 1) - int(unread_[std::size_t(i)] >= 1);
  ts_[std::size_t(i)] = ts;
  unread_[std::size_t(i)] = unread;
}

namespace {

// Notes the entries of `now` that differ from `was` (a list of the same
// length), at `base` onwards, with their new time and unread count; false
// when an entry's key changed (the entries are then gathered afresh).
template <class Src, class Take>
bool noteChanged(const QList<Src>& was, const QList<Src>& now, int base, const std::vector<QString>& keys,
                 std::vector<int>& remade, Take take) {
  if (now.isSharedWith(was)) return true;
  for (qsizetype i = 0; i < now.size(); ++i) {
    if (was[i] == now[i]) continue;
    const int at = base + int(i);
    if (keyOf(now[i]) != keys[std::size_t(at)]) return false;
    const auto [ts, unread] = timeAndUnread(now[i]);
    take(at, ts, unread);
    remade.push_back(at);
  }
  return true;
}

}  // namespace

void ChatEntries::refresh(const core::AppVm& vm, const QList<core::Rec>& chans) {
  const QList<core::Grp>& groups = vm.groups();
  const QList<core::DmThread>& threads = vm.threads();
  if (!memo_) memo_ = std::make_shared<ChatMemo>();
  const ChatSources& was = *src_;
  const int G = int(groups.size()), T = int(threads.size());
  const bool any = !was.keys->empty();
  bool kept = any && was.groups.size() == G && was.threads.size() == T && was.chans.size() == chans.size();
  ItemPtr general = was.general;
  ChatItem g = generalItem(vm);
  const bool generalMoved = !general || !(g == *general);
  if (generalMoved) general = std::make_shared<const ChatItem>(std::move(g));
  std::vector<int> remade;
  if (kept) {
    if (generalMoved) {
      take(0, general->ts, general->unread);
      remade.push_back(0);
    }
    auto note = [this](int i, qint64 ts, qint64 unread) { take(i, ts, unread); };
    kept = noteChanged(was.groups, groups, 1, *was.keys, remade, note) &&
           noteChanged(was.threads, threads, 1 + G, *was.keys, remade, note) &&
           noteChanged(was.chans, chans, 1 + G + T, *was.keys, remade, note);
    if (kept && !generalMoved && groups.isSharedWith(was.groups) && threads.isSharedWith(was.threads) &&
        chans.isSharedWith(was.chans))
      return;
  }
  auto now = std::make_shared<ChatSources>();
  now->general = general;
  now->groups = groups;
  now->threads = threads;
  now->chans = chans;
  now->memo = memo_;
  ChatMemo& memo = *memo_;
  if (kept) {
    now->keys = was.keys;
    src_ = std::move(now);
    moved_.insert(moved_.end(), remade.begin(), remade.end());
    // The next screen starts from these sources too: the ones before hold
    // answers no longer shown.
    remember();
  } else {
    const std::size_t n = 1 + std::size_t(G) + std::size_t(T) + std::size_t(chans.size());
    auto keys = std::make_shared<std::vector<QString>>();
    keys->reserve(n);
    ts_.assign(n, 0);
    unread_.assign(n, 0);
    keys->push_back(general->key);
    ts_[0] = general->ts;
    unread_[0] = general->unread;
    std::size_t at = 1;
    auto gather = [&](const auto& list) {
      for (const auto& src : list) {
        keys->push_back(keyOf(src));
        std::tie(ts_[at], unread_[at]) = timeAndUnread(src);
        ++at;
      }
    };
    gather(groups);
    gather(threads);
    gather(chans);
    QSet<QString> seen;
    seen.reserve(qsizetype(n));
    for (const QString& k : *keys) seen.insert(k);
    unique_ = std::size_t(seen.size()) == n;
    fresh_ = int(std::count_if(unread_.begin(), unread_.end(), [](qint64 u) { return u >= 1; }));
    now->keys = std::move(keys);
    src_ = std::move(now);
    resorted_ = true;
    moved_.clear();
    remember();
  }
  // Items no row asked for since a few refreshes ago go (chats scrolled
  // past, or gone from the list).
  memo.groups.sweep();
  memo.threads.sweep();
  memo.channels.sweep();
}

bool ChatEntries::before(int a, int b) const {
  const Rank &ra = rank_[std::size_t(a)], &rb = rank_[std::size_t(b)];
  if (ra.pinned != rb.pinned) return ra.pinned;
  if (ra.ts != rb.ts) return ra.ts > rb.ts;
  return a < b;  // ties keep the order of the sources
}

void ChatEntries::rerank(int i) {
  rank_[std::size_t(i)] = Rank{pins_.contains(src_->key(i)), ts_[std::size_t(i)]};
}

const std::vector<int>& ChatEntries::order(const QSet<QString>& pins) {
  if (pins != pins_) {
    pins_ = pins;
    resorted_ = true;
  }
  const int n = src_->size();
  auto less = [this](int a, int b) { return before(a, b); };
  // Past a few dozen moves sorting afresh is as quick.
  if (resorted_ || moved_.size() > 32) {
    rank_.resize(std::size_t(n));
    order_.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
      rerank(i);
      order_[std::size_t(i)] = i;
    }
    std::sort(order_.begin(), order_.end(), less);
    moved_.clear();
    resorted_ = false;
    remember();
  } else if (!moved_.empty()) {
    // The moved entries are taken out, ranked afresh and put back where they
    // now belong among the others, which kept their order.
    std::vector<char> moving(std::size_t(n), 0);
    for (int i : moved_) moving[std::size_t(i)] = 1;
    std::erase_if(order_, [&moving](int i) { return moving[std::size_t(i)] != 0; });
    for (int i = 0; i < n; ++i) {
      if (!moving[std::size_t(i)]) continue;
      rerank(i);
      order_.insert(std::lower_bound(order_.begin(), order_.end(), i, less), i);
    }
  }
  moved_.clear();
  resorted_ = false;
  return order_;
}

QList<ChatItem> ChatsScreen::items(const core::AppVm& vm, const QList<core::Rec>& chans) {
  ChatEntries entries;
  entries.refresh(vm, chans);
  QList<ChatItem> out;
  out.reserve(entries.size());
  for (int i = 0; i < entries.size(); ++i) out.append(*entries.item(i));
  return out;
}

void ChatsScreen::openChannel(core::AppVm& vm, const QString& id) {
  vm.cur = std::nullopt;
  vm.profilePub = std::nullopt;
  vm.profile = std::nullopt;
  vm.tab = core::tabs::channels;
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
  return inFolder(it.cat.isEmpty() ? QChar() : it.cat.at(0), it.unread, folder);
}

bool ChatsScreen::inFolder(QChar cat, qint64 unread, int folder) {
  switch (folder) {
    case 1: return cat == u'd';
    case 2: return cat == u'p' || cat == u'g';
    case 3: return cat == u'c';
    case 4: return unread >= 1;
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
  return hasPart(it.name, key) || hasPart(it.pub, key) || (it.peer && hasPart(it.peer->handle, hkey));
}

QList<core::Person> ChatsScreen::shownPeople(const QList<core::Person>& remote, const QList<ChatItem>& all) {
  QSet<QString> known;
  for (const auto& it : all) known.insert(it.pub);  // every kind but a direct chat adds the empty key
  return shownPeople(remote, known);
}

QList<core::Person> ChatsScreen::shownPeople(const QList<core::Person>& remote, const QSet<QString>& known) {
  QList<core::Person> out;
  for (const auto& p : remote)
    if (!known.contains(p.pub)) out.append(p);
  return out;
}

QList<core::Rec> ChatsScreen::shownChannels(const QList<core::Rec>& remote, const QList<ChatItem>& all) {
  QSet<QString> known;
  for (const auto& it : all) known.insert(it.chId);
  return shownChannels(remote, known);
}

QList<core::Rec> ChatsScreen::shownChannels(const QList<core::Rec>& remote, const QSet<QString>& known) {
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
