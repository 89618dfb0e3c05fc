// The live model of a gift: the renderer page's bookkeeping, frames pulled
// from a fake page and painted, their pace, the still picture it falls back
// to (no WebGL, no engine) in the detail and the shop, and one run of the
// real page under Xvfb.
#include <QBuffer>
#include <cmath>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/PngBytes.h"
#include "async/Clock.h"
#include "DetailFixture.h"
#include "gifts/Gift3D.h"
#include "gifts/Shop.h"
#include "standin/Service.h"
#include "support/FakeWeb.h"
#include "support/Loop.h"
#include "support/Screen.h"
#include "ui/Harness.h"
#include "ui/Ui.h"

namespace giftstest {
namespace {

using gifts::Gift3D;
using gifts::Gift3DCoord;
using gifts::LiveModel;
using platform::FakeWebView;

using testsupport::pngUrl;

int countOf(const std::vector<QString>& scripts, const QString& prefix) {
  return int(std::count_if(scripts.begin(), scripts.end(), [&](const QString& s) { return s.startsWith(prefix); }));
}

const QString kFrame = QStringLiteral("(typeof g3frame");

QImage paintOf(ui::Harness& h) {
  QImage img = h.image();
  QCoreApplication::processEvents();
  return img;
}
const QString kOk = QStringLiteral("(typeof g3ok");

// A Gift3D alone in a window of its own, over a fake page.
class LiveTest : public ::testing::Test, protected testsupport::Screen {
 protected:
  void SetUp() override {
    g->store.load();
    reg.services.webView = FakeWebView::factory(log);
  }
  // The page answers g3ok with `ok` and every frame with a square of `c`.
  void page(QVariant ok, QColor c = QColor(0, 200, 0)) {
    log->answer = [ok, c](const QString& js) -> std::optional<QVariant> {
      if (js.startsWith(kOk)) return ok;
      if (js.startsWith(kFrame)) return QVariant(pngUrl(c, 32));
      return QVariant();
    };
  }
  ui::Harness& mount(QString gid = "rose", QString filter = "none") {
    gidNow = std::move(gid);
    filterNow = std::move(filter);
    ui::Harness::Options o = testsupport::window({{190, 190}, 2});
    reg.putInto(o.env);
    mountWith(view(), std::move(o));
    h->settle();
    return *h;
  }
  ui::View view() {
    return ui::View(Gift3D{.g = g, .gid = gidNow, .filter = filterNow, .still = 150, .onFail = [this] { ++fails; }})
        .frame(190, 190);
  }
  void show(const QString& gid, const QString& filter = "none") {
    gidNow = gid;
    filterNow = filter;
    h->setRoot(view());
    h->settle();
  }
  // Paints the window, as a real one does on a pool thread, then runs what
  // the paint handed to the main thread.
  QImage paint() { return paintOf(*h); }
  bool live() { return h->dumpTree().contains(QRegularExpression("LiveFrame.* live \\d+")); }
  bool still() { return h->dumpTree().contains("GiftArt"); }
  QString lastFrameJs() {
    for (auto it = log->scripts.rbegin(); it != log->scripts.rend(); ++it)
      if (it->startsWith(kFrame)) return *it;
    return {};
  }

