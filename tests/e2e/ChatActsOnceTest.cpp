// The chat message's actions that change something on the service (a
// sticker or a voice note sent, an edit, a delete, a forward, a bot's
// button pressed),
// against the stand-in over real loopback HTTP.
//
// With the answer spoilt after the service acted (lost, cut short, a
// gateway's 502) the service acts once, and the app comes to show it done
// without "no connection" or a server error; refused by every host (503),
// nothing happens until a later try gets through, once. When nothing could
// settle a lost answer, the same action again is the same request and is
// never acted on twice.
#include "core/Intent.h"
#include "standin/ScreenFixture.h"
#include "standin/Spoils.h"

namespace {

enum class ChatAct { Sticker, Voice, Edit, Delete, Forward, KbPress };
constexpr ChatAct kActs[] = {ChatAct::Sticker, ChatAct::Voice,   ChatAct::Edit,
                             ChatAct::Delete,  ChatAct::Forward, ChatAct::KbPress};
const char* nameOf(ChatAct a) {
  switch (a) {
    case ChatAct::Sticker: return "Sticker";
    case ChatAct::Voice: return "Voice";
    case ChatAct::Edit: return "Edit";
    case ChatAct::Delete: return "Delete";
    case ChatAct::Forward: return "Forward";
    case ChatAct::KbPress: return "KbPress";
  }
  return "?";
}

using standin::testing::Spoil;

// One action as the user makes it, on the conversation it opened.
struct Row {
  QString post;                // the POST, as a pattern of the stand-in's paths
  std::function<void()> open;  // opens the conversation and notes where things stand
  std::function<void()> act;   // the user's action
  std::function<int()> acts;   // how often the service acted
  std::function<bool()> shows; // whether the app shows it done
};

class ChatActs : public standin::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    signInAndBoot();
    ASSERT_FALSE(HasFatalFailure());
    hearToasts();
    vm->visible = false;  // no polling loop: the app shows only what the test lets it load
    show(ui::View(ui::Rectangle()));
  }
  standin::State& st() { return svc->state(); }
  QString me() { return st().mePub; }
  bool told() {
    const bool any = until([&] { return !toasts.isEmpty(); }, 20000);
    calm();
    return any;
  }
  void calm() {
    quiet();
    h->settle();
  }
  void spoil(const Row& r, Spoil s) { svc->addFault(standin::testing::spoilt(r.post, s)); }
  bool heardWrong() {
    for (const QString& t : toasts)
      for (const char* wrong : {"Нет связи", "Ошибка сервера", "Не получилось прочитать", "Сервис временно недоступен",
                                "Сообщение не найдено"})
        if (t.contains(QString::fromUtf8(wrong))) return true;
    return false;
  }
  // Opens the conversation and brings it up to date, as a poll would.
  void openConv(const core::Conv& c) {
    vm->open(c);
    auto s = vm->st(c);
    ASSERT_TRUE(until([&] { return s->loaded && !s->msgs().isEmpty(); }));
    auto t = async::spawn([this, c]() -> async::Task<void> {
      auto p = vm->pollConv(c);
      co_await p;
    });
    ASSERT_TRUE(until([&] { return t.done(); }));
  }
  const core::Msg* shown(const core::Conv& c, qint64 id) {
    for (const core::Msg& m : vm->st(c)->msgs())
      if (m.id == id) return &m;
    return nullptr;
  }
  // The service's copy of a message of the direct chat with `peer`.
  standin::Message* held(const QString& peer, qint64 id) {
    standin::Conv* dm = st().dm(me(), peer, false);
    if (!dm) return nullptr;
    for (auto& m : dm->msgs)
      if (m.id == id) return &m;
    return nullptr;
  }
  // The user's newest text in the direct chat with Anna, for the actions on
  // a message of one's own.
  qint64 ownText() {
    const standin::Conv* dm = st().dm(me(), anna, false);
    if (!dm) return 0;
    qint64 id = 0;
    for (const auto& m : dm->msgs)
      if (m.author == me() && m.kind == u"text" && !m.deleted) id = m.id;
    return id;
  }
  // Messages of the direct chat with `peer` after `after` that `pick` counts.
  int countSince(const QString& peer, qint64 after, const std::function<bool(const standin::Message&)>& pick) {
    const standin::Conv* dm = st().dm(me(), peer, false);
    int n = 0;
    if (dm)
      for (const auto& m : dm->msgs) n += m.id > after && !m.deleted && pick(m);
    return n;
  }
  qint64 newest(const QString& peer) {
    const standin::Conv* dm = st().dm(me(), peer, false);
    qint64 id = 0;
    if (dm)
      for (const auto& m : dm->msgs) id = std::max(id, m.id);
    return id;
  }
  Row row(ChatAct a);


  const core::Conv chat = core::Conv::dm(anna);
  const QString bot = QStringLiteral("bW4eR7tY0uIo");
  const core::Conv botChat = core::Conv::dm(bot);
  const QString edited = QStringLiteral("Поправил: встречаемся в семь");
  qint64 msgId = 0, start = 0;
  bool editDone = false;
};

