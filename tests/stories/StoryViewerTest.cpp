// The story viewer over a scripted service: the clock and its pauses (a held
// button, a typed reply, a hidden window), closing once after the last story,
// seen marks sent once and only for others' stories, clicks on the thirds and
// the keys, and the bottom bar's like, reply and delete with their failures.
#include <QDir>
#include <QJsonArray>
#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QSet>

#include "core/Intent.h"
#include "core/Tabs.h"
#include "core/Palette.h"
#include "shell/ImgCache.h"
#include "shell/ShellFixture.h"
#include "shell/SvgView.h"
#include "stories/StoryViewer.h"
#include "ui/Harness.h"
#include "ui/Window.h"
#include "async/Executor.h"
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace stories {
namespace {

QJsonObject item(const QString& id, bool seen = false, QJsonObject extra = {}) {
  extra.insert("id", id);
  extra.insert("seen", seen);
  extra.insert("cap", QStringLiteral("Подпись ") + id);
  return extra;
}

QJsonObject group(const QString& key, QJsonArray items, QJsonObject extra = {}) {
  extra.insert("key", key);
  extra.insert("name", QStringLiteral("Группа ") + key);
  extra.insert("items", items);
  return extra;
}

class StoryViewerTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    signedIn();
    vm->visible = true;
    fake->onRequest([this](const core::HttpRequest& r) { return answer(r); });
  }
  void TearDown() override {
    if (h) h->advance(3000);  // toasts clear on the harness's clock
    ShellTest::TearDown();
  }
  core::HttpResponse answer(const core::HttpRequest& r) {
    const QString path = r.url.path();
    if (path.startsWith(u"/api/mod/att/")) {
      const QString id = path.section(u'/', 4, 4);
      if (!pictures.contains(id) || path.endsWith(u"/th") != stills.contains(id))
        return {.status = 404, .body = R"({"error":"Нет такого файла"})"};
      return {.status = 200, .body = pictures.value(id)};
    }
    if (path.endsWith(u"/act")) {
      const QString act = QJsonDocument::fromJson(r.body).object().value("act").toString();
      if (refuse.contains(act)) return {.status = 200, .body = R"({"error":"Нельзя"})"};
      if (lose) return core::HttpResponse::lost();
    }
    return {.status = 200, .body = "{\"ok\":true}"};
  }
  void open(QList<core::Rec> gs, int start = 0) {
    if (h) h->advance(3000);  // a toast's timer runs on the old harness's clock
    mount(StoryViewer{gs, start, [this] { ++closed; }});
    h->settle();
  }
  // The POSTs sent to paths ending in `tail`, by story id.
  QStringList sent(const QString& tail) {
    QStringList out;
    for (const auto& r : fake->requests())
      if (r.method == "POST" && r.url.path().endsWith(tail))
        out << r.url.path(QUrl::FullyEncoded).section(u'/', 4, 4);
    return out;
  }
  QJsonObject lastBody(const QString& tail) {
    QJsonObject o;
    for (const auto& r : fake->requests())
      if (r.url.path().endsWith(tail)) o = QJsonDocument::fromJson(r.body).object();
    return o;
  }
  // The colour of the like button's star; invalid when there is none.
  QColor star() {
    for (const auto& f : h->findAll([](const ui::Node& n) {
           auto* ico = dynamic_cast<const ui::Composite<shell::Ico>*>(n.elem.get());
           return ico && ico->value().name == u"star";
         }))
      return static_cast<const ui::Composite<shell::Ico>*>(f.node->elem.get())->value().color;
    return {};
  }
  bool showing(const QString& id) { return bool(h->find(QStringLiteral("Подпись ") + id)); }
  QPointF at(double xPart) { return {390 * xPart, 420}; }

  QList<core::Rec> people() {
    return {group("u:a", {item("a1", true), item("a2")}, {{"pub", "pa"}}),
            group("me", {item("m1")}, {{"mine", true}}),
            group("c:ch", {item("c1", false, {{"att", QJsonObject{{"id", "v1"}, {"t", "video"}, {"dur", 3}}}})},
                  {{"chid", "ch"}, {"cmine", true}}),
            group("u:b", {item("b1"), item("b 2/x")}, {{"pub", "pb"}})};
  }

  int closed = 0;
  QStringList refuse;  // actions the service refuses
  bool lose = false;   // actions whose answers are lost
  QHash<QString, QByteArray> pictures;  // by attachment id
  QSet<QString> stills;                 // ids served as a video's still (…/th)
};

