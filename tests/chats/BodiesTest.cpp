// The bodies bubbles draw: media block, link card, contact card, voice note,
// round video, gift and currency cards. Voice notes and round videos play
// through the real players over scripted audio and video outputs.
#include "chats/Bodies.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "support/Images.h"
#include "../shell/ShellFixture.h"
#include "core/Palette.h"
#include "media/CirclePlayer.h"
#include "media/Players.h"
#include "media/VoicePlayer.h"
#include "platform/AudioOut.h"
#include "platform/VideoPlayer.h"
#include "shell/ImgCache.h"
#include "standin/Pictures.h"
#include "ui/Ui.h"
#include "support/FakeMedia.h"

using chats::CardBlock;
using chats::GiftMessageCard;
using chats::LinkCard;
using chats::MediaBlock;
using chats::TsyuMessageCard;
using chats::VideoCircle;
using chats::VoiceBubble;
using core::HttpResponse;
using media::CircleHub;
using media::VoiceHub;
using platform::FakeVideoPlayer;

namespace {

core::Msg msg(const char* json) {
  auto r = core::parseRec(QByteArray(json));
  EXPECT_TRUE(r.has_value()) << json;
  return core::Msg::parse(r.value_or(core::Rec()));
}

using testimg::pngOf;

// A tall picture in three bands, red over green over blue.
QByteArray bands(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(0, 0, w, h / 3, Qt::red);
  p.fillRect(0, h / 3, w, h - 2 * (h / 3), Qt::green);
  p.fillRect(0, h - h / 3, w, h / 3, Qt::blue);
  p.end();
  return pngOf(img);
}

class Bodies : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    // One virtual clock for the whole test, outliving every harness and the
    // view model (whose toasts and played marks schedule on it).
    vclock = std::make_unique<async::ScopedVirtualClock>();
    ShellTest::SetUp();
    shell::ImgCache::c().removeAllObjects();
    // Round videos play on fakes; voice notes decode only what a fake output
    // takes (the service's "{}" is not a sound).
    registry.services.videoPlayer = platform::FakeVideoPlayer::factory();
    registry.services.audioOut = [] { return std::make_unique<platform::FakeAudioOut>(); };
    // Pictures for any attachment, poster or still; everything else is "{}".
    fake->onRequest([this](const core::HttpRequest& r) {
      const QString p = r.url.path(QUrl::FullyEncoded);
      paths.push_back(p);
      if (p.startsWith(u"/api/mod/att/tall")) return HttpResponse{.status = 200, .body = bands(20, 2000)};
      if (p.startsWith(u"/api/mod/att/") || p.startsWith(u"/api/mod/video/"))
        return HttpResponse{.status = 200, .body = standin::pictures::photo(p, 640, 480)};
      return HttpResponse{.status = 200, .body = "{}"};
    });
  }
  void TearDown() override {
    shell::ImgCache::finishDecodes();
    ShellTest::TearDown();
    shell::ImgCache::c().removeAllObjects();
  }

  // Downloads answer, decodes finish, views rebuild.
  void pump() {
    for (int i = 0; i < 5; ++i) {
      h->settle();
      shell::ImgCache::finishDecodes();
      h->settle();
    }
  }

  // Mounts v at the top-leading corner of the screen, as wide as a bubble's content.
  // Mounts v at the top-leading corner of a window, on the test's clock.
  ui::Harness& host(ui::View v, ui::Size size = {390, 844}) {
    ui::Harness::Options o = testsupport::phone({.size = size, .safeArea = {}});
    o.virtualClock = false;
    o.env.setObject<core::AppVm>(vm.get());
    o.env.openURL = [this](const QUrl& u) { opened.push_back(u); };
    registry.putInto(o.env);
    players.putInto(o.env);
    return mountWith(v.frame({.maxWidth = ui::inf, .maxHeight = ui::inf, .alignment = ui::align::topLeading}), std::move(o));
  }
  // The same, as wide as a bubble's content.
  ui::Harness& show(ui::View v, double width = 300) {
    return host(v.frame({.width = width, .alignment = ui::align::topLeading}));
  }
  static bool isDot(const ui::Node& n) { return n.size.w == 7 && n.size.h == 7 && n.kids.empty(); }

  // The dump line of the first Text showing exactly `text`.
  QString textLine(const QString& text) {
    const QString needle = QStringLiteral("Text \"") + text + '"';
    for (const QString& l : h->dumpTree().split('\n'))
      if (l.contains(needle)) return l.trimmed();
    return {};
  }

  // The voice notes asked for, in order.
  std::vector<QString> voicePaths() const {
    std::vector<QString> out;
    for (const QString& p : paths)
      if (p.startsWith(u"/api/mod/voice/")) out.push_back(p);
    return out;
  }
  // The fake playing the round video at `path` (as sent, encoded); fails
  // the test when there is none or more than one.
  FakeVideoPlayer* player(const QString& path) {
    FakeVideoPlayer* found = nullptr;
    for (auto* p : FakeVideoPlayer::live())
      if (p->opened.url().path(QUrl::FullyEncoded) == path) {
        EXPECT_FALSE(found) << "one player per circle on screen";
        found = p;
      }
    if (!found) ADD_FAILURE() << "no player for " << path.toStdString();
    return found;
  }

  std::vector<QString> paths;
  std::unique_ptr<async::ScopedVirtualClock> vclock;
  // This test's players; they go before the clock they schedule on.
  media::Players players{net};
};

