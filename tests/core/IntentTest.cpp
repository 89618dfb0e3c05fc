// Request ids of what the user means to do once: kept across retries of the
// same inputs, new for new inputs, gone after a success or a sign-out, and
// never two of the same intent on their way at once.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "core/Intent.h"

namespace {

using core::Intents;

const QString kSend = QStringLiteral("/api/econ/send");
const QJsonObject kTen{{"to", "@anya"}, {"amt", 10}, {"note", ""}};

TEST(Intents, ARetryOfTheSameInputsCarriesTheSameIdUntilItSucceeds) {
  Intents book;
  QString first;
  {
    auto t = book.begin(kSend, kTen);
    ASSERT_TRUE(t);
    first = t.rid();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(book.flying(kSend, kTen));
  }  // no answer: the flight ends, the id stays
  EXPECT_FALSE(book.flying(kSend, kTen));
  EXPECT_EQ(book.kept(kSend, kTen), first);

  // Keys in another order and a stale "rid" in the body are the same inputs.
  QJsonObject again{{"note", ""}, {"amt", 10}, {"to", "@anya"}, {"rid", "old"}};
  auto retry = book.begin(kSend, again);
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry.rid(), first);
  retry.succeeded();
  EXPECT_TRUE(book.kept(kSend, kTen).isEmpty()) << "a success ends the intent";

  auto next = book.begin(kSend, kTen);
  EXPECT_NE(next.rid(), first) << "the same transfer once more is a new one";
}

