// The showing side of local notifications, with a recording sink, and the
// whole road from the feed through the showing to a click.
#include "shell/NotifShow.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "async/Bus.h"
#include "async/Testing.h"
#include "core/FakeTransport.h"
#include "core/Net.h"
#include "core/NotifierFetch.h"
#include "core/Prefs.h"
#include "platform/NotificationSink.h"
#include "platform/SecretStore.h"
#include "platform/TokenVault.h"
#include "platform/Settings.h"

using namespace shell;
using platform::LocalNotification;

namespace {

// JSON that does not parse becomes an empty Rec instead of failing here, so a mistyped literal
// only shows in the calling test's expectations. Keep the literals of cases that expect nothing
// well formed, since an item without a kind builds nothing either.
core::Rec item(const char* json) { return core::parseRec(QByteArray(json)).value_or(core::Rec{}); }

// Each test gets a fresh fixture, so posts and subscriptions do not carry over. Presenters are
// locals of the test bodies and so are gone before the sink and the bus they were built on.
class Showing : public ::testing::Test {
 protected:
  platform::MemNotificationSink sink;
  async::Bus bus;
  bool active = false;
  // Reads the flag at the moment of the call, through this, so a test can flip active without
  // building a new function.
  std::function<bool()> isActive = [this] { return active; };
};

}  // namespace

TEST(NotifIds, NamedAfterTheServicePrefix) {
  platform::MemNotificationSink sink;
  async::Bus bus;
  // Taken from the code and not spelled out, so the checks below hold whatever the default prefix
  // is.
  const QString was = Notif::defaultPrefix();
  EXPECT_FALSE(was.isEmpty());
  EXPECT_EQ(Notif::refreshId(), was + ".refresh");
  EXPECT_EQ(Notif::openName(), was + ".open");
  EXPECT_EQ(Notif::Presenter(sink, bus).openName(), was + ".open");
  // A prefix given explicitly replaces the default in both names; the suffixes stay the same.
  const Notif::Presenter other(sink, bus, "org.example.msgr");
  EXPECT_EQ(other.refreshId(), "org.example.msgr.refresh");
  EXPECT_EQ(other.openName(), "org.example.msgr.open");
}