// ---- MediaBlock -------------------------------------------------------------

TEST(MediaSize, FollowsThePixelSizeAndStopsAtTheCap) {
  struct Case {
    qint64 w, h;
    double ew, eh;
  };
  const Case cases[] = {
      {0, 0, 240, 180},           // no sizes: 4 × 3
      {-5, -7, 240, 180},         // nonsense sizes count as missing
      {1920, 1080, 240, 135},     // landscape
      {1080, 1920, 191.25, 340},  // portrait phone photo
      {1170, 2532, 157.109, 340}, // phone screenshot
      {500, 500, 240, 240},       // square
      {1000, 100, 240, 24},       // wide strip
      {1000, 0, 240, 0.72},       // height missing: 1000 × 3
      {100, 1000, 140, 1400},     // one to ten: still whole
      {100, 700, 140, 980},       // long screenshot, whole
      {100, 2000, 140, 1400},     // taller than one to ten: capped
      {1, 100000, 140, 1400},     // absurd: capped, not 14 million
      {0, 1000, 140, 1400},       // 4 × 1000, capped
      {10, 30, 140, 420},         // b just under 140
      {1000, 1, 240, 0.24},
  };
  for (const auto& c : cases) {
    const QSizeF s = MediaBlock::size(c.w, c.h);
    EXPECT_NEAR(s.width(), c.ew, 0.001) << c.w << "x" << c.h;
    EXPECT_NEAR(s.height(), c.eh, 0.001) << c.w << "x" << c.h;
    EXPECT_LE(s.width(), 240) << c.w << "x" << c.h;
    EXPECT_LE(s.height(), MediaBlock::kMaxHeight) << c.w << "x" << c.h;
  }
  // A missing width is the default width, whatever it is capped to.
  EXPECT_EQ(MediaBlock::size(0, 1000), MediaBlock::size(4, 1000));
  EXPECT_EQ(MediaBlock::size(std::numeric_limits<qint64>::max(), 1).width(), 240);
}

TEST(MediaPaths, ThumbnailDrawnFullPathHandedIdsEncoded) {
  struct Case {
    const char* id;
    const char* t;
    const char* thumb;
    const char* viewer;
  };
  const Case cases[] = {
      {"a1", "photo", "/api/mod/att/a1/th", "/api/mod/att/a1"},
      {"a1", "video", "/api/mod/att/a1/th", "video:/api/mod/att/a1"},
      {"x/../../me", "photo", "/api/mod/att/x%2F..%2F..%2Fme/th", "/api/mod/att/x%2F..%2F..%2Fme"},
      {"..", "photo", "", ""},  // dots survive any encoding: no path at all
      {".", "video", "", ""},
      {"", "video", "", ""},
      {"...", "photo", "", ""},
      {"a..b", "photo", "/api/mod/att/a..b/th", "/api/mod/att/a..b"},
      {"a?b#c d", "photo", "/api/mod/att/a%3Fb%23c%20d/th", "/api/mod/att/a%3Fb%23c%20d"},
  };
  for (const auto& c : cases) {
    core::Att a;
    a.id = c.id;
    a.t = c.t;
    EXPECT_EQ(MediaBlock::path(a, true), c.thumb) << c.id;
    EXPECT_EQ(MediaBlock::viewerPath(a), c.viewer) << c.id;
  }
}

