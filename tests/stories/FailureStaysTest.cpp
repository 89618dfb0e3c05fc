// Failures that must not pass for something else once the screen has more
// to show: a conversation whose history could not be loaded, after a send;
// a story whose picture could not be had, while its time would run. Against
// the stand-in over real loopback HTTP.
#include "chats/ConvScreen.h"
#include "core/AppVm.h"
#include "shell/ImgCache.h"
#include "standin/ScreenFixture.h"
#include "standin/Troubles.h"
#include "stories/StoryDoc.h"
#include "stories/StoryViewer.h"

namespace {

using standin::testing::Trouble;

const QString kRetry = QStringLiteral("Повторить");

class FailureStays : public standin::testing::LoadTest {};

// What was sent meanwhile is no history: the failure and its other try stay
// above it until the history loads, 8 seconds on too.
TEST_F(FailureStays, AFailedHistoryStaysAboveWhatWasSentSince) {
  const core::Conv c = core::Conv::dm(anna);
  const QString path = "^/api/mod/dm/" + anna + "$";
  svc->addFault(standin::testing::faultFor(Trouble::E500, path));
  show(chats::ConvScreen{c, vm->st(c)});
  vm->onVisible(true);
  vm->open(c);
  ASSERT_TRUE(until([&] { return shows(kRetry); }, 20000));

  const QString said = QStringLiteral("Пишу, хоть история и не загрузилась");
  vm->send(said, 0, nullptr, nullptr);
  ASSERT_TRUE(until([&] { return shows(said) && vm->st(c)->pend().isEmpty(); }, 20000)) << "the send went through";
  ASSERT_TRUE(pass(8000));
  ASSERT_TRUE(shows(kRetry)) << "the failure is still told";
  EXPECT_FALSE(vm->st(c)->failed().isEmpty());
  EXPECT_LE(h->find(kRetry).frame.bottom(), h->find(said).frame.top()) << "above what was sent";
  shotIn("load-failed", "ConversationAfterASend");

  svc->clearFaults();
  ASSERT_TRUE(h->tap(kRetry));
  ASSERT_TRUE(until([&] { return vm->st(c)->loaded && !shows(kRetry); }, 20000));
  EXPECT_TRUE(shows(said));
  EXPECT_GT(vm->st(c)->msgs().size(), 1) << "the history came";
}

// A picture that cannot be had says so, with another try, and its story's
// time stands still meanwhile; once it comes the time runs on.
TEST_F(FailureStays, AStoryWhosePictureFailsSaysSoAndHoldsItsTime) {
  core::Rec doc;
  auto read = async::spawn([&]() -> async::Task<void> {
    auto call = vm->call(QStringLiteral("/api/mod/st"));
    const std::optional<core::Rec> r = co_await call;
    if (r) doc = *r;
  });
  ASSERT_TRUE(spin([&] { return read.done(); }));
  core::Rec one;
  for (const core::Rec& g : doc.arr(u"items")) {
    const auto items = g.arr(u"items");
    if (stories::ownedBy(g) || items.isEmpty()) continue;
    const auto att = items[0].obj(u"att");
    if (!att || att->str(u"t") != u"photo") continue;
    QJsonObject o = g.raw();
    o.insert("items", QJsonArray{items[0].raw()});
    one = core::Rec(o);
    break;
  }
  ASSERT_FALSE(one.arr(u"items").isEmpty()) << "a photo story of someone else in the demo world";
  shell::ImgCache::c().removeAllObjects();  // a picture an earlier test kept would come from memory
  svc->addFault({.path = "^/api/mod/att/", .method = "GET", .status = 500});

  vm->visible = true;  // the story's clock runs
  bool closed = false;
  show(stories::StoryViewer{{one}, 0, [&] { closed = true; }});
  const QString failed = QStringLiteral("Не получилось загрузить историю");
  ASSERT_TRUE(until([&] { return shows(failed) && shows(kRetry); }, 20000));
  // Longer than the story's own time: it stands still, the failure in view.
  ASSERT_TRUE(pass(qint64(stories::itemSeconds(one.arr(u"items")[0]) * 1000) + 2000));
  EXPECT_FALSE(closed);
  EXPECT_TRUE(shows(failed));
  shotIn("load-failed", "StoryPicture");

  // Another try while it still fails asks again, and says so again.
  const int before = asked("^/api/mod/att/");
  ASSERT_TRUE(h->tap(kRetry));
  ASSERT_TRUE(until([&] { return asked("^/api/mod/att/") > before && shows(failed) && shows(kRetry); }, 20000));
  EXPECT_FALSE(closed);

  svc->clearFaults();
  ASSERT_TRUE(h->tap(kRetry));
  ASSERT_TRUE(until([&] { return !shows(failed) && !shows(kRetry); }, 20000));
  ASSERT_TRUE(until([&] { return closed; }, 20000)) << "the time runs on once the picture is there";
}

}  // namespace
