// What the market refuses to offer: a lot without a price that is a number,
// without what it holds or its name, a number or username without its key,
// and a store document without its list or its balance.
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "market/Items.h"
#include "market/Market.h"
#include "market/Stores.h"

namespace {

using namespace market;

// Text that fails to parse, or whose top level is not an object, comes back as an empty object, so
// a typo in a case looks like a record with every key missing.
core::Rec rec(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

TEST(MarketReadings, LotsAndCollectiblesWithoutWhatTheyAreShownByAreLeftOut) {
  // Each record goes through all three readers, so a row also pins that a lot, whose key sits
  // inside "d", is not taken for a number or username, which need it at the top level. A price may
  // be text if it reads as a number: "90" passes, "дёшево" does not. A missing "sale" is accepted,
  // but one that is null or a word rejects the record.
  struct Case {
    const char* record;
    bool lot, number, username;
  } cases[] = {
      {R"({"type":"num","price":250,"d":{"num":"6661","fmt":"+666 1"}})", true, false, false},
      {R"({"type":"uname","price":"90","d":{"name":"volk"}})", true, false, false},
      {R"({"type":"gift","price":90,"d":{"name":"Роза","u":{"n":3}}})", true, false, false},
      {R"({"type":"num","price":null,"d":{"num":"6661","fmt":"+666 1"}})", false, false, false},
      {R"({"type":"num","d":{"num":"6661","fmt":"+666 1"}})", false, false, false},
      {R"({"type":"num","price":"дёшево","d":{"num":"6661","fmt":"+666 1"}})", false, false, false},
      {R"({"type":"num","price":250})", false, false, false},
      {R"({"type":"num","price":250,"d":{"num":"6661","fmt":12345}})", false, false, false},
      {R"({"type":"uname","price":250,"d":{"name":null}})", false, false, false},
      {R"({"type":7,"price":250,"d":{"name":"volk"}})", false, false, false},
      {R"({"num":"6661","fmt":"+666 1","price":250,"sale":0})", false, true, false},
      {R"({"num":6661,"fmt":"+666 1"})", false, false, false},
      {R"({"num":"6661","fmt":"+666 1","sale":"дорого"})", false, false, false},
      {R"({"name":"volk","price":"250"})", false, false, true},
      {R"({"name":12345})", false, false, false},
      {R"({"name":"volk","sale":null})", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const core::Rec r = rec(c.record);
    EXPECT_EQ(MixLot::read(r).has_value(), c.lot);
    EXPECT_EQ(AnonItem::read(r).has_value(), c.number);
    EXPECT_EQ(UnameItem::read(r).has_value(), c.username);
  }
}

TEST(MarketReadings, AStoreDocumentNeedsItsListAndItsBalance) {
  AnonVm s;
  // Of three entries only "6661" stays: 6662 is not a string and the last has no "num". The assert
  // stops the test here because the loop below relies on this state.
  ASSERT_TRUE(s.apply(rec(R"({"items":[{"num":"6661"},{"num":6662},{"fmt":"?"}],"balance":700})")));
  EXPECT_EQ(s.items().size(), 1) << "a number without its key is left out";
  const char* const unreadable[] = {R"({"items":null,"balance":5})", R"({"items":"нет","balance":5})",
                                    R"({"items":[],"balance":null})", R"({"items":[],"balance":"много"})",
                                    R"({"items":[]})"};
  // The same model takes all five documents in turn. The first two carry a valid balance of 5 and
  // the others an empty list, so a half-applied document would show as 5 or as no items.
  for (const char* doc : unreadable) {
    SCOPED_TRACE(doc);
    EXPECT_FALSE(s.apply(rec(doc)));
    EXPECT_EQ(s.balance(), 700) << "what was shown stays";
    EXPECT_EQ(s.items().size(), 1);
  }
}

}  // namespace
