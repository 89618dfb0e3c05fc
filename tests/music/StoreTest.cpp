#include <gtest/gtest.h>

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
  on("/api/mod/music/home", R"({"wave":[{"id":"w1"},5,{"id":"w2"}],"chart":[{"id":"c1"}],"fresh":[],
      "artists":[{"key":"a","name":"А","covers":["w1"]}],"albums":[{"id":"al","ids":["w1"]}],"liked":4,
      "me":{"artist":true,"name":"Сцена","left":3,"lim":10,"ban":true}})");
  load();
  ASSERT_EQ(st.wave->size(), 2);  // the number in the list is not a track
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

  on("/api/mod/music/home", R"({"wave":[{"id":"w1"}]})");
  load();
  EXPECT_FALSE(st.failed());
  EXPECT_TRUE(st.loaded());

  on("/api/mod/music/home", [](const core::HttpRequest&) { return vmtest::status(400, R"({"error":"нет"})"); });
  load();
  EXPECT_FALSE(st.failed());  // something was loaded before
  EXPECT_EQ(st.wave->size(), 1);
  EXPECT_FALSE(vm->toast().has_value());
}
