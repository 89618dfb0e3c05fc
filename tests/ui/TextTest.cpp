// Text sizing: natural width, wrapping, line limits with the ellipsis,
// height limits, scaling down, spacing and baselines.
#include <QFontMetricsF>
#include <QTextLayout>
#include <cmath>

#include "ui/Fixture.h"

using namespace uitest;
using Texts = uitest::Fixture;

namespace {

const QString kLong = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю");

double lineHeight(double size) {
  auto h = own(Text("Ж").font(Font::system(size)).id("t"), {300, 300});
  return frameOf(*h, "t").height();
}

TEST_F(Texts, TakesItsNaturalWidthOnOneLine) {
  mount(Text("Привет").font(Font::system(16)).id("t"));
  QRectF f = frameOf(*h, "t");
  EXPECT_NEAR(f.width(), QFontMetricsF(Font::system(16).qfont()).horizontalAdvance("Привет"), 0.5);
  EXPECT_EQ(f.height(), lineHeight(16));
}

TEST_F(Texts, WrapsToTheOfferedWidth) {
  mount(Text(kLong).font(Font::system(16)).id("t").frame({.width = 120, .alignment = align::leading}));
  QRectF f = frameOf(*h, "t");
  EXPECT_LE(f.width(), 120);
  EXPECT_GT(f.width(), 60);
  int lines = int(std::round(f.height() / lineHeight(16)));
  EXPECT_GE(lines, 4);
  EXPECT_DOUBLE_EQ(f.height(), lines * lineHeight(16));
  EXPECT_EQ(h->findId("t").text, kLong);
}

// A number's groups stay on one line ("1 425 ЦЮ" never breaks as "1" and
// "425 ЦЮ"); the text still reads with its plain spaces.
TEST_F(Texts, ANumberIsNeverBrokenBetweenItsGroups) {
  struct Case {
    QString head, number;
  } cases[] = {
      {"Комиссия маркета 5%:", "1 425 ЦЮ."},
      {"На счёте сейчас у тебя лежит:", "12 000 000 ЦЮ"},
  };
  const QFontMetricsF fm(Font::system(13).qfont());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.number.toStdString());
    const QString text = k.head + ' ' + k.number;
    // Wide enough for the head and the number's first digits, not its first group.
    const double w = fm.horizontalAdvance(k.head + ' ' + k.number.left(2)) + 1;
    mount(Text(text).font(Font::system(13)).id("t").frame({.width = w, .alignment = align::leading}), {400, 300});
    const QRectF f = frameOf(*h, "t");
    EXPECT_NEAR(f.height(), 2 * frameOf(*own(Text("Ж").font(Font::system(13)).id("t")), "t").height(), 0.5);
    EXPECT_LE(f.width(), std::max(fm.horizontalAdvance(k.head), fm.horizontalAdvance(k.number)) + 0.5)
        << "the first line ends before the number";
    EXPECT_EQ(h->findId("t").text, text);
  }
}

TEST_F(Texts, LineLimitTruncatesWithAnEllipsis) {
  struct Row {
    int limit;
    int lines;
  };
  for (Row r : {Row{1, 1}, Row{2, 2}, Row{3, 3}}) {
    mount(Text(kLong).font(Font::system(16)).lineLimit(r.limit).id("t").frame({.width = 120}));
    auto t = h->findId("t");
    EXPECT_DOUBLE_EQ(t.frame.height(), r.lines * lineHeight(16)) << r.limit;
    EXPECT_LE(t.frame.width(), 120);
    EXPECT_TRUE(t.text.endsWith(QChar(0x2026))) << qPrintable(t.text);
    EXPECT_TRUE(kLong.startsWith(t.text.chopped(1).trimmed())) << qPrintable(t.text);
  }
  // The environment's limit applies to every text below it.
  mount(VStack({Text(kLong).id("a"), Text(kLong).id("b")}).lineLimit(1).frame({.width = 100}));
  EXPECT_DOUBLE_EQ(frameOf(*h, "a").height(), lineHeight(17));
  EXPECT_DOUBLE_EQ(frameOf(*h, "b").height(), lineHeight(17));
}

