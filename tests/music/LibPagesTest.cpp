// The library pages of the music tab: search (pause, stale answers, the
// sections), the artist, list and album pages against the stand-in's
// library, the track sheet's actions, the album cards, and pictures of each
// page at both scales.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "async/Bus.h"
#include "core/Palette.h"
#include "music/MCells.h"
#include "music/MLib.h"
#include "music/MusicScreen.h"
#include "music/ViewsFixture.h"
#include "platform/Services.h"
#include "standin/Service.h"
#include "support/Changed.h"
#include "support/FakeMedia.h"
#include "support/Loop.h"
#include "support/StandinRoute.h"

namespace {

using musictest::ViewsTest;
using music::MTrack;

QString queryOf(const core::HttpRequest& r) { return QUrlQuery(r.url).toString(QUrl::FullyDecoded); }

// ---- words and counts

TEST(MusicLibWords, CountWordsShortCountsAndLines) {
  struct W {
    qint64 n;
    const char* word;
  };
  for (const W& c : {W{1, "трек"}, W{2, "трека"}, W{5, "треков"}, W{11, "треков"}, W{21, "трек"}, W{22, "трека"},
                     W{104, "трека"}, W{111, "треков"}, W{1000, "треков"}, W{0, "треков"}, W{-1, "треков"}, W{-2, "треков"}})
    EXPECT_EQ(music::mWord(c.n, "трек", "трека", "треков"), QString::fromUtf8(c.word)) << c.n;
  struct G {
    int n, plays, likes;
    const char* line;
  };
  for (const G& c : {G{1, 3, 0, "1 трек · 3 прослушивания · 0 лайков"},
                     G{2, 999, 1, "2 трека · 999 прослушиваний · 1 лайк"},
                     G{5, 1000, 4, "5 треков · 1K прослушиваний · 4 лайка"},
                     G{11, 1001, 21, "11 треков · 1K прослушивание · 21 лайк"},
                     G{22, 1500, 0, "22 трека · 1.5K прослушиваний · 0 лайков"},
                     G{111, 9999, 0, "111 треков · 10K прослушиваний · 0 лайков"},
                     G{21, 21000, 0, "21 трек · 21K прослушиваний · 0 лайков"}}) {
    music::MGroup g;
    g.n = c.n, g.plays = c.plays, g.likes = c.likes;
    EXPECT_EQ(music::MArtistPage::countsLine(g), QString::fromUtf8(c.line));
  }
  struct A {
    int n, dur, plays;
    const char* line;
  };
  for (const A& c : {A{1, 0, 999, "1 трек · 1 мин · 999 прослушиваний"}, A{2, 59, 1000, "2 трека · 1 мин · 1K прослушиваний"},
                     A{3, 60, 1001, "3 трека · 1 мин · 1K прослушивание"}, A{5, 119, 1540, "5 треков · 1 мин · 1.5K прослушиваний"},
                     A{12, 125, 12345, "12 треков · 2 мин · 12K прослушиваний"}, A{0, 3600, 22, "0 треков · 60 мин · 22 прослушивания"}}) {
    music::MAlbum a;
    a.n = c.n, a.dur = c.dur, a.plays = c.plays;
    EXPECT_EQ(music::MAlbumPage::statsLine(a), QString::fromUtf8(c.line));
  }
  // A text that cannot be written down exactly is not sent at all.
  EXPECT_EQ(music::mQueryValue(u"Рок n1"), "Рок%20n1");
  EXPECT_EQ(music::mQueryValue(u"a:b/c"), "a%3Ab%2Fc");
  EXPECT_EQ(music::mQueryValue(QString(QChar(0xD800))), std::nullopt);
  EXPECT_EQ(music::mQueryValue(u"🎵"), "%F0%9F%8E%B5");
}

TEST(MusicLibAlbums, EqualityIsFieldByField) {
  const QJsonObject o{{"id", "a1"}, {"title", "T"}, {"plays", 5}, {"ids", QJsonArray{"x", "y"}}};
  const music::MAlbum a{core::Rec(o)}, b{core::Rec(o)};
  EXPECT_EQ(a, b);
  music::MAlbum c = a;
  c.plays = 6;
  EXPECT_NE(a, c);
  music::MAlbum d = a;
  d.ids = {"y", "x"};
  EXPECT_NE(a, d);
}

// ---- pages over a scripted server

// The toasts' timers live on the harness's clock: run them out, then the
// view model goes before the harness.
#define LIB_TEARDOWN                 \
  void TearDown() override {         \
    if (h) h->advance(3000);         \
    vm.reset();                      \
    ViewsTest::TearDown();           \
  }

class LibPages : public ViewsTest {
 protected:
  LIB_TEARDOWN
  std::vector<QString> searches() {
    std::vector<QString> out;
    for (const auto& r : fake->requests())
      if (r.url.path() == "/api/mod/music/search") out.push_back(queryOf(r));
    return out;
  }
};

TEST_F(LibPages, SearchWaitsForAPauseAndSendsTheTrimmedText) {
  fake->onRequest([](const core::HttpRequest& r) {
    if (r.url.path() != "/api/mod/music/search") return core::HttpResponse::answer(200, "{}");
    return core::HttpResponse::answer(200, R"({"items":[],"artists":[],"albums":[]})");
  });
  mountAt(music::MSearchPage{[] {}, [](const QString&) {}, [](const MTrack&) {}, [](const QString&) {}});
  EXPECT_TRUE(shows("Трек или исполнитель"));

  // Only spaces: nothing is sent, nothing is shown.
  h->type("   ");
  h->advance(1000);
  EXPECT_TRUE(searches().empty());
  EXPECT_FALSE(shows("Ничего не нашлось"));

  // Two letters and a third within the pause: one request, for all three.
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type(" Рок");
  h->advance(200);
  h->type(" 1 ");
  h->advance(279);
  EXPECT_TRUE(searches().empty());
  h->advance(1);
  h->settle();
  ASSERT_EQ(searches().size(), 1u);
  EXPECT_EQ(searches()[0], "q=Рок 1");
  EXPECT_TRUE(fake->requests().back().url.query(QUrl::FullyEncoded).endsWith("%201"));
  EXPECT_TRUE(shows("Ничего не нашлось"));

  // Blanking takes the text away at once, without a request.
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->key(Qt::Key_Backspace);
  h->settle();
  EXPECT_FALSE(shows("Ничего не нашлось"));
  h->advance(1000);
  EXPECT_EQ(searches().size(), 1u);
}

TEST_F(LibPages, EscLeavesTheSearchEvenFromTheField) {
  int backs = 0;
  mountAt(music::MSearchPage{[&] { ++backs; }, [](const QString&) {}, [](const MTrack&) {}, [](const QString&) {}});
  h->type("x");  // the field has the focus from the start
  h->key(Qt::Key_Escape);
  h->settle();
  if (backs == 0) h->key(Qt::Key_Escape);  // a field may take the first Esc to let go of the focus
  EXPECT_EQ(backs, 1);
}

TEST_F(LibPages, AnOlderAnswerNeverLandsOverANewerOne) {
  // Each answer names the text it was for; answers take 500 ms.
  fake->onRequest([](const core::HttpRequest& r) {
    const QString q = QUrlQuery(r.url).queryItemValue("q", QUrl::FullyDecoded);
    const QJsonObject t{{"id", "t-" + q}, {"title", "Трек " + q}, {"artist", "А"}, {"dur", 10}};
    return core::HttpResponse::answer(200, QJsonDocument(QJsonObject{{"items", QJsonArray{t}}}).toJson());
  });
  fake->setDelayMs(500);
  mountAt(music::MSearchPage{[] {}, [](const QString&) {}, [](const MTrack&) {}, [](const QString&) {}});
  h->type("ab");
  h->advance(300);  // the search for "ab" is on its way
  ASSERT_EQ(searches().size(), 1u);
  h->type("c");
  h->advance(300);  // "ab" would have answered by now; it was cancelled
  EXPECT_FALSE(shows("Трек ab"));
  h->advance(600);
  h->settle();
  EXPECT_TRUE(shows("Трек abc"));
  EXPECT_FALSE(shows("Трек ab"));
  EXPECT_EQ(searches().size(), 2u);
}

TEST_F(LibPages, AFailedSearchKeepsTheResultsAndSaysWhyWithAnotherTry) {
  int n = 0;
  fake->onRequest([&n](const core::HttpRequest&) {
    switch (n++) {
      case 0: return core::HttpResponse::answer(200, R"({"artists":[{"key":"k1","name":"Сойка","n":3}]})");
      case 1:
      case 2: return core::HttpResponse::answer(500, R"({"error":"Поиск устал"})");
      default: return core::HttpResponse::answer(200, R"({"artists":[{"key":"k2","name":"Сойкин","n":1}]})");
    }
  });
  mountAt(music::MSearchPage{[] {}, [](const QString&) {}, [](const MTrack&) {}, [](const QString&) {}});
  h->type("со");
  h->advance(300);
  h->settle();
  EXPECT_TRUE(shows("Исполнители"));
  EXPECT_FALSE(shows("Альбомы"));
  EXPECT_FALSE(shows("Треки"));
  h->type("й");
  h->advance(300);
  h->settle();
  // The failure is said in place, with another try at hand, over what the
  // earlier search found.
  EXPECT_TRUE(shows("Сойка"));
  EXPECT_TRUE(shows("Поиск устал"));
  EXPECT_FALSE(vm->toast().has_value()) << "said once, in place";
  h->png(png("search-failed-over-results"));
  // Return in the field tries again, as the button does.
  h->key(Qt::Key_Return);
  h->advance(300);
  h->settle();
  ASSERT_EQ(searches().size(), 3u);
  EXPECT_TRUE(shows("Поиск устал"));
  ASSERT_TRUE(h->tap("Повторить"));
  h->advance(300);
  h->settle();
  EXPECT_TRUE(shows("Сойкин"));
  EXPECT_FALSE(shows("Поиск устал"));
  EXPECT_FALSE(shows("Повторить"));
  ASSERT_EQ(searches().size(), 4u);
  EXPECT_EQ(searches()[2], "q=сой") << "another try is for the same text";
  EXPECT_EQ(searches()[3], "q=сой");
  const auto fields = h->findAll([](const ui::Node& x) { return x.name() == "TextField"; });
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].text, "сой");
}

