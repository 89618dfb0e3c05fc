// Searches and pickers whose load fails (the channels of the repost and
// forward sheets, the search of one conversation, the chat list's search of people and of
// channels, the new chat's people), against the stand-in over real loopback
// HTTP. A failed search is a failure with "Повторить", never "nothing
// found"; what the user typed stays, and another try once the service is
// back searches the same text and shows what it finds. A failure after
// results were shown keeps them.
#include <QJsonObject>

#include "channels/RepostSheet.h"
#include "chats/ChatList.h"
#include "core/AppVm.h"
#include "core/Pct.h"
#include "media/ConvSearch.h"
#include "people/Install.h"
#include "people/People.h"
#include "standin/ScreenFixture.h"
#include "standin/Troubles.h"

namespace {

using standin::testing::Trouble;

enum class Search { Repost, Forward, Conversation, ChatPeople, ChatChannels, NewChat };
constexpr Search kSearches[] = {Search::Repost,     Search::Forward,      Search::Conversation,
                                Search::ChatPeople, Search::ChatChannels, Search::NewChat};
const char* nameOf(Search s) {
  switch (s) {
    case Search::Repost: return "Repost";
    case Search::Forward: return "Forward";
    case Search::Conversation: return "Conversation";
    case Search::ChatPeople: return "ChatPeople";
    case Search::ChatChannels: return "ChatChannels";
    case Search::NewChat: return "NewChat";
  }
  return "?";
}

const QString kRetry = QStringLiteral("Повторить");

struct Row {
  QString path;                 // the GET that fails, as a pattern of the stand-in's path
  QString ask;                  // that request as the screen sends it, to learn what its failure says
  ui::View view;
  QString typed;                // what the user types into the screen's field
  QStringList empty;            // what the screen says of nothing found: never for a failure
  std::function<bool()> found;  // what the search finds shows
  std::function<void()> before = nullptr;  // what fails before the screen shows (the view model's part)
  // The chat list says "nothing found" while a search is on its way too:
  // there only a failure must not.
  bool emptyWhileSearching = false;
};

class SearchLoad : public standin::testing::LoadTest {
 protected:
  Row row(Search s);
  // Why a request fails as things stand, in the words the screen gets.
  QString whyOf(const QString& path) {
    QString why;
    auto t = async::spawn([&]() -> async::Task<void> {
      auto c = vm->call(path, std::nullopt, [&](const QString& e) { why = e; });
      co_await c;
    });
    EXPECT_TRUE(spin([&] { return t.done(); }, 20000));
    return why;
  }
  void typeIn(const QString& text) {
    auto fields = named("TextField");
    ASSERT_FALSE(fields.empty());
    ASSERT_TRUE(h->tap(fields.front()));
    h->type(text);
  }
  QString field() {
    auto fields = named("TextField");
    return fields.empty() ? QString() : fields.front().text;
  }
  // A name whose first five characters make a search key as they stand.
  static bool wordy(const QString& name) { return name.size() >= 5 && !name.left(5).contains(u' '); }
  // Someone the user has no chat with yet.
  core::Person stranger() {
    QSet<QString> known{svc->state().mePub};
    for (const auto& t : vm->threads()) known.insert(t.peer.pub);
    for (const auto& p : vm->people())
      if (!known.contains(p.pub) && !p.bot && wordy(p.name)) return p;
    ADD_FAILURE() << "everybody in the stand-in has a chat with the user";
    return {};
  }
};

Row SearchLoad::row(Search s) {
  switch (s) {
    case Search::Repost: {
      const core::Rec ch(QJsonObject{{"id", "chNews01"}, {"name", "Новости Kelvo"}});
      const core::Rec post(QJsonObject{{"id", svc->state().chan("chNews01")->posts.last().id}});
      return {"^/api/mod/ch$", "/api/mod/ch", channels::RepostSheet{ch, post, [] {}}, "пох", {},
              [this] { return shows("в мой канал @pohody"); }};
    }
    case Search::Forward: {
      core::Msg m;
      m.id = 1;
      return {"^/api/mod/ch$", "/api/mod/ch", media::ForwardSheet{core::Conv::dm(anna), m, [] {}}, "пох", {},
              [this] { return shows("в канал @pohody"); }};
    }
    case Search::Conversation: {
      // A piece of a message in the chat with Anna.
      QString piece;
      for (const auto& m : svc->state().dm(svc->state().mePub, anna, false)->msgs)
        if (m.kind == u"text" && !m.deleted && m.text.trimmed().size() >= 8) piece = m.text.trimmed().left(6).trimmed();
      const core::Conv c = core::Conv::dm(anna);
      return {"^/api/mod/msearch$", media::SearchPanel::path(c, piece), media::SearchPanel{c, nullptr, [] {}}, piece,
              {"Ничего не нашлось"}, [this, piece] {
                for (const auto& f : h->findAll([](const ui::Node& n) { return n.name() == "Text"; }))
                  if (f.visible && f.text.contains(piece, Qt::CaseInsensitive) && f.text != piece) return true;
                return false;
              }};
    }
    case Search::ChatPeople: {
      const core::Person p = stranger();
      const QString q = p.name.left(5).toLower();
      return {"^/api/mod/dm/people$", "/api/mod/dm/people?lim=20&q=" + core::pct(q), chats::ChatsScreen{}, q,
              {"Ничего не найдено"}, [this, name = p.name] { return shows("ЛЮДИ И БОТЫ") && shows(name); }, nullptr,
              true};
    }
    case Search::ChatChannels: {
      // A channel that is not in the user's list, found only by the server.
      QSet<QString> listed;
      for (const auto& o : svc->state().channels) listed.insert(o.value("id").toString());
      QString name;
      for (const auto& [id, c] : svc->state().chans)
        if (!c.deleted && !listed.contains(id) && wordy(c.name)) name = c.name;
      const QString q = name.left(5).toLower();
      return {"^/api/mod/ch/search$", "/api/mod/ch/search?q=" + core::pct(q), chats::ChatsScreen{}, q,
              {"Ничего не найдено"}, [this, name] { return shows("КАНАЛЫ") && shows(name); }, nullptr, true};
    }
    case Search::NewChat: {
      const core::Person p = vm->people().value(0);
      // The people list the boot loads failed as the screen's faults say.
      return {"^/api/mod/dm/people$", "/api/mod/dm/people", people::NewChatSheet{[] {}}, p.name.left(4), {},
              [this, name = p.name] { return shows(name); },
              [this] {
                vm->people.set({});
                auto t = async::spawn([this]() -> async::Task<void> {
                  auto l = vm->loadPeople();
                  co_await l;
                });
                ASSERT_TRUE(spin([&] { return t.done(); }, 20000));
                ASSERT_FALSE(vm->peopleFailed().isEmpty());
              }};
    }
  }
  return {};
}

class SearchLoadFails : public SearchLoad, public ::testing::WithParamInterface<std::tuple<Search, Trouble>> {
 protected:
  void SetUp() override {
    SearchLoad::SetUp();
    people::install(registry);  // the chat list's found people are the people part's rows
  }
};

TEST_P(SearchLoadFails, AFailureIsToldWithAnotherTryOfTheSameText) {
  const auto [search, trouble] = GetParam();
  Row r = row(search);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(r.typed.isEmpty());
  svc->addFault(standin::testing::faultFor(trouble, r.path));
  const QString why = whyOf(r.ask);
  ASSERT_FALSE(why.isEmpty());
  if (r.before) r.before();
  ASSERT_FALSE(HasFatalFailure());
  show(r.view);
  typeIn(r.typed);

  bool sawEmpty = false;
  auto watch = [&] {
    for (const auto& e : r.empty) sawEmpty = sawEmpty || shows(e);
    return false;
  };
  ASSERT_TRUE(until([&] { return (!r.emptyWhileSearching && watch()) || shows(kRetry); }, 20000))
      << "the failure is shown as one";
  until(watch, 1000);
  EXPECT_FALSE(sawEmpty) << "a failed search is not nothing found";
  EXPECT_TRUE(shows(why)) << why.toStdString();
  EXPECT_FALSE(r.found());
  EXPECT_FALSE(vm->toast().has_value()) << "told in place, not twice: " << vm->toast().value_or("").toStdString();
  EXPECT_EQ(field(), r.typed);
  if (trouble == Trouble::E500) shotIn("search-failed", nameOf(search));

  // The service is back: another try searches the same text, and says
  // nothing of nothing found while it is on its way.
  svc->clearFaults();
  ASSERT_TRUE(h->tap(kRetry));
  ASSERT_TRUE(until([&] { return watch() || (r.found() && !shows(kRetry)); }, 20000));
  EXPECT_FALSE(sawEmpty);
  EXPECT_FALSE(shows(why));
  EXPECT_EQ(field(), r.typed);
}

std::string nameOfCase(const ::testing::TestParamInfo<std::tuple<Search, Trouble>>& i) {
  return std::string(nameOf(std::get<0>(i.param))) + "_" + standin::testing::nameOf(std::get<1>(i.param));
}

INSTANTIATE_TEST_SUITE_P(Searches, SearchLoadFails,
                         ::testing::Combine(::testing::ValuesIn(kSearches),
                                            ::testing::Values(Trouble::E500, Trouble::E429, Trouble::Gateway502,
                                                              Trouble::CutShort, Trouble::Lost)),
                         nameOfCase);

// A search that fails after another one found something: what was found
// stays, with the failure and another try under it; Return in the field
// tries again as "Повторить" does.
class SearchLoadKeeps : public SearchLoadFails {};

TEST_P(SearchLoadKeeps, WhatWasFoundStays) {
  Row r = row(std::get<0>(GetParam()));
  ASSERT_FALSE(HasFatalFailure());
  show(r.view);
  typeIn(r.typed.chopped(1));
  ASSERT_TRUE(until(r.found, 20000));
  svc->addFault(standin::testing::faultFor(std::get<1>(GetParam()), r.path));
  h->type(r.typed.right(1));
  ASSERT_TRUE(until([&] { return shows(kRetry); }, 20000));
  EXPECT_TRUE(r.found()) << "the results shown stay";
  for (const auto& e : r.empty) EXPECT_FALSE(shows(e));
  svc->clearFaults();
  // Return in the search field is another try too.
  ASSERT_TRUE(h->key(Qt::Key_Return));
  ASSERT_TRUE(until([&] { return r.found() && !shows(kRetry); }, 20000));
  EXPECT_EQ(field(), r.typed);
}

INSTANTIATE_TEST_SUITE_P(Searches, SearchLoadKeeps,
                         ::testing::Combine(::testing::Values(Search::Conversation, Search::ChatPeople,
                                                              Search::ChatChannels),
                                            ::testing::Values(Trouble::E500, Trouble::Lost)),
                         nameOfCase);

// People that did not load with the boot are asked for again when a picker
// shows: the service is back, so the picker lists them without a tap.
TEST_F(SearchLoad, APickerAsksAgainForPeopleThatDidNotLoad) {
  Row r = row(Search::NewChat);
  svc->addFault(standin::testing::faultFor(Trouble::E500, r.path));
  r.before();
  ASSERT_FALSE(HasFatalFailure());
  svc->clearFaults();
  show(r.view);
  ASSERT_TRUE(until(r.found, 20000));
  EXPECT_FALSE(shows(kRetry));
  EXPECT_TRUE(vm->peopleFailed().isEmpty());
}

}  // namespace