TEST_F(Bodies, MediaDrawsThumbnailAndHandsFullPath) {
  struct Case {
    const char* json;
    const char* drawn;
    const char* handed;
    bool playMark;
  };
  const Case cases[] = {
      {R"({"id":5,"kind":"media","att":{"id":"p1","t":"photo","w":1920,"h":1080,"th":true}})",
       "/api/mod/att/p1/th", "/api/mod/att/p1", false},
      {R"({"id":6,"kind":"media","att":{"id":"p2","t":"photo","w":1920,"h":1080,"th":false}})",
       "/api/mod/att/p2", "/api/mod/att/p2", false},
      {R"({"id":7,"kind":"media","att":{"id":"v1","t":"video","w":1080,"h":1920,"th":true}})",
       "/api/mod/att/v1/th", "video:/api/mod/att/v1", true},
      {R"({"id":8,"kind":"media","att":{"id":"../me","t":"photo","th":true}})",
       "/api/mod/att/..%2Fme/th", "/api/mod/att/..%2Fme", false},
  };
  for (const auto& c : cases) {
    paths.clear();
    QStringList handed;
    const core::Msg m = msg(c.json);
    show(ui::View(MediaBlock{.m = m, .onImage = [&](const QString& p) { handed << p; }}).id("block"));
    pump();
    ASSERT_EQ(paths.size(), 1u) << c.json;
    EXPECT_EQ(paths[0], c.drawn);
    const auto block = h->findId("block");
    const QSizeF want = MediaBlock::size(m.att->w, m.att->h);
    EXPECT_NEAR(block.frame.width(), want.width(), 0.01);
    EXPECT_NEAR(block.frame.height(), want.height(), 0.01);
    EXPECT_EQ(named("Ico").size(), c.playMark ? 1u : 0u) << c.json;
    // Tapping near a corner still counts: the whole rectangle takes taps.
    EXPECT_TRUE(h->tap(block.frame.topLeft() + QPointF(3, 3)));
    EXPECT_EQ(handed, QStringList{c.handed});
  }
}

TEST_F(Bodies, MediaWithoutAttachmentDrawsNothingAndFailedPictureKeepsPlaceholder) {
  show(ui::VStack({.spacing = 0}, {MediaBlock{.m = msg(R"({"kind":"media","text":"подпись"})")}, ui::Text("под")}));
  EXPECT_EQ(h->find("под").frame.top(), 0);
  EXPECT_TRUE(paths.empty());

  // The server has no picture: the card2 placeholder stays, the size holds, a tap still opens.
  fake->onRequest([](const core::HttpRequest&) { return HttpResponse::answer(404, R"({"error":"нет"})"); });
  QStringList handed;
  show(ui::View(MediaBlock{.m = msg(R"({"kind":"media","att":{"id":"gone","t":"photo","w":400,"h":300}})"),
                           .onImage = [&](const QString& p) { handed << p; }})
           .id("block"));
  pump();
  const auto block = h->findId("block");
  EXPECT_EQ(block.frame.size(), QSizeF(240, 180));
  const QColor mid = h->image().pixelColor(int(block.frame.center().x() * 2), int(block.frame.center().y() * 2));
  EXPECT_EQ(mid.rgb(), core::P::card2().rgb());
  EXPECT_TRUE(h->tap(block));
  EXPECT_EQ(handed, QStringList{"/api/mod/att/gone"});
}

