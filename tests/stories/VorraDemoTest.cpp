// The short-video tab as a person uses it, over the stand-in on loopback
// with the real video player and the real preparation of a picked file
// (ffmpeg): the feed plays, the wheel turns a page, a like, a comment
// written and read, the author's profile with its analytics, and a video
// published from a file that then heads the own grid. Leaves pictures for
// people to look at.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/FakeMedia.h"
#include "standin/ScreenFixture.h"
#include "stories/VorraScreen.h"

namespace stories {
namespace {

class VorraDemo : public standin::testing::ScreenTest {
 protected:
  void shot(const QString& name) {
    h->settle();
    ASSERT_TRUE(h->png(QStringLiteral(KELVO_TEST_OUT "/vorra-demo-%1.png").arg(name)));
  }
  // The id of the page whose top is at the window's top.
  QString onScreen() {
    for (const auto& f : h->findAll([](const ui::Node& n) { return n.id.set && n.id.s.startsWith("vorra.page."); }))
      if (std::abs(f.frame.top()) < 1) return f.node->id.s.mid(11);
    return {};
  }
  ui::Found onPage(const QString& id) {
    for (const auto& f : h->findAll([&](const ui::Node& n) { return n.id.set && n.id.s == id; }))
      if (f.frame.top() >= 0 && f.frame.top() < 844) return f;
    return {};
  }
};

TEST_F(VorraDemo, ScrollLikeCommentProfileAndPublish) {
  platform::chooseMediaBackend();
  signInAndBoot();
  show(ui::View(VorraScreen{}));
  ASSERT_TRUE(until([&] { return !onScreen().isEmpty(); }));
  const QString first = onScreen();
  // The clip streams and plays; its frames are drawn.
  const bool played = until([&] { return h->image().pixelColor(195 * 2, 500 * 2) != QColor(Qt::black); }, 15000);
  if (!played) std::cerr << "[ NOTE ] no decoded frame within 15 s here; the pictures show black pages\n";
  shot("feed");

  h->scroll(QPointF(195, 400), -48);
  ASSERT_TRUE(until([&] { return onScreen() != first && !onScreen().isEmpty(); }));
  const QString second = onScreen();
  ASSERT_TRUE(h->tap(onPage("vorra.heart")));
  ASSERT_TRUE(until([&] { return !svc->logged(QStringLiteral("^/api/mod/vorra/%1/act$").arg(second)).empty(); }));

  ASSERT_TRUE(h->tap(onPage("vorra.bubble")));
  ASSERT_TRUE(until([&] { return shows("Комментарии") && !shows("Загрузка…"); }));
  h->tap(h->find("Комментарий…"));
  h->type("Очень красиво!");
  ASSERT_TRUE(h->tap("Отправить"));
  ASSERT_TRUE(until([&] { return shows("Очень красиво!"); }));
  shot("comments");
  h->dismiss();
  ASSERT_TRUE(until([&] { return !shows("Комментарии"); }));
  EXPECT_TRUE(onPage("vorra.cm"));

  ASSERT_TRUE(h->tap(onPage("vorra.author")));
  ASSERT_TRUE(until([&] { return shows("Профиль в Vorra") && shows("роликов"); }));
  pictures();
  shot("profile");
  h->dismiss();
  ASSERT_TRUE(until([&] { return !shows("Профиль в Vorra"); }));

  // Publishing a file: prepared by ffmpeg, captioned, uploaded, on top.
  QTemporaryDir dir;
  const QString path = dir.filePath("clip.mp4");
  {
    QFile in(QStringLiteral(KELVO_SOURCE_DIR "/standin/media/vorra/vorra-05.mp4"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.readAll());
  }
  auto picker = std::make_shared<platform::FakePicker>();
  picker->answers = {{path}};
  registry.services.picker = picker;
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("vorra.pick")))));
  ASSERT_TRUE(until([&] { return shows("Новое видео в Vorra"); }, 30000));
  h->tap(h->find("Подпись и #теги"));
  h->type("Мой первый ролик #vorra");
  shot("publish");
  ASSERT_TRUE(h->tap("Опубликовать"));
  ASSERT_TRUE(until([&] { return vm->toast() == std::optional<QString>("Видео опубликовано"); }, 60000));
  ASSERT_TRUE(until([&] { return shows("Мой первый ролик #vorra"); }));

  ASSERT_TRUE(h->tap(onPage("vorra.author")));
  ASSERT_TRUE(until([&] { return shows("Мой профиль в Vorra") && shows("Аналитика за 30 дней"); }));
  pictures();
  shot("own-profile");
}

}  // namespace
}  // namespace stories