TEST_F(Texts, HeightLimitShowsOnlyTheLinesThatFit) {
  // 14-point lines in a 44-point frame: two fit, the rest is cut.
  mount(Text(kLong + kLong).font(Font::system(14)).id("t").frame({.width = 100, .height = 44}));
  auto t = h->findId("t");
  EXPECT_DOUBLE_EQ(t.frame.height(), 2 * lineHeight(14));
  EXPECT_TRUE(t.text.endsWith(QChar(0x2026)));
}

TEST_F(Texts, LineFeedsBreakLines) {
  mount(Text("раз\nдва\nтри").font(Font::system(16)).id("t"));
  EXPECT_DOUBLE_EQ(frameOf(*h, "t").height(), 3 * lineHeight(16));
}

// Names and captions come from other people: a name that tries to reorder
// or stretch what is drawn around it.
QString hostileName() {
  QString s = QStringLiteral("محمد") + QChar(0x202E);
  for (int i = 0; i < 500; ++i) s += QString::fromUcs4(U"😀", 1);
  return s;
}

TEST_F(Texts, AOneLineTextStaysOnOneLineWhateverItHolds) {
  const QString hostile = hostileName();
  for (double width : {64.0, 300.0}) {
    for (const QString& text : {hostile, QStringLiteral("Длинное имя ") + hostile, QString(500, QChar(0x5D0))}) {
      mount(Text(text).font(Font::system(12)).lineLimit(1).id("t").frame({.width = width}), {width, 844});
      auto t = h->findId("t");
      EXPECT_LT(t.frame.height(), 1.5 * lineHeight(12)) << width;  // one line (of the emoji face's height)
      EXPECT_LE(t.frame.width(), width + 0.5);
      EXPECT_TRUE(t.text.endsWith(QChar(0x2026))) << width;
    }
  }
  // Cut short, a right-to-left name keeps as much of itself as fits, not
  // only the ellipsis.
  {
    mount(Text(hostile).font(Font::system(12)).lineLimit(1).id("t").frame({.width = 200}), {200, 100});
    EXPECT_GT(h->findId("t").text.size(), 10) << qPrintable(h->findId("t").text);
  }
  // Two lines allowed: two lines, no more.
  mount(Text(hostile).font(Font::system(12)).lineLimit(2).id("t").frame({.width = 64}), {64, 844});
  EXPECT_LT(frameOf(*h, "t").height(), 3 * lineHeight(12));
  EXPECT_GT(frameOf(*h, "t").height(), 1.5 * lineHeight(12));
}

TEST_F(Texts, OverridesInATextReorderNothing) {
  // Each row draws as its plain twin: the controls are dropped.
  struct Row {
    QString text, plain;
  };
  const QChar rlo(0x202E), lro(0x202D), rle(0x202B), pdf(0x202C), rli(0x2067), pdi(0x2069);
  for (const Row& r : {Row{rlo + QStringLiteral("live gpj.exe"), QStringLiteral("live gpj.exe")},
                       Row{QStringLiteral("Аня") + lro + QStringLiteral("abc") + pdf, QStringLiteral("Аняabc")},
                       Row{rle + QStringLiteral("xyz"), QStringLiteral("xyz")},
                       Row{rli + QStringLiteral("abc"), QStringLiteral("abc")},
                       Row{QStringLiteral("abc") + pdi + pdf, QStringLiteral("abc")}}) {
    for (int limit : {0, 1}) {
      auto got = own(Text(r.text).lineLimit(limit).foreground(QColor(Qt::black)).id("t"), {200, 40});
      auto want = own(Text(r.plain).lineLimit(limit).foreground(QColor(Qt::black)).id("t"), {200, 40});
      EXPECT_EQ(differingPixels(got->image(), want->image()), 0) << qPrintable(r.plain);
    }
  }
}

