#include <gtest/gtest.h>


#include "async/Testing.h"
#include "platform/SecretStore.h"
#include "platform/TokenVault.h"

using platform::MemSecretStore;
using platform::TokenVault;

namespace {

class TokenVaultTest : public ::testing::Test {
 protected:
  template <class T>
  void finish(async::Task<T>& t) {
    ASSERT_TRUE(async::runUntilDone(t, &clock.get()));
  }
  async::ScopedVirtualClock clock;
  std::shared_ptr<MemSecretStore> store = std::make_shared<MemSecretStore>();
};

TEST_F(TokenVaultTest, LoadsTheStoredToken) {
  store->all().insert("token", "abc");
  store->setDelayMs(300);
  TokenVault v(store);
  auto t = v.load();
  EXPECT_FALSE(t.done());
  finish(t);
  EXPECT_EQ(v.token(), "abc");
  EXPECT_FALSE(v.memoryOnly());
}

// The application starts the read early and loads again where it always
// did: the keychain is asked once and both loads end with the token.
TEST_F(TokenVaultTest, LoadsUnderWayShareOneRead) {
  store->all().insert("token", "abc");
  store->setDelayMs(300);
  TokenVault v(store);
  auto first = v.load();
  auto second = v.load();
  EXPECT_FALSE(second.done());
  finish(second);
  EXPECT_TRUE(v.loaded());
  EXPECT_EQ(v.token(), "abc");
  finish(first);
  auto third = v.load();
  finish(third);
  EXPECT_EQ(store->ops(), 1);
}

TEST_F(TokenVaultTest, WritesReachTheKeychainInOrder) {
  store->setDelayMs(100);
  TokenVault v(store);
  auto l = v.load();
  finish(l);
  v.set("one");
  v.set("two");
  v.clear();
  v.set("three");
  EXPECT_EQ(v.token(), "three");
  auto f = v.flush();
  finish(f);
  EXPECT_EQ(store->all().value("token"), "three");
  v.clear();
  auto f2 = v.flush();
  finish(f2);
  EXPECT_FALSE(store->all().contains("token"));
}

TEST_F(TokenVaultTest, WithoutAKeychainTheTokenLivesInMemoryOnly) {
  store->setReachable(false);
  platform::forgetNoKeychainWarning();  // as in a fresh process: another test may have told it
  testing::internal::CaptureStderr();
  TokenVault v(store);
  auto l = v.load();
  finish(l);
  v.set("t");
  auto f = v.flush();
  finish(f);
  // A second vault that finds no keychain either tells nothing new.
  TokenVault again(store);
  auto l2 = again.load();
  finish(l2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(v.memoryOnly());
  EXPECT_TRUE(again.memoryOnly());
  EXPECT_EQ(v.token(), "t");
  EXPECT_TRUE(store->all().isEmpty());
  EXPECT_EQ(store->ops(), 2);  // one read each; nothing is written once it failed to answer
  // The user is told once per process.
  EXPECT_EQ(QString::fromStdString(err).count("memory"), 1) << err;
}

// The real keychain must never hold the start-up: with or without a Secret
// Service on this machine the read ends within its time limit.
TEST(SystemSecretStore, ReadEndsWithinItsTimeLimit) {
  auto store = platform::systemSecretStore(1500);
  auto t = store->read("kelvo-test-never-stored");
  // The wait gives up well after the store's own limit: a read that ends is
  // the store's limit working, not a race against the machine's speed.
  ASSERT_TRUE(async::runUntilDone(t, nullptr, 10000));
  EXPECT_NE(t.result().status, platform::SecretResult::Status::Ok);
}

}  // namespace
