// The window's desktop life: which window states are active, the tray that
// keeps the client running after the window is closed, and quitting where
// the desktop has no tray.
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTest>

#include "async/Testing.h"
#include "support/Loop.h"
#include "shell/App.h"
#include "shell/NotifShow.h"
#include "shell/ShellFixture.h"
#include "shell/MainShell.h"
#include "shell/Tray.h"
#include "ui/Ui.h"
#include "ui/Window.h"

using namespace shelltest;
using shell::DesktopLife;
using shell::Phase;
using shell::Scene;

namespace {

class Life : public ShellTest {
 protected:
  void TearDown() override {
    life.reset();
    scene.reset();
    w.reset();
    ShellTest::TearDown();
  }

  void start(bool tray) {
    w = std::make_unique<ui::Window>(ui::Text("Kelvo"));
    scene = std::make_unique<Scene>(*vm, [this](int) -> async::Task<bool> {
      ++fetched;
      co_return true;
    }, bus, shell::Notif::openName());
    DesktopLife::Opts o;
    o.trayAvailable = [tray] { return tray; };
    o.quit = [this] { ++quits; };
    life = std::make_unique<DesktopLife>(*w, *vm, *scene, o);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    async::drain();
  }
  // Runs the loop until the window system's answer to a step has come.
  bool waitUntil(const std::function<bool()>& done) { return testsupport::waitFor(done, 10'000); }

  async::ScopedVirtualClock vc;
  std::unique_ptr<ui::Window> w;
  std::unique_ptr<Scene> scene;
  std::unique_ptr<DesktopLife> life;
  int fetched = 0, quits = 0;
};

TEST_F(Life, AShownWindowIsActiveFocusedOrNot) {
  signedIn();
  start(false);
  EXPECT_EQ(scene->phase(), Phase::Active);
  EXPECT_TRUE(vm->visible);
  // The user works in another window beside it: the chat list keeps polling.
  QWindow other;
  other.resize(200, 200);
  other.show();
  other.requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == &other; }));
  EXPECT_FALSE(w->isActive());
  EXPECT_EQ(scene->phase(), Phase::Active);
  EXPECT_TRUE(vm->visible);

  w->showMinimized();
  EXPECT_TRUE(waitUntil([&] { return scene->phase() == Phase::Background; }));
  EXPECT_EQ(scene->phase(), Phase::Background);
  EXPECT_FALSE(vm->visible);
  EXPECT_TRUE(scene->refreshArmed());
  w->showNormal();
  EXPECT_TRUE(waitUntil([&] { return scene->phase() == Phase::Active; }));
  EXPECT_EQ(scene->phase(), Phase::Active);
  EXPECT_FALSE(scene->refreshArmed());
}

TEST_F(Life, ClosingWithATrayHidesThereAndNotificationsKeepComing) {
  signedIn();
  start(true);
  ASSERT_TRUE(life->hasTray());
  EXPECT_FALSE(w->close()) << "the window stays, hidden";
  EXPECT_TRUE(waitUntil([&] { return scene->phase() == Phase::Background; }));
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(scene->phase(), Phase::Background);
  EXPECT_EQ(fetched, 1) << "the fetch on leaving";
  vc->advance(60 * 1000);
  EXPECT_EQ(fetched, 2);
  vc->advance(60 * 1000);
  EXPECT_EQ(fetched, 3);

  // A click on the icon brings the window back.
  Q_EMIT life->tray()->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(waitUntil([&] { return scene->phase() == Phase::Active; }));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(scene->phase(), Phase::Active);

  // The menu: "Открыть" shows the window again, "Выйти" ends the process.
  const auto acts = life->menu()->actions();
  ASSERT_EQ(acts.size(), 2);
  EXPECT_EQ(acts[0]->text(), "Открыть");
  EXPECT_EQ(acts[1]->text(), "Выйти");
  EXPECT_EQ(life->tray()->contextMenu(), life->menu());
  w->close();
  EXPECT_TRUE(waitUntil([&] { return scene->phase() == Phase::Background; }));
  ASSERT_FALSE(w->isVisible());
  acts[0]->trigger();
  EXPECT_TRUE(waitUntil([&] { return scene->phase() == Phase::Active; }));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(quits, 0);
  acts[1]->trigger();
  EXPECT_EQ(quits, 1);
}

TEST_F(Life, ClosingWithoutATrayQuits) {
  signedIn();
  start(false);
  EXPECT_FALSE(life->hasTray());
  EXPECT_TRUE(w->close());
  EXPECT_EQ(quits, 1);
}

// Working in the background switched off in the settings: closing quits
// although there is a tray.
TEST_F(Life, ClosingQuitsWhenBackgroundWorkIsOff) {
  signedIn();
  prefs.setTrayOn(false);
  start(true);
  ASSERT_TRUE(life->hasTray());
  EXPECT_TRUE(w->close());
  EXPECT_EQ(quits, 1);
}

TEST_F(Life, TheTrayIconCountsTheChatsBadge) {
  signedIn();
  start(true);
  EXPECT_EQ(life->unread(), 0);
  core::DmThread a, b;
  a.peer.pub = "p1";
  a.unread = 3;
  b.peer.pub = "p2";
  b.unread = 4;
  vm->threads = QList<core::DmThread>{a, b};
  async::drain();
  EXPECT_EQ(life->unread(), shell::chatBadge(*vm));
  EXPECT_EQ(life->unread(), 7);
  vm->mutes = QSet<QString>{"d:p2"};
  async::drain();
  EXPECT_EQ(life->unread(), 3) << "a muted chat counts as the tab's badge counts it";

  // Look at it: the icon beside its menu as the desktop draws them.
  QDir().mkpath(KELVO_TEST_OUT);
  QMenu* m = life->menu();
  m->ensurePolished();
  m->adjustSize();
  const QPixmap menu = m->grab();
  const QImage icon = shell::trayImage(life->unread(), 64);
  QImage sheet(icon.width() + 16 + menu.width(), std::max(icon.height(), menu.height()), QImage::Format_ARGB32);
  sheet.fill(QColor(40, 40, 40));
  QPainter p(&sheet);
  p.drawImage(0, 0, icon);
  p.drawPixmap(icon.width() + 16, 0, menu);
  p.end();
  EXPECT_TRUE(sheet.save(QString(KELVO_TEST_OUT) + "/tray-menu.png"));
  EXPECT_TRUE(shell::trayImage(0, 64) != shell::trayImage(3, 64)) << "the count is drawn";
}

}  // namespace
