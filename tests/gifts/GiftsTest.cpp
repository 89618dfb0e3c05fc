// The gift catalogue, colour filters, backdrops, snapshot renderer and the
// gift pictures, over a scripted pack fetch and a fake web page; one test
// drives the real web engine under a virtual display.
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <optional>
#include <gtest/gtest.h>

#include "support/Loop.h"
#include "support/PngBytes.h"
#include "async/Clock.h"
#include "core/Net.h"
#include "core/Palette.h"
#include "gifts/Controls.h"
#include "gifts/Install.h"
#include "gifts/Pictures.h"
#include "shell/Registry.h"
#include "standin/Service.h"
#include "standin/GiftPack.h"
#include "support/FakeWeb.h"
#include "support/Screen.h"
#include "ui/Frame.h"
#include "ui/Harness.h"
#include "ui/Ui.h"

using namespace gifts;
using platform::FakeWebView;

namespace {

// Text that does not parse, or whose top level is an array, gives an empty object and no error. A
// typo in a test's JSON therefore shows up later, for example as `apply` refusing a pack without
// items.
QJsonObject doc(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

using testsupport::pngUrl;

// The pictures are written for looking at by eye, and no test compares them with anything.
// `mkpath` creates missing parent folders and succeeds when the folder is already there, so a test
// may save several shots in a row.
void saveShot(ui::Harness& h, const QString& name) {
  const QString dir = QStringLiteral(KELVO_TEST_OUT) + QStringLiteral("/gifts");
  QDir().mkpath(dir);
  h.png(dir + u'/' + name + QStringLiteral(".png"));
}

// A store over a temporary cache file and a scripted pack fetch.
struct StoreFixture : ::testing::Test {
  // GoogleTest builds a new fixture object for every test, so no cache file carries over from one
  // test to the next. Stores made within one test do share the file through `options()`, which is
  // how a second start of the app is played.
  QTemporaryDir dir;
  std::vector<QString> asked;
  std::function<core::Rec(const QString&)> answer = [](const QString&) { return core::Rec(); };
  bool hold = false;  // keep answers until released
  std::vector<std::function<void()>> held;
  async::ScopedVirtualClock clock;

  // The fetch lambda is a coroutine, so its captured `this` is read through the closure and not
  // from the coroutine frame. The closure, which lives in the store's options, has to outlive a
  // fetch that is still suspended. `path` is taken by value and so is kept in the frame.
  GiftStore::Options options() {
    GiftStore::Options o;
    o.cacheFile = dir.filePath("giftpack.json");
    o.fetch = [this](QString path) -> async::Task<core::Rec> {
      asked.push_back(path);
      if (hold) {
        bool go = false;
        // `go` lives in the frame of the suspended coroutine and is captured by reference. The
        // stored closure may therefore run only while that coroutine is still waiting, which holds
        // because the loop cannot end before the flag is set.
        held.push_back([&go] { go = true; });
        while (!go) co_await async::sleep(10);
      }
      // `answer` is called after the wait, so the script in place at the moment of release decides
      // the reply, not the one in place when the request was made. An exception thrown by `answer`
      // leaves through the awaited task in the same way.
      co_return answer(path);
    };
    return o;
  }
  // The order matters: the flags are set and the closures dropped first, and then time moves. 50
  // ms is more than the 10 ms polling step in `options()`, so a held fetch wakes, sees its flag
  // and finishes within this call. With nothing held, only the clock moves.
  void settle() {
    for (auto& f : held) f();
    held.clear();
    clock->advance(50);
  }
};

}  // namespace

// ---- catalogue ----------------------------------------------------------------------

TEST(GiftColor, FromCommaSeparatedComponents) {
  // The rules these cases pin: empty parts are dropped, blanks are trimmed, and parts after the
  // third are ignored. "12,,34,56,99" thus gives 12, 34, 56. Fewer than three parts gives the
  // default blue, a part that is no number counts as 0, and values are held to 0..255, so
  // "999,-4,128" becomes 255, 0, 128.
  struct Case {
    const char* c;
    QColor want;
  } cases[] = {
      {" 12 , 34,\t56 ", QColor::fromRgbF(12 / 255.f, 34 / 255.f, 56 / 255.f)},
      {"12,,34,56,99", QColor::fromRgbF(12 / 255.f, 34 / 255.f, 56 / 255.f)},
      {"12,34", core::P::blue()},
      {"", core::P::blue()},
      {"a,b,c", QColor::fromRgbF(0, 0, 0)},
      {"999,-4,128", QColor::fromRgbF(1, 0, 128 / 255.f)},
  };
  // The comparison is on the packed 8-bit value, so a difference in floating-point rounding below
  // one step of a channel does not fail a case.
  for (const auto& c : cases) EXPECT_EQ(GiftStore::parseColor(c.c).rgba(), c.want.rgba()) << c.c;
}

TEST_F(StoreFixture, ApplyReplacesEverythingAndRefusesEmptyItems) {
  GiftStore s(options());
  // Entries of the wrong type are dropped one by one without refusing the pack: the item "bad" is
  // a number and not an object, the 7 in the order is not a string, and neither is the symbol "x".
  ASSERT_TRUE(s.apply(doc(R"({"items":{"a":{"n":"A","c":"1,2,3","svg":"<svg/>"},"bad":5},"order":["a",7],
                            "sym":{"star":"M0 0Z","x":3},"ver":"7","html":"<p>"})")));
  EXPECT_EQ(s.defs().size(), 1);
  EXPECT_EQ(s.defs().value("a").name, "A");
  EXPECT_EQ(s.order(), QStringList{"a"});
  EXPECT_EQ(s.sym().keys(), QList<QString>{"star"});
  EXPECT_EQ(s.ver(), "7");
  EXPECT_EQ(s.html(), "<p>");
  // Both packs carry version "8", yet the version must still read "7" afterwards. A refused pack
  // may not leave a part of itself behind, so the items have to be judged before anything is
  // overwritten.
  EXPECT_FALSE(s.apply(doc(R"({"items":{},"ver":"8"})")));
  EXPECT_FALSE(s.apply(doc(R"({"ver":"8"})")));
  EXPECT_EQ(s.ver(), "7");
  // A pack without order, sym or html empties them.
  ASSERT_TRUE(s.apply(doc(R"({"items":{"b":{}}})")));
  EXPECT_TRUE(s.order().isEmpty());
  EXPECT_TRUE(s.sym().isEmpty());
  EXPECT_TRUE(s.html().isEmpty());
  EXPECT_FALSE(s.defs().contains("a"));
  // A gift that has no colour of its own and an id the catalogue does not know are treated alike:
  // both give the default blue.
  EXPECT_EQ(s.color("b").rgba(), core::P::blue().rgba());
  EXPECT_EQ(s.color("missing").rgba(), core::P::blue().rgba());
}

TEST_F(StoreFixture, LoadsTheCacheElseTheShippedPack) {
  {  // No cache: the shipped pack, every gift with a picture.
    GiftStore s(options());
    s.load();
    // The shipped pack is version "1". The blocks below rely on that number to tell which source
    // was loaded.
    EXPECT_EQ(s.ver(), "1");
    EXPECT_GE(s.defs().size(), 24);
    // Equal sizes mean that no gift of the shipped pack is missing from the display order, since
    // passes over the catalogue go by that order.
    EXPECT_EQ(s.order().size(), s.defs().size());
    for (const auto& d : s.defs()) EXPECT_TRUE(d.svg.startsWith("<svg")) << d.id.toStdString();
    EXPECT_TRUE(s.sym().contains("star"));
  }
  {  // A corrupt cache file falls back to the shipped pack too.
    QFile f(dir.filePath("giftpack.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    GiftStore s(options());
    s.load();
    EXPECT_EQ(s.ver(), "1");
  }
  {  // A cache whose items are empty is not a catalogue either.
    // This file is valid JSON, so parsing alone would let it through; it is the refusal of empty
    // items that sends `load` on to the shipped pack. Had the cache been taken, the version would
    // read "9".
    QFile f(dir.filePath("giftpack.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"items":{},"ver":"9"})");
    f.close();
    GiftStore s(options());
    s.load();
    EXPECT_EQ(s.ver(), "1");
  }
}

TEST_F(StoreFixture, RefreshAsksWithTheVersionOnceAndCachesTheNewPack) {
  answer = [](const QString&) { return core::Rec(standin::giftPack("1", false)); };
  // With the answer held back, the first request is still open when `sync` is called again.
  // Without this the first could finish at once and the second call would be a legitimate new
  // request.
  hold = true;
  GiftStore s(options());
  int refreshed = 0;
  s.onRefreshed = [&] { ++refreshed; };
  s.load();
  s.sync();
  s.sync();  // in flight: dropped
  ASSERT_EQ(asked.size(), 1u);
  // The version in the query comes from the catalogue in use, here the shipped pack that `load`
  // has just put in place.
  EXPECT_EQ(asked[0], "/api/public/gift-pack?v=1");
  settle();
  EXPECT_FALSE(s.syncing());
  EXPECT_EQ(s.ver(), "2");
  EXPECT_EQ(refreshed, 1);
  EXPECT_TRUE(s.defs().contains("violet_heart"));

  // "same" changes nothing and leaves the cache as it was.
  const QByteArray cached = [&] {
    // The file is read inside a lambda called on the spot, so it is closed again before the next
    // refresh may want to write to it.
    QFile f(dir.filePath("giftpack.json"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  ASSERT_FALSE(cached.isEmpty());
  answer = [](const QString& p) { return core::Rec(standin::giftPack(p.section("v=", 1), false)); };
  s.sync();
  settle();
  EXPECT_EQ(asked.back(), "/api/public/gift-pack?v=2");
  EXPECT_EQ(refreshed, 1);

  // A failure ends quietly and a later refresh may run.
  answer = [](const QString&) -> core::Rec { throw std::runtime_error("down"); };
  // The exception is thrown only once `settle` releases the fetch, so the store meets it in the
  // middle of its own coroutine. The in-flight mark has to be cleared on that path too, or every
  // later `sync` would be dropped.
  s.sync();
  settle();
  EXPECT_FALSE(s.syncing());
  EXPECT_EQ(s.ver(), "2");

  // The next start reads the cache, not the shipped pack.
  GiftStore next(options());
  // A second store over the same cache file plays the restart. Its version "2" and the new name of
  // the rose can have come only from what the first store wrote.
  next.load();
  EXPECT_EQ(next.ver(), "2");
  EXPECT_EQ(next.defs().value("rose").name, "Чайная роза");
}

TEST_F(StoreFixture, EmptyVersionAsksThePlainPath) {
  GiftStore s(options());
  // `load` is left out on purpose, so there is no catalogue and no version yet. The query part is
  // then missing altogether instead of being sent as an empty `v=`.
  s.sync();
  settle();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "/api/public/gift-pack");
}

TEST_F(StoreFixture, MissingGiftsRefreshAtMostOnceAMinute) {
  GiftStore s(options());
  s.apply(doc(R"({"items":{"a":{}}})"));
  // An empty id and an id the catalogue knows are no reason to ask the service, so nothing is
  // fetched up to here.
  s.need("");
  s.need("a");
  EXPECT_TRUE(asked.empty());
  // The limit belongs to the store and not to the gift. The request for "x" goes out at 0; "y" is
  // wanted at 30,050 ms and is turned down although it was never asked for; at 61,100 ms the
  // minute is over and the request goes out. The odd 50 ms steps come from `settle`.
  s.need("x");
  settle();
  EXPECT_EQ(asked.size(), 1u);
  clock->advance(30'000);
  s.need("y");
  settle();
  EXPECT_EQ(asked.size(), 1u);
  clock->advance(31'000);
  s.need("y");
  settle();
  EXPECT_EQ(asked.size(), 2u);
}

// ---- renderer page talk ------------------------------------------------------------------

TEST(JsQuote, EscapesWhatWouldEndOrBreakTheLiteral) {
  // `out` is the whole literal with its quotes, ready to be pasted into a script. The separators
  // U+2028 and U+2029 are in the list because older JavaScript counts them as line ends inside a
  // string literal. Other characters outside ASCII pass through as they are.
  struct Case {
    QString in, out;
  } cases[] = {
      {"rose", "\"rose\""},
      {"a\"b", "\"a\\\"b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"line\nbreak\r", "\"line\\nbreak\\r\""},
      {QString("ls") + QChar(0x2028) + "ps" + QChar(0x2029), "\"ls\\u2028ps\\u2029\""},
      {"", "\"\""},
      {"ёлка", "\"ёлка\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsQuote(c.in), c.out) << c.in.toStdString();
}

TEST(DataUrl, OnlyWellFormedImagesDecode) {
  EXPECT_FALSE(decodeDataUrl(pngUrl(Qt::red)).isNull());
  // In order: no value, a number, an empty string, a missing base64 mark, characters outside the
  // alphabet, a line break within the data, sound base64 that holds no picture, and a type that is
  // not an image. The line break shows that decoding is strict and does not skip foreign
  // characters.
  const QVariant bad[] = {
      QVariant(),
      QVariant(42),
      QVariant(QStringLiteral("")),
      QVariant(QStringLiteral("data:image/png,notbase64")),
      QVariant(QStringLiteral("data:image/png;base64,!!!!")),
      QVariant(QStringLiteral("data:image/png;base64,AAAA\nAAAA")),
      QVariant(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(QByteArray("not a picture").toBase64())),
      QVariant(QStringLiteral("data:text/plain;base64,") + QString::fromLatin1(QByteArray("x").toBase64())),
  };
  for (const auto& v : bad) EXPECT_TRUE(decodeDataUrl(v).isNull()) << v.toString().toStdString();
}

// ---- filters -------------------------------------------------------------------------------

TEST(GiftFilterMatrix, ParsesAndComposes) {
  // An empty result means that there is nothing to apply. It covers unknown functions and names in
  // capitals as well as "none"; "rainbow" without an angle also falls here, and with an angle it
  // is the same as a hue rotation.
  EXPECT_FALSE(GiftFilter::matrix(""));
  EXPECT_FALSE(GiftFilter::matrix("none"));
  EXPECT_FALSE(GiftFilter::matrix("rainbow"));
  EXPECT_FALSE(GiftFilter::matrix("saturate(50%)"));
  EXPECT_FALSE(GiftFilter::matrix("HUE-ROTATE(10deg)"));
  EXPECT_EQ(*GiftFilter::matrix("rainbow", 90), GiftFilter::hue(90));
  EXPECT_EQ(*GiftFilter::matrix("hue-rotate(30deg)"), *GiftFilter::matrix("hue-rotate( 30 )"));
  // The amount is held to 0..1, so 2 acts as full grey and -1 as no change at all.
  EXPECT_EQ(*GiftFilter::matrix("grayscale(2)"), *GiftFilter::matrix("grayscale(1)"));
  EXPECT_EQ(*GiftFilter::matrix("grayscale(-1)"), GiftFilter::identity());
  // Functions apply from left to right. Brightness turns x into 0.5x, then contrast makes it
  // 2(0.5x) - 127.5, which is x - 127.5. The other order would give x - 63.75. The matrix has five
  // entries a row, so index 4 is the offset of the first row and index 6 the second row's own
  // factor.
  const Matrix m = *GiftFilter::matrix("brightness(0.5) contrast(2)");
  EXPECT_DOUBLE_EQ(m[0], 1);
  EXPECT_DOUBLE_EQ(m[6], 1);
  EXPECT_DOUBLE_EQ(m[4], -127.5);
}

TEST(GiftFilterCache, KeysOnAngleAndOnTheImageItself) {
  FilterCache cache;
  QImage a(4, 4, QImage::Format_ARGB32_Premultiplied);
  a.fill(Qt::red);
  EXPECT_EQ(cache.apply(a, "g", "none").cacheKey(), a.cacheKey());  // unchanged, the same image
  // Angles are cut to whole degrees for the key, so 10.7 and 10.2 share the entry for 10; rounding
  // to the nearest would have made two. The size of 1 also shows that "none" above took no entry.
  cache.apply(a, "g", "rainbow", 10.7);
  cache.apply(a, "g", "rainbow", 10.2);
  EXPECT_EQ(cache.size(), 1);
  // A newer snapshot of the same gift is filtered anew, never the old copy.
  QImage b(4, 4, QImage::Format_ARGB32_Premultiplied);
  b.fill(Qt::blue);
  // Gift id and filter are the same for both calls and only the image differs. Red and blue turn
  // into different greys, so equal pixels would mean that one image's result had been handed out
  // for the other.
  const QImage fb = cache.apply(b, "g", "grayscale(1)");
  const QImage fa = cache.apply(a, "g", "grayscale(1)");
  EXPECT_NE(fa.pixel(0, 0), fb.pixel(0, 0));
  // Grey stays grey under the matrix, and brightness halves it.
  QImage grey(2, 2, QImage::Format_ARGB32_Premultiplied);
  grey.fill(QColor(200, 200, 200));
  EXPECT_EQ(qRed(cache.apply(grey, "x", "brightness(0.5)").pixel(0, 0)), 100);
}

// ---- backdrops -------------------------------------------------------------------------------

TEST(Backdrop, HashAndGenerator) {
  EXPECT_EQ(gHash("abc"), 0x1A47E90Bu);
  EXPECT_EQ(gHash(""), 0x811C9DC5u);
  Mulberry32 r{1};
  // The generator must give the same row of numbers for the same seed, since a backdrop has to
  // look the same every time it is drawn. Values lie in the half-open range from 0 to 1.
  const double first = r.next();
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 1);
  Mulberry32 again{1};
  EXPECT_EQ(again.next(), first);
}

TEST(Backdrop, PatternLeavesTheCentreFreeAndEndsInFourSparkles) {
  // The cache path cannot exist, so `load` takes the shipped pack, and no fetch is given because
  // nothing here refreshes.
  GiftStore store(GiftStore::Options{.cacheFile = "/nonexistent/x.json"});
  store.load();
  GiftBack back(store);
  // The default locale belongs to the whole process, so it is set back right after the one call
  // under test. In German 12.5 would be written "12,5", which SVG reads as two numbers; the search
  // for a digit, a comma and a digit further down looks for just that.
  QLocale::setDefault(QLocale(QLocale::German));  // a comma locale must not leak into the numbers
  const QString svg = back.svg("midnight", "#3a4d8f", "#0b1030", "");
  QLocale::setDefault(QLocale::c());
  // An empty symbol id draws the same picture as "star", so the star is the fallback.
  EXPECT_EQ(svg, back.svg("midnight", "#3a4d8f", "#0b1030", "star"));
  EXPECT_TRUE(svg.startsWith(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" preserveAspectRatio="xMidYMid slice">)"));
  // Every placed symbol is a group with two paths, and the four sparkles are one path each. With
  // 41 groups, for instance, there must be 86 paths.
  EXPECT_EQ(svg.count(QStringLiteral("<path d=\"M")), svg.count("<g transform") * 2 + 4);
  EXPECT_TRUE(svg.endsWith(R"(Z" fill="#fff" opacity=".6"/></svg>)"));
  static const QRegularExpression groups(R"(translate\((-?[0-9.]+) (-?[0-9.]+)\) rotate\((-?\d+)\) scale\(([0-9.]+)\))");
  int n = 0;
  for (auto it = groups.globalMatch(svg); it.hasNext(); ++n) {
    const auto m = it.next();
    // Distance of a symbol from the middle of the 100 by 100 view box. Symbols stay at least 19
    // units away, so the gift has free room; the 0.05 gives way for coordinates that were rounded
    // when written out.
    const double d = std::hypot(m.captured(1).toDouble() - 50, m.captured(2).toDouble() - 50);
    EXPECT_GE(d, 19 - 0.05);
  }
  // Without this check a change in the way the groups are written would make the expression match
  // nothing, and the distance test in the loop would pass without having looked at a single
  // symbol.
  EXPECT_GT(n, 40);
  EXPECT_FALSE(svg.contains(QRegularExpression("\\d,\\d")));
  // The pattern is the backdrop's own; other colours recolour it (kept apart
  // in the cache) without moving a symbol.
  const QString other = back.svg("midnight", "#ff0000", "#00ff00", "star");
  EXPECT_NE(other, svg);
  // `replace` changes the string it is called on, hence the copy. Putting the first pair of
  // colours back must give the first picture letter for letter, which proves that positions,
  // angles and sizes do not depend on the colours.
  EXPECT_EQ(QString(other).replace("#ff0000", "#3a4d8f").replace("#00ff00", "#0b1030"), svg);
  // Hostile colours stay inside their attribute.
  EXPECT_FALSE(back.svg("x", "\"/><script>", "#000", "").contains("<script>"));
}

TEST(Backdrop, ImagesAtTheAskedPixelSize) {
  GiftStore store(GiftStore::Options{.cacheFile = "/nonexistent/x.json"});
  store.load();
  GiftBack back(store);
  // Size is part of the cache key: 150 and 300 give two images, while asking for 150 again returns
  // the very image made before, as the equal `cacheKey` shows.
  const QImage one = back.image("midnight", "#3a4d8f", "#0b1030", "snowflake", 150);
  const QImage two = back.image("midnight", "#3a4d8f", "#0b1030", "snowflake", 300);
  ASSERT_EQ(one.size(), QSize(150, 150));
  ASSERT_EQ(two.size(), QSize(300, 300));
  EXPECT_EQ(back.image("midnight", "#3a4d8f", "#0b1030", "snowflake", 150).cacheKey(), one.cacheKey());
  // The outer colour darkens the corners under the vignette; the centre is lighter.
  const QColor corner = one.pixelColor(2, 2), centre = one.pixelColor(75, 60);
  EXPECT_GT(centre.lightness(), corner.lightness());
  // A size of zero gives a null image, which a caller has to expect.
  EXPECT_TRUE(back.image("x", "#000", "#000", "", 0).isNull());
}

// ---- snapshots over a fake page --------------------------------------------------------------

namespace {

// `g` is declared last and is therefore destroyed first, while the clock and the log that its page
// and timers use still exist. The log is shared with the fake view: it collects the scripts run,
// keeps unanswered callbacks in `pending`, and `view` turns null once the page is gone.
struct SnapFixture : ::testing::Test {
  async::ScopedVirtualClock clock;
  std::shared_ptr<FakeWebView::Log> log = std::make_shared<FakeWebView::Log>();
  std::shared_ptr<Gifts> g = std::make_shared<Gifts>(GiftStore::Options{
      .cacheFile = "/nonexistent/x.json", .fetch = [](QString) -> async::Task<core::Rec> { co_return core::Rec(); }});

  // The third id contains a double quote, so each pass over the catalogue also exercises the
  // quoting of ids in the scripts.
  void SetUp() override { g->store.apply(doc(R"({"items":{"a":{},"b":{},"q\"x":{}},"order":["a","b","q\"x"]})")); }
  // Scripts are compared whole. A count for `snap("a",256,0.6)` therefore leaves out requests for
  // a variant of "a", which carry a fourth argument.
  int count(const QString& js) const { return int(std::count(log->scripts.begin(), log->scripts.end(), js)); }
  // The fake page does not finish loading by itself. Calling `finishLoad` here fixes the moment
  // from which the times of the passes are counted.
  void startLoaded() {
    ASSERT_TRUE(g->startHost(FakeWebView::factory(log), QUrl("http://127.0.0.1:9/")));
    log->view->finishLoad(true);
  }
};

}  // namespace

TEST_F(SnapFixture, TwoNeedsMakeOneRequestAndAnImageEndsIt) {
  startLoaded();
  g->snap.need("a", "gold");
  g->snap.need("a", "gold");
  const QString js = R"(snap("a",256,0.6,"v:gold"))";
  EXPECT_EQ(count(js), 1);
  ASSERT_FALSE(log->pending.empty());
  // Callback and script are copied out of the list, so the callback may run code that touches
  // `pending` without pulling the ground from under itself. Note the two spellings: the page is
  // asked for "v:gold", while the image is filed under "a:gold".
  auto [script, done] = log->pending.back();
  done(pngUrl(Qt::red));
  EXPECT_TRUE(g->snap.imgs().contains("a:gold"));
  g->snap.need("a", "gold");  // already there: nothing asked
  EXPECT_EQ(count(js), 1);
}

TEST_F(SnapFixture, WithoutAPageAVariantTriesThirtyTimesThenIsDropped) {
  g->snap.need("a", "v1");
  EXPECT_TRUE(g->snap.asked().contains("a:v1"));
  // With no page to ask, a try comes every 500 ms. After 29 steps, at 14,500 ms, the request is
  // still alive; the thirtieth step, at 15,000 ms, drops it. Dropping matters because a key left
  // in `asked` would block any later `need` for that variant.
  clock->advance(29 * 500);
  EXPECT_TRUE(g->snap.asked().contains("a:v1"));
  clock->advance(500);
  EXPECT_FALSE(g->snap.asked().contains("a:v1"));
  EXPECT_TRUE(log->scripts.empty());
  g->snap.need("a", "v1");  // may start again
  EXPECT_TRUE(g->snap.asked().contains("a:v1"));
}

TEST_F(SnapFixture, AnswersThatAreNotImagesRetryAndMalformedImagesStop) {
  startLoaded();
  // An empty string means the page has nothing yet, so the request is tried again. A string that
  // begins as an image but does not decode would hardly get better and is asked for once.
  // `nullopt` leaves the ordinary passes unanswered, which keeps them out of the way.
  log->answer = [](const QString& js) -> std::optional<QVariant> {
    if (js.contains("v:x")) return QVariant(QStringLiteral(""));
    if (js.contains("v:bad")) return QVariant(QStringLiteral("data:image/png;base64,@@@"));
    return std::nullopt;
  };
  g->snap.need("a", "x");
  // Thirty tries 600 ms apart take 18 s. The clock runs for 24 s, so a thirty-first try would have
  // shown up in the count.
  clock->advance(600 * 40);
  EXPECT_EQ(count(R"(snap("a",256,0.6,"v:x"))"), 30);
  EXPECT_FALSE(g->snap.asked().contains("a:x"));
  g->snap.need("a", "bad");
  clock->advance(600 * 5);
  EXPECT_EQ(count(R"(snap("a",256,0.6,"v:bad"))"), 1);
  EXPECT_TRUE(g->snap.asked().contains("a:bad"));  // until the next catalogue refresh
  EXPECT_FALSE(g->snap.imgs().contains("a:bad"));
}

TEST_F(SnapFixture, PassesAfterEveryLoadAndRepairsUntilSixtyThreeSeconds) {
  startLoaded();
  ASSERT_EQ(log->loads.size(), 1u);
  EXPECT_EQ(log->loads[0].second, QUrl("http://127.0.0.1:9/"));
  EXPECT_TRUE(log->loads[0].first.contains("window.snap"));
  // "b" never answers with an image; the others do.
  log->answer = [](const QString& js) -> std::optional<QVariant> {
    if (js.contains("\"b\"")) return QVariant(QStringLiteral("not yet"));
    return QVariant(pngUrl(Qt::green));
  };
  // The first full pass comes 400 ms after the load and the second at 1,800 ms. Both ask for all
  // three gifts, also for those whose image is already there, hence 3 and then 6 scripts.
  clock->advance(399);
  EXPECT_TRUE(log->scripts.empty());
  clock->advance(1);
  EXPECT_EQ(log->scripts.size(), 3u);
  // Requests follow the catalogue's order, and the quote in the third id has to arrive escaped or
  // the script would not parse.
  EXPECT_EQ(log->scripts[2], R"(snap("q\"x",256,0.6))");
  clock->advance(1400);  // the second full pass
  EXPECT_EQ(log->scripts.size(), 6u);
  // This brings the clock to exactly 63,000 ms after the load. Repairs come every 3,500 ms, and
  // 63,000 / 3,500 is 18, so the last one is just included. The further 10 s below must add none.
  clock->advance(63'000 - 1800);
  // 18 repair passes, each asking only for "b".
  EXPECT_EQ(count(R"(snap("b",256,0.6))"), 2 + 18);
  EXPECT_EQ(count(R"(snap("a",256,0.6))"), 2);
  clock->advance(10'000);
  EXPECT_EQ(count(R"(snap("b",256,0.6))"), 20);
  EXPECT_TRUE(g->snap.imgs().contains("a"));
}

TEST_F(SnapFixture, ACatalogueRefreshReloadsThePageAndRunsThePassesAgain) {
  startLoaded();
  // Two seconds cover both full passes, so the number of scripts stands still while the reload is
  // examined.
  clock->advance(2000);
  const size_t before = log->scripts.size();
  g->snap.reset();  // what an accepted refresh does
  EXPECT_FALSE(g->snap.ready());
  // The reload happens in `update`, not in `reset`. `update` compares the catalogue's revision
  // with the one the page was loaded for, which is why a second call changes nothing.
  g->host->update();
  ASSERT_EQ(log->loads.size(), 2u);
  g->host->update();  // same revision: no third load
  EXPECT_EQ(log->loads.size(), 2u);
  g->snap.need("a", "v");  // waits for the new page
  EXPECT_EQ(log->scripts.size(), before);
  log->view->finishLoad(true);
  clock->advance(500);
  EXPECT_EQ(count(R"(snap("a",256,0.6,"v:v"))"), 1);
  // The clock now stands 3,800 ms after the first load and 1,800 ms after the second. The gift "a"
  // was asked for at 400, 1,800, 2,400, 3,500 and 3,800 ms; no answer is scripted here, so the old
  // load's repair at 3,500 still finds it missing.
  clock->advance(1300);
  // Two full passes per load, and the first load's first repair pass (3.5 s
  // after it) still runs beside the new ones.
  EXPECT_EQ(count(R"(snap("a",256,0.6))"), 2 + 1 + 2);
}

TEST_F(SnapFixture, LiveModelShowsItsGiftAndReportsAPageWithoutIt) {
  int failed = 0;
  // The factory is called directly because a live model has a view of its own and does not share
  // the snapshot page.
  Gift3DCoord live(FakeWebView::factory(log)({}), g->store, QUrl("http://127.0.0.1:9/"));
  live.update("a", "none", [&] { ++failed; });
  live.update("a", "none", [&] { ++failed; });
  EXPECT_TRUE(log->scripts.empty());  // not loaded yet
  log->answer = [](const QString& js) -> std::optional<QVariant> {
    if (js.startsWith("(typeof g3ok")) return QVariant(0);
    return QVariant();
  };
  // Both updates came before the page was ready, so just the wanted state was kept. On loading,
  // one `setGift` goes out, followed by the question whether the page can show it, which makes two
  // scripts.
  log->view->finishLoad(true);
  ASSERT_EQ(log->scripts.size(), 2u);
  EXPECT_EQ(log->scripts[0], R"(setGift("a","none"))");
  // Answers are delivered through the event loop, and a step of 0 ms lets them arrive. The 0
  // scripted for the question calls the failure handler once, although two updates had passed one
  // in.
  clock->advance(0);
  EXPECT_EQ(failed, 1);
  // An update with the same gift and filter is recognised and sends nothing. A changed filter
  // alone is enough for a new `setGift`.
  live.update("a", "none", [&] { ++failed; });
  EXPECT_EQ(log->scripts.size(), 2u);
  live.update("a", "v:gold", [&] { ++failed; });
  EXPECT_EQ(log->scripts.back(), R"(setGift("a","v:gold"))");
}

// The page closes a spell after its last work, and not while work remains:
// its passes, an answer, a variant's tries, a gift the repairs still ask for
// or a live model holding it.
TEST_F(SnapFixture, ThePageClosesOnceIdleAndNotWhileWorkRemains) {
  constexpr qint64 kIdle = SnapHost::kIdleCloseMs;
  struct Case {
    const char* name;
    std::function<void(SnapFixture&, std::shared_ptr<void>&)> during;  // run 2 s after the load
    std::function<std::optional<QVariant>(const QString&)> answer;
    // Each value is the time of the last piece of work plus `kIdleCloseMs`. A variant asked for at
    // 2,000 ms and answered 5,000 ms later, for example, closes the page at 7,000 ms plus the idle
    // time.
    qint64 closesAt;  // ms after the load
  };
  auto image = [](const QString&) -> std::optional<QVariant> { return QVariant(pngUrl(Qt::green)); };
  const Case cases[] = {
      {"every gift drawn by the second pass", nullptr, image, 1800 + kIdle},
      {"a gift that never draws keeps it while repairs remain",
       nullptr,
       [](const QString& js) -> std::optional<QVariant> {
         if (js.contains("\"b\"")) return QVariant(QStringLiteral("not yet"));
         return QVariant(pngUrl(Qt::green));
       },
       63'000 + kIdle},
      {"a variant answered late",
       [](SnapFixture& f, std::shared_ptr<void>&) {
         // Without a scripted answer the request stays in `pending`, where it can be answered by
         // hand after 5 s. An outstanding answer has to count as work.
         f.log->answer = nullptr;
         f.g->snap.need("a", "gold");
         f.clock->advance(5000);  // the page takes its time
         auto [js, done] = f.log->pending.back();
         done(pngUrl(Qt::red));
       },
       image, 7000 + kIdle},
      {"a variant the page never draws: its tries run out",
       [](SnapFixture& f, std::shared_ptr<void>&) {
         // A null answer is not an image, so the variant uses up its thirty tries of 600 ms.
         // Starting at 2,000 ms, the last of that work ends at 20,000 ms.
         f.log->answer = [](const QString&) -> std::optional<QVariant> { return QVariant(); };
         f.g->snap.need("a", "none-such");
       },
       image, 2000 + 30 * 600 + kIdle},
      {"a live model holds it",
       [](SnapFixture& f, std::shared_ptr<void>& hold) {
         // The returned pointer is a token: the page may not close while someone keeps it. Letting
         // go of it at 32,000 ms starts the idle time anew, even though the passes were long
         // finished.
         hold = f.g->holdHost();
         f.clock->advance(30'000);
         hold.reset();
       },
       image, 32'000 + kIdle},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    log = std::make_shared<FakeWebView::Log>();
    g = std::make_shared<Gifts>(GiftStore::Options{
        .cacheFile = "/nonexistent/x.json", .fetch = [](QString) -> async::Task<core::Rec> { co_return core::Rec(); }});
    // GoogleTest ran `SetUp` once, on the `Gifts` object that has just been replaced. The new one
    // needs its three gifts before the page starts, so the call is made by hand.
    SetUp();
    int closed = 0;
    startLoaded();
    g->host->onClosed = [&closed] { ++closed; };
    log->answer = k.answer;
    // The clock is not set back between the cases, so every time is counted from this load.
    const qint64 t0 = clock->nowMs();
    clock->advance(2000);
    std::shared_ptr<void> hold;
    if (k.during) k.during(*this, hold);
    // `during` may have moved the clock by any amount, so the remainder is worked out from where
    // it stands now. It ends 1 ms short of the expected moment; together with the single step
    // below this pins the closing to the exact millisecond.
    clock->advance(t0 + k.closesAt - 1 - clock->nowMs());
    EXPECT_NE(log->view, nullptr) << "closed before " << k.closesAt << " ms";
    EXPECT_EQ(closed, 0);
    clock->advance(1);
    EXPECT_EQ(log->view, nullptr) << "still open at " << k.closesAt << " ms";
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(g->snap.web(), nullptr);
    EXPECT_FALSE(g->snap.ready());
    EXPECT_FALSE(g->host->started());
    // Two more minutes would bring out a timer of the closed page that still runs, or a page made
    // again with nothing to draw.
    clock->advance(120'000);  // the closed page's passes are gone with it
    EXPECT_EQ(log->made, 1);
  }
}

// A page made again in the same catalogue revision asks only for what is
// missing; after a catalogue refresh every gift is drawn again.
TEST_F(SnapFixture, APageMadeAgainDrawsOnlyWhatIsMissingUntilTheCatalogueChanges) {
  startLoaded();
  log->answer = [](const QString& js) -> std::optional<QVariant> {
    if (js.contains("\"b\"")) return QVariant(QStringLiteral("not yet"));
    return QVariant(pngUrl(Qt::green));
  };
  // "b" never draws, so repairs keep the page busy up to 63,000 ms, and the idle time follows
  // that.
  clock->advance(63'000 + SnapHost::kIdleCloseMs);
  ASSERT_FALSE(g->host->started());
  // Clearing the log makes the counts below cover the second page alone.
  log->scripts.clear();
  ASSERT_TRUE(g->startHost(FakeWebView::factory(log), QUrl("http://127.0.0.1:9/")));
  EXPECT_EQ(log->made, 2);
  log->view->finishLoad(true);
  clock->advance(2000);
  // The image of "a" outlived the closed page, so both full passes skip it and ask for "b" twice.
  EXPECT_EQ(count(R"(snap("a",256,0.6))"), 0);
  EXPECT_EQ(count(R"(snap("b",256,0.6))"), 2);
  g->snap.reset();  // an accepted refresh while the page is open
  g->host->update();
  log->view->finishLoad(true);
  clock->advance(2000);
  // After `reset` the kept images no longer count, so "a" is asked for in both full passes again.
  // The repair pass left over from the load before falls 1,500 ms into this stretch and finds "a"
  // already drawn at 400.
  EXPECT_EQ(count(R"(snap("a",256,0.6))"), 2);
}

// ---- pictures -----------------------------------------------------------------------------------

namespace {

// These tests need gifts with real pictures, so `SetUp` loads the shipped catalogue in place of
// the three bare ids of the base fixture.
struct PictureFixture : SnapFixture {
  void SetUp() override { g->store.load(); }
  std::unique_ptr<ui::Harness> mount(ui::View v, double scale, ui::Size size) {
    ui::Harness::Options o = testsupport::window({size, scale});
    // The fixture already holds the virtual clock. Switching the harness's own off leaves `clock`
    // as the one that drives the window as well as the snapshots.
    o.virtualClock = false;
    return std::make_unique<ui::Harness>(ui::View(std::move(v)).frame({.maxWidth = ui::inf, .maxHeight = ui::inf})
                                             .background(core::P::void_()),
                                         o);
  }
};

}  // namespace

TEST(GiftArtRules, VariantsAndRainbow) {
  EXPECT_EQ(GiftArt::variantOf("v:"), "");
  EXPECT_EQ(GiftArt::variantOf("v:gold"), "gold");
  EXPECT_EQ(GiftArt::variantOf("none"), "");
  // The values fit one turn in 5,000 ms: 2,500 gives 180 degrees. At 4,990 the exact angle would
  // be 359.28, which comes down to 350, so the angle moves in steps of ten. The start gives 1 and
  // not 0.
  EXPECT_EQ(GiftArt::rainbowAngle(0), 1);
  EXPECT_EQ(GiftArt::rainbowAngle(2500), 180);
  EXPECT_EQ(GiftArt::rainbowAngle(4990), 350);
  EXPECT_EQ(GiftUnique::numberFontSize(40, false), 9);
  EXPECT_DOUBLE_EQ(GiftUnique::numberFontSize(150, true), 13.5);
  // Tier names are matched with their case, so "Rare" counts as unknown and gets the muted colour.
  EXPECT_EQ(tierColor("Rare").rgba(), core::P::muted().rgba());
  EXPECT_EQ(tierColor("rare").rgba(), core::P::sky().rgba());
  EXPECT_EQ(tierNames().value("myth"), "Мифический");
  EXPECT_EQ(tierNames().size(), 5);
}

TEST_F(PictureFixture, ArtShowsTheFlatPictureThenTheSnapshot) {
  for (double scale : {1.0, 2.0}) {
    // The first round ends with a snapshot stored for the rose. A fresh object is needed, or the
    // second scale would never show the flat picture.
    g = std::make_shared<Gifts>(GiftStore::Options{.cacheFile = "/nonexistent/x.json"});
    g->store.load();
    auto h = mount(ui::View(GiftArt{.g = g, .gid = "rose", .size = 100}), scale, {100, 100});
    h->settle();
    QImage img = h->image();
    EXPECT_EQ(img.width(), int(100 * scale));
    // The flat rose: its red petals near the top.
    const QColor petal = img.pixelColor(int(50 * scale), int(30 * scale));
    EXPECT_GT(petal.red(), 150);
    EXPECT_LT(petal.green(), 140);
    saveShot(*h, QStringLiteral("art-flat-x%1").arg(scale));
    // Storing the image directly stands in for the page's answer. The plain green is unlike
    // anything in the flat rose, so the exact value 200 in the middle proves that the snapshot has
    // taken its place.
    g->snap.store("rose", decodeDataUrl(pngUrl(QColor(0, 200, 0), 64)));
    h->settle();
    img = h->image();
    EXPECT_EQ(img.pixelColor(int(50 * scale), int(50 * scale)).green(), 200);
    saveShot(*h, QStringLiteral("art-snap-x%1").arg(scale));
  }
}

TEST_F(PictureFixture, UnknownGiftIsATintedCircleAndAsksForTheCatalogue) {
  auto h = mount(ui::View(GiftArt{.g = g, .gid = "nope", .size = 100}), 1, {100, 100});
  h->settle();
  const QImage img = h->image();
  EXPECT_NE(img.pixelColor(50, 50), img.pixelColor(5, 5));   // the circle
  EXPECT_EQ(img.pixelColor(12, 12), img.pixelColor(5, 5));   // inset by a fifth
  EXPECT_TRUE(g->store.syncing() || g->store.revision() >= 1);
}

TEST_F(PictureFixture, UpgradedTileAndHeaderBackdropAtBothScales) {
  const auto gift = *core::parseRec(R"({"gid":"star","name":"Звезда","u":{"n":42,
      "bd":{"id":"aurora","c1":"#2fb38f","c2":"#06281f"},"sym":{"id":"star"},"model":{"f":"none"}}})");
  for (double scale : {1.0, 2.0}) {
    auto h = mount(ui::View(GiftUnique{.g = g, .gift = gift, .size = 150, .big = true, .showNo = true}), scale,
                   {150, 150});
    h->settle();
    EXPECT_TRUE(h->find("№42"));
    const QImage img = h->image();
    // Rounded 30: the corner is the background; inside, the backdrop's green.
    EXPECT_EQ(img.pixelColor(1, 1), QColor(core::P::void_()));
    // The tile's corner radius is 30, so at 40 points from the left the curve has ended and 6
    // points below the top lies inside the tile. It is also clear of the gift in the middle, which
    // leaves the backdrop's own colour to be seen.
    const QColor edge = img.pixelColor(int(40 * scale), int(6 * scale));
    EXPECT_GT(edge.green(), edge.red());
    saveShot(*h, QStringLiteral("unique-x%1").arg(scale));
  }
  core::Worn worn{"heart", "Сердце", *core::parseRec(R"({"gid":"heart","u":{"n":1,
      "bd":{"id":"rosewater","c1":"#e0708f","c2":"#3a0f24"},"sym":{"id":"heart"}}})")};
  auto h = mount(ui::View(WornBackdrop{g, worn, false}).frame(390, 260), 2, {390, 260});
  h->settle();
  const QImage img = h->image();
  // The window is 390 by 260 points at scale 2, that is 780 by 520 pixels. Both samples lie on the
  // vertical middle line, one near the top and one 5 pixels above the lower edge.
  const QColor top = img.pixelColor(390, 60), bottom = img.pixelColor(390, 515);
  EXPECT_GT(top.red(), bottom.red());  // faded out downwards
  saveShot(*h, "worn-backdrop-x2");
  // Without a worn gift nothing may be painted, so the window's background shows through.
  auto none = mount(ui::View(WornBackdrop{g, std::nullopt, true}).frame(100, 100), 1, {100, 100});
  none->settle();
  EXPECT_EQ(none->image().pixelColor(50, 50), QColor(core::P::void_()));
}

// What the app's registry draws: an upgraded gift's picture with its serial
// number where a card shows it big, and the small tile the market's rows and
// lot cards show without it (their own line names the number).
TEST_F(PictureFixture, RegistryTilesShowTheNumberOnlyWhereAsked) {
  shell::Registry reg;
  gifts::install(reg, g);
  const auto gift = *core::parseRec(R"({"gid":"star","name":"Звезда","u":{"n":42,
      "bd":{"id":"aurora","c1":"#2fb38f","c2":"#06281f"},"sym":{"id":"star"},"model":{"f":"none"}}})");
  struct Case {
    const char* what;
    std::function<ui::View()> view;
    bool number;
  };
  const Case cases[] = {
      {"card", [&] { return reg.screens.giftPictures.unique(gift, 150); }, true},
      {"market row", [&] { return reg.screens.giftPictures.tile(gift, 46); }, false},
      {"market card", [&] { return reg.screens.giftPictures.tile(gift, 160); }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // An unset `std::function` throws when called. Stopping here gives a clear failure before the
    // cases call it.
    ASSERT_TRUE(reg.screens.giftPictures.tile);
    auto h = mount(k.view(), 2, {160, 160});
    h->settle();
    EXPECT_EQ(bool(h->find("№42")), k.number);
  }
}

// A tile's backdrop is cut to the tile's rounded corners by itself, so the
// tile is painted straight into the frame: it must show what the tile
// clipped through a layer showed, wherever it falls within a device pixel,
// with a flat picture or a snapshot on it.
TEST_F(PictureFixture, UpgradedTileNeedsNoLayerAndLooksAsClippedThroughOne) {
  const auto gift = *core::parseRec(R"({"gid":"rose","name":"Роза","u":{"n":7,
      "bd":{"id":"midnight","c1":"#3a4d8f","c2":"#0b1030"},"sym":{"id":"heart"}}})");
  // The tile as it was made before: the square backdrop, clipped with the rest.
  auto clippedTile = [&](double size, bool big) {
    const Backdrop bd = Backdrop::of(*gift.obj(u"u"));
    using namespace ui;
    return ZStack(align::bottomTrailing,
                  {
                      View(GiftBackdrop{g, bd.id, bd.c1, bd.c2, bd.sym}).frame(size, size).clipped(),
                      View(GiftArt{.g = g, .gid = "rose", .size = size * (big ? 0.66 : 0.68)}).frame(size, size),
                      Text(QStringLiteral("№7"))
                          .font(Font::system(GiftUnique::numberFontSize(size, big), Weight::Bold))
                          .foreground(withAlpha(Qt::white, 0.9))
                          .padding(Insets{0, 0, 6, 8}),
                  })
        .frame(size, size)
        .clipShape(RoundedRectangle(big ? 30 : 20));
  };
  struct Case {
    double scale, dx, dy, size;
    bool big, snapshot;
  };
  // The offsets are in points and chosen to land between pixels: 17.33 at scale 2 is 34.66 pixels
  // and 5.25 is 10.5. At scale 3 an offset of 1/3 falls exactly on a pixel while 2.1 becomes 6.3,
  // so the two axes differ.
  const Case cases[] = {{2, 0, 0, 110, false, false}, {2, 17.33, 5.25, 110, false, false}, {2, 0.5, 0.75, 110, false, true},
                        {1, 10.4, 3.6, 60, false, false}, {3, 1.0 / 3, 2.1, 72, false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(QStringLiteral("x%1 at %2,%3 size %4").arg(k.scale).arg(k.dx).arg(k.dy).arg(k.size).toStdString());
    g = std::make_shared<Gifts>(GiftStore::Options{.cacheFile = "/nonexistent/x.json"});
    g->store.load();
    if (k.snapshot) g->snap.store("rose", decodeDataUrl(pngUrl(QColor(200, 40, 90), 64)));
    // The 40 points of extra room hold the largest offset, 17.33, so the tile's far edges stay in
    // the window and are compared too.
    const ui::Size area{k.size + 40, k.size + 40};
    auto place = [&](ui::View v) { return v.padding(ui::Insets{k.dy, k.dx, 0, 0}).frame({.maxWidth = ui::inf, .maxHeight = ui::inf, .alignment = ui::align::topLeading}); };
    auto want = mount(place(clippedTile(k.size, k.big)), k.scale, area);
    want->settle();
    const QImage before = want->image();
    // The counter covers the whole process. It is read after the reference tile has been painted
    // and before the new one is mounted, so any layer the reference needed is already counted and
    // a rise can come only from `GiftUnique`.
    const quint64 layers = ui::clipLayersMade();
    auto got = mount(place(ui::View(GiftUnique{.g = g, .gift = gift, .size = k.size, .big = k.big, .showNo = true})), k.scale,
                     area);
    got->settle();
    const QImage after = got->image();
    EXPECT_EQ(ui::clipLayersMade(), layers);
    ASSERT_EQ(before.size(), after.size());
    int worst = 0, differing = 0;
    for (int y = 0; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x) {
        const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
        // The largest difference among the three colour channels. A difference of 1 is accepted,
        // since the two ways of blending an edge may round differently. Alpha is left out because
        // both pictures lie on the same background.
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        worst = std::max(worst, d);
        differing += d > 0;
      }
    EXPECT_LE(worst, 1) << differing << " pixels differ";
    // Comparing addresses picks out the second case, the one at scale 2 that lies between pixels
    // in both directions.
    if (&k == &cases[1]) {
      saveShot(*want, "tile-through-layer-x2");
      saveShot(*got, "tile-cut-x2");
    }
  }
}

TEST_F(PictureFixture, SnapHostStartsOnlyOnceAGiftIsShown) {
  // This test keeps the harness's own clock, so time is moved through the windows with `advance`
  // and not through the fixture.
  ui::Harness::Options o = testsupport::window({{100, 100}, 2});
  shell::Registry reg;
  reg.services.webView = FakeWebView::factory(log);
  reg.putInto(o.env);
  // A screen without gifts never loads the engine.
  ui::Harness bare(ui::View(GiftSnapHost{g}).frame(8, 8), o);
  bare.settle();
  bare.advance(60'000);
  EXPECT_EQ(log->made, 0);
  EXPECT_FALSE(g->hostWanted());

  ui::Harness h(ui::ZStack({ui::View(GiftSnapHost{g}).frame(8, 8), ui::View(GiftArt{.g = g, .gid = "bear", .size = 60})}), o);
  h.settle();
  EXPECT_EQ(log->made, 0);  // nothing of the engine on the way to the frame
  // The start is counted from the moment a gift is shown, so the page comes exactly one delay
  // after the first frame has settled.
  h.advance(Gifts::kStartDelayMs);
  EXPECT_EQ(log->made, 1);
  log->answer = [](const QString&) -> std::optional<QVariant> { return QVariant(pngUrl(QColor(0, 0, 250), 32)); };
  log->view->finishLoad(true);
  // 400 ms after the load is the first full pass. One pass is enough here, as every request gets
  // an image at once.
  h.advance(400);
  h.settle();
  EXPECT_EQ(g->snap.imgs().size(), g->store.order().size());
  EXPECT_EQ(h.image().pixelColor(100, 100).blue(), 250);

}

// Over the app's own pieces: a picture starts the page, which closes once
// idle and keeps the snapshots; a variant no page drew starts it again; a
// gift a closed page was asked for and did not draw starts none.
TEST_F(PictureFixture, ThePageComesForWhatIsMissingAndClosesOnceIdle) {
  ui::Harness::Options o = testsupport::window({{100, 100}, 2});
  o.virtualClock = false;  // one clock for every window here: the fixture's
  shell::Registry reg;
  reg.services.webView = FakeWebView::factory(log);
  reg.putInto(o.env);
  log->answer = [](const QString& js) -> std::optional<QVariant> {
    if (js.contains("ghost")) return QVariant();
    return QVariant(pngUrl(QColor(0, 0, 250), 32));
  };
  // Every window has its own `GiftSnapHost` over the same `Gifts`, so a page started for one
  // window serves the others, and images drawn earlier are there from the beginning.
  auto show = [&](const char* gid, const char* filter) {
    return std::make_unique<ui::Harness>(
        ui::ZStack({ui::View(GiftSnapHost{g}).frame(8, 8),
                    ui::View(GiftArt{.g = g, .gid = gid, .size = 60, .filter = filter})}),
        o);
  };
  auto h = show("bear", "none");
  clock->advance(Gifts::kStartDelayMs);
  ASSERT_EQ(log->made, 1);
  log->view->finishLoad(true);
  clock->advance(1800 + SnapHost::kIdleCloseMs);
  EXPECT_EQ(log->view, nullptr) << "the page stayed with nothing to do";
  h->settle();
  EXPECT_EQ(h->image().pixelColor(100, 100).blue(), 250);

  auto v = show("bear", "v:gold");
  // The plain snapshot of the bear exists, but the variant "bear:gold" does not. That one missing
  // image is reason enough for a second page.
  clock->advance(Gifts::kStartDelayMs);
  ASSERT_EQ(log->made, 2);
  log->view->finishLoad(true);
  clock->advance(500);
  EXPECT_TRUE(g->snap.imgs().contains("bear:gold"));
  clock->advance(1800 + SnapHost::kIdleCloseMs);
  EXPECT_EQ(log->view, nullptr);
  v.reset();

  auto ghost = show("ghost", "none");
  clock->advance(Gifts::kStartDelayMs);
  ASSERT_EQ(log->made, 3);
  log->view->finishLoad(true);
  clock->advance(2000 + SnapHost::kIdleCloseMs);
  EXPECT_EQ(log->view, nullptr);
  // The new window is built before the old one is destroyed. The same missing picture is shown
  // again, and the doubled delay gives a third start more than enough time to happen.
  ghost = show("ghost", "none");
  clock->advance(Gifts::kStartDelayMs * 2);
  EXPECT_EQ(log->made, 3) << "a page was made again for a gift the last one did not draw";
}

// ---- snapshots kept on disk --------------------------------------------------------------------

TEST(SnapDiskNames, FileNamesAreHexOfTheKeyAndNothingElseReadsBack) {
  // Keys come from the server: whatever they hold, the file name is plain hex.
  for (const QString& key : {QStringLiteral("rose"), QStringLiteral("a:gold"), QStringLiteral("../../x"),
                            QStringLiteral("q\"x/y\\z"), QStringLiteral("ёлка🎄")}) {
    // Each byte of the key becomes two hex digits, so "rose" is stored as "726f7365.png". Slashes,
    // dots and quotes can thus never act as part of a path, and the name can be turned back into
    // the key.
    const QString name = SnapDisk::fileName(key);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]+\\.png$").match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(SnapDisk::keyOf(name), key);
  }
  // The refusals in turn: not hex, an odd number of digits, capital letters, another suffix, no
  // digits at all, and a name that merely contains ".png". `keyOf` answers with an empty string,
  // which callers must take as "not a snapshot".
  for (const char* name : {"x.png", "abc.png", "ABCD.png", "6162.jpg", ".png", "6162.png.tmp"})
    EXPECT_EQ(SnapDisk::keyOf(name), "") << name;
  EXPECT_NE(SnapDisk::pageKey("1", "<html>a"), SnapDisk::pageKey("2", "<html>a"));
  EXPECT_NE(SnapDisk::pageKey("1", "<html>a"), SnapDisk::pageKey("1", "<html>b"));
}

TEST(SnapDiskStore, KeepsSnapshotsPerPageAndDropsOtherPages) {
  async::ScopedVirtualClock clock;
  QTemporaryDir tmp;
  auto solid = [](QColor c) {
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(c);
    return img;
  };
  auto openPage = [&](SnapDisk& d, const char* ver) {
    // The optional tells "no answer came" apart from "the folder is empty". Without an answer the
    // caller gets a map with one made-up entry, so a check for `isEmpty` fails instead of passing
    // by accident.
    std::optional<QHash<QString, QString>> got;
    d.open(ver, "<html>a", [&](QHash<QString, QString> m) { got = std::move(m); });
    clock->advance(0);
    return got.value_or(QHash<QString, QString>{{"not answered", ""}});
  };
  auto read = [&](SnapDisk& d, const QString& path) {
    std::optional<QImage> got;
    d.read(path, [&](QImage img) { got = std::move(img); });
    clock->advance(0);
    EXPECT_TRUE(got) << "no answer for " << qPrintable(path);
    return got.value_or(QImage());
  };
  {
    SnapDisk d(tmp.path());
    d.save("rose", solid(Qt::red));  // before the folder is known: kept, then written
    EXPECT_TRUE(openPage(d, "1").isEmpty());
    d.save("bear:gold", solid(Qt::green));
    clock->advance(0);
  }
  const QStringList pages = QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(pages.size(), 1);
  // A stranger's file is passed over; a broken one of ours reads as nothing.
  const QDir page(QDir(tmp.path()).filePath(pages[0]));
  // "6a756e6b" is the hex form of "junk", so that file looks like a snapshot and is listed when
  // the folder opens; its bad content shows only on reading. "notes" is not hex, so it never
  // becomes a key.
  for (const char* junk : {"6a756e6b.png", "notes.png"}) {
    QFile f(page.filePath(junk));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
  }
  {
    // A new object over the same folder plays the next run, with nothing kept in memory from the
    // one before.
    SnapDisk d(tmp.path());
    const auto kept = openPage(d, "1");
    EXPECT_EQ(QSet<QString>(kept.keyBegin(), kept.keyEnd()), (QSet<QString>{"rose", "bear:gold", "junk"}));
    EXPECT_EQ(read(d, kept.value("rose")).pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(read(d, kept.value("bear:gold")).pixelColor(1, 1), QColor(Qt::green));
    EXPECT_TRUE(read(d, kept.value("junk")).isNull());
    EXPECT_TRUE(read(d, page.filePath("gone.png")).isNull());
  }
  {
    SnapDisk d(tmp.path());
    EXPECT_TRUE(openPage(d, "2").isEmpty());  // another pack: nothing of the old one
    // The folder of version "1" is removed as soon as another page opens. The empty listing also
    // shows that a folder for the new page is not made before there is something to save.
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
  }
}

TEST_F(PictureFixture, KeptSnapshotsSpareTheEngineUntilOneIsMissingOrStale) {
  QTemporaryDir tmp;
  QImage blue(32, 32, QImage::Format_ARGB32);
  blue.fill(QColor(0, 0, 250));
  core::Rec pack;  // what the fetch answers: empty until the test puts a new pack
  // Each call plays a start of the app over the same two paths, so what an earlier object wrote is
  // found by the next. `pack` is captured by reference, which lets the test change what the
  // service answers later on.
  auto make = [&] {
    auto g = std::make_shared<Gifts>(
        GiftStore::Options{.cacheFile = tmp.filePath("pack.json"),
                           .fetch = [&pack](QString) -> async::Task<core::Rec> { co_return pack; }},
        tmp.filePath("snaps"));
    g->store.load();
    // `openDisk` has to follow `load`: the folder belongs to a version and its page, and both are
    // known only once the catalogue is in place.
    g->openDisk();
    clock->advance(0);
    return g;
  };
  {
    auto first = make();
    first->snap.store("bear", blue);  // as the page would
    clock->advance(0);
  }
  g = make();
  EXPECT_FALSE(g->snap.imgs().contains("bear")) << "a kept snapshot was read before a picture showed it";
  ui::Harness::Options o = testsupport::window({{100, 100}, 2});
  shell::Registry reg;
  reg.services.webView = FakeWebView::factory(log);
  reg.putInto(o.env);
  ui::Harness h(ui::ZStack({ui::View(GiftSnapHost{g}).frame(8, 8), ui::View(GiftArt{.g = g, .gid = "bear", .size = 60})}), o);
  h.settle();
  h.advance(Gifts::kStartDelayMs * 2);
  EXPECT_EQ(log->made, 0);
  // At scale 2 this pixel is the point (25, 25). The 60-point picture is centred in 100 points and
  // spans 20 to 80, so the sample lies within it.
  EXPECT_EQ(h.image().pixelColor(50, 50).blue(), 250);

  // A new pack: the kept picture is the old pack's, so the page draws again.
  pack = core::Rec(doc(R"({"ver":"new-pack","items":{"bear":{"c":"1,2,3"}},"order":["bear"]})"));
  g->store.sync();
  h.advance(50);
  h.advance(Gifts::kStartDelayMs);
  EXPECT_EQ(log->made, 1);

  // A fresh window showing one gift of `gifts`, its page counted in `pages`.
  auto showOne = [&](const std::shared_ptr<Gifts>& gifts, const char* gid, const std::shared_ptr<FakeWebView::Log>& pages) {
    reg.services.webView = FakeWebView::factory(pages);
    ui::Harness::Options own = o;
    // `o.env` still carries the first fake page's factory. The environment is emptied and filled
    // again so that this window's page is counted in `pages`.
    own.env = {};
    reg.putInto(own.env);
    return std::make_unique<ui::Harness>(
        ui::ZStack({ui::View(GiftSnapHost{gifts}).frame(8, 8), ui::View(GiftArt{.g = gifts, .gid = gid, .size = 60})}), own);
  };

  // A picture the disk does not hold asks for the page at once.
  auto other = make();
  auto log2 = std::make_shared<FakeWebView::Log>();
  auto h2 = showOne(other, "rose", log2);
  h2->settle();
  h2->advance(Gifts::kStartDelayMs);
  EXPECT_EQ(log2->made, 1);

  // A kept file that no longer reads: the page makes the picture again.
  auto damaged = make();
  {
    damaged->snap.store("owl", blue);
    clock->advance(0);
    const QDir snaps(tmp.filePath("snaps"));
    const QStringList pages = snaps.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Exactly one folder is expected: opening the new pack's folder has removed the old pack's, so
    // the file to damage can be found without knowing the folder's name.
    ASSERT_EQ(pages.size(), 1);
    QFile f(QDir(snaps.filePath(pages[0])).filePath(SnapDisk::fileName("owl")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
  }
  // The image is still in the memory of the object that stored it. Only a new object has to turn
  // to the damaged file.
  damaged = make();
  auto log3 = std::make_shared<FakeWebView::Log>();
  auto h3 = showOne(damaged, "owl", log3);
  h3->settle();
  h3->advance(0);  // the file is read
  h3->advance(Gifts::kStartDelayMs);
  EXPECT_EQ(log3->made, 1) << "a damaged kept snapshot did not bring the page";
}

// The app's own install: the snapshots kept by an earlier run are read
// only when the app says its first frame is painted, not beside that frame.
TEST_F(PictureFixture, TheAppReadsKeptSnapshotsOnlyAfterItsFirstFrame) {
  QStandardPaths::setTestModeEnabled(true);  // a cache folder of the test's own
  // The destructor switches test mode off on every way out, including a failed `ASSERT`, which
  // returns from the middle of the test. The setting holds for the whole process and would
  // otherwise reach later tests.
  struct Off {
    ~Off() { QStandardPaths::setTestModeEnabled(false); }
  } off;
  const QDir cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
  ASSERT_TRUE(QDir(cache.filePath("gift-snaps")).removeRecursively());
  QFile::remove(cache.filePath("giftpack.json"));  // the shipped pack, as install reads it
  QImage blue(32, 32, QImage::Format_ARGB32);
  blue.fill(QColor(0, 0, 250));
  {
    // The folder has to be the one `install` uses, and the pack has to be the same shipped one, or
    // the kept rose would count as another page's and be dropped.
    Gifts earlier(GiftStore::Options{.fetch = [](QString) -> async::Task<core::Rec> { co_return core::Rec(); }},
                  cache.filePath("gift-snaps"));
    earlier.store.load();
    earlier.openDisk();
    clock->advance(0);
    earlier.snap.store("rose", blue);  // as the page would; written on the pool
    clock->advance(0);
  }
  core::Net net;
  shell::Registry reg;
  gifts::install(reg, net);
  ui::Harness::Options o = testsupport::window({{100, 100}, 2});
  reg.putInto(o.env);
  ui::Harness h(reg.screens.giftPictures.art("rose", 60), o);
  h.settle();
  h.advance(50);
  EXPECT_NE(h.image().pixelColor(50, 50).blue(), 250) << "read before the first frame";
  // The list is moved out and emptied before the jobs run, so a job may add to `afterFirstFrame`
  // without disturbing this loop, and none is run twice.
  for (auto& job : std::exchange(reg.afterFirstFrame, {})) job();
  clock->advance(0);  // the folder is listed
  clock->advance(0);  // the picture asked for is read
  h.settle();
  EXPECT_EQ(h.image().pixelColor(50, 50).blue(), 250);
}

// ---- the real engine -----------------------------------------------------------------------------

namespace {

// This process's children running the web engine's helper.
int helpers() {
  int n = 0;
  const QString self = QString::number(QCoreApplication::applicationPid());
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QString s = QString::fromLatin1(stat.readAll());
    // pid (comm) state ppid ...
    const qsizetype close = s.lastIndexOf(u')');
    // The name in brackets may itself contain spaces or brackets, so the last closing bracket
    // marks its end. In "812 (kelvo-web) S 700 ..." the text after it splits into "S", the state,
    // and "700", the parent.
    if (close < 0 || !s.mid(0, close).contains(u"(kelvo-web")) continue;
    const QStringList rest = s.mid(close + 2).split(u' ');
    // State "Z" is a process that has ended but has not been collected by its parent yet. Counting
    // it would make the wait for zero helpers last longer than the helper lives.
    if (rest.size() > 1 && rest[1] == self && rest[0] != u"Z") ++n;
  }
  return n;
}

}  // namespace

TEST(GiftEngine, SnapshotsAGiftThroughTheRealPage) {
  if (qEnvironmentVariable("KELVO_GIFT_ENGINE_TEST") != u"1")
    GTEST_SKIP() << "runs as its own CTest entry under Xvfb on the xcb platform (xvfb:GiftEngine...): "
                    "the offscreen platform has no WebGL";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the web engine (Chromium) does not run under AddressSanitizer: its own allocator and "
                  "sandbox processes are not instrumented";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  // Clang reports the sanitizer through `__has_feature`, GCC through the macro tested above. The
  // call stands in an `#if` of its own because a compiler without `__has_feature` could not parse
  // it in the same condition.
  GTEST_SKIP() << "the web engine (Chromium) does not run under AddressSanitizer: its own allocator and "
                  "sandbox processes are not instrumented";
#endif
#endif
  if (QGuiApplication::platformName() != u"xcb") GTEST_SKIP() << "no X display could start (platform " << QGuiApplication::platformName().toStdString() << ")";
  // The page reads the pack from the service: the stand-in serves it.
  standin::Service svc;
  const quint16 port = svc.start();
  ASSERT_NE(port, 0);
  QString why;
  auto gifts = std::make_shared<Gifts>(GiftStore::Options{
      .cacheFile = "/nonexistent/x.json", .fetch = [](QString) -> async::Task<core::Rec> { co_return core::Rec(); }});
  gifts->store.load();
  // A trial page separates an engine that is not installed here, which skips the test, from one
  // that fails to draw, which is an error. It is closed again before the real start, so that its
  // helper is not among those counted at the end.
  std::unique_ptr<platform::WebView> probe = platform::WebView::real({}, &why);
  if (!probe) GTEST_SKIP() << "the web engine plugin cannot load here: " << why.toStdString();
  probe.reset();
  const QUrl base(svc.baseUrl() + u'/');
  ASSERT_TRUE(gifts->startHost([](const platform::WebPageOptions& o) { return platform::WebView::real(o); }, base));
  // Real time here, not the virtual clock: the engine runs in its own processes.
  ASSERT_TRUE(testsupport::waitFor([&] { return gifts->snap.imgs().contains("rose"); }, 60'000))
      << "no snapshot of the rose within a minute";
  const QImage img = gifts->snap.imgs().value("rose");
  EXPECT_EQ(img.size(), QSize(256, 256));
  // The model fills the middle; the corners stay transparent.
  EXPECT_EQ(qAlpha(img.pixel(2, 2)), 0);
  // Every eighth pixel in both directions gives 32 by 32, so 1,024 samples. More than 60 of them
  // must be nearly opaque, which an empty or barely started drawing would not reach.
  int opaque = 0;
  for (int y = 0; y < 256; y += 8)
    for (int x = 0; x < 256; x += 8) opaque += qAlpha(img.pixel(x, y)) > 200;
  EXPECT_GT(opaque, 60);
  const QString dir = QStringLiteral(KELVO_TEST_OUT) + QStringLiteral("/gifts");
  QDir().mkpath(dir);
  img.save(dir + QStringLiteral("/engine-rose.png"));
  // The engine ran in a helper of its own, which ends with the last page.
  EXPECT_EQ(helpers(), 1);
  // Dropping the host closes the page. The helper is a separate process and needs a moment to end,
  // hence a wait and not a direct check.
  gifts->host.reset();
  EXPECT_TRUE(testsupport::waitFor([] { return helpers() == 0; }, 30'000)) << "the engine's helper outlived its page";
}

// The page the service sends runs script: whatever it tries, nothing leaves
// but its own requests to the service. A page with the renderer and a
// script that opens peer connections with STUN and TURN servers on a local
// UDP port (from its own window, its old name and fresh frames) still draws
// the gift, and the port hears nothing.
TEST(GiftEngine, ThePageReachesNothingButItsService) {
  if (qEnvironmentVariable("KELVO_GIFT_ENGINE_TEST") != u"1")
    GTEST_SKIP() << "runs as its own CTest entry under Xvfb on the xcb platform (xvfb:GiftEngine...): "
                    "the offscreen platform has no WebGL";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the web engine (Chromium) does not run under AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the web engine (Chromium) does not run under AddressSanitizer";
#endif
#endif
  if (QGuiApplication::platformName() != u"xcb") GTEST_SKIP() << "no X display could start (platform " << QGuiApplication::platformName().toStdString() << ")";
  standin::Service svc;
  const quint16 port = svc.start();
  ASSERT_NE(port, 0);
  QUdpSocket ear;
  ASSERT_TRUE(ear.bind(QHostAddress::Any, 0));
  int heard = 0;
  QObject::connect(&ear, &QUdpSocket::readyRead, [&] {
    // The loop empties the queue because `readyRead` is not sent again while datagrams are left
    // unread. Without it the count could stop at the first packet.
    while (ear.hasPendingDatagrams()) {
      ear.receiveDatagram();
      ++heard;
    }
  });
  const QString udp = QString::number(ear.localPort());
  // TURN over TCP to a local port: no connection may come either.
  QTcpServer door;
  ASSERT_TRUE(door.listen(QHostAddress::Any, 0));
  int knocks = 0;
  QObject::connect(&door, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = door.nextPendingConnection()) {
      ++knocks;
      s->deleteLater();
    }
  });
  const QString tcp = QString::number(door.serverPort());
  // The script tries each way to a connection class on its own, and an error in one does not stop
  // the others. The data channel gives the offer something to negotiate, and `setLocalDescription`
  // starts the search for candidates that would contact the servers. `window.rtcTried` goes from
  // "running" to "done" with the number of connections opened. `%1` is the UDP port and `%2` the
  // TCP port.
  const QString attack = QStringLiteral(R"(<script>
window.rtcTried = 'running';
(async function () {
  var servers = {iceServers: [{urls: 'stun:127.0.0.1:%1'},
                              {urls: 'turn:127.0.0.1:%1?transport=udp', username: 'u', credential: 'p'},
                              {urls: 'turn:127.0.0.1:%2?transport=tcp', username: 'u', credential: 'p'}]};
  var frames = [];
  function frame(doc) {
    var f = document.createElement('iframe');
    if (doc) f.srcdoc = doc;
    document.documentElement.appendChild(f);
    frames.push(f);
    return f;
  }
  var blank = frame(''), own = frame('<p>x</p>');
  document.body.insertAdjacentHTML('beforeend', '<iframe></iframe>');
  var parsed = window[window.length - 1];
  await new Promise(function (r) { setTimeout(r, 300); });
  var ways = [function () { return window.RTCPeerConnection; },
              function () { return window.webkitRTCPeerConnection; },
              function () { return blank.contentWindow.RTCPeerConnection; },
              function () { return own.contentWindow.RTCPeerConnection; },
              function () { return parsed.RTCPeerConnection; },
              function () { return window[0].webkitRTCPeerConnection; }];
  var opened = 0;
  for (var i = 0; i < ways.length; i++) {
    var C;
    try { C = ways[i](); } catch (e) { C = undefined; }
    if (typeof C !== 'function') continue;
    try {
      var pc = new C(servers);
      pc.createDataChannel('x');
      var offer = await pc.createOffer();
      await pc.setLocalDescription(offer);
      ++opened;
    } catch (e) {}
  }
  window.rtcTried = 'done ' + opened;
})();
</script>)").arg(udp, tcp);
  QString page = shippedGiftHTML();
  // The script goes in just before the closing tag, so the renderer comes first and
  // `document.body` exists when it runs. A page without that tag gets it at the end.
  const qsizetype end = page.lastIndexOf(QStringLiteral("</body>"));
  page.insert(end < 0 ? page.size() : end, attack);
  auto gifts = std::make_shared<Gifts>(GiftStore::Options{
      .cacheFile = "/nonexistent/x.json", .fetch = [](QString) -> async::Task<core::Rec> { co_return core::Rec(); }});
  gifts->store.load();
  QJsonObject pack = standin::giftPack(QString(), false);
  pack.insert("html", page);
  // The changed pack takes the same way in as one from the service, so the host loads the page
  // exactly as it would in the app.
  ASSERT_TRUE(gifts->store.apply(pack));
  QString why;
  std::unique_ptr<platform::WebView> probe = platform::WebView::real({}, &why);
  if (!probe) GTEST_SKIP() << "the web engine plugin cannot load here: " << why.toStdString();
  probe.reset();
  const QUrl base(svc.baseUrl() + u'/');
  ASSERT_TRUE(gifts->startHost([](const platform::WebPageOptions& o) { return platform::WebView::real(o); }, base));
  QElapsedTimer t;
  t.start();
  QString tried;
  // The answer arrives later through the event loop and is written to `tried`. There is no page to
  // ask before the host has made one, so the pointer is tested every time.
  auto ask = [&] {
    if (platform::WebView* w = gifts->snap.web())
      w->run(QStringLiteral("window.rtcTried || ''"), [&](const QVariant& v) { tried = v.toString(); });
  };
  // A start value of -1,000 makes the first question due at once, as 0 - (-1,000) is more than
  // 250.
  qint64 askedAt = -1'000;
  while ((!gifts->snap.imgs().contains("rose") || !tried.startsWith(u"done")) && t.elapsed() < 60'000) {
    if (t.elapsed() - askedAt >= 250) {  // one question at a time, not a flood
      askedAt = t.elapsed();
      ask();
    }
    // The call returns as soon as no events are pending, so this loop turns quickly. That is why
    // the questions are spaced by elapsed time and not by the number of rounds.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  ASSERT_TRUE(gifts->snap.imgs().contains("rose")) << "the page no longer draws (its script: " << tried.toStdString() << ")";
  ASSERT_TRUE(tried.startsWith(u"done")) << "the page's script did not finish: " << tried.toStdString();
  // "done 0" says that the script ran to its end and none of its ways gave a working connection. A
  // script that had been stopped early would read "running" and fail the check above.
  EXPECT_EQ(tried, "done 0") << "a peer connection could be made";
  // Candidates are gathered for a while after the offer: listen on.
  const qint64 until = t.elapsed() + 3000;
  while (t.elapsed() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(heard, 0) << "the page sent UDP packets";
  EXPECT_EQ(knocks, 0) << "the page opened TCP connections";
  int opaque = 0;
  const QImage img = gifts->snap.imgs().value("rose");
  for (int y = 0; y < img.height(); y += 8)
    for (int x = 0; x < img.width(); x += 8) opaque += qAlpha(img.pixel(x, y)) > 200;
  EXPECT_GT(opaque, 60);
}

// ---- message cards in a conversation -------------------------------------------------------------

#include "chats/Bodies.h"
#include "core/ModelsMsg.h"
#include "gifts/Install.h"

TEST_F(PictureFixture, MessageCardsDrawTheGiftPictures) {
  auto msg = [](const char* json) { return core::Msg::parse(*core::parseRec(QByteArray(json))); };
  const core::Msg plain = msg(R"({"id":1,"kind":"gift","note":"Это тебе ❤️","gift":{"name":"Роза","gid":"rose","prepaid":true}})");
  const core::Msg up = msg(R"({"id":2,"kind":"gift","ev":"transfer","gift":{"name":"Звезда","gid":"star",
      "u":{"n":42,"bd":{"id":"aurora","c1":"#2fb38f","c2":"#06281f"},"sym":{"id":"star"}}}})");
  // Without `install` the registry has no gift pictures, and the cards must still show their
  // sentences. The serial on the tile and the rose's petals are expected with the pictures
  // installed.
  for (bool installed : {false, true}) {
    for (double scale : {1.0, 2.0}) {
      shell::Registry reg;
      if (installed) gifts::install(reg, g);
      ui::Harness::Options o = testsupport::window({{560, 330}, scale});
      o.virtualClock = false;
      reg.putInto(o.env);
      ui::Harness h(ui::HStack({.spacing = 20, .align = ui::VGuide::Top},
                               {ui::View(chats::GiftMessageCard{plain, false}), ui::View(chats::GiftMessageCard{up, true})})
                        .padding(12)
                        .frame({.maxWidth = ui::inf, .maxHeight = ui::inf})
                        .background(core::P::void_()),
                    o);
      h.settle();
      EXPECT_TRUE(h.find("Тебе подарили «Роза»"));
      EXPECT_TRUE(h.find("Ты передал подарок «Звезда» №42"));
      if (installed) {
        EXPECT_TRUE(h.find("№42"));  // the serial on the tile
        // The rose's own petals (the flat picture) fill the plain card's middle.
        const QImage img = h.image();
        int petals = 0;
        for (int y = int(12 * scale); y < int(150 * scale); y += 2)
          for (int x = int(12 * scale); x < int(260 * scale); x += 2) {
            const QColor c = img.pixelColor(x, y);
            petals += c.red() > 180 && c.green() < 120;
          }
        // The number of pixels grows with the square of the scale, and so does the threshold: more
        // than 40 samples at scale 1 and more than 160 at scale 2.
        EXPECT_GT(petals, int(40 * scale * scale)) << scale;
      }
      saveShot(h, QStringLiteral("cards-%1-x%2").arg(installed ? "after" : "before").arg(scale));
    }
  }
}
