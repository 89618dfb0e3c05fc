// Merge rules of a conversation's state, and what bad input leaves behind.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <random>

#include "core/ConvState.h"

using core::ConvState;
using core::Rec;

namespace {

QJsonObject m(qint64 id, const QString& text = "t") {
  return QJsonObject{{"id", id}, {"kind", "text"}, {"text", text}};
}
// id belongs to the deletion record itself and ref names the message to remove. With ref 0 the id
// doubles as the target: del(42, 0) removes 42, while del(42, 17) removes 17 and leaves 42.
QJsonObject del(qint64 id, qint64 ref) { return QJsonObject{{"id", id}, {"ref", ref}, {"kind", "deleted"}}; }
QList<Rec> recs(std::initializer_list<QJsonObject> l) {
  QList<Rec> out;
  for (const auto& o : l) out << Rec(o);
  return out;
}
// Keeps the list's own order, so comparing the result checks sorting as well as membership.
QList<qint64> ids(const QList<core::Msg>& l) {
  QList<qint64> out;
  for (const auto& x : l) out << x.id;
  return out;
}

// The invariants every merge must keep, whatever came in.
void expectConsistent(const ConvState& s) {
  const auto& l = s.msgs();
  EXPECT_LE(l.size(), ConvState::kMaxMsgs);
  // Strictly rising ids rule out duplicates as well as disorder. Starting at 1 leaves an empty or
  // one-item list with nothing to compare.
  for (qsizetype i = 1; i < l.size(); ++i) EXPECT_LT(l[i - 1].id, l[i].id) << "at " << i;
  for (const auto& x : l) EXPECT_GT(x.id, 0);
}

// Each case merges a start list, then the batch under test, and checks ids, return value,
// notifications and revision together. Records in a batch apply in order, so a deletion followed
// by the same id brings the message back, and the reverse order removes it.
TEST(ConvStateMerge, Cases) {
  struct Case {
    const char* name;
    QList<Rec> start;
    QList<Rec> items;
    bool changed;
    QList<qint64> want;
  } cases[] = {
      {"empty list", recs({m(1)}), {}, false, {1}},
      {"repeat unchanged", recs({m(1), m(2)}), recs({m(2), m(1)}), false, {1, 2}},
      {"repeat with other key order", recs({QJsonObject{{"id", 1}, {"text", "a"}}}),
       recs({QJsonObject{{"text", "a"}, {"id", 1}}}), false, {1}},
      {"edit replaces in place", recs({m(1), m(2, "old"), m(3)}), recs({m(2, "new")}), true, {1, 2, 3}},
      {"deleted by id when ref is 0", recs({m(17), m(42)}), recs({del(42, 0)}), true, {17}},
      {"deleted by ref", recs({m(17), m(42)}), recs({del(42, 17)}), true, {42}},
      {"deleted unknown id", recs({m(1)}), recs({del(5, 0)}), false, {1}},
      {"out of order", {}, recs({m(5), m(2), m(9), m(1)}), true, {1, 2, 5, 9}},
      {"duplicates in one batch", {}, recs({m(3), m(3), m(3, "x")}), true, {3}},
      {"deleted then re-added", recs({m(4)}), recs({del(4, 0), m(4, "back")}), true, {4}},
      {"added then deleted", {}, recs({m(8), del(8, 0)}), true, {}},
      {"numeric kind is a message", {}, recs({QJsonObject{{"id", 6}, {"kind", 7}}}), true, {6}},
      {"null kind is a message", {}, recs({QJsonObject{{"id", 6}, {"kind", QJsonValue()}}}), true, {6}},
      {"ids that cannot be placed", {},
       recs({QJsonObject{{"id", 0}}, QJsonObject{{"id", -3}}, QJsonObject{{"id", "x"}}, QJsonObject{{"text", "no id"}}}),
       false, {}},
      {"id sent as text", {}, recs({QJsonObject{{"id", "12"}, {"kind", "text"}}}), true, {12}},
      {"new ones after those held, out of order", recs({m(1), m(2)}), recs({m(5), m(3)}), true, {1, 2, 3, 5}},
      {"a new one with a held one repeated", recs({m(1), m(2)}), recs({m(2), m(4)}), true, {1, 2, 4}},
      {"a new one with a held one edited", recs({m(1), m(2)}), recs({m(4), m(2, "x")}), true, {1, 2, 4}},
      {"a new one with a deletion", recs({m(1), m(2)}), recs({m(3), del(9, 1)}), true, {2, 3}},
      {"a new one with an unknown deletion", recs({m(1)}), recs({m(2), del(7, 5)}), true, {1, 2}},
      {"a new one arriving twice", recs({m(1)}), recs({m(2), m(2)}), true, {1, 2}},
      {"a new one then deleted", recs({m(1)}), recs({m(2), del(2, 0)}), true, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConvState s;
    s.merge(c.start);
    int notified = 0;
    // Connected after the starting merge, so the count covers the batch under test alone.
    auto sub = s.msgs.onChange.connect([&] { ++notified; });
    // A copy held elsewhere (the screen's) keeps what it had.
    const QList<core::Msg> held = s.msgs();
    // Saved before the merge, to show afterwards that changing the state did not write through
    // into the copied list.
    const QList<qint64> heldIds = ids(held);
    const quint64 rev = s.msgsRev();
    EXPECT_EQ(s.merge(c.items), c.changed);
    // One notification per batch, however many records it holds: four new messages out of order
    // still give 1. A batch that changes nothing must stay silent, and the revision follows the
    // same rule.
    EXPECT_EQ(notified, c.changed ? 1 : 0);
    EXPECT_EQ(s.msgsRev() != rev, c.changed);
    EXPECT_EQ(ids(held), heldIds);
    EXPECT_EQ(ids(s.msgs()), c.want);
    expectConsistent(s);
  }
}

// The table above compares ids only, so an edit that kept the old text would pass there; this
// looks at the text.
TEST(ConvStateMerge, EditTakesTheNewContent) {
  ConvState s;
  s.merge(recs({m(2, "old")}));
  s.merge(recs({m(2, "new")}));
  EXPECT_EQ(s.msgs()[0].text, "new");
}

TEST(ConvStateMerge, KeepsOnlyTheNewest600) {
  ConvState s;
  QList<Rec> items;
  for (int i = 1; i <= 600; ++i) items << Rec(m(i));
  s.merge(items);
  EXPECT_EQ(s.msgs().size(), 600);
  // 601 pushes out 1, leaving 2 to 601. The later batch of 602 and 603 pushes out 2 and 3, leaving
  // 4 to 603, again 600 messages.
  s.merge(recs({m(601)}));
  EXPECT_EQ(s.msgs().size(), 600);
  EXPECT_EQ(s.msgs().first().id, 2);
  EXPECT_EQ(s.msgs().last().id, 601);
  // More than one new, with a copy of the list held meanwhile.
  const QList<core::Msg> held = s.msgs();
  s.merge(recs({m(603), m(602)}));
  EXPECT_EQ(s.msgs().size(), 600);
  EXPECT_EQ(s.msgs().first().id, 4);
  EXPECT_EQ(s.msgs().last().id, 603);
  EXPECT_EQ(held.first().id, 2);
  EXPECT_EQ(held.last().id, 601);
  expectConsistent(s);
}

TEST(ConvStateMerge, TenThousandShuffledMessagesWithRepeats) {
  // The fixed seed makes the same numbers on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  QList<Rec> items;
  for (int i = 1; i <= 10'000; ++i) items << Rec(m(i));
  for (int i = 0; i < 500; ++i) items << Rec(m(1 + rng() % 10'000));
  std::shuffle(items.begin(), items.end(), rng);
  ConvState s;
  EXPECT_TRUE(s.merge(items));
  expectConsistent(s);
  EXPECT_EQ(s.msgs().size(), 600);
  // The newest 600 of 10,000 start at 10,000 - 600 + 1 = 9401. Trimming before the whole batch is
  // sorted could lose some of them.
  EXPECT_EQ(s.msgs().first().id, 9401);
  EXPECT_EQ(s.msgs().last().id, 10'000);
}

// An answer of thousands of messages is cut before it is merged (on a pool
// thread, before a message is parsed): merging what is kept of it must end
// exactly as merging all of it would, whatever is held and whatever the
// answer deletes of its own newest messages.
TEST(ConvStateKept, ALongAnswerCutMergesAsTheWholeOne) {
  // Both ends are included: run(5, 605) gives 601 records.
  auto run = [](qint64 from, qint64 to, const QString& text = "t") {
    QList<Rec> out;
    for (qint64 i = from; i <= to; ++i) out << Rec(m(i, text));
    return out;
  };
  std::mt19937 rng(11);
  QList<Rec> shuffled = run(1, 20'000);
  // The repeats carry another text, so which copy wins depends on its place in the shuffled
  // answer. The cut has to keep that order.
  for (int i = 0; i < 300; ++i) shuffled << Rec(m(1 + rng() % 20'000, "again"));
  std::shuffle(shuffled.begin(), shuffled.end(), rng);

  struct Case {
    const char* name;
    QList<Rec> held;
    QList<Rec> items;
    qsizetype mostKept;  // what the cut may leave of the answer
  } cases[] = {
      {"20 000 in order", {}, run(1, 20'000), 600},
      {"shuffled with repeats and edits", {}, shuffled, 900},
      {"its own newest deleted in it", {}, run(1, 2'000) + recs({del(1'950, 0), del(9'999, 2'000)}), 604},
      {"its newest deleted by one item each", {},
       [&] {
         QList<Rec> l = run(1, 2'000);
         // Deletes 1901 to 2000, so the newest 600 survivors are 1301 to 1900. The bound of 800
         // leaves room for them, the 100 deletions and the 100 deleted messages; keeping just the
         // last 600 messages would leave too few survivors.
         for (qint64 i = 1'901; i <= 2'000; ++i) l << Rec(del(i, 0));
         return l;
       }(),
       800},
      {"deleted, then sent again", {}, run(1, 2'000) + recs({del(2'000, 0), m(2'000, "back")}), 602},
      {"held newer ones edited and deleted", run(19'990, 20'100),
       run(1, 20'000) + recs({m(20'050, "edited"), del(20'060, 0), del(20'070, 5)}), 603},
      {"held ones older than the answer", run(1, 300), run(5'001, 7'000), 600},
      {"under the cap", run(1, 10), run(5, 605), 601},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConvState whole, cut;
    whole.merge(c.held);
    cut.merge(c.held);
    // kept sees the answer alone, not what the conversation holds, so deletions and edits aimed at
    // held messages have to survive the cut.
    const QList<Rec> kept = ConvState::kept(c.items);
    EXPECT_LE(kept.size(), c.mostKept);
    EXPECT_EQ(whole.merge(c.items), cut.merge(kept));
    EXPECT_EQ(ids(cut.msgs()), ids(whole.msgs()));
    // Texts are compared too, since equal ids can hide an older version of an edited message.
    QStringList a, b;
    for (const auto& x : whole.msgs()) a << x.text;
    for (const auto& x : cut.msgs()) b << x.text;
    EXPECT_EQ(b, a);
    expectConsistent(cut);
  }
}

TEST(ConvStateMerge, LeavesPendingCursorAndLoadedAlone) {
  ConvState s;
  // Pending messages have negative ids and live in pend, apart from msgs. A merge leaves them
  // there, even when a confirmed message arrives.
  s.pend.set({core::Msg::parse(Rec(m(-1)))});
  s.seq = 9;
  s.merge(recs({m(1)}));
  EXPECT_EQ(s.pend().size(), 1);
  EXPECT_EQ(s.seq, 9);
  EXPECT_FALSE(s.loaded);
  EXPECT_EQ(s.scrollTick(), 0);
}

TEST(ConvStateDisplay, PendingComeAfterEveryConfirmedMessage) {
  ConvState s;
  s.merge(recs({m(1), m(900)}));
  s.pend.set({core::Msg::parse(Rec(m(-1))), core::Msg::parse(Rec(m(-2)))});
  // Pending messages follow in the order they were set. Sorting everything by id would put -2 and
  // -1 ahead of message 1.
  EXPECT_EQ(ids(s.display()), (QList<qint64>{1, 900, -1, -2}));
  s.pend.set({});
  EXPECT_EQ(ids(s.display()), (QList<qint64>{1, 900}));
}

}  // namespace
