// RemoteImage mounted in the harness against a scripted transport.
#include "shell/RemoteImage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QRegularExpression>
#include <memory>

#include "core/FakeTransport.h"
#include "core/Net.h"
#include "shell/ImgCache.h"
#include "ui/Elements.h"
#include "support/Images.h"
#include "support/Screen.h"
#include "ui/Harness.h"
#include "ui/Release.h"

using namespace shell;
using core::FakeTransport;
using core::HttpResponse;

namespace {

using testimg::png;

// A w × h picture of coloured noise (nothing in it repeats, so its coded data
// is most of the file) encoded as `format`.
// The first half of a picture's bytes: its upper part decodes, the rest is missing.
QByteArray halfOf(const QByteArray& b) { return b.first(b.size() / 2); }

QByteArray noisy(int w, int h, const char* format) {
  QImage img(w, h, QImage::Format_RGB32);
  quint32 x = 2463534242u;
  for (int y = 0; y < h; ++y)
    for (int col = 0; col < w; ++col) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      img.setPixel(col, y, 0xFF000000u | (x & 0xFFFFFFu));
    }
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return out;
}

class RemoteImages : public ::testing::Test {
 protected:
  void SetUp() override {
    ImgCache::c().removeAllObjects();
    ImgCache::retries().clear();
    fake = std::make_shared<FakeTransport>();
    net.configure({"h0", "h1", "h2", "h3"}, fake);
    opts.env.setObject<core::Net>(&net);
  }
  void TearDown() override {
    ImgCache::finishDecodes();
    async::drain();
    ImgCache::c().removeAllObjects();
    ImgCache::retries().clear();
  }

  // Serves the given bodies by path; anything else is a 404.
  void serve(std::map<QString, HttpResponse> byPath) {
    fake->onRequest([byPath = std::move(byPath)](const core::HttpRequest& r) {
      auto it = byPath.find(r.url.path() + (r.url.hasQuery() ? "?" + r.url.query() : QString()));
      return it == byPath.end() ? HttpResponse::answer(404, "{}") : it->second;
    });
  }

  // Lets downloads answer and decodes finish, then rebuilds.
  static void pump(ui::Harness& h) {
    for (int i = 0; i < 5; ++i) {
      h.settle();
      ImgCache::finishDecodes();
      h.settle();
    }
  }

  // "WxH" of every image shown, in tree order.
  static QStringList shown(ui::Harness& h) {
    QStringList out;
    static const QRegularExpression re(QStringLiteral("Image (\\d+x\\d+)"));
    auto it = re.globalMatch(h.dumpTree());
    while (it.hasNext()) out << it.next().captured(1);
    return out;
  }

  static QColor centre(ui::Harness& h, const char* id) {
    const auto f = h.findId(id);
    return h.image().pixelColor(int(f.frame.center().x() * 2), int(f.frame.center().y() * 2));
  }

  static ui::View framed(RemoteImage r, const char* id, double w = 100, double h = 100) {
    return ui::View(std::move(r)).frame(w, h).clipped().id(id);
  }

  std::shared_ptr<FakeTransport> fake;
  core::Net net;
  std::unique_ptr<ui::Harness> h_;
  ui::Harness::Options opts = testsupport::window({{240, 120}, 2});
};

}  // namespace

TEST_F(RemoteImages, DownloadsDecodesCachesAndShows) {
  serve({{"/api/mod/att/7", HttpResponse::answer(200, png(1000, 500, Qt::red))}});
  ui::Harness h(framed({.path = "/api/mod/att/7", .fit = false, .maxPx = 400}, "a"), opts);
  pump(h);

  ASSERT_EQ(fake->requests().size(), 1u);
  EXPECT_EQ(fake->requests()[0].url.path(), "/api/mod/att/7");
  EXPECT_EQ(shown(h), QStringList{"400x200"});
  EXPECT_EQ(ImgCache::c().object("/api/mod/att/7").size(), QSize(400, 200));
  EXPECT_EQ(centre(h, "a"), QColor(Qt::red));
}