TEST_F(StoryViewerTest, TheClockWalksThroughEveryGroupSendsSeenMarksOnceAndClosesOnce) {
  open(people());
  EXPECT_TRUE(showing("a2"));  // the group's first unseen story
  h->advance(6000);
  EXPECT_TRUE(showing("m1"));
  h->advance(6000);
  EXPECT_TRUE(showing("c1"));
  h->advance(5000);  // a three-second video shows five
  EXPECT_TRUE(showing("b1"));
  h->advance(12000);
  EXPECT_EQ(closed, 1);
  h->advance(3000);  // the presenter has not removed it: still one close
  EXPECT_EQ(closed, 1);
  // Own and owned channels' stories get none; the encoded id goes in the path.
  EXPECT_EQ(sent("/view"), (QStringList{"a2", "b1", "b%202%2Fx"}));
}

TEST_F(StoryViewerTest, AHeldButtonAHiddenWindowAndATypedReplyHoldTheClock) {
  open(people(), 3);
  EXPECT_TRUE(showing("b1"));
  // Held on the middle of the story: the clock stands, and letting go steps nowhere.
  EXPECT_TRUE(h->longPress(at(0.5), 8000));
  h->settle();
  EXPECT_TRUE(showing("b1"));
  h->advance(5900);
  EXPECT_TRUE(showing("b1"));
  h->advance(200);
  EXPECT_TRUE(showing("b 2/x"));

  vm->visible = false;  // minimised
  h->advance(20000);
  EXPECT_TRUE(showing("b 2/x"));
  EXPECT_EQ(closed, 0);
  vm->visible = true;

  ASSERT_TRUE(h->tap(named("TextField").back()));
  h->type("Привет");
  h->advance(20000);
  EXPECT_TRUE(showing("b 2/x"));
  EXPECT_EQ(closed, 0);
  h->key(Qt::Key_Left);  // leaves the field alone: the caret moves
  EXPECT_TRUE(showing("b 2/x"));
}

TEST_F(StoryViewerTest, ClicksOnTheLeftThirdGoBackElsewhereForwardKeysStepSpaceHoldsEscCloses) {
  open(people(), 0);
  EXPECT_TRUE(showing("a2"));
  h->tap(at(0.2));
  EXPECT_TRUE(showing("a1"));
  h->tap(at(0.2));
  EXPECT_TRUE(showing("a1"));  // the first story starts over
  h->tap(at(0.4));
  EXPECT_TRUE(showing("a2"));
  h->key(Qt::Key_Right);
  EXPECT_TRUE(showing("m1"));
  h->key(Qt::Key_Left);
  EXPECT_TRUE(showing("a1"));  // back into a group: its first story
  h->key(Qt::Key_Space);
  h->advance(10000);
  EXPECT_TRUE(showing("a1"));
  h->key(Qt::Key_Space);
  h->advance(6000);
  EXPECT_TRUE(showing("a2"));
  h->dismiss();
  EXPECT_EQ(closed, 1);
  h->tap(h->findId(ui::Key(QStringLiteral("close"))));
  EXPECT_EQ(closed, 1);
}

