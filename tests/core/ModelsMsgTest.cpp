/*
 * Pins down how a message record from the service becomes a Msg, including its nested records,
 * reactions, keyboards and contact card. Most tests feed a JSON literal through recOf and
 * Msg::parse, then compare fields, so a value of an unexpected type must end in a default or a
 * skipped item and not in a failure. Two further tests cover Worn, which is parsed on its own, and
 * codePointLess, the comparison whose order the reaction keys are expected to follow. No state
 * passes from one test to another.
 */
#include <gtest/gtest.h>

#include "RecOf.h"
#include "core/ModelsMsg.h"

using core::Msg;

namespace {
std::string s(const QString& q) { return q.toStdString(); }
}  // namespace

TEST(Msg, EmptyRecordGivesDefaults) {
  const Msg m = Msg::parse(recOf("{}"));
  EXPECT_EQ(m.id, 0);
  EXPECT_EQ(m.ts, 0);
  // A record without a kind counts as text, so code that switches on the kind does not meet an
  // empty one here.
  EXPECT_EQ(s(m.kind), "text");
  EXPECT_TRUE(m.by.isEmpty() && m.apub.isEmpty() && m.text.isEmpty() && m.stkId.isEmpty());
  EXPECT_FALSE(m.role || m.fx || m.rep || m.att || m.link || m.rk);
  EXPECT_TRUE(m.rx.isEmpty() && m.kb.isEmpty() && m.ents.isEmpty());
  EXPECT_TRUE(m.cardPub.isEmpty() && m.cardInfo.isEmpty());
  EXPECT_FALSE(m.mine || m.tome || m.edited || m.bot);
  // The key is the record written back as JSON, so even an empty message has a non-empty key.
  EXPECT_EQ(m.rawKey, "{}");
}

TEST(Msg, FullRecord) {
  // Numbers and flags come in mixed forms on purpose: "h" is the text "480", "tome" is 1 and
  // "edited" is the text "true". Parsing has to accept each of them.
  const Msg m = Msg::parse(recOf(R"({
    "id": 1099511627776, "ts": 1760000000, "kind": "media", "by": "Аня", "apub": "k1",
    "avatar": "a:3", "mine": true, "tome": 1, "text": "смотри", "sticker": "cat",
    "stk": {"id": "s9"}, "rep": {"id": "12", "by": "Боря", "text": "что?"},
    "fwd": {"by": "Вика"}, "edited": "true",
    "att": {"id": "f1", "t": "image/jpeg", "w": 640, "h": "480", "th": true, "dur": 3.9},
    "preview": {"url": "https://x.ru", "title": "T", "site": "x.ru", "desc": "D"},
    "ents": [{"t": "bold", "o": 0, "l": 6}, 5, {"t": "link", "o": "2", "l": 3, "u": "https://y.ru"}],
    "role": {"t": "mod", "label": "Модератор", "short": "мод", "verified": true},
    "fx": {"c": "#fff", "c2": "000", "st": "grad", "glow": 1, "ic": "star"},
    "bot": false
  })"));
  EXPECT_EQ(m.id, 1099511627776LL);  // ids exceed 32 bits
  EXPECT_EQ(m.ts, 1760000000);
  EXPECT_EQ(s(m.kind), "media");
  EXPECT_EQ(s(m.by), "Аня");
  EXPECT_TRUE(m.mine);
  EXPECT_TRUE(m.tome);
  EXPECT_TRUE(m.edited);
  // The id comes from the "stk" record; the "sticker" text "cat" does not replace it.
  EXPECT_EQ(s(m.stkId), "s9");
  ASSERT_TRUE(m.rep);
  EXPECT_EQ(*m.rep, (core::Reply{12, "Боря", "что?"}));
  EXPECT_EQ(s(m.fwdBy), "Вика");
  ASSERT_TRUE(m.att);
  // A duration of 3.9 is cut to 3, not rounded to 4.
  EXPECT_EQ(*m.att, (core::Att{"f1", "image/jpeg", 640, 480, true, 3}));
  ASSERT_TRUE(m.link);
  EXPECT_EQ(*m.link, (core::LinkPrev{"https://x.ru", "T", "x.ru", "D"}));
  // The bare 5 between the two entity records is skipped, so the link moves up to index 1.
  ASSERT_EQ(m.ents.size(), 2);
  EXPECT_EQ(m.ents[1], (core::Ent{"link", 2, 3, "https://y.ru"}));
  ASSERT_TRUE(m.role);
  EXPECT_EQ(*m.role, (core::Role{"mod", "Модератор", "мод", true}));
  ASSERT_TRUE(m.fx);
  EXPECT_EQ(*m.fx, (core::Fx{"#fff", "000", "grad", true, "star"}));
  // The source record stays available in raw, so a field can still be read from it by its key.
  EXPECT_EQ(s(m.raw.str(u"apub")), "k1");
}