  std::shared_ptr<gifts::Gifts> g = std::make_shared<gifts::Gifts>(gifts::GiftStore::Options{.cacheFile = "/nonexistent/x.json"});
  std::shared_ptr<FakeWebView::Log> log = std::make_shared<FakeWebView::Log>();
  shell::Registry reg;
  QString gidNow, filterNow;
  int fails = 0;
};

TEST_F(LiveTest, CoordinatorShowsOnlyTheLatestGiftOnceThePageIsReady) {
  Gift3DCoord live(FakeWebView::factory(log)({}), g->store, QUrl("http://127.0.0.1:9/"));
  ASSERT_EQ(log->loads.size(), 1u);
  EXPECT_EQ(log->loads[0].second, QUrl("http://127.0.0.1:9/"));
  live.update("a", "none", {});
  live.update("a", "v:gold", {});
  live.update(R"(b"\)", "v:gold", {});
  EXPECT_TRUE(log->scripts.empty());  // nothing before the page has loaded
  log->view->finishLoad(true);
  ASSERT_EQ(log->scripts.size(), 2u);
  EXPECT_EQ(log->scripts[0], R"(setGift("b\"\\","v:gold"))");
  EXPECT_TRUE(log->scripts[1].startsWith(kOk));
  live.update(R"(b"\)", "v:gold", {});  // the same gift again: nothing new
  EXPECT_EQ(log->scripts.size(), 2u);
}

TEST_F(LiveTest, OnlyAZeroAnswerFails) {
  struct Case {
    QVariant answer;
    bool fails, works;
  };
  const Case cases[] = {{QVariant(0), true, false},         {QVariant(0.4), true, false},
                        {QVariant(false), true, false},     {QVariant(1), false, true},
                        {QVariant(true), false, true},      {QVariant(), false, false},
                        {QVariant(QString("0")), false, false}};
  mount();  // for its clock
  for (const Case& c : cases) {
    auto l = std::make_shared<FakeWebView::Log>();
    int failed = 0;
    Gift3DCoord live(FakeWebView::factory(l)({}), g->store, QUrl("http://127.0.0.1:9/"));
    live.update("a", "none", [&] { ++failed; });
    l->answer = [&](const QString& js) -> std::optional<QVariant> { return js.startsWith(kOk) ? c.answer : QVariant(); };
    l->view->finishLoad(true);
    h->advance(1);
    EXPECT_EQ(failed, c.fails ? 1 : 0) << c.answer.toString().toStdString();
    EXPECT_EQ(live.working(), c.works) << c.answer.toString().toStdString();
  }
}

TEST_F(LiveTest, WithoutWebGLTheStillPictureStays) {
  page(QVariant(0));
  mount();
  EXPECT_TRUE(still());
  ASSERT_EQ(log->made, 1);
  log->view->finishLoad(true);
  h->advance(10);
  EXPECT_EQ(fails, 1);
  EXPECT_EQ(countOf(log->scripts, kFrame), 0);  // no frames from a page that cannot draw
  EXPECT_TRUE(still());
}

TEST_F(LiveTest, NoPageAtAllReportsTheFailure) {
  reg.services.webView = [](const platform::WebPageOptions&) { return std::unique_ptr<platform::WebView>(); };
  mount();
  h->advance(10);
  EXPECT_EQ(fails, 1);
  EXPECT_TRUE(still());
}

TEST_F(LiveTest, FramesReplaceTheStillPictureAndFollowThePaint) {
  page(QVariant(1));
  auto& hh = mount();
  EXPECT_TRUE(still());
  log->view->finishLoad(true);
  hh.advance(10);
  ASSERT_TRUE(live()) << hh.dumpTree().toStdString();
  EXPECT_FALSE(still());
  QImage img = paintOf(hh);
  EXPECT_EQ(img.pixelColor(190, 190), QColor(0, 200, 0));
  // Painted at scale 2, the frames are asked at the frame's device size.
  hh.advance(LiveModel::kRestFrameMs);
  paintOf(hh);
  hh.advance(LiveModel::kRestFrameMs);
  EXPECT_TRUE(lastFrameJs().startsWith("(typeof g3frame==='function')?g3frame(380,")) << lastFrameJs().toStdString();

  // While painted and only swaying, kRestFps frames a second; while turned,
  // at most kFps; one request at a time.
  // Frames a second (a drag takes time of its own on the clock).
  auto second = [&](bool turning) {
    const int before = countOf(log->scripts, kFrame);
    const qint64 from = async::clock().nowMs();
    for (int i = 0; i < 100; ++i) {
      if (turning && i % 20 == 0) EXPECT_TRUE(hh.drag({60, 95}, {70, 95}));
      hh.advance(10);
      paintOf(hh);
    }
    return int(std::lround((countOf(log->scripts, kFrame) - before) * 1000.0 / double(async::clock().nowMs() - from)));
  };
  const int resting = second(false);
  EXPECT_LE(resting, LiveModel::kRestFps + 1);
  EXPECT_GE(resting, LiveModel::kRestFps * 2 / 3);
  const int turned = second(true);
  EXPECT_LE(turned, LiveModel::kFps + 1);
  EXPECT_GE(turned, LiveModel::kFps * 2 / 3);
  int before = 0;

  // Nothing painted (a minimised window, a view scrolled away): no frames.
  before = countOf(log->scripts, kFrame);
  hh.advance(2000);
  EXPECT_LE(countOf(log->scripts, kFrame) - before, 1);
  EXPECT_EQ(fails, 0);
}

TEST_F(LiveTest, ASheetOverTheModelPausesIt) {
  page(QVariant(1));
  struct Host {
    std::function<ui::View()> model;
    struct State {
      bool sheet = false;
    };
    ui::View body(ui::Ctx<State>& c) const {
      return ui::VStack({model(), ui::PlainButton(ui::Text("Лист"), [c] { c.set(&State::sheet, true); })})
          .sheet(c.bind(&State::sheet), [] { return ui::View(ui::Text("Поверх").frame({.maxWidth = ui::inf, .maxHeight = ui::inf})); });
    }
  };
  gidNow = "rose";
  filterNow = "none";
  ui::Harness::Options o = testsupport::window({{390, 600}, 2});
  reg.putInto(o.env);
  h = std::make_unique<ui::Harness>(ui::View(Host{[this] { return view(); }}), o);
  h->settle();
  log->view->finishLoad(true);
  h->advance(10);
  ASSERT_TRUE(live());
  ASSERT_TRUE(h->tap("Лист"));
  h->advance(600);  // the sheet slides up
  paint();
  const int before = countOf(log->scripts, kFrame);
  for (int i = 0; i < 50; ++i) {
    h->advance(10);
    paint();
  }
  EXPECT_LE(countOf(log->scripts, kFrame) - before, 1);
  h->dismiss();
  h->advance(600);
  paint();
  for (int i = 0; i < 50; ++i) {
    h->advance(10);
    paint();
  }
  EXPECT_GE(countOf(log->scripts, kFrame) - before, LiveModel::kRestFps / 2);  // going again
}

TEST_F(LiveTest, AnotherGiftShowsItsStillPictureUntilItsOwnFrame) {
  page(QVariant(1));
  auto& hh = mount("rose");
  log->view->finishLoad(true);
  hh.advance(10);
  ASSERT_TRUE(live());
  // The next frame of the rose is in flight when the star is chosen.
  auto answer = log->answer;
  log->answer = [answer](const QString& js) -> std::optional<QVariant> {
    if (js.startsWith(kFrame)) return std::nullopt;
    return answer(js);
  };
  paintOf(hh);
  hh.advance(LiveModel::kRestFrameMs);
  ASSERT_FALSE(log->pending.empty());
  const size_t setGifts = countOf(log->scripts, "setGift(");
  show("star");
  EXPECT_EQ(countOf(log->scripts, "setGift("), int(setGifts) + 1);
  EXPECT_EQ(log->scripts.back().startsWith("setGift(\"star\""), true);
  EXPECT_TRUE(still());
  // The rose's late frame is dropped and the star's is asked for.
  auto [js, done] = log->pending.front();
  log->pending.pop_front();
  done(QVariant(pngUrl(Qt::red, 32)));
  hh.advance(10);
  EXPECT_TRUE(still());
  ASSERT_FALSE(log->pending.empty());
  log->pending.front().second(QVariant(pngUrl(Qt::blue, 32)));
  log->pending.pop_front();
  hh.advance(10);
  ASSERT_TRUE(live());
  EXPECT_EQ(paintOf(hh).pixelColor(190, 190), QColor(Qt::blue));
}

TEST_F(LiveTest, ADragTurnsTheModelAndAPinchBringsItCloser) {
  page(QVariant(1));
  auto& hh = mount();
  log->view->finishLoad(true);
  hh.advance(10);
  paintOf(hh);
  ASSERT_TRUE(hh.drag({60, 95}, {160, 75}));
  hh.pinch({95, 95}, 1.5);
  for (int i = 0; i < 10; ++i) {
    hh.advance(20);
    paintOf(hh);
  }
  // 100 points right, 20 up: 0.6 degrees a point.
  EXPECT_TRUE(lastFrameJs().endsWith(",60.0,-12.0,1.500,'raw'):''")) << lastFrameJs().toStdString();
  // A second drag adds to the first; the tilt stops at 60 degrees.
  ASSERT_TRUE(hh.drag({60, 20}, {60, 180}));
  ASSERT_TRUE(hh.drag({60, 20}, {60, 180}));
  for (int i = 0; i < 10; ++i) {
    hh.advance(20);
    paintOf(hh);
  }
  EXPECT_TRUE(lastFrameJs().endsWith(",60.0,60.0,1.500,'raw'):''")) << lastFrameJs().toStdString();
}

TEST_F(LiveTest, AnEmptyOrBrokenAnswerIsAskedAgainThenLeftAlone) {
  log->answer = [](const QString& js) -> std::optional<QVariant> {
    if (js.startsWith(kOk)) return QVariant(1);
    if (js.startsWith(kFrame)) return QVariant(QStringLiteral("data:image/png;base64,%%%"));
    return QVariant();
  };
  auto& hh = mount();
  log->view->finishLoad(true);
  hh.advance(LiveModel::kRetryMs * (LiveModel::kEmptyTries + 20));
  EXPECT_EQ(countOf(log->scripts, kFrame), LiveModel::kEmptyTries);
  EXPECT_TRUE(still());
  EXPECT_EQ(fails, 0);
}

// Frames come as the page's own pixels ("raw:"), bottom row first and
// premultiplied; a malformed body counts as a broken answer.
TEST_F(LiveTest, RawFramesAreThePagesPixelsTheRightWayUp) {
  auto raw = [](int px, QColor top, QColor bottom) {
    QByteArray rows;
    for (int y = 0; y < px; ++y)  // the bottom row first
      for (int x = 0; x < px; ++x) {
        const QColor c = y < px / 2 ? bottom : top;
        rows.append(char(c.red())).append(char(c.green())).append(char(c.blue())).append(char(255));
      }
    return QStringLiteral("raw:%1,").arg(px) + QString::fromLatin1(rows.toBase64());
  };
  QString answer = raw(64, QColor(200, 0, 0), QColor(0, 0, 200));
  log->answer = [&](const QString& js) -> std::optional<QVariant> {
    if (js.startsWith(kOk)) return QVariant(1);
    if (js.startsWith(kFrame)) return QVariant(answer);
    return QVariant();
  };
  auto& hh = mount();
  log->view->finishLoad(true);
  hh.advance(10);
  ASSERT_TRUE(live());
  QImage img = paintOf(hh);
  EXPECT_EQ(img.pixelColor(190, 40), QColor(200, 0, 0));   // top
  EXPECT_EQ(img.pixelColor(190, 340), QColor(0, 0, 200));  // bottom
  EXPECT_TRUE(lastFrameJs().endsWith(",'raw'):''")) << lastFrameJs().toStdString();
  // A body of the wrong size, or not Base64: no new frame, asked again later.
  for (const QString& bad : {QStringLiteral("raw:64,AAAA"), QStringLiteral("raw:64,%%%%"), QStringLiteral("raw:9999,AAAA"),
                             QStringLiteral("raw:x,AAAA")}) {
    answer = bad;
    const quint64 was = hh.dumpTree().count(QStringLiteral("LiveFrame"));
    hh.advance(LiveModel::kRestFrameMs + LiveModel::kRetryMs);
    paintOf(hh);
    EXPECT_EQ(hh.dumpTree().count(QStringLiteral("LiveFrame")), was);
    EXPECT_EQ(paintOf(hh).pixelColor(190, 40), QColor(200, 0, 0)) << bad.toStdString();
  }
}

// A dialog the screen draws over the model stops its frames, as a sheet
// does; where no one can see the window, a model at rest stops by itself
// and a drag brings it back.
TEST_F(LiveTest, ACoveredOrUnseenModelAsksForNoFrames) {
  page(QVariant(1));
  bool covered = false;
  gidNow = "rose";
  filterNow = "none";
  auto make = [&] {
    return ui::View(Gift3D{.g = g, .gid = gidNow, .filter = filterNow, .still = 150, .onFail = [this] { ++fails; }, .covered = covered})
        .frame(190, 190);
  };
  ui::Harness::Options o = testsupport::window({{190, 190}, 2});
  reg.putInto(o.env);
  h = std::make_unique<ui::Harness>(make(), o);
  h->settle();
  log->view->finishLoad(true);
  h->advance(10);
  ASSERT_TRUE(live());
  auto asked = [&](int ms) {
    const int before = countOf(log->scripts, kFrame);
    for (int t = 0; t < ms; t += 10) {
      h->advance(10);
      paint();
    }
    return countOf(log->scripts, kFrame) - before;
  };
  covered = true;
  h->setRoot(make());
  h->settle();
  EXPECT_LE(asked(1000), 1) << "frames behind a dialog";
  covered = false;
  h->setRoot(make());
  h->settle();
  EXPECT_GE(asked(1000), LiveModel::kRestFps / 2) << "not going again";
  // The offscreen platform: no one sees it; at rest it stops.
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  asked(int(LiveModel::kUnseenRestMs));
  EXPECT_LE(asked(2000), 1) << "a model no one can see keeps pulling frames";
  ASSERT_TRUE(h->drag({60, 95}, {160, 95}));
  EXPECT_GE(asked(300), 3) << "a drag does not bring the frames back";
}

// ---- the callers ----------------------------------------------------------------------------------

TEST_F(DetailTest, HeroFallsBackToTheStillPictureWhenThePageCannotShowTheModel) {
  struct Case {
    const char* gid;
    bool upgraded;
    const char* script;  // what the page is told to show
  };
  const Case cases[] = {{"bear", false, R"(setGift("bear","none"))"}, {"diamond", true, R"(setGift("diamond",)"}};
  for (const Case& c : cases) {
    web = std::make_shared<platform::FakeWebView::Log>();
    registry.services.webView = platform::FakeWebView::factory(web);
    const qint64 id = giftOf(mePub(), c.gid, c.upgraded);
    ASSERT_NE(id, 0) << c.gid;
    mount(detail(giftDoc(id), true));
    ASSERT_EQ(web->made, 1) << c.gid;
    ASSERT_EQ(web->loads.size(), 1u);
    EXPECT_TRUE(web->loads[0].first.contains("g3frame"));  // the shipped renderer page
    EXPECT_TRUE(h->findId("gift3d")) << c.gid;
    web->answer = [](const QString& js) -> std::optional<QVariant> {
      return js.startsWith("(typeof g3ok") ? QVariant(0) : QVariant();
    };
    web->view->finishLoad(true);
    settle();
    EXPECT_TRUE(web->scripts.at(0).startsWith(c.script)) << web->scripts.at(0).toStdString();
    EXPECT_FALSE(h->findId("gift3d")) << c.gid;  // ok3d cleared: the still picture alone
    EXPECT_EQ(web->view, nullptr);               // and its page is gone
    EXPECT_TRUE(h->dumpTree().contains("GiftArt"));
    shot(QStringLiteral("detail-still-") + c.gid);
  }
}

TEST_F(DetailTest, HeroShowsLiveFrames) {
  const qint64 id = giftOf(mePub(), "bear", false);
  mount(detail(giftDoc(id), true));
  web->answer = [](const QString& js) -> std::optional<QVariant> {
    if (js.startsWith("(typeof g3ok")) return QVariant(1);
    if (js.startsWith("(typeof g3frame")) return QVariant(pngUrl(QColor(250, 200, 0), 64));
    return QVariant();
  };
  web->view->finishLoad(true);
  settle();
  const auto f = h->findId("gift3d");
  ASSERT_TRUE(f);
  EXPECT_EQ(f.frame.size(), QSizeF(190, 190));
  const QImage img = h->image();
  EXPECT_EQ(img.pixelColor(f.frame.center().toPoint() * 2), QColor(250, 200, 0));
}

}  // namespace
}  // namespace giftstest

