// Deletes, each with its answer spoilt on the way back (lost, cut short, a
// gateway's 502 after the service acted), lost while what would show the
// outcome cannot be read either, refused by every host, refused by a
// gateway's own 404 page, or sent for what was already deleted elsewhere,
// against the stand-in over real loopback HTTP. Whatever came back, the
// thing is deleted once, the screen comes to show what the service holds,
// and the user hears what a delete says: never that the thing they just
// deleted "is not there", and never success for what is still there.
#include <QJsonArray>

#include "channels/CommentsSheet.h"
#include "core/Intent.h"
#include "standin/ScreenFixture.h"
#include "standin/Vorra.h"
#include "stories/StoryDoc.h"
#include "stories/StoryViewer.h"
#include "stories/VorraComments.h"
#include "stories/VorraModels.h"
#include "stories/VorraPage.h"
#include "support/FakeMedia.h"

namespace {

enum class Del { Story, Video, VideoComment, PostComment };
const char* nameOf(Del d) {
  switch (d) {
    case Del::Story: return "Story";
    case Del::Video: return "Video";
    case Del::VideoComment: return "VideoComment";
    case Del::PostComment: return "PostComment";
  }
  return "?";
}

// Lost, CutShort, Gateway502: served, the answer spoilt once. LostUnread:
// served and lost, and what shows the outcome cannot be read until the user
// tries again. Refused: every host answers 503 without passing it on, until
// the user tries again. Gateway404: a gateway's page for a 404, nothing
// passed on, until the user tries again. GoneElsewhere: deleted on another
// device before the tap.
enum class Spoil { Lost, CutShort, Gateway502, LostUnread, Refused, Gateway404, GoneElsewhere };
const char* nameOf(Spoil s) {
  switch (s) {
    case Spoil::Lost: return "Lost";
    case Spoil::CutShort: return "CutShort";
    case Spoil::Gateway502: return "Gateway502";
    case Spoil::LostUnread: return "LostUnread";
    case Spoil::Refused: return "Refused";
    case Spoil::Gateway404: return "Gateway404";
    case Spoil::GoneElsewhere: return "GoneElsewhere";
  }
  return "?";
}

// One delete as the user makes it.
struct Row {
  QString path;     // the POST, as a pattern of the stand-in's log
  QString readBack; // the GET that shows whether it is gone, as a pattern
  QString success;  // what the app says once it is gone; empty: nothing
  std::function<void()> open;
  std::function<void()> go;          // (again, for the user's retry)
  std::function<bool()> flying;      // the delete is on its way
  std::function<bool()> gone;        // the service no longer holds it
  std::function<void()> elsewhere;   // deletes it on the service, as another device would
  std::function<bool()> shownGone;   // the screen shows it gone (waits a while)
  std::function<bool()> shownThere;  // the screen still shows it
};

class DeleteSettle : public standin::testing::ScreenTest, public ::testing::WithParamInterface<std::tuple<Del, Spoil>> {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    signInAndBoot();
    ASSERT_FALSE(HasFatalFailure());
    hearToasts();
    vm->say(QString());
    toasts.clear();
  }
  standin::State& st() { return svc->state(); }
  // A document of the service, read as the app reads it (quietly).
  Row row(Del d);

  bool closed = false;  // the viewer or the page is done with
  // The story
  QString storyId;
  standin::StItem* story() {
    for (auto& it : st().st.items)
      if (it.id == storyId) return &it;
    return nullptr;
  }
  // The video and its comment
  qint64 videoId = 0, commentId = 0;
  const QString said = QStringLiteral("Удалю через минуту");
  standin::VorraVideo* video() { return svc->vorra().video(videoId); }
  bool videoCommentThere() {
    if (!video()) return false;
    for (const auto& c : video()->comments)
      if (c.id == commentId) return true;
    return false;
  }
  // The post's comment
  QString chId = QStringLiteral("chNews01");
  qint64 postId = 0;
  QString postBase() { return channels::CommentsSheet::base(chId, postId); }
  standin::ChThread& thread() { return st().talk.threads[standin::ChTalk::key(chId, postId)]; }
  bool postCommentThere() {
    for (const auto& c : thread().items)
      if (c.id == commentId) return true;
    return false;
  }
};

