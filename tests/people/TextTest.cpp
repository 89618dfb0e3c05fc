// The length limits and trimming the people forms share.
#include <gtest/gtest.h>

#include "people/Text.h"

using namespace people;

TEST(PeopleText, LimitsCountCharactersAsSeen) {
  struct Case {
    QString in;
    int n;
    QString out;
  } cases[] = {
      {"", 3, ""},
      {"abcdef", 4, "abcd"},
      {"abc", 4, "abc"},
      {QString::fromUtf8("Привет, мир"), 6, QString::fromUtf8("Привет")},
      // A family emoji (joined by zero-width joiners) and a flag are one character each.
      {QString::fromUtf8("👨‍👩‍👧🇷🇺x"), 2, QString::fromUtf8("👨‍👩‍👧🇷🇺")},
      {QString::fromUtf8("e\u0301e\u0301e\u0301"), 2, QString::fromUtf8("e\u0301e\u0301")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstGraphemes(c.in, c.n), c.out) << c.in.toStdString();
    EXPECT_LE(graphemes(firstGraphemes(c.in, c.n)), c.n);
  }
  EXPECT_EQ(graphemes(QString::fromUtf8("👨‍👩‍👧🇷🇺x")), 3);
}

TEST(PeopleText, TrimsKeepLineBreaks) {
  EXPECT_EQ(trimSpaces(" \t имя \t"), "имя");
  EXPECT_EQ(trimSpaces("\nимя\n"), "\nимя\n");
  EXPECT_EQ(trimBlanks(QString::fromUtf8("\u00a0\u2003имя \t")), "имя");
  EXPECT_EQ(trimBlanks("\nимя\n"), "\nимя\n");
}

TEST(PeopleText, CappedBindingCutsWhatIsWritten) {
  QString v;
  ui::Binding<QString> b([&] { return v; }, [&](QString s) { v = s; });
  auto c = capped(b, 5);
  c.set("абвгдеж");
  EXPECT_EQ(v, "абвгд");
  c.set("аб");
  EXPECT_EQ(v, "аб");
}
