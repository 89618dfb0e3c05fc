// Characters as the user sees them: what the length rules of names, notes,
// searches and bubbles count.
#include <gtest/gtest.h>

#include "core/Graphemes.h"

// Counts what a reader would call one character, not UTF-16 units: the family of four is eight
// units of emoji plus three joiners, 11 in all, and counts as 1. Regional letters pair up from the
// left, so three of them give a flag and a single letter. CR LF counts as one.
TEST(Graphemes, CountsCharactersAsSeen) {
  struct Case {
    const char* what;
    QString in;
    int n;
  } cases[] = {
      {"empty", "", 0},
      {"plain letters", "abc", 3},
      {"Cyrillic", QString::fromUtf8("мир"), 3},
      {"an emoji outside the basic plane", QString::fromUtf8("😀"), 1},
      {"emoji with a skin tone", QString::fromUtf8("👍🏽"), 1},
      {"emoji with a variation selector", QString::fromUtf8("❤️"), 1},
      {"a ZWJ family", QString::fromUtf8("👨‍👩‍👧‍👦"), 1},
      {"a flag", QString::fromUtf8("🇷🇺"), 1},
      {"two flags side by side", QString::fromUtf8("🇷🇺🇩🇪"), 2},
      {"three regional letters: a flag and a lone letter", QString::fromUtf8("🇷🇺🇩"), 2},
      {"a flag between letters", QString::fromUtf8("a🇷🇺b"), 3},
      {"combining marks", QString::fromUtf8("e\u0301e\u0301"), 2},
      {"a letter with two marks", QString::fromUtf8("a\u0301\u0323"), 1},
      {"a keycap", QString::fromUtf8("1\uFE0F\u20E3"), 1},
      {"CR LF", "a\r\nb", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(core::graphemes(c.in), c.n) << c.what;
}

// A limit above the length returns the whole text and 0 returns an empty one. Cutting two flags by
// UTF-16 units at 1 would leave half a surrogate pair.
TEST(Graphemes, FirstNeverSplitsACharacter) {
  struct Case {
    QString in;
    int n;
    QString out;
  } cases[] = {
      {"", 3, ""},
      {"abcdef", 4, "abcd"},
      {"abc", 4, "abc"},
      {"abc", 0, ""},
      {QString::fromUtf8("Привет, мир"), 6, QString::fromUtf8("Привет")},
      // A family emoji (joined by zero-width joiners) and a flag are one character each.
      {QString::fromUtf8("👨‍👩‍👧🇷🇺x"), 2, QString::fromUtf8("👨‍👩‍👧🇷🇺")},
      {QString::fromUtf8("🇷🇺🇩🇪"), 1, QString::fromUtf8("🇷🇺")},
      {QString::fromUtf8("e\u0301e\u0301e\u0301"), 2, QString::fromUtf8("e\u0301e\u0301")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::firstGraphemes(c.in, c.n), c.out) << c.in.toStdString();
    // Counting the cut text again shows that cutting did not create extra characters.
    EXPECT_LE(core::graphemes(core::firstGraphemes(c.in, c.n)), c.n);
  }
  // Family, flag and x make three, so the limit of 2 above drops x alone.
  EXPECT_EQ(core::graphemes(QString::fromUtf8("👨‍👩‍👧🇷🇺x")), 3);
}