Row DeleteSettle::row(Del d) {
  switch (d) {
    case Del::Story:
      return {"^/api/mod/st/[^/]+/act$", "^/api/mod/st$", QStringLiteral("История удалена"),
              [this] {
                vm->visible = false;  // the viewer's clock holds on the story
                answer("/api/mod/st");   // the world's stories are made with the first look
                standin::StItem it;
                it.id = QStringLiteral("s") + QString::number(st().st.next++);
                it.by = st().mePub;
                it.t = QStringLiteral("photo");
                it.ts = st().nowS();
                st().st.items.push_back(it);
                storyId = it.id;
                // The own group, with this story alone in it.
                core::Rec mine;
                for (const core::Rec& g : answer("/api/mod/st").arr(u"items"))
                  for (const core::Rec& s : g.arr(u"items"))
                    if (s.str(u"id") == storyId) {
                      QJsonObject o = g.raw();
                      o.insert("items", QJsonArray{s.raw()});
                      mine = core::Rec(o);
                    }
                ASSERT_TRUE(mine.bool_(u"mine"));
                show(stories::StoryViewer{{mine}, 0, [this] { closed = true; }});
                ASSERT_TRUE(until([&] { return h->findId(ui::Key(QStringLiteral("delete"))).visible; }));
              },
              [this] {
                tapId("delete");
                press("Удалить");
              },
              [this] { return vm->intents.flying(stories::stPath(storyId, "act"), QJsonObject{{"act", "del"}}); },
              [this] { return story()->gone; },
              [this] { story()->gone = true; },
              [this] { return until([&] { return closed; }); },
              [this] { return !closed && h->findId(ui::Key(QStringLiteral("delete"))).visible; }};
    case Del::Video:
      return {"^/api/mod/vorra/[0-9]+/act$", "^/api/mod/vorra/user/", QStringLiteral("Ролик удалён"),
              [this] {
                registry.services.videoPlayer = platform::FakeVideoPlayer::factory();
                core::Rec mine;
                for (const core::Rec& it : answer(stories::VorraPath::user(st().mePub)).arr(u"items"))
                  if (it.bool_(u"mine")) {
                    mine = it;
                    break;
                  }
                videoId = mine.int_(u"id");
                ASSERT_NE(videoId, 0);
                ASSERT_TRUE(video());
                stories::VorraPage p;
                p.item = {videoId, mine};
                p.muted = ui::Binding<bool>::constant(true);
                p.onDeleted = [this] { closed = true; };
                show(ui::View(p));
                ASSERT_TRUE(until([&] { return h->findId(ui::Key(QStringLiteral("vorra.trash"))).visible; }));
              },
              [this] {
                // The first tap asks for a second one; one still in its
                // window deletes at once.
                tapId("vorra.trash");
                h->settle();
                if (toasts.removeAll(QStringLiteral("Нажми ещё раз, чтобы удалить ролик")) > 0) tapId("vorra.trash");
              },
              [this] { return vm->intents.flying(stories::VorraPath::act(videoId), QJsonObject{{"act", "del"}}); },
              [this] { return !video(); },
              [this] { svc->vorra().videos().erase(videoId); },
              [this] { return until([&] { return closed; }); },
              [this] { return !closed && h->findId(ui::Key(QStringLiteral("vorra.trash"))).visible; }};
    case Del::VideoComment:
      return {"^/api/mod/vorra/[0-9]+/cm$", "^/api/mod/vorra/[0-9]+/cm$", QString(),
              [this] {
                for (const core::Rec& v : answer(stories::VorraPath::feed("")).arr(u"items"))
                  if (!v.bool_(u"mine")) {
                    videoId = v.int_(u"id");
                    break;
                  }
                ASSERT_NE(videoId, 0);
                auto t = async::spawn([this]() -> async::Task<void> {
                  auto c = vm->call(stories::VorraPath::comments(videoId), QJsonObject{{"text", said}});
                  const std::optional<core::Rec> r = co_await c;
                  commentId = r ? r->int_(u"id") : 0;
                });
                ASSERT_TRUE(spin([&] { return t.done(); }));
                ASSERT_NE(commentId, 0);
                show(stories::VorraCommentsSheet{videoId, [] {}, nullptr, nullptr});
                ASSERT_TRUE(until([&] { return h->findId(ui::Key(QStringLiteral("cm.del.%1").arg(commentId))).visible; }));
              },
              [this] { tapId(QStringLiteral("cm.del.%1").arg(commentId)); },
              [this] {
                return vm->intents.flying(stories::VorraPath::comments(videoId),
                                          QJsonObject{{"act", "del"}, {"id", commentId}});
              },
              [this] { return !videoCommentThere(); },
              [this] {
                auto& l = video()->comments;
                l.erase(std::remove_if(l.begin(), l.end(), [&](const auto& c) { return c.id == commentId; }), l.end());
              },
              [this] {
                return until([&] { return !h->findId(ui::Key(QStringLiteral("cm.del.%1").arg(commentId))).visible; });
              },
              [this] { return h->findId(ui::Key(QStringLiteral("cm.del.%1").arg(commentId))).visible; }};
    case Del::PostComment:
      return {"^/api/mod/ch/[^/]+/cm/[0-9]+$", "^/api/mod/ch/[^/]+/cm/[0-9]+$", QString(),
              [this] {
                standin::ChData* ch = st().chan(chId);
                ASSERT_TRUE(ch && !ch->posts.isEmpty());
                postId = ch->posts.last().id;
                auto t = async::spawn([this]() -> async::Task<void> {
                  auto c = vm->call(postBase(), QJsonObject{{"text", said}});
                  const std::optional<core::Rec> r = co_await c;
                  commentId = r ? r->i64(u"id") : 0;
                });
                ASSERT_TRUE(spin([&] { return t.done(); }));
                ASSERT_NE(commentId, 0);
                show(channels::CommentsSheet{core::Rec(QJsonObject{{"id", ch->id}, {"name", ch->name}}), postId, false,
                                             [] {}});
                ASSERT_TRUE(until([&] { return shows(said); }));
              },
              [this] {
                ASSERT_TRUE(until([&] { return shows(said); }));
                ASSERT_TRUE(h->rightClick(h->find(said)));
                h->settle();
                ASSERT_TRUE(h->tap("Удалить"));  // the comment's menu
                ASSERT_TRUE(until([&] { return shows("Удалить комментарий?"); }));
                ASSERT_TRUE(h->tap(h->findAll("Удалить").back()));
              },
              [this] { return vm->intents.flying(postBase(), QJsonObject{{"act", "del"}, {"id", commentId}}); },
              [this] { return !postCommentThere(); },
              [this] {
                for (qsizetype i = 0; i < thread().items.size(); ++i)
                  if (thread().items[i].id == commentId) thread().items.removeAt(i--);
                ++thread().rev;
              },
              [this] { return until([&] { return !shows(said); }); },
              [this] { return shows(said); }};
  }
  return {};
}