TEST_F(Texts, ControlsShowAsSpacesAndBreaksOnlyWhereLinesMayBreak) {
  struct Row {
    QString text;
    int lines;  // without a limit
  };
  const QString a = QStringLiteral("раз"), b = QStringLiteral("два");
  for (const Row& r : {Row{a + '\n' + b, 2}, Row{a + QChar(0x2028) + b, 2}, Row{a + QChar(0x2029) + b, 2},
                       Row{a + '\r' + b, 1}, Row{a + QChar(0x01) + b, 1}, Row{a + QChar(0x85) + b, 1}}) {
    auto free = own(Text(r.text).font(Font::system(16)).id("t"));
    EXPECT_DOUBLE_EQ(frameOf(*free, "t").height(), r.lines * lineHeight(16)) << r.text.size();
    // One line: the whole text on it, the break a space.
    auto one = own(Text(r.text).font(Font::system(16)).lineLimit(1).foreground(QColor(Qt::black)).id("t"));
    auto spaced = own(Text(a + ' ' + b).font(Font::system(16)).lineLimit(1).foreground(QColor(Qt::black)).id("t"));
    EXPECT_DOUBLE_EQ(frameOf(*one, "t").height(), lineHeight(16));
    EXPECT_EQ(differingPixels(one->image(), spaced->image()), 0) << r.text.size();
  }
}

TEST_F(Texts, LineSpacingAddsBetweenLines) {
  mount(Text("раз\nдва").font(Font::system(16)).lineSpacing(10).id("t"));
  EXPECT_DOUBLE_EQ(frameOf(*h, "t").height(), 2 * lineHeight(16) + 10);
}

TEST_F(Texts, ScalesDownBeforeTruncating) {
  mount(Text("Очень длинный заголовок").font(Font::system(20)).lineLimit(1).minimumScaleFactor(0.4).id("t").frame({.width = 150}));
  auto t = h->findId("t");
  EXPECT_EQ(t.text, "Очень длинный заголовок");  // nothing cut
  EXPECT_LE(t.frame.width(), 150);
  EXPECT_LT(t.frame.height(), lineHeight(20));
  EXPECT_TRUE(h->dumpTree().contains("scale="));
}

// One word wider than the line, with lines to spare: it shrinks to fit the
// width instead of running past it (a big name on a narrow screen).
TEST_F(Texts, AWordWiderThanTheLineScalesDownToo) {
  mount(VStack({Text("Исполнитель").font(Font::system(96, Weight::Black)).lineLimit(2).minimumScaleFactor(0.4).id("t")})
            .frame({.width = 300}));
  auto t = h->findId("t");
  EXPECT_EQ(t.text, "Исполнитель");
  EXPECT_LE(t.frame.width(), 300.5);
  EXPECT_TRUE(h->dumpTree().contains("scale="));
}

TEST_F(Texts, AWordTheLayoutWouldBreakScalesDownInstead) {
  // Two lines are allowed, and the word would fill exactly two if broken
  // inside: it must shrink to one line rather than read "Исполн/итель".
  for (double w : {300.0, 346.0, 420.0}) {
    SCOPED_TRACE(w);
    mount(VStack({Text("Исполнитель").font(Font::system(96, Weight::Black)).lineLimit(2).minimumScaleFactor(0.4).id("t")})
              .frame({.width = w}));
    const QRectF f = frameOf(*h, "t");
    EXPECT_LE(f.width(), w + 0.5);
    EXPECT_LT(f.height(), lineHeight(96));  // one line, at a smaller size
    EXPECT_TRUE(h->dumpTree().contains("scale="));
  }
  // Words that wrap at their spaces keep their size; so does a text that may not scale.
  auto words = own(VStack({Text("Сойка Лиса").font(Font::system(72, Weight::Black)).lineLimit(2).minimumScaleFactor(0.4).id("t")})
                       .frame({.width = 300}));
  EXPECT_GT(frameOf(*words, "t").height(), lineHeight(72) * 1.5);
  EXPECT_FALSE(words->dumpTree().contains("scale="));
  auto fixed = own(VStack({Text("Исполнитель").font(Font::system(96, Weight::Black)).lineLimit(2).id("t")}).frame({.width = 346}));
  EXPECT_FALSE(fixed->dumpTree().contains("scale="));
}

