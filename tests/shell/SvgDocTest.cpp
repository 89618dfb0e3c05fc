// The document parser, the paint style and the cache of parsed texts.
#include <gtest/gtest.h>

#include "SvgTestPrint.h"

#include <QThread>
#include <atomic>
#include <thread>

#include "shell/SvgDoc.h"

using namespace shell;

namespace {

// Gives a null reference when the text is not a well-formed document, so tests that go on to read
// the result assert it first.
SVGDocRef parse(const char* text) { return parseSvg(QString::fromUtf8(text)); }

}  // namespace

// The attribute is cut at commas and spaces, pieces that are not numbers are dropped, and exactly
// four numbers must remain; otherwise the box is 0 0 24 24. In the last case 1e999 overflows and
// is dropped, which leaves three.
TEST(SvgDoc, ViewBoxForms) {
  struct Case {
    const char* attr;
    QRectF want;
  };
  const QRectF dflt(0, 0, 24, 24);
  const Case cases[] = {
      {"0,0,36,36", {0, 0, 36, 36}},
      {"1, 2 30,40", {1, 2, 30, 40}},
      {"  0   0  10   20  ", {0, 0, 10, 20}},
      {"0 0 36", dflt},
      // a word among five pieces is skipped, leaving four numbers
      {"0 0 wide 36 36", {0, 0, 36, 36}},
      // tabs and line breaks are not separators, so the pieces are not numbers
      // (written as character references: XML turns literal ones into spaces)
      {"0&#9;0&#9;36&#9;36", dflt},
      {"0&#10;0&#10;36&#10;36", dflt},
      {"0\t0\n36\r36", {0, 0, 36, 36}},
      {"0 0 1e999 36", dflt},
  };
  for (const auto& c : cases) {
    const QString text = u"<svg viewBox=\"%1\"/>"_qs.arg(QString::fromUtf8(c.attr));
    auto d = parseSvg(text);
    ASSERT_TRUE(d) << c.attr;
    EXPECT_EQ(d->viewBox, c.want) << c.attr;
  }
  EXPECT_EQ(parse("<svg/>")->viewBox, dflt);
}

TEST(SvgDoc, SliceFlag) {
  EXPECT_TRUE(parse("<svg preserveAspectRatio=\"xMidYMid slice\"/>")->slice);
  EXPECT_FALSE(parse("<svg preserveAspectRatio=\"xMidYMid meet\"/>")->slice);
  EXPECT_FALSE(parse("<svg/>")->slice);
}

TEST(SvgDoc, TreeKeepsNamesAttributesAndDirectText) {
  auto d = parse(
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"a\"> x <path d=\"M0 0\"/> y </g>"
      "<svg:path/><text>Hi<tspan>no</tspan>!</text></svg>");
  ASSERT_TRUE(d);
  ASSERT_EQ(d->root->children.size(), 3u);
  const SVGNode& g = *d->root->children[0];
  EXPECT_EQ(g.name, u"g"_qs);
  EXPECT_EQ(g.attr(u"id"), u"a"_qs);
  EXPECT_EQ(g.text, u" x  y "_qs);  // untrimmed, children's text excluded
  EXPECT_EQ(d->root->children[1]->name, u"svg:path"_qs);  // no namespace processing
  // The runs on both sides of the tspan are joined, Hi and ! giving Hi!, while the tspan's own
  // text stays with the tspan.
  EXPECT_EQ(d->root->children[2]->text, u"Hi!"_qs);
  // Without namespace processing, xmlns is kept like an ordinary attribute.
  EXPECT_TRUE(d->root->has(u"xmlns"));
}

TEST(SvgDoc, CdataIsNotText) {
  auto d = parse("<svg><text>a<![CDATA[b]]>c</text></svg>");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->root->children[0]->text, u"ac"_qs);
}

// An error at any point rejects the whole text, and nothing read before it is kept. The cases
// include an unclosed root, a mismatched end tag, two roots, a declaration with no root, a
// repeated attribute and an unknown entity.
TEST(SvgDoc, MalformedOrEmptyTextsGiveNoDocument) {
  const char* bad[] = {"", "   ", "<svg>", "<svg></g>", "not xml", "<svg/><svg/>", "<?xml version=\"1.0\"?>",
                       "<svg a=\"1\" a=\"2\"/>", "<svg>&undefined;</svg>"};
  for (const char* t : bad) EXPECT_FALSE(parse(t)) << t;
}