Row ChatActs::row(ChatAct a) {
  switch (a) {
    case ChatAct::Sticker:
      return {"^/api/mod/dm/[^/]+$",
              [this] {
                openConv(chat);
                start = newest(anna);
              },
              [this] { vm->sendSticker(QStringLiteral("wave")); },
              [this] {
                return countSince(anna, start, [this](const standin::Message& m) {
                  return m.author == me() && m.kind == u"sticker" && m.extra.value("sticker").toString() == u"wave";
                });
              },
              [this] {
                for (const core::Msg& m : vm->st(chat)->msgs())
                  if (m.id > start && m.mine && m.sticker == u"wave") return true;
                return false;
              }};
    case ChatAct::Voice:
      return {"^/api/mod/voice$",
              [this] {
                openConv(chat);
                start = newest(anna);
              },
              [this] { vm->sendVoice(QByteArray(2048, '\x01'), 3, QStringLiteral("0493")); },
              [this] {
                return countSince(anna, start,
                                  [this](const standin::Message& m) { return m.author == me() && m.kind == u"voice"; });
              },
              [this] {
                for (const core::Msg& m : vm->st(chat)->msgs())
                  if (m.id > start && m.mine && m.kind == u"voice") return true;
                return false;
              }};
    case ChatAct::Edit:
      return {"^/api/mod/dm/[^/]+/act$",
              [this] {
                openConv(chat);
                msgId = ownText();
                ASSERT_GT(msgId, 0);
              },
              [this] { vm->edit(msgId, edited, [this] { editDone = true; }); },
              [this] {
                const standin::Message* m = held(anna, msgId);
                return int(m && m->text == edited);
              },
              [this] {
                const core::Msg* m = shown(chat, msgId);
                return editDone && m && m->text == edited;
              }};
    case ChatAct::Delete:
      return {"^/api/mod/dm/[^/]+/act$",
              [this] {
                openConv(chat);
                msgId = ownText();
                ASSERT_GT(msgId, 0);
              },
              [this] { vm->delete_(msgId); },
              [this] {
                const standin::Message* m = held(anna, msgId);
                return int(m && m->deleted);
              },
              [this] { return !shown(chat, msgId); }};
    case ChatAct::Forward:
      return {"^/api/mod/fwd$",
              [this] {
                openConv(chat);
                msgId = ownText();
                ASSERT_GT(msgId, 0);
                start = newest(misha);
              },
              [this] { vm->forward(chat, msgId, core::Conv::dm(misha), nullptr); },
              [this] {
                return countSince(misha, start,
                                  [this](const standin::Message& m) { return m.author == me() && m.extra.contains("fwd"); });
              },
              [this] { return toasts.contains(QStringLiteral("Переслано")); }};
    case ChatAct::KbPress:
      return {"^/api/mod/dm/[^/]+/cb$",
              [this] {
                openConv(botChat);
                start = newest(bot);
                for (const core::Msg& m : vm->st(botChat)->msgs())
                  if (!m.kb.isEmpty()) msgId = m.id;
                ASSERT_GT(msgId, 0);
              },
              [this] {
                const core::Msg* m = shown(botChat, msgId);
                ASSERT_TRUE(m);
                // The second button of the first row asks for the week's forecast.
                (void)async::spawn([this, m = *m]() -> async::Task<void> {
                  auto t = vm->pressKb(m, 0, 1);
                  co_await t;
                });
              },
              [this] {
                return countSince(bot, start, [this](const standin::Message& m) { return m.author == bot; });
              },
              [this] {
                for (const core::Msg& m : vm->st(botChat)->msgs())
                  if (m.id > start && m.text.startsWith(QStringLiteral("Прогноз на неделю"))) return true;
                return false;
              }};
  }
  return {};
}

class SpoiltChatAct : public ChatActs, public ::testing::WithParamInterface<std::tuple<ChatAct, Spoil>> {};

