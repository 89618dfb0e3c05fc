// The chat list screen: header, search, stories, folders and the list with
// the server's people and channels under the local results while searching.
#include <QHash>
#include <memory>
#include <variant>
#include <vector>

#include "async/Clock.h"
#include "chats/ChatList.h"
#include "chats/Neighbours.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/Forms.h"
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

View searchField(const Ctx<State>& c) {
  View input = ZStack(align::leading,
                      {
                          when(c->q.isEmpty(), Text("Поиск").font(Font::system(16)).foreground(P::muted())),
                          TextField(c.bind(&State::q),
                                    {.font = Font::system(16), .color = P::text(), .tint = P::blue()}),
                      });
  return shell::pillBG(HStack({.spacing = 10}, {shell::Ico{"search", 20, P::muted()}, input})
                           .padding(Horizontal, 16)
                           .frame({.height = 44}),
                       Capsule())
      .padding(Horizontal, 14);
}

View folderBar(const Ctx<State>& c, int fresh) {
  std::vector<View> tabs;
  for (int i = 0; i < ChatsScreen::kFolders; ++i) {
    const bool on = c->folder == i;
    tabs.push_back(Text(ChatsScreen::folderLabel(i, fresh))
                       .font(Font::system(14, Weight::Semibold))
                       .foreground(on ? P::text() : P::muted())
                       .lineLimit(1)
                       .frame({.maxWidth = inf})
                       .padding(Vertical, 9)
                       .background(Capsule().fill(on ? QColor(Qt::black) : QColor(Qt::transparent)))
                       .contentShape(Capsule())
                       .onTap([c, i] { c.set(&State::folder, i); }));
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
                    ChAvatar{id, r.str(u"ava"), 44},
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

// One line of the list: a chat, a section title, a found person or a found channel.
using Line = std::variant<ChatItem, QString, core::Person, core::Rec>;

ChatsScreen::PersonRowMake& installedPersonRow() {
  static ChatsScreen::PersonRowMake make;
  return make;
}

}  // namespace

void ChatsScreen::installPersonRow(PersonRowMake make) { installedPersonRow() = std::move(make); }

const ChatsScreen::PersonRowMake& ChatsScreen::personRow() { return installedPersonRow(); }

View ChatsScreen::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  c.observe(*vm.general);  // the general chat's entry follows its messages

  // The tab shell keeps a tab it has shown mounted while another one is
  // selected; the screen counts as shown only while the chats tab is. Both
  // tasks stop when it is left and start afresh when it comes back.
  const bool shown = vm.tab() == 0;

  // The user's channels, fresh while the screen shows.
  c.task(shown, [c, &vm, shown]() -> async::Task<void> {
    if (!shown) co_return;
    for (;;) {
      const bool stop = co_await async::cancelled();
      if (stop) co_return;
      auto req = vm.call(QStringLiteral("/api/mod/ch"));
      std::optional<core::Rec> doc = co_await req;
      if (doc) c.set(&State::chans, doc->arr(u"items"));
      co_await async::sleep(kChannelRefreshMs);
    }
  });

  const QString key = searchKey(c->q);
  // People and channels on the server: once the key has been still for a
  // moment; a newer key cancels the search of an older one.
  c.task(std::pair(key, shown), [c, &vm, key, shown]() -> async::Task<void> {
    if (!shown) co_return;
    if (key.isEmpty()) {
      c.update([](State& s) {
        s.remote.clear();
        s.chRemote.clear();
      });
      co_return;
    }
    co_await async::sleep(kSearchQuietMs);
    bool gone = co_await async::cancelled();
    if (gone) co_return;
    auto people = vm.searchPeople(key, kPeopleLimit);
    QList<core::Person> found = co_await people;
    gone = co_await async::cancelled();
    if (gone) co_return;
    c.set(&State::remote, std::move(found));
    auto chans = vm.call(channelSearchPath(key));
    std::optional<core::Rec> doc = co_await chans;
    gone = co_await async::cancelled();
    if (gone || !doc) co_return;
    c.set(&State::chRemote, doc->arr(u"items"));
  });

  const QList<ChatItem> all = items(vm, c->chans);
  int fresh = 0;
  for (const auto& it : all)
    if (it.unread >= 1) ++fresh;

  QList<ChatItem> list = c->folder == 0 ? all : inFolder(all, c->folder);  // "Все" keeps every entry, uncopied
  if (!key.isEmpty()) {
    const QString hkey = handleKey(key);
    QList<ChatItem> hits;
    for (const auto& it : list)
      if (matches(it, key, hkey)) hits.append(it);
    list = std::move(hits);
  }
  list = ordered(std::move(list), vm.pins());
  const PersonRowMake& personRow = ChatsScreen::personRow();
  const QList<core::Person> people =
      key.isEmpty() || !personRow ? QList<core::Person>{} : shownPeople(c->remote, all);
  const QList<core::Rec> channels = key.isEmpty() ? QList<core::Rec>{} : shownChannels(c->chRemote, all);

  View content;
  if (list.isEmpty() && people.isEmpty() && channels.isEmpty()) {
    content = VStack({.spacing = 0},
                     {
                         Text(emptyText(key, c->folder)).font(Font::system(14)).foreground(P::muted()).padding(Top, 44),
                         Spacer(),
                     });
  } else {
    auto lines = std::make_shared<std::vector<Line>>();
    lines->reserve(list.size() + people.size() + channels.size() + 2);
    for (const auto& it : list) lines->push_back(it);
    if (!people.isEmpty()) {
      lines->push_back(QStringLiteral("ЛЮДИ И БОТЫ"));
      for (const auto& p : people) lines->push_back(p);
    }
    if (!channels.isEmpty()) {
      lines->push_back(QStringLiteral("КАНАЛЫ"));
      for (const auto& r : channels) lines->push_back(r);
    }
    // Row identities: the chat key, the person's key, the channel's id. The
    // server may repeat one (channels without an id all have the key "c:"),
    // so a repeat gets its count appended and every row keeps its own.
    auto ids = std::make_shared<std::vector<QString>>();
    ids->reserve(lines->size());
    QHash<QString, int> seen;
    for (const Line& l : *lines) {
      QString id;
      if (auto* it = std::get_if<ChatItem>(&l))
        id = it->key;
      else if (auto* t = std::get_if<QString>(&l))
        id = QStringLiteral("section:") + *t;
      else if (auto* p = std::get_if<core::Person>(&l))
        id = QStringLiteral("person:") + p->pub;
      else
        id = QStringLiteral("channel:") + std::get<core::Rec>(l).str(u"id");
      const int n = seen[id]++;
      ids->push_back(n == 0 ? id : id + QChar(0x1F) + QString::number(n));
    }
    const bool edit = c->edit;
    LazyRows rows{
        int(lines->size()),
        [ids](int i) -> Key { return (*ids)[std::size_t(i)]; },
        [lines, edit, &vm, personRow](int i) -> View {
          const Line& l = (*lines)[std::size_t(i)];
          if (auto* it = std::get_if<ChatItem>(&l)) return ChatRow{*it, edit};
          if (auto* t = std::get_if<QString>(&l)) return sectionTitle(*t);
          if (auto* p = std::get_if<core::Person>(&l)) {
            const QString pub = p->pub;
            return personRow(*p, [&vm, pub] { vm.open(core::Conv::dm(pub)); });
          }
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

  return VStack({.spacing = 0},
                {
                    header(c, *this),
                    searchField(c),
                    when(key.isEmpty(), StoriesBar{}),
                    folderBar(c, fresh),
                    content,
                })
      .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
      .background(Rectangle().fill(P::void_()).ignoresSafeArea());
}

}  // namespace chats