// ---- pages over the stand-in's library

class LibWorld : public ViewsTest {
 protected:
  LIB_TEARDOWN
  void SetUp() override {
    ViewsTest::SetUp();
    svc = std::make_unique<standin::Service>(standin::Options{.lively = false});
    const QString tok = testsupport::standinSignIn(*svc);
    ASSERT_FALSE(tok.isEmpty());
    net.setToken(tok);
    fake->onRequest([this](const core::HttpRequest& r) { return testsupport::standinRoute(*svc, r); });
  }
  int count(const QString& path, const QByteArray& method = "GET") {
    int n = 0;
    for (const auto& r : fake->requests()) n += r.url.path() == path && r.method == method;
    return n;
  }
  standin::MusicWorld& world() { return svc->state().music; }
  QStringList ownIds() {
    QStringList out;
    for (const auto& t : world().tracks)
      if (t.owner == svc->state().mePub) out << t.id;
    return out;
  }
  MTrack track(const QString& id) {
    return MTrack(core::Rec(world().rec(*world().track(id), svc->state().mePub)));
  }
  std::unique_ptr<standin::Service> svc;
};

TEST_F(LibWorld, SearchShowsSectionsAndPlaysTheFoundList) {
  QString artist, album;
  mountAt(music::MSearchPage{[] {}, [&](const QString& k) { artist = k; }, [](const MTrack&) {},
                             [&](const QString& id) { album = id; }});
  h->type("сияние");
  h->advance(300);
  h->settle();
  EXPECT_TRUE(shows("Исполнители"));
  EXPECT_TRUE(shows("Альбомы"));
  EXPECT_TRUE(shows("Треки"));
  ASSERT_TRUE(h->scrollTo("Снег над Невой", QPointF(200, 500)));
  ASSERT_TRUE(h->tap("Снег над Невой"));
  h->settle();
  EXPECT_EQ(mp->queue().size(), 8);
  EXPECT_EQ(mp->queue()[mp->index()].title, "Снег над Невой");
  EXPECT_EQ(mp->ctx, "search");
  EXPECT_EQ(mp->label(), "Поиск");
  EXPECT_EQ(mp->vm(), vm.get());
}