TEST(NotifBuild, KindsGroupsAndIdentifiers) {
  struct Case {
    const char* name;
    const char* json;
    bool shown;
    QString id, thread, url;
  };
  // For messages (dm, grp, chat) the identifier is "n-" plus the thread, and the thread is the
  // link, or the kind when the link is empty: "n-grp". Gifts and notices take their number
  // instead, so "n-42" still sits in thread "#ch=news". The number may come as a JSON number or a
  // string, and a missing one counts as 0.
  const Case cases[] = {
      {"direct message", R"({"kind":"dm","title":"Аня","text":"привет","url":"#dm=k1","id":5})", true, "n-#dm=k1",
       "#dm=k1", "#dm=k1"},
      {"group without link", R"({"kind":"grp","title":"Команда","text":"…","url":""})", true, "n-grp", "grp", ""},
      {"general chat", R"({"kind":"chat","title":"Общий чат","text":"x","url":"#general"})", true, "n-#general",
       "#general", "#general"},
      {"notice keeps its number", R"({"kind":"notice","title":"t","text":"b","url":"#ch=news","id":42})", true, "n-42",
       "#ch=news", "#ch=news"},
      {"gift without link", R"({"kind":"gift","title":"Подарок","text":"Роза","id":"7"})", true, "n-7", "gift", ""},
      {"gift without number", R"({"kind":"gift","title":"Подарок"})", true, "n-0", "gift", ""},
      {"unknown kind", R"({"kind":"system","title":"t","text":"b","id":1})", false, "", "", ""},
      {"kind case matters", R"({"kind":"DM","title":"t","url":"#dm=k"})", false, "", "", ""},
      {"no kind", R"({"title":"t"})", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = Notif::build(item(c.json));
    ASSERT_EQ(n.has_value(), c.shown);
    // Kinds that are not shown have no value, and reading n below would be undefined.
    if (!n) continue;
    EXPECT_EQ(n->id, c.id);
    EXPECT_EQ(n->thread, c.thread);
    EXPECT_EQ(n->url, c.url);
    EXPECT_TRUE(n->sound);
  }
  const auto n = Notif::build(item(R"({"kind":"dm","title":"<b>Аня</b>","text":"a & b"})"));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->title, "<b>Аня</b>");  // shown as received
  EXPECT_EQ(n->body, "a & b");
}

TEST(NotifTap, OnlyDeepLinksAndWebAddressesAreHandedOn) {
  struct Case {
    QString url, want;
  };
  const Case cases[] = {
      {"", ""},
      {"#dm=k1", "#dm=k1"},
      {"dm=k1", "dm=k1"},
      {"general", "general"},
      {"@anna", "@anna"},
      {"grp=a:b", "grp=a:b"},
      {"https://kelvo.example/#dm=k1", "https://kelvo.example/#dm=k1"},
      {"HTTP://kelvo.example/#general", "HTTP://kelvo.example/#general"},
      {"file:///etc/passwd#dm=k1", ""},
      {"javascript:alert(1)", ""},
      {"pelkomention:anna", ""},
      {"smb://host/share#general", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Notif::tapLink(c.url), c.want) << c.url.toStdString();
}

TEST_F(Showing, MessagesOfOneConversationReplaceEachOtherGiftsAndNoticesStack) {
  const char* items[] = {
      R"({"kind":"dm","title":"Аня","text":"раз","url":"#dm=k1"})",
      R"({"kind":"dm","title":"Аня","text":"два","url":"#dm=k1"})",
      R"({"kind":"grp","title":"Команда","text":"x","url":""})",
      R"({"kind":"notice","title":"Канал","text":"пост","url":"#ch=news","id":41})",
      R"({"kind":"notice","title":"Канал","text":"ещё","url":"#ch=news","id":42})",
      R"({"kind":"system","title":"—","text":"—"})",
  };
  for (const char* j : items) Notif::show(item(j), sink, false);
  // posts counts every delivery, shown only what still stands. Of six items the unknown kind is
  // never posted, leaving five; the second direct message has the first one's identifier, leaving
  // four.
  EXPECT_EQ(sink.posts.size(), 5u);
  ASSERT_EQ(sink.shown.size(), 4u);
  // The later message took the earlier one's place.
  std::vector<QString> ids;
  for (const auto& n : sink.shown) ids.push_back(n.id);
  // The replacement keeps the place of the message it replaced, so the conversation stays first.
  EXPECT_EQ(ids, (std::vector<QString>{"n-#dm=k1", "n-grp", "n-41", "n-42"}));
  EXPECT_EQ(sink.shown[0].body, "два");
}

TEST_F(Showing, NothingWhileTheAppIsInFront) {
  const auto dm = item(R"({"kind":"dm","title":"Аня","text":"раз","url":"#dm=k1"})");
  struct Case {
    bool visible, active, posts;
  };
  // Only both flags together hold a notification back: a visible window of an inactive app still
  // posts, and so does an active app whose window is hidden.
  for (const Case c : {Case{true, true, false}, Case{true, false, true}, Case{false, true, true}, Case{false, false, true}}) {
    // The four rounds share one sink, so each must start from an empty list.
    sink.posts.clear();
    active = c.active;
    const Notif::Presenter notif(sink, bus, Notif::defaultPrefix(), isActive);
    notif.show(dm, c.visible);
    EXPECT_EQ(sink.posts.size(), c.posts ? 1u : 0u) << c.visible << c.active;
  }
}

TEST_F(Showing, AClickPostsTheOpenNotificationWithItsLink) {
  // The items below go straight to the sink through the static show, which knows no bus. It is
  // this presenter that carries a click from the sink to the bus, so it has to be alive when the
  // taps come.
  const Notif::Presenter notif(sink, bus, Notif::defaultPrefix(), isActive);
  QStringList opened;
  auto sub = bus.on(notif.openName(), [&](const QVariant& v) {
    opened << v.toMap().value("url").toString();
  });
  Notif::show(item(R"({"kind":"dm","title":"Аня","url":"#dm=k1"})"), sink, false);
  Notif::show(item(R"({"kind":"gift","title":"Подарок","id":3})"), sink, false);
  Notif::show(item(R"({"kind":"notice","title":"x","url":"file:///etc/passwd","id":4})"), sink, false);
  ASSERT_TRUE(sink.tap("n-#dm=k1"));
  ASSERT_TRUE(sink.tap("n-3"));  // no link: posted all the same, empty
  ASSERT_TRUE(sink.tap("n-4"));  // a link that is no deep link nor web address: empty
  // Checked with no event loop run in between: the handler must have been called by the time each
  // tap returns.
  EXPECT_EQ(opened, (QStringList{"#dm=k1", "", ""}));
}

// The feed and the showing together: a first read shows nothing, a later one
// shows its items while the app is hidden.
TEST_F(Showing, TheFeedShowsThroughThePresentersSink) {
  platform::MemSettings settings;
  platform::TokenVault vault(std::make_shared<platform::MemSecretStore>());
  core::Prefs prefs(settings, vault);
  // Shared with Net, so the test can queue answers and later look at the requests that were sent.
  auto fake = std::make_shared<core::FakeTransport>();
  core::Net net({"h0", "h1", "h2", "h3"}, fake);
  net.setToken(QStringLiteral("tok"));
  const Notif::Presenter notif(sink, bus, Notif::defaultPrefix(), isActive);

  fake->push(core::HttpResponse::answer(200, R"({"last":120,"items":[{"kind":"dm","title":"a","url":"#dm=x"}]})"));
  auto first = notif.fetch(net, 0, prefs);
  ASSERT_TRUE(async::runUntilDone(first));
  // True although nothing was posted: the result does not say whether items were shown.
  EXPECT_TRUE(first.result());
  EXPECT_TRUE(sink.posts.empty());

  fake->push(core::HttpResponse::answer(
      200, R"({"last":125,"items":[{"kind":"dm","title":"Аня","text":"раз","url":"#dm=k1"},)"
           R"({"kind":"gift","title":"Подарок","text":"Роза","id":9}]})"));
  auto second = notif.fetch(net, 0, prefs);
  ASSERT_TRUE(async::runUntilDone(second));
  ASSERT_EQ(sink.posts.size(), 2u);
  EXPECT_EQ(sink.posts[0].id, "n-#dm=k1");
  EXPECT_EQ(sink.posts[1].id, "n-9");
  // The second request starts after 120, the "last" of the first answer, so that number was kept
  // even though its item was not shown.
  EXPECT_EQ(fake->requests().back().url.query(), "after=120&wait=0");
}