TEST_F(Texts, FractionalSizesAndKerning) {
  double h12 = lineHeight(12), h125 = lineHeight(12.5), h13 = lineHeight(13);
  EXPECT_LE(h12, h125);
  EXPECT_LE(h125, h13);
  auto a = own(Text("Kelvo").font(Font::system(40, Weight::Bold)).id("t"));
  auto b = own(Text("Kelvo").font(Font::system(40, Weight::Bold)).kerning(1).id("t"));
  double grow = frameOf(*b, "t").width() - frameOf(*a, "t").width();
  EXPECT_GE(grow, 4);  // one point after each of the five letters (the last may not count)
  EXPECT_LE(grow, 5.01);
  auto bold = own(Text("Kelvo").font(Font::system(40, Weight::Black)).id("t"));
  EXPECT_GT(frameOf(*bold, "t").width(), frameOf(*a, "t").width());
}

TEST_F(Texts, RunsKeepTheirOwnStyles) {
  mount((Text("обычный ") + Text("жирный").bold().foreground(QColor(Qt::red)) + Text(" ссылка").link("https://x").underline())
            .id("t"));
  auto t = h->findId("t");
  EXPECT_EQ(t.text, "обычный жирный ссылка");
  auto plain = own(Text("обычный жирный ссылка").id("t"));
  EXPECT_GT(t.frame.width(), frameOf(*plain, "t").width());  // the bold run is wider
}

TEST_F(Texts, BaselineAlignment) {
  for (VGuide g : {VGuide::FirstBaseline, VGuide::LastBaseline}) {
    mount(HStack({.spacing = 4, .align = g},
                 {Text("Big").font(Font::system(40)).id("a"),
                  VStack({.spacing = 0}, {Text("one").font(Font::system(12)), Text("two").font(Font::system(12)).id("b")}).id("v")}));
    Node* a = h->findId("a").node;
    Node* v = h->findId("v").node;
    Node* b = h->findId("b").node;
    double baseA = a->globalRect().top() + a->guide(VGuide::FirstBaseline, a->placedWith);
    if (g == VGuide::FirstBaseline) {
      Node* one = v->kid(0);
      double base1 = v->globalRect().top() + one->pos.y() + one->guide(VGuide::FirstBaseline, one->placedWith);
      EXPECT_NEAR(base1, baseA, 0.01);
    } else {
      double baseB = b->globalRect().top() + b->guide(VGuide::LastBaseline, b->placedWith);
      EXPECT_NEAR(baseB, baseA, 0.01);
    }
    // Not the same as centring: the small texts sit low against the big one.
    EXPECT_GT(h->findId("v").frame.top(), h->findId("a").frame.top());
  }
}

}  // namespace