TEST_F(LibWorld, ArtistPageShowsAlbumsAndTracksAndPlaysFromARow) {
  QString album, more;
  int backs = 0;
  mountAt(music::MArtistPage{"dozhd", [&] { ++backs; }, [&](const MTrack& t) { more = t.id; },
                             [&](const QString& id) { album = id; }});
  EXPECT_TRUE(shows("Дождь в июле"));
  EXPECT_TRUE(shows("Альбомы"));
  EXPECT_TRUE(shows("Все треки"));
  EXPECT_TRUE(shows("Лучшее"));
  EXPECT_TRUE(shows(music::MArtistPage::countsLine(music::MGroup(core::Rec(world().groupRec("dozhd", svc->state().mePub))))));
  ASSERT_TRUE(h->tap("Лучшее"));
  EXPECT_EQ(album, "al-dozhd-best");

  const QList<QString> order = [&] {
    QList<QString> ids;
    for (const auto& t : world().tracks)
      if (t.key == "dozhd") ids << t.title;
    return ids;
  }();
  ASSERT_TRUE(h->scrollTo(order[3], QPointF(200, 500)));
  h->scroll(QPointF(200, 500), -200);
  h->settle();
  ASSERT_TRUE(h->tap(order[3]));
  h->settle();
  EXPECT_EQ(mp->index(), 3);
  EXPECT_EQ(mp->queue().size(), order.size());
  EXPECT_EQ(mp->ctx, "art");
  EXPECT_EQ(mp->label(), "Дождь в июле");

  // The desktop's ways: a right click opens the row's sheet, Esc goes back.
  ASSERT_TRUE(h->rightClick(h->find(order[2])));
  EXPECT_FALSE(more.isEmpty());
  ASSERT_TRUE(h->key(Qt::Key_Escape));
  EXPECT_EQ(backs, 1);
}