// ---- the real engine -----------------------------------------------------------------------------

namespace giftstest {
namespace {

// Why the real page cannot run here, or empty when it can.
std::string noEngine() {
  if (qEnvironmentVariable("KELVO_GIFT_ENGINE_TEST") != u"1")
    return "runs as its own CTest entry under Xvfb on the xcb platform (xvfb:GiftEngine...): the offscreen platform "
           "has no WebGL";
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  return "the web engine (Chromium) does not run under AddressSanitizer: its own allocator and sandbox processes are "
         "not instrumented";
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
  return "the web engine (Chromium) does not run under AddressSanitizer";
#endif
  if (QGuiApplication::platformName() != u"xcb")
    return "no X display could start (platform " + QGuiApplication::platformName().toStdString() + ")";
  QString why;
  if (!platform::WebView::real({}, &why)) return "the web engine plugin cannot load here: " + why.toStdString();
  return {};
}

// The detail and the shop over the real renderer page, which reads the pack
// from the stand-in listening on a port of its own. The first live frame
// must reach the view within a minute (the engine takes 1.5 to 2 s to start).
TEST_F(DetailTest, LiveModelThroughTheRealPage) {
  if (const std::string why = noEngine(); !why.empty()) GTEST_SKIP() << why;
  const quint16 port = svc->start();
  ASSERT_NE(port, 0);
  qputenv("KELVO_WEB", svc->baseUrl().toUtf8());
  registry.services.webView = [](const platform::WebPageOptions& o) { return platform::WebView::real(o); };
  const QString shots = qEnvironmentVariable("KELVO_SHOTS");
  auto waitLive = [&](const char* what) {
    // The frames come while the view is painted: a frame's time and a paint each round.
    const bool live = testsupport::waitFor([&] { return h->dumpTree().contains(QRegularExpression("LiveFrame.* live \\d+")); },
                                           60'000, [&] { h->advance(16); paintOf(*h); }, 20);
    if (!live) {
      ADD_FAILURE() << "no live frame of the " << what << " within a minute";
      return false;
    }
    // A few more frames, so the model has turned a little.
    for (int i = 0; i < 20; ++i) {
      testsupport::turnLoop(20);
      h->advance(33);
      paintOf(*h);
    }
    return true;
  };
  auto save = [&](const QString& name) {
    shot(name);
    if (!shots.isEmpty()) {
      QDir().mkpath(shots);
      h->png(shots + u'/' + name + QStringLiteral(".png"));
    }
  };

  mount(detail(giftDoc(giftOf(mePub(), "bear", false)), true));
  ASSERT_TRUE(waitLive("ordinary gift"));
  const auto f = h->findId("gift3d");
  ASSERT_TRUE(f);
  // The model stands in the middle of its frame, drawn by the page.
  const QImage img = h->image().copy(QRectF(f.frame.topLeft() * 2, f.frame.size() * 2).toRect());
  const QColor corner = img.pixelColor(4, 4);
  int differs = 0;
  for (int y = 0; y < img.height(); y += 6)
    for (int x = 0; x < img.width(); x += 6) {
      const QColor c = img.pixelColor(x, y);
      differs += std::abs(c.red() - corner.red()) + std::abs(c.green() - corner.green()) + std::abs(c.blue() - corner.blue()) > 60;
    }
  EXPECT_GT(differs, 200);
  save("detail-live");

  mount(detail(giftDoc(giftOf(mePub(), "diamond", true)), true));
  ASSERT_TRUE(waitLive("upgraded gift"));
  save("detail-live-upgraded");

  mount(ui::View(gifts::GiftShop{pics, "aN8xK2pQr5Lm", "Анна", "", [] {}, [] {}}));
  ASSERT_TRUE(waitLive("shop"));
  save("shop-live");
}

}  // namespace
}  // namespace giftstest
