// The short-video tab over a scripted service with fake video players and a
// fake file picker: which page plays, turning pages by wheel and keys,
// views, likes with their undo, deleting, comments, the author profile and
// publishing.
#include <QJsonDocument>
#include <limits>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QImage>
#include <algorithm>

#include "support/FakeMedia.h"
#include "stories/VorraComments.h"
#include "stories/VorraPage.h"
#include "stories/VorraProfile.h"
#include "stories/VorraScreen.h"
#include "stories/VorraFixture.h"

namespace stories {
namespace {

using platform::FakeVideoPlayer;
using vorratest::video;

QJsonObject author(const QString& pub, const QString& name) { return {{"pub", pub}, {"name", name}, {"avatar", ""}}; }

class VorraScreenTest : public vorratest::VorraTest {
 protected:
  void SetUp() override {
    VorraTest::SetUp();
    registry.services.videoPlayer = FakeVideoPlayer::factory();
    for (int i = 1; i <= 8; ++i) {
      QJsonObject extra{{"au", author(i == 3 ? "me1" : "aN8x", i == 3 ? "Тест" : "Анна")},
                        {"cap", QStringLiteral("Ролик %1 #тег").arg(i)},
                        {"lk", i == 2 ? 5 : 0},
                        {"cm", i == 1 ? 2 : 0}};
      if (i == 3) extra.insert("mine", true);
      feedItems.append(video(i, 1000 + i, extra));
    }
    route("GET /api/mod/vorra/feed", [this](const core::HttpRequest& r) {
      if (!query(r, "since").isEmpty()) return QJsonObject{{"items", QJsonArray()}};
      return QJsonObject{{"items", feedItems}, {"more", false}};
    });
    route("POST /api/mod/vorra/1/act", [this](const core::HttpRequest&) { return actReply; });
    route("POST /api/mod/vorra/2/act", [this](const core::HttpRequest&) { return actReply; });
    route("POST /api/mod/vorra/3/act", [this](const core::HttpRequest&) { return actReply; });
    route("GET /api/mod/vorra/1/cm", [this](const core::HttpRequest&) { return QJsonObject{{"items", comments}, {"n", comments.size()}}; });
    route("POST /api/mod/vorra/1/cm", [this](const core::HttpRequest& r) {
      const QJsonObject b = body(r);
      if (b.contains("text")) {
        if (failSend) return QJsonObject{{"error", "Слишком часто"}};
        comments.append(QJsonObject{{"id", 90}, {"apub", "me1"}, {"by", "Тест"}, {"text", b.value("text")}, {"can_del", true}});
        return QJsonObject{{"ok", true}};
      }
      if (b.value("act") == "del") {
        comments = QJsonArray();
        return QJsonObject{{"ok", true}};
      }
      return cmActReply;
    });
    comments = QJsonArray{
        QJsonObject{{"id", 11}, {"apub", "aN8x"}, {"by", "Анна"}, {"text", "Огонь 🔥"}, {"author", true}, {"lk", 0}},
        QJsonObject{{"id", 12}, {"apub", ""}, {"by", ""}, {"text", "Где это?"}, {"can_del", true}, {"lk", 3}, {"me", true}},
    };
    route("GET /api/mod/vorra/user/aN8x", [](const core::HttpRequest&) {
      return QJsonObject{{"items", QJsonArray{video(31, 5, {{"vw", 1200}, {"dur", 75}}), video(32, 4, {{"vw", 7}, {"dur", 0}}),
                                              video(33, 3, {{"vw", 999950}, {"dur", 3600}})}},
                         {"n", 3},
                         {"vw", 1001157},
                         {"lk", 1000}};
    });
    route("GET /api/mod/vorra/user/ME1", [](const core::HttpRequest&) {
      return QJsonObject{{"items", QJsonArray{video(3, 1003)}}, {"n", 1}, {"vw", 40}, {"lk", 10}};
    });
    route("GET /api/mod/vorra/stats", [](const core::HttpRequest&) {
      return QJsonObject{{"tot", QJsonObject{{"vw7", 12}, {"vw30", 1500}, {"wp", 57}}},
                         {"items", QJsonArray{QJsonObject{{"cap", ""}, {"vw", 40}, {"lk", 2}, {"cm", 1}, {"wp", 60}},
                                              QJsonObject{{"cap", "Второй"}, {"vw", 10}, {"lk", 0}, {"cm", 0}, {"wp", 30}}}}};
    });
  }
  void open(VorraScreen s = {}) {
    mount(View(std::move(s)));
    h->settle();
    h->advance(50);
  }
  // The fake player of a video, by its file path.
  FakeVideoPlayer* player(qint64 id) {
    for (FakeVideoPlayer* p : FakeVideoPlayer::live())
      if (p->opened.url().path() == QStringLiteral("/api/mod/vorra/file/%1").arg(id)) return p;
    return nullptr;
  }
  std::vector<qint64> playing() {
    std::vector<qint64> out;
    for (FakeVideoPlayer* p : FakeVideoPlayer::live())
      if (p->playing_) out.push_back(p->opened.url().path().section('/', -1).toLongLong());
    return out;
  }
  // The page whose top is at the window's top.
  qint64 onScreen() {
    for (int i = 1; i <= 100; ++i)
      if (auto f = h->findId(ui::Key(QStringLiteral("vorra.page.%1").arg(i))); f && std::abs(f.frame.top()) < 1) return i;
    return 0;
  }
  // A control of the page on screen, by its id.
  ui::Found onPage(const QString& id) {
    const qint64 page = onScreen();
    for (const auto& f : h->findAll([&](const ui::Node& n) { return n.id.set && n.id.s == id; }))
      if (f.frame.top() >= 0 && f.frame.top() < 844) return f;
    (void)page;
    return {};
  }
  std::vector<QString> acts(qint64 id) {
    std::vector<QString> out;
    for (const auto& r : sent("POST", QStringLiteral("/api/mod/vorra/%1/act").arg(id))) out.push_back(body(r).value("act").toString());
    return out;
  }
  void shot(const QString& name) {
    QDir().mkpath(KELVO_TEST_OUT);
    ASSERT_TRUE(h->png(QStringLiteral(KELVO_TEST_OUT "/vorra-%1.png").arg(name)));
  }
  using View = ui::View;

