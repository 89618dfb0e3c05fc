/*
 * Checks that JSON replies read with a ReplyMemo give the same records as replies read alone,
 * while unchanged records are taken over from the last list reply. parseRec takes the memo as an
 * optional argument, and lastReused tells how many records the latest read took over. PolledPath
 * ties a memo to a request path, which is how Net finds it. The tests compare a read with the memo
 * against a separate read without it, so a wrong takeover shows up as a difference in content.
 */
#include <gtest/gtest.h>

#include "async/Testing.h"
#include "core/FakeTransport.h"
#include "core/Json.h"
#include "core/Net.h"
#include "core/ReplyMemo.h"

using namespace core;

namespace {

// text goes in as it is, without JSON escaping, so a case can pass escapes or broken UTF-8 bytes
// on purpose.
QByteArray post(int id, const QByteArray& text = "Привет") {
  return "{\"id\":" + QByteArray::number(id) + ",\"text\":\"" + text + "\",\"atts\":[{\"t\":\"photo\"}]}";
}

// more is pasted after the list and must bring its own leading comma. An empty one leaves posts as
// the only key.
QByteArray reply(std::initializer_list<QByteArray> posts, const QByteArray& more = ",\"rev\":7") {
  QByteArray out = "{\"posts\":[";
  bool first = true;
  for (const auto& p : posts) {
    if (!first) out += ',';
    first = false;
    out += p;
  }
  return out + "]" + more + "}";
}

}  // namespace

// A reply read against the one before gives what it gives read alone, and
// reads again only the records whose bytes changed.
TEST(ReplyMemo, ReadsAsAReplyReadAloneTakingOverOnlyUnchangedRecords) {
  const QByteArray base = reply({post(1), post(2), post(3)});
  // Records match by their bytes, not by place or key: in "two lists", post(2) was under b and is
  // taken over under both a and b, giving 2. In "mostly new" only post(3) of three is shared, and
  // the count is 0 because the reply is read whole. The nesting cases count the object, the list
  // and the record as well: 1021 arrays make 1024 levels, 1023 make 1026.
  struct Case {
    const char* name;
    QByteArray before, after;
    int reused;  // -1: the reply is not what the memo reads in parts
  } cases[] = {
      {"the same reply", base, base, 3},
      {"one record added, the oldest gone", base, reply({post(2), post(3), post(4)}), 2},
      {"one record edited", base, reply({post(1), post(2, "Пока"), post(3)}), 2},
      {"blanks inside a record differ: read again", base, reply({post(1), post(2), "{ " + post(3).mid(1)}), 2},
      {"blanks between records differ", base, reply({post(1), post(2), "\n " + post(3)}), 3},
      {"the other keys change", base, reply({post(1), post(2), post(3)}, ",\"rev\":8,\"ch\":{\"n\":[1,2]}"), 3},
      {"two lists", "{\"a\":[" + post(1) + "],\"b\":[" + post(2) + "]}",
       "{\"a\":[" + post(2) + "],\"b\":[" + post(2) + "," + post(3) + "]}", 2},
      {"a list that is not all records is read with the rest", base,
       "{\"posts\":[" + post(1) + ",5],\"more\":[" + post(2) + "]}", 1},
      {"records in nested lists stay inside theirs", base, "{\"x\":{\"posts\":[" + post(1) + "]}}", 0},
      {"an empty list", base, "{\"posts\":[],\"rev\":1}", 0},
      {"escaped quotes and backslashes in texts", reply({post(1, "a\\\"b\\\\")}),
       reply({post(1, "a\\\"b\\\\"), post(2, "\\\\\\\"}]")}), 1},
      {"a leading byte-order mark", base, "\xef\xbb\xbf" + base, 3},
      {"bad UTF-8 in a record", base, reply({post(1), post(2, "a\xff" "b")}), 1},
      {"bad UTF-8 outside the lists", base, reply({post(1)}, ",\"t\":\"\xd0\""), 1},
      {"a key given twice", base, reply({post(1)}, ",\"posts\":[" + post(2) + "]"), -1},
      {"a key given twice the time before", reply({post(1)}, ",\"posts\":[" + post(2) + "]"), reply({post(1)}), 0},
      {"mostly new: read whole", base, reply({post(3), post(4), post(5)}), 0},
      {"a list's key with an escape", base, "{\"p\\u006fsts\":[" + post(1) + "]}", 0},
      {"a broken record", base, reply({post(1), "{\"id\":2,}"}), -1},
      {"a trailing comma in the list", base, "{\"posts\":[" + post(1) + ",]}", -1},
      {"text after the object", base, base + "x", -1},
      {"not an object", base, "[" + post(1) + "]", -1},
      {"cut short", base, base.left(base.size() - 5), -1},
      {"a record nested as deep as a reply may be", base,
       "{\"posts\":[{\"a\":" + QByteArray(1021, '[') + QByteArray(1021, ']') + "}]}", -1},
      {"a record nested too deep", base,
       "{\"posts\":[{\"a\":" + QByteArray(1023, '[') + QByteArray(1023, ']') + "}]}", -1},
  };
  for (const auto& c : cases) {
    // A new memo for each case, filled by before alone, keeps the counts independent of the order
    // of the table.
    ReplyMemo memo;
    ASSERT_TRUE(parseRec(c.before, &memo)) << c.name;
    const std::optional<Rec> alone = parseRec(c.after);
    const std::optional<Rec> read = parseRec(c.after, &memo);
    // The memo must not change what is accepted: a reply that fails alone has to fail with it, and
    // the other way round.
    ASSERT_EQ(bool(read), bool(alone)) << c.name;
    if (alone) {
      EXPECT_EQ(read->raw(), alone->raw()) << c.name;
      EXPECT_EQ(canonical(read->raw()), canonical(alone->raw())) << c.name;
    }
    // The -1 cases expect a count of 0, so a read that could not use the memo must also not leave
    // the count of the one before.
    EXPECT_EQ(memo.lastReused(), std::max(c.reused, 0)) << c.name;
  }
}

