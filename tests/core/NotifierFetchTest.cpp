// The notification feed: which position is asked and which is stored.
#include "VmFixture.h"
#include "core/NotifierFetch.h"

using namespace vmtest;
namespace Notifier = core::Notifier;

namespace {

// Titles passed to the fetch callback pile up in shown across fetches, so a test that fetches
// several times clears it or checks the sum.
class NotifierFetch : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    net.setToken("tok");
  }
  // Runs the task on the virtual clock until it is done and returns its bool. The tests below
  // expect false for a 401, and true when the request was not sent or not needed.
  bool fetch(int wait = 0) {
    auto t = Notifier::fetch(net, wait, [this](const core::Rec& r) { shown << r.str(u"title"); }, prefs);
    async::runUntilDone(t, &clock.get());
    return t.result();
  }
  QStringList shown;
};

// Builds a reply with n items titled t0, t1 and so on. extra is raw JSON members without a
// trailing comma: items(1, "\"last\":110") puts last before the items, while items(2) carries no
// position.
QByteArray items(int n, const QString& extra = {}) {
  QString s = "[";
  for (int i = 0; i < n; ++i) s += QString("%1{\"kind\":\"dm\",\"title\":\"t%2\"}").arg(i ? "," : "").arg(i);
  return ("{" + extra + (extra.isEmpty() ? "" : ",") + "\"items\":" + s + "]}").toUtf8();
}

// With nothing stored the query is left off and the items are not shown. From 120, a last of 125
// is stored, but 110 is not, though its item is shown. With reset the lower 100 is stored and its
// item stays hidden. A last made of words leaves the store as it was, which reads as -1 when
// empty.
TEST_F(NotifierFetch, Positions) {
  struct Case {
    const char* name;
    std::optional<qint64> stored;
    QByteArray reply;
    QString path;
    int shown;
    qint64 after;
  } cases[] = {
      {"first read shows nothing", {}, items(3, "\"last\":120"), "/api/mod/notify", 0, 120},
      {"newer position", 120, items(2, "\"last\":125"), "/api/mod/notify?after=120&wait=0", 2, 125},
      {"reset moves back", 120, R"({"last":100,"reset":true,"items":[{"kind":"dm"}]})",
       "/api/mod/notify?after=120&wait=0", 0, 100},
      {"older position is not stored", 120, items(1, "\"last\":110"), "/api/mod/notify?after=120&wait=0", 1, 120},
      {"no position", 120, items(2), "/api/mod/notify?after=120&wait=0", 2, 120},
      {"only an error text", 120, R"({"error":"Позже"})", "/api/mod/notify?after=120&wait=0", 0, 120},
      {"a reset to a position of words", 120, R"({"last":"сначала","reset":true})", "/api/mod/notify?after=120&wait=0", 0,
       120},
      {"a first read with a position of words", {}, items(1, "\"last\":\"потом\""), "/api/mod/notify", 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->clear();
    shown.clear();
    // The store outlives a case, so one that needs a first read has to remove what the case before
    // it left.
    if (c.stored)
      prefs.setLastNotify(*c.stored);
    else
      prefs.removeLastNotify();
    on("/api/mod/notify", c.reply);
    EXPECT_TRUE(fetch());
    EXPECT_EQ(paths(), QStringList{c.path});
    EXPECT_EQ(shown.size(), c.shown);
    EXPECT_EQ(Notifier::last(prefs), c.after);
  }
}

// A wait of 30 goes into the query and puts the request on the Slow session with a timeout of
// 40'000 ms.
TEST_F(NotifierFetch, LongWaitUsesTheSlowSession) {
  prefs.setLastNotify(5);
  on("/api/mod/notify", R"({})");
  fetch(30);
  ASSERT_EQ(fake->requests().size(), 1u);
  EXPECT_EQ(paths()[0], "/api/mod/notify?after=5&wait=30");
  EXPECT_EQ(fake->requests()[0].session, core::Session::Slow);
  EXPECT_EQ(fake->requests()[0].timeoutMs, 40'000);
}

// Having nothing to ask counts as success, not failure. The first check also needs an empty vault,
// since a stored token would be picked up.
TEST_F(NotifierFetch, NothingAskedWithoutTokenOrWhenSwitchedOff) {
  net.setToken(std::nullopt);
  EXPECT_TRUE(fetch());
  net.setToken("");
  EXPECT_TRUE(fetch());
  // The token comes back first, so that the switch alone accounts for the missing request.
  net.setToken("tok");
  settings.setValue("notify_on", false);
  EXPECT_TRUE(fetch());
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(NotifierFetch, TheStoredTokenIsUsedWhenTheClientHoldsNone) {
  net.setToken(std::nullopt);
  vault.set("stored");
  on("/api/mod/notify", R"({"last":1})");
  EXPECT_TRUE(fetch());
  EXPECT_EQ(fake->requests().at(0).header("Authorization"), "Bearer stored");
  EXPECT_EQ(net.token(), std::optional<QString>("stored"));
}

// Only the 401 makes the fetch report false; a request that was not sent still gives true. Neither
// moves the position from 50.
TEST_F(NotifierFetch, Failures) {
  prefs.setLastNotify(50);
  on("/api/mod/notify", [](const HttpRequest&) { return status(401); });
  EXPECT_FALSE(fetch());
  EXPECT_EQ(Notifier::last(prefs), 50);
  on("/api/mod/notify", [](const HttpRequest&) { return HttpResponse::notSent(); });
  EXPECT_TRUE(fetch());
  EXPECT_EQ(Notifier::last(prefs), 50);
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(NotifierFetch, AFetchThatOutlivesItsSessionStoresNothing) {
  prefs.setLastNotify(50);
  fake->setDelayMs(500);
  on("/api/mod/notify", items(2, "\"last\":60"));
  auto t = Notifier::fetch(net, 0, [this](const core::Rec& r) { shown << r.str(u"title"); }, prefs);
  // At 100 ms the reply, delayed by 500, is still under way. Token and position change now, so the
  // late 60 must not overwrite 3, and its two items must not be shown.
  settle(100);
  net.setToken("someone-else");
  prefs.setLastNotify(3);
  settle(1000);
  ASSERT_TRUE(t.done());
  EXPECT_TRUE(t.result());
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(Notifier::last(prefs), 3);
}

}  // namespace