  QJsonArray feedItems, comments;
  QJsonObject actReply{{"ok", true}};
  QJsonObject cmActReply{{"ok", true}};
  bool failSend = false;
};

TEST_F(VorraScreenTest, OnlyThePageOnScreenPlaysAndWheelKeysAndSpaceDriveIt) {
  open();
  EXPECT_TRUE(shows("Vorra · бета"));
  EXPECT_TRUE(shows("Видео"));
  EXPECT_EQ(onScreen(), 1);
  EXPECT_EQ(playing(), std::vector<qint64>{1});
  // Pages far from the one shown are not built, so they hold no player.
  EXPECT_EQ(player(5), nullptr);
  shot("feed");

  // One wheel notch turns one page; the slide spends the rest of the turn.
  h->scroll(QPointF(195, 400), -48);
  h->scroll(QPointF(195, 400), -48);
  h->advance(400);
  EXPECT_EQ(onScreen(), 2);
  EXPECT_EQ(playing(), std::vector<qint64>{2});
  ASSERT_TRUE(player(1));
  EXPECT_FALSE(player(1)->playing_);

  h->key(Qt::Key_Down);
  h->advance(400);
  EXPECT_EQ(onScreen(), 3);
  h->key(Qt::Key_PageDown);
  h->advance(400);
  EXPECT_EQ(onScreen(), 4);
  h->key(Qt::Key_PageUp);
  h->advance(400);
  h->key(Qt::Key_Up);
  h->advance(400);
  EXPECT_EQ(onScreen(), 2);
  EXPECT_EQ(playing(), std::vector<qint64>{2});

  // Space pauses and shows the play mark; turning away and back plays again.
  h->key(Qt::Key_Space);
  h->settle();
  EXPECT_TRUE(playing().empty());
  EXPECT_TRUE(h->findId(ui::Key(QStringLiteral("vorra.paused"))));
  h->key(Qt::Key_Down);
  h->advance(400);
  h->key(Qt::Key_Up);
  h->advance(400);
  EXPECT_EQ(playing(), std::vector<qint64>{2});
  EXPECT_FALSE(h->findId(ui::Key(QStringLiteral("vorra.paused"))));
}

// Turning pages up and down for long, with frames shown as they play: a
// player (its decoders and frames) lives only while its page is the shown
// one or next to it, so however many turns were made, at most three are held.
// An author named with 20 000 letters without a break, as anyone may be: the
// page shows the start of the name on one line, inside the window.
TEST_F(VorraScreenTest, ALongAuthorNameShowsItsStartOnOneLine) {
  const QString name(20'000, u'Ж');
  QJsonObject first = feedItems[0].toObject();
  first.insert("au", author("aN8x", name));
  feedItems[0] = first;
  open();
  ASSERT_EQ(onScreen(), 1);
  const ui::Found shown = h->find(name);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown.text.endsWith(QChar(0x2026)));
  EXPECT_LT(shown.frame.height(), 30);
  EXPECT_LE(shown.frame.right(), 390);
  shot("long-author");
}

TEST_F(VorraScreenTest, ManyTurnsHoldPlayersOnlyForTheShownPageAndItsNeighbours) {
  open();
  int at = 1, dir = 1;
  for (int turn = 0; turn < 60; ++turn) {
    for (FakeVideoPlayer* p : FakeVideoPlayer::live())
      if (p->status_ == platform::VideoPlayer::Status::Idle) p->load(5000, QSize(72, 128));
    if (FakeVideoPlayer* p = player(at)) p->showFrame(turn % 2 ? Qt::red : Qt::blue);
    h->settle();
    if ((dir > 0 && at == 8) || (dir < 0 && at == 1)) dir = -dir;
    h->key(dir > 0 ? Qt::Key_Down : Qt::Key_Up);
    h->advance(400);
    at += dir;
    ASSERT_EQ(onScreen(), at) << "turn " << turn;
    std::vector<qint64> held;
    for (FakeVideoPlayer* p : FakeVideoPlayer::live()) held.push_back(p->opened.url().path().section('/', -1).toLongLong());
    std::sort(held.begin(), held.end());
    // Each page around the shown one holds a player; besides them only the
    // one kept idle for the next page to take.
    std::vector<qint64> near;
    for (qint64 id = std::max(1, at - 1); id <= std::min(8, at + 1); ++id) near.push_back(id);
    ASSERT_TRUE(std::includes(held.begin(), held.end(), near.begin(), near.end())) << "turn " << turn;
    ASSERT_LE(held.size(), near.size() + VorraPlayers::kSpare) << "turn " << turn;
    ASSERT_EQ(playing(), std::vector<qint64>{at}) << "turn " << turn;
  }
}

TEST_F(VorraScreenTest, InsideTheTabShellItPlaysOnlyWhileItsTabIsSelected) {
  vm->tab = 0;
  VorraScreen s;
  s.tab = 5;
  open(s);
  EXPECT_TRUE(sent("GET", "/api/mod/vorra/feed").empty());
  vm->tab = 5;
  h->advance(50);
  EXPECT_EQ(sent("GET", "/api/mod/vorra/feed").size(), 1u);
  EXPECT_EQ(playing(), std::vector<qint64>{1});
  // The shell keeps a tab it left mounted: the video must stop all the same.
  vm->tab = 0;
  h->advance(50);
  EXPECT_TRUE(playing().empty());
  vm->tab = 5;
  h->advance(50);
  EXPECT_EQ(playing(), std::vector<qint64>{1});
  EXPECT_EQ(sent("GET", "/api/mod/vorra/feed").size(), 1u);  // back within a minute: the same feed
}

// A tab left hidden holds no decoder: every page lets go of its player. Shown
// again, the video that was playing goes on from the same place, and until
// its new player has a frame the page shows the last one it had, not black.
TEST_F(VorraScreenTest, AHiddenTabLetsGoOfItsPlayersAndTheVideoGoesOnFromWhereItWas) {
  vm->tab = 5;
  VorraScreen s;
  s.tab = 5;
  open(s);
  ASSERT_EQ(playing(), std::vector<qint64>{1});
  ASSERT_GE(FakeVideoPlayer::live().size(), 2u);  // the next page's player waits too
  FakeVideoPlayer* first = player(1);
  ASSERT_TRUE(first);
  first->load(20000, {90, 160});
  const QColor last(200, 40, 40);
  first->showFrame(last);
  first->pos = 7300;
  h->advance(50);
  auto middle = [&] { return h->image().pixelColor(h->image().width() / 2, h->image().height() / 2); };
  ASSERT_EQ(middle(), last);

  vm->tab = 0;
  h->advance(50);
  EXPECT_TRUE(FakeVideoPlayer::live().empty());

  vm->tab = 5;
  h->advance(50);
  FakeVideoPlayer* again = player(1);
  ASSERT_TRUE(again);
  EXPECT_EQ(playing(), std::vector<qint64>{1});
  EXPECT_EQ(middle(), last);  // no black while the new player loads
  again->load(20000, {90, 160});
  h->advance(50);
  EXPECT_EQ(again->seeks, std::vector<qint64>{7300});
  EXPECT_EQ(again->pos, 7300);
  EXPECT_TRUE(again->playing_);
  EXPECT_EQ(middle(), QColor(Qt::darkGreen));  // its own frame once it has one
  // Hidden before its new player caught up, it still goes back to the same place.
  vm->tab = 0;
  h->advance(50);
  vm->tab = 5;
  h->advance(50);
  ASSERT_TRUE(player(1));
  EXPECT_EQ(middle(), QColor(Qt::darkGreen));
  player(1)->load(20000, {90, 160});
  h->advance(50);
  EXPECT_EQ(player(1)->seeks, std::vector<qint64>{7300});
}

TEST_F(VorraScreenTest, TheScrubBarFollowsPlaybackAndSeeksWhereItIsDragged) {
  open();
  FakeVideoPlayer* p = player(1);
  ASSERT_TRUE(p);
  p->load(8000, QSize(360, 640));
  p->pos = 2000;
  h->advance(150);
  const ui::Found bar = onPage("vorraBar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar.frame.height(), 30);
  // A quarter played: the fill is a quarter of the width, 3 points high.
  auto fillWidth = [&] {
    const QImage img = h->image();
    const int y = int((bar.frame.bottom() - 1.5) * 2);
    int x = 0;
    while (x < img.width() && img.pixelColor(x, y).lightness() > 240) ++x;
    return x / 2.0;
  };
  EXPECT_NEAR(fillWidth(), 390 * 0.25, 2);
  // Dragged past either end, it seeks to the end and to the start; playback
  // reports wait while the finger is down.
  ASSERT_TRUE(h->drag(QPointF(100, bar.frame.center().y()), QPointF(600, bar.frame.center().y()), 200));
  ASSERT_FALSE(p->seeks.empty());
  EXPECT_EQ(p->seeks.back(), 8000);
  ASSERT_TRUE(h->drag(QPointF(300, bar.frame.center().y()), QPointF(-40, bar.frame.center().y()), 200));
  EXPECT_EQ(p->seeks.back(), 0);
  // The drag did not turn the page.
  EXPECT_EQ(onScreen(), 1);
}

TEST_F(VorraScreenTest, AViewIsReportedAfterOneAndAHalfSecondsOnScreenOnce) {
  open();
  h->advance(1400);
  h->key(Qt::Key_Down);
  h->advance(400);
  EXPECT_TRUE(acts(1).empty());
  h->advance(1600);
  EXPECT_EQ(acts(2), std::vector<QString>{"view"});
  h->key(Qt::Key_Up);
  h->advance(2000);
  EXPECT_EQ(acts(1), std::vector<QString>{"view"});
  h->key(Qt::Key_Down);
  h->advance(2000);
  EXPECT_EQ(acts(2), std::vector<QString>{"view"});
}

TEST_F(VorraScreenTest, ALikeShowsAtOnceAndIsPutBackSilentlyWhenRefused) {
  open();
  actReply = {{"_status", 500}, {"error", "Сбой"}};
  fake->setDelayMs(100);
  ASSERT_TRUE(h->tap(onPage("vorra.heart")));
  h->settle();
  EXPECT_EQ(onPage("vorra.likes").text, "1");
  h->advance(200);
  EXPECT_FALSE(onPage("vorra.likes"));
  EXPECT_FALSE(vm->toast().has_value());
  EXPECT_EQ(acts(1).back(), "like");
}

TEST_F(VorraScreenTest, ARevisitedPageShowsTheServicesRecordOfItsLike) {
  open();
  h->key(Qt::Key_Down);
  h->advance(400);
  // The service counts other people's likes too: its word wins.
  actReply = {{"ok", true}, {"lk", 9}, {"me", true}};
  ASSERT_TRUE(h->tap(onPage("vorra.heart")));
  h->advance(50);
  EXPECT_TRUE(shows("9"));
  // Far away and back: the page is built again from the stored record.
  for (int i = 0; i < 4; ++i) {
    h->key(Qt::Key_Down);
    h->advance(400);
  }
  for (int i = 0; i < 4; ++i) {
    h->key(Qt::Key_Up);
    h->advance(400);
  }
  EXPECT_EQ(onScreen(), 2);
  EXPECT_TRUE(shows("9"));
}

TEST_F(VorraScreenTest, DeletingTakesTwoTapsWithinThreeSeconds) {
  open();
  EXPECT_FALSE(onPage("vorra.trash"));
  h->key(Qt::Key_Down);
  h->advance(400);
  h->key(Qt::Key_Down);
  h->advance(400);
  ASSERT_EQ(onScreen(), 3);
  ASSERT_TRUE(h->tap(onPage("vorra.trash")));
  EXPECT_EQ(vm->toast(), "Нажми ещё раз, чтобы удалить ролик");
  h->advance(3100);
  EXPECT_TRUE(acts(3).empty() || acts(3) == std::vector<QString>{"view"});
  ASSERT_TRUE(h->tap(onPage("vorra.trash")));
  h->advance(500);
  ASSERT_TRUE(h->tap(onPage("vorra.trash")));
  h->advance(50);
  EXPECT_EQ(acts(3).back(), "del");
  EXPECT_EQ(vm->toast(), "Ролик удалён");
  EXPECT_FALSE(h->findId(ui::Key(QStringLiteral("vorra.page.3"))));
  // The page that took its place is the one that plays.
  EXPECT_EQ(onScreen(), 4);
  EXPECT_EQ(playing(), std::vector<qint64>{4});
}

TEST_F(VorraScreenTest, CommentsListSendLikeDeleteAndEscLeaves) {
  open();
  EXPECT_TRUE(shows("2"));  // the record's count, before the sheet reports
  ASSERT_TRUE(h->tap(onPage("vorra.bubble")));
  h->advance(50);
  EXPECT_TRUE(shows("Комментарии"));
  EXPECT_TRUE(shows("Огонь 🔥"));
  EXPECT_TRUE(shows("автор"));
  EXPECT_TRUE(shows("—"));
  EXPECT_EQ(h->findAll("Удалить").size(), 1u);
  shot("comments");

  // A refused comment like is put back after its toast.
  cmActReply = {{"error", "Нельзя"}};
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("cm.like.11")))));
  h->advance(50);
  EXPECT_EQ(vm->toast(), "Нельзя");
  EXPECT_FALSE(shows("1"));

  // Blank text cannot be sent; text is sent trimmed, and a refusal keeps it.
  auto send = [&] { return named("PrimaryBtn"); };
  (void)send;
  h->tap(h->find("Комментарий…"));
  h->type("   ");
  EXPECT_FALSE(h->find("Отправить").enabled && h->tap("Отправить") && !sent("POST", "/api/mod/vorra/1/cm").empty());
  h->type("  Класс  ");
  failSend = true;
  ASSERT_TRUE(h->tap("Отправить"));
  h->advance(50);
  EXPECT_EQ(vm->toast(), "Слишком часто");
  failSend = false;
  ASSERT_TRUE(h->tap("Отправить"));
  h->advance(50);
  const auto posts = sent("POST", "/api/mod/vorra/1/cm");
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(body(posts.back()).value("text"), "Класс");
  // A new comment is an intent of its own: it carries a request id.
  EXPECT_FALSE(body(posts.back()).value("rid").toString().isEmpty());
  EXPECT_TRUE(shows("Класс"));

  // Deleting reloads: the list and the count come from the service.
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("cm.del.12")))));
  h->advance(50);
  EXPECT_TRUE(shows("Пока нет комментариев. Будь первым."));
  h->dismiss();
  h->advance(400);
  EXPECT_FALSE(shows("Комментарии"));
  EXPECT_FALSE(h->findId(ui::Key(QStringLiteral("vorra.cm"))));  // 0 now: hidden
}