TEST_F(Bodies, MediaWithAnIdNamingNoFileLoadsAndOpensNothing) {
  for (const char* json : {R"({"kind":"media","att":{"id":"..","t":"photo","w":400,"h":300,"th":true}})",
                           R"({"kind":"media","att":{"id":".","t":"video","w":400,"h":300}})",
                           R"({"kind":"media","att":{"t":"photo","w":400,"h":300}})"}) {
    paths.clear();
    QStringList handed;
    show(ui::View(MediaBlock{.m = msg(json), .onImage = [&](const QString& p) { handed << p; }}).id("block"));
    pump();
    const auto block = h->findId("block");
    EXPECT_EQ(block.frame.size(), QSizeF(240, 180)) << json;  // the placeholder keeps its place
    EXPECT_TRUE(paths.empty()) << json;
    h->tap(block);
    EXPECT_TRUE(handed.isEmpty()) << json;
  }
}

TEST_F(Bodies, CappedBlockShowsTheMiddleOfTheTallPicture) {
  // 20 × 2000 pixels would be 140 × 14 000 points; capped, the frame holds
  // the middle band only.
  host(ui::View(MediaBlock{.m = msg(R"({"kind":"media","att":{"id":"tall","t":"photo","w":20,"h":2000}})")}).id("block"),
       {200, 1500});
  pump();
  const auto block = h->findId("block");
  EXPECT_EQ(block.frame.size(), QSizeF(140, 1400));
  const QImage img = h->image();
  for (double y : {20.0, 700.0, 1380.0}) {
    const QColor c = img.pixelColor(int(70 * 2), int(y * 2));
    EXPECT_GT(c.green(), 200) << y;
    EXPECT_LT(c.red(), 60) << y;
    EXPECT_LT(c.blue(), 60) << y;
  }
}

// ---- LinkCard ---------------------------------------------------------------

TEST_F(Bodies, LinkCardOpensOnlyWebAndMailAddresses) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.org/a?b=1", true}, {"http://x.ru", true},        {"mailto:a@b.ru", true},
      {"javascript:alert(1)", false},      {"file:///etc/passwd", false}, {"pelkomention:ivan", false},
      {"", false},                         {"http://[broken", false},
  };
  for (const auto& c : cases) {
    opened.clear();
    core::LinkPrev l;
    l.url = c.url;
    l.title = "Заголовок";
    show(LinkCard{l});
    EXPECT_TRUE(h->tap("Заголовок")) << c.url;
    ASSERT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
    if (c.opens) EXPECT_EQ(opened[0], QUrl(c.url));
  }
}

TEST_F(Bodies, LinkCardItemsAndWidth) {
  core::LinkPrev l;
  l.url = "https://example.org";
  l.site = "Пример";
  l.title = "Очень длинный заголовок статьи, который не помещается ни в одну, ни в две строки карточки ссылки";
  l.desc = "Описание";
  show(ui::View(LinkCard{l}).id("card"));
  const auto card = h->findId("card");
  EXPECT_EQ(card.frame.width(), 300);  // the whole width offered, however short the texts
  EXPECT_TRUE(textLine("Пример").contains(core::P::sky().name().toUpper())) << qPrintable(textLine("Пример"));
  const QString title = textLine(l.title);
  EXPECT_TRUE(title.contains("lines<=2")) << qPrintable(title);
  EXPECT_TRUE(title.contains("bold")) << qPrintable(title);
  EXPECT_NE(h->find(l.title).text, l.title);  // cut with "…"
  EXPECT_TRUE(textLine("Описание").contains("lines<=3"));
  EXPECT_EQ(h->find("Пример").frame.top(), 6 + 10);  // 6 above the card, 10 inside it
  EXPECT_EQ(h->find("Пример").frame.left(), 10);

  // An empty card is still a padded card that opens its address.
  opened.clear();
  show(ui::View(LinkCard{core::LinkPrev{.url = "https://e.org"}}).id("card"));
  const auto empty = h->findId("card");
  EXPECT_EQ(empty.frame.size(), QSizeF(300, 26));
  EXPECT_TRUE(h->tap(empty.frame.center() + QPointF(0, 3)));
  EXPECT_EQ(opened.size(), 1u);
}

// ---- CardBlock --------------------------------------------------------------

