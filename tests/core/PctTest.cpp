/*
 * Pins how text becomes part of a request path. pct encodes a string, pathPart does the same for
 * an id but gives an empty string for one made only of dots, and cleanPath judges a finished path,
 * looking through encoded dots. Results are compared as UTF-8 text, so letters that stay unencoded
 * appear as themselves.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include "core/Pct.h"

// What counts is the Unicode class of the whole code point, not of its UTF-16 units. Everything
// else is encoded byte by byte from UTF-8, so the emoji gives four escapes and U+0301 gives two,
// while the e before it stays.
TEST(Pct, KeepsLettersDigitsOfAnyScriptAndUnreserved) {
  struct Case {
    const char16_t* in;
    const char* want;
  };
  const Case cases[] = {
      {u"", ""},
      {u"abcXYZ019", "abcXYZ019"},
      {u"-._~", "-._~"},
      {u"a/b", "a%2Fb"},
      {u"a b", "a%20b"},
      {u"Привет", "Привет"},
      {u"ёЁйЙ", "ёЁйЙ"},
      {u"中文", "中文"},
      {u"٣٤", "٣٤"},  // Arabic-Indic digits are digits
      {u"😀", "%F0%9F%98%80"},
      {u"𝐀", "𝐀"},  // a letter outside the BMP stays
      {u"?&=#%+", "%3F%26%3D%23%25%2B"},
      {u"é", "é"},
      {u"e\u0301", "e%CC%81"},  // a combining mark is not a letter
      {u"\u00A0", "%C2%A0"},
      {u"a\nb", "a%0Ab"},
      {u"@ivan", "%40ivan"},
      {u"..", ".."},
  };
  for (const auto& c : cases) {
    const QString in = QString::fromUtf16(c.in);
    EXPECT_EQ(core::pct(in).toStdString(), c.want) << in.toStdString();
  }
}

// U+FFFD is EF BF BD in UTF-8. In the last check the first high surrogate has no partner, while
// the second pairs with the low one and gives the emoji's four bytes.
TEST(Pct, LoneSurrogatesBecomeReplacementCharacter) {
  const QChar hi(char16_t(0xD83D)), lo(char16_t(0xDE00));
  EXPECT_EQ(core::pct(QString(hi)).toStdString(), "%EF%BF%BD");
  EXPECT_EQ(core::pct(QString(lo) + QChar(u'a')).toStdString(), "%EF%BF%BDa");
  EXPECT_EQ(core::pct(QString("a") + hi).toStdString(), "a%EF%BF%BD");
  EXPECT_EQ(core::pct(QString(hi) + hi + lo).toStdString(), "%EF%BF%BD%F0%9F%98%80");
}

TEST(Pct, DecodesBackToTheInput) {
  const char16_t* inputs[] = {u"a/b c", u"Привет, мир!", u"😀👍🏽", u"x%y+z", u"ключ_123-~."};
  for (const char16_t* in : inputs) {
    const QString s = QString::fromUtf16(in);
    EXPECT_EQ(QUrl::fromPercentEncoding(core::pct(s).toUtf8()), s) << s.toStdString();
  }
}

// An empty result lets a caller see that the id names nothing. Dots next to other characters are
// kept, and the slash in a/.. is encoded, so the id remains a single part.
TEST(Pct, IdsThatNameNothingGiveNoPathPart) {
  struct Case {
    const char* id;
    const char* want;
  };
  const Case cases[] = {
      {"", ""}, {".", ""}, {"..", ""}, {"....", ""}, {"a", "a"}, {"..a", "..a"}, {"a/..", "a%2F.."}, {". .", ".%20."},
  };
  for (const auto& c : cases) EXPECT_EQ(core::pathPart(QString::fromUtf8(c.id)).toStdString(), c.want) << c.id;
}

// The query is cut off before the parts are judged. An empty part fails, which also rules out a
// trailing slash, and %2e counts as a dot. An encoded slash does not split a part, so a%2F..
// passes.
TEST(Pct, CleanPathsNameOnlyRealParts) {
  struct Case {
    const char* path;
    bool clean;
  };
  const Case cases[] = {
      {"/api/mod/dm/p1", true},
      {"/api/mod/dm/p1?after=..", true},  // the query is not a path
      {"/api/mod/dm/.a", true},
      {"/api/mod/dm/a%2F..", true},
      {"/api/mod/dm/..", false},
      {"/api/mod/dm/.", false},
      {"/api/mod/dm/../x", false},
      {"/api/mod/dm/%2e%2E", false},
      {"/api/mod/dm/.%2e?after=0", false},
      {"/api/mod/dm/", false},
      {"/api/mod//act", false},
      {"/", false},
      {"api/mod", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(core::cleanPath(QString::fromUtf8(c.path)), c.clean) << c.path;
}