TEST_F(VorraScreenTest, AnAuthorTappedInCommentsOpensTheProfileAfterTheCommentsClose) {
  open();
  ASSERT_TRUE(h->tap(onPage("vorra.bubble")));
  h->advance(50);
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("cm.ava.11")))));
  h->advance(100);
  EXPECT_FALSE(shows("Комментарии"));
  EXPECT_FALSE(shows("Профиль в Vorra"));
  h->advance(300);
  EXPECT_TRUE(shows("Профиль в Vorra"));
}

TEST_F(VorraScreenTest, AnotherAuthorsProfileHasNoAnalyticsAndACardOpensItsVideos) {
  open();
  ASSERT_TRUE(h->tap(onPage("vorra.author")));
  h->advance(50);
  EXPECT_TRUE(shows("Профиль в Vorra"));
  EXPECT_TRUE(shows("1,0 млн"));  // 1 001 157 views
  EXPECT_TRUE(shows("1,2 тыс"));
  EXPECT_TRUE(shows("1:15"));
  EXPECT_TRUE(shows("0:00"));
  EXPECT_TRUE(shows("60:00"));
  EXPECT_FALSE(shows("Аналитика за 30 дней"));
  EXPECT_TRUE(sent("GET", "/api/mod/vorra/stats").empty());
  shot("profile");
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("vorra.card.2")))));
  h->advance(400);
  EXPECT_FALSE(shows("Профиль в Vorra"));
  EXPECT_EQ(onScreen(), 33);
  EXPECT_EQ(playing(), std::vector<qint64>{33});
}