TEST(Msg, KindIdAndSubRecordsOfTheWrongKind) {
  // Nearly every nested field here has the wrong JSON type. Each must read as absent, without
  // spoiling the id, whose text "42" is still a usable number.
  const Msg m = Msg::parse(recOf(R"({
    "id": "42", "kind": "", "stk": "s9", "rep": [1], "fwd": "Вика", "att": "f1",
    "preview": null, "card": "k", "rk": [], "role": "admin", "fx": 3, "rx": [1, 2], "kb": {"a": 1},
    "ents": {"t": "bold"}
  })"));
  EXPECT_EQ(m.id, 42);
  EXPECT_EQ(s(m.kind), "text");
  EXPECT_TRUE(m.stkId.isEmpty());
  EXPECT_TRUE(m.fwdBy.isEmpty());
  EXPECT_FALSE(m.rep || m.att || m.link || m.rk || m.role || m.fx);
  EXPECT_TRUE(m.cardPub.isEmpty() && m.cardInfo.isEmpty());
  EXPECT_TRUE(m.rx.isEmpty() && m.kb.isEmpty() && m.ents.isEmpty());

  // A number is a usable kind and becomes the text "5", while null falls back to "text" just like
  // an empty kind.
  EXPECT_EQ(s(Msg::parse(recOf(R"({"kind": 5})")).kind), "5");
  EXPECT_EQ(s(Msg::parse(recOf(R"({"kind": null})")).kind), "text");
  // Empty sub-records still give their values (with empty fields).
  const Msg e = Msg::parse(recOf(R"({"role": {}, "fx": {}, "rep": {}, "rk": {}})"));
  // Presence depends on the value being a record, not on what it holds, so {} and an absent field
  // are different things to the caller.
  EXPECT_TRUE(e.role && e.fx && e.rep && e.rk);
  EXPECT_TRUE(e.rk->rows.isEmpty());
}

TEST(Msg, ReactionsInCodePointOrderSkippingNonRecords) {
  const Msg m = Msg::parse(recOf(R"({"rx": {
    "fire": {"n": 2, "me": true}, "heart": {"n": "5"}, "ok": 3,
    "😀": {"n": 1}, "！": {"n": 4}, "Ω": {"n": 6, "me": "1"}
  }})"));
  // Of the six reactions "ok" is dropped, because its value 3 is not a record; the other five must
  // come out sorted, whatever order the JSON had.
  QStringList keys;
  for (const auto& [k, rx] : m.rx) keys << k;
  // U+FF01 sorts before U+1F600 by code point (UTF-16 order would swap them).
  EXPECT_EQ(keys, (QStringList{"fire", "heart", "Ω", "！", "😀"}));
  EXPECT_EQ(m.rx[0].second, (core::Rx{2, true}));
  EXPECT_EQ(m.rx[1].second, (core::Rx{5, false}));  // no "me": false
  EXPECT_EQ(m.rx[2].second, (core::Rx{6, true}));
}

TEST(Msg, ContactCardLine) {
  struct Case {
    const char* json;
    const char* pub;
    const char* info;
  };
  // "gone" wins over marks and online state, so the first card shows neither its 9 marks nor that
  // it is online. An empty card still gives a line with zero marks, but a null card leaves both
  // fields empty. The mark count must hold more than 32 bits, as 12345678901 shows.
  const Case cases[] = {
      {R"({"card": {"pub": "p1", "gone": true, "marks": 9, "online": true}})", "p1", "человека уже нет"},
      {R"({"card": {"pub": "p2", "marks": 2, "online": false}})", "p2", "меток: 2 · не в сети"},
      {R"({"card": {"pub": "p3", "marks": "17", "online": 1}})", "p3", "меток: 17 · онлайн"},
      {R"({"card": {}})", "", "меток: 0 · не в сети"},
      {R"({"card": {"marks": 12345678901}})", "", "меток: 12345678901 · не в сети"},
      {R"({"card": null})", "", ""},
  };
  for (const auto& c : cases) {
    const Msg m = Msg::parse(recOf(c.json));
    EXPECT_EQ(s(m.cardPub), c.pub) << c.json;
    EXPECT_EQ(s(m.cardInfo), c.info) << c.json;
  }
}

