// The mini bar, the full-screen player, the queue and equaliser sheets and
// the backgrounds that move with the music.
#include <gtest/gtest.h>

#include <map>

#include "music/MBackdrop.h"
#include "music/MSheets.h"
#include "music/MusicOverlay.h"
#include "music/ViewsFixture.h"
#include "shell/Root.h"
#include "support/Images.h"
#include "ui/Frame.h"

namespace {

using musictest::ViewsTest;

QList<music::MTrack> five() {
  QList<music::MTrack> q;
  for (int i = 0; i < 5; ++i) {
    music::MTrack t(QJsonObject{{"id", "q" + QString::number(i)},
                                {"title", "Трек " + QString::number(i)},
                                {"artist", "Исполнитель"},
                                {"dur", 180},
                                {"key", "ak"}});
    q << t;
  }
  return q;
}

class Overlay : public ViewsTest {
 protected:
  void mountOverlay(double scale = 2) { mountAt(ui::View(music::MusicOverlay{}), scale); }
  std::vector<ui::Found> bars() { return named("MMiniBar"); }
  // A conversation is open: the mini bar under the full player goes.
  void hideBar() {
    core::Conv cv;
    cv.t = 'd';
    cv.id = "p1";
    vm->cur = cv;
    h->settle();
    h->advance(500);
  }
  bool barShown() {
    auto f = h->find("Трек 0");
    return f && f.visible;
  }
};

TEST(MusicPieces, NamesSizeGainsAndFractions) {
  EXPECT_EQ(music::MFullPlayer::namesSize({"Одиннадцать"}), 96);  // 11 letters
  EXPECT_EQ(music::MFullPlayer::namesSize({"Сойка", "Лиса"}), 72);  // 5 + 4 + 3
  EXPECT_EQ(music::MFullPlayer::namesSize({"Двадцать два символа!!"}), 72);
  EXPECT_EQ(music::MFullPlayer::namesSize({"Двадцать три символа!!!"}), 52);

  struct G {
    float g;
    const char* text;
  };
  for (const G& c : {G{7, "+7"}, G{3.5f, "+3,5"}, G{-2, "-2"}, G{0, "0"}, G{-0.5f, "-0,5"}, G{12, "+12"}})
    EXPECT_EQ(music::MEqBand::gainText(c.g), QString::fromUtf8(c.text)) << c.g;
  EXPECT_EQ(music::MEqBand::gainAt(11, 168), 12);
  EXPECT_EQ(music::MEqBand::gainAt(0, 168), 12);
  EXPECT_EQ(music::MEqBand::gainAt(84, 168), 0);
  EXPECT_EQ(music::MEqBand::gainAt(157, 168), -12);
  EXPECT_EQ(music::MEqBand::gainAt(400, 168), -12);
  EXPECT_EQ(music::MEqBand::gainAt(11 + 146 * 0.3, 168), 5);  // 4.8 to the half
  EXPECT_EQ(music::MEqBand::gainAt(11 + 146 * 0.4, 168), 2.5f);  // 2.4 to the half

  EXPECT_EQ(music::fractionAt(-5, 100), 0);
  EXPECT_EQ(music::fractionAt(50, 100), 0.5);
  EXPECT_EQ(music::fractionAt(500, 100), 1);
  EXPECT_EQ(music::fractionAt(0.3, 0), 0.3);
}

TEST(MusicPieces, BeatPulse) {
  music::MBeat beat;
  EXPECT_EQ(music::beatPulse(false, &beat, 1, 100), 0);
  // Not fed lately: the idle pulse, between 0 and 0.6.
  for (double t : {0.0, 0.1, 0.2, 0.3}) {
    const double f = music::beatPulse(true, &beat, t, 100);
    EXPECT_GE(f, 0);
    EXPECT_LE(f, 0.6);
  }
  EXPECT_NEAR(music::beatPulse(true, &beat, 0.25 / 2.05, 100), 0.6, 1e-9);
  EXPECT_NEAR(music::beatPulse(true, nullptr, 0.75 / 2.05, 100), 0, 1e-9);
}

TEST_F(Overlay, TheMiniBarFollowsThePlayer) {
  mountOverlay();
  EXPECT_FALSE(barShown());
  mp->play(five(), 0, "wave", "Моя волна");
  h->settle();
  h->advance(300);
  EXPECT_TRUE(barShown());
  EXPECT_EQ(mp->vm(), vm.get());
  h->png(png("minibar-scale2"));

  // A conversation hides it; the music goes on.
  core::Conv cv;
  cv.t = 'd';
  cv.id = "p1";
  vm->cur = cv;
  h->settle();
  h->advance(300);
  EXPECT_FALSE(barShown());
  EXPECT_TRUE(mp->isPlaying());
  vm->cur = std::nullopt;
  h->settle();
  h->advance(300);
  EXPECT_TRUE(barShown());

  // Space plays and pauses.
  h->key(Qt::Key_Space);
  h->settle();
  EXPECT_FALSE(mp->isPlaying());
  h->key(Qt::Key_Space);
  h->settle();
  EXPECT_TRUE(mp->isPlaying());

  // The next button, then a tap on the bar opens the full player.
  mp->next(true);
  h->settle();
  EXPECT_EQ(mp->index(), 1);
  ASSERT_TRUE(h->tap("Трек 1"));
  h->settle();
  EXPECT_TRUE(mp->showFull());
}

// The full player covers the window at once: the mini bar under it is not
// kept painting unseen, and it is back in place, without sliding in, as soon
// as the player closes.
TEST_F(Overlay, TheMiniBarStepsAsideUnderTheFullPlayer) {
  mountOverlay();
  mp->play(five(), 0, "wave", "Моя волна");
  h->settle();
  h->advance(300);
  ASSERT_EQ(bars().size(), 1u);
  const QRectF before = h->find("Трек 0").frame;
  mp->showFull = true;
  h->settle();
  h->advance(300);
  EXPECT_TRUE(bars().empty());
  h->advance(1000);  // the clock ticks under the cover
  EXPECT_TRUE(bars().empty());
  h->dismiss();
  h->settle();
  ASSERT_EQ(bars().size(), 1u);
  EXPECT_TRUE(barShown());
  EXPECT_EQ(h->find("Трек 0").frame, before);
  EXPECT_FALSE(h->dumpTree().contains("presence="));
}

TEST_F(Overlay, ASidewaysSwipeStopsTheMusicPastItsMark) {
  mountOverlay();
  mp->play(five(), 0, "wave", "Моя волна");
  h->settle();
  h->advance(300);
  auto bar = h->find("Трек 0");
  ASSERT_TRUE(bar);
  const QPointF at = bar.frame.center();
  h->drag(at, at + QPointF(119, 0), 300);
  h->settle();
  h->advance(600);
  EXPECT_TRUE(mp->current().has_value());
  h->drag(at, at + QPointF(-121, 0), 300);
  h->settle();
  h->advance(600);
  EXPECT_FALSE(mp->current().has_value());
  EXPECT_FALSE(barShown());
}

TEST_F(Overlay, TheFullPlayerShowsTheLabelAndClosesBySwipeOrEsc) {
  mountOverlay();
  QList<music::MTrack> q = five();
  q[0].artists = {"Сойка", "Лиса"};
  mp->play(q, 0, "x", QString());
  mp->showFull = true;
  h->settle();
  EXPECT_TRUE(shows("Музыка"));  // no label
  EXPECT_TRUE(shows("Сойка"));
  EXPECT_TRUE(shows("Лиса"));
  h->advance(800);  // the cover has slid in
  h->png(png("full-player-scale2"));
  h->dismiss();
  h->settle();
  EXPECT_FALSE(mp->showFull());

  mp->play(q, 1, "wave", "Моя волна");
  mp->showFull = true;
  h->settle();
  EXPECT_TRUE(shows("Моя волна"));
  // Down 120 with little sideways does not close; 121 does; 121 with 100 sideways does not.
  h->drag({100, 300}, {100, 420}, 200);
  h->settle();
  EXPECT_TRUE(mp->showFull());
  h->drag({100, 300}, {200, 421}, 200);
  h->settle();
  EXPECT_TRUE(mp->showFull());
  h->drag({100, 300}, {199, 421}, 200);
  h->settle();
  EXPECT_FALSE(mp->showFull());
}

TEST_F(Overlay, TheFullPlayerLeadsToTheArtist) {
  mountOverlay();
  mp->play(five(), 0, "wave", "Моя волна");
  mp->showFull = true;
  h->settle();
  hideBar();
  auto icons = named("MIc");
  ui::Found more;
  for (const auto& f : icons)
    if (f.frame.top() < 200 && (!more || f.frame.center().x() > more.frame.center().x())) more = f;
  ASSERT_TRUE(more);
  h->tap(more.frame.center());  // the menu button opens the track's sheet
  h->settle();
  h->advance(500);
  // At half the window's height, as from the music tab: its first action
  // sits below the middle.
  const ui::Found artist = h->find("К исполнителю");
  ASSERT_TRUE(artist);
  EXPECT_GT(artist.frame.top(), 844 / 2);
  h->png(png("full-player-track-sheet-scale2"));
  ASSERT_TRUE(h->tap("К исполнителю"));
  h->settle();
  EXPECT_EQ(mp->openArtistKey(), std::optional<QString>("ak"));
  EXPECT_EQ(vm->tab(), 4);
  EXPECT_FALSE(mp->showFull());
}

TEST_F(Overlay, TheQueueSheetListsWhatComesAndJumps) {
  mp->play(five(), 2, "x", QString());
  mountAt(ui::View(music::MQueueSheet{}));
  EXPECT_TRUE(shows("Очередь"));
  EXPECT_FALSE(h->find("Трек 1"));
  EXPECT_TRUE(h->find("Трек 4"));
  h->png(png("queue-sheet-scale2"));
  // The second row is entry 3.
  auto rows = named("MRow");
  ASSERT_EQ(rows.size(), 3u);
  // A key that only moves the choice builds the sheet again: its rows stay
  // the ones built before.
  auto builds = [&] {
    std::vector<unsigned> gens;
    for (const ui::Found& f : named("MRow")) gens.push_back(f.node->gen);
    return gens;
  };
  const auto before = builds();
  h->key(Qt::Key_Down);
  h->settle();
  EXPECT_EQ(builds(), before);
  h->tap(rows[1].frame.center());
  h->settle();
  EXPECT_EQ(mp->index(), 3);
  EXPECT_FALSE(h->find("Трек 2"));  // the list now starts at the new track
}

TEST_F(Overlay, TheQueueSheetReordersByDragMenuAndKeys) {
  mp->play(five(), 1, "x", "Альбом");
  mountAt(ui::View(music::MQueueSheet{}));
  auto order = [&] {
    QStringList ids;
    for (const auto& t : mp->queue()) ids << t.id;
    return ids.join(' ');
  };
  const auto rowAt = [&](int k) { return named("MRow").at(k).frame.center(); };
  const double rh = music::MQueueSheet::kRowH;

  // A coming row dragged up by a row and a half lands two rows higher, but
  // never above the current track.
  h->drag(rowAt(3), rowAt(3) - QPointF(0, 1.6 * rh));
  h->settle();
  EXPECT_EQ(order(), "q0 q1 q4 q2 q3");
  EXPECT_EQ(mp->current()->id, "q1");
  h->drag(rowAt(2), rowAt(2) - QPointF(0, 5 * rh));
  h->settle();
  EXPECT_EQ(order(), "q0 q1 q2 q4 q3");
  // The current row does not move.
  h->drag(rowAt(0), rowAt(0) + QPointF(0, 2 * rh));
  h->settle();
  EXPECT_EQ(order(), "q0 q1 q2 q4 q3");
  EXPECT_EQ(out->loads.size(), 1u);

  // The right click menu moves and removes.
  ASSERT_TRUE(h->rightClick(rowAt(3)));
  h->settle();
  ASSERT_TRUE(h->tap("Поднять выше"));
  h->settle();
  EXPECT_EQ(order(), "q0 q1 q2 q3 q4");
  ASSERT_TRUE(h->rightClick(rowAt(1)));
  h->settle();
  ASSERT_TRUE(h->tap("Убрать из очереди"));
  h->settle();
  EXPECT_EQ(order(), "q0 q1 q3 q4");
  EXPECT_FALSE(h->find("Трек 2"));

  // Keys: the arrows choose, Alt moves, Delete removes, Enter plays.
  h->key(Qt::Key_Down);  // the current row
  h->key(Qt::Key_Down);  // q3
  h->key(Qt::Key_Down, Qt::AltModifier);
  h->settle();
  EXPECT_EQ(order(), "q0 q1 q4 q3");
  h->key(Qt::Key_Up, Qt::AltModifier);
  h->key(Qt::Key_Up, Qt::AltModifier);  // not above the current track
  h->settle();
  EXPECT_EQ(order(), "q0 q1 q3 q4");
  h->key(Qt::Key_Delete);
  h->settle();
  EXPECT_EQ(order(), "q0 q1 q4");
  h->png(png("queue-sheet-keys-scale2"));
  h->key(Qt::Key_Return);
  h->settle();
  EXPECT_EQ(mp->current()->id, "q4");
}

TEST(MusicPieces, AQueueDragLandsAmongTheComingRows) {
  EXPECT_EQ(music::MQueueSheet::dropTarget(4, -1000, 0, 5), 1);
  EXPECT_EQ(music::MQueueSheet::dropTarget(1, 1000, 0, 5), 4);
  EXPECT_EQ(music::MQueueSheet::dropTarget(2, 0.4 * music::MQueueSheet::kRowH, 0, 5), 2);
  EXPECT_EQ(music::MQueueSheet::dropTarget(2, std::nan(""), 0, 5), 2);
  EXPECT_EQ(music::MQueueSheet::dropTarget(0, 0, -1, 1), 0);
}

class EqSheet : public ViewsTest {};

TEST_F(EqSheet, PresetsSlidersAndResetWriteTheStoredValues) {
  mountAt(ui::View(music::MEqSheet{}));
  EXPECT_TRUE(shows("Эквалайзер"));
  EXPECT_TRUE(shows("Плоский"));
  EXPECT_TRUE(shows("3,6к"));
  h->png(png("eq-sheet-scale2"));

  ASSERT_TRUE(h->tap("Рок"));
  h->settle();
  EXPECT_EQ(eq.preset(), "rock");
  EXPECT_EQ(eq.gains()[0], 5);
  EXPECT_EQ(settings.value("eq_p").toString(), "rock");
  EXPECT_TRUE(shows("+5"));

  // Off: the bands dim; a band's tap switches it back on and marks "custom".
  eq.setOn(false);
  h->settle();
  ASSERT_FALSE(eq.on());
  auto bands = named("MEqBand");
  ASSERT_EQ(bands.size(), 5u);
  const QRectF b0 = bands[0].frame;
  // The slider area sits between the gain text and the label; its middle is 0 dB.
  const QPointF top(b0.center().x(), b0.top() + 30);  // above the knob's margin: +12
  h->tap(top);
  h->settle();
  EXPECT_TRUE(eq.on());
  EXPECT_EQ(eq.preset(), "custom");
  EXPECT_EQ(eq.gains()[0], 12);
  EXPECT_TRUE(shows("+12"));

  // A drag down past the bottom reaches -12.
  h->drag(top, top + QPointF(0, 300), 200);
  h->settle();
  EXPECT_EQ(eq.gains()[0], -12);
  EXPECT_FALSE(settings.value("eq_g").isNull());

  ASSERT_TRUE(h->tap("Сбросить"));
  h->settle();
  EXPECT_EQ(eq.preset(), "flat");
  EXPECT_EQ(eq.gains(), (std::array<float, 5>{0, 0, 0, 0, 0}));
  EXPECT_TRUE(eq.on());
}

TEST_F(EqSheet, PicturesAtScaleOne) {
  mountAt(ui::View(music::MEqSheet{}), 1);
  h->png(png("eq-sheet-scale1"));
  mountAt(ui::View(music::MusicOverlay{}), 1);
  mp->play(five(), 0, "wave", "Моя волна");
  h->settle();
  h->advance(300);
  h->png(png("minibar-scale1"));
  mp->showFull = true;
  h->settle();
  h->advance(800);
  h->png(png("full-player-scale1"));
  EXPECT_TRUE(shows("Моя волна"));
}

TEST_F(Overlay, NothingAnimatesWhilePausedOrHidden) {
  vm->visible = true;
  mountOverlay();
  mp->play(five(), 0, "wave", "Моя волна");
  mp->showFull = true;
  h->settle();
  h->advance(500);
  mp->toggle();  // paused
  h->settle();
  h->advance(3000);
  const QString still = h->dumpTree();
  h->advance(1000);
  EXPECT_EQ(h->dumpTree(), still);
  // Playing but hidden: the aurora and the cover stand still too.
  mp->toggle();
  vm->visible = false;
  h->settle();
  h->advance(3000);
  auto moving = [this] {
    QStringList out;
    for (const QString& line : h->dumpTree().split('\n'))
      if (line.contains("ScaleEffect") || line.contains("Canvas")) out << line;
    return out.join('\n');
  };
  const QString hidden = moving();
  h->advance(1000);
  EXPECT_EQ(moving(), hidden);
}

}  // namespace