TEST_F(VorraScreenTest, TheOwnProfileMatchesWithoutCaseAndShowsItsAnalytics) {
  feedItems = QJsonArray{video(3, 1003, {{"au", author("ME1", "Тест")}, {"mine", true}})};
  open();
  ASSERT_TRUE(h->tap(onPage("vorra.author")));
  h->advance(50);
  EXPECT_TRUE(shows("Мой профиль в Vorra"));
  EXPECT_TRUE(shows("Аналитика за 30 дней"));
  EXPECT_TRUE(shows("57%"));
  EXPECT_TRUE(shows("средний досмотр"));
  EXPECT_TRUE(shows("Без подписи"));
  shot("own-profile");
  h->dismiss();
  h->advance(400);
  EXPECT_FALSE(shows("Мой профиль в Vorra"));
}

// Records of videos and comments as the service may spoil them: a nested
// author of another kind is none, counts of another kind or past 64 bits
// are 0, and nothing of it stops the page from drawing.
TEST(VorraRecords, SpoiltRecordsReadAsNeutralValues) {
  auto rec = [](const char* json) { return core::Rec(QJsonDocument::fromJson(QByteArray(json)).object()); };
  struct Case {
    const char* name;
    const char* json;
    bool author;
    qint64 likes, w;
    bool mine;
  };
  const Case cases[] = {
      {"nothing", R"({})", false, 0, 0, false},
      {"author a text", R"({"au":"k","lk":"3","w":"1080"})", false, 3, 1080, false},
      {"author a list", R"({"au":[{"pub":"k"}],"lk":[3],"mine":"yes"})", false, 0, 0, false},
      {"author a record", R"({"au":{"pub":"k"},"lk":1e40,"w":-5,"mine":1})", true, std::numeric_limits<qint64>::max(), -5, true},
      {"count past 64 bits as text", R"({"lk":"99999999999999999999"})", false, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VorraVideo v = VorraVideo::parse(rec(c.json));
    EXPECT_EQ(v.au.has_value(), c.author);
    EXPECT_EQ(v.lk, c.likes);
    EXPECT_EQ(v.w, c.w);
    EXPECT_EQ(v.mine, c.mine);
  }
  const VorraComment cm = VorraComment::parse(rec(R"({"id":"12","text":5,"lk":"x","can_del":"1","author":"no"})"));
  EXPECT_EQ(cm.id, 12);
  EXPECT_EQ(cm.text, "5");
  EXPECT_EQ(cm.lk, 0);
  EXPECT_TRUE(cm.canDel);
  EXPECT_FALSE(cm.author);
  const VorraClip clip = VorraClip::parse(rec(R"({"poster":null,"dur":"90","wp":"99999999999999999999"})"));
  EXPECT_TRUE(clip.poster.isEmpty());
  EXPECT_EQ(clip.dur, 90);
  EXPECT_EQ(clip.wp, 0);
}

TEST_F(VorraScreenTest, AnalyticsBarsScaleToTheMostViewedLine) {
  EXPECT_EQ(VorraProfileSheet::maxVw({}), 1);
  auto clip = [](qint64 vw) { return VorraClip::parse(core::Rec(QJsonObject{{"vw", vw}})); };
  EXPECT_EQ(VorraProfileSheet::maxVw({clip(0), clip(1)}), 1);
  EXPECT_EQ(VorraProfileSheet::maxVw({clip(40), clip(10)}), 40);
  EXPECT_DOUBLE_EQ(VorraAnalyticsRow::barWidth(200, 40, 40), 200);
  EXPECT_DOUBLE_EQ(VorraAnalyticsRow::barWidth(200, 10, 40), 50);
  EXPECT_DOUBLE_EQ(VorraAnalyticsRow::barWidth(200, 0, 1), 3);
  EXPECT_DOUBLE_EQ(VorraAnalyticsRow::barWidth(200, 1, 1), 200);
}

TEST_F(VorraScreenTest, PublishingAPickedVideoWithARetryAfterAFailedUpload) {
  feedItems = QJsonArray();
  auto picker = std::make_shared<platform::FakePicker>();
  picker->answers = {{"/tmp/clip.mp4"}};
  registry.services.picker = picker;
  int uploads = 0;
  route("POST /api/mod/vorra", [&](const core::HttpRequest&) {
    if (++uploads == 1) return QJsonObject{{"_status", 500}, {"error", "Сервер занят"}};
    return QJsonObject{{"ok", true}, {"item", video(77, 9000, {{"cap", "Мой день"}, {"mine", true}})}};
  });
  VorraScreen s;
  s.prepare = [](const QStringList& paths, const std::function<void(const QString&)>&) {
    EXPECT_EQ(paths, QStringList{"/tmp/clip.mp4"});
    return QList<core::Outgoing>{core::Outgoing{QByteArray("mp4-bytes"), "video/mp4", 360, 640, 0}};
  };
  open(s);
  EXPECT_TRUE(shows("Пока нет роликов"));
  EXPECT_TRUE(shows("Загрузи первое видео, до минуты"));
  shot("empty");
  ASSERT_TRUE(h->tap("Загрузить видео"));
  ASSERT_TRUE(waitFor([&] { return shows("Новое видео в Vorra"); }));
  EXPECT_EQ(picker->asked.size(), 1);
  EXPECT_FALSE(picker->asked[0].images);
  EXPECT_TRUE(picker->asked[0].videos);
  h->tap(h->find("Подпись и #теги"));
  h->type("  Мой день #vorra ");
  shot("publish");
  ASSERT_TRUE(h->tap("Опубликовать"));
  h->advance(50);
  EXPECT_EQ(vm->toast(), "Сервер занят");
  EXPECT_TRUE(shows("Новое видео в Vorra"));
  ASSERT_TRUE(h->tap("Опубликовать"));
  h->advance(50);
  const auto ups = sent("POST", "/api/mod/vorra");
  ASSERT_EQ(ups.size(), 2u);
  EXPECT_EQ(query(ups[0], "dur"), "1");
  EXPECT_EQ(query(ups[0], "w"), "360");
  EXPECT_EQ(query(ups[0], "cap"), "Мой день #vorra");
  EXPECT_TRUE(ups[0].url.query(QUrl::FullyEncoded).contains("cap=%D0%9C%D0%BE%D0%B9%20%D0%B4%D0%B5%D0%BD%D1%8C%20%23vorra"));
  // The retry is the same intent: it carries the same request id.
  EXPECT_FALSE(query(ups[0], "rid").isEmpty());
  EXPECT_EQ(query(ups[0], "rid"), query(ups[1], "rid"));
  EXPECT_EQ(ups[1].body, QByteArray("mp4-bytes"));
  EXPECT_EQ(vm->toast(), "Видео опубликовано");
  EXPECT_FALSE(shows("Новое видео в Vorra"));
  EXPECT_EQ(onScreen(), 77);
}

TEST_F(VorraScreenTest, ALostAnswerReloadsTheFeedBeforeAnotherTryWithTheSameRequestId) {
  int uploads = 0;
  route("POST /api/mod/vorra", [&](const core::HttpRequest&) {
    if (++uploads == 1) {
      // It went through; only the answer was lost.
      feedItems.prepend(video(88, 9999, {{"mine", true}}));
      return QJsonObject{{"_lost", true}};
    }
    return QJsonObject{{"ok", true}, {"item", video(88, 9999, {{"mine", true}})}};
  });
  VorraScreen s;
  s.prepare = [](const QStringList&, const std::function<void(const QString&)>&) {
    return QList<core::Outgoing>{core::Outgoing{QByteArray("x"), "video/mp4", 360, 640, 12}};
  };
  auto picker = std::make_shared<platform::FakePicker>();
  picker->answers = {{"/tmp/a.mp4"}};
  registry.services.picker = picker;
  open(s);
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("vorra.pick")))));
  ASSERT_TRUE(waitFor([&] { return shows("Новое видео в Vorra"); }));
  const size_t pagesBefore = sent("GET", "/api/mod/vorra/feed").size();
  ASSERT_TRUE(h->tap("Опубликовать"));
  h->advance(100);
  // The feed was read again and shows the video; the user hears it may have gone.
  EXPECT_EQ(sent("GET", "/api/mod/vorra/feed").size(), pagesBefore + 1);
  EXPECT_EQ(vm->toast(), core::lostAnswerText());
  h->dismiss();
  h->advance(400);
  EXPECT_EQ(onScreen(), 88);
}