TEST_F(Bodies, ContactCard) {
  show(CardBlock{msg(R"({"kind":"card","mine":true,"text":"Вот он","card":{"pub":"ivan","marks":2}})")});
  EXPECT_TRUE(shows("Вот он"));
  EXPECT_TRUE(shows("ivan"));
  EXPECT_TRUE(textLine("меток: 2 · не в сети").contains("#CCFFFFFF")) << qPrintable(textLine("меток: 2 · не в сети"));
  EXPECT_EQ(named("Avatar").size(), 1u);
  EXPECT_EQ(h->find("ivan").frame.left(), 36 + 10);

  show(CardBlock{msg(R"({"kind":"card","card":{"gone":true}})")});
  EXPECT_TRUE(shows("—"));
  EXPECT_TRUE(textLine("человека уже нет").contains(core::P::muted().name().toUpper()));
  EXPECT_LT(h->find("—").frame.top(), 4);  // no text line above without a text
}

// ---- VoiceBubble --------------------------------------------------------------

TEST_F(Bodies, VoiceBubbleShowsDurationAndFollowsThePlayer) {
  const core::Msg m = msg(R"({"id":40,"kind":"voice","pl":false,"voice":{"id":"vn1","dur":125,"pk":"0123456789abcdefz"}})");
  vm->cur = core::Conv::dm("p1");
  show(VoiceBubble{m, false});
  EXPECT_TRUE(shows("2:05"));
  EXPECT_TRUE(textLine("2:05").contains(core::P::muted().name().toUpper()));
  EXPECT_EQ(h->findAll(isDot).size(), 1u);  // unheard

  // The player asks for this note (both forms); what comes back is no sound.
  ASSERT_TRUE(h->tap(named("Ico").at(0)));
  pump();
  EXPECT_EQ(voicePaths(), (std::vector<QString>{"/api/mod/voice/vn1", "/api/mod/voice/vn1"}));
  EXPECT_TRUE(vm->played().contains(40));  // heard, and the dot goes
  EXPECT_EQ(vm->toast(), std::optional<QString>("Не получилось проиграть запись"));
  EXPECT_TRUE(h->findAll(isDot).empty());

  // The shared player says this note plays, half way.
  players.voice.playingId = QString("vn1");
  players.voice.progress = 0.5;
  h->settle();
  EXPECT_TRUE(shows("1:02"));
  EXPECT_TRUE(h->png(QString(KELVO_TEST_OUT) + "/chats-voice-bubble-playing.png"));
  players.voice.playingId = QString("other");
  h->settle();
  EXPECT_TRUE(shows("2:05"));
}

TEST_F(Bodies, VoiceBubbleThatCannotPlayOrHasNoIdIsHarmless) {
  // A note that does not play: after the try all is as before, nothing crashes.
  show(VoiceBubble{msg(R"({"id":41,"kind":"voice","mine":true,"voice":{"id":"vn2","dur":3}})"), true});
  EXPECT_TRUE(shows("0:03"));
  EXPECT_TRUE(h->tap(named("Ico").at(0)));
  pump();
  EXPECT_EQ(players.voice.playingId(), "");
  EXPECT_TRUE(textLine("0:03").contains("#CCFFFFFF"));

  paths.clear();
  show(VoiceBubble{msg(R"({"id":42,"kind":"voice"})"), false});  // no voice record
  EXPECT_TRUE(shows("0:00"));
  h->tap(named("Ico").at(0));
  pump();
  EXPECT_TRUE(voicePaths().empty()) << "nothing to play: nothing asked for";
  EXPECT_EQ(players.voice.playingId(), "");
}

// ---- VideoCircle ------------------------------------------------------------------

