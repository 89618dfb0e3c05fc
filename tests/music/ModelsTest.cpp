/*
 * Feeds small JSON literals to the music records and checks what comes out: tracks, groups,
 * albums, cover and file paths, and duration text. Each literal goes through rec() into a record's
 * constructor, which is lenient and fills in neutral values, or into readable(), which decides
 * whether the record may be shown at all. mList joins the two, leaving out of its result the items
 * that cannot be shown. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QJsonDocument>

#include "music/MusicModels.h"

using namespace music;

namespace {
// Text that does not parse gives an empty object, not an error, so a typo in a literal shows up as
// a record full of neutral values.
core::Rec rec(const char* json) { return QJsonDocument::fromJson(json).object(); }
}  // namespace

TEST(MusicModels, TrackFromAnEmptyObjectHasNeutralValues) {
  const MTrack t(rec("{}"));
  EXPECT_EQ(t.id, "");
  // With no "artists" the list is filled from "artist", here empty, so it holds one empty string
  // and is not itself empty.
  EXPECT_EQ(t.artists, QStringList{""});
  EXPECT_EQ(t.dur, 0);
  EXPECT_EQ(t.me, 0);
  EXPECT_FALSE(t.mine || t.off || t.hid);
  EXPECT_FALSE(t.cover());
}

TEST(MusicModels, TrackReadsNumbersSentAsTextAndFillsArtists) {
  const MTrack t(rec(R"({"id":"t1","title":"Снег","artist":"Лёд","artists":[],"dur":"215","cv":"3",
                        "plays":"7","me":"-1","mine":1,"hid":"true","reports":2})"));
  EXPECT_EQ(t.dur, 215);
  EXPECT_EQ(t.cv, 3);
  EXPECT_EQ(t.plays, 7);
  EXPECT_EQ(t.me, -1);
  EXPECT_TRUE(t.mine);
  EXPECT_TRUE(t.hid);
  EXPECT_EQ(t.artists, QStringList{"Лёд"});
  // The 5 is dropped from the list, not turned into text, and since names remain, "A и B" is not
  // used.
  const MTrack two(rec(R"({"artist":"A и B","artists":["A",5,"B"]})"));
  EXPECT_EQ(two.artists, (QStringList{"A", "B"}));
}

// Every member lands in its own field, whatever else the record holds: a
// later duplicate wins, unknown members and values of the wrong kind are
// passed over, and numbers are held to the int range.
TEST(MusicModels, TrackMembersOfEveryKind) {
  const MTrack t(rec(R"({"zzz":1,"reports":"4","hid":0,"off":"1","mine":false,"me":1,"likes":-5,
                        "plays":1e12,"cv":-1e12,"dur":[3],"key":"k9","artists":"A","artist":{"x":1},
                        "title":12.5,"id":"first","id":"last","extra":{"id":"nested"}})"));
  EXPECT_EQ(t.id, "last");
  EXPECT_EQ(t.title, "12.5");
  EXPECT_EQ(t.artist, "");
  // "artists" is a string here, not an array, so the list falls back to "artist"; that is an
  // object, which reads as empty text.
  EXPECT_EQ(t.artists, QStringList{""});
  EXPECT_EQ(t.key, "k9");
  EXPECT_EQ(t.dur, 0);
  // -1e12 and 1e12 lie far outside 32 bits, so they stop at the nearest end of the range and do
  // not wrap.
  EXPECT_EQ(t.cv, INT32_MIN);
  EXPECT_EQ(t.plays, INT32_MAX);
  EXPECT_EQ(t.likes, -5);
  EXPECT_EQ(t.me, 1);
  EXPECT_FALSE(t.mine);
  EXPECT_TRUE(t.off);
  EXPECT_FALSE(t.hid);
  EXPECT_EQ(t.reports, 4);
  const MTrack named(rec(R"({"artist":"B","artists":["C",null,"D"],"title":"T","key":"k"})"));
  EXPECT_EQ(named.artists, (QStringList{"C", "D"}));
  EXPECT_EQ(named.title, "T");
  EXPECT_EQ(named.artist, "B");
}

TEST(MusicModels, CoverPathTable) {
  struct Case {
    const char* id;
    int cv;
    // nullopt means no cover to ask for: a version of zero or less, or an id that cannot stand as
    // a path segment. Percent-encoding leaves dots as they are, so ".." has to be refused
    // outright.
    std::optional<QString> want;
  } cases[] = {
      {"t1", 0, std::nullopt},
      {"t1", -2, std::nullopt},
      {"t1", 1, "/api/mod/music/cover/t1?v=1"},
      {"t1", 12, "/api/mod/music/cover/t1?v=12"},
      // Ids are percent-encoded: a slash or a query in an id names nothing else.
      {"a/../b?x", 2, "/api/mod/music/cover/a%2F..%2Fb%3Fx?v=2"},
      {"трек 1", 1, "/api/mod/music/cover/трек%201?v=1"},
      {"..", 1, std::nullopt},
      {"", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    MTrack t;
    t.id = c.id;
    t.cv = c.cv;
    EXPECT_EQ(t.cover(), c.want) << c.id << " " << c.cv;
  }
  EXPECT_EQ(filePath("a/b"), "/api/mod/music/file/a%2Fb");
  EXPECT_FALSE(filePath("."));
}

TEST(MusicModels, GroupCoverVersions) {
  // Versions are matched to covers by id, and a cover without a usable one gets 1. The text "7"
  // does not count here, though a track's own "cv" accepts "3" as text. The 3 among the covers is
  // dropped, leaving three.
  const MGroup g(rec(R"({"key":"k","name":"N","covers":["a","b",3,"c"],"cv":{"a":4,"c":"7"}})"));
  ASSERT_EQ(g.covers.size(), 3);
  EXPECT_EQ(g.covers[0], (MCoverRef{"a", 4}));
  EXPECT_EQ(g.covers[1], (MCoverRef{"b", 1}));  // not in the map
  EXPECT_EQ(g.covers[2], (MCoverRef{"c", 1}));  // not a number there
  // A "cv" that is no map costs the versions, not the covers.
  const MGroup bare(rec(R"({"covers":["a","b"],"cv":5})"));
  EXPECT_EQ(bare.covers, (QList<MCoverRef>{{"a", 1}, {"b", 1}}));
}

TEST(MusicModels, AlbumAndEquality) {
  const MAlbum a(rec(R"({"id":"al","title":"T","n":"3","dur":600,"cvt":"t2","cv":2,"ids":["t1",null,"t2"],"mine":true})"));
  EXPECT_EQ(a.n, 3);
  EXPECT_EQ(a.ids, (QStringList{"t1", "t2"}));
  // The copy differs by one appended id alone, so equality has to take the track list into
  // account.
  MAlbum b = a;
  EXPECT_EQ(a, b);
  b.ids.append("t3");
  EXPECT_NE(a, b);
}

TEST(MusicModels, DurationText) {
  EXPECT_EQ(mDur(0), "0:00");
  // Fractions are cut, not rounded: 65.9 becomes 65 seconds, one minute and five. Minutes are not
  // carried into hours, so 3600 gives "60:00".
  EXPECT_EQ(mDur(65.9), "1:05");
  EXPECT_EQ(mDur(-3), "0:00");
  EXPECT_EQ(mDur(3600), "60:00");
  EXPECT_EQ(mDur(59.99), "0:59");
  EXPECT_EQ(mDur(3599), "59:59");
  EXPECT_EQ(mDur(610), "10:10");
  // NaN and infinity have no whole-number value to convert, so they come out as zero, as negative
  // lengths do.
  EXPECT_EQ(mDur(std::nan("")), "0:00");
  EXPECT_EQ(mDur(HUGE_VAL), "0:00");
}

// A record is a track, an artist or an album only with what its row shows
// it by; a number where a name goes, a missing id or a length of no number
// leaves it out of its list, which is itself no list when it is not one.
TEST(MusicModels, WhatCanBeShownAndTheListsThatLeaveTheRestOut) {
  struct Case {
    const char* json;
    bool track, group, album;
  };
  const Case cases[] = {
      {R"({"id":"t1","title":"Снег","artist":"Лёд","dur":215})", true, false, false},
      {R"({"id":7,"title":"Снег","artist":"Лёд","dur":"215"})", true, false, false},
      {R"({"title":"Снег","artist":"Лёд","dur":215})", false, false, false},
      {R"({"id":"","title":"Снег","artist":"Лёд","dur":215})", false, false, false},
      {R"({"id":null,"title":"Снег","artist":"Лёд","dur":215})", false, false, false},
      {R"({"id":"t1","title":12345,"artist":"Лёд","dur":215})", false, false, false},
      {R"({"id":"t1","title":"Снег","artist":null,"dur":215})", false, false, false},
      {R"({"id":"t1","title":"Снег","artist":"Лёд","dur":null})", false, false, false},
      {R"({"id":"t1","title":"Снег","artist":"Лёд","dur":"долго"})", false, false, false},
      {R"({"key":"k1","name":"Лёд","n":3})", false, true, false},
      {R"({"key":"k1","name":"Лёд","n":null})", false, false, false},
      {R"({"key":"k1","name":777,"n":3})", false, false, false},
      {R"({"name":"Лёд","n":3})", false, false, false},
      {R"({"id":"a1","title":"Зима","n":"2"})", false, false, true},
      {R"({"id":"a1","title":["Зима"],"n":2})", false, false, false},
      {R"({"id":"a1","title":"Зима"})", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // readable() is stricter than the constructor: a numeric title is refused here, while the
    // constructor turns 12.5 into "12.5". A numeric id or a length sent as text still passes.
    EXPECT_EQ(MTrack::readable(rec(c.json)), c.track);
    EXPECT_EQ(MGroup::readable(rec(c.json)), c.group);
    EXPECT_EQ(MAlbum::readable(rec(c.json)), c.album);
  }

  // Of four items, t2 goes for its numeric title and "t3" for not being an object; t1 and t4 stay
  // in their order.
  const auto got = mList<MTrack>(rec(R"({"items":[{"id":"t1","title":"Снег","artist":"Лёд","dur":215},
      {"id":"t2","title":12345,"artist":"Лёд","dur":215},"t3",{"id":"t4","title":"Вьюга","artist":"Лёд","dur":60}]})"),
                                 u"items");
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2);
  EXPECT_EQ(got->at(0).id, "t1");
  EXPECT_EQ(got->at(1).id, "t4");
  // An empty array is still a list, so the result holds a value; this keeps "nothing there" apart
  // from an answer that has no list.
  EXPECT_TRUE(mList<MTrack>(rec(R"({"items":[]})"), u"items"));
  for (const char* none : {R"({})", R"({"items":null})", R"({"items":"нет"})", R"({"items":{"id":"t1"}})"})
    EXPECT_FALSE(mList<MTrack>(rec(none), u"items")) << none;
}
