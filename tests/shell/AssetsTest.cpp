// The picture tables: their readers, the gift catalogue's start and the shipped
// resources themselves.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "SvgTestPrint.h"
#include "shell/Assets.h"
#include "shell/Registry.h"
#include "shell/SvgDraw.h"

using namespace shell;

namespace {

// The constructor copies up to the terminating zero, so an empty literal gives an empty array.
QByteArray utf8(const char* s) { return QByteArray(s); }

// Every icon name the screens draw.
const char* const kIconNames[] = {
    "arrdn", "arrup", "at",    "back",    "bag",    "bell",   "bellp",  "bot",   "bubble", "bug",
    "cal",   "cam",   "chart", "check",   "chv",    "clip",   "clock",  "close", "compose", "copy",
    "del",   "doc",   "dots",  "edit",    "fwd",    "gift",   "group",  "heart", "key",    "link",
    "lock",  "logout", "mic",  "music",   "mute",   "panel",  "pause",  "pin",   "play",   "plus",
    "react", "refresh", "reply", "scan",  "search", "send",   "sendf",  "smile", "spkoff", "star",
    "swap",  "team",  "tick",  "tick1",   "trash",  "user",   "vcirc",  "vol",   "vorra",  "wallet",
    "x",
};

}  // namespace

TEST(AssetsRead, ReactionOrderLeadsWithTheSixKeys) {
  // The input order is deliberately mixed. The known keys come first in their own fixed order,
  // heart before laugh although the file has them reversed; the others follow sorted by character
  // code, which puts Ä after z.
  const QList<Reaction> r = Assets::readReactions(
      utf8(R"({"zeta":{"svg":"z"},"laugh":{"svg":"l"},"Äpfel":{},"heart":{"svg":"h","c":"#f00"},"abc":{}})"));
  QStringList keys;
  for (const Reaction& x : r) keys << x.id;
  EXPECT_EQ(keys, (QStringList{"heart", "laugh", "abc", "zeta", "Äpfel"}));
  EXPECT_EQ(r[0].svg, u"h"_qs);
  EXPECT_EQ(r[0].color, QColor(255, 0, 0));
  // An entry with no fields is kept and gets an empty picture; it does not drop out of the list.
  EXPECT_EQ(r[2].svg, u""_qs);
}

TEST(AssetsRead, ReactionColours) {
  const QList<Reaction> r = Assets::readReactions(
      utf8(R"({"a":{"svg":"x"},"b":{"c":"blue"},"c":{"c":5},"d":{"c":"#0f0"}})"));
  ASSERT_EQ(r.size(), 4);
  EXPECT_EQ(r[0].color, QColor(0x6C, 0xB0, 0xFF));  // missing: the default hex
  // A colour that is a text but not a hex one, even a known colour name, gets the fallback. A
  // missing or non-text colour gets the default hex instead, so the two defaults must be kept
  // apart.
  EXPECT_EQ(r[1].color, Assets::fallbackReactionColor());
  EXPECT_EQ(r[2].color, QColor(0x6C, 0xB0, 0xFF));  // not a text: the default hex
  EXPECT_EQ(r[3].color, QColor(0, 255, 0));
  const QColor fb = Assets::fallbackReactionColor();
  // The tolerance is about half of one 8-bit step (1/255 is roughly 0.0039), so a fallback stored
  // in whole bytes still passes.
  EXPECT_NEAR(fb.redF(), 0.243, 0.002);
  EXPECT_NEAR(fb.greenF(), 0.557, 0.002);
  EXPECT_NEAR(fb.blueF(), 0.969, 0.002);
}

TEST(AssetsRead, ShapesOtherThanTheExpectedGiveEmptyTables) {
  // One entry of the wrong type empties the whole table, including the good entry beside it. The
  // same rule holds for icons and stickers below.
  EXPECT_TRUE(Assets::readReactions(utf8(R"({"a":{},"b":1})")).isEmpty());
  EXPECT_TRUE(Assets::readReactions(utf8("{}")).isEmpty());
  EXPECT_TRUE(Assets::readReactions(utf8("[]")).isEmpty());
  EXPECT_TRUE(Assets::readIcons(utf8(R"({"a":"<svg/>","b":1})")).isEmpty());
  EXPECT_TRUE(Assets::readIcons(utf8("{broken")).isEmpty());
  EXPECT_EQ(Assets::readIcons(utf8(R"({"a":"<svg/>"})")).value(u"a"_qs), u"<svg/>"_qs);
  EXPECT_TRUE(Assets::readStickers(utf8(R"([{"id":"a"},2])")).isEmpty());
  EXPECT_TRUE(Assets::readStickers(utf8(R"({"id":"a"})")).isEmpty());
  EXPECT_TRUE(Assets::readStickers(utf8("")).isEmpty());
}

TEST(AssetsRead, StickersKeepOrderAndBlankMissingTexts) {
  const QList<StickerDef> s = Assets::readStickers(utf8(R"([{"id":"b","svg":"<svg/>"},{"id":"a","l":"A","svg":7}])"));
  ASSERT_EQ(s.size(), 2);
  // File order is kept here, b before a, unlike the sorted reactions. Within an object a missing
  // field or one of the wrong type, such as the 7, becomes an empty text; only an item that is not
  // an object empties the list.
  EXPECT_EQ(s[0], (StickerDef{"b", "", "<svg/>"}));
  EXPECT_EQ(s[1], (StickerDef{"a", "A", ""}));
}

TEST(AssetsHex, HexString) {
  EXPECT_EQ(hexString(QColor(0x6C, 0xB0, 0xFF)), u"#6CB0FF"_qs);
  EXPECT_EQ(hexString(QColor(0x6C, 0xB0, 0xFF, 128)), u"#6CB0FF"_qs);
  // Half of 255 is 127.5, which rounds up to 128, hex 80. In the line above, the alpha of 128 is
  // dropped and leaves the six digits unchanged.
  EXPECT_EQ(hexString(QColor::fromRgbF(0.5f, 0, 1)), u"#8000FF"_qs);
  EXPECT_EQ(hexString(Qt::black), u"#000000"_qs);
  // Colours outside the ordinary range are kept to it.
  EXPECT_EQ(hexString(QColor::fromRgbF(1.5f, -0.2f, 0.5f)), u"#FF0080"_qs);
}

TEST(AssetsLoad, ReadsTheTablesOfADirectory) {
  QTemporaryDir dir;
  // ASSERT_TRUE returns from this lambda alone, so after a failed open the test would go on and
  // fail again at the checks on the tables.
  auto put = [&](const char* name, const char* text) {
    QFile f(dir.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  put("icons.json", R"({"dot":"<svg><circle cx=\"12\" cy=\"12\" r=\"4\" fill=\"currentColor\"/></svg>"})");
  put("stickers.json", "not json");
  // no reactions.json at all
  EXPECT_TRUE(Assets{}.iconSvg(u"dot"_qs, Qt::red).isEmpty());  // before reading: nothing
  const Assets a = Assets::read(dir.path());
  // The directory counts as loaded although one table is malformed and another is absent: each of
  // those is just empty, and the icons are still read.
  EXPECT_TRUE(a.loaded);
  EXPECT_EQ(a.icons.size(), 1);
  EXPECT_TRUE(a.stickers.isEmpty());
  EXPECT_TRUE(a.reactions.isEmpty());
  // The tint replaces currentColor with six hex digits, so the alpha of 100 does not reach the
  // picture.
  EXPECT_EQ(a.iconSvg(u"dot"_qs, QColor(0x6C, 0xB0, 0xFF, 100)),
            u"<svg><circle cx=\"12\" cy=\"12\" r=\"4\" fill=\"#6CB0FF\"/></svg>"_qs);
  EXPECT_TRUE(a.iconSvg(u"nope"_qs, Qt::red).isEmpty());
}

TEST(AssetsLoad, ShippedTablesHoldEveryPictureAndEachDraws) {
  const Assets& shipped = Assets::shipped();
  for (const char* name : kIconNames) {
    const QString svg = shipped.icons.value(QString::fromUtf8(name));
    ASSERT_FALSE(svg.isEmpty()) << name;
    // An icon without this word would still draw, but could not take the colour a screen asks for.
    EXPECT_TRUE(svg.contains(u"currentColor"_qs)) << name;
    auto doc = parseSvg(shipped.iconSvg(QString::fromUtf8(name), Qt::white));
    ASSERT_TRUE(doc) << name;
    EXPECT_EQ(doc->viewBox, QRectF(0, 0, 24, 24)) << name;
  }
  QStringList reactionKeys;
  for (const Reaction& r : shipped.reactions) reactionKeys << r.id;
  // The leading six are pinned with their order, while the four after them need only be present.
  EXPECT_EQ(reactionKeys.mid(0, 6), (QStringList{"heart", "fire", "ok", "eyes", "bolt", "laugh"}));
  for (const char* key : {"down", "clap", "party", "sad"}) EXPECT_TRUE(reactionKeys.contains(QString::fromUtf8(key)));
  EXPECT_GE(shipped.stickers.size(), 8);

  // Every picture parses and leaves ink on the canvas.
  auto inked = [](const QString& svg) {
    // Draws on a transparent 48x48 canvas and counts pixels with alpha above 100, so faint edge
    // pixels do not count. More than 20 of the 2304 must remain. A picture that does not parse
    // counts as having no ink.
    auto doc = parseSvg(svg);
    if (!doc) return false;
    QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    SVGDraw::draw(*doc, p, QRectF(0, 0, 48, 48));
    // The painter is ended before the pixels are read, so that all its drawing has reached the
    // image.
    p.end();
    int n = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) n += qAlpha(img.pixel(x, y)) > 100;
    return n > 20;
  };
  // Goes through the table itself and not the list of names, so icons missing from that list are
  // checked too. They are tinted white first, while stickers and reactions are drawn in their own
  // colours.
  for (auto it = shipped.icons.begin(); it != shipped.icons.end(); ++it)
    EXPECT_TRUE(inked(shipped.iconSvg(it.key(), Qt::white))) << it.key().toStdString();
  for (const StickerDef& s : shipped.stickers) EXPECT_TRUE(inked(s.svg)) << s.id.toStdString();
  for (const Reaction& r : shipped.reactions) EXPECT_TRUE(inked(r.svg)) << r.id.toStdString();
}