TEST(Msg, InlineKeyboardDropsEmptyRows) {
  const Msg m = Msg::parse(recOf(R"({"kb": [
    [{"t": "Да", "d": "yes"}, "stray", 7],
    [],
    "text",
    [1, null],
    [{"t": "Сайт", "u": "https://z.ru"}, {}]
  ]})"));
  // Five rows go in and two come out. The first keeps its one button after "stray" and 7 are
  // dropped; the empty row, the bare text and [1, null] end up with no buttons and vanish. In the
  // last row {} is a record, so it counts as a button with empty fields.
  ASSERT_EQ(m.kb.size(), 2);
  ASSERT_EQ(m.kb[0].size(), 1);
  EXPECT_EQ(m.kb[0][0], (core::KbBtn{"Да", "yes", ""}));
  ASSERT_EQ(m.kb[1].size(), 2);
  EXPECT_EQ(m.kb[1][0], (core::KbBtn{"Сайт", "", "https://z.ru"}));
  EXPECT_EQ(m.kb[1][1], core::KbBtn{});
}

TEST(Msg, ReplyKeyboardKeepsEmptyRows) {
  const Msg m = Msg::parse(recOf(R"({"rk": {
    "rows": [["Меню", 5, "Помощь"], [], 3, "x"], "once": true, "rm": "1", "ph": "Выберите"
  }})"));
  ASSERT_TRUE(m.rk);
  // Four entries give four rows, unlike the inline keyboard. The 5 is dropped from the first row,
  // and [], 3 and "x" each become an empty row, so the rows keep their positions.
  EXPECT_EQ(m.rk->rows, (QList<QStringList>{{"Меню", "Помощь"}, {}, {}, {}}));
  EXPECT_TRUE(m.rk->once);
  EXPECT_TRUE(m.rk->rm);
  EXPECT_EQ(s(m.rk->ph), "Выберите");

  const Msg notList = Msg::parse(recOf(R"({"rk": {"rows": "a"}})"));
  // A "rows" value that is not a list leaves the keyboard present but without rows.
  ASSERT_TRUE(notList.rk);
  EXPECT_TRUE(notList.rk->rows.isEmpty());
}

TEST(Msg, RawKeyIgnoresKeyOrderButNotContent) {
  const Msg a = Msg::parse(recOf(R"({"id": 1, "text": "hi", "rx": {"b": {"n": 1}, "a": {"n": 2}}})"));
  const Msg b = Msg::parse(recOf(R"({"rx": {"a": {"n": 2}, "b": {"n": 1}}, "text": "hi", "id": 1})"));
  const Msg c = Msg::parse(recOf(R"({"id": 1, "text": "hi", "rx": {"b": {"n": 2}, "a": {"n": 2}}})"));
  // Both the top-level keys and the reactions are in a different order in these two, yet the keys
  // must match. The third message differs only in the count of "b", 2 instead of 1, and that has
  // to show.
  EXPECT_EQ(a.rawKey, b.rawKey);
  EXPECT_NE(a.rawKey, c.rawKey);
  EXPECT_FALSE(a.rawKey.isEmpty());
}

TEST(Worn, NeedsARecordUnderU) {
  struct Case {
    const char* json;
    bool present;
  };
  // Presence hangs on "u" alone: an empty record is enough, while a number, null or no "u" at all
  // makes the whole item absent, even with a gid and a name.
  const Case cases[] = {
      {R"({"worn": {"gid": "g1", "name": "Роза", "u": {"bg": "x"}}})", true},
      {R"({"worn": {"gid": "g1", "name": "Роза", "u": {}}})", true},
      {R"({"worn": {"gid": "g1", "name": "Роза"}})", false},
      {R"({"worn": {"gid": "g1", "u": 5}})", false},
      {R"({"worn": {"gid": "g1", "u": null}})", false},
      {R"({"worn": "g1"})", false},
      {R"({})", false},
  };
  for (const auto& c : cases) {
    const auto w = core::Worn::parse(recOf(c.json).obj(u"worn"));
    EXPECT_EQ(w.has_value(), c.present) << c.json;
    if (w) {
      EXPECT_EQ(s(w->gid), "g1");
      EXPECT_EQ(s(w->name), "Роза");
      EXPECT_TRUE(w->raw.obj(u"u").has_value());  // the whole "worn" record
    }
  }
}

TEST(Msg, CodePointLess) {
  EXPECT_TRUE(core::codePointLess(u"a", u"b"));
  // A prefix sorts before the longer text, and equal texts are not less than each other; sorting
  // needs such a strict order.
  EXPECT_TRUE(core::codePointLess(u"a", u"ab"));
  EXPECT_FALSE(core::codePointLess(u"ab", u"ab"));
  // The emoji is U+1F600, stored in UTF-16 as the pair D83D DE00. Comparing plain units would put
  // D83D before FFFF and E000 and turn both of these results around.
  EXPECT_TRUE(core::codePointLess(u"\uFFFF", u"😀"));
  EXPECT_FALSE(core::codePointLess(u"😀", u"\uE000"));
  // U+D7FF lies just below the surrogate range, so here the unit order and the code point order
  // agree.
  EXPECT_TRUE(core::codePointLess(u"\uD7FF", u"😀"));
}
