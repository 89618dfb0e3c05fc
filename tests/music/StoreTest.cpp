#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "core/VmFixture.h"
#include "music/MusicStore.h"

using namespace music;
using vmtest::ok;

class MusicStoreTest : public vmtest::VmFixture {
 protected:
  void load() {
    auto t = st.load(*vm);
    finish(t);
  }
  MusicStore st;
};

TEST_F(MusicStoreTest, ReadsTheHomeDocument) {
  signedIn();
  on("/api/mod/music/home", R"({"wave":[{"id":"w1","title":"Прибой","artist":"В","dur":40},5,
      {"id":"w2","title":"Бриз","artist":"В","dur":41},{"id":"w3","title":12345,"artist":"В","dur":41}],
      "chart":[{"id":"c1","title":"Шторм","artist":"В","dur":50}],"fresh":[],
      "artists":[{"key":"a","name":"А","n":2,"covers":["w1"]}],"albums":[{"id":"al","title":"Альбом","n":1,"ids":["w1"]}],"liked":4,
      "me":{"artist":true,"name":"Сцена","left":3,"lim":10,"ban":true}})");
  load();
  ASSERT_EQ(st.wave->size(), 2);  // the number in the list is not a track, nor one titled by a number
  EXPECT_EQ(st.wave->at(1).id, "w2");
  EXPECT_EQ(st.chart->size(), 1);
  EXPECT_EQ(st.artists->at(0).covers.at(0).cv, 1);
  EXPECT_EQ(st.albums->at(0).ids, QStringList{"w1"});
  EXPECT_EQ(st.liked(), 4);
  EXPECT_TRUE(st.isArtist());
  EXPECT_EQ(st.stageName(), "Сцена");
  EXPECT_EQ(st.left(), 3);
  EXPECT_EQ(st.lim(), 10);
  EXPECT_TRUE(st.banned());
  EXPECT_TRUE(st.loaded());
  EXPECT_FALSE(st.failed());
}

// The chart keeps its top ten, which is all the home shows and plays, the
// unreadable ones left out before counting; the other shelves keep all.
TEST_F(MusicStoreTest, TheChartKeepsItsTopTen) {
  signedIn();
  QJsonArray chart{QJsonObject{{"id", "bad"}, {"title", 1}, {"artist", "В"}, {"dur", 1}}};
  for (int i = 0; i < 30; ++i)
    chart.append(QJsonObject{{"id", QStringLiteral("c%1").arg(i)}, {"title", "Шторм"}, {"artist", "В"}, {"dur", 50}});
  on("/api/mod/music/home", QJsonDocument(QJsonObject{{"chart", chart}, {"fresh", chart}}).toJson());
  load();
  ASSERT_EQ(st.chart->size(), MusicStore::kChartShown);
  EXPECT_EQ(st.chart->first().id, "c0");
  EXPECT_EQ(st.chart->last().id, "c9");
  EXPECT_EQ(st.fresh->size(), 30);
}

// Before anything loaded, a home that cannot be read is a failed load,
// never an empty home.
TEST_F(MusicStoreTest, AnUnreadableFirstHomeIsAFailure) {
  signedIn();
  on("/api/mod/music/home", R"({"wave":"нет","chart":null,"liked":null})");
  load();
  EXPECT_TRUE(st.failed());
  EXPECT_FALSE(st.loaded());
}

TEST_F(MusicStoreTest, WithoutMeTheUserIsNoArtist) {
  signedIn();
  on("/api/mod/music/home", R"({"wave":[],"me":"x"})");
  load();
  EXPECT_FALSE(st.isArtist());
  EXPECT_EQ(st.stageName(), "");
  EXPECT_EQ(st.lim(), 0);
  EXPECT_FALSE(st.banned());
  EXPECT_TRUE(st.loaded());
}

TEST_F(MusicStoreTest, FailuresKeepWhatWasLoadedAndShowNoToast) {
  signedIn();
  on("/api/mod/music/home", [](const core::HttpRequest&) { return vmtest::status(500, R"({"error":"нет"})"); });
  load();
  EXPECT_TRUE(st.failed());
  EXPECT_FALSE(st.loaded());
  EXPECT_FALSE(vm->toast().has_value());

  on("/api/mod/music/home", R"({"wave":[{"id":"w1","title":"Прибой","artist":"В","dur":40}]})");
  load();
  EXPECT_FALSE(st.failed());
  EXPECT_TRUE(st.loaded());

  // An answer that cannot be read is a failure too: what was loaded stays.
  for (const char* bad : {R"({"wave":null})", R"({"wave":[],"chart":"нет"})", R"({"liked":4})",
                          R"({"wave":[],"liked":"много"})"}) {
    SCOPED_TRACE(bad);
    on("/api/mod/music/home", bad);
    load();
    EXPECT_FALSE(st.failed());
    EXPECT_EQ(st.wave->size(), 1);
  }

  on("/api/mod/music/home", [](const core::HttpRequest&) { return vmtest::status(400, R"({"error":"нет"})"); });
  load();
  EXPECT_FALSE(st.failed());  // something was loaded before
  EXPECT_EQ(st.wave->size(), 1);
  EXPECT_FALSE(vm->toast().has_value());
}