// A track row and an album card light faintly under a resting mouse pointer
// (only they change), go back when it leaves, and a click still plays.
TEST_F(LibWorld, RowsAndCardsLightUnderThePointerAndStillPlay) {
  // On the tab's own background, as the tab shows the page.
  mountAt(ui::ZStack({ui::Rectangle().fill(core::P::void_()).ignoresSafeArea(),
                      music::MArtistPage{"dozhd", [] {}, [](const MTrack&) {}, [](const QString&) {}}}));
  QStringList titles;
  for (const auto& t : world().tracks)
    if (t.key == "dozhd") titles << t.title;
  ASSERT_GE(titles.size(), 2);
  const QString second = titles[1];
  ASSERT_TRUE(h->scrollTo(second, QPointF(200, 500)));
  h->scroll(QPointF(200, 500), -200);
  h->settle();
  const QRectF title = h->find(second).frame;
  const QPointF over(290, title.center().y());  // on the row's empty middle
  const QImage before = h->image();
  h->png(png("row-hover-before@2x"));
  h->tree().hover().move(over);
  h->settle();
  const QImage lit = h->image();
  h->png(png("row-hover-after@2x"));
  const QRectF changed = testimg::changedArea(before, lit);
  EXPECT_TRUE(changed.contains(title.center()));
  EXPECT_GT(changed.width(), 340);  // the whole row, not a part of it
  EXPECT_LT(changed.height(), 70);  // and no other
  // A few per cent of white over the row: the black under it just lifts.
  const QColor was = before.pixelColor(int(over.x() * 2), int(over.y() * 2));
  const QColor now = lit.pixelColor(int(over.x() * 2), int(over.y() * 2));
  EXPECT_GT(now.lightness(), was.lightness());
  EXPECT_LT(now.lightness() - was.lightness(), 20);

  h->tree().hover().leave();
  h->settle();
  EXPECT_TRUE(testimg::changedArea(before, h->image()).isEmpty());
  h->tree().hover().move(over);
  ASSERT_TRUE(h->tap(over));
  h->settle();
  EXPECT_EQ(mp->queue()[mp->index()].title, second);

  // An album card lights too, by itself.
  h->tree().hover().leave();
  ASSERT_TRUE(h->scrollTo("Лучшее", QPointF(200, 400), 200));
  h->settle();
  const QImage card = h->image();
  h->tree().hover().move(h->find("Лучшее").frame.center());
  h->settle();
  const QRectF cardLit = testimg::changedArea(card, h->image());
  EXPECT_TRUE(cardLit.contains(h->find("Лучшее").frame.center()));
  EXPECT_LT(cardLit.width(), 170);  // one card of 158 points
}

TEST_F(LibWorld, ShufflePlaysAllAndKeepsThePageOrder) {
  mountAt(music::MArtistPage{"aurora", [] {}, [](const MTrack&) {}, [](const QString&) {}});
  ASSERT_TRUE(h->tap("Вперемешку"));
  h->settle();
  EXPECT_EQ(mp->queue().size(), 8);
  EXPECT_EQ(mp->index(), 0);
  EXPECT_EQ(mp->label(), "Полярное сияние");
  // The rows stay in the answer's order.
  EXPECT_LT(h->find("Ледяной маяк").frame.top(), h->find("Снег над Невой").frame.top());
}

// The artist's list builds its rows again each time the page is built again
// (a reload, as after any change to music). A row that is still the same
// track at the same place stays the row built before; one whose place changed
// is built again, and a tap plays its own track.
TEST_F(LibWorld, ArtistRowsBuiltAgainAtTheirPlaceStayAndPlayTheirOwnTrack) {
  mountAt(music::MArtistPage{"aurora", [] {}, [](const MTrack&) {}, [](const QString&) {}});
  auto built = [&] {
    auto found = h->findAll([](const ui::Node& n) { return dynamic_cast<const ui::Composite<music::MRow>*>(n.elem.get()) != nullptr; });
    std::sort(found.begin(), found.end(), [](const ui::Found& a, const ui::Found& b) { return a.frame.top() < b.frame.top(); });
    return found;
  };
  auto title = [](const ui::Found& f) { return static_cast<const ui::Composite<music::MRow>&>(*f.node->elem).value().t.title; };
  // Title → the row's node and how many times it was built.
  using Rows = std::map<QString, std::pair<const ui::Node*, unsigned>>;
  auto rows = [&] {
    Rows out;
    for (const ui::Found& f : built()) out[title(f)] = {f.node, f.node->gen};
    return out;
  };
  QList<QString> order;
  for (const ui::Found& f : built()) order << title(f);
  ASSERT_GE(order.size(), 4);
  const Rows first = rows();
  const int loads = count("/api/mod/music/artist");

  // The same answer again: every row stays as it was.
  bus.post(music::musicChanged);
  h->settle();
  ASSERT_EQ(count("/api/mod/music/artist"), loads + 1);
  EXPECT_EQ(rows(), first);

  // The first track gone: the rest move up a place and are built again.
  world().tracks.erase(std::find_if(world().tracks.begin(), world().tracks.end(), [&](auto& t) { return t.title == order[0]; }));
  bus.post(music::musicChanged);
  h->settle();
  const Rows moved = rows();
  EXPECT_FALSE(moved.contains(order[0]));
  for (int i = 1; i < 4; ++i) {
    ASSERT_TRUE(moved.contains(order[i])) << order[i].toStdString();
    EXPECT_NE(moved.at(order[i]).second, first.at(order[i]).second) << order[i].toStdString();
  }
  ASSERT_TRUE(h->tap(order[2]));
  h->settle();
  EXPECT_EQ(mp->index(), 1);
  EXPECT_EQ(mp->queue()[mp->index()].title, order[2]);
}

TEST_F(LibWorld, AnUnknownArtistShowsTheServersTextUnderTheBar) {
  mountAt(music::MArtistPage{"nobody", [] {}, [](const MTrack&) {}, [](const QString&) {}});
  EXPECT_TRUE(shows("Исполнитель не найден"));
  EXPECT_FALSE(vm->toast().has_value());
  EXPECT_FALSE(shows("Слушать"));
}

