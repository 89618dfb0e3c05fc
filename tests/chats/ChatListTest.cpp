// The chat list's entries per kind, its folders, its order, the local search
// and opening a channel.
#include <QJsonArray>

#include "ChatListFixture.h"
#include "core/AppVm.h"
#include "core/JsonLater.h"
#include "core/Tabs.h"

using namespace chatstest;
using chats::ChatItem;
using chats::ChatsScreen;

namespace {

constexpr qint64 kNow = 1'760'000'000;

QStringList keys(const QList<ChatItem>& list) {
  QStringList out;
  for (const auto& it : list) out << it.key;
  return out;
}

const ChatItem* find(const QList<ChatItem>& list, const QString& key) {
  for (const auto& it : list)
    if (it.key == key) return &it;
  return nullptr;
}

class ChatItems : public ChatListTest {};

TEST_F(ChatItems, GeneralChatTakesTheNewestMessageThatIsNotASystemLine) {
  struct Case {
    const char* what;
    QList<core::Msg> msgs;
    qint64 ts;
    bool mine;
    QString prefix, preview;
  };
  // An entry without a usable message keeps the time 0 and a fixed text. In the third case the
  // system line is newer at kNow - 10, yet time, prefix and preview come from the message at kNow
  // - 50. In the last, the own message gets "Ты" in place of the sender's name, and its kind
  // supplies the preview because its text is empty.
  const Case cases[] = {
      {"no messages", {}, 0, false, "", "Команда модерации"},
      {"only system lines",
       {msg(1, kNow - 50, "", "Добро пожаловать", false, "system"), msg(2, kNow - 10, "", "Правила", false, "system")},
       0, false, "", "Команда модерации"},
      {"someone else's text under a system line",
       {msg(1, kNow - 50, "Анна", "привет"), msg(2, kNow - 10, "", "Вошёл Петя", false, "system")},
       kNow - 50, false, "Анна", "привет"},
      {"own voice note", {msg(1, kNow - 50, "Анна", "привет"), msg(2, kNow - 5, "Тест", "", true, "voice")},
       kNow - 5, true, "Ты", "Голосовое"},
  };
  for (const auto& c : cases) {
    vm->general->msgs = c.msgs;
    const auto all = ChatsScreen::items(*vm, {});
    ASSERT_FALSE(all.isEmpty()) << c.what;
    const ChatItem& g = all.front();
    EXPECT_EQ(g.key, "g:") << c.what;
    // The letter before the colon in a key is the kind and is repeated in cat: g for the general
    // chat, p for groups, d for direct chats and c for channels.
    EXPECT_EQ(g.cat, "g") << c.what;
    EXPECT_EQ(g.name, "Общий чат") << c.what;
    EXPECT_EQ(g.ts, c.ts) << c.what;
    EXPECT_EQ(g.mine, c.mine) << c.what;
    EXPECT_EQ(g.prefix, c.prefix) << c.what;
    EXPECT_EQ(g.preview, c.preview) << c.what;
    EXPECT_EQ(g.conv, core::Conv::general()) << c.what;
    EXPECT_FALSE(g.peer) << c.what;
    EXPECT_TRUE(g.chId.isEmpty()) << c.what;
  }
}

TEST_F(ChatItems, GeneralChatHasNothingUnreadWhileItIsOpen) {
  vm->general->msgs = QList<core::Msg>{msg(5, kNow - 30, "Анна", "раз"), msg(6, kNow - 20, "Петя", "два")};
  ASSERT_EQ(vm->generalUnread(), 2);
  EXPECT_EQ(ChatsScreen::items(*vm, {}).front().unread, 2);
  // The zero comes from looking at the open conversation, not from marking messages as read: once
  // another conversation is open, the 2 are back.
  vm->cur = core::Conv::general();
  EXPECT_EQ(ChatsScreen::items(*vm, {}).front().unread, 0);
  vm->cur = core::Conv::dm("k1");
  EXPECT_EQ(ChatsScreen::items(*vm, {}).front().unread, 2);
}

TEST(ChatGroupPrefix, SplitsOnlyAShortNameBeforeTheFirstColonAndSpace) {
  const QString family = QStringLiteral("👨‍👩‍👧");  // one user-perceived character of five code points
  struct Case {
    QString line, prefix, preview;
  };
  // Only the first colon counts, and it must be followed by a space: "12:30 встреча: зал" stays
  // whole although a colon with a space comes later. A line that starts with the separator loses
  // it and has no prefix. The limit is 32 characters as a reader sees them, so 32 families of five
  // code points each still make a name, while one more leaves the entire line as the preview.
  const Case cases[] = {
      {"Анна: привет", "Анна", "привет"},
      {"Re: Re: x", "Re", "Re: x"},
      {"12:30 встреча: зал", "", "12:30 встреча: зал"},
      {"Анна:привет", "", "Анна:привет"},
      {"без автора", "", "без автора"},
      {": пусто", "", "пусто"},
      {QString(32, u'а') + ": x", QString(32, u'а'), "x"},
      {QString(33, u'а') + ": x", "", QString(33, u'а') + ": x"},
      {family.repeated(32) + ": x", family.repeated(32), "x"},  // 160 UTF-16 units, 32 characters
      {family.repeated(33) + ": x", "", family.repeated(33) + ": x"},
  };
  for (const auto& c : cases) {
    auto [prefix, preview] = ChatsScreen::splitAuthor(c.line);
    EXPECT_EQ(prefix, c.prefix) << qPrintable(c.line);
    EXPECT_EQ(preview, c.preview) << qPrintable(c.line);
  }
}

TEST_F(ChatItems, GroupsDirectChatsAndChannelsByTheirRules) {
  vm->groups = QList<core::Grp>{
      grp("g1", "Книжный клуб", kNow - 100, "Анна: привет", 2),
      grp("g2", "Пустая", kNow - 200, "", 0, 12),
      grp("g3", "Голос", kNow - 300, "", 0, 5, "voice"),
  };
  vm->threads = QList<core::DmThread>{dm("k1", "Иван", kNow - 10, "ок", 0, true, "ivan"),
                                      dm("k2", "Мария", kNow - 20, "", 1, false)};
  // k2 has an empty text, so its preview comes from the kind and reads "Стикер". For the group g3,
  // also without text, the member count takes that place.
  vm->threads.mutate([](QList<core::DmThread>& t) { t[1].kind = "sticker"; });
  QJsonObject bare{{"name", "Без id"}};
  QJsonObject about = channel("c2", "О себе", kNow, 0, "", "about_h");
  about["about"] = "Про всё";
  // Values may come in another JSON type than expected. The id 77 becomes "77" and gives the key
  // "c:77", the strings "1760000001" and "4" become numbers, "true" becomes a truth value and the
  // ava 3 becomes "3".
  QJsonObject lenient{{"id", 77}, {"name", "Числа"}, {"ts", "1760000001"}, {"unread", "4"}, {"ver", "true"}, {"ava", 3}};
  // A channel's preview falls back in steps: its text, then the about text, then the handle behind
  // an @. c2 has a handle too, but its about text wins; c4 has none of them and shows the bare @.
  const QList<core::Rec> chans{rec(channel("c1", "Новости", kNow - 5, 3, "Свежий пост", "news", true, "2")), rec(about),
                               rec(channel("c3", "Тихий", 0, 0, "", "news")), rec(channel("c4", "Без всего", 0)),
                               rec(bare), rec(lenient)};
  const auto all = ChatsScreen::items(*vm, chans);
  // items() does not sort: the general chat comes first, then groups, direct chats and channels,
  // each kind in the order of its source. Thus g1 at kNow - 100 stands before k1 at kNow - 10.
  // This built order later decides between equal times.
  EXPECT_EQ(keys(all), (QStringList{"g:", "p:g1", "p:g2", "p:g3", "d:k1", "d:k2", "c:c1", "c:c2", "c:c3", "c:c4", "c:",
                                    "c:77"}));

  const ChatItem* g1 = find(all, "p:g1");
  EXPECT_EQ(g1->cat, "p");
  EXPECT_EQ(g1->prefix, "Анна");
  EXPECT_EQ(g1->preview, "привет");
  EXPECT_EQ(g1->unread, 2);
  EXPECT_EQ(g1->conv, core::Conv::grp("g1"));
  EXPECT_TRUE(g1->pub.isEmpty());
  EXPECT_EQ(find(all, "p:g2")->preview, "12 участн.");
  // The member count stands in for any preview made from an empty text.
  EXPECT_EQ(find(all, "p:g3")->preview, "5 участн.");
  EXPECT_TRUE(find(all, "p:g3")->prefix.isEmpty());

  const ChatItem* ivan = find(all, "d:k1");
  EXPECT_EQ(ivan->cat, "d");
  EXPECT_EQ(ivan->name, "Иван");
  EXPECT_EQ(ivan->pub, "k1");
  EXPECT_TRUE(ivan->mine);
  EXPECT_EQ(ivan->prefix, "Ты");
  EXPECT_EQ(ivan->preview, "ок");
  EXPECT_EQ(ivan->conv, core::Conv::dm("k1"));
  ASSERT_TRUE(ivan->peer);
  EXPECT_EQ(ivan->peer->handle, "ivan");
  const ChatItem* maria = find(all, "d:k2");
  EXPECT_TRUE(maria->prefix.isEmpty());
  EXPECT_EQ(maria->preview, "Стикер");

  const ChatItem* news = find(all, "c:c1");
  EXPECT_EQ(news->cat, "c");
  EXPECT_EQ(news->preview, "Свежий пост");
  EXPECT_EQ(news->chId, "c1");
  EXPECT_EQ(news->chAva, "2");
  EXPECT_TRUE(news->ver);
  EXPECT_EQ(news->unread, 3);
  // Channels carry the general chat's conv, so conv alone cannot tell the two apart; cat does, and
  // chId where the channel has an id.
  EXPECT_EQ(news->conv, core::Conv::general());
  EXPECT_FALSE(news->peer);
  EXPECT_TRUE(news->prefix.isEmpty());
  EXPECT_EQ(find(all, "c:c2")->preview, "Про всё");
  EXPECT_EQ(find(all, "c:c3")->preview, "@news");
  EXPECT_EQ(find(all, "c:c4")->preview, "@");
  const ChatItem* noId = find(all, "c:");
  EXPECT_TRUE(noId->chId.isEmpty());
  EXPECT_EQ(noId->conv, core::Conv::general());
  const ChatItem* nums = find(all, "c:77");
  EXPECT_EQ(nums->chId, "77");
  EXPECT_EQ(nums->ts, 1760000001);
  EXPECT_EQ(nums->unread, 4);
  EXPECT_TRUE(nums->ver);
  EXPECT_EQ(nums->chAva, "3");
}

class ChatFolders : public ChatListTest {};

TEST_F(ChatFolders, KeepTheirKindsAndCountWhatIsUnreadOncePerEntry) {
  vm->general->msgs = QList<core::Msg>{msg(1, kNow - 5, "Анна", "привет")};
  vm->groups = QList<core::Grp>{grp("g1", "Клуб", kNow, "x", 0)};
  vm->threads = QList<core::DmThread>{dm("k1", "Иван", kNow, "x", 40), dm("k2", "Мария", kNow, "x", 0)};
  vm->mutes = QSet<QString>{"d:k1"};  // muted chats still count
  const auto all = ChatsScreen::items(*vm, {rec(channel("c1", "Новости", kNow, 7)), rec(channel("c2", "Тихо", kNow))});
  struct Case {
    int folder;
    QStringList keys;
  };
  // Folder 2 takes in the general chat, and an unknown number such as 7 behaves like 0. Folder 4
  // asks for at least one unread message, so k1 with its 40 is one entry there, just like the
  // general chat.
  const Case cases[] = {
      {0, {"g:", "p:g1", "d:k1", "d:k2", "c:c1", "c:c2"}},
      {1, {"d:k1", "d:k2"}},
      {2, {"g:", "p:g1"}},
      {3, {"c:c1", "c:c2"}},
      {4, {"g:", "d:k1", "c:c1"}},
      {7, {"g:", "p:g1", "d:k1", "d:k2", "c:c1", "c:c2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(keys(ChatsScreen::inFolder(all, c.folder)), c.keys) << c.folder;

  EXPECT_EQ(ChatsScreen::folderLabel(4, 3), "Новые 3");
  EXPECT_EQ(ChatsScreen::folderLabel(4, 0), "Новые");
  EXPECT_EQ((QStringList{ChatsScreen::folderLabel(0, 3), ChatsScreen::folderLabel(1, 3), ChatsScreen::folderLabel(2, 3),
                         ChatsScreen::folderLabel(3, 3)}),
            (QStringList{"Все", "Личные", "Группы", "Каналы"}));
}

TEST(ChatOrder, PinsFirstThenNewestThenTheOrderTheyWereBuiltIn) {
  auto item = [](const char* key, qint64 ts) {
    ChatItem it;
    it.key = key;
    it.ts = ts;
    return it;
  };
  // Four entries share the time 100 in the order g:, p:a, d:x, c:n and must keep it, so the
  // sorting has to be stable. With g:, c:n and p:b pinned, p:b leads with 300, and g: stands
  // before c:n as built, since the set of pins has no order to offer.
  const QList<ChatItem> built{item("g:", 100), item("p:a", 100), item("d:x", 100), item("c:n", 100),
                              item("p:b", 300), item("d:y", 0),   item("c:m", 200)};
  struct Case {
    QSet<QString> pins;
    QStringList want;
  };
  const Case cases[] = {
      {{}, {"p:b", "c:m", "g:", "p:a", "d:x", "c:n", "d:y"}},
      // A pinned chat without any activity still rises above every unpinned one.
      {{"d:y"}, {"d:y", "p:b", "c:m", "g:", "p:a", "d:x", "c:n"}},
      // Pinned ones are ordered among themselves by time, then as built.
      {{"c:n", "g:", "p:b"}, {"p:b", "g:", "c:n", "c:m", "p:a", "d:x", "d:y"}},
      {{"unknown"}, {"p:b", "c:m", "g:", "p:a", "d:x", "c:n", "d:y"}},
  };
  for (const auto& c : cases) EXPECT_EQ(keys(ChatsScreen::ordered(built, c.pins)), c.want);
}

// The entries kept by the screen between polls, step after step, against the
// list built afresh from the same sources.
TEST_F(ChatItems, KeptBetweenPollsEqualAFreshBuild) {
  QList<core::Rec> chans{rec(channel("c1", "Новости", kNow - 30, 2)), rec(channel("c2", "Тихо", kNow - 90))};
  vm->groups = QList<core::Grp>{grp("g1", "Клуб", kNow - 10, "Анна: привет"), grp("g2", "Дача", kNow - 50),
                                grp("g3", "Работа", kNow - 70, "", 3)};
  QList<core::DmThread> threads;
  // k2 gets the time of g1, k10 that of g2, k14 that of g3, k6 that of c1 and k18 that of c2, so
  // ties between kinds are there from the first build. The remainder i % 3 leaves 14 of the 40
  // chats with nothing unread.
  for (int i = 0; i < 40; ++i)
    threads.append(dm(QStringLiteral("k%1").arg(i), QStringLiteral("Имя %1").arg(i), kNow - 5 * i, "x", i % 3));
  vm->threads = threads;
  vm->pins = QSet<QString>{"d:k20"};

  using Step = std::function<void()>;
  auto thread = [this](int i, auto f) { vm->threads.mutate([&](QList<core::DmThread>& ts) { f(ts[i]); }); };
  // The steps add up, and an index means the place in the source at that moment. Once the chat at
  // 12 is removed, those behind it move up by one, so a new step has to go where its indexes still
  // fit.
  const std::pair<const char*, Step> steps[] = {
      {"as first built", [] {}},
      {"a chat's new message moves it up", [&] { thread(33, [](core::DmThread& t) { t.ts = kNow + 1, t.last = "новое"; }); }},
      {"only the unread count changes", [&] { thread(5, [](core::DmThread& t) { t.unread = 9; }); }},
      {"an older time moves a chat down", [&] { thread(1, [](core::DmThread& t) { t.ts = kNow - 1000; }); }},
      {"two chats change at once", [&] {
         vm->threads.mutate([](QList<core::DmThread>& ts) {
           ts[7].ts = kNow + 5;
           ts[8].peer.name = "Другое имя";
         });
       }},
      {"a chat is removed", [&] { vm->threads.mutate([](QList<core::DmThread>& ts) { ts.removeAt(12); }); }},
      {"a chat is added", [&] { vm->threads.mutate([](QList<core::DmThread>& ts) { ts.append(dm("k99", "Новый", kNow + 7)); }); }},
      {"two chats swap places in the source",
       [&] { vm->threads.mutate([](QList<core::DmThread>& ts) { ts.swapItemsAt(2, 3); }); }},
      {"equal times keep the built order", [&] {
         // After this step g1, k0, k2 and k10 share kNow - 10. Groups are built before direct
         // chats, and these three stand in that order in the source, so the result must be g1, k0,
         // k2, k10.
         thread(10, [](core::DmThread& t) { t.ts = kNow - 10; });
         thread(0, [](core::DmThread& t) { t.ts = kNow - 10; });
       }},
      {"a group is renamed and goes quiet", [&] {
         vm->groups.mutate([](QList<core::Grp>& gs) {
           gs[0].name = "Клуб книг";
           gs[0].ts = kNow - 400;
         });
       }},
      {"a pin is added and one taken away", [&] { vm->pins = QSet<QString>{"p:g3", "c:c2"}; }},
      {"a channel's count changes", [&] { chans[1] = rec(channel("c2", "Тихо", kNow - 90, 4)); }},
      {"a channel arrives", [&] { chans.append(rec(channel("c3", "Третий", kNow + 2))); }},
      {"the general chat gets a message", [&] { vm->general->msgs = QList<core::Msg>{msg(1, kNow + 3, "Анна", "всем")}; }},
      {"every chat moves", [&] {
         vm->threads.mutate([](QList<core::DmThread>& ts) {
           // With 40 chats the first gets kNow - 280 and the last kNow - 7, so by time the direct
           // chats now stand in the reverse of their source order.
           for (int i = 0; i < ts.size(); ++i) ts[i].ts = kNow - 7 * (ts.size() - i);
         });
       }},
      {"a chat comes twice", [&] { vm->threads.mutate([](QList<core::DmThread>& ts) { ts.append(ts[4]); }); }},
      {"a repeated chat changes", [&] { thread(4, [](core::DmThread& t) { t.ts = kNow + 20; }); }},
      {"the same list again", [&] { vm->threads = QList<core::DmThread>(vm->threads()); }},
      {"everything goes", [&] {
         vm->threads = QList<core::DmThread>{};
         vm->groups = QList<core::Grp>{};
         chans.clear();
       }},
  };
  chats::ChatEntries kept;
  const auto memo = chats::newChatMemo();
  for (const auto& [what, step] : steps) {
    step();
    kept.refresh(*vm, chans);
    const QList<ChatItem> fresh = ChatsScreen::ordered(ChatsScreen::items(*vm, chans), vm->pins());
    QList<ChatItem> got;
    for (int i : kept.order(vm->pins())) got.append(*kept.item(i));
    EXPECT_EQ(keys(got), keys(fresh)) << what;
    EXPECT_TRUE(got == fresh) << what;
    // A screen shown afresh starts from what the screen before it made.
    chats::ChatEntries shown;
    // The memo has to be taken up before refresh(). It is new in the first round; later it comes
    // from the object of the round before, whose state is one step behind, so this refresh also
    // has a change to catch up with.
    shown.resume(memo);
    shown.refresh(*vm, chans);
    QList<ChatItem> resumed;
    for (int i : shown.order(vm->pins())) resumed.append(*shown.item(i));
    EXPECT_TRUE(resumed == fresh) << what;
    const auto unread = std::count_if(fresh.begin(), fresh.end(), [](const ChatItem& it) { return it.unread >= 1; });
    // fresh() counts the entries with something unread; it is not related to the list named fresh
    // here.
    EXPECT_EQ(kept.fresh(), unread) << what;
    const QStringList all = keys(fresh);
    // From the step where a chat comes twice until everything goes, two entries share a key, so
    // false is expected there and true in the other rounds.
    EXPECT_EQ(kept.uniqueKeys(), QSet<QString>(all.begin(), all.end()).size() == all.size()) << what;
  }
}

// The channels come again every few seconds, mostly as they were: the
// entries, and what the next screen starts from, let go of the answers
// before (each holds the text of a whole answer).
TEST_F(ChatItems, ChannelsThatCameAgainLetGoOfTheAnswerBefore) {
  auto answer = [] {
    QByteArray out = R"({"items":[)";
    for (int i = 0; i < 1000; ++i)
      out += QByteArray(i ? "," : "") + R"({"id":"c)" + QByteArray::number(i) + R"(","name":"Канал","ts":5})";
    out += "]}";
    out.detach();
    return out;
  };
  chats::ChatEntries kept;
  kept.resume(chats::newChatMemo());
  QByteArray before = answer();
  {
    // doc ends with this block. When the bytes are found to be shared below, the holder is
    // therefore the entries or their memo and not the parsed answer.
    const std::optional<core::Rec> doc = core::RecLater::read(before);
    ASSERT_TRUE(doc);
    kept.refresh(*vm, doc->arr(u"items"));
    (void)kept.order(vm->pins());
  }
  EXPECT_FALSE(before.isDetached());
  const QByteArray again = answer();
  // The contents are equal but the bytes are another buffer. Equality is no reason to keep the old
  // records: the entries and the memo must move over to the new ones, and do so within refresh(),
  // as no order() follows. The size below is 1000 channels and the general chat.
  kept.refresh(*vm, core::RecLater::read(again)->arr(u"items"));
  EXPECT_EQ(kept.size(), 1001);
  EXPECT_TRUE(before.isDetached());
}

// A chat list's entries and the memo they share with the next screen go,
// with the chats they were made from, once nothing shows them.
TEST_F(ChatItems, EntriesAndTheirMemoGoOnceNothingShowsThem) {
  vm->threads = QList<core::DmThread>{dm("k1", "Аня", kNow)};
  // A weak pointer observes the sources without keeping them alive. If the entries and the memo
  // held each other, the end of the block would free neither and the pointer would not expire.
  std::weak_ptr<const chats::ChatSources> sources;
  {
    auto memo = chats::newChatMemo();
    chats::ChatEntries kept;
    kept.resume(memo);
    kept.refresh(*vm, {});
    (void)kept.order(vm->pins());
    EXPECT_EQ(kept.item(1)->name, "Аня");
    sources = kept.sources();
  }
  EXPECT_TRUE(sources.expired());
}

TEST(ChatSearch, KeysAndMatches) {
  struct KeyCase {
    QString q, key, handle;
  };
  // The key loses its capitals and the spaces and tabs at its ends. The handle is the key less one
  // leading @, so "@@x" keeps one and a lone "@" leaves nothing.
  const KeyCase keysCases[] = {
      {" Ан ", "ан", "ан"},       {"\tИВАН\t", "иван", "иван"}, {"@Ivan", "@ivan", "ivan"},
      {"@", "@", ""},             {"   ", "", ""},              {"ан\n", "ан\n", "ан\n"},  // only spaces and tabs go
      {"@@x", "@@x", "@x"},
  };
  for (const auto& c : keysCases) {
    EXPECT_EQ(ChatsScreen::searchKey(c.q), c.key) << qPrintable(c.q);
    EXPECT_EQ(ChatsScreen::handleKey(c.key), c.handle) << qPrintable(c.q);
  }

  ChatItem ivan;
  ivan.name = "Иван Петров";
  ivan.pub = "PubKeyIV";
  ivan.peer = core::Peer{};
  ivan.peer->handle = "Ivan_P";
  ChatItem group;
  group.name = "Клуб @home";
  ChatItem noName;
  struct Case {
    const ChatItem* it;
    QString q;
    bool hit;
  };
  // The name is searched with the key as typed, @ included, and the handle without it: "@ivan" is
  // found through Ivan_P, "@петров" nowhere. A lone "@" leaves an empty handle key, which must not
  // count as a match for a handle, so it finds the group with an @ in its name and not ivan.
  const Case cases[] = {
      {&ivan, " Ан ", true},  {&ivan, "ИВАН", true},  {&ivan, "петр", true},   {&ivan, "keyiv", true},
      {&ivan, "@ivan", true}, {&ivan, "ivan_p", true}, {&ivan, "@", false},     {&ivan, "@петров", false},
      {&group, "@", true},    {&group, "@home", true}, {&group, "home", true},  {&noName, "а", false}, {&ivan, "мария", false},
  };
  for (const auto& c : cases) {
    const QString key = ChatsScreen::searchKey(c.q);
    EXPECT_EQ(ChatsScreen::matches(*c.it, key, ChatsScreen::handleKey(key)), c.hit)
        << qPrintable(c.it->name) << " / " << qPrintable(c.q);
  }
}

TEST(ChatSearch, ServerResultsAlreadyInTheListAreLeftOut) {
  ChatItem general;
  general.key = "g:";
  ChatItem withIvan;
  withIvan.key = "d:k1";
  withIvan.pub = "k1";
  ChatItem news;
  news.key = "c:c1";
  news.chId = "c1";
  const QList<ChatItem> all{general, withIvan, news};

  auto person = [](const char* pub, const char* name) {
    core::Person p;
    p.pub = pub;
    p.name = name;
    return p;
  };
  const auto people =
      ChatsScreen::shownPeople({person("k1", "Иван"), person("k2", "Мария"), person("", "Без ключа")}, all);
  ASSERT_EQ(people.size(), 1);
  EXPECT_EQ(people[0].pub, "k2");

  // A channel is left out when its id is already in the list, as c1 is, or when it has none. The
  // id is read as text, so the number 5 stays in as "5".
  const auto chans = ChatsScreen::shownChannels(
      {rec({{"id", "c1"}}), rec({{"id", "c2"}}), rec({{"name", "без id"}}), rec({{"id", 5}})}, all);
  ASSERT_EQ(chans.size(), 2);
  EXPECT_EQ(chans[0].str(u"id"), "c2");
  EXPECT_EQ(chans[1].str(u"id"), "5");
}

TEST(ChatSearch, EmptyTextsAndTheEncodedChannelSearch) {
  EXPECT_EQ(ChatsScreen::emptyText("x", 4), "Ничего не найдено");
  EXPECT_EQ(ChatsScreen::emptyText("x", 0), "Ничего не найдено");
  EXPECT_EQ(ChatsScreen::emptyText("", 4), "Всё прочитано");
  EXPECT_EQ(ChatsScreen::emptyText("", 3), "Ты пока не подписан на каналы");
  EXPECT_EQ(ChatsScreen::emptyText("", 0), "Здесь пока пусто");
  EXPECT_EQ(ChatsScreen::emptyText("", 1), "Здесь пока пусто");
  // Characters that would end the value or start another one stay in it.
  EXPECT_EQ(ChatsScreen::channelSearchPath("@a&b=c #d+e"), "/api/mod/ch/search?q=%40a%26b%3Dc%20%23d%2Be");
}

class ChatOpenChannel : public ChatListTest {};

TEST_F(ChatOpenChannel, ClosesTheConversationAndProfileThenHandsTheIdToTheChannelsTab) {
  vm->cur = core::Conv::dm("k1");
  vm->profilePub = QString("k2");
  vm->profile = core::Profile{};
  QStringList seen;
  auto a = vm->cur.onChange.connect([&] { seen << "cur"; });
  auto b = vm->profilePub.onChange.connect([&] { seen << "profilePub"; });
  auto c = vm->profile.onChange.connect([&] { seen << "profile"; });
  auto d = vm->tab.onChange.connect([&] { seen << "tab"; });
  // The handler reads the id while it is being told of the change, so the value must be in place
  // by then. It comes last: the conversation and the profile are closed and the channels tab is
  // already selected when the id arrives.
  auto e = vm->openChannel.onChange.connect([&] { seen << "openChannel:" + vm->openChannel().value_or(""); });
  ChatsScreen::openChannel(*vm, "chNews01");
  EXPECT_EQ(seen, (QStringList{"cur", "profilePub", "profile", "tab", "openChannel:chNews01"}));
  EXPECT_FALSE(vm->cur());
  EXPECT_FALSE(vm->profilePub());
  EXPECT_FALSE(vm->profile());
  EXPECT_EQ(vm->tab(), core::tabs::channels);
}

}  // namespace