TEST_F(StoryViewerTest, ALikeTurnsTheStarAtOnceAndARefusedOneIsToldAndTurnedBack) {
  open(people(), 3);
  auto likeBtn = [&] { return h->findId(ui::Key(QStringLiteral("like"))); };
  ASSERT_TRUE(likeBtn());
  h->tap(likeBtn());
  QJsonObject first = lastBody("/act");
  const QString rid = first.take("rid").toString();
  EXPECT_EQ(first, (QJsonObject{{"act", "like"}}));
  EXPECT_FALSE(rid.isEmpty());
  EXPECT_EQ(star(), core::P::orange());
  h->settle();
  h->tap(likeBtn());
  EXPECT_EQ(sent("/act").size(), 2);  // "like" again: no separate undo
  EXPECT_NE(lastBody("/act").value("rid").toString(), rid) << "taken back is another intent";
  EXPECT_EQ(star(), QColor(Qt::white));

  refuse = {"like"};
  h->tap(likeBtn());
  h->settle();
  EXPECT_EQ(vm->toast(), std::optional<QString>("Нельзя"));
  EXPECT_EQ(star(), QColor(Qt::white));  // turned back
}

// The service flips a story's mark for each "like": one goes at a time, and
// one whose answer was lost, with the stories read again not telling,
// leaves the star as it was; another try is the same request.
TEST_F(StoryViewerTest, OneLikeGoesAtATimeAndALostOneNotReadBackLeavesTheStarAsItWas) {
  open(people(), 3);
  auto likeBtn = [&] { return h->findId(ui::Key(QStringLiteral("like"))); };
  fake->setDelayMs(100);
  h->tap(likeBtn());
  h->tap(likeBtn());
  EXPECT_EQ(sent("/act").size(), 1) << "a tap while it is on its way sends nothing";
  EXPECT_EQ(star(), core::P::orange());
  h->advance(200);
  h->settle();
  EXPECT_EQ(star(), core::P::orange());
  fake->setDelayMs(0);

  lose = true;
  h->tap(likeBtn());
  h->settle();
  EXPECT_EQ(vm->toast(), core::lostAnswerText());
  EXPECT_EQ(star(), core::P::orange()) << "as it was";
  const QString rid = lastBody("/act").value("rid").toString();
  lose = false;
  h->advance(3000);
  h->tap(likeBtn());
  h->settle();
  EXPECT_EQ(sent("/act").size(), 3);
  EXPECT_EQ(lastBody("/act").value("rid").toString(), rid) << "the same intent again";
  EXPECT_EQ(star(), QColor(Qt::white));
}

TEST_F(StoryViewerTest, ARepliedTextIsSentTrimmedAndARefusedOneComesBackIntoTheField) {
  open(people(), 3);
  ASSERT_TRUE(h->tap(named("TextField").back()));
  h->type("   ");
  EXPECT_FALSE(h->findId(ui::Key(QStringLiteral("send"))));  // blanks: still the star
  h->type(" спасибо  ");
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("send")))));
  h->settle();
  EXPECT_EQ(lastBody("/act"), (QJsonObject{{"act", "reply"}, {"text", "спасибо"}, {"rid", lastBody("/act").value("rid")}}));
  EXPECT_FALSE(lastBody("/act").value("rid").toString().isEmpty());
  EXPECT_EQ(vm->toast(), std::optional<QString>("Ответ отправлен"));
  EXPECT_EQ(named("TextField").back().node->elem->text(), "");

  refuse = {"reply"};
  // Sent, the field let the focus go: a click gives it back.
  ASSERT_TRUE(h->tap(named("TextField").back()));
  h->type("ещё раз");
  h->key(Qt::Key_Return);
  h->settle();
  EXPECT_EQ(vm->toast(), std::optional<QString>("Нельзя"));
  EXPECT_EQ(named("TextField").back().node->elem->text(), "ещё раз");
  EXPECT_TRUE(showing("b1"));
}

