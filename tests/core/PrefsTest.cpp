/*
 * Checks how preferences are read back from loosely typed settings, and where the token is kept.
 * Prefs sits on an in-memory settings store and a vault over an in-memory secret store; the tests
 * write to the settings directly to imitate odd or old values, then read through Prefs.
 */
#include <gtest/gtest.h>

#include "async/Executor.h"
#include "core/Prefs.h"

using platform::MemSettings;

namespace {

struct PrefsFix : ::testing::Test {
  // The keychain writes run as tasks; let them end with the test.
  void TearDown() override { async::drain(); }
  // s and vault must stay above p, which is built from them: members are initialised in the order
  // they are declared.
  MemSettings s;
  platform::TokenVault vault{std::make_shared<platform::MemSecretStore>()};
  core::Prefs p{s, vault};
};

// Only a boolean or the text "false" switches it off. The number 0 and unknown text leave it on.
TEST_F(PrefsFix, NotifyOnIsTrueUnlessABooleanSaysOtherwise) {
  struct Case {
    QVariant stored;
    bool want;
  } cases[] = {
      {QVariant(), true},           {QVariant(false), false},      {QVariant(true), true},
      {QVariant("false"), false},   {QVariant(0), true},           {QVariant("nope"), true},
  };
  for (const auto& c : cases) {
    // An invalid QVariant stands for a missing key, so the value of the case before must be
    // removed.
    if (c.stored.isValid())
      s.setValue("notify_on", c.stored);
    else
      s.remove("notify_on");
    EXPECT_EQ(p.notifyOn(), c.want) << c.stored.toString().toStdString();
  }
}

TEST_F(PrefsFix, LastNotifyIsMinusOneUnlessANumberIsStored) {
  EXPECT_EQ(p.lastNotify(), -1);
  s.setValue("last_notify", "abc");
  EXPECT_EQ(p.lastNotify(), -1);
  s.setValue("last_notify", "120");  // as an ini file gives it back
  EXPECT_EQ(p.lastNotify(), 120);
  p.setLastNotify(7);
  EXPECT_EQ(p.lastNotify(), 7);
  p.removeLastNotify();
  EXPECT_EQ(p.lastNotify(), -1);
}

// setToken leaves the old settings key alone and token() does not read it. removeToken clears both
// places, so the old value cannot come back as the token.
TEST_F(PrefsFix, TheTokenNeverTouchesTheSettingsFile) {
  s.setValue("token", "left-over");  // from an older build, say
  p.setToken("t");
  EXPECT_EQ(p.token(), "t");
  EXPECT_EQ(s.value("token").toString(), "left-over");
  p.removeToken();
  EXPECT_EQ(p.token(), "");
  EXPECT_FALSE(s.contains("token"));
}

// A QSet has no fixed order, so the stored list is sorted before it is compared.
TEST_F(PrefsFix, SetsAreStoredAsLists) {
  p.setTextSet("pins", {"g:", "d:x"});
  QStringList l = s.strings("pins");
  l.sort();
  EXPECT_EQ(l, (QStringList{"d:x", "g:"}));
  EXPECT_EQ(p.textSet("pins"), (QSet<QString>{"g:", "d:x"}));
  EXPECT_TRUE(p.textSet("mutes").isEmpty());
}

}  // namespace