TEST_F(Bodies, VideoCircleTapsMoveTheSound) {
  vm->cur = core::Conv::dm("p1");
  const core::Msg a = msg(R"({"id":50,"kind":"video","pl":false,"video":{"id":"c/1","dur":59,"poster":true}})");
  const core::Msg b = msg(R"({"id":51,"kind":"video","mine":true,"video":{"id":"c2","dur":60}})");
  show(ui::VStack({ui::View(VideoCircle{.m = a}).id("a"), ui::View(VideoCircle{.m = b, .side = 120}).id("b")}));
  pump();
  EXPECT_TRUE(shows("0:59"));
  EXPECT_TRUE(shows("1:00"));
  EXPECT_EQ(h->findId("a").frame.size(), QSizeF(200, 204));
  EXPECT_EQ(h->findId("b").frame.size(), QSizeF(120, 124));
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/api/mod/video/c%2F1/poster"), paths.end());
  ASSERT_FALSE(FakeVideoPlayer::live().empty());
  // Whether the player of a stream plays with sound.
  auto loud = [&](const QString& path) {
    FakeVideoPlayer* p = player(path);
    return p && !p->muted_;
  };
  EXPECT_FALSE(loud("/api/mod/video/c%2F1"));
  EXPECT_FALSE(loud("/api/mod/video/c2"));
  EXPECT_EQ(named("Ico").size(), 2u);  // both muted

  h->tap(h->findId("a"));
  EXPECT_EQ(players.circle.sound(), "c/1");
  EXPECT_TRUE(vm->played().contains(50));
  EXPECT_EQ(named("Ico").size(), 1u);
  EXPECT_TRUE(loud("/api/mod/video/c%2F1"));
  EXPECT_FALSE(loud("/api/mod/video/c2"));

  h->tap(h->findId("b"));  // the other circle takes the sound
  EXPECT_EQ(players.circle.sound(), "c2");
  EXPECT_FALSE(loud("/api/mod/video/c%2F1"));
  EXPECT_TRUE(loud("/api/mod/video/c2"));
  EXPECT_FALSE(vm->played().contains(51));  // own video: never marked
  h->tap(h->findId("b"));
  EXPECT_EQ(players.circle.sound(), "");

  // Leaving the screen takes the sound away from it.
  h->tap(h->findId("a"));
  EXPECT_EQ(players.circle.sound(), "c/1");
  show(ui::Text("пусто"));
  EXPECT_EQ(players.circle.sound(), "");
}

TEST_F(Bodies, VideoCircleWithoutAUsableIdIsInert) {
  show(ui::View(VideoCircle{.m = msg(R"({"id":52,"kind":"video"})")}).id("c"));
  EXPECT_TRUE(shows("0:00"));
  h->tap(h->findId("c"));
  EXPECT_EQ(players.circle.sound(), "");
  show(ui::View(VideoCircle{.m = msg(R"({"id":53,"kind":"video","video":{"id":"v","dur":5}})")}).id("c"));
  h->tap(h->findId("c"));  // no poster: the mark moves over the bare circle
  EXPECT_EQ(players.circle.sound(), "v");

  // An id that names no file: no poster is asked for and no player is made.
  show(ui::Text("пусто"));
  ASSERT_TRUE(FakeVideoPlayer::live().empty());
  paths.clear();
  show(ui::View(VideoCircle{.m = msg(R"({"id":54,"kind":"video","video":{"id":"..","dur":5,"poster":true}})")}).id("c"));
  pump();
  EXPECT_TRUE(paths.empty());
  EXPECT_TRUE(FakeVideoPlayer::live().empty());
}

// ---- Gift and currency cards ----------------------------------------------------------

