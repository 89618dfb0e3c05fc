// The stories document: how groups and items are read, where a group starts,
// how long a story shows, the own group's place, the paths of a story and
// its media, and the viewer's walk through the groups by clock and by steps.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cstdlib>

#include "stories/StoryDoc.h"
#include "stories/StoryViewer.h"
#include "support/Screen.h"
#include "ui/Harness.h"
#include "ui/Ui.h"

namespace stories {
namespace {

core::Rec item(const QString& id, bool seen = false, QJsonObject att = {}) {
  QJsonObject o{{"id", id}, {"seen", seen}};
  if (!att.isEmpty()) o.insert("att", att);
  return o;
}

core::Rec group(const QString& key, QList<core::Rec> items, QJsonObject extra = {}) {
  QJsonArray a;
  for (const auto& i : items) a.append(i.raw());
  extra.insert("key", key);
  extra.insert("items", a);
  return extra;
}

TEST(StoryDoc, AGroupStartsAtItsFirstUnseenStory) {
  struct Case {
    const char* what;
    QList<bool> seen;
    int start;
  };
  const Case cases[] = {
      {"the first two seen", {true, true, false, false}, 2},
      {"all seen starts over", {true, true}, 0},
      {"none seen", {false, true}, 0},
      {"no items", {}, 0},
  };
  for (const auto& c : cases) {
    QList<core::Rec> items;
    for (int i = 0; i < c.seen.size(); ++i) items << item(QString::number(i), c.seen[i]);
    EXPECT_EQ(firstUnseen(group("k", items)), c.start) << c.what;
  }
  // "seen" read leniently: "1" and 1 are seen, "yes" is not.
  QJsonArray odd{QJsonObject{{"seen", "1"}}, QJsonObject{{"seen", 1}}, QJsonObject{{"seen", "yes"}}};
  EXPECT_EQ(firstUnseen(core::Rec(QJsonObject{{"items", odd}})), 2);
}

TEST(StoryDoc, APictureShowsSixSecondsAVideoItsLengthWithinFiveToSixty) {
  struct Case {
    QJsonObject att;
    double secs;
  };
  const Case cases[] = {
      {{}, 6},
      {{{"t", "photo"}, {"dur", 30}}, 6},
      {{{"t", "video"}, {"dur", 3}}, 5},
      {{{"t", "video"}, {"dur", 45}}, 45},
      {{{"t", "video"}, {"dur", 300}}, 60},
      {{{"t", "video"}, {"dur", "12"}}, 12},
      {{{"t", "video"}}, 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(itemSeconds(item("a", false, c.att)), c.secs) << QJsonDocument(c.att).toJson().constData();
  EXPECT_EQ(itemSeconds(core::Rec(QJsonObject{{"att", "video"}})), 6);  // media that is no record
}

TEST(StoryDoc, TheOwnGroupIsTakenOutWhereverItStandsAndTheOthersKeepTheirOrder) {
  const QList<core::Rec> gs{group("a", {}), group("me", {}, {{"mine", true}}), group("b", {}),
                            group("me2", {}, {{"mine", "true"}}), group("c", {}, {{"cmine", true}})};
  const Split s = split(gs);
  ASSERT_TRUE(s.own);
  EXPECT_EQ(keyOf(*s.own), "me");
  QStringList others;
  for (const auto& g : s.others) others << keyOf(g);
  EXPECT_EQ(others, (QStringList{"a", "b", "c"}));  // the second "mine" group is no one's
  EXPECT_FALSE(split({group("a", {})}).own);
  EXPECT_TRUE(ownedBy(gs[4]));
  EXPECT_FALSE(ownedBy(gs[0]));
}

TEST(StoryDoc, KeysAreFoundAtTheirFirstPlaceAndNumbersReadAsText) {
  const QList<core::Rec> gs{core::Rec(QJsonObject{{"key", 5}}), group("x", {}), group("x", {}), core::Rec(), core::Rec()};
  EXPECT_EQ(indexOfKey(gs, "5"), 0);
  EXPECT_EQ(indexOfKey(gs, "x"), 1);
  EXPECT_EQ(indexOfKey(gs, ""), 3);  // two groups without a key: the first
  EXPECT_EQ(indexOfKey(gs, "y"), -1);
}

TEST(StoryDoc, IdsAreEncodedInEveryPathAndIdsThatNameNothingGiveNoPath) {
  EXPECT_EQ(stPath("s1", "view"), "/api/mod/st/s1/view");
  EXPECT_EQ(stPath("a/b?c", "act"), "/api/mod/st/a%2Fb%3Fc/act");
  EXPECT_EQ(stPath("ид", "views"), "/api/mod/st/%D0%B8%D0%B4/views");
  EXPECT_EQ(attPath("a 1", true), "/api/mod/att/a%201/th");
  EXPECT_EQ(attPath("a-1._~"), "/api/mod/att/a-1._~");
  for (const char* bad : {"", ".", ".."}) {
    EXPECT_TRUE(stPath(bad, "view").isEmpty()) << bad;
    EXPECT_TRUE(attPath(bad).isEmpty()) << bad;
  }
  EXPECT_EQ(enc(u"a b&c=д-._~"), "a%20b%26c%3D%D0%B4-._~");
}

TEST(StoryDoc, TheRingGradientRunsFromOrangeBackToOrange) {
  const auto& g = shell::ringGrad();
  ASSERT_EQ(g.stops.size(), 5);
  EXPECT_EQ(g.stops.front().second, QColor(0xFF, 0x9F, 0x0A));
  EXPECT_EQ(g.stops.back().second, QColor(0xFF, 0x9F, 0x0A));
  EXPECT_EQ(g.stops[2].second, QColor(0xBF, 0x5A, 0xF2));
  EXPECT_EQ(shell::seenRing(), QColor(0x48, 0x48, 0x4A));
}

// A ring is laid down from a raster drawn once: over a backdrop, at either
// scale and on whole or half points, it must look as the circle's own border
// stroke does (antialiased edges may round a level apart), and the copy put
// back once it is kept must be the first drawing's pixels.
TEST(StoryDoc, ARingLooksLikeTheCirclesBorderStroke) {
  struct Case {
    bool unseen;
    double size, scale, at;
  };
  const Case cases[] = {{true, 64, 2, 6}, {false, 64, 2, 6}, {true, 50, 1, 6.5}, {false, 64, 1, 6.5}, {true, 64, 2, 6.25}};
  auto shot = [](ui::View ring, const Case& k) {
    using namespace ui;
    View v = ZStack(align::topLeading, {Rectangle().fill(LinearGradient{.stops = {{0, QColor(20, 30, 90)}, {1, QColor(200, 120, 40)}}}),
                                        std::move(ring).offset(k.at, k.at)});
    Harness h(v, testsupport::window({{90, 90}, k.scale}));
    return h.image();
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(QStringLiteral("unseen %1 size %2 scale %3 at %4").arg(k.unseen).arg(k.size).arg(k.scale).arg(k.at).toStdString());
    const ui::View plain = k.unseen ? ui::Circle().strokeBorder(shell::ringGrad(), 2.5) : ui::Circle().strokeBorder(shell::seenRing(), 2);
    const QImage want = shot(std::move(plain).frame(k.size, k.size), k);
    const QImage first = shot(shell::StoryRing{k.unseen, k.size, ui::EmptyView()}, k);
    shot(shell::StoryRing{k.unseen, k.size, ui::EmptyView()}, k);  // asked again: kept from here on
    const QImage again = shot(shell::StoryRing{k.unseen, k.size, ui::EmptyView()}, k);
    ASSERT_EQ(first.size(), want.size());
    EXPECT_EQ(again, first);
    int worst = 0;
    for (int y = 0; y < want.height(); ++y)
      for (int x = 0; x < want.width(); ++x) {
        const QRgb a = want.pixel(x, y), b = first.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                          std::abs(qAlpha(a) - qAlpha(b))});
      }
    EXPECT_LE(worst, 1);
  }
}

// ---- the walk

class WalkTest : public ::testing::Test {
 protected:
  Walk w;
  void SetUp() override {
    w.groups = {group("a", {item("a1", true), item("a2", true), item("a3")}),
                group("b", {item("b1", true), item("b2")}),
                group("c", {item("c1", false, {{"t", "video"}, {"dur", 3}})})};
  }
  QString at() const { return w.curId(); }
};

TEST_F(WalkTest, ForwardGoesIntoTheNextGroupAtItsFirstUnseenBackIntoThePreviousAtItsFirst) {
  w.begin(0);
  EXPECT_EQ(at(), "a3");
  ASSERT_TRUE(w.next());
  EXPECT_EQ(at(), "b2");
  w.prev();
  EXPECT_EQ(at(), "b1");
  w.prev();
  EXPECT_EQ(at(), "a1");  // the previous group's first story, not its last
  w.prev();
  EXPECT_EQ(at(), "a1");  // the very first starts over
  EXPECT_EQ(w.prog, 0);
}

TEST_F(WalkTest, TheClockFillsTheBarAndStepsAtTheEndThenEndsOnceAfterTheLastStory) {
  w.begin(2);  // a three-second video shows five seconds
  int ticks = 0;
  bool end = false;
  while (!end && ticks < 1000) {
    end = w.tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 100);
  EXPECT_TRUE(w.ended);
  // Once ended, no tick or step asks to close again.
  EXPECT_FALSE(w.tick());
  EXPECT_FALSE(w.next());

  w.begin(0);
  for (int i = 0; i < 119; ++i) w.tick();  // a picture: six seconds
  EXPECT_EQ(at(), "a3");
  w.tick();
  EXPECT_EQ(at(), "b2");
  EXPECT_FALSE(w.ended);
  for (int i = 0; i < 60; ++i) w.tick();
  EXPECT_NEAR(w.prog, 0.5, 1e-9);
  EXPECT_EQ(w.bar(0), 1);
  EXPECT_EQ(w.bar(1), w.prog);
}

TEST_F(WalkTest, AStartOutsideTheListShowsNothingAndTheClockStandsStill) {
  w.begin(7);
  EXPECT_EQ(w.count(), 0);
  EXPECT_TRUE(w.cur().isEmpty());
  EXPECT_FALSE(w.tick());
  EXPECT_EQ(w.prog, 0);
  w.setItem("seen", true);  // nothing to mark
  EXPECT_EQ(w.groups.size(), 3);
}

TEST_F(WalkTest, MarksGoIntoTheViewersOwnCopyOfTheCurrentStoryOnly) {
  w.begin(1);
  w.setItem("lk", true);
  EXPECT_TRUE(w.cur().bool_(u"lk"));
  w.prev();
  EXPECT_FALSE(w.cur().bool_(u"lk"));
}

}  // namespace
}  // namespace stories
