// The UI face's files, registered weight by weight as fonts ask for them:
// each weight and slant gets the file that holds that weight and slant, and
// text in a weight the start does not register still draws in its own face.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QRawFont>

#include "ui/Font.h"

using ui::Font;
using ui::Weight;

namespace {

TEST(FontFaces, EachWeightAndSlantHasItsOwnFile) {
  struct Case {
    Weight w;
    int qtWeight;
  };
  const Case cases[] = {
      {Weight::UltraLight, QFont::ExtraLight}, {Weight::Thin, QFont::Thin},   {Weight::Light, QFont::Light},
      {Weight::Regular, QFont::Normal},        {Weight::Medium, QFont::Medium}, {Weight::Semibold, QFont::DemiBold},
      {Weight::Bold, QFont::Bold},             {Weight::Heavy, QFont::ExtraBold}, {Weight::Black, QFont::Black},
  };
  QStringList seen;
  for (const Case& c : cases)
    for (bool italic : {false, true}) {
      SCOPED_TRACE(std::string(ui::weightName(c.w)) + (italic ? " italic" : ""));
      const QString file = ui::fonts::faceFile(c.w, italic);
      ASSERT_FALSE(file.isEmpty()) << "the tests' machine has every file of the face";
      EXPECT_FALSE(seen.contains(file)) << file.toStdString();
      seen << file;
      // What the file says of itself: the weight class and the italic bit
      // of its OS/2 table.
      const QRawFont raw(file, 16);
      ASSERT_TRUE(raw.isValid()) << file.toStdString();
      EXPECT_EQ(raw.familyName(), ui::fonts::uiFamily());
      const QByteArray os2 = raw.fontTable("OS/2");
      ASSERT_GE(os2.size(), 64);
      const auto u16 = [&](int at) { return (uchar(os2[at]) << 8) | uchar(os2[at + 1]); };
      EXPECT_EQ(u16(4), c.qtWeight);
      EXPECT_EQ((u16(62) & 1) != 0, italic);

      Font f = Font::system(16, c.w);
      if (italic) f = f.italicised();
      const QFontInfo info(f.qfont());
      EXPECT_EQ(info.family(), ui::fonts::uiFamily());
      EXPECT_EQ(info.weight(), c.qtWeight);
      EXPECT_EQ(info.italic(), italic);
    }
}

}  // namespace
