// Names of 20 000 characters without a break, as another user may choose
// one, where names show: in a header bar between its buttons, on one line
// or two. A text with a line limit lays out only the start that fills its
// lines; what it shows must be what the whole name would show.
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "ui/Fixture.h"

using namespace uitest;
using LongNames = uitest::Fixture;

namespace {

// A name of `length` characters repeating `parts`, none of them a break.
QString nameOf(const QStringList& parts, int length) {
  QString s;
  for (int i = 0; s.size() < length; ++i) s += parts[i % parts.size()];
  return s;
}

// A header bar: a button, the name over a status line, room, a button.
View header(const QString& name, int limit) {
  return HStack({.spacing = 8},
                {box(44, 44),
                 VStack({.spacing = 0, .align = HGuide::Leading},
                        {Text(name).font(Font::system(17, Weight::Bold)).lineLimit(limit).id("n"),
                         Text("был(а) недавно").font(Font::system(12.5)).lineLimit(1)}),
                 Spacer(), box(44, 44)});
}

struct Kind {
  const char* name;
  QStringList parts;
};
const Kind kKinds[] = {
    {"letters", {"Ж", "и", "в", "о", "й", "Ы", "ш"}},
    {"emoji", {"😀", "👍🏽", "🇷🇺", "Ф", "❤️", "👨‍👩‍👧"}},
    {"right to left", {"ש", "ל", "ו", "ם", "ع", "ر", "ب"}},
    {"accents", {"е\u0301", "и\u0306", "a\u0308", "o\u0302\u0323"}},
    {"left to right, then right to left", {"Kelvo", "ש", "ל", "ו", "ם"}},
};

}  // namespace

TEST_F(LongNames, ShowTheStartTheWholeNameWouldShow) {
  const QChar ellipsis(0x2026);
  for (const Kind& k : kKinds) {
    const QString name = nameOf(k.parts, 20'000);
    double oneLine = 0;
    for (int limit : {1, 2}) {
      SCOPED_TRACE(std::string(k.name) + ", lines: " + std::to_string(limit));
      mount(header(name, limit), {220, 200});
      const Found f = h->findId("n");
      ASSERT_TRUE(f);
      const QString shown = f.text;
      ASSERT_TRUE(shown.endsWith(ellipsis)) << qPrintable(shown);
      const QString kept = shown.chopped(1);
      EXPECT_GT(kept.size(), 0);
      EXPECT_TRUE(name.startsWith(kept)) << qPrintable(shown);
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
      graphemes.setPosition(kept.size());
      EXPECT_TRUE(graphemes.isAtBoundary()) << "a grapheme cut at " << kept.size();
      // Within its room (the window less the buttons, the spacing and the
      // spacer's least length), on as many lines as it may take.
      EXPECT_LE(f.frame.right(), 220 - 44 - 8 - 8 - 8 + 0.5);
      if (limit == 1) oneLine = f.frame.height();
      EXPECT_NEAR(f.frame.height(), limit * oneLine, 1);

      // A start of the name too long for the lines, but short enough to be
      // laid out whole, shows the same.
      mount(header(name.left(32 * limit), limit), {220, 200});
      EXPECT_EQ(h->findId("n").text, shown);
    }
  }
}

// Without a width offered, a one-line name is as wide as a window on a wide
// screen and no wider, cut as anywhere else.
TEST_F(LongNames, WithoutAWidthOfferedTakeTheWidthOfAWideWindowAtMost) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const QString name = nameOf(k.parts, 20'000);
    mount(Text(name).font(Font::system(17)).lineLimit(1).id("n").fixedSize(), {300, 100});
    const Found f = h->findId("n");
    EXPECT_GT(f.frame.width(), 1500);
    EXPECT_LE(f.frame.width(), 2048);
    EXPECT_TRUE(f.text.endsWith(QChar(0x2026)));
    EXPECT_TRUE(name.startsWith(f.text.chopped(1)));
  }
}

TEST_F(LongNames, Pictures) {
  std::vector<View> rows;
  for (const Kind& k : kKinds)
    for (int limit : {1, 2}) rows.push_back(header(nameOf(k.parts, 20'000), limit));
  testsupport::harnessIn(VStack({.spacing = 6}, rows)
                             .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
                             .background(Rectangle().fill(QColor(24, 24, 28))),
                         {{390, 844}, 2})
      ->png(QStringLiteral(KELVO_TEST_OUT) + "/long-names-scale2.png");
}

// A name without a line limit shows whole, on as many lines as it takes:
// broken where Qt breaks it, also where a word is longer than any line.
TEST_F(LongNames, WithoutALimitBreakWhereQtBreaksThem) {
  const QString word = nameOf(kKinds[0].parts, 1200);
  const QString cases[] = {word, "Иван " + word + " Петров", word + " и " + word.left(40) + " " + word};
  for (const QString& text : cases) {
    SCOPED_TRACE(text.size());
    const Font font = Font::system(15);
    mount(Text(text).font(font).id("n").frame({.width = 120, .alignment = align::topLeading}), {120, 8000});
    // Qt's own lines for the whole text.
    QTextLayout L(text, font.qfont());
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    o.setUseDesignMetrics(true);
    L.setTextOption(o);
    L.beginLayout();
    double height = 0, width = 0;
    for (QTextLine line = L.createLine(); line.isValid(); line = L.createLine()) {
      line.setLineWidth(120);
      height += line.height();
      width = std::max(width, line.naturalTextWidth());
    }
    L.endLayout();
    const QRectF f = frameOf(*h, "n");
    EXPECT_NEAR(f.height(), height, 0.5);
    EXPECT_NEAR(f.width(), std::ceil(width * 64) / 64, 0.01);
  }
}
