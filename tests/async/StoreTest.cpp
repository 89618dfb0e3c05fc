/*
 * Checks when a store and its published fields notify, when a subscription stops receiving, and
 * how a bus delivers by topic. Both fields of Counter are built with the store's `this`, so a
 * change in either reaches the store's `changed` as well as the field's own `onChange`.
 */
#include <gtest/gtest.h>

#include "async/Bus.h"
#include "async/Store.h"

using namespace async;

namespace {
struct Counter : Store {
  Published<int> n{this, 0};
  Published<QString> name{this};
};
}  // namespace

TEST(StoreTest, NotifiesOnlyOnRealChanges) {
  Counter c;
  int storeHits = 0, propHits = 0;
  auto s1 = c.changed.connect([&] { ++storeHits; });
  auto s2 = c.n.onChange.connect([&] { ++propHits; });
  c.n = 1;
  c.n = 1;  // same value: silent
  c.name = "a";
  EXPECT_EQ(propHits, 1);
  // One hit from n going 0 to 1 and one from name; the repeated 1 adds none.
  EXPECT_EQ(storeHits, 2);
  c.n.mutate([](int& v) { v += 0; });  // in-place edits always notify
  EXPECT_EQ(propHits, 2);
}

TEST(StoreTest, SubscriptionEndsWithItsObjectEvenMidEmission) {
  Counter c;
  int a = 0, b = 0;
  Subscription sb;
  auto sa = c.changed.connect([&] {
    ++a;
    sb.reset();  // the later slot must not run in this emission
  });
  // Connected after sa, so sa's slot runs first and can drop this one before its turn.
  sb = c.changed.connect([&] { ++b; });
  c.n = 5;
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  sa.reset();
  c.n = 6;
  EXPECT_EQ(a, 1);
}

TEST(BusTest, DeliversToCurrentSubscribersOfATopic) {
  QVariant got;
  int other = 0;
  Bus bus;
  {
    auto s = bus.on("open", [&](const QVariant& v) { got = v; });
    auto o = bus.on("music", [&](const QVariant&) { ++other; });
    bus.post("open", QString("#dm=abc"));
  }
  EXPECT_EQ(got.toString(), "#dm=abc");
  EXPECT_EQ(other, 0);
  bus.post("open", QString("late"));  // nobody listens any more
  EXPECT_EQ(got.toString(), "#dm=abc");
}
