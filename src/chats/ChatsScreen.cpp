// The chat list screen: header, search, stories, folders and the list with
// the server's people and channels under the local results while searching.
#include <QHash>
#include <memory>
#include <variant>
#include <vector>

#include "async/Clock.h"
#include "chats/ChatList.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "core/Tabs.h"
#include "shell/ChAvatar.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;
using State = ChatsScreen::State;

namespace {

constexpr qint64 kChannelRefreshMs = 15'000;
constexpr qint64 kSearchQuietMs = 250;
constexpr int kPeopleLimit = 20;

View header(const Ctx<State>& c, const ChatsScreen& s) {
  View editSwitch = PlainButton(shell::pillBG(Text(c->edit ? "Готово" : "Изм.")
                                                  .font(Font::system(16, Weight::Bold))
                                                  .foreground(P::text())
                                                  .padding(Insets{10, 18, 10, 18}),
                                              Capsule()),
                                [c] { c.update([](State& st) { st.edit = !st.edit; }); });
  View compose =
      PlainButton(Circle().fill(P::blue()).frame(46, 46).overlay(shell::Ico{"compose", 22, Qt::white}), s.onNewChat);
  return HStack({.spacing = 10},
                {
                    editSwitch,
                    Spacer(),
                    shell::RoundBtn{"group", 44, P::text(), s.onNewGroup},
                    compose,
                })
      .padding(Insets{8, 14, 8, 14});
}

// Another try of the server search of the same key. The failure stays
// until the answer replaces it: cleared at once, the list would read
// "Ничего не найдено" while the search is on its way.
std::function<void()> searchAgain(const Ctx<State>& c) {
  return [c] { c.update([](State& s) { ++s.searchTry; }); };
}

View searchField(const Ctx<State>& c) {
  View input = ZStack(align::leading,
                      {
                          when(c->q.isEmpty(), Text("Поиск").font(Font::system(16)).foreground(P::muted())),
                          TextField(c.bind(&State::q),
                                    {.font = Font::system(16),
                                     .color = P::text(),
                                     .tint = P::blue(),
                                     // Return searches again for the key when its search failed.
                                     .onSubmit =
                                         [c, again = searchAgain(c)] {
                                           if (!c->searchFailed.isEmpty()) again();
                                         }}),
                      });
  return shell::pillBG(HStack({.spacing = 10}, {shell::Ico{"search", 20, P::muted()}, input})
                           .padding(Horizontal, 16)
                           .frame({.height = 44}),
                       Capsule())
      .padding(Horizontal, 14);
}

// The folder bar, kept as it is while the selected folder and the count of
// entries with something unread stay the same (a poll mostly changes neither).
struct FolderBar {
  Ctx<State> c;
  int folder = 0;
  int fresh = 0;
  View body() const;
  friend bool operator==(const FolderBar& a, const FolderBar& b) {
    return a.folder == b.folder && a.fresh == b.fresh;
  }
};

View FolderBar::body() const {
  std::vector<View> tabs;
  for (int i = 0; i < ChatsScreen::kFolders; ++i) {
    const bool on = folder == i;
    tabs.push_back(Text(ChatsScreen::folderLabel(i, fresh))
                       .font(Font::system(14, Weight::Semibold))
                       .foreground(on ? P::text() : P::muted())
                       .lineLimit(1)
                       .frame({.maxWidth = inf})
                       .padding(Vertical, 9)
                       .background(Capsule().fill(on ? QColor(Qt::black) : QColor(Qt::transparent)))
                       .contentShape(Capsule())
                       .onTap([c = c, i] { c.set(&State::folder, i); }));
  }
  return shell::pillBG(HStack({.spacing = 0}, std::move(tabs)).padding(4), Capsule())
      .padding(Insets{10, 14, 0, 14});
}

View sectionTitle(const QString& t) {
  return Text(t)
      .font(Font::system(12, Weight::Bold))
      .foreground(P::muted())
      .frame({.maxWidth = inf, .alignment = align::leading})
      .padding(Insets{14, 16, 2, 16});
}

View channelResult(core::AppVm& vm, const core::Rec& r) {
  const QString id = r.str(u"id");
  const QString line = QStringLiteral("@") + r.str(u"handle") + QStringLiteral(" · ") +
                       QString::number(r.i64(u"subs")) + QStringLiteral(" подписчиков");
  return HStack({.spacing = 12},
                {
                    shell::ChAvatar{id, r.str(u"ava"), 44},
                    VStack({.spacing = 2, .align = HGuide::Leading},
                           {
                               Text(r.str(u"name")).font(Font::system(16, Weight::Semibold)).foreground(P::text()).lineLimit(1),
                               Text(line).font(Font::system(13)).foreground(P::muted()).lineLimit(1),
                           }),
                    Spacer(),
                })
      .padding(Insets{8, 14, 8, 14})
      .contentShape(Rectangle())
      .onTap([&vm, id] { ChatsScreen::openChannel(vm, id); });
}

// Why the server search failed, with another try.
struct SearchFailed {
  QString why;
};

// One line under the chats while searching: a section title, a found person,
// a found channel or the failure of the server search.
using Line = std::variant<QString, core::Person, core::Rec, SearchFailed>;


// The folders and the list under them.
struct ChatLines {
  Ctx<State> c;
  QString key;
  std::shared_ptr<ChatMemo> memo;
  View body(Ctx<>& lc) const;
};

View ChatLines::body(Ctx<>& lc) const {
  auto& vm = lc.object<core::AppVm>();
  lc.observe(*vm.general);  // the general chat's entry follows its messages

  // The entries are kept between rebuilds: a poll remakes the items of the
  // chats it changed and moves them within the order.
  ChatEntries& entries = *c->kept;
  entries.resume(memo);
  entries.refresh(vm, c->chans);
  const std::shared_ptr<const ChatSources> src = entries.sources();
  const int fresh = entries.fresh();

  // Filtering keeps the order, so the ordered entries are filtered.
  auto list = std::make_shared<std::vector<int>>();
  {
    const std::vector<int>& order = entries.order(vm.pins());
    const QString hkey = ChatsScreen::handleKey(key);
    list->reserve(order.size());
    for (int i : order) {
      if (c->folder != 0 && !ChatsScreen::inFolder(src->cat(i), entries.unread(i), c->folder)) continue;
      if (!key.isEmpty() && !src->matches(i, key, hkey)) continue;
      list->push_back(i);
    }
  }
  // The people part draws found people (shell::Screens::personRow).
  const auto& personRow = shell::registry(lc).screens.personRow;
  QList<core::Person> people;
  QList<core::Rec> channels;
  if (!key.isEmpty() && ((personRow && !c->remote.isEmpty()) || !c->chRemote.isEmpty())) {
    // Every kind but a direct chat adds the empty key, and every kind but a
    // channel the empty id.
    QSet<QString> pubs, ids;
    pubs.insert(QString());
    ids.insert(QString());
    for (int i = 0; i < src->size(); ++i) {
      if (src->cat(i) == u'd') pubs.insert(src->pub(i));
      if (src->cat(i) == u'c') ids.insert(src->chId(i));
    }
    if (personRow) people = ChatsScreen::shownPeople(c->remote, pubs);
    channels = ChatsScreen::shownChannels(c->chRemote, ids);
  }

  const QString searchFailed = key.isEmpty() ? QString() : c->searchFailed;
  auto again = searchAgain(c);

  View content;
  if (list->empty() && key.isEmpty() && c->folder == 3 && !c->chansLoaded) {
    // The channels have not come: loading, or why they did not.
    std::vector<View> col;
    if (c->chansFailed.isEmpty()) {
      col.push_back(Text(QStringLiteral("Загрузка…")).font(Font::system(14)).foreground(P::muted()).padding(Top, 44));
    } else {
      col.push_back(Text(c->chansFailed)
                        .font(Font::system(14))
                        .foreground(P::muted())
                        .multilineTextAlignment(HGuide::Center)
                        .padding(Insets{44, 24, 0, 24}));
      col.push_back(Button(Text(QStringLiteral("Повторить"))
                               .font(Font::system(15, Weight::Semibold))
                               .foreground(P::text())
                               .padding(Insets{10, 22, 10, 22})
                               .background(Capsule().fill(P::card2())),
                           [c = c] {
                             c.update([](State& s) {
                               s.chansFailed.clear();
                               ++s.chansTry;
                             });
                           })
                        .padding(Top, 12));
    }
    col.push_back(Spacer());
    content = VStack({.spacing = 0}, std::move(col));
  } else if (list->empty() && people.isEmpty() && channels.isEmpty() && !searchFailed.isEmpty()) {
    content = shell::notLoaded(searchFailed, again, 44);
  } else if (list->empty() && people.isEmpty() && channels.isEmpty()) {
    content = VStack({.spacing = 0},
                     {
                         Text(ChatsScreen::emptyText(key, c->folder)).font(Font::system(14)).foreground(P::muted()).padding(Top, 44),
                         Spacer(),
                     });
  } else {
    // The lines under the chats while searching.
    auto lines = std::make_shared<std::vector<Line>>();
    if (!people.isEmpty()) {
      lines->push_back(QStringLiteral("ЛЮДИ И БОТЫ"));
      for (const auto& p : people) lines->push_back(p);
    }
    if (!channels.isEmpty()) {
      lines->push_back(QStringLiteral("КАНАЛЫ"));
      for (const auto& r : channels) lines->push_back(r);
    }
    if (!searchFailed.isEmpty()) lines->push_back(SearchFailed{searchFailed});
    // Row identities: the chat key, the person's key, the channel's id. The
    // server may repeat one (channels without an id all have the key "c:"),
    // so a repeat gets its count appended and every row keeps its own. Chat
    // keys never equal the others (their second character is a colon), and
    // when no two entries share a key the chats' rows are their keys.
    const std::size_t chatsN = list->size();
    auto ids = std::make_shared<std::vector<QString>>();
    QHash<QString, int> seen;
    auto add = [&](const QString& id) {
      const int n = seen[id]++;
      ids->push_back(n == 0 ? id : id + QChar(0x1F) + QString::number(n));
    };
    const bool chatKeysAreIds = entries.uniqueKeys();
    if (!chatKeysAreIds)
      for (int i : *list) add(src->key(i));
    for (const Line& l : *lines) {
      if (auto* t = std::get_if<QString>(&l))
        add(QStringLiteral("section:") + *t);
      else if (auto* p = std::get_if<core::Person>(&l))
        add(QStringLiteral("person:") + p->pub);
      else if (std::holds_alternative<SearchFailed>(l))
        add(QStringLiteral("search-failed"));
      else
        add(QStringLiteral("channel:") + std::get<core::Rec>(l).str(u"id"));
    }
    const std::size_t idBase = chatKeysAreIds ? chatsN : 0;
    const bool edit = c->edit;
    LazyRows rows{
        int(chatsN + lines->size()),
        [list, src, ids, idBase](int i) -> Key {
          if (std::size_t(i) < idBase) return src->key((*list)[std::size_t(i)]);
          return (*ids)[std::size_t(i) - idBase];
        },
        [list, src, lines, edit, &vm, personRow, again](int i) -> View {
          if (std::size_t(i) < list->size()) return ChatRow{*src->item((*list)[std::size_t(i)]), edit};
          const Line& l = (*lines)[std::size_t(i) - list->size()];
          if (auto* t = std::get_if<QString>(&l)) return sectionTitle(*t);
          if (auto* p = std::get_if<core::Person>(&l)) {
            const QString pub = p->pub;
            return personRow(*p, [&vm, pub] { vm.open(core::Conv::dm(pub)); });
          }
          if (auto* f = std::get_if<SearchFailed>(&l))
            return shell::loadFailed(f->why, again, 8).padding(Insets{16, 16, 8, 16});
          return channelResult(vm, std::get<core::Rec>(l));
        },
    };
    content = ScrollView({.refresh = [&vm]() -> async::Task<void> {
                            try {
                              auto t = vm.loadThreads();
                              co_await t;
                            } catch (...) {
                              // a failed refresh leaves the list as it was, silently
                            }
                          }},
                         LazyStack({.spacing = 0, .estimate = 70}, std::move(rows)).padding(Insets{6, 0, 8, 0}));
  }

  // A chat list that did not come, or came unreadable, keeps the chats it
  // showed and says so over them, with another try; the channels folder
  // tells its own.
  std::vector<View> col{FolderBar{c, c->folder, fresh}};
  if (key.isEmpty() && c->folder != 3 && !vm.threadsFailed().isEmpty())
    col.push_back(shell::loadFailed(vm.threadsFailed(), [&vm] { vm.reloadThreads(); }, 8).padding(Insets{8, 16, 8, 16}));
  col.push_back(std::move(content));
  return VStack({.spacing = 0}, std::move(col));
}

}  // namespace