TEST_F(RemoteImages, FitShowsTheWholePictureFillCoversTheFrame) {
  ImgCache::put("/wide", QImage(200, 100, QImage::Format_RGB32));
  ui::Harness h(ui::HStack({.spacing = 0},
                           {framed({.path = "/wide", .fit = true, .maxPx = 240}, "fit"),
                            framed({.path = "/wide", .fit = false, .maxPx = 240}, "fill")}),
                opts);
  auto images = h.findAll([](const ui::Node& n) { return n.name() == QStringLiteral("Image"); });
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].frame.size(), QSizeF(100, 50));
  EXPECT_EQ(images[1].frame.size(), QSizeF(200, 100));
  EXPECT_TRUE(fake->requests().empty());  // both came from the cache
}

TEST_F(RemoteImages, ACachedPictureShowsWithoutAnyRequest) {
  QImage blue(50, 50, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  ImgCache::put("/api/mod/avatar/k?v=1", blue);
  ui::Harness h(framed({.path = "/api/mod/avatar/k?v=1", .fit = false, .maxPx = 240}, "a"), opts);
  EXPECT_EQ(centre(h, "a"), QColor(Qt::blue));
  pump(h);
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(RemoteImages, FailuresLeaveTheTransparentPlaceholderAndNoEntry) {
  struct Case {
    const char* name;
    HttpResponse answer;
  };
  const Case cases[] = {
      {"an error page", HttpResponse::answer(200, "<html>502 Bad Gateway</html>")},
      {"an empty body", HttpResponse::answer(200, "")},
      {"not found", HttpResponse::answer(404, "{\"error\":\"нет\"}")},
      {"signed out", HttpResponse::answer(401, "")},
      {"no host answers", HttpResponse::notSent()},
      // Their upper part decodes; it is not drawn over an empty rest.
      {"a JPEG cut short", HttpResponse::answer(200, halfOf(noisy(200, 200, "JPEG")))},
      {"a PNG cut short", HttpResponse::answer(200, halfOf(noisy(200, 200, "PNG")))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->clear();
    ImgCache::retries().clear();
    serve({{"/api/mod/att/9", c.answer}});
    ui::Harness h(ui::ZStack({ui::Rectangle().fill(QColor(Qt::green)),
                              framed({.path = "/api/mod/att/9", .fit = true, .maxPx = 240}, "a")}),
                  opts);
    pump(h);
    EXPECT_FALSE(fake->requests().empty());
    EXPECT_TRUE(shown(h).isEmpty());
    EXPECT_EQ(centre(h, "a"), QColor(Qt::green));  // nothing drawn over what lies behind
    EXPECT_FALSE(ImgCache::c().contains("/api/mod/att/9"));
    // No retry of its own.
    const auto asked = fake->requests().size();
    h.advance(60'000);
    pump(h);
    EXPECT_EQ(fake->requests().size(), asked);
  }
}

// Views of a picture come and go (a list scrolled, a tab shown again) while
// the service keeps failing it: the picture is asked for again only after a
// gap that grows with each failure, whichever view asks, and however many
// show it at once.
TEST_F(RemoteImages, AFailingPictureIsAskedAgainAfterGrowingGapsByAllItsViewsTogether) {
  const QString path = "/api/mod/att/5";
  struct Case {
    const char* name;
    HttpResponse answer;
  };
  const Case cases[] = {
      {"a gateway error", HttpResponse::answer(502, "<html>Bad Gateway</html>")},
      {"a server error", HttpResponse::answer(500, "{}")},
      {"not a picture", HttpResponse::answer(200, "<html>oops</html>")},
      {"no host answers", HttpResponse::notSent()},
      // Their upper part decodes; it is not drawn over an empty rest.
      {"a JPEG cut short", HttpResponse::answer(200, halfOf(noisy(200, 200, "JPEG")))},
      {"a PNG cut short", HttpResponse::answer(200, halfOf(noisy(200, 200, "PNG")))},
  };
  auto views = [&](int n) {
    std::vector<ui::View> v;
    for (int i = 0; i < n; ++i) v.push_back(framed({.path = path, .maxPx = 240}, "a", 20, 20));
    return ui::HStack({.spacing = 0}, std::move(v));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->clear();
    ImgCache::retries().clear();
    serve({{path, c.answer}});
    ui::Harness h(views(6), opts);
    pump(h);
    // Every second for a minute the six views are built anew.
    std::vector<qint64> askedAt;
    size_t seen = fake->requests().size();
    if (seen) askedAt.push_back(0);
    for (int s = 1; s <= 60; ++s) {
      h.setRoot(ui::EmptyView());
      h.advance(1000);
      pump(h);
      h.setRoot(views(6));
      pump(h);
      if (fake->requests().size() > seen) askedAt.push_back(s);
      // One asking at a time: at most one request to each host.
      EXPECT_LE(fake->requests().size() - seen, 4u) << "second " << s;
      seen = fake->requests().size();
    }
    // Asked at 0, 1, 3, 7, 15, 31 s: each gap twice the one before.
    EXPECT_EQ(askedAt, (std::vector<qint64>{0, 1, 3, 7, 15, 31}));
    EXPECT_FALSE(ImgCache::c().contains(path));
  }
}

TEST_F(RemoteImages, APictureServedAgainIsShownAndForgetsItsFailures) {
  const QString path = "/api/mod/att/6";
  serve({{path, HttpResponse::answer(500, "{}")}});
  auto view = [&] { return framed({.path = path, .maxPx = 240}, "a"); };
  auto remount = [&](qint64 afterMs) {
    h_->setRoot(ui::EmptyView());
    h_->advance(afterMs);
    pump(*h_);
    h_->setRoot(view());
    pump(*h_);
  };
  h_ = std::make_unique<ui::Harness>(view(), opts);
  pump(*h_);
  for (qint64 gap : {1000, 2000, 4000}) remount(gap);  // four failures in a row: the next gap is 8 s
  const size_t failedAsks = fake->requests().size();
  serve({{path, HttpResponse::answer(200, png(64, 64, Qt::red))}});
  remount(4000);
  EXPECT_EQ(fake->requests().size(), failedAsks);  // still within the gap
  remount(4000);
  EXPECT_EQ(centre(*h_, "a"), QColor(Qt::red));

  // Failing again later starts over from the shortest gap.
  ImgCache::c().removeAllObjects();
  serve({{path, HttpResponse::answer(500, "{}")}});
  remount(0);
  const size_t asked = fake->requests().size();
  remount(999);
  EXPECT_EQ(fake->requests().size(), asked);
  remount(1);
  EXPECT_GT(fake->requests().size(), asked);
  h_.reset();
}

TEST_F(RemoteImages, AViewRemovedBeforeItsPictureArrivesLeavesNothingBehind) {
  serve({{"/slow", HttpResponse::answer(200, png(300, 300, Qt::red))}});
  fake->setDelayMs(1000);
  ui::Harness h(framed({.path = "/slow", .fit = false, .maxPx = 240}, "a"), opts);
  h.advance(400);
  ASSERT_EQ(fake->requests().size(), 1u);
  h.setRoot(ui::EmptyView());
  h.advance(1000);
  pump(h);
  EXPECT_FALSE(ImgCache::c().contains("/slow"));
}

TEST_F(RemoteImages, AChangedPathKeepsTheOldPictureUntilTheNewOneArrives) {
  serve({{"/a", HttpResponse::answer(200, png(100, 100, Qt::red))},
         {"/b", HttpResponse::answer(200, png(100, 100, Qt::blue))},
         {"/bad", HttpResponse::answer(200, "nope")}});
  ui::Harness h(framed({.path = "/a", .fit = false, .maxPx = 240}, "a"), opts);
  pump(h);
  ASSERT_EQ(centre(h, "a"), QColor(Qt::red));

  fake->setDelayMs(500);
  h.setRoot(framed({.path = "/b", .fit = false, .maxPx = 240}, "a"));
  h.advance(200);
  pump(h);
  EXPECT_EQ(centre(h, "a"), QColor(Qt::red));
  h.advance(300);
  pump(h);
  EXPECT_EQ(centre(h, "a"), QColor(Qt::blue));

  // A new path that fails keeps the last picture for good.
  h.setRoot(framed({.path = "/bad", .fit = false, .maxPx = 240}, "a"));
  h.advance(1000);
  pump(h);
  EXPECT_EQ(centre(h, "a"), QColor(Qt::blue));
}

TEST_F(RemoteImages, ABodyPastTheCapOfItsKindFailsThatPictureOnly) {
  // A real picture with padding after it: past the avatar cap, within the picture cap.
  QByteArray body = png(50, 50, Qt::red);
  body.resize(core::Net::downloadCap(core::Net::Download::Avatar) + 1, '\0');
  serve({{"/api/mod/avatar/k?v=1", HttpResponse::answer(200, body)}, {"/p", HttpResponse::answer(200, png(50, 50, Qt::blue))}});
  ui::Harness h(ui::HStack({framed({.path = "/api/mod/avatar/k?v=1", .kind = core::Net::Download::Avatar}, "ava"),
                            framed({.path = "/p"}, "pic")}),
                opts);
  pump(h);
  EXPECT_EQ(centre(h, "ava").alpha(), 0);  // the placeholder stays
  EXPECT_EQ(centre(h, "pic"), QColor(Qt::blue));
  EXPECT_FALSE(ImgCache::c().contains("/api/mod/avatar/k?v=1"));
  EXPECT_EQ(fake->requests().size(), 2u);  // no other host asked for the same body

  // As a picture the same body is within its cap.
  h.setRoot(framed({.path = "/api/mod/avatar/k?v=1"}, "ava"));
  pump(h);
  EXPECT_EQ(centre(h, "ava"), QColor(Qt::red));
}

TEST_F(RemoteImages, TheFirstDecodeOfAPathServesEveryLaterView) {
  serve({{"/p", HttpResponse::answer(200, png(1000, 1000, Qt::red))}});
  ui::Harness h(framed({.path = "/p", .fit = false, .maxPx = 240}, "small"), opts);
  pump(h);
  h.setRoot(ui::HStack({framed({.path = "/p", .fit = false, .maxPx = 240}, "small"),
                        framed({.path = "/p", .fit = false, .maxPx = 600}, "big")}));
  pump(h);
  EXPECT_EQ(fake->requests().size(), 1u);
  EXPECT_EQ(shown(h), (QStringList{"240x240", "240x240"}));
}

TEST_F(RemoteImages, EmptyingTheCacheKeepsWhatIsOnScreenAndLaterViewsFetchAgain) {
  serve({{"/api/mod/avatar/k?v=1", HttpResponse::answer(200, png(100, 100, Qt::red))}});
  ui::Harness h(ui::HStack({framed({.path = "/api/mod/avatar/k?v=1", .fit = false, .maxPx = 240}, "a")}), opts);
  pump(h);
  ImgCache::c().removeAllObjects();
  h.setRoot(ui::HStack({framed({.path = "/api/mod/avatar/k?v=1", .fit = false, .maxPx = 240}, "a"),
                        framed({.path = "/api/mod/avatar/k?v=1", .fit = false, .maxPx = 240}, "b")}));
  EXPECT_EQ(centre(h, "a"), QColor(Qt::red));  // still its own picture
  pump(h);
  EXPECT_EQ(fake->requests().size(), 2u);  // the new one downloaded again
  EXPECT_EQ(centre(h, "b"), QColor(Qt::red));
}

// A tab left hidden holds none of its pictures: once the cache lets one go,
// nothing holds its pixels. Shown again, the picture comes from the cache
// when it still holds it (in the very first frame, without a request), or is
// fetched again, and paints the same either way.
TEST_F(RemoteImages, AHiddenTabLetsGoOfItsPicturesAndShownAgainPaintsTheSame) {
  const QString path = "/api/mod/att/7";
  serve({{path, HttpResponse::answer(200, png(64, 64, Qt::red))}});
  auto tab = [&](bool hidden) { return ui::releasedWhenHidden(framed({.path = path, .maxPx = 240}, "a"), hidden); };
  for (const bool emptied : {false, true}) {
    SCOPED_TRACE(emptied ? "the cache let it go" : "the cache kept it");
    ImgCache::c().removeAllObjects();
    QImage mine(64, 64, QImage::Format_RGB32);
    mine.fill(Qt::red);
    ImgCache::put(path, mine);
    ui::Harness h(tab(false), opts);
    pump(h);
    ASSERT_EQ(centre(h, "a"), QColor(Qt::red));
    EXPECT_FALSE(mine.isDetached());

    h.setRoot(tab(true));
    pump(h);
    const size_t asked = fake->requests().size();
    if (emptied) {
      ImgCache::c().removeAllObjects();
      EXPECT_TRUE(mine.isDetached());  // the hidden view holds no copy of the pixels
    }

    h.setRoot(tab(false));
    if (!emptied) EXPECT_EQ(centre(h, "a"), QColor(Qt::red));
    pump(h);
    EXPECT_EQ(fake->requests().size(), asked + (emptied ? 1 : 0));
    EXPECT_EQ(centre(h, "a"), QColor(Qt::red));
  }
}

namespace {

// A picture with detail in every pixel, so any change in how it is scaled shows.
QImage detailed(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * x + y * 13) % 256, (x ^ y) % 256));
  return img;
}

// The picture in a frame of s points at (x, y), on a ground of its own.
ui::View placed(RemoteImage r, ui::Size s, double x, double y) {
  return ui::ZStack(ui::align::topLeading, {ui::Rectangle().fill(QColor(Qt::darkCyan)),
                                            ui::View(std::move(r)).frame(s.w, s.h).clipped().id("a").offset(x, y)});
}

}  // namespace

// A picture kept at the size it is shown paints exactly as its decode drawn
// there: at scales 1, 1.5, 2 and 3, on whole device pixels and between them,
// the first paint and the ones after it swapped its decode for the copy.
TEST_F(RemoteImages, APictureKeptAtItsShownSizePaintsAsItsDecodeDrawnThere) {
  const QString path = "/api/mod/mcover/a?v=1";
  serve({{path, HttpResponse::answer(200, testimg::pngOf(detailed(300, 300)))}});
  struct Case {
    double scale, side, x, y;
  };
  const Case cases[] = {{1, 50, 10, 10},   {2, 50, 10, 10},    {2, 46, 10.5, 7},   {3, 44, 3, 4},
                        {1.5, 50, 10, 20}, {2, 50, 10.25, 10}, {1.5, 62, 3, 4.25}, {2, 33.3, 10, 10}};
  for (const Case& k : cases) {
    SCOPED_TRACE(QString("scale %1 side %2 at %3,%4").arg(k.scale).arg(k.side).arg(k.x).arg(k.y).toStdString());
    ImgCache::c().removeAllObjects();
    auto o = opts;
    o.scale = k.scale;
    ui::Harness plain(placed({.path = path, .maxPx = 700}, {k.side, k.side}, k.x, k.y), o);
    pump(plain);
    const QImage want = plain.image();
    ASSERT_EQ(ImgCache::c().object(path).size(), QSize(300, 300));

    ui::Harness sized(placed({.path = path, .maxPx = 700, .shownAt = {k.side, k.side}}, {k.side, k.side}, k.x, k.y), o);
    EXPECT_EQ(testimg::differing(sized.image(), want), 0) << "first paint";
    sized.advance(1000);
    pump(sized);
    EXPECT_EQ(testimg::differing(sized.image(), want), 0) << "after the swap";
  }
}

// Shown at a known size the view ends up holding only the copy; hidden, the
// decode leaves the cache and the copy stays; shown again, the copy paints
// the same in the first frame without a download. A picture of another
// shape than its frame is kept as any other.
TEST_F(RemoteImages, AHiddenPictureKeptAtItsSizeLeavesOnlyTheCopyInTheCache) {
  const QString square = "/api/mod/mcover/s?v=1", wide = "/api/mod/mcover/w?v=1";
  serve({{square, HttpResponse::answer(200, testimg::pngOf(detailed(300, 300)))},
         {wide, HttpResponse::answer(200, testimg::pngOf(detailed(300, 200)))}});
  auto tab = [&](bool hidden) {
    return ui::releasedWhenHidden(ui::HStack({.spacing = 0},
                                             {framed({.path = square, .maxPx = 700, .shownAt = {50, 50}}, "s", 50, 50),
                                              framed({.path = wide, .maxPx = 700, .shownAt = {50, 50}}, "w", 50, 50)}),
                                  hidden);
  };
  ui::Harness h(tab(false), opts);
  pump(h);
  h.advance(1000);
  pump(h);
  const QImage before = h.image();
  const QString copy = RemoteImage::copyKey(square, QSize(100, 100));
  EXPECT_EQ(ImgCache::c().object(copy).size(), QSize(100, 100));
  EXPECT_FALSE(ImgCache::c().contains(RemoteImage::copyKey(wide, QSize(100, 100))));  // another shape: not kept sized
  EXPECT_EQ(ImgCache::c().object(wide).size(), QSize(300, 200));

  h.setRoot(tab(true));
  pump(h);
  EXPECT_FALSE(ImgCache::c().contains(square));
  EXPECT_TRUE(ImgCache::c().contains(copy));
  EXPECT_TRUE(ImgCache::c().contains(wide));

  const size_t asked = fake->requests().size();
  h.setRoot(tab(false));
  EXPECT_EQ(testimg::differing(h.image(), before), 0);
  pump(h);
  h.advance(1000);
  EXPECT_EQ(fake->requests().size(), asked);
  EXPECT_EQ(testimg::differing(h.image(), before), 0);
}

// A view built beyond what shows (further down a scroll view) never paints,
// so it never makes its copy: hidden, it makes it at the size the other
// views paint at, the decode leaves the cache, and shown again where it
// shows, it paints as its decode drawn there, without a download.
TEST_F(RemoteImages, AViewThatNeverPaintedKeepsItsCopyAtTheScaleOthersPaintAt) {
  const QString seen = "/api/mod/mcover/v?v=1", unseen = "/api/mod/mcover/u?v=1";
  serve({{seen, HttpResponse::answer(200, testimg::pngOf(detailed(300, 300)))},
         {unseen, HttpResponse::answer(200, testimg::pngOf(detailed(400, 400)))}});
  auto page = [&](bool hidden, double y, bool sized) {
    const ui::Size at = sized ? ui::Size{50, 50} : ui::Size{};
    return ui::releasedWhenHidden(
        ui::ZStack(ui::align::topLeading, {ui::Rectangle().fill(QColor(Qt::darkCyan)),
                                           framed({.path = seen, .maxPx = 700, .shownAt = at}, "v", 50, 50),
                                           framed({.path = unseen, .maxPx = 700, .shownAt = at}, "u", 50, 50).offset(60, y)}),
        hidden);
  };
  QImage want;
  {
    ui::Harness plain(page(false, 20, false), opts);
    pump(plain);
    want = plain.image();
  }
  ImgCache::c().removeAllObjects();
  ui::Harness h(page(false, 2000, true), opts);
  pump(h);
  h.image();  // a frame
  h.advance(1000);
  h.image();
  ASSERT_TRUE(ImgCache::c().contains(unseen));
  EXPECT_FALSE(ImgCache::c().contains(RemoteImage::copyKey(unseen, QSize(100, 100))));  // not painted yet

  h.setRoot(page(true, 2000, true));
  pump(h);
  EXPECT_FALSE(ImgCache::c().contains(unseen));
  EXPECT_TRUE(ImgCache::c().contains(RemoteImage::copyKey(unseen, QSize(100, 100))));

  const size_t asked = fake->requests().size();
  h.setRoot(page(false, 20, true));
  pump(h);
  h.advance(1000);
  EXPECT_EQ(fake->requests().size(), asked);
  EXPECT_EQ(testimg::differing(h.image(), want), 0);
}

// A sized view swaps its decode for the copy when its paint says it made it,
// with no time passing; one that has not painted keeps the decode however
// long it waits. A copy the cache drops before the view reads the notice is
// made again by the next paint, and the view then swaps. Removed with a
// notice on its way, the view leaves nothing holding its decode.
TEST_F(RemoteImages, ASizedViewSwapsToItsCopyWhenItsPaintSaysItMadeIt) {
  const QString path = "/api/mod/mcover/n?v=1";
  serve({{path, HttpResponse::answer(200, testimg::pngOf(detailed(300, 300)))}});
  const QString copy = RemoteImage::copyKey(path, QSize(100, 100));
  // The paint runs on a painting thread and posts its notice to the
  // application's loop: one turn of it, then what the notice set off.
  auto turn = [](ui::Harness& h) {
    QCoreApplication::sendPostedEvents();
    h.settle();
  };
  struct Case {
    const char* name;
    bool copyDropped;  // the cache lets the copy go between the paint and the notice
    bool removed;      // the view goes with the notice on its way
  };
  const Case cases[] = {{"the copy stays", false, false}, {"the copy is dropped", true, false}, {"the view goes", false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ImgCache::c().removeAllObjects();
    ui::Harness h(placed({.path = path, .maxPx = 700, .shownAt = {50, 50}}, {50, 50}, 10, 10), opts);
    pump(h);
    QImage decode = ImgCache::c().object(path);
    ASSERT_EQ(decode.size(), QSize(300, 300));
    ImgCache::c().remove(path);  // the view's hold on the decode is then the only other one

    h.advance(10'000);
    turn(h);
    EXPECT_FALSE(ImgCache::c().contains(copy));
    EXPECT_FALSE(decode.isDetached()) << "not painted: the decode stays";

    const QImage first = h.image();  // makes the copy and posts the notice
    ASSERT_TRUE(ImgCache::c().contains(copy));
    if (k.removed) {
      h.setRoot(ui::EmptyView());
      turn(h);
      EXPECT_TRUE(decode.isDetached());
      continue;
    }
    if (k.copyDropped) {
      ImgCache::c().remove(copy);
      turn(h);
      EXPECT_FALSE(decode.isDetached()) << "no copy to swap to";
      EXPECT_EQ(testimg::differing(h.image(), first), 0);  // made again
      ASSERT_TRUE(ImgCache::c().contains(copy));
    }
    turn(h);
    EXPECT_TRUE(decode.isDetached()) << "the view holds the copy alone";
    EXPECT_EQ(testimg::differing(h.image(), first), 0);
  }
}

TEST(WholePicture, TellsAPictureCutShortFromAWholeOne) {
  const QByteArray jpeg = noisy(64, 64, "JPEG");
  const QByteArray thumb = noisy(8, 8, "JPEG");
  // The same picture with a thumbnail (its own start and end marks) in an
  // application segment right after the start mark.
  QByteArray app1 = QByteArray("Exif\0\0", 6) + thumb;
  const int len = int(app1.size()) + 2;
  QByteArray withThumb = jpeg.left(2) + QByteArray("\xFF\xE1") + char(len >> 8) + char(len & 0xFF) + app1 + jpeg.mid(2);
  const QByteArray png = noisy(64, 64, "PNG");
  QByteArray webp = QByteArray("RIFF") + QByteArray("\x0C\0\0\0", 4) + "WEBPVP8 " + QByteArray(4, '\0');
  struct Case {
    const char* name;
    QByteArray bytes;
    bool whole;
  } cases[] = {
      {"a JPEG", jpeg, true},
      {"a JPEG with bytes after its end", jpeg + "trailing", true},
      {"a JPEG cut in its scan", jpeg.chopped(jpeg.size() / 3), false},
      {"a JPEG without its end mark", jpeg.chopped(2), false},
      {"a JPEG cut in its header", jpeg.left(20), false},
      {"a JPEG with a thumbnail", withThumb, true},
      {"a JPEG with a thumbnail cut in its scan", withThumb.chopped(jpeg.size() / 3), false},
      {"a JPEG cut right after its thumbnail", withThumb.left(6 + app1.size()), false},
      {"a PNG", png, true},
      {"a PNG cut short", png.chopped(png.size() / 3), false},
      {"a PNG without its end chunk's check", png.chopped(4), false},
      {"a WebP", webp, true},
      {"a WebP cut short", webp.chopped(1), false},
      {"something else", QByteArray("GIF89a"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::wholePicture(c.bytes), c.whole) << c.name;
}