// A liked list of thousands of tracks builds only the rows on and near the
// screen, opened and scrolled far down alike, and a row built deep in the
// list plays the whole list from its own place.
TEST_F(ViewsTest, AHugeLikedListBuildsOnlyTheRowsItShows) {
  const QByteArray liked = QJsonDocument(QJsonObject{{"items", trackList("t", 5000)}}).toJson(QJsonDocument::Compact);
  fake->onRequest([&](const core::HttpRequest& r) {
    if (r.url.path() == "/api/mod/music/liked") return core::HttpResponse::answer(200, liked);
    return core::HttpResponse::answer(200, R"({"items":[]})");
  });
  mountAt(music::MListPage{"liked", [] {}, [] {}, [](const MTrack&) {}});
  auto rows = [&] {
    auto found = h->findAll([](const ui::Node& n) { return dynamic_cast<const ui::Composite<music::MRow>*>(n.elem.get()) != nullptr; });
    std::sort(found.begin(), found.end(), [](const ui::Found& a, const ui::Found& b) { return a.frame.top() < b.frame.top(); });
    return found;
  };
  auto title = [](const ui::Found& f) { return static_cast<const ui::Composite<music::MRow>&>(*f.node->elem).value().t.title; };
  // An answer this large is read off the main thread.
  ASSERT_TRUE(testsupport::waitFor([&] {
    h->settle();
    return shows("Песня t0");
  }));
  EXPECT_TRUE(shows("Слушать"));
  // 844 points hold about a dozen rows; a screen of them beyond is allowed.
  EXPECT_GE(rows().size(), 10u);
  EXPECT_LE(rows().size(), 40u);

  for (int i = 0; i < 40; ++i) h->scroll(QPointF(200, 500), -800);
  h->settle();
  const auto deep = rows();
  EXPECT_LE(deep.size(), 40u);
  EXPECT_FALSE(h->find("Песня t0"));
  const auto shown = std::find_if(deep.begin(), deep.end(), [](const ui::Found& f) { return f.visible && f.frame.top() > 150; });
  ASSERT_NE(shown, deep.end());
  const QString picked = title(*shown);
  const int place = picked.mid(QStringLiteral("Песня t").size()).toInt();
  EXPECT_GT(place, 100);
  ASSERT_TRUE(h->tap(h->find(picked)));
  h->settle();
  ASSERT_EQ(mp->queue().size(), 5000);
  EXPECT_EQ(mp->index(), place);
  EXPECT_EQ(mp->queue()[mp->index()].title, picked);
  EXPECT_EQ(mp->label(), "Любимое");
}

TEST_F(LibWorld, LikingInThePlayerMovesTheLikedList) {
  mountAt(music::MListPage{"liked", [] {}, [] {}, [](const MTrack&) {}});
  EXPECT_TRUE(shows("Любимое"));
  EXPECT_TRUE(shows("Северный ветер"));  // m01
  EXPECT_FALSE(shows("Ледяной маяк"));   // m02
  mp->setVm(vm.get());
  mp->play({track("m02")}, 0, "wave", "Моя волна");
  mp->rate("like");
  h->settle();
  EXPECT_TRUE(shows("Ледяной маяк"));
  EXPECT_LT(h->find("Ледяной маяк").frame.top(), h->find("Северный ветер").frame.top());  // newest like first
  mp->rate("like");  // again: the like is taken back
  h->settle();
  EXPECT_FALSE(shows("Ледяной маяк"));
}

TEST_F(LibWorld, OwnPageShowsTheCabinetAlbumsAndFlags) {
  int builds = 0, uploads = 0;
  QString album;
  music::MListPage page{"mine", [] {}, [&] { ++uploads; }, [](const MTrack&) {}};
  page.onAlbum = [&](const QString& id) { album = id; };
  page.onBuild = [&] { ++builds; };
  mountAt(page);
  EXPECT_TRUE(shows("Кабинет артиста"));
  EXPECT_TRUE(shows("прослуш."));
  EXPECT_TRUE(shows("слушателей"));
  EXPECT_TRUE(shows("Мои альбомы"));
  EXPECT_TRUE(shows("Демо"));
  EXPECT_TRUE(h->find("· скрыт"));
  EXPECT_TRUE(h->find("· жалоб: 1"));
  ASSERT_TRUE(h->tap("Собрать альбом"));
  EXPECT_EQ(builds, 1);
  ASSERT_TRUE(h->tap("Демо"));
  EXPECT_FALSE(album.isEmpty());

  // With one own track left the builder does not open.
  for (const QString& id : ownIds().mid(1)) world().tracks.erase(std::find_if(world().tracks.begin(), world().tracks.end(), [&](auto& t) { return t.id == id; }));
  bus.post(music::musicChanged);
  h->settle();
  ASSERT_TRUE(h->tap("Собрать альбом"));
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(vm->toast(), std::optional<QString>("Для альбома нужно минимум 2 своих трека"));
}