TEST_F(VorraScreenTest, AnExpiredSignInDuringPublishingEndsTheSession) {
  route("POST /api/mod/vorra", [](const core::HttpRequest&) { return QJsonObject{{"_status", 401}, {"error", "Войди снова"}}; });
  VorraScreen s;
  s.prepare = [](const QStringList&, const std::function<void(const QString&)>&) {
    return QList<core::Outgoing>{core::Outgoing{QByteArray("x"), "video/mp4", 360, 640, 12}};
  };
  auto picker = std::make_shared<platform::FakePicker>();
  picker->answers = {{"/tmp/a.mp4"}};
  registry.services.picker = picker;
  open(s);
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("vorra.pick")))));
  ASSERT_TRUE(waitFor([&] { return shows("Новое видео в Vorra"); }));
  ASSERT_TRUE(h->tap("Опубликовать"));
  h->advance(50);
  EXPECT_FALSE(vm->authed());
  EXPECT_NE(vm->toast(), std::optional<QString>("Не получилось загрузить видео"));
}

TEST_F(VorraScreenTest, AFailedPreparationOpensNothing) {
  VorraScreen s;
  s.prepare = [](const QStringList&, const std::function<void(const QString&)>& say) {
    say("Не удалось прочитать видео");
    return QList<core::Outgoing>{};
  };
  auto picker = std::make_shared<platform::FakePicker>();
  picker->answers = {{"/tmp/a.mp4"}};
  registry.services.picker = picker;
  open(s);
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("vorra.pick")))));
  ASSERT_TRUE(waitFor([&] { return vm->toast() == std::optional<QString>("Не удалось прочитать видео"); }));
  h->advance(50);
  EXPECT_FALSE(shows("Новое видео в Vorra"));
}