// The full player's button row answers clicks, with the mini bar still
// mounted beneath it as it is in the window.
TEST_F(Overlay, TheFullPlayersButtonRowOpensItsSheets) {
  mountOverlay();
  mp->play(five(), 0, "x", QString());  // no label: the queue sheet is titled "Очередь"
  mp->showFull = true;
  h->settle();
  h->advance(800);
  // The row is the five icons on one line; the queue is the last.
  std::map<int, std::vector<ui::Found>> lines;
  for (const auto& f : named("MIc")) lines[int(std::lround(f.frame.center().y()))].push_back(f);
  std::vector<ui::Found> row;
  for (auto& [y, icons] : lines)
    if (icons.size() == 5) row = icons;
  ASSERT_EQ(row.size(), 5u);
  std::sort(row.begin(), row.end(), [](const ui::Found& a, const ui::Found& b) { return a.frame.x() < b.frame.x(); });
  h->tap(row[2].frame.center());  // next
  h->settle();
  EXPECT_EQ(mp->index(), 1);
  h->tap(row[4].frame.center());
  h->settle();
  h->advance(600);
  h->settle();
  EXPECT_TRUE(shows("Очередь"));
  h->dismiss();
  h->settle();
  h->advance(600);
  h->tap(row[3].frame.center());
  h->settle();
  h->advance(600);
  h->settle();
  EXPECT_TRUE(shows("Эквалайзер"));
}