TEST_F(LibWorld, AlbumPageOfTheOwnerDeletesAfterAConfirmation) {
  const QString id = world().albums.back().id;  // the demo account's album
  int backs = 0;
  bool changedFirst = false;
  auto sub = bus.on(music::musicChanged, [&](const QVariant&) { changedFirst = backs == 0; });
  std::optional<music::MAlbum> edited;
  mountAt(music::MAlbumPage{id, [&] { ++backs; }, [](const MTrack&) {}, [&](const music::MAlbum& a) { edited = a; }});
  EXPECT_TRUE(shows("Демо"));
  EXPECT_TRUE(shows("Изменить"));
  ASSERT_TRUE(h->tap("Изменить"));
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->id, id);

  // Cancelling sends nothing.
  ASSERT_TRUE(h->tap("Удалить альбом"));
  EXPECT_TRUE(shows("Удалить альбом? Сами треки останутся."));
  ASSERT_TRUE(h->dismiss());
  h->settle();
  EXPECT_FALSE(shows("Удалить альбом? Сами треки останутся."));
  EXPECT_EQ(count("/api/mod/music/album", "POST"), 0);

  ASSERT_TRUE(h->tap("Удалить альбом"));
  ASSERT_TRUE(h->tap("Удалить"));
  h->settle();
  EXPECT_EQ(count("/api/mod/music/album", "POST"), 1);
  EXPECT_EQ(backs, 1);
  EXPECT_TRUE(changedFirst);
  EXPECT_EQ(world().album(id), nullptr);
}

TEST_F(LibWorld, AlbumPageOfSomeoneElseHasNoOwnerButtonsAndPlaysNumberedRows) {
  mountAt(music::MAlbumPage{"al-sever", [] {}, [](const MTrack&) {}, [](const music::MAlbum&) {}});
  EXPECT_TRUE(shows("Северный ветер"));
  EXPECT_TRUE(shows("Полярное сияние"));
  EXPECT_FALSE(shows("Изменить"));
  EXPECT_FALSE(shows("Удалить альбом"));
  ASSERT_TRUE(h->tap("Ледяной маяк"));
  h->settle();
  EXPECT_EQ(mp->index(), 1);
  EXPECT_EQ(mp->ctx, "alb");
  EXPECT_EQ(mp->label(), "Северный ветер");
}

TEST_F(LibWorld, AFailedAlbumLoadIsShownUntilAReloadBringsTheAlbum) {
  mountAt(music::MAlbumPage{"later", [] {}, [](const MTrack&) {}, [](const music::MAlbum&) {}});
  EXPECT_TRUE(shows("Альбом не найден"));
  world().albums.push_back({"later", "Позже", "Кто-то", "zz", "", false, {"m01"}});
  bus.post(music::musicChanged);
  h->settle();
  EXPECT_TRUE(shows("Позже"));
  EXPECT_FALSE(shows("Альбом не найден"));
}

// A reload that fails over the album shown keeps the album and says why in
// a toast: once however often the reloads fail, and once more after a load
// brought the album again. Refusals and answers without their album alike.
TEST_F(LibWorld, AFailedReloadOverTheShownAlbumKeepsItAndIsToldOnce) {
  struct Case {
    const char* name;
    core::HttpResponse bad;
    QString why;
  } cases[] = {
      {"refused", core::HttpResponse::answer(500, R"({"error":"Музыка устала"})"), "Музыка устала"},
      {"without its album", core::HttpResponse::answer(200, R"({"items":[]})"), "Не получилось прочитать ответ сервера"},
  };
  const QString id = "al-sever";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool broken = false;
    fake->onRequest([&](const core::HttpRequest& r) {
      if (broken && r.url.path() == "/api/mod/music/album") return c.bad;
      return testsupport::standinRoute(*svc, r);
    });
    mountAt(music::MAlbumPage{id, [] {}, [](const MTrack&) {}, [](const music::MAlbum&) {}});
    ASSERT_TRUE(shows("Северный ветер"));
    vm->say(QString());
    QStringList told;
    auto sub = vm->toast.onChange.connect([&] {
      if (vm->toast() && !vm->toast()->isEmpty()) told << *vm->toast();
    });
    // Each reload waits out the toast before it: the same words said again
    // would otherwise go unheard.
    auto reload = [&] {
      h->advance(2500);
      bus.post(music::musicChanged);
      h->settle();
    };
    broken = true;
    for (int i = 0; i < 3; ++i) reload();
    EXPECT_EQ(told, QStringList{c.why});
    EXPECT_TRUE(shows("Северный ветер")) << "the album stays";
    EXPECT_TRUE(shows("Слушать"));
    EXPECT_FALSE(shows(c.why)) << "no failure in the album's place";

    broken = false;
    reload();
    broken = true;
    reload();
    EXPECT_EQ(told, (QStringList{c.why, c.why})) << "a failure after a good load is told again";
    h->advance(3000);
  }
}

// ---- the track sheet, presented as the tab presents it

struct SheetHost {
  MTrack t;
  std::function<void(const QString&)> onArtist;
  struct State {
    std::optional<MTrack> menu;
  };
  ui::View body(ui::Ctx<State>& c) const {
    const MTrack t = this->t;
    c.onAppear([c, t] { c.set(&State::menu, std::optional<MTrack>(t)); });
    auto artist = onArtist;
    return ui::View(ui::Rectangle().fill(QColor(Qt::black)))
        .sheet<MTrack>(c.bind(&State::menu), [artist](const MTrack& t) { return music::trackSheet(t, artist); },
                       ui::SheetOpts{.detents = {ui::Detent::medium()}});
  }
};