TEST(Intents, ChangedInputsOrAnotherPathMakeANewId) {
  Intents book;
  QString ten;
  { ten = book.begin(kSend, kTen).rid(); }
  struct Case {
    const char* name;
    QString path;
    QJsonObject body;
  } cases[] = {
      {"amount", kSend, {{"to", "@anya"}, {"amt", 11}, {"note", ""}}},
      {"recipient", kSend, {{"to", "@misha"}, {"amt", 10}, {"note", ""}}},
      {"note", kSend, {{"to", "@anya"}, {"amt", 10}, {"note", "x"}}},
      {"path", QStringLiteral("/api/mod/ch/a/act"), kTen},
      {"nested", kSend, {{"to", "@anya"}, {"amt", 10}, {"note", ""}, {"pubs", QJsonArray{"a"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = book.begin(c.path, c.body);
    ASSERT_TRUE(t);
    EXPECT_NE(t.rid(), ten);
  }
  EXPECT_EQ(book.kept(kSend, kTen), ten) << "going back to the first inputs is a retry of the first intent";
}

TEST(Intents, TheSameIntentIsNotSentTwiceAtOnce) {
  Intents book;
  auto first = book.begin(kSend, kTen);
  ASSERT_TRUE(first);
  auto second = book.begin(kSend, kTen);
  EXPECT_FALSE(second) << "a second tap while the first is on its way sends nothing";
  EXPECT_TRUE(second.rid().isEmpty());
  second.succeeded();  // an empty ticket ends nothing
  EXPECT_TRUE(book.flying(kSend, kTen));

  Intents::Ticket moved = std::move(first);
  EXPECT_TRUE(book.flying(kSend, kTen)) << "moving the ticket keeps the flight";
  moved = Intents::Ticket();
  EXPECT_FALSE(book.flying(kSend, kTen));
  EXPECT_TRUE(book.begin(kSend, kTen));
}

TEST(Intents, ASignOutForgetsEveryIntentAndOldTicketsEndQuietly) {
  Intents book;
  auto t = book.begin(kSend, kTen);
  const QString before = t.rid();
  book.clear();
  EXPECT_TRUE(book.kept(kSend, kTen).isEmpty());
  auto fresh = book.begin(kSend, kTen);
  ASSERT_TRUE(fresh) << "the old session's flight does not block the new one";
  EXPECT_NE(fresh.rid(), before);
  t.succeeded();  // ends in the old book, not in the new one
  EXPECT_TRUE(book.flying(kSend, kTen));
  EXPECT_EQ(book.kept(kSend, kTen), fresh.rid());
}

TEST(Intents, OnlyTheLastIntentsAreKeptAndNoneOnItsWayIsForgotten) {
  Intents book;
  auto flying = book.begin(kSend, kTen);
  for (int i = 0; i < Intents::kKept + 10; ++i) {
    auto t = book.begin(kSend, QJsonObject{{"amt", i}});
    ASSERT_TRUE(t);
  }
  EXPECT_TRUE(book.flying(kSend, kTen));
  EXPECT_TRUE(book.kept(kSend, QJsonObject{{"amt", 0}}).isEmpty()) << "the oldest went";
  EXPECT_FALSE(book.kept(kSend, QJsonObject{{"amt", Intents::kKept + 9}}).isEmpty());
}

// A choice among several for one thing (a setting's value): after another
// choice of the slot began, an earlier one's kept id is gone, so going back to
// it later is a new request, never the service's replay of the first.
TEST(Intents, AnotherChoiceOfTheSameSlotForgetsTheKeptIdsOfTheOthers) {
  const QString path = QStringLiteral("/api/mod/privacy");
  const QString seen = QStringLiteral("privacy\nseen");
  const QJsonObject none{{"seen", "none"}}, all{{"seen", "all"}}, pfNone{{"pf", "none"}};
  Intents book;
  QString lostNone;
  { lostNone = book.begin(path, none, seen).rid(); }  // lost and unsettled: kept
  { auto pf = book.begin(path, pfNone, QStringLiteral("privacy\npf")); }  // another slot: no effect
  {
    auto again = book.begin(path, none, seen);
    EXPECT_EQ(again.rid(), lostNone) << "the same choice again keeps its id";
  }
  book.begin(path, all, seen).succeeded();
  EXPECT_TRUE(book.kept(path, none).isEmpty()) << "another choice went ahead";
  EXPECT_FALSE(book.kept(path, pfNone).isEmpty()) << "other slots keep theirs";
  auto back = book.begin(path, none, seen);
  EXPECT_NE(back.rid(), lostNone);

  // A choice on its way when another begins is forgotten when its flight ends.
  Intents flight;
  auto first = flight.begin(path, none, seen);
  const QString flying = first.rid();
  { auto other = flight.begin(path, all, seen); }
  EXPECT_TRUE(flight.flying(path, none)) << "nothing on its way is cut off";
  first = Intents::Ticket();
  EXPECT_TRUE(flight.kept(path, none).isEmpty());
  EXPECT_NE(flight.begin(path, none, seen).rid(), flying);

  // Without a slot, other inputs on the same path leave the kept id alone.
  Intents plain;
  QString ten;
  { ten = plain.begin(kSend, kTen).rid(); }
  plain.begin(kSend, QJsonObject{{"to", "@misha"}, {"amt", 10}, {"note", ""}}).succeeded();
  EXPECT_EQ(plain.kept(kSend, kTen), ten);
}

// A toggle the service flips sends the same body either way: the choice made
// from what the screen showed tells the two intents apart. The same choice
// again is a retry with the kept id; the opposite one has an id of its own
// and, being of the same slot, forgets the first one's.
TEST(Intents, TheChoiceTellsApartTogglesWhoseBodiesAreTheSame) {
  const QString path = QStringLiteral("/api/mod/st/s1/act");
  const QJsonObject flip{{"act", "like"}};
  Intents book;
  QString on;
  { on = book.begin(path, flip, path, QStringLiteral("on")).rid(); }  // lost and unsettled: kept
  EXPECT_EQ(book.kept(path, flip, QStringLiteral("on")), on);
  EXPECT_TRUE(book.kept(path, flip).isEmpty()) << "a choice is part of the intent";
  {
    auto again = book.begin(path, flip, path, QStringLiteral("on"));
    EXPECT_EQ(again.rid(), on) << "the same choice again is a retry";
    EXPECT_TRUE(book.flying(path, flip, QStringLiteral("on")));
    EXPECT_FALSE(book.flying(path, flip, QStringLiteral("off")));
  }
  auto off = book.begin(path, flip, path, QStringLiteral("off"));
  ASSERT_TRUE(off) << "the opposite choice is not the first one on its way";
  EXPECT_NE(off.rid(), on);
  EXPECT_TRUE(book.kept(path, flip, QStringLiteral("on")).isEmpty()) << "the opposite choice forgot the first one's id";

  // A choice never reads as a part of the body.
  EXPECT_NE(Intents::keyOf(path, QJsonObject{{"act", "like\non"}}), Intents::keyOf(path, flip, QStringLiteral("on")));
}

}  // namespace