TEST_F(StoryViewerTest, TheOwnerSeesCountersAndDeletesAfterAskingOnlyWhenTheServiceAgrees) {
  auto gs = people();
  gs[1] = group("me", {item("m1", false, {{"nv", 7}, {"nl", "2"}})}, {{"mine", true}});
  open(gs, 1);
  EXPECT_TRUE(h->find("Просмотры: 7   Нравится: 2"));
  EXPECT_FALSE(named("TextField").size());

  refuse = {"del"};
  h->tap(h->findId(ui::Key(QStringLiteral("delete"))));
  ASSERT_TRUE(h->find("Удалить эту историю?"));
  h->advance(10000);
  EXPECT_TRUE(showing("m1"));  // the question holds the clock
  h->tap("Удалить");
  h->settle();
  EXPECT_EQ(vm->toast(), std::optional<QString>("Нельзя"));
  EXPECT_EQ(closed, 0);

  refuse.clear();
  h->tap(h->findId(ui::Key(QStringLiteral("delete"))));
  h->tap("Удалить");
  h->settle();
  // Sent once: with its request id.
  EXPECT_EQ(lastBody("/act").value("act"), QJsonValue("del"));
  EXPECT_FALSE(lastBody("/act").value("rid").toString().isEmpty());
  EXPECT_EQ(vm->toast(), std::optional<QString>("История удалена"));
  EXPECT_EQ(closed, 1);

  // A channel the user runs gets the owner's bar too; an item without counters shows zeros.
  open(gs, 2);
  EXPECT_TRUE(h->find("Просмотры: 0   Нравится: 0"));
}

TEST_F(StoryViewerTest, TheAuthorOfAChannelStoryOpensTheChannelAPersonsDoesNothing) {
  open(people(), 3);
  h->tap(h->findId(ui::Key(QStringLiteral("author"))));
  EXPECT_EQ(closed, 0);
  open(people(), 2);
  h->tap(h->findId(ui::Key(QStringLiteral("author"))));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(vm->tab(), core::tabs::channels);
  EXPECT_EQ(vm->openChannel(), std::optional<QString>("ch"));
}

TEST_F(StoryViewerTest, AVideoPlaysFullScreenAndTheViewerStaysOnItsStoryAfterwards) {
  open(people(), 2);
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("play")))));
  h->advance(30000);
  EXPECT_EQ(closed, 0);  // the playing video holds the clock
  h->dismiss();
  h->settle();
  EXPECT_TRUE(showing("c1"));
  EXPECT_EQ(closed, 0);
}

TEST_F(StoryViewerTest, Pictures) {
  const QString dir = QStringLiteral(KELVO_TEST_OUT) + "/stories";
  QDir().mkpath(dir);
  auto gs = people();
  gs[3] = group("u:b", {item("b1", true), item("b2"), item("b3")}, {{"pub", "pb"}, {"ver", true}, {"name", "Мария"}});
  open(gs, 3);
  h->advance(3000);
  EXPECT_TRUE(h->png(dir + "/viewer-person.png"));
  open(gs, 1);
  EXPECT_TRUE(h->png(dir + "/viewer-own.png"));
}

// A name of 20 000 letters without a break, as another user may choose
// one: the header shows its start in one line beside the close button.
TEST_F(StoryViewerTest, ALongNameShowsItsStartInTheHeader) {
  QString name;
  while (name.size() < 20'000) name += QStringLiteral("Мария");
  auto gs = people();
  QJsonObject who = group("u:b", {item("b1"), item("b2")}, {{"pub", "pb"}, {"ver", true}});
  who.insert("name", name);
  gs[3] = who;
  open(gs, 3);
  const ui::Found shown = h->find(name);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(name.startsWith(shown.text.chopped(1)));
  EXPECT_TRUE(shown.text.endsWith(QChar(0x2026)));
  const ui::Found close = h->findId(ui::Key(QStringLiteral("close")));
  ASSERT_TRUE(close);
  EXPECT_LT(shown.frame.right(), close.frame.left());
  EXPECT_LT(shown.frame.height(), 30);
  const QString dir = QStringLiteral(KELVO_TEST_OUT) + "/stories";
  QDir().mkpath(dir);
  EXPECT_TRUE(h->png(dir + "/viewer-long-name.png"));
}

QByteArray jpeg(QColor fill, int quality = 90) {
  QImage img(300, 400, QImage::Format_RGB32);
  img.fill(fill);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "JPEG", quality);
  return out;
}

