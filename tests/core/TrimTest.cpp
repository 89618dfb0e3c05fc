// Cutting a paste to a field's cap.
#include <gtest/gtest.h>

#include "core/Trim.h"

namespace {

TEST(Trim, CutToKeepsTheFirstUnitsAndNeverSplitsAPair) {
  // The emoji takes two UTF-16 units, so "abc" plus it has size 5. A cut to 4 would land between
  // its surrogates, and the expected result drops back to "abc".
  const QString smile = QString::fromUcs4(U"😀", 1);
  struct Row {
    QString in;
    qsizetype n;
    QString out;
  };
  for (const Row& r : {Row{"12345", 40, "12345"}, Row{QString(41, u'7'), 40, QString(40, u'7')},
                       Row{"abc" + smile, 4, "abc"}, Row{"abc" + smile, 5, "abc" + smile}, Row{"abc", 0, ""},
                       Row{QString(500, u'ж'), 64, QString(64, u'ж')}}) {
    EXPECT_EQ(core::cutTo(r.in, r.n), r.out) << r.in.size() << " to " << r.n;
  }
}

TEST(Trim, BlanksGoFromTheEndsAndLineBreaksStay) {
  // No-break and em spaces count as blanks just as tabs do; line breaks do not.
  EXPECT_EQ(core::trimBlanks(QString::fromUtf8("\u00a0\u2003имя \t")), "имя");
  EXPECT_EQ(core::trimBlanks("\nимя\n"), "\nимя\n");
}

TEST(Trim, OneLineTurnsBreaksAndControlsIntoSpaces) {
  // Each character is replaced on its own, so "\r\n" becomes two spaces, and the final 0x85 leaves
  // a trailing space because nothing is trimmed.
  EXPECT_EQ(core::oneLine(QStringLiteral("раз\nдва\r\nтри") + QChar(0x2028) + "4" + QChar(0x2029) + "5" + QChar(0x07) + "6" +
                          QChar(0x85)),
            QStringLiteral("раз два  три 4 5 6 "));
  EXPECT_EQ(core::oneLine(QStringLiteral("Привет 👋")), QStringLiteral("Привет 👋"));
}

}  // namespace