namespace {

TEST_F(Texts, NarrowestSizeIsOneGraphemePerLine) {
  // What stacks learn when they offer no width: the widest grapheme, one line each.
  mount(Text("Жи ши").font(Font::system(16)).id("t").frame({.width = 0}));
  QRectF f = frameOf(*h, "t");
  QFontMetricsF fm(Font::system(16).qfont());
  EXPECT_NEAR(f.width(), fm.horizontalAdvance(QStringLiteral("Ж")), 0.1);
  EXPECT_DOUBLE_EQ(f.height(), 4 * lineHeight(16));
  h->image();  // drawing at that width lays the text out for real
  EXPECT_EQ(h->findId("t").text, "Жи ши");
}

// The narrowest size measured the plain way: every grapheme's extent on the
// text's single unwrapped line, whitespace skipped, an empty line counted;
// each of those lines as tall as the unwrapped line it comes from (faces
// that fill in for the UI face may make a line taller than its letters).
struct Narrowest {
  double width = 0, height = 0;
  int lines = 0;
};
Narrowest narrowestByHand(const QString& text, const QFont& font) {
  QString t = text;
  t.replace(QChar('\n'), QChar::LineSeparator);
  QTextLayout L(t, font);
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  opt.setUseDesignMetrics(true);
  L.setTextOption(opt);
  L.beginLayout();
  for (QTextLine line = L.createLine(); line.isValid(); line = L.createLine()) line.setLineWidth(1e7);
  L.endLayout();
  double widest = 0, height = 0;
  int lines = 0;
  for (int i = 0; i < L.lineCount(); ++i) {
    const QTextLine line = L.lineAt(i);
    int here = 0;
    for (int pos = line.textStart(), end = pos + line.textLength(); pos < end;) {
      const int next = L.nextCursorPosition(pos);
      bool space = true;
      for (int k = pos; k < next; ++k) space = space && (t[k].isSpace() || t[k] == QChar::LineSeparator);
      if (!space) {
        widest = std::max(widest, line.cursorToX(next) - line.cursorToX(pos));
        ++here;
      }
      pos = next;
    }
    here = std::max(here, 1);
    lines += here;
    height += here * line.height();
  }
  return {std::ceil(widest * 64) / 64, height, lines};
}

TEST_F(Texts, NarrowestSizeOfLongAndMixedTexts) {
  QString many;
  for (int i = 0; i < 300; ++i) many += kLong + (i % 7 ? u" "_qs : u"\n"_qs);  // ~17 000 characters
  QString word(5000, u'ш');
  word[2500] = u'Ж';  // the widest letter deep inside one long run
  const QString texts[] = {
      u"Привет"_qs,
      u"  Жи   ши  "_qs,
      u"a\n\nb\n"_qs,
      u"   "_qs,
      u"AVAVA WAWA Te Yo ff fi"_qs,
      u"Ж😀ж 👍🏽 🇷🇺 e\u0301 中文字"_qs,
      u"Цифры 0123456789 и знаки !?—«»"_qs,
      u"Привет שלום עולם и مرحبا 123"_qs,
      word,
      many,
  };
  for (int size : {11, 16, 23}) {
    const QFont font = Font::system(size).qfont();
    for (const QString& text : texts) {
      SCOPED_TRACE(QString("%1 pt, %2 characters: %3").arg(size).arg(text.size()).arg(text.left(24)).toStdString());
      // In a scroll view nothing bounds the height: the narrowest size is asked
      // for, not a layout squeezed into the window.
      mount(ScrollView(VStack({}, {Text(text).font(Font::system(size)).id("t").frame({.width = 0})})), {300, 300});
      const QRectF f = frameOf(*h, "t");
      const Narrowest want = narrowestByHand(text, font);
      EXPECT_DOUBLE_EQ(f.width(), want.width);
      EXPECT_NEAR(f.height(), want.height, 1e-6) << want.lines << " lines";
    }
  }
}

}  // namespace

namespace {

TEST_F(Texts, MonospacedDigitsKeepCountersStill) {
  auto width = [this](const QString& s, bool mono) {
    Txt t = Text(s).font(Font::system(16));
    mount((mono ? t.monospacedDigit() : t).id("t"));
    return frameOf(*h, "t").width();
  };
  EXPECT_NE(width("111", false), width("888", false));  // the face's figures are proportional
  EXPECT_NEAR(width("111", true), width("888", true), 0.05);
  EXPECT_NEAR(width("1 000", true), width("9 876", true), 0.05);
  // Inside a bold run the digits stay bold (and as wide as each other).
  auto bold = [this](const QString& s) {
    mount((Text("итого ") + Text(s).bold()).monospacedDigit().id("t"));
    return frameOf(*h, "t").width();
  };
  EXPECT_NEAR(bold("111"), bold("888"), 0.05);
  EXPECT_GT(bold("888"), width("итого 888", true));
}

}  // namespace