// The picture the viewer shows under the header, the bars and the caption
// (clear of the video's play button): only the story's own, never the one
// before it, and the black ground while it has none.
TEST_F(StoryViewerTest, TheGroundIsBlackUntilTheStorysOwnPictureHasComeWhole) {
  auto photo = [](const QString& id, const QString& att, bool video = false) {
    return item(id, false, {{"att", QJsonObject{{"id", att}, {"t", video ? "video" : "photo"}, {"dur", 5}}}});
  };
  pictures = {{"red", jpeg(Qt::red)}, {"green", jpeg(Qt::green)}, {"blue", jpeg(Qt::blue)}, {"vid", jpeg(Qt::blue)}};
  stills = {"blue"};
  // Cut short: the bytes stop halfway through the picture.
  const QByteArray whole = jpeg(Qt::yellow);
  pictures.insert("cut", whole.left(whole.size() / 2));
  // Pages of the feed: a whole one, one that comes slowly, one that never
  // comes, a video without a still, a cut one, a video with its still.
  open({group("u:p", {photo("p1", "red"), photo("p2", "green"), photo("p3", "gone"), photo("p4", "vid", true),
                      photo("p5", "cut"), photo("p6", "blue", true)},
              {{"pub", "pp"}})});
  auto ground = [this] {
    // Decodes run on a worker: their results are handed back first.
    shell::ImgCache::finishDecodes();
    h->settle();
    const QImage img = h->image();
    return QColor(img.pixel(img.width() / 2, int(img.height() * 0.3)));
  };
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
  };
  ASSERT_TRUE(showing("p1"));
  EXPECT_TRUE(near(ground(), Qt::red)) << ground().name().toStdString();

  // Slow: black under the new story's name until its own picture comes.
  fake->setDelayMs(4000);
  ASSERT_TRUE(h->key(Qt::Key_Right));
  h->advance(1000);
  ASSERT_TRUE(showing("p2"));
  EXPECT_TRUE(near(ground(), Qt::black)) << ground().name().toStdString();
  h->advance(3500);
  EXPECT_TRUE(near(ground(), Qt::green)) << ground().name().toStdString();
  fake->setDelayMs(0);

  struct Step {
    const char* id;
    QColor want;
  } steps[] = {{"p3", Qt::black},  // failed
               {"p4", Qt::black},  // a video without a still
               {"p5", Qt::black},  // cut short: not drawn half
               {"p6", Qt::blue}};  // a video's still
  for (const auto& st : steps) {
    ASSERT_TRUE(h->key(Qt::Key_Right));
    h->settle();
    ASSERT_TRUE(showing(st.id));
    EXPECT_TRUE(near(ground(), st.want)) << st.id << ": " << ground().name().toStdString();
  }
  // Back to a story seen before: its picture shows at once.
  ASSERT_TRUE(h->key(Qt::Key_Left));
  ASSERT_TRUE(h->key(Qt::Key_Left));
  ASSERT_TRUE(h->key(Qt::Key_Left));
  ASSERT_TRUE(h->key(Qt::Key_Left));
  ASSERT_TRUE(showing("p2"));
  EXPECT_TRUE(near(ground(), Qt::green)) << ground().name().toStdString();
}

