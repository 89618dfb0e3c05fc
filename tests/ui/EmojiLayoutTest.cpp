// Colour emoji laid out with their glyphs loaded for metrics only (the
// picture decoded only when drawn) must lay out and draw exactly as Qt's own
// path, where every load decodes the picture.
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>

#include "Fixture.h"

namespace ui {
void dropTextLayouts();  // Text.cpp
}

namespace uitest {
namespace {

// Qt keeps font engines for the process's life. Adding and removing a font
// drops them, so the next layout loads every glyph afresh.
void freshFontEngines() {
  QFile f("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const int id = QFontDatabase::addApplicationFontFromData(f.readAll());
  ASSERT_GE(id, 0);
  QFontDatabase::removeApplicationFont(id);
  dropTextLayouts();
}

struct Painted {
  QImage image;
  QString tree;
};

Painted paintWith(bool lazy, const View& v, Size size, double scale) {
  const bool was = fonts::setLazyColourGlyphs(lazy);
  freshFontEngines();
  auto h = testsupport::harnessIn(v, {size, scale});
  Painted p{h->image(), h->dumpTree()};
  fonts::setLazyColourGlyphs(was);
  return p;
}

// One text at a sweep of widths, so that emoji fall at line ends, wrap
// inside long words and sit alone on lines.
View atWidths(const QString& text, Font font, std::initializer_list<double> widths) {
  std::vector<View> rows;
  for (double w : widths) rows.push_back(Text(text).font(font).frame({.width = w, .alignment = align::topLeading}));
  return VStack({.spacing = 2, .align = HGuide::Leading}, rows);
}

struct Case {
  const char* name;
  QString text;
  Font font;
};

const Case kCases[] = {
    {"emoji only", QString::fromUtf8("😀🎉👍🏽❤️🙂😀🇷🇺🎉"), Font::system(17)},
    {"mixed", QString::fromUtf8("Привет 🙂 как дела 👍🏽 сегодня 🎉 вечером ❤️ ура 😀"), Font::system(15)},
    {"long words", QString::fromUtf8("Оченьдлинноеслово😀безпробелов🎉вообщеникаких😀😀конец"), Font::system(16, Weight::Semibold)},
    {"sequences", QString::fromUtf8("👨‍👩‍👧‍👦 семья 🏳️‍🌈 флаг 1️⃣ кнопка ❤️‍🔥 👍🏿👍🏻"), Font::system(13.5)},
    {"at line ends", QString::fromUtf8("ок 😀 да 😀😀 нет 🎉 а 👍🏽👍🏽👍🏽 б"), Font::system(20, Weight::Bold)},
};

TEST(EmojiLayout, MetricOnlyLoadsLayOutAndDrawAsQtDoes) {
  for (const Case& c : kCases) {
    const View v = atWidths(c.text, c.font, {1000, 180, 121, 97.5, 64, 41, 23});
    for (double scale : {1.0, 1.5, 2.0, 3.0}) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
      const Painted qt = paintWith(false, v, {220, 900}, scale);
      const auto before = fonts::colourGlyphLoads();
      const Painted lazy = paintWith(true, v, {220, 900}, scale);
      const auto after = fonts::colourGlyphLoads();
      // Laid out afresh through metric-only loads. (The drawn pictures are
      // Qt's, kept from the first drawing; GlyphPicturesMatchQt covers those.)
      EXPECT_GT(after.lazy, before.lazy);
      EXPECT_EQ(lazy.tree, qt.tree);  // sizes, lines and truncation
      EXPECT_EQ(differingPixels(lazy.image, qt.image), 0);
    }
  }
}

// Pictures of colour glyphs, which Qt draws after loading the glyph: the
// same whether that load was metric-only or not. QRawFont asks the engine
// anew each time (Qt keeps no pictures of colour glyphs in the font engine),
// while painted text draws from pictures the raster engine keeps.
TEST(EmojiLayout, GlyphPicturesMatchQt) {
  const QString emoji = QString::fromUtf8("😀🎉👍❤🙂🔥🇷👨");
  for (double size : {13.5, 17.0, 34.0}) {
    QFont f = Font::system(size).qfont();
    f.setFamilies({fonts::emojiFamily()});
    const QRawFont raw = QRawFont::fromFont(f);
    ASSERT_TRUE(raw.isValid());
    const QList<quint32> glyphs = raw.glyphIndexesForString(emoji);
    ASSERT_FALSE(glyphs.contains(0u));
    for (double scale : {1.0, 1.5, 2.0, 3.0}) {
      SCOPED_TRACE("size " + std::to_string(size) + " at scale " + std::to_string(scale));
      const QTransform t = QTransform::fromScale(scale, scale);
      auto pictures = [&](bool lazy, QList<QPointF>* advances) {
        const bool was = fonts::setLazyColourGlyphs(lazy);
        std::vector<QImage> out;
        for (quint32 g : glyphs) out.push_back(raw.alphaMapForGlyph(g, QRawFont::PixelAntialiasing, t));
        *advances = raw.advancesForGlyphIndexes(glyphs);
        fonts::setLazyColourGlyphs(was);
        return out;
      };
      QList<QPointF> qtAdv, lazyAdv;
      const auto qt = pictures(false, &qtAdv);
      const auto before = fonts::colourGlyphLoads();
      const auto lazy = pictures(true, &lazyAdv);
      const auto after = fonts::colourGlyphLoads();
      EXPECT_GE(after.decoded - before.decoded, glyphs.size());
      EXPECT_EQ(lazyAdv, qtAdv);
      for (qsizetype i = 0; i < glyphs.size(); ++i) {
        ASSERT_FALSE(qt[i].isNull());
        EXPECT_EQ(lazy[i], qt[i]) << "glyph " << glyphs[i];
      }
    }
  }
}

// The point of it: a new layout of a text with emoji decodes no picture.
TEST(EmojiLayout, NewLayoutsDecodeNoPictures) {
  const bool was = fonts::setLazyColourGlyphs(true);
  freshFontEngines();
  const auto before = fonts::colourGlyphLoads();
  for (int i = 0; i < 20; ++i) {
    Tree t(VStack({Text(QString::number(i) + QString::fromUtf8(" привет 😀 как 🎉 дела 👍🏽")).font(Font::system(16))}));
    t.setSize({200, 400});
    t.update();
  }
  const auto after = fonts::colourGlyphLoads();
  EXPECT_GE(after.lazy - before.lazy, 20 * 3);
  EXPECT_EQ(after.decoded, before.decoded);
  fonts::setLazyColourGlyphs(was);
}

// Laid-out texts are kept across trees; one on screen keeps its layout while
// a long scroll lays out thousands of others (an emoji in it shows, through
// its glyph loads, whether it was shaped again).
TEST(EmojiLayout, ATextInUseKeepsItsLayoutPastThousandsOfOthers) {
  const bool was = fonts::setLazyColourGlyphs(true);
  const QString kept = QString::fromUtf8("на экране 😀");
  auto layOut = [](const QString& s) {
    Tree t(VStack({Text(s).font(Font::system(15))}));
    t.setSize({300, 200});
    t.update();
  };
  layOut(kept);
  const long loads = fonts::colourGlyphLoads().lazy;
  for (int i = 0; i < 8000; ++i) {
    layOut("строка " + QString::number(i));
    if (i % 500 == 0) layOut(kept);
  }
  layOut(kept);
  EXPECT_EQ(fonts::colourGlyphLoads().lazy, loads);
  fonts::setLazyColourGlyphs(was);
}

}  // namespace
}  // namespace uitest