namespace {

TEST_F(Texts, PriorityKeepsTheTimeWholeWhileTheNameTruncates) {
  // A chat-row line: the name gives way, the time keeps its natural width.
  auto natural = own(Text("вчера").font(Font::system(13)).id("t"));
  double timeW = frameOf(*natural, "t").width();
  mount(HStack({.spacing = 8}, {Text(kLong).font(Font::system(16, Weight::Semibold)).lineLimit(1).id("name"),
                                Text("вчера").font(Font::system(13)).layoutPriority(1).id("time")})
            .id("row")
            .frame({.width = 200, .alignment = align::leading}));
  EXPECT_DOUBLE_EQ(frameOf(*h, "time").width(), timeW);
  EXPECT_LE(frameOf(*h, "name").width(), 200 - 8 - timeW + 0.01);
  EXPECT_TRUE(h->findId("name").text.endsWith(QChar(0x2026)));
  EXPECT_LE(frameOf(*h, "row").width(), 200.01);
  // Fixed size: the text ignores the offer and overflows instead of wrapping.
  auto f = own(Text(kLong).fixedSize().id("t").frame({.width = 100}));
  EXPECT_GT(frameOf(*f, "t").width(), 300);
  EXPECT_DOUBLE_EQ(frameOf(*f, "t").height(), lineHeight(17));
}

}  // namespace

namespace ui {
void dropTextLayouts();  // Text.cpp
}