TEST_F(StoryViewerTest, TheReplyFieldTakesAClickAnywhereOnItAndHoldsTheStoryUntilTheReplyIsSent) {
  struct Case {
    const char* name;
    std::function<QPointF(QRectF)> where;
    qint64 pressMs = 0;  // how long the button rests down, while the clock ticks
  } cases[] = {
      {"on the hint", [](QRectF f) { return QPointF(f.left() + 30, f.center().y()); }},
      {"on the padding", [](QRectF f) { return QPointF(f.right() - 4, f.top() + 3); }},
      {"in the middle", [](QRectF f) { return f.center(); }},
      {"a click as a hand makes it", [](QRectF f) { return f.center(); }, 120},
  };
  for (const auto& c : cases) {
    open(people(), 3);
    ASSERT_TRUE(showing("b1")) << c.name;
    const ui::Found field = h->findId(ui::Key(QStringLiteral("reply")));
    ASSERT_TRUE(field) << c.name;
    if (c.pressMs) {
      h->input().press(c.where(field.frame));
      h->advance(c.pressMs);
      h->input().release(c.where(field.frame));
      h->settle();
    } else {
      ASSERT_TRUE(h->tap(c.where(field.frame))) << c.name;
    }
    // Focused and still empty: the story waits for the reply.
    h->advance(20'000);
    EXPECT_TRUE(showing("b1")) << c.name;
    h->type("Класс");
    EXPECT_EQ(named("TextField").back().node->elem->text(), "Класс") << c.name;
    h->advance(20'000);
    EXPECT_TRUE(showing("b1")) << c.name;
    // Sent: the field lets the focus go and the story plays on.
    ASSERT_TRUE(h->key(Qt::Key_Return)) << c.name;
    h->settle();
    EXPECT_EQ(vm->toast(), std::optional<QString>("Ответ отправлен")) << c.name;
    EXPECT_FALSE(h->dumpTree().contains(" focused")) << c.name;
    h->advance(6500);
    EXPECT_TRUE(showing("b 2/x")) << c.name;
  }
  // Clicking on the story leaves the field, and the clock runs on.
  open(people(), 3);
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("reply")))));
  h->advance(20'000);
  ASSERT_TRUE(showing("b1"));
  ASSERT_TRUE(h->tap(at(0.5)));
  h->settle();
  EXPECT_TRUE(showing("b 2/x"));
  h->advance(7000);
  EXPECT_EQ(closed, 1);
}

// The same through a real window: mouse and key events as the desktop sends them.
TEST_F(StoryViewerTest, InTheWindowAClickedReplyFieldTakesTheTypedText) {
  ui::Env env;
  env.setObject<core::AppVm>(vm.get());
  env.setObject<async::Bus>(&bus);
  registry.putInto(env);
  ui::Window win(ui::View(StoryViewer{people(), 3, [this] { ++closed; }}), env);
  win.resize(390, 844);
  win.show();
  auto pump = [] {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      async::drain();
    }
  };
  pump();
  win.tree().update();
  const auto fields = ui::collect(win.tree(), [](const ui::Node& n) { return n.name() == "TextField"; });
  const auto reply = ui::collect(win.tree(), [](const ui::Node& n) { return n.id.set && n.id.s == "reply"; });
  ASSERT_FALSE(fields.empty());
  ASSERT_FALSE(reply.empty());
  // On the pill's padding, beside the text input itself.
  const QPointF at(reply.front().frame.right() - 4, reply.front().frame.top() + 3);
  QMouseEvent press(QEvent::MouseButtonPress, at, win.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&win, &press);
  pump();
  QMouseEvent release(QEvent::MouseButtonRelease, at, win.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&win, &release);
  pump();
  for (QChar ch : QStringLiteral("Да")) {
    QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(&win, &down);
    QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(&win, &up);
    pump();
  }
  win.tree().update();
  const auto after = ui::collect(win.tree(), [](const ui::Node& n) { return n.name() == "TextField"; });
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back().node->elem->text(), "Да");
}

}  // namespace
}  // namespace stories