// The memo follows the list replies it read: a record is taken over from
// the last one, not from older ones; replies without lists (an unchanged
// mark), unreadable ones and bytes held elsewhere leave it as it was.
TEST(ReplyMemo, RemembersTheLastListReply) {
  // One memo serves all the steps, so their order matters. Step three finds only post(3), because
  // post(1) was last seen two replies back. The mark and the broken reply then change nothing, so
  // the next step still takes over 1 and 3. After the raw reply with post(5), the last step finds
  // all three of its records.
  ReplyMemo memo;
  const QByteArray same = "{\"same\":true,\"ch\":{\"id\":\"a\"}}";
  struct Step {
    QByteArray reply;
    bool raw;  // given as bytes held elsewhere
    int reused;
  } steps[] = {
      {reply({post(1), post(2)}), false, 0},
      {reply({post(3)}), false, 0},
      {reply({post(1), post(3)}), false, 1},
      {same, false, 0},
      {"{\"posts\":[" + post(1) + ",]}", false, 0},
      {reply({post(1), post(3), post(4)}), false, 2},
      {reply({post(5)}), true, 0},
      {reply({post(1), post(3), post(4)}), false, 3},
  };
  for (const Step& st : steps) {
    // fromRawData wraps the bytes without copying them, so st.reply must outlive bytes. The steps
    // array holds it for the whole loop.
    const QByteArray bytes = st.raw ? QByteArray::fromRawData(st.reply.constData(), st.reply.size()) : st.reply;
    const std::optional<Rec> read = parseRec(bytes, &memo);
    const std::optional<Rec> alone = parseRec(st.reply);
    ASSERT_EQ(bool(read), bool(alone)) << st.reply.toStdString();
    if (read) EXPECT_EQ(read->raw(), alone->raw()) << st.reply.toStdString();
    EXPECT_EQ(memo.lastReused(), st.reused) << st.reply.toStdString();
  }
}