namespace {

// A text measured and placed at several widths may use a layout made for
// another width where the lines come out the same. Whatever widths came
// before, a text must come out as a text laid out afresh at its own width:
// the same size, lines, ellipsis and pixels.
TEST_F(Texts, LaidOutAtOneWidthAfterAnotherAsIfAfresh) {
  QString word(60, u'ш');
  word[30] = u'Ж';
  struct Case {
    const char* name;
    Txt text;
  };
  const Case cases[] = {
      {"plain", Text(kLong).font(Font::system(16))},
      {"long unbroken word", Text(word).font(Font::system(15))},
      {"emoji only", Text(QString::fromUtf8("😀🎉👍🏽❤️🙂😀🇷🇺🎉😀🎉👍🏽❤️")).font(Font::system(17))},
      {"mixed scripts", Text(u"Привет שלום עולם и مرحبا 123 中文字 e\u0301 Ж😀ж"_qs).font(Font::system(16))},
      {"right to left", Text(u"שלום עולם и привет مرحبا 12"_qs).font(Font::system(16))},
      {"formats and links",
       (Text("Жирный ").weight(Weight::Bold) + Text("ссылка на условия").link("https://kelvo.example/terms").underline() +
        Text(" зачёркнуто").strikethrough() + Text(" фон").highlight(QColor(255, 235, 59)) +
        Text(" цвет").foreground(QColor(200, 30, 30)))
           .font(Font::system(16))},
      {"empty", Text("").font(Font::system(16))},
      {"one letter", Text("Ж").font(Font::system(16))},
      {"line limit", Text(kLong + " " + kLong).font(Font::system(16)).lineLimit(2)},
      {"scaled down", Text(word).font(Font::system(20)).minimumScaleFactor(0.5)},
      {"tabular digits", Text("Осталось 1 017 из 98 765").font(Font::system(14)).monospacedDigit()},
      {"line feeds", Text("Первая строка\n\nтретья, подлиннее прочих").font(Font::system(16)).lineSpacing(3)},
  };
  // Each row in a frame of whole points, so rows sit on whole pixels; no
  // width at all (the natural one), a width of zero (one grapheme a line),
  // and the width a text took at another width (as a bubble places its text
  // at the width it measured at its cap).
  constexpr double kRow = 160, kWide = 300;
  auto row = [&](const Txt& t, std::optional<double> w, const char* id) {
    View v = t.id(id);
    if (w) v = v.frame({.width = *w, .alignment = align::topLeading});
    return v.frame({.width = kWide, .height = kRow, .alignment = align::topLeading});
  };
  Harness::Options o = testsupport::window({{kWide, kRow}, 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::optional<double>> widths{std::nullopt, 0, 300};
    for (double w : {200.0, 120.0, 45.0}) {
      dropTextLayouts();
      Harness h(row(c.text, w, "t"), o);
      widths.push_back(w);
      widths.push_back(frameOf(h, "t").width());
    }
    // Afresh: each width alone, with nothing laid out before.
    std::vector<QImage> alone;
    std::vector<QSizeF> sizes;
    for (auto w : widths) {
      dropTextLayouts();
      Harness h(row(c.text, w, "t"), o);
      alone.push_back(h.image());
      sizes.push_back(frameOf(h, "t").size());
    }
    // Every width in one pass, then each width again after all the others.
    dropTextLayouts();
    std::vector<View> rows;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < widths.size(); ++i) ids.push_back("r" + std::to_string(i));
    for (std::size_t i = 0; i < widths.size(); ++i) rows.push_back(row(c.text, widths[i], ids[i].c_str()));
    o.size = {kWide, kRow * double(rows.size())};
    Harness all(VStack({.spacing = 0, .align = HGuide::Leading}, rows), o);
    const QImage together = all.image();
    o.size = {kWide, kRow};
    for (std::size_t i = 0; i < widths.size(); ++i) {
      SCOPED_TRACE("width " + (widths[i] ? std::to_string(*widths[i]) : std::string("none")));
      EXPECT_EQ(frameOf(all, ids[i].c_str()).size(), sizes[i]);
      const QImage part = together.copy(0, int(i * kRow * o.scale), int(kWide * o.scale), int(kRow * o.scale));
      EXPECT_EQ(differingPixels(part, alone[i]), 0);
      Harness again(row(c.text, widths[i], "t"), o);
      EXPECT_EQ(frameOf(again, "t").size(), sizes[i]);
      EXPECT_EQ(differingPixels(again.image(), alone[i]), 0);
    }
  }
}

// Laid-out texts are shared by everything that tells them apart: the
// text, the fonts, the tracking, the spacing and each run's place and
// style. Two texts that differ in one of these and show differently must
// never be given each other's layout, whichever was laid out first.
TEST_F(Texts, TextsThatShowDifferentlyNeverShareALayout) {
  struct Case {
    const char* name;
    Txt a, b;
  };
  const QString lines = QStringLiteral("Первая строка\nвторая");
  const Case cases[] = {
      {"run colour", Text("Привет, ") + Text("мир").foreground(QColor(220, 40, 40)),
       Text("Привет, ") + Text("мир").foreground(QColor(40, 40, 220))},
      {"run boundary", Text("Пр").bold() + Text("ивет"), Text("При").bold() + Text("вет")},
      {"run weight", Text("Привет, ") + Text("мир").weight(Weight::Bold),
       Text("Привет, ") + Text("мир").weight(Weight::Light)},
      {"run font", Text("Привет, ") + Text("мир").font(Font::system(20)),
       Text("Привет, ") + Text("мир").font(Font::system(20, Weight::Regular, Design::Monospaced))},
      {"run italic", Text("Привет, ") + Text("мир").italic(), Text("Привет, ") + Text("мир")},
      {"highlight", Text("Привет").highlight(QColor(255, 235, 59)), Text("Привет").highlight(QColor(59, 235, 255))},
      {"underline or strike", Text("Привет").underline(), Text("Привет").strikethrough()},
      {"tabular digits", Text("1 111 111").monospacedDigit(), Text("1 111 111")},
      {"tracking", Text("Привет").kerning(0.5), Text("Привет").kerning(1.5)},
      {"size", Text("Привет").font(Font::system(16)), Text("Привет").font(Font::system(16.5))},
      {"line spacing", Text(lines).lineSpacing(2), Text(lines).lineSpacing(6)},
      {"text", Text("Привет"), Text("Превет")},
  };
  auto shown = [&](const Txt& t) { return testsupport::harnessIn(View(t), {{240, 80}, 2})->image(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dropTextLayouts();
    const QImage a = shown(c.a);
    dropTextLayouts();
    const QImage b = shown(c.b);
    ASSERT_GT(differingPixels(a, b), 0);
    // Each after the other, the cache holding the first.
    EXPECT_EQ(differingPixels(shown(c.a), a), 0);
    EXPECT_EQ(differingPixels(shown(c.b), b), 0);
    dropTextLayouts();
    EXPECT_EQ(differingPixels(shown(c.b), b), 0);
    EXPECT_EQ(differingPixels(shown(c.a), a), 0);
  }
}

}  // namespace
