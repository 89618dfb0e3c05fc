// The music tab: the home page built from the home document, the wave card,
// the track rows and tiles, the page value and the artist request.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrlQuery>
#include <map>
#include <set>

#include "async/Clock.h"
#include "core/Palette.h"
#include "music/MCells.h"
#include "music/MIcons.h"
#include "music/MusicScreen.h"
#include "music/ViewsFixture.h"
#include "ui/Frame.h"

namespace {

using musictest::ViewsTest;

class MusicTab : public ViewsTest {
 protected:
  // The tab mounted, and a frame's time later, when the home has built the
  // sections below its first screen.
  void mountTab(double scale = 2) {
    mountAt(ui::View(music::MusicScreen{}), scale);
    h->advance(16);
  }
  // A home with every section, twice a screen long: a chart of fourteen, new
  // uploads, albums and an odd number of artists, some of them verified.
  static QJsonObject fullHome() {
    QJsonArray albums, artists;
    for (int i = 0; i < 4; ++i)
      albums.append(QJsonObject{{"id", QStringLiteral("al%1").arg(i)}, {"title", QStringLiteral("Альбом %1").arg(i)},
                                {"artist", "Сойка"}, {"n", 3 + i}, {"off", i == 1}});
    for (int i = 0; i < 5; ++i)
      artists.append(QJsonObject{{"key", QStringLiteral("a%1").arg(i)}, {"name", QStringLiteral("Артист %1").arg(i)}, {"n", 1 + i},
                                 {"plays", 1500 * i}, {"off", i % 3 == 0}, {"covers", QJsonArray{"c1", "c2", "c3", "c4"}}});
    return QJsonObject{{"wave", trackList("w", 3)}, {"chart", trackList("c", 14)},
                       {"fresh", trackList("f", 6)}, {"albums", albums}, {"artists", artists}, {"liked", 4}};
  }
  // The key of the last artist page asked for.
  QString artistAsked() {
    QString key;
    for (const auto& r : fake->requests())
      if (r.url.path() == "/api/mod/music/artist") key = QUrlQuery(r.url).queryItemValue("k", QUrl::FullyDecoded);
    return key;
  }
};

bool inTree(const ui::Tree& t, const QString& text) {
  return !ui::collect(t, [&](const ui::Node& n) { return n.name() == QLatin1String("Text") && n.elem->text() == text; }).empty();
}

// The length of the content the home's vertical scroll view holds (what its
// bar's thumb is made from).
std::string contentLength(const ui::Tree& t) {
  static const QRegularExpression re(QStringLiteral(R"(\bScrollView\b[^\n]*content=(\S+))"));
  const auto m = re.match(ui::dumpTree(*t.root()));
  return m.hasMatch() ? m.captured(1).toStdString() : std::string();
}

TEST(MusicWords, TracksListensAndLiked) {
  struct Case {
    int n;
    const char* word;
  };
  for (const Case& c : {Case{0, "треков"}, Case{1, "трек"}, Case{2, "трека"}, Case{5, "треков"}, Case{11, "треков"},
                        Case{14, "треков"}, Case{21, "трек"}, Case{22, "трека"}, Case{111, "треков"}, Case{112, "треков"}})
    EXPECT_EQ(music::tracksWord(c.n), QString::fromUtf8(c.word)) << c.n;
  struct Plays {
    int p;
    const char* text;
  };
  for (const Plays& c : {Plays{0, "0"}, Plays{999, "999"}, Plays{1000, "1K"}, Plays{1049, "1K"}, Plays{1500, "1.5K"},
                         Plays{9999, "10K"}, Plays{10000, "10K"}, Plays{12345, "12K"}, Plays{999999, "999K"}})
    EXPECT_EQ(music::listensText(c.p), QString::fromUtf8(c.text)) << c.p;
  EXPECT_EQ(music::likedSub(0), "сердечки");
  EXPECT_EQ(music::likedSub(1), "1 трек");
  EXPECT_EQ(music::likedSub(3), "3 трека");
  EXPECT_EQ(music::likedSub(112), "112 треков");
}

TEST_F(MusicTab, HomeShowsTheSectionsOfTheHomeDocument) {
  setHome(QJsonObject{{"wave", trackList("w", 3)},
                      {"chart", trackList("c", 14)},
                      {"fresh", trackList("f", 4)},
                      {"liked", 21},
                      {"artists", QJsonArray{QJsonObject{{"key", "a1"}, {"name", "Сойка"}, {"n", 12}, {"plays", 3400}, {"off", true}},
                                             QJsonObject{{"key", "a2"}, {"name", "Туман"}, {"n", 1}, {"plays", 15}}}}});
  mountTab();
  ASSERT_TRUE(st.loaded());
  EXPECT_TRUE(shows("Музыка"));
  EXPECT_TRUE(shows("Моя волна"));
  EXPECT_TRUE(shows("21 трек"));
  EXPECT_TRUE(shows("Мои треки"));
  EXPECT_TRUE(shows("Чарт недели"));
  EXPECT_TRUE(shows("слушают и лайкают"));
  EXPECT_FALSE(shows("Загружаю…"));
  EXPECT_FALSE(shows("Тут пока тихо"));
  // Ten rows of a chart of fourteen, numbered 1 to 10.
  EXPECT_TRUE(h->find("Песня c9"));
  EXPECT_FALSE(h->find("Песня c10"));
  EXPECT_TRUE(h->find("10"));
  h->png(png("home-scale2"));

  ASSERT_TRUE(h->tap("Песня c3"));
  h->settle();
  EXPECT_EQ(mp->queue().size(), 10);
  EXPECT_EQ(mp->index(), 3);
  EXPECT_EQ(mp->label(), "Чарт недели");
  EXPECT_EQ(mp->ctx, "chart");
  EXPECT_EQ(mp->vm(), vm.get());

  // Lower sections: new uploads, then the artists.
  ASSERT_TRUE(h->scrollTo("Песня f1", QPointF(200, 500)));
  h->scroll(QPointF(200, 500), -120);
  h->settle();
  ASSERT_TRUE(h->tap("Песня f1"));
  h->settle();
  EXPECT_EQ(mp->queue().size(), 4);
  EXPECT_EQ(mp->index(), 1);
  EXPECT_EQ(mp->label(), "Новинки");
  ASSERT_TRUE(h->scrollTo("Сойка", QPointF(200, 500)));
  EXPECT_TRUE(shows("12 треков · 3.4K"));
  EXPECT_TRUE(shows("1 трек · 15"));
  h->png(png("home-artists-scale2"));
  ASSERT_TRUE(h->tap("Сойка"));
  h->settle();
  EXPECT_TRUE(shows("Исполнитель"));  // the artist page, asked for that key
  EXPECT_EQ(artistAsked(), "a1");
}

// The frame that first shows the loaded home is the whole home's frame, its
// scroll bar's thumb included, though the sections after the chart are
// built only after it; then they are there.
TEST_F(MusicTab, TheHomesFirstFrameIsTheWholeHomesFrame) {
  setHome(fullHome());
  mountTab();  // the home document loaded, as when the tab is opened again
  ASSERT_TRUE(st.loaded());
  for (double scale : {1.0, 2.0}) {
    ui::Harness::Options o = options(scale);
    ui::Tree t(ui::View(music::MusicScreen{}), o.env);
    t.setSize(o.size);
    t.setSafeArea(o.safeArea);
    t.update();
    EXPECT_TRUE(inTree(t, "Новинки"));
    EXPECT_FALSE(inTree(t, "Песня f0")) << "the new uploads' cards are built with the first frame";
    const std::string firstLength = contentLength(t);
    ASSERT_FALSE(firstLength.empty());
    const QImage first = t.render(scale);

    auto settle = [&t] {
      for (int i = 0; i < 100 && (async::drain() || t.needsUpdate()); ++i) t.update();
    };
    settle();
    EXPECT_FALSE(inTree(t, "Песня f0")) << "built before a frame's time passed";
    h->clock().advance(16);
    settle();
    EXPECT_TRUE(inTree(t, "Песня f0"));
    EXPECT_TRUE(inTree(t, "Альбом 3"));
    // The artists' grid, below the first screen, builds its cards as they
    // scroll in, in the first frame as in the later ones.
    EXPECT_TRUE(inTree(t, "Исполнители"));
    EXPECT_FALSE(inTree(t, "Артист 4"));
    EXPECT_EQ(contentLength(t), firstLength) << scale;
    EXPECT_TRUE(t.render(scale) == first) << scale;
  }
}

// The home is built again a frame's time after its first frame (its lower
// sections) and on every reload: a chart row that is still the same track at
// the same place stays the row built before; one whose place changed is
// built again, and a tap plays its own track.
TEST_F(MusicTab, ChartRowsBuiltAgainAtTheirPlaceStayAndPlayTheirOwnTrack) {
  setHome(fullHome());
  mountAt(ui::View(music::MusicScreen{}));
  // Title → how many times its row was built.
  auto rows = [&] {
    std::map<QString, unsigned> out;
    for (const ui::Found& f : h->findAll([](const ui::Node& n) { return dynamic_cast<const ui::Composite<music::MRow>*>(n.elem.get()) != nullptr; }))
      out[static_cast<const ui::Composite<music::MRow>&>(*f.node->elem).value().t.title] = f.node->gen;
    return out;
  };
  const auto first = rows();
  ASSERT_EQ(first.size(), 10u);
  ASSERT_FALSE(h->find("Песня f0"));
  h->advance(16);
  ASSERT_TRUE(h->find("Песня f0"));  // the lower sections, built with the home again
  EXPECT_EQ(rows(), first);

  // The chart's first track gone: the rest move up a place.
  QJsonObject changed = fullHome();
  QJsonArray chart = changed["chart"].toArray();
  chart.removeFirst();
  changed["chart"] = chart;
  setHome(changed);
  h->key(Qt::Key_F5);
  h->settle();
  const auto moved = rows();
  EXPECT_FALSE(moved.contains("Песня c0"));
  for (const QString& t : {"Песня c1", "Песня c2", "Песня c5"}) {
    ASSERT_TRUE(moved.contains(t)) << t.toStdString();
    EXPECT_NE(moved.at(t), first.at(t)) << t.toStdString();
  }
  ASSERT_TRUE(h->scrollTo("Песня c3", QPointF(200, 500)));
  ASSERT_TRUE(h->tap("Песня c3"));
  h->settle();
  EXPECT_EQ(mp->ctx, "chart");
  EXPECT_EQ(mp->index(), 2);
  EXPECT_EQ(mp->queue()[mp->index()].title, "Песня c3");
}

// Scrolled down through, the home whose lower sections were built after its
// first frame shows what the home built whole at once shows (a window so
// tall they show in its first frame, then made the usual size). Without
// artists: their grid is built as it scrolls in either way, and the tall
// window would have measured cards the usual one only estimates.
TEST_F(MusicTab, TheHomeBuiltAfterItsFirstFrameScrollsAsTheWholeHome) {
  QJsonObject doc = fullHome();
  doc.remove("artists");
  setHome(doc);
  for (double scale : {1.0, 2.0}) {
    mountAt(ui::View(music::MusicScreen{}), scale, {390, 1400});
    ASSERT_TRUE(h->find("Песня f0"));
    h->resize({390, 844});
    std::unique_ptr<ui::Harness> whole = std::move(h);
    mountTab(scale);
    const std::string length = contentLength(h->tree());
    EXPECT_EQ(length, contentLength(whole->tree()));
    for (int step = 0; step < 10; ++step) {
      EXPECT_TRUE(h->image() == whole->image()) << "scale " << scale << ", " << step * 300 << " points down";
      h->scroll(QPointF(200, 500), -300);
      whole->scroll(QPointF(200, 500), -300);
    }
    EXPECT_TRUE(shows("собраны артистами"));  // the page's end was reached
    h.reset();
    whole.reset();
  }
}

// Scrolled from its top to its end and back, half a screen per frame, the
// home a second time round builds no card again and cuts no picture to its
// corners again: the artists' cards, below the rest, are kept while the
// page goes up and down, and the sideways rows keep theirs.
TEST_F(MusicTab, ScrollingTheHomeUpAndDownAgainBuildsAndCutsNothingAgain) {
  QJsonObject doc = fullHome();
  QJsonArray artists;
  for (int i = 0; i < 8; ++i)
    artists.append(QJsonObject{{"key", QStringLiteral("a%1").arg(i)}, {"name", QStringLiteral("Артист %1").arg(i)}, {"n", 1 + i},
                               {"plays", 1500 * i}, {"covers", QJsonArray{"c1", "c2"}}});
  doc["artists"] = artists;
  setHome(doc);
  mountTab();
  ui::FrameBuffer fb;
  fb.paint(h->tree(), 2, Qt::black);
  // The cards built, by node: the artists' and those of the sideways rows.
  auto cards = [&] {
    std::set<quint64> out;
    for (const ui::Found& f : h->findAll([](const ui::Node& n) {
           return dynamic_cast<const ui::Composite<music::MArtistCard>*>(n.elem.get()) ||
                  (n.parent && n.parent->name() == QLatin1String("LazyHStack"));
         }))
      out.insert(f.node->uid);
    return out;
  };
  auto downAndUp = [&] {
    for (double dir : {-422.0, 422.0})
      for (int i = 0; i < 20 && h->scroll(QPointF(195, 500), dir); ++i) fb.paint(h->tree(), 2, Qt::black);
  };
  downAndUp();
  ASSERT_TRUE(h->find("Песня c0").visible) << "not back at the top";
  const std::set<quint64> built = cards();
  EXPECT_GE(built.size(), 8u + 3u) << "the artists and the first new uploads";
  const quint64 layers = ui::clipLayersMade();
  downAndUp();
  EXPECT_EQ(ui::clipLayersMade(), layers);
  EXPECT_EQ(cards(), built);
}

// A desktop has no pull: the first load's failure has a button for another
// try, which tries again while the server still fails and loads once it is
// back.
TEST_F(MusicTab, AFailedFirstLoadHasAnotherTryToPress) {
  home.clear();  // the server fails
  mountTab();
  ASSERT_FALSE(st.loaded());
  auto asked = [this] {
    int n = 0;
    for (const auto& r : fake->requests()) n += r.url.path() == "/api/mod/music/home";
    return n;
  };
  for (int tries = 0; tries < 2; ++tries) {
    ASSERT_TRUE(shows("Не получилось загрузить. Потяни вниз, чтобы повторить."));
    const int before = asked();
    ASSERT_TRUE(h->tap("Повторить"));
    h->settle();
    EXPECT_EQ(asked(), before + 1);
    EXPECT_FALSE(st.loaded());
  }
  h->png(png("home-failed"));
  setHome(fullHome());
  ASSERT_TRUE(h->tap("Повторить"));
  h->settle();
  ASSERT_TRUE(st.loaded());
  EXPECT_TRUE(shows("Чарт недели"));
  EXPECT_FALSE(shows("Повторить"));
  EXPECT_FALSE(shows("Не получилось загрузить. Потяни вниз, чтобы повторить."));
}

TEST_F(MusicTab, StatusLineEmptyStateAndArtistTiles) {
  home.clear();  // the server fails
  mountTab();
  EXPECT_FALSE(st.loaded());
  EXPECT_TRUE(shows("Не получилось загрузить. Потяни вниз, чтобы повторить."));

  setHome(QJsonObject{{"me", QJsonObject{{"artist", true}}}, {"albums", QJsonArray{QJsonObject{{"id", "al1"}, {"title", "Первый"}, {"artist", "Сойка"}, {"n", 2}}}}});
  h->key(Qt::Key_F5);  // the desktop's pull to refresh
  h->settle();
  ASSERT_TRUE(st.loaded());
  EXPECT_TRUE(shows("Тут пока тихо"));
  EXPECT_TRUE(shows("Кабинет"));
  EXPECT_TRUE(shows("статистика"));
  EXPECT_TRUE(shows("сердечки"));
  h->png(png("home-empty-scale2"));
  ASSERT_TRUE(h->scrollTo("Первый", QPointF(200, 500)));
  ASSERT_TRUE(h->tap("Первый"));
  h->settle();
  EXPECT_TRUE(shows("Альбом"));
  // Back from any library page is home.
  h->dismiss();
  h->settle();
  EXPECT_TRUE(shows("Моя волна"));
}

TEST_F(MusicTab, UploadIsRefusedToABannedUser) {
  setHome(QJsonObject{{"me", QJsonObject{{"ban", true}}}, {"wave", trackList("w", 1)}});
  mountTab();
  ASSERT_TRUE(h->tap("Загрузить"));
  h->settle();
  EXPECT_EQ(vm->toast(), "Тебе закрыта загрузка музыки");
  EXPECT_FALSE(shows("Загрузить трек"));
  h->advance(2500);
}

TEST_F(MusicTab, TheWaveCardStartsPausesAndResumes) {
  mountTab();
  EXPECT_TRUE(shows("ПЕРСОНАЛЬНО"));
  h->png(png("music-tab-idle-scale2"));
  ASSERT_TRUE(h->tap("Моя волна"));
  h->settle();
  EXPECT_EQ(mp->ctx, "wave");
  EXPECT_EQ(mp->label(), "Моя волна");
  EXPECT_EQ(mp->current()->id, "w1");
  EXPECT_TRUE(shows("СЕЙЧАС ИГРАЕТ"));

  ASSERT_TRUE(h->tap("Моя волна"));
  h->settle();
  EXPECT_FALSE(mp->isPlaying());
  EXPECT_EQ(out->loads.size(), 1u);  // paused, not started again
  ASSERT_TRUE(h->tap("Моя волна"));
  h->settle();
  EXPECT_TRUE(mp->isPlaying());

  // Another list playing: the card is idle and starts the wave afresh.
  music::MTrack other;
  other.id = "c1";
  mp->play({other}, 0, "chart", "Чарт недели");
  h->settle();
  EXPECT_TRUE(shows("ПЕРСОНАЛЬНО"));
  ASSERT_TRUE(h->tap("Моя волна"));
  h->settle();
  EXPECT_EQ(mp->ctx, "wave");
}

// The idle card's colours stand still: the home built again later (the
// liked count changed) shows the same picture, not another moment of it.
TEST_F(MusicTab, AnIdleWaveCardKeepsItsPictureWhenTheHomeIsBuiltAgain) {
  setHome(QJsonObject{{"wave", trackList("w", 3)}, {"liked", 2}});
  mountTab();
  const ui::Found card = h->findId(ui::Key(QStringLiteral("wave-hero")));
  ASSERT_TRUE(card);
  const QRect px = QRectF(card.frame.topLeft() * 2, card.frame.size() * 2).toAlignedRect();
  const QImage before = h->image().copy(px);
  h->advance(7000);
  setHome(QJsonObject{{"wave", trackList("w", 3)}, {"liked", 7}});
  h->key(Qt::Key_F5);
  h->settle();
  ASSERT_TRUE(shows("7 треков"));
  ASSERT_EQ(h->findId(ui::Key(QStringLiteral("wave-hero"))).frame, card.frame);
  EXPECT_TRUE(h->image().copy(px) == before);
}

// The playing wave moves twelve times a second: each of its frames repaints
// the card and makes no layer of it (the wave is drawn cut to the card's
// corners; nothing else on the card reaches them).
TEST_F(MusicTab, TheWaveCardsFramesMakeNoLayer) {
  vm->visible = true;
  mountTab();
  ASSERT_TRUE(h->tap("Моя волна"));
  h->settle();
  h->advance(1000);
  const ui::Found card = h->findId(ui::Key(QStringLiteral("wave-hero")));
  ASSERT_TRUE(card);
  ui::FrameBuffer fb;
  fb.paint(h->tree(), 2, Qt::black);
  h->advance(84);
  fb.paint(h->tree(), 2, Qt::black);  // (what the card's start changed below it)
  const quint64 layers = ui::clipLayersMade();
  int painted = 0;
  for (int frame = 0; frame < 6; ++frame) {
    h->advance(84);
    const QRect got = fb.paint(h->tree(), 2, Qt::black).boundingRect();
    if (got.isEmpty()) continue;
    ++painted;
    EXPECT_TRUE(card.frame.adjusted(-1, -1, 17, 1).contains(QRectF(got))) << frame;
  }
  EXPECT_GE(painted, 5) << "the wave stood still";
  EXPECT_EQ(ui::clipLayersMade(), layers);
}

// The wave card's bars are one canvas: it must paint what twenty capsules
// laid out in a row, centred on the tallest, paint, lively or at rest, at
// any scale and wherever they fall within a device pixel.
TEST(MusicBars, PaintAsTheCapsulesInARow) {
  async::ScopedVirtualClock vc;
  auto capsules = [](bool lively, double t) {
    const double e = t * (lively ? 2.4 : 1.0), a = lively ? 30 : 11;
    std::vector<ui::View> bars;
    for (int i = 0; i < 20; ++i) {
      const double h = a * std::abs(std::sin(e + 0.55 * i)) * std::abs(std::cos(0.6 * e + 0.31 * i)) + 6;
      bars.push_back(ui::Capsule().fill(ui::withAlpha(Qt::white, lively ? 0.9 : 0.6)).frame(3, h));
    }
    return ui::View(ui::HStack({.spacing = 3}, std::move(bars)));
  };
  auto shot = [](ui::View bars, double scale, double dx, double dy) {
    ui::Tree t(ui::ZStack(ui::align::topLeading, {ui::Rectangle().fill(QColor(0x30, 0x20, 0x60)),
                                                  bars.frame({.height = 40}).padding(ui::Insets{dy, dx, 0, 0})})
                   .frame(140, 50));
    t.setSize({140, 50});
    t.update();
    ui::FrameBuffer fb;
    fb.paint(t, scale, Qt::black);
    return fb.image();
  };
  for (qint64 ms : {0, 1700, 52345}) {
    vc->advance(ms);
    const double t = double(async::clock().nowMs()) / 1000;
    for (bool lively : {false, true})
      for (double scale : {2.0, 1.5, 3.0})
        for (double d : {0.0, 0.37}) {
          SCOPED_TRACE(testing::Message() << "t " << t << " lively " << lively << " scale " << scale << " phase " << d);
          EXPECT_TRUE(shot(music::MBars{lively, false}, scale, d, d) == shot(capsules(lively, t), scale, d, d));
        }
  }
}

TEST_F(MusicTab, AnEmptyWaveSaysSo) {
  home = R"({"wave":[]})";
  mountTab();
  ASSERT_TRUE(h->tap("Моя волна"));
  h->settle();
  EXPECT_EQ(vm->toast(), "Пока нет треков — загрузи первый");
  EXPECT_EQ(mp->index(), -1);
  h->advance(2500);
}

TEST_F(MusicTab, TheArtistRequestOfThePlayerIsTakenOnce) {
  mp->openArtistKey = QString("early");  // asked before the tab was shown
  mountTab();
  EXPECT_FALSE(mp->openArtistKey().has_value());
  EXPECT_TRUE(shows("Исполнитель"));
  EXPECT_EQ(artistAsked(), "early");
  h->dismiss();
  h->settle();
  EXPECT_TRUE(shows("Моя волна"));
  mp->openArtistKey = QString("later");  // asked while the tab shows
  h->settle();
  EXPECT_FALSE(mp->openArtistKey().has_value());
  EXPECT_EQ(artistAsked(), "later");
}

TEST_F(MusicTab, RowsMarkTheCurrentTrack) {
  const QList<music::MTrack> list = {music::MTrack(trackJson("r1", "Первая")), music::MTrack(trackJson("r2", "Вторая"))};
  int played = 0, more = 0;
  auto rows = [&] {
    music::MTrack off = list[1];
    off.off = true;
    return ui::VStack({.spacing = 2}, {music::MRow{list[0], 1, QString(), [&] { ++played; }, [&] { ++more; }},
                                       music::MRow{off, 4, "скрыт", [&] { ++played; }, [&] { ++more; }},
                                       music::MRow{list[0], std::nullopt, QString(), [] {}, [] {}}});
  };
  mountAt(ui::View(rows()).padding(14));
  EXPECT_TRUE(shows("· скрыт"));
  // The note of a hidden or reported track is orange, after the artist and the badge.
  EXPECT_NE(h->dumpTree().indexOf(core::P::orange().name(QColor::HexRgb).toUpper()), -1);
  EXPECT_LT(h->find("Артист r2").frame.right(), h->find("· скрыт").frame.left());
  EXPECT_TRUE(named("MEq").empty());
  mp->play(list, 0, "x", "x");
  mp->toggle();  // paused: still marked, bars at rest
  h->settle();
  ASSERT_FALSE(mp->isPlaying());
  // Both rows of the same track are current.
  EXPECT_EQ(named("MEq").size(), 2u);
  EXPECT_NE(h->dumpTree().indexOf("#6CB0FF"), -1);  // the title in sky blue
  h->png(png("rows-scale2"));
  ASSERT_TRUE(h->tap("Вторая"));
  EXPECT_EQ(played, 1);
  EXPECT_EQ(more, 0);
}

// A title of Arabic letters, an override and 500 emoji, or an override that
// turns "exe.jpg" around, as title and as artist: each keeps to one line and
// the row's duration and "more" button stay on screen.
TEST_F(MusicTab, AHostileTitleOrArtistKeepsTheRowToOneLine) {
  QString flood = QStringLiteral("محمد") + QChar(0x202E);
  for (int i = 0; i < 500; ++i) flood += QString::fromUcs4(U"😀", 1);
  const QString spoof = QString(QChar(0x202E)) + QStringLiteral("live gpj.exe");
  auto hostile = [](const QString& id, const QString& title, const QString& artist) {
    QJsonObject j = trackJson(id, title, 75);
    j["artist"] = artist;
    return music::MTrack(j);
  };
  const QList<music::MTrack> list = {music::MTrack(trackJson("p", "Простая")), hostile("f", flood, flood),
                                     hostile("s", spoof, spoof)};
  std::vector<ui::View> rows;
  for (int i = 0; i < list.size(); ++i) rows.push_back(music::MRow{list[i], i + 1, QString(), [] {}, [] {}});
  mountAt(ui::View(ui::VStack({.spacing = 2}, std::move(rows))).padding(14));
  const auto plain = h->find("Простая");
  ASSERT_TRUE(plain);
  for (const QString& text : {flood, spoof}) {
    const auto found = h->findAll(text);
    ASSERT_EQ(found.size(), 2u) << text.left(8).toStdString();  // title and artist
    for (const auto& f : found) {
      EXPECT_LT(f.frame.height(), 1.5 * plain.frame.height());
      EXPECT_LE(f.frame.right(), 390.5);
    }
  }
  const auto durs = h->findAll(QStringLiteral("1:15"));
  ASSERT_EQ(durs.size(), 2u);
  for (const auto& d : durs) EXPECT_LE(d.frame.right(), 390.5);
  h->png(png("rows-hostile-scale2"));
}

TEST_F(MusicTab, PicturesAtScaleOne) {
  setHome(QJsonObject{{"wave", trackList("w", 3)}, {"chart", trackList("c", 5)}, {"fresh", trackList("f", 3)}});
  mountTab(1);
  h->png(png("home-scale1"));
  EXPECT_TRUE(shows("Чарт недели"));
}

}  // namespace