// Read on the main thread, and on a pool thread when the reply is large.
TEST(ReplyMemo, APolledPathsRepliesAreReadWithItsMemo) {
  // The padding is a string outside the list: it makes the reply large without changing the number
  // of records, so both sizes expect the same counts.
  for (const int pad : {0, 300 * 1024}) {
    async::ScopedVirtualClock clock;
    auto fake = std::make_shared<FakeTransport>();
    Net net;
    net.configure({"h0", "h1", "h2", "h3"}, fake);
    const QByteArray body = reply({post(1), post(2)}, ",\"pad\":\"" + QByteArray(pad, 'x') + "\"");
    fake->onRequest([body](const HttpRequest&) { return HttpResponse::answer(200, body); });
    auto get = [&](const QString& path) {
      auto t = net.call(path);
      EXPECT_TRUE(async::runUntilDone(t, &clock.get()));
      return t.result();
    };

    // No PolledPath exists yet, so there is no memo to find.
    EXPECT_EQ(replyMemoFor(u"/api/mod/ch/a?rev=1"), nullptr);
    {
      // Two objects for the same path are alive at once, and the lookup must give the newer one's
      // memo. The query is ignored in the match, but a longer path such as /cm/7 is a different
      // one.
      PolledPath older(QStringLiteral("/api/mod/ch/a"));
      PolledPath polled(QStringLiteral("/api/mod/ch/a"));
      EXPECT_EQ(replyMemoFor(u"/api/mod/ch/a?rev=1"), polled.memo());
      EXPECT_EQ(replyMemoFor(u"/api/mod/ch/a/cm/7"), nullptr);
      const Rec first = get(QStringLiteral("/api/mod/ch/a?rev=0"));
      EXPECT_EQ(polled.memo()->lastReused(), 0) << pad;
      // The server sends the same body again, so both posts are taken over. The count of 0 on
      // older, below, shows that its memo was left out of both reads.
      const Rec second = get(QStringLiteral("/api/mod/ch/a?rev=7"));
      EXPECT_EQ(polled.memo()->lastReused(), 2) << pad;
      EXPECT_EQ(second.raw(), first.raw()) << pad;
      EXPECT_EQ(second.raw(), parseRec(body)->raw()) << pad;
      EXPECT_EQ(older.memo()->lastReused(), 0) << pad;
    }
    // Both objects ended with the block, so the path must no longer lead to a memo that is gone.
    EXPECT_EQ(replyMemoFor(u"/api/mod/ch/a"), nullptr);
  }
}

// Large replies keep their records as text until asked: a poll takes over
// the records of the last reply whether they were read or not, and reads
// as the reply read whole.
TEST(ReplyMemo, LargeRepliesTakeOverRecordsReadOrNot) {
  // Added to every list reply here, so that each one is large. It takes the place of the default
  // rev, which leaves only the last step with one.
  const QByteArray pad = ",\"pad\":\"" + QByteArray(20 * 1024, 'x') + "\"";
  // readFirst varies how many records had raw() called before the next reply arrives. The fourth
  // step shares only post(4) and still takes it over, unlike the small "mostly new" case above.
  // The mark in between leaves the memo alone, so the last step finds all four, none of which had
  // raw() called.
  struct Step {
    QByteArray reply;
    int reused;
    int readFirst;  // records then read, from the first
  } steps[] = {
      {reply({post(1), post(2), post(3), post(4)}, pad), 0, 1},
      {reply({post(2), post(3), post(4), post(5)}, pad), 3, 2},
      {reply({post(2), post(3, "Пока"), post(4), post(5)}, pad), 3, 4},
      {reply({post(4), post(6), post(7), post(8)}, pad), 1, 0},
      {"{\"same\":true}", 0, 0},
      {reply({post(4), post(6), post(7), post(8)}, pad + ",\"rev\":9"), 4, 0},
  };
  ReplyMemo memo;
  for (const Step& st : steps) {
    const std::optional<Rec> read = parseRec(st.reply, &memo);
    const std::optional<Rec> alone = parseRec(st.reply);
    ASSERT_EQ(bool(read), bool(alone)) << st.reply.left(60).toStdString();
    EXPECT_EQ(memo.lastReused(), st.reused) << st.reply.left(60).toStdString();
    const QList<Rec> got = read->arr(u"posts"), want = alone->arr(u"posts");
    // Stops here on a mismatch, since the loop below indexes both lists by the size of got. For
    // the mark both are empty.
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].str(u"id"), want[i].str(u"id"));
      // Calling raw() on every record would defeat the test, as later steps need some that were
      // not read this way.
      if (i < st.readFirst) EXPECT_EQ(got[i].raw(), want[i].raw());
    }
    EXPECT_EQ(read->int_(u"rev"), alone->int_(u"rev"));
    // The whole reply reads every record: only at the end.
    if (&st == &steps[std::size(steps) - 1]) EXPECT_EQ(read->raw(), alone->raw());
  }
}