TEST(SvgDoc, GradientsAndStops) {
  auto d = parse(
      "<svg><defs>"
      "<linearGradient id=\"g\"><stop offset=\"50%\" stop-color=\"#f00\"/>"
      "<stop offset=\"0.3\"/><stop offset=\"word\" stop-opacity=\"half\"/>"
      "<stop stop-opacity=\"0.25\"/><stop offset=\"x%\"/></linearGradient>"
      "<radialGradient><stop offset=\"1\"/></radialGradient>"  // no id: registers nothing
      "<radialGradient id=\"dup\"><stop offset=\"0.1\"/></radialGradient>"
      "</defs><radialGradient id=\"dup\" r=\"3\"><stop offset=\"0.9\"/><stop offset=\"0.2\"/></radialGradient>"
      "<stop offset=\"1\"/>"  // outside any gradient: ignored
      "</svg>");
  ASSERT_TRUE(d);
  // Four gradients are written but two are registered: g, and one entry for the id dup, which
  // occurs twice. The one without an id is left out.
  ASSERT_EQ(d->grads.size(), 2);
  const SVGGrad& g = d->grads[u"g"_qs];
  EXPECT_FALSE(g.radial);
  // A stop with unreadable values still counts. It falls back to offset 0, opacity 1 and colour
  // #000, each attribute on its own.
  ASSERT_EQ(g.stops.size(), 5);
  // A percentage is divided by 100, so 50% becomes 0.5, while a plain number such as 0.3 is taken
  // as it is.
  EXPECT_DOUBLE_EQ(g.stops[0].offset, 0.5);
  EXPECT_EQ(g.stops[0].color, u"#f00"_qs);
  EXPECT_DOUBLE_EQ(g.stops[1].offset, 0.3);
  EXPECT_EQ(g.stops[1].color, u"#000"_qs);
  EXPECT_DOUBLE_EQ(g.stops[2].offset, 0);
  EXPECT_DOUBLE_EQ(g.stops[2].opacity, 1);
  EXPECT_DOUBLE_EQ(g.stops[3].opacity, 0.25);
  EXPECT_DOUBLE_EQ(g.stops[4].offset, 0);

  // The later gradient of an id wins, with only its own stops, in document order.
  const SVGGrad& dup = d->grads[u"dup"_qs];
  EXPECT_TRUE(dup.radial);
  EXPECT_EQ(dup.attr(u"r"), u"3"_qs);
  ASSERT_EQ(dup.stops.size(), 2);
  EXPECT_DOUBLE_EQ(dup.stops[0].offset, 0.9);
  EXPECT_DOUBLE_EQ(dup.stops[1].offset, 0.2);
}

TEST(SvgDoc, EntityExpansionIsBounded) {
  // Nested entities that would expand to gigabytes of text.
  QString dtd = u"<!DOCTYPE svg [<!ENTITY a0 \"xxxxxxxxxx\">"_qs;
  // Each level repeats the one below ten times. a0 is 10 characters and a1 is 100, so a9 would be
  // 10 to the power of 10.
  for (int i = 1; i < 10; ++i)
    dtd += u"<!ENTITY a%1 \"&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;\">"_qs.arg(i).arg(i - 1);
  dtd += u"]>"_qs;
  auto d = parseSvg(dtd + u"<svg><text>&a9;</text></svg>"_qs);
  // Refusing the document, dropping the element and cutting the text short are all accepted; only
  // the full expansion fails.
  EXPECT_TRUE(!d || d->root->children.empty() || d->root->children[0]->text.size() < 10'000'000);
}

TEST(SvgDoc, DeepNestingIsCutNotFatal) {
  QString s;
  for (int i = 0; i < 20000; ++i) s += u"<g>"_qs;
  s += u"<path d=\"M0 0\"/>";
  for (int i = 0; i < 20000; ++i) s += u"</g>"_qs;
  auto d = parseSvg(u"<svg>"_qs + s + u"</svg>"_qs);
  ASSERT_TRUE(d);
  int depth = 0;
  // Follows the first child down from the root. The 20,000 nested groups must come out fewer than
  // 100 levels deep, which bounds the stack a recursive walk of the tree needs, yet the document
  // itself is still returned.
  for (const SVGNode* n = d->root.get(); !n->children.empty(); n = n->children[0].get()) ++depth;
  EXPECT_LT(depth, 100);
}

TEST(SvgStyle, ApplyReadsOnlyWhatItUnderstands) {
  Style s;
  EXPECT_EQ(s.fill, u"#000000"_qs);
  EXPECT_EQ(s.stroke, u"none"_qs);

  auto d = parse(
      "<svg><g fill=\"url(#a)\" stroke=\"red\" stroke-width=\"2px\" stroke-linecap=\"round\" "
      "stroke-linejoin=\"bevel\" fill-opacity=\"0.5\" stroke-opacity=\"x\"/>"
      "<g stroke-width=\"3\" stroke-linecap=\"weird\" stroke-linejoin=\"round\"/></svg>");
  // These values differ from what the attributes say, so an ignored attribute shows as an
  // unchanged number.
  s.sw = 1.5;
  s.so = 0.7;
  s.apply(*d->root->children[0]);
  EXPECT_EQ(s.fill, u"url(#a)"_qs);
  EXPECT_EQ(s.stroke, u"red"_qs);
  EXPECT_DOUBLE_EQ(s.sw, 1.5);  // units are not removed: unchanged
  EXPECT_EQ(s.cap, Cap::Round);
  EXPECT_EQ(s.join, Join::Bevel);
  EXPECT_DOUBLE_EQ(s.fo, 0.5);
  EXPECT_DOUBLE_EQ(s.so, 0.7);
  // The same Style is applied again, so whatever the second group leaves out or gets wrong would
  // show the first group's values.
  s.apply(*d->root->children[1]);
  EXPECT_DOUBLE_EQ(s.sw, 3);
  // An unknown cap name resets the cap to Butt instead of keeping Round, unlike an unreadable
  // number, which leaves the old value.
  EXPECT_EQ(s.cap, Cap::Butt);
  EXPECT_EQ(s.join, Join::Round);
}