// The screen's own preparation: what is not a video of at most a minute is
// refused before anything is prepared or sent, with the service's words.
TEST_F(VorraScreenTest, APickedFileIsLookedIntoBeforeAnythingIsPrepared) {
  ASSERT_FALSE(QStandardPaths::findExecutable("ffmpeg").isEmpty()) << "the test makes its movies with ffmpeg";
  QTemporaryDir dir;
  auto movie = [&](const QString& name, double secs) {
    QProcess p;
    p.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                       QString("testsrc=size=32x24:rate=5:duration=%1").arg(secs), "-c:v", "libx264", "-preset",
                       "ultrafast", dir.filePath(name)});
    EXPECT_TRUE(p.waitForFinished(120'000));
    return dir.filePath(name);
  };
  QFile txt(dir.filePath("notes.mp4"));
  ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
  txt.write("не видео");
  txt.close();
  QImage img(64, 64, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(dir.filePath("photo.jpg")));
  struct Case {
    QString path;
    const char* said;  // empty: the publishing sheet opens
  } cases[] = {{txt.fileName(), "Не удалось прочитать видео"},
               {dir.filePath("photo.jpg"), "Здесь нужно видео, а не фото"},
               {movie("long.mp4", 61), "Ролик длиннее минуты"},
               {movie("ok.mp4", 3), ""}};
  for (const auto& c : cases) {
    auto picker = std::make_shared<platform::FakePicker>();
    picker->answers = {{c.path}};
    registry.services.picker = picker;
    open(VorraScreen{});
    ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("vorra.pick")))));
    if (c.said[0]) {
      ASSERT_TRUE(waitFor([&] { return vm->toast() == std::optional<QString>(QString::fromUtf8(c.said)); }))
          << c.path.toStdString() << ": " << vm->toast().value_or("").toStdString();
      h->advance(50);
      EXPECT_FALSE(shows("Новое видео в Vorra")) << c.path.toStdString();
    } else {
      ASSERT_TRUE(waitFor([&] { return shows("Новое видео в Vorra"); })) << c.path.toStdString();
    }
    EXPECT_TRUE(sent("POST", "/api/mod/vorra").empty());
    h->advance(3000);
  }
}

}  // namespace
}  // namespace stories
