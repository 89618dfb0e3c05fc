// The app's gifts over its own cache folder across a restart: the
// snapshots the last run kept show in a profile from the first frames, and
// the catalogue is asked for once per start, web engine or not.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "gifts/Gifts.h"
#include "gifts/Block.h"
#include "gifts/Install.h"
#include "people/Install.h"
#include "people/ProfileSheet.h"
#include "standin/GiftPack.h"
#include "standin/ScreenFixture.h"

using namespace gifts;

namespace {

class GiftRestart : public standin::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A cache folder of the test's own (tests run side by side).
    ASSERT_TRUE(tmp.isValid());
    oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", tmp.path().toUtf8());
    cache = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    ASSERT_TRUE(cache.absolutePath().startsWith(tmp.path()));
    signInAndBoot();
    me = vm->me.get()->pub;
  }
  void TearDown() override {
    ScreenTest::TearDown();
    if (oldCache.isNull()) qunsetenv("XDG_CACHE_HOME");
    else qputenv("XDG_CACHE_HOME", oldCache);
  }
  int packAsks() {
    int n = 0;
    for (const auto& l : svc->log()) n += l.path.section(u'?', 0, 0) == u"/api/public/gift-pack";
    return n;
  }
  // The app as main starts it: the gifts and the people part in a fresh
  // registry, the window's first frame, then what waited for it.
  void startApp() {
    registry = shell::Registry();
    people::install(registry);
    gifts::install(registry, net);
  }
  void firstFrameDone() {
    for (auto& job : std::exchange(registry.afterFirstFrame, {})) job();
  }
  // The pixel at the middle of each gift tile of the profile.
  std::vector<QColor> tileMiddles() {
    std::vector<QColor> out;
    const QImage img = h->image();
    for (const auto& f : h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("GiftTile"); })) {
      if (!f.visible) continue;
      const QPointF m = f.frame.center() * 2;  // the harness draws at 2x
      out.push_back(img.pixelColor(m.toPoint()));
    }
    return out;
  }

  QTemporaryDir tmp;
  QByteArray oldCache;
  QDir cache;
  QString me;
};

// A light grey no filter of a model turns into a colour (hue rotations and
// saturation keep greys grey).
const QColor kKept(226, 226, 226);

bool isKept(const QColor& c, int floor) {
  const int lo = std::min({c.red(), c.green(), c.blue()}), hi = std::max({c.red(), c.green(), c.blue()});
  return hi - lo <= 16 && lo >= floor;
}

}  // namespace

TEST_F(GiftRestart, KeptSnapshotsShowInTheProfileFromTheFirstFrames) {
  // The last run: the app refreshed the catalogue and the page made a
  // snapshot of every gift in it, kept in the cache's gift-snaps.
  {
    Gifts earlier(GiftStore::Options{.fetch = GiftStore::serviceFetch(net)}, cache.filePath("gift-snaps"));
    earlier.store.load();
    earlier.openDisk();
    earlier.store.sync();
    ASSERT_TRUE(spin([&] { return earlier.store.ver() == u"2" && !earlier.store.syncing(); }));
    QImage grey(64, 64, QImage::Format_ARGB32_Premultiplied);
    grey.fill(kKept);
    for (const QString& gid : earlier.store.order()) earlier.snap.store(gid, grey);
    ASSERT_TRUE(spin([&] { return !QDir(cache.filePath("gift-snaps")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(); }));
    // The files are written on the pool, each whole under its name at once.
    const qsizetype gifts = earlier.store.order().size();
    ASSERT_TRUE(spin([&] {
      qsizetype n = 0;
      for (QDirIterator it(cache.filePath("gift-snaps"), {"*.png"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++n;
      return n >= gifts;
    }));
  }
  // This run, with no web engine at all: the profile's tiles draw what was
  // kept, not blanks, once the frame that shows them has settled.
  startApp();
  registry.services.webView = {};
  show(people::ProfileSheet{});
  h->settle();
  firstFrameDone();
  vm->openProfile(me);
  ASSERT_TRUE(until([&] { return !h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("GiftTile"); }).empty(); }));
  ASSERT_TRUE(h->scrollTo(QStringLiteral("Подарить себе"), {195, 500}));
  const bool drawn = until(
      [&] {
        const auto m = tileMiddles();
        return !m.empty() && std::all_of(m.begin(), m.end(), [](const QColor& c) { return isKept(c, 90); });
      },
      3000);
  const QString dir = QStringLiteral(KELVO_TEST_OUT) + QStringLiteral("/gifts");
  QDir().mkpath(dir);
  h->png(dir + QStringLiteral("/restart-profile@2x.png"));
  EXPECT_TRUE(drawn) << "a tile shows neither its kept snapshot";
  for (const QColor& c : tileMiddles()) EXPECT_TRUE(isKept(c, 90)) << c.name().toStdString();
}

// Every start asks the service for the gift pack once its first frame is
// painted, with no web engine to ask for it: a new pack replaces the kept
// one (readable by the user alone) and what the pictures draw; the next
// start asks with that version and is told it is the same.
TEST_F(GiftRestart, EveryStartAsksForTheGiftPackOnce) {
  const QColor teaRose = QColor::fromRgbF(240 / 255.0f, 170 / 255.0f, 60 / 255.0f);
  const QString file = cache.filePath("giftpack.json");
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    const int before = packAsks();
    startApp();
    registry.services.webView = {};
    show(registry.screens.giftPictures.art(QStringLiteral("rose"), 100));
    h->settle();
    quiet();
    EXPECT_EQ(packAsks(), before) << "asked before the first frame";
    // The first start draws the shipped pack, the second the one kept.
    if (start == 1) EXPECT_NE(registry.screens.giftPictures.color("rose").rgb(), teaRose.rgb());
    else EXPECT_EQ(registry.screens.giftPictures.color("rose").rgb(), teaRose.rgb());
    firstFrameDone();
    ASSERT_TRUE(spin([&] { return packAsks() == before + 1; }));
    quiet();
    EXPECT_EQ(packAsks(), before + 1) << "asked more than once";
    QString asked;
    for (const auto& l : svc->log())
      if (l.path.startsWith(u"/api/public/gift-pack")) asked = l.path;
    EXPECT_EQ(asked, start == 1 ? QStringLiteral("/api/public/gift-pack?v=1") : QStringLiteral("/api/public/gift-pack?v=2"));
    EXPECT_EQ(registry.screens.giftPictures.color("rose").rgb(), teaRose.rgb());
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
}
