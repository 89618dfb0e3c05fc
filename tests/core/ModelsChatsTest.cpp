/*
 * Checks how a conversation's kind and id become a request path, a key and a hash entry, and how
 * chat list records are read from JSON. The parsing tests turn a literal into a record with recOf,
 * parse it and compare the result with an expected value, which spells out the defaults and
 * conversions. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <unordered_map>

#include "RecOf.h"
#include "core/ModelsChats.h"

using namespace core;

namespace {
std::string s(const QString& q) { return q.toStdString(); }
}  // namespace

TEST(Conv, BasePathEncodesTheId) {
  struct Case {
    Conv c;
    const char* want;
  };
  // Reserved characters are percent-encoded, so an id stays one path segment: "a/b c" becomes
  // "a%2Fb%20c". Kind u'g' ignores its id, and the unlisted kind u'x' takes the dm path.
  const Case cases[] = {
      {Conv::general(), "/api/mod/chat"},
      {Conv{u'g', "ignored"}, "/api/mod/chat"},
      {Conv::dm("abc123"), "/api/mod/dm/abc123"},
      {Conv::dm("a/b c"), "/api/mod/dm/a%2Fb%20c"},
      {Conv::dm("Пётр"), "/api/mod/dm/Пётр"},
      {Conv::dm("../../admin"), "/api/mod/dm/..%2F..%2Fadmin"},
      {Conv::dm("x?y#z"), "/api/mod/dm/x%3Fy%23z"},
      {Conv::grp("42"), "/api/mod/grp/42"},
      {Conv::grp("g 1"), "/api/mod/grp/g%201"},
      {Conv{u'x', "k"}, "/api/mod/dm/k"},
      // Ids that name no conversation give no path at all.
      {Conv::dm(""), ""},
      {Conv::dm("."), ""},
      {Conv::dm(".."), ""},
      {Conv::grp("..."), ""},
      {Conv::grp("."), ""},
      {Conv::dm(".a."), "/api/mod/dm/.a."},
  };
  for (const auto& c : cases) EXPECT_EQ(s(c.c.base()), c.want) << s(c.c.id);
}

TEST(Conv, KeysEqualityAndHashing) {
  EXPECT_EQ(s(Conv::general().key()), "g:");
  EXPECT_EQ(s(Conv::dm("k").key()), "d:k");
  EXPECT_EQ(s(Conv::grp("7").key()), "p:7");
  EXPECT_EQ(Conv::dm("k"), (Conv{u'd', "k"}));
  EXPECT_NE(Conv::dm("k"), Conv::grp("k"));
  EXPECT_NE(Conv::dm("k"), Conv::dm("K"));
  EXPECT_TRUE(Conv::dm("a") < Conv::dm("b"));

  QHash<Conv, int> q;
  q[Conv::dm("k")] = 1;
  q[Conv::grp("k")] = 2;
  // Replaces the 1 stored for the same dm, so two entries remain; the grp with the same id is a
  // separate key because the kind takes part in equality.
  q[Conv::dm("k")] = 3;
  EXPECT_EQ(q.size(), 2);
  EXPECT_EQ(q.value(Conv::dm("k")), 3);
  std::unordered_map<Conv, int> u{{Conv::general(), 1}, {Conv::dm(""), 2}};
  EXPECT_EQ(u.size(), 2u);
  EXPECT_EQ(u.at(Conv::general()), 1);
}

TEST(DmThread, ParseWithAndWithoutPeer) {
  const DmThread d = DmThread::parse(recOf(R"({
    "peer": {"pub": "k", "nick": "kat", "online": true}, "ts": 1760000000, "last": "привет",
    "kind": "text", "unread": "3", "mine": true
  })"));
  EXPECT_EQ(s(d.peer.pub), "k");
  EXPECT_EQ(s(d.peer.name), "kat");
  EXPECT_EQ(d.ts, 1760000000);
  EXPECT_EQ(d.unread, 3);
  EXPECT_TRUE(d.mine);
  // A peer given as plain text is not a record, so it yields a default Peer and not one whose pub
  // is "k".
  EXPECT_EQ(DmThread::parse(recOf(R"({"peer": "k"})")).peer, Peer{});
  EXPECT_EQ(DmThread::parse(recOf("{}")), DmThread{});
}

TEST(Grp, Parse) {
  // A numeric id becomes the text "5", and 1.7 unread is cut to 1.
  EXPECT_EQ(Grp::parse(recOf(R"({"id": 5, "name": "Дом", "count": 4, "last": "ок", "kind": "voice", "ts": 9, "unread": 1.7})")),
            (Grp{"5", "Дом", 4, "ок", "voice", 9, 1}));
  EXPECT_EQ(Grp::parse(recOf(R"({"id": null, "count": "many", "unread": [1]})")), Grp{});
}

TEST(Intro, AbsentWithoutRecord) {
  EXPECT_FALSE(Intro::parse(recOf(R"({"intro": true})").obj(u"intro")));
  EXPECT_FALSE(Intro::parse(recOf("{}").obj(u"intro")));
  const auto i = Intro::parse(
      recOf(R"({"intro": {"official": true, "blocked": 0, "reg": "1600000000", "country": "RU", "groups": 2}})").obj(u"intro"));
  ASSERT_TRUE(i);
  EXPECT_EQ(*i, (Intro{true, false, 1600000000, "RU", 2}));
  // An empty record is still a record, so this is a default Intro and not an absent one.
  EXPECT_EQ(Intro::parse(recOf("{}")), Intro{});
}
