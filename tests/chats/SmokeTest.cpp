/*
 * Runs chats::openLink over a table of addresses, checking both its result and its calls to the
 * opener.
 */
#include <gtest/gtest.h>

#include "chats/RichText.h"

TEST(ChatLinks, OpensOnlyWebAndMail) {
  struct Case { const char* url; bool opens; };
  const Case cases[] = {{"https://example.org/a", true}, {"http://x.ru", true}, {"mailto:a@b.ru", true},
                        {"javascript:alert(1)", false}, {"file:///etc/passwd", false}, {"pelkomention:ivan", false},
                        {"", false}};
  for (const auto& c : cases) {
    int n = 0;
    EXPECT_EQ(chats::openLink([&](const QUrl&) { ++n; }, c.url), c.opens) << c.url;
    // The exact count also fails an accepted link opened twice.
    EXPECT_EQ(n, c.opens ? 1 : 0) << c.url;
  }
}