TEST_P(SpoiltChatAct, ActsOnceAndShowsItDone) {
  const auto [action, how] = GetParam();
  const Row r = row(action);
  r.open();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(r.acts(), 0);

  spoil(r, how);
  r.act();
  ASSERT_FALSE(HasFatalFailure());
  calm();
  if (how == Spoil::Refused) {
    ASSERT_TRUE(told());
    EXPECT_EQ(r.acts(), 0) << "nothing was passed on";
    EXPECT_FALSE(r.shows());
    // The user tries again while the service is still out of reach, then
    // once more when it is back.
    r.act();
    calm();
    EXPECT_EQ(r.acts(), 0);
    svc->clearFaults();
    toasts.clear();
    r.act();
    calm();
  }
  EXPECT_EQ(r.acts(), 1) << "acted once, although its answer was spoilt";
  EXPECT_TRUE(until([&] { return r.shows(); }, 20000)) << toasts.join(" | ").toStdString();
  EXPECT_FALSE(toasts.contains(core::lostAnswerText())) << "settled after the answer was lost";
  EXPECT_FALSE(heardWrong()) << toasts.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(ChatActs, SpoiltChatAct,
                         ::testing::Combine(::testing::ValuesIn(kActs),
                                            ::testing::Values(Spoil::Lost, Spoil::CutShort, Spoil::Gateway502,
                                                              Spoil::Refused)),
                         [](const ::testing::TestParamInfo<std::tuple<ChatAct, Spoil>>& i) {
                           return std::string(nameOf(std::get<0>(i.param))) + "_" + nameOf(std::get<1>(i.param));
                         });

class UnsettledChatAct : public ChatActs, public ::testing::WithParamInterface<ChatAct> {};

// The answer is lost and the poll that would settle it fails too: the app
// shows the action not done yet and says it may have gone through. The
// user does the same again: the same request, answered from the service's
// memory of the first, so a sticker or a voice note is sent once and an edit or a delete
// ends as done, not as a failure.
TEST_P(UnsettledChatAct, TheSameActionAgainActsOnce) {
  const Row r = row(GetParam());
  r.open();
  ASSERT_FALSE(HasFatalFailure());
  spoil(r, Spoil::Lost);
  svc->addFault({.path = "^/api/mod/dm/[^/]+$", .method = "GET", .status = 500, .times = 1});
  r.act();
  ASSERT_TRUE(told());
  EXPECT_TRUE(toasts.contains(core::lostAnswerText())) << toasts.join(" | ").toStdString();
  ASSERT_EQ(r.acts(), 1) << "the service acted";
  EXPECT_FALSE(r.shows()) << "nothing showed whether it did";

  toasts.clear();
  r.act();
  calm();
  EXPECT_EQ(r.acts(), 1);
  EXPECT_TRUE(until([&] { return r.shows(); }, 20000));
  EXPECT_FALSE(toasts.contains(core::lostAnswerText()));
  EXPECT_FALSE(heardWrong()) << toasts.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(ChatActs, UnsettledChatAct,
                         ::testing::Values(ChatAct::Sticker, ChatAct::Voice, ChatAct::Edit, ChatAct::Delete),
                         [](const ::testing::TestParamInfo<ChatAct>& i) { return std::string(nameOf(i.param)); });

// A delete of a message the service no longer holds (deleted elsewhere,
// and the poll has not brought that yet). Only the service's own "not
// found" says it is gone; a gateway's 404 page says nothing of it, and the
// message stays with the user told.
struct NotFound {
  const char* name;
  bool gatewayPage;
  bool hidden;
};
class DeleteNotFound : public ChatActs, public ::testing::WithParamInterface<NotFound> {};

TEST_P(DeleteNotFound, OnlyTheServicesOwnAnswerCountsAsGone) {
  const NotFound c = GetParam();
  openConv(chat);
  msgId = ownText();
  ASSERT_GT(msgId, 0);
  if (c.gatewayPage)
    svc->addFault({.path = "^/api/mod/dm/[^/]+/act$", .method = "POST", .status = 404, .html = true, .times = 1});
  else
    held(anna, msgId)->deleted = true;  // unmarked: a poll does not show it
  vm->delete_(msgId);
  calm();
  EXPECT_EQ(!shown(chat, msgId), c.hidden) << toasts.join(" | ").toStdString();
  EXPECT_EQ(toasts.isEmpty(), c.hidden) << toasts.join(" | ").toStdString();
  if (c.gatewayPage) EXPECT_FALSE(held(anna, msgId)->deleted) << "never passed on";
}

INSTANTIATE_TEST_SUITE_P(ChatActs, DeleteNotFound,
                         ::testing::Values(NotFound{"ServiceSaysNoSuchMessage", false, true},
                                           NotFound{"GatewayPage", true, false}),
                         [](const ::testing::TestParamInfo<NotFound>& i) { return std::string(i.param.name); });

// A refused edit keeps what the user typed: the composer is not closed.
TEST_F(ChatActs, ARefusedEditKeepsTheComposer) {
  openConv(chat);
  msgId = ownText();
  ASSERT_GT(msgId, 0);
  vm->edit(msgId, QStringLiteral("   "), [this] { editDone = true; });
  ASSERT_TRUE(told());
  EXPECT_FALSE(editDone);
  EXPECT_TRUE(toasts.contains(QStringLiteral("Текст не может быть пустым"))) << toasts.join(" | ").toStdString();
  EXPECT_NE(held(anna, msgId)->text, QString());
}

}  // namespace