// The whole text must be one decimal number, with no spaces, unit, hex, nan or inf. Range is
// judged on the value and not on the exponent alone: 1000e306 is 1e309 and too large for a double,
// while 0.001e309 is 1e306 and fits. Too small a value, such as 100e-330, becomes 0 and is not a
// failure.
TEST(SvgDoc, Numbers) {
  struct Case {
    const char* t;
    std::optional<double> v;
  };
  const Case cases[] = {{"2", 2},         {"-2.5", -2.5}, {"+.5", 0.5},       {"5.", 5},
                        {"1e3", 1000},    {"1E-2", 0.01}, {"2px", {}},        {" 2", {}},
                        {"2 ", {}},       {"", {}},       {".", {}},          {"-", {}},
                        {"1e", {}},       {"nan", {}},    {"inf", {}},        {"1e999", {}},
                        {"1e-999", 0.0},  {"0x10", {}},   {"1e308", 1e308},
                        {"1000e306", {}}, {"0.001e309", 1e306}, {"100e-330", 0.0}, {"0.0e999", 0.0},
                        {"-1e999", {}}};
  for (const auto& c : cases) EXPECT_EQ(readNumber(QString::fromUtf8(c.t)), c.v) << c.t;
}

// Neighbouring separators yield no empty pieces, and a tab is part of a piece, which is why tabs
// spoil a viewBox.
TEST(SvgDoc, SplitList) {
  EXPECT_EQ(splitList(u"1,2 3, 4,,5"), (QStringList{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(splitList(u"1\t2"), (QStringList{"1\t2"}));
  EXPECT_TRUE(splitList(u" , ").isEmpty());
}

TEST(SvgStore, CachesByWholeTextAndForgetsFailures) {
  // The store is shared by the whole process, so it must be emptied before entries are counted.
  SVGStore::clearForTesting();
  const QString a = u"<svg><path d=\"M0 0 L1 1\"/></svg>"_qs;
  auto d1 = SVGStore::doc(a);
  auto d2 = SVGStore::doc(QString(a));  // an equal text, not the same object
  ASSERT_TRUE(d1);
  EXPECT_EQ(d1.get(), d2.get());
  // One trailing space makes a different key, although the picture is the same.
  EXPECT_NE(SVGStore::doc(a + u" "_qs).get(), d1.get());
  EXPECT_FALSE(SVGStore::doc(u"<svg>"_qs));
  // The two entries are the text with and without the space; the failed parse adds none.
  EXPECT_EQ(SVGStore::size(), 2);
}

TEST(SvgStore, ThreadsAskingForOneTextShareOneDocument) {
  SVGStore::clearForTesting();
  const QString text = u"<svg viewBox=\"0 0 10 10\"><circle r=\"3\"/></svg>"_qs;
  std::vector<std::thread> threads;
  std::vector<const SVGDoc*> got(8);
  // Holds the threads back until all eight exist, so that their first lookups of the text overlap.
  std::atomic<bool> go{false};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      // Each thread writes only its own slot of a vector sized beforehand, so no lock is needed.
      got[i] = SVGStore::doc(text).get();
      // k % 5 gives five further texts, requested by all threads at once. With the shared one that
      // makes the six entries expected below.
      for (int k = 0; k < 50; ++k) SVGStore::doc(u"<svg><circle r=\"%1\"/></svg>"_qs.arg(k % 5));
    });
  go = true;
  for (auto& t : threads) t.join();
  for (const SVGDoc* d : got) EXPECT_EQ(d, got[0]);
  EXPECT_EQ(SVGStore::size(), 6);
}

TEST(SvgColor, HexForms) {
  // An unusual fallback, so that a rejected text cannot be mistaken for one read as black or
  // white.
  const QColor fb(1, 2, 3);
  struct Case {
    const char* t;
    QColor want;
  };
  // Accepts 3, 6 or 8 hex digits after at most one #. Three digits are doubled, abc giving AABBCC.
  // Eight put alpha last, so FF000080 is red with alpha 128, whereas QColor's own names put alpha
  // first. Spaces and tabs around the text are trimmed, but a line break is not.
  const Case cases[] = {
      {"#abc", QColor(0xAA, 0xBB, 0xCC)},   {"abc", QColor(0xAA, 0xBB, 0xCC)},
      {"FF000080", QColor(255, 0, 0, 128)}, {" #00ff00\t", QColor(0, 255, 0)},
      {"#fff", Qt::white},                  {"12345", fb},
      {"1234", fb},                         {"##abc", fb},
      {"xyz", fb},                          {"", fb},
      {"#abc\n", fb},                       {"white", fb},
      {"currentColor", fb},
  };
  for (const auto& c : cases) EXPECT_EQ(hexColor(QString::fromUtf8(c.t), fb), c.want) << c.t;
}