TEST_F(LibWorld, TrackSheetRowsFollowOwnership) {
  struct Case {
    QString id;
    QStringList shown, hidden;
  };
  const QString own = ownIds()[0];
  for (const Case& c : {Case{"m01", {"К исполнителю", "Пожаловаться"}, {"Изменить название и исполнителя", "Заменить обложку", "Удалить трек"}},
                        Case{own, {"К исполнителю", "Изменить название и исполнителя", "Заменить обложку", "Удалить трек"}, {"Пожаловаться"}}}) {
    mountAt(SheetHost{track(c.id), [](const QString&) {}});
    for (const QString& s : c.shown) EXPECT_TRUE(shows(s)) << s.toStdString();
    for (const QString& s : c.hidden) EXPECT_FALSE(shows(s)) << s.toStdString();
  }
}

TEST_F(LibWorld, TrackSheetEditsWithTheTextAsTypedAndClosesOnSuccess) {
  const QString own = ownIds()[0];
  mp->setVm(vm.get());
  mp->play({track(own)}, 0, "mine", "Мои треки");
  mountAt(SheetHost{track(own), [](const QString&) {}});
  ASSERT_TRUE(h->tap("Изменить название и исполнителя"));
  h->settle();
  const auto save = [&] { return h->find("Сохранить"); };
  ASSERT_TRUE(save());
  EXPECT_TRUE(save().enabled);
  // Only spaces: the button stays off.
  ASSERT_FALSE(named("TextField").empty());
  ASSERT_TRUE(h->tap(named("TextField")[0]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("   ");
  h->settle();
  EXPECT_FALSE(save().enabled);
  h->type(" Новый снег ");
  h->settle();
  ASSERT_TRUE(save().enabled);
  fake->clear();
  ASSERT_TRUE(h->tap(save()));
  h->settle();
  ASSERT_EQ(fake->requests().size(), 1u);
  const auto body = core::parseRec(fake->requests()[0].body);
  EXPECT_EQ(body->str(u"title"), "    Новый снег ");
  EXPECT_EQ(vm->toast(), std::optional<QString>("Сохранено"));
  EXPECT_FALSE(shows("Сохранить"));  // closed
  EXPECT_EQ(mp->queue()[0].title, "Новый снег");
}

TEST_F(LibWorld, TrackSheetReportKeepsItsTextAcrossBackAndSendsAnEmptyOne) {
  mountAt(SheetHost{track("m02"), [](const QString&) {}});
  ASSERT_TRUE(h->tap("Пожаловаться"));
  h->settle();
  ASSERT_TRUE(h->tap(named("TextField")[0]));
  h->type("чужое");
  h->settle();
  ASSERT_TRUE(h->tap("Назад"));
  ASSERT_TRUE(h->tap("Пожаловаться"));
  h->settle();
  ASSERT_FALSE(named("TextField").empty());
  EXPECT_EQ(named("TextField")[0].text, "чужое");
  ASSERT_TRUE(h->tap(named("TextField")[0]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->key(Qt::Key_Backspace);
  ASSERT_TRUE(h->tap("Отправить жалобу"));
  h->settle();
  ASSERT_EQ(world().complaints.size(), 1u);
  EXPECT_EQ(world().complaints[0].why, "");
  EXPECT_EQ(vm->toast(), std::optional<QString>("Спасибо, жалоба отправлена модераторам"));
  EXPECT_FALSE(shows("Отправить жалобу"));
}

TEST_F(LibWorld, TrackSheetDeletionDropsTheTrackFromTheQueue) {
  const QString own = ownIds()[0];
  mp->setVm(vm.get());
  mp->play({track("m01"), track(own)}, 0, "mine", "Мои треки");
  mountAt(SheetHost{track(own), [](const QString&) {}});
  ASSERT_TRUE(h->tap("Удалить трек"));
  h->settle();
  EXPECT_TRUE(shows("Удалить трек навсегда? Это нельзя отменить."));
  ASSERT_TRUE(h->tap("Удалить"));
  h->settle();
  EXPECT_EQ(mp->queue().size(), 1);
  EXPECT_EQ(vm->toast(), std::optional<QString>("Трек удалён"));
  EXPECT_EQ(world().track(own), nullptr);
}

TEST_F(LibWorld, TrackSheetRefusalKeepsTheSheetAndItsMode) {
  mountAt(SheetHost{track("m03"), [](const QString&) {}});
  world().track("m03")->reporters << svc->state().mePub;  // irrelevant to the refusal below
  svc->state().music.tracks.erase(std::find_if(world().tracks.begin(), world().tracks.end(), [](auto& t) { return t.id == "m03"; }));
  ASSERT_TRUE(h->tap("Пожаловаться"));
  h->settle();
  ASSERT_TRUE(h->tap("Отправить жалобу"));
  h->settle();
  EXPECT_EQ(vm->toast(), std::optional<QString>("Трек не найден"));
  EXPECT_TRUE(shows("Отправить жалобу"));
  EXPECT_TRUE(h->find("Отправить жалобу").enabled);
}

TEST_F(LibWorld, TrackSheetLeadsToTheArtistAndClosesTheFullPlayer) {
  QString key;
  mp->showFull.set(true);
  mountAt(SheetHost{track("m01"), [&](const QString& k) { key = k; }});
  ASSERT_TRUE(h->tap("К исполнителю"));
  h->settle();
  EXPECT_EQ(key, "aurora");
  EXPECT_FALSE(mp->showFull());
  EXPECT_FALSE(shows("К исполнителю"));
}

TEST_F(LibWorld, TrackSheetCoverFromThePickerOrItsRefusal) {
  QTemporaryDir dir;
  QImage img(64, 40, QImage::Format_RGB32);
  img.fill(Qt::blue);
  const QString good = dir.filePath("c.png"), bad = dir.filePath("c.txt");
  ASSERT_TRUE(img.save(good));
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("no picture");
  f.close();
  auto picker = std::make_shared<platform::FakePicker>();
  registry.services.picker = picker;
  const QString own = ownIds()[0];
  const int before = world().track(own)->cv;

  mountAt(SheetHost{track(own), [](const QString&) {}});
  picker->answers = {{bad}, {good}};
  ASSERT_TRUE(h->tap("Заменить обложку"));
  for (int i = 0; i < 50 && !vm->toast(); ++i) h->advance(20);
  EXPECT_EQ(vm->toast(), std::optional<QString>("Не удалось прочитать фото"));
  EXPECT_TRUE(shows("Заменить обложку"));

  ASSERT_TRUE(h->tap("Заменить обложку"));
  for (int i = 0; i < 100 && shows("Заменить обложку"); ++i) h->advance(20);
  EXPECT_EQ(vm->toast(), std::optional<QString>("Обложка обновлена"));
  EXPECT_EQ(world().track(own)->cv, before + 1);
  EXPECT_FALSE(shows("Заменить обложку"));
}

// ---- pictures

TEST_F(LibWorld, PicturesOfEveryPage) {
  // Names at their edges: one letter, a long unbroken word, emoji.
  world().albums.push_back({"edge", "Оченьдлинноеназваниеальбомабезединогопробела", "Я", "aurora", "", true, {"m01", "m02"}});
  world().track("m01")->title = "Я";
  world().track("m02")->title = "🎧🔥 Ночь 🌙";
  world().track("m03")->title = "Невероятнодлинноеназваниетрекабезпробелов";
  struct Page {
    const char* name;
    std::function<ui::View()> make;
  };
  const Page pages[] = {
      {"artist", [] { return ui::View(music::MArtistPage{"aurora", [] {}, [](const MTrack&) {}, [](const QString&) {}}); }},
      {"album", [] { return ui::View(music::MAlbumPage{"edge", [] {}, [](const MTrack&) {}, [](const music::MAlbum&) {}}); }},
      {"mine", [] { return ui::View(music::MListPage{"mine", [] {}, [] {}, [](const MTrack&) {}}); }},
      {"liked", [] { return ui::View(music::MListPage{"liked", [] {}, [] {}, [](const MTrack&) {}}); }},
      {"search", [] { return ui::View(music::MSearchPage{[] {}, [](const QString&) {}, [](const MTrack&) {}, [](const QString&) {}}); }},
  };
  for (double scale : {1.0, 2.0}) {
    for (const Page& p : pages) {
      // On the tab's own background, as the tab shows them.
      mountAt(ui::ZStack({ui::Rectangle().fill(core::P::void_()).ignoresSafeArea(), p.make()}), scale);
      if (QString(p.name) == "search") {
        h->type("я");
        h->advance(300);
        h->settle();
        EXPECT_TRUE(shows("Альбомы"));
      }
      EXPECT_TRUE(h->png(png(QString("lib-%1-scale%2").arg(p.name).arg(int(scale)))));
    }
    mountAt(SheetHost{track(ownIds()[0]), [](const QString&) {}}, scale);
    EXPECT_TRUE(h->png(png(QString("lib-sheet-scale%1").arg(int(scale)))));
  }
}

}  // namespace

// An author's or an album's page that could not be loaded says why, with
// "Повторить"; a page answered without its artist or album could not be
// read. Another try shows the page once the service answers.
TEST_F(LibWorld, APageThatCouldNotLoadSaysWhyWithAnotherTry) {
  struct Case {
    const char* name;
    QString path;
    core::HttpResponse bad;
    QString why;
  } cases[] = {
      {"artist refused", "/api/mod/music/artist", core::HttpResponse::answer(500, R"({"error":"Музыка устала"})"),
       "Музыка устала"},
      {"artist missing", "/api/mod/music/artist", core::HttpResponse::answer(200, R"({"items":[]})"),
       "Не получилось прочитать ответ сервера"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool broken = true;
    fake->onRequest([&](const core::HttpRequest& r) {
      if (broken && r.url.path() == c.path) return c.bad;
      return testsupport::standinRoute(*svc, r);
    });
    mountAt(music::MArtistPage{"aurora", [] {}, [](const MTrack&) {}, [](const QString&) {}});
    ASSERT_TRUE(h->find(c.why));
    broken = false;
    ASSERT_TRUE(h->tap("Повторить"));
    h->settle();
    EXPECT_TRUE(h->find("Слушать"));
    EXPECT_FALSE(h->find("Повторить"));
  }
}