TEST(GiftTitles, ByEventAndSide) {
  struct Case {
    const char* ev;
    bool mine;
    const char* title;
  };
  const Case cases[] = {
      {"upgrade", true, "Ты улучшил подарок «Роза» №7"},   {"upgrade", false, "Подарок улучшен «Роза» №7"},
      {"sold", true, "Ты купил подарок «Роза» №7"},        {"sold", false, "Купили твой подарок «Роза» №7"},
      {"transfer", true, "Ты передал подарок «Роза» №7"},  {"transfer", false, "Тебе передали подарок «Роза» №7"},
      {"new", true, "Новый лимитный подарок «Роза»"},      {"new", false, "Новый лимитный подарок «Роза»"},
      {"send", true, "Ты подарил «Роза»"},                 {"send", false, "Тебе подарили «Роза»"},
      {"Upgrade", false, "Тебе подарили «Роза»"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GiftMessageCard{.mine = c.mine}.title(c.ev, "Роза", " №7"), c.title) << c.ev << c.mine;
}

TEST(GiftSublines, ByEvent) {
  struct Case {
    const char* ev;
    const char* gift;
    const char* sub;
  };
  const Case cases[] = {
      {"new", R"({"limit":5000,"price":250})", "Тираж 5000 · 250 ЦЮ"},
      {"new", R"({"limit":5000,"price":0})", "Тираж 5000"},
      {"new", "{}", "Тираж 0"},
      {"send", R"({"prepaid":true,"limited":true})", "Можно улучшить бесплатно"},
      {"send", R"({"limited":true})", "Лимитный подарок"},
      {"send", "{}", ""},
      {"upgrade", R"({"limited":true})", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GiftMessageCard::subline(c.ev, *core::parseRec(c.gift)), c.sub) << c.ev << c.gift;
}

TEST_F(Bodies, GiftCardTexts) {
  show(GiftMessageCard{msg(R"({"kind":"gift","note":"С днём рождения","gift":{"name":"Роза","gid":"rose","prepaid":true}})"),
                       false});
  for (const char* t : {"Тебе подарили «Роза»", "С днём рождения", "Можно улучшить бесплатно", "Смотреть в профиле"})
    EXPECT_TRUE(shows(t)) << t;
  EXPECT_TRUE(textLine("Можно улучшить бесплатно").contains(core::P::warn().name().toUpper()));

  show(GiftMessageCard{msg(R"({"kind":"gift","ev":"new","gift":{"name":"Звезда","limit":100,"price":50}})"), true});
  for (const char* t : {"НОВИНКА", "Новый лимитный подарок «Звезда»", "Тираж 100 · 50 ЦЮ", "Открыть в магазине"})
    EXPECT_TRUE(shows(t)) << t;

  // Upgraded: the gift part's tile (here a stand-in showing the number); the
  // title names the number only for the events that name it.
  registry.screens.giftPictures.unique = [](const core::Rec& g, double) {
    return ui::View(ui::Text(QStringLiteral("№") + QString::number(g.obj(u"u")->int_(u"n"))));
  };
  show(GiftMessageCard{msg(R"({"kind":"gift","ev":"upgrade","gift":{"name":"Роза","u":{"n":12,"bd":{"c2":"#204060"}}}})"),
                       true});
  EXPECT_TRUE(shows("Ты улучшил подарок «Роза» №12"));
  EXPECT_TRUE(shows("№12"));
  show(GiftMessageCard{msg(R"({"kind":"gift","gift":{"name":"Роза","u":{"n":12}}})"), true});
  EXPECT_TRUE(shows("Ты подарил «Роза»"));

  // Without a gift record: empty guillemets, no subline.
  show(GiftMessageCard{msg(R"({"kind":"gift","ev":"sold"})"), false});
  EXPECT_TRUE(shows("Купили твой подарок «»"));

  // The gift part draws the picture, at the card's size.
  std::vector<std::pair<QString, double>> arts;
  registry.screens.giftPictures.art = [&](const QString& gid, double size) {
    arts.emplace_back(gid, size);
    return ui::View(ui::Rectangle().fill(QColor(Qt::red)));
  };
  show(GiftMessageCard{msg(R"({"kind":"gift","ev":"new","gift":{"gid":"g1"}})"), false});
  ASSERT_EQ(arts.size(), 1u);
  EXPECT_EQ(arts[0], std::make_pair(QString("g1"), 100.0));
}

TEST(TsyuNote, TrimmedAndDefaultHidden) {
  const std::pair<const char*, const char*> cases[] = {
      {"перевод", ""}, {"  \tперевод ", ""}, {"   ", ""}, {" за обед ", "за обед"}, {"\nза обед\n", "\nза обед\n"},
      {"Перевод", "Перевод"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(TsyuMessageCard::shownNote(in), out) << in;
}

TEST_F(Bodies, CurrencyCardTexts) {
  show(TsyuMessageCard{msg(R"({"kind":"tsyu","amt":1234,"note":"за обед"})"), false});
  for (const char* t : {"₪", "Тебе перевели", "+1 234", "ЦЮ", "за обед", "Зачислено"}) EXPECT_TRUE(shows(t)) << t;

  show(TsyuMessageCard{msg(R"({"kind":"tsyu","amt":"5000000000","cur":"ЗВ","note":"перевод"})"), true});
  for (const char* t : {"Ты перевёл", "−∞", "ЗВ", "Доставлено"}) EXPECT_TRUE(shows(t)) << t;
  EXPECT_FALSE(h->find("перевод"));
  // The amount and the label share their last baseline.
  EXPECT_NEAR(h->find("−∞").frame.bottom() - h->find("ЗВ").frame.bottom(), 0, 8);
}

// ---- Picture -------------------------------------------------------------------------

TEST_F(Bodies, PictureOfEveryBody) {
  vm->cur = core::Conv::dm("p1");
  players.voice.playingId = QString("vn-playing");
  players.voice.progress = 0.4;
  auto bubble = [](ui::View v, bool mine) {
    return v.padding(10)
        .background(ui::RoundedRectangle(18).fill(mine ? ui::Style(core::P::mine()) : ui::Style(core::P::bubIn())))
        .frame({.maxWidth = ui::inf, .alignment = mine ? ui::align::trailing : ui::align::leading});
  };
  core::LinkPrev l;
  l.url = "https://example.org";
  l.site = "example.org";
  l.title = "Как устроены превью ссылок в мессенджерах";
  l.desc = "Короткое описание страницы, которое сервер прислал вместе со ссылкой и которое может быть длинным.";
  auto col = [&](std::vector<ui::View> kids) { return ui::VStack({.spacing = 8, .align = ui::HGuide::Leading}, kids); };
  ui::View left = col({
      bubble(MediaBlock{.m = msg(R"({"kind":"media","att":{"id":"ph","t":"photo","w":1920,"h":1080,"th":true}})")}, false),
      bubble(MediaBlock{.m = msg(R"({"kind":"media","att":{"id":"vd","t":"video","w":1080,"h":1920,"th":true}})")}, true),
      bubble(MediaBlock{.m = msg(R"({"kind":"media","att":{"id":"tall","t":"photo","w":20,"h":2000}})")}, false),
      bubble(LinkCard{l}, false),
  });
  ui::View right = col({
      bubble(CardBlock{msg(R"({"kind":"card","text":"Контакт","card":{"pub":"Ирина","marks":3,"online":true}})")},
             false),
      bubble(VoiceBubble{msg(R"({"id":60,"kind":"voice","pl":false,"voice":{"id":"vn","dur":125,"pk":"2468acegikmoqsuwyzywusqomkigeca8642"}})"), false},
             false),
      bubble(VoiceBubble{msg(R"({"id":61,"kind":"voice","mine":true,"voice":{"id":"vn-playing","dur":42,"pk":"9a9a9a9a9a9a9a9a9a9a9a9a9a9a9a9a"}})"),
                         true},
             true),
      ui::View(VideoCircle{.m = msg(R"({"id":62,"kind":"video","pl":false,"video":{"id":"circ","dur":17,"poster":true}})")}),
      bubble(GiftMessageCard{msg(R"({"kind":"gift","note":"С праздником!","gift":{"name":"Роза","gid":"rose","limited":true}})"),
                             false},
             false),
      bubble(GiftMessageCard{msg(R"({"kind":"gift","ev":"upgrade","mine":true,"gift":{"name":"Роза","gid":"rose","u":{"n":12,"bd":{"c2":"#2a3f7a"}}}})"),
                             true},
             true),
      bubble(TsyuMessageCard{msg(R"({"kind":"tsyu","mine":true,"amt":1500,"note":"за обед"})"), true}, true),
  });
  host(ui::HStack({.spacing = 16, .align = ui::VGuide::Top}, {left.frame({.width = 340}), right.frame({.width = 340})})
           .padding(16)
           .frame({.maxWidth = ui::inf, .maxHeight = ui::inf, .alignment = ui::align::top})
           .background(ui::Style(core::P::chatBg())),
       {760, 2300});
  pump();
  vclock->get().advance(100);
  pump();
  QDir().mkpath(KELVO_TEST_OUT);
  EXPECT_TRUE(h->png(QString(KELVO_TEST_OUT) + "/chats-bodies.png"));
}

}  // namespace