TEST_P(DeleteSettle, GoesOnceAndShowsWhatTheServiceHolds) {
  const auto [del, spoil] = GetParam();
  Row r = row(del);
  r.open();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(r.gone());
  toasts.clear();

  switch (spoil) {
    case Spoil::Lost: svc->addFault({.path = r.path, .method = "POST", .lose = true, .times = 1}); break;
    case Spoil::CutShort: svc->addFault({.path = r.path, .method = "POST", .truncate = true, .times = 1}); break;
    case Spoil::Gateway502:
      svc->addFault({.path = r.path, .method = "POST", .status = 502, .html = true, .serve = true, .times = 1});
      break;
    case Spoil::LostUnread:
      svc->addFault({.path = r.path, .method = "POST", .lose = true, .times = 1});
      svc->addFault({.path = r.readBack, .method = "GET", .status = 503});
      break;
    case Spoil::Refused: svc->addFault({.path = r.path, .method = "POST", .status = 503}); break;
    case Spoil::Gateway404: svc->addFault({.path = r.path, .method = "POST", .status = 404, .html = true}); break;
    case Spoil::GoneElsewhere: r.elsewhere(); break;
  }
  const bool settles = spoil == Spoil::Lost || spoil == Spoil::CutShort || spoil == Spoil::Gateway502 ||
                       spoil == Spoil::GoneElsewhere;

  // Whatever the app says of a delete: its own success, or nothing.
  auto saidDone = [&] {
    for (const QString& t : toasts)
      if (t != r.success) return false;
    return r.success.isEmpty() || toasts.contains(r.success);
  };
  auto wrongFor = [&](const QString& t) {
    for (const char* w : {"не найден", "исчезла", "Нет связи", "Не получилось прочитать"})
      if (t.contains(QString::fromUtf8(w))) return true;
    return false;
  };

  r.go();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(until([&] { return !r.flying(); }, 20000)) << "the delete ends";
  quiet();
  h->settle();

  if (settles) {
    EXPECT_TRUE(r.gone());
    EXPECT_TRUE(r.shownGone()) << "the screen shows it gone";
    EXPECT_TRUE(saidDone()) << toasts.join(" | ").toStdString();
    return;
  }

  // Not settled by what came back: the user is told so, never that it is
  // done, and the screen still shows what it showed.
  ASSERT_FALSE(toasts.isEmpty()) << "the user hears what came of it";
  EXPECT_FALSE(toasts.contains(r.success) && !r.success.isEmpty()) << toasts.join(" | ").toStdString();
  for (const QString& t : toasts) EXPECT_FALSE(wrongFor(t) && t != core::lostAnswerText()) << t.toStdString();
  if (spoil == Spoil::LostUnread) {
    EXPECT_TRUE(toasts.contains(core::lostAnswerText())) << toasts.join(" | ").toStdString();
    EXPECT_TRUE(r.gone()) << "the service acted, although its answer was lost";
  } else {
    EXPECT_FALSE(r.gone()) << "nothing was passed on";
  }
  EXPECT_TRUE(r.shownThere()) << "the screen could not tell it gone";

  // The user tries again once the service can be reached: it is the same
  // delete, done once, and toasts as done. (What could not be read is let
  // through as the try goes: read earlier, the screen would need no try.)
  toasts.clear();
  if (spoil != Spoil::LostUnread) svc->clearFaults();
  r.go();
  ASSERT_FALSE(HasFatalFailure());
  svc->clearFaults();
  ASSERT_TRUE(until([&] { return !r.flying(); }, 20000));
  quiet();
  h->settle();
  EXPECT_TRUE(r.gone());
  EXPECT_TRUE(r.shownGone()) << "the screen shows it gone";
  EXPECT_TRUE(saidDone()) << toasts.join(" | ").toStdString();
  for (const QString& t : toasts) EXPECT_FALSE(wrongFor(t)) << t.toStdString();
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Del, Spoil>>& i) {
  return std::string(nameOf(std::get<0>(i.param))) + "_" + nameOf(std::get<1>(i.param));
}

INSTANTIATE_TEST_SUITE_P(Deletes, DeleteSettle,
                         ::testing::Combine(::testing::Values(Del::Story, Del::Video, Del::VideoComment,
                                                              Del::PostComment),
                                            ::testing::Values(Spoil::Lost, Spoil::CutShort, Spoil::Gateway502,
                                                              Spoil::LostUnread, Spoil::Refused, Spoil::Gateway404,
                                                              Spoil::GoneElsewhere)),
                         caseName);

}  // namespace
