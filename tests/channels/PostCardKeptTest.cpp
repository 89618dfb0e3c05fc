// Post cards in a feed whose rows are kept as images: when a post changes
// (a reaction counted, a video done processing, a paid post bought), the
// frame shows the new card, the same as a feed painted afresh, and not the
// picture kept of the old one.
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

#include "async/Clock.h"
#include "channels/PostCard.h"
#include "channels/RowOf.h"
#include "shell/ShellFixture.h"
#include "ui/Frame.h"
#include "ui/Input.h"
#include "ui/Ui.h"
#include "support/Images.h"

namespace channels {
namespace {

using namespace ui;

constexpr Size kSize{390, 844};

using testimg::differing;

QJsonObject channelDoc() { return {{"id", "c1"}, {"name", "Новости"}, {"ver", true}, {"sub", true}, {"pay", true}}; }

// Three posts: reactions, a video, a paid post.
QList<QJsonObject> posts() {
  return {
      QJsonObject{{"id", 1}, {"ts", 1'760'000'000}, {"vw", 120}, {"text", "Итоги недели"},
                  {"rx", QJsonObject{{"👍", QJsonObject{{"n", 3}}}, {"🔥", QJsonObject{{"n", 1}}}}}},
      QJsonObject{{"id", 2}, {"ts", 1'760'000'100}, {"vw", 80}, {"text", "Видео со встречи"},
                  {"atts", QJsonArray{QJsonObject{{"id", "v1"}, {"t", "video"}, {"w", 640}, {"h", 360}, {"pr", 1}}}}},
      QJsonObject{{"id", 3}, {"ts", 1'760'000'200}, {"vw", 40}, {"text", "Только для своих"},
                  {"lock", QJsonObject{{"n", 1}, {"price", 25}}}},
  };
}

// As the channels tab builds its feed: a row is made from its post alone
// and kept while the post is the same.
View feed(const QList<QJsonObject>& ps) {
  return ScrollView(ScrollOpts{},
                    View(LazyVStack(LazyOpts{.spacing = 12, .estimate = 300}, ps,
                                    [](const QJsonObject& p) { return QString::number(p.value("id").toInt()); },
                                    [](const QJsonObject& p) -> View {
                                      return RowOf<QJsonObject>{p, [](const QJsonObject& post) -> View {
                                                                  return PostCard{.ch = channelDoc(), .p = post, .showHead = true};
                                                                }};
                                    }))
                        .padding(Insets{8, 14, 8, 14}))
      .frame({.width = kSize.w, .height = kSize.h})
      .background(Rectangle().fill(QColor(Qt::black)));
}

class PostCardKeptTest : public shelltest::ShellTest {
 protected:
  Env env() {
    Env e;
    e.setObject<core::AppVm>(vm.get());
    e.setObject<async::Bus>(&bus);
    registry.putInto(e);
    return e;
  }
  // A feed painted whole on a fresh tree: nothing kept from before.
  QImage fresh(const QList<QJsonObject>& ps, double scale) {
    Tree t(feed(ps), env());
    t.setSize(kSize);
    t.update();
    forgetKeptRows();
    QImage img(int(std::ceil(kSize.w * scale)), int(std::ceil(kSize.h * scale)), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::black);
    QPainter p(&img);
    t.paint(p, QRectF(0, 0, kSize.w, kSize.h), scale);
    return img;
  }
};

TEST_F(PostCardKeptTest, AChangedPostShowsAsPaintedAfreshNotAsItsKeptPicture) {
  async::ScopedVirtualClock vc;
  struct Step {
    const char* name;
    std::function<void(QList<QJsonObject>&)> change;
  };
  const Step steps[] = {
      {"a reaction counted",
       [](QList<QJsonObject>& ps) {
         ps[0]["rx"] = QJsonObject{{"👍", QJsonObject{{"n", 4}, {"me", true}}}, {"🔥", QJsonObject{{"n", 1}}}};
       }},
      {"the video processed",
       [](QList<QJsonObject>& ps) {
         ps[1]["atts"] = QJsonArray{QJsonObject{{"id", "v1"}, {"t", "video"}, {"w", 640}, {"h", 360}, {"th", true}}};
       }},
      {"the paid post bought",
       [](QList<QJsonObject>& ps) {
         ps[2].remove("lock");
         ps[2]["atts"] = QJsonArray{QJsonObject{{"id", "p9"}, {"t", "photo"}, {"w", 1280}, {"h", 853}}};
       }},
  };
  for (double scale : {2.0, 1.5}) {
    for (const Step& st : steps) {
      QList<QJsonObject> ps = posts();
      Tree tree(feed(ps), env());
      tree.setSize(kSize);
      FrameBuffer fb;
      // Painted, moved by a few whole pixels and back: the cards go into
      // images and are then copied.
      Input in(tree);
      for (double dy : {0.0, -10.0, 10.0}) {
        if (dy != 0) in.wheel({195, 400}, {0, dy});
        rowStats() = RowStats{.bytes = rowStats().bytes};
        tree.update();
        fb.paint(tree, scale, Qt::black);
      }
      EXPECT_GT(rowStats().copied, 0) << st.name << ": no card was kept";
      const QImage before = fb.image().copy();
      st.change(ps);
      tree.setRoot(feed(ps));
      tree.update();
      fb.paint(tree, scale, Qt::black);
      const QImage want = fresh(ps, scale);
      EXPECT_GT(differing(want, before), 0) << st.name << ": the change shows nothing";
      EXPECT_EQ(differing(fb.image(), want), 0) << st.name << " at " << scale;
    }
  }
}

}  // namespace
}  // namespace channels
