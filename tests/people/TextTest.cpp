// The length limits and trimming the people forms share.
#include <gtest/gtest.h>

#include "people/Text.h"

using namespace people;

TEST(PeopleText, TrimsKeepLineBreaks) {
  EXPECT_EQ(trimSpaces(" \t имя \t"), "имя");
  EXPECT_EQ(trimSpaces("\nимя\n"), "\nимя\n");
}

TEST(PeopleText, CappedBindingCutsWhatIsWritten) {
  QString v;
  ui::Binding<QString> b([&] { return v; }, [&](QString s) { v = s; });
  // The cap works on writing: seven letters set through c reach v as five, while two letters
  // arrive unchanged.
  auto c = capped(b, 5);
  c.set("абвгдеж");
  EXPECT_EQ(v, "абвгд");
  c.set("аб");
  EXPECT_EQ(v, "аб");
}
