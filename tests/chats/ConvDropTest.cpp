// Files dragged from the desktop onto an open conversation, through the real
// window: photos and videos are taken by the attachment button's rules and
// sent to that conversation; anything else is told as not taken there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include "../shell/ShellFixture.h"
#include "async/Executor.h"
#include "chats/ConvScreen.h"
#include "ui/Window.h"

namespace {

class ConvDrop : public shelltest::ShellTest {
 protected:
  QTemporaryDir dir;
  std::unique_ptr<ui::Window> win;

  void SetUp() override {
    ShellTest::SetUp();
    signedIn();
  }
  void TearDown() override {
    win.reset();
    ShellTest::TearDown();
  }
  void show(const core::Conv& c, bool botPartner = false) {
    if (botPartner) {
      core::Peer p;
      p.pub = c.id;
      p.name = QStringLiteral("Бот");
      p.bot = true;
      vm->st(c)->peer = p;
    }
    vm->cur = c;
    ui::Env env;
    env.setObject<core::AppVm>(vm.get());
    win = std::make_unique<ui::Window>(ui::View(chats::ConvScreen{c, vm->st(c)}), env);
    win->resize(390, 844);
    win->show();
    QCoreApplication::processEvents();
  }
  QString file(const QString& name, bool picture) {
    const QString p = dir.filePath(name);
    if (picture) {
      QImage img(40, 30, QImage::Format_RGB32);
      img.fill(Qt::blue);
      EXPECT_TRUE(img.save(p, "PNG"));
    } else {
      QFile f(p);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("plain text");
    }
    return p;
  }
  // Drags the files over the middle of the window; whether the window took
  // the drag, and then the drop.
  std::pair<bool, bool> drop(const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    const QPointF at(195, 400);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(win.get(), &enter);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(win.get(), &dropped);
    // Preparing runs on the pool; the send comes back to this thread.
    ui::settleThreadPool();
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      async::drain();
    }
    return {enter.isAccepted(), dropped.isAccepted()};
  }
  int uploads() {
    int n = 0;
    for (const auto& q : fake->requests())
      if (q.url.path() == "/api/mod/att") ++n;
    return n;
  }
};

TEST_F(ConvDrop, PhotosAndVideosOnlyAtMostTen) {
  struct Case {
    const char* name;
    int pictures;
    bool text;
    int sent;
    bool told;  // "Подойдут только фото и видео"
  } cases[] = {
      {"one photo", 1, false, 1, false},
      {"a photo and a text file", 1, true, 1, true},
      {"a text file alone", 0, true, 0, true},
      {"twelve photos", 12, false, 10, false},
  };
  for (const auto& c : cases) {
    show(core::Conv::dm(QStringLiteral("aN8xK2pQr5Lm")));
    fake->clear();
    vm->toast = std::nullopt;
    QStringList paths;
    for (int i = 0; i < c.pictures; ++i) paths << file(QStringLiteral("p%1.png").arg(i), true);
    if (c.text) paths << file(QStringLiteral("notes.txt"), false);
    // Every file is taken in, so that a wrong one is told, not ignored.
    const auto [dragOk, dropOk] = drop(paths);
    EXPECT_TRUE(dragOk) << c.name;
    EXPECT_TRUE(dropOk) << c.name;
    EXPECT_EQ(uploads(), c.sent) << c.name;
    if (c.told)
      EXPECT_EQ(vm->toast(), std::optional<QString>("Подойдут только фото и видео")) << c.name;
    else
      EXPECT_EQ(vm->toast(), std::nullopt) << c.name;
    win.reset();
  }
}

// A bot chat has no attachment button, so nothing can be dropped on it.
TEST_F(ConvDrop, BotChatsTakeNothing) {
  show(core::Conv::dm(QStringLiteral("bW4eR7tY0uIo")), true);
  fake->clear();
  const auto [dragOk, dropOk] = drop({file(QStringLiteral("p.png"), true)});
  EXPECT_FALSE(dragOk);
  EXPECT_FALSE(dropOk);
  EXPECT_EQ(uploads(), 0);
}

}  // namespace