View ChatsScreen::body(Ctx<State>& c) const {
  // The header, the search field and the stories follow the screen's state
  // and the selected tab; the view model's other changes (polls) rebuild
  // only the folders and the list below them.
  auto& vm = *c.env().object<core::AppVm>();
  c.observe(vm.tab);

  // The tab shell keeps a tab it has shown mounted while another one is
  // selected; the screen counts as shown only while the chats tab is. Both
  // tasks stop when it is left and start afresh when it comes back.
  const bool shown = vm.tab() == core::tabs::chats;

  // The user's channels, fresh while the screen shows.
  // A load that fails before any list came is shown as a failure in the
  // channels folder (never as no channels) and tried again on the next
  // round; a later failure is a toast over the list kept.
  c.task(std::pair(shown, c->chansTry), [c, &vm, shown]() -> async::Task<void> {
    if (!shown) co_return;
    for (;;) {
      const bool stop = co_await async::cancelled();
      if (stop) co_return;
      auto why = std::make_shared<QString>();
      auto req = vm.call(QStringLiteral("/api/mod/ch"), std::nullopt, [why](const QString& t) { *why = t; });
      std::optional<core::Rec> doc = co_await req;
      const bool gone = co_await async::cancelled();
      if (gone) co_return;
      if (doc)
        c.update([&](State& s) {
          s.chans = doc->arr(u"items");
          s.chansLoaded = true;
          s.chansFailed.clear();
        });
      else
        shell::tellLoadFailure(vm, c, &State::chansFailed, c->chansLoaded, *why);
      co_await async::sleep(kChannelRefreshMs);
    }
  });

  const QString key = searchKey(c->q);
  // People and channels on the server: once the key has been still for a
  // moment; a newer key cancels the search of an older one. A search that
  // failed says so under the chats found here, with another try of the same
  // key (never "nothing found"); what an earlier answer brought stays.
  c.task(std::tuple(key, shown, c->searchTry), [c, &vm, key, shown]() -> async::Task<void> {
    if (!shown) co_return;
    if (key.isEmpty()) {
      c.update([](State& s) {
        s.remote.clear();
        s.chRemote.clear();
        s.searchFailed.clear();
      });
      co_return;
    }
    co_await async::sleep(kSearchQuietMs);
    bool gone = co_await async::cancelled();
    if (gone) co_return;
    auto why = std::make_shared<QString>();
    auto note = [why](const QString& e) {
      if (why->isEmpty()) *why = e;
    };
    auto people = vm.searchPeople(key, kPeopleLimit, note);
    QList<core::Person> found = co_await people;
    gone = co_await async::cancelled();
    if (gone) co_return;
    if (why->isEmpty()) c.set(&State::remote, std::move(found));
    auto chans = vm.call(channelSearchPath(key), std::nullopt, note);
    std::optional<core::Rec> doc = co_await chans;
    gone = co_await async::cancelled();
    if (gone) co_return;
    c.update([&](State& s) {
      if (doc) s.chRemote = doc->arr(u"items");
      s.searchFailed = *why;
    });
  });

  // The stories part's strip, while nothing is searched for; none until
  // that part puts it into the registry.
  const auto& strip = shell::registry(c).screens.storiesBar;
  return VStack({.spacing = 0},
                {
                    header(c, *this),
                    searchField(c),
                    when(key.isEmpty() && bool(strip), strip ? strip() : View()),
                    View(ChatLines{c, key, memo}),
                })
      .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
      .background(Rectangle().fill(P::void_()).ignoresSafeArea());
}

}  // namespace chats