namespace {

// The full player by keyboard and wheel: the arrows seek 5 s and step the
// volume, a wheel notch over a bar does the same, the media keys play,
// pause and skip.
TEST_F(Overlay, TheFullPlayerFollowsTheKeyboardAndTheWheel) {
  mountOverlay(1);
  mp->play(five(), 0, "wave", "Моя волна");
  mp->showFull = true;
  h->settle();
  h->advance(800);
  mp->clock.duration = 180;
  mp->clock.elapsed = 60;
  h->settle();
  struct Row {
    int key;
    double at;  // where the player seeks to
  };
  for (const Row& r : {Row{Qt::Key_Left, 55}, Row{Qt::Key_Left, 50}, Row{Qt::Key_Right, 55}}) {
    EXPECT_TRUE(h->key(r.key));
    ASSERT_FALSE(out->seeks.empty());
    EXPECT_DOUBLE_EQ(out->seeks.back(), r.at) << r.key;
  }
  vol->set(0.5f);
  h->settle();
  EXPECT_TRUE(h->key(Qt::Key_Up));
  EXPECT_FLOAT_EQ(vol->v(), 0.55f);
  EXPECT_TRUE(h->key(Qt::Key_Down));
  EXPECT_TRUE(h->key(Qt::Key_Down));
  EXPECT_FLOAT_EQ(vol->v(), 0.45f);

  // A notch up over the seek bar goes on 5 s; down over the volume bar lowers it a step.
  const QRectF seek = h->findId("seek").frame;
  ASSERT_FALSE(seek.isEmpty());
  h->scroll(QPointF(seek.center().x(), seek.top() + 11), 48);
  EXPECT_DOUBLE_EQ(out->seeks.back(), 60);
  auto bar = named("MVolumeBar");
  ASSERT_EQ(bar.size(), 1u);
  h->scroll(bar[0].frame.center(), -48);
  EXPECT_FLOAT_EQ(vol->v(), 0.40f);

  // The media keys.
  h->settle();
  ASSERT_TRUE(mp->isPlaying());
  EXPECT_TRUE(h->key(Qt::Key_MediaPause));
  h->settle();
  EXPECT_FALSE(mp->isPlaying());
  EXPECT_TRUE(h->key(Qt::Key_MediaPlay));
  h->settle();
  EXPECT_TRUE(mp->isPlaying());
  EXPECT_TRUE(h->key(Qt::Key_MediaNext));
  h->settle();
  EXPECT_EQ(mp->index(), 1);
  EXPECT_TRUE(h->key(Qt::Key_MediaStop));
  h->settle();
  EXPECT_FALSE(mp->isPlaying());
}

// A tick of the player's clock (four a second) moves the mini bar's progress
// line, and a frame kept from the one before repaints the line's own strip:
// not the bar, its shadow made again, or the rows of the screen under them,
// and without walking the screen again. What it shows is what a whole paint
// of the same moment shows.
TEST_F(Overlay, AClockTickRepaintsTheProgressLineAlone) {
  std::vector<ui::View> rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back(ui::View(ui::HStack({ui::Circle().fill(QColor(90, 90, 200)).frame(40, 40),
                                        ui::Text(QStringLiteral("Строка %1").arg(i))})
                                .padding(8))
                       .id(i));
  mountAt(ui::View(ui::ZStack({ui::ScrollView({}, ui::VStack({.spacing = 0}, rows)), ui::View(music::MusicOverlay{})})));
  mp->play(five(), 0, "wave", "Моя волна");
  h->settle();
  h->advance(1000);  // the bar has slid in
  ASSERT_EQ(bars().size(), 1u);
  const QRectF bar = bars()[0].frame;
  const QRectF title = h->find("Трек 0").frame;
  ui::FrameBuffer fb;
  fb.paint(h->tree(), 2, Qt::black);
  const std::size_t all = fb.nodesWalked();
  int moved = 0;
  for (int tick = 0; tick < 6; ++tick) {
    SCOPED_TRACE(tick);
    h->advance(250);
    // A three-minute track moves the line half a pixel a tick on a screen of
    // ratio 1: every other tick has nothing to paint.
    const QRect got = fb.paint(h->tree(), 2, Qt::black).boundingRect();
    if (!got.isEmpty()) {
      ++moved;
      // The line: 2.5 points high, 1.5 to 4 points above the bar's bottom.
      EXPECT_GE(got.top(), bar.bottom() - 8);
      EXPECT_LE(got.bottom(), bar.bottom() + 1);
      EXPECT_FALSE(QRectF(got).intersects(title));
      EXPECT_LT(fb.nodesWalked() * 4, all);
    }
    ui::FrameBuffer whole;
    whole.paint(h->tree(), 2, Qt::black);
    EXPECT_EQ(testimg::differing(fb.image(), whole.image()), 0);
  }
  EXPECT_GE(moved, 3) << "the line did not move";
}

// Ticks that leave the line's end on the same device pixel (a long track
// moves it a pixel in tens of seconds) make no frame at all; a seek moves
// it at once, to its place.
TEST_F(Overlay, TheProgressLineWaitsForAWholePixelButNotForASeek) {
  mountOverlay(1);
  out->itemDuration = 3420;  // a tenth of a point a second on the 342-point line
  mp->play(five(), 0, "wave", "Моя волна");
  h->settle();
  h->advance(5000);  // the bar has slid in, its colours and cover came
  ASSERT_EQ(bars().size(), 1u);
  ASSERT_EQ(mp->clock.duration(), 3420);
  const QRectF bar = bars()[0].frame;
  ui::FrameBuffer fb;
  fb.paint(h->tree(), 1, Qt::black);
  h->advance(250);
  fb.paint(h->tree(), 1, Qt::black);
  const double from = mp->clock.elapsed();
  for (int tick = 0; tick < 8; ++tick) {
    SCOPED_TRACE(tick);
    h->advance(250);
    EXPECT_TRUE(fb.paint(h->tree(), 1, Qt::black).isEmpty());
  }
  EXPECT_GT(mp->clock.elapsed(), from + 1.9) << "the clock stood";
  mp->seek(0.5);
  h->settle();
  h->advance(250);  // a move of the bar's own animation has ended
  const QRect got = fb.paint(h->tree(), 1, Qt::black).boundingRect();
  ASSERT_FALSE(got.isEmpty()) << "the seek did not move the line";
  EXPECT_GE(got.top(), bar.bottom() - 8);
  // Half of the line, from 14 points inside the bar.
  EXPECT_NEAR(got.right() + 1, bar.left() + 14 + 171, 2);
  ui::FrameBuffer whole;
  whole.paint(h->tree(), 1, Qt::black);
  EXPECT_EQ(testimg::differing(fb.image(), whole.image()), 0);
}

// The media keys drive the player whatever lies over the window: a sheet
// whose field has the focus (which keeps its text), or the full player
// opened over it.
TEST_F(Overlay, MediaKeysReachThePlayerUnderAnOpenSheet) {
  struct Over {
    struct State {
      bool open = true;
      QString q;
    };
    ui::View body(ui::Ctx<State>& c) const {
      return ui::View(ui::ZStack({ui::Text("Экран"), ui::View(music::MusicOverlay{})}))
          .sheet(c.bind(&State::open), [c] {
            return ui::TextField(c.bind(&State::q), {.hint = "Поиск", .focused = ui::Binding<bool>::constant(true)}).padding(40);
          });
    }
  };
  mountAt(ui::View(Over{}));
  mp->play(five(), 0, "wave", "Моя волна");
  h->settle();
  h->advance(300);
  h->type("рок");
  ASSERT_TRUE(h->dumpTree().contains("\"рок\" focused")) << "the sheet's field has the keys";
  ASSERT_TRUE(mp->isPlaying());
  struct Row {
    int key;
    bool playing;
    int index;
  };
  for (const Row& r : {Row{Qt::Key_MediaPause, false, 0}, Row{Qt::Key_MediaPlay, true, 0}, Row{Qt::Key_MediaNext, true, 1},
                       Row{Qt::Key_MediaPrevious, true, 0}, Row{Qt::Key_MediaStop, false, 0}}) {
    EXPECT_TRUE(h->key(r.key)) << r.key;
    h->settle();
    EXPECT_EQ(mp->isPlaying(), r.playing) << r.key;
    EXPECT_EQ(mp->index(), r.index) << r.key;
  }
  EXPECT_TRUE(h->dumpTree().contains("\"рок\" focused")) << "a media key typed nothing";
  // And with the full player opened over the sheet.
  mp->showFull = true;
  h->settle();
  h->advance(500);
  EXPECT_TRUE(h->key(Qt::Key_MediaPlay));
  h->settle();
  EXPECT_TRUE(mp->isPlaying());
}

// The buttons of the mini bar take their taps (the bar's rim lies over
// them), and the cross closes the bar wherever on the bar's height it is
// hit; the rest of the bar opens the full player.
TEST_F(Overlay, TheMiniBarsButtonsTakeTheirTapsAndTheCrossClosesIt) {
  for (double dy : {-24.0, 0.0, 24.0}) {
    mp->showFull = false;
    mountOverlay(1);
    mp->play(five(), 0, "wave", "Моя волна");
    h->settle();
    h->advance(1000);  // the bar has slid in
    auto icons = named("MIc");
    ASSERT_EQ(icons.size(), 2u);  // play or pause, next
    if (dy == 0) {
      const bool was = mp->isPlaying();
      ASSERT_TRUE(h->tap(icons[0].frame.center()));
      h->settle();
      EXPECT_NE(mp->isPlaying(), was);
      ASSERT_TRUE(h->tap(icons[1].frame.center()));
      h->settle();
      EXPECT_EQ(mp->index(), 1);
      EXPECT_FALSE(mp->showFull());
    }
    const auto cross = h->findId("miniClose");
    ASSERT_TRUE(cross);
    EXPECT_DOUBLE_EQ(cross.frame.height(), 62);
    ASSERT_TRUE(h->tap(cross.frame.center() + QPointF(0, dy)));
    h->settle();
    EXPECT_FALSE(mp->showFull()) << dy;
    EXPECT_FALSE(mp->current().has_value()) << dy;
  }
}

}  // namespace

namespace {

// The full player counts as a full-screen sheet while it is up, so the
// toast of a dislike sits 40 points above its bottom, under the controls.
TEST_F(Overlay, TheFullPlayerLowersTheToastAsASheetDoes) {
  mountOverlay(1);
  mp->play(five(), 0, "wave", "Моя волна");
  h->settle();
  const int before = registry.sheets->shown();
  mp->showFull = true;
  h->settle();
  h->advance(800);
  EXPECT_EQ(registry.sheets->shown(), before + 1);
  EXPECT_EQ(shell::ToastLayer::lift(true, registry.sheets->shown()), 40);
  h->dismiss();
  h->settle();
  h->advance(800);
  EXPECT_EQ(registry.sheets->shown(), before);
}

}  // namespace
