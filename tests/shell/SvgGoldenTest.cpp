// Pictures compared with committed renderings, and the contact sheet of every
// icon, sticker and reaction for a person to look over.
//
// KELVO_UPDATE_GOLDEN=1 rewrites the committed PNGs (after a deliberate change
// to the renderer or the pictures); the contact sheet is written on every run
// to the build directory, or to KELVO_CONTACT_SHEET when set.
#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QImage>

#include "SvgTestPrint.h"
#include "shell/Assets.h"
#include "shell/SvgDraw.h"

using namespace shell;

namespace {

// The picture is a square of points × scale pixels, and the painter is scaled to match, so drawing
// is done in points: 24 points at scale 2 give 48×48 pixels.
QImage renderAt(const QString& svg, double points, double scale) {
  QImage img(int(points * scale), int(points * scale), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds arbitrary memory, so the places the picture leaves free would differ from
  // run to run without this.
  img.fill(Qt::transparent);
  if (auto doc = SVGStore::doc(svg)) {
    QPainter p(&img);
    p.scale(scale, scale);
    SVGDraw::draw(*doc, p, QRectF(0, 0, points, points));
  }
  return img;
}

// Differences a renderer update or another rasteriser version may bring
// (anti-aliasing of edges) pass; a changed or moved shape does not.
::testing::AssertionResult closeTo(const QImage& got, const QImage& want) {
  // Checked before the loop, which reads both pictures at coordinates taken from the first.
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "size differs";
  // Both are brought to one format without premultiplied alpha, so that channel values of a fresh
  // rendering and of a loaded PNG mean the same.
  const QImage a = got.convertToFormat(QImage::Format_ARGB32);
  const QImage b = want.convertToFormat(QImage::Format_ARGB32);
  qint64 bad = 0, total = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // The worst channel counts, not the sum: differences of 10, 0, 30 and 0 give 30, which is
      // below the limit for a clear difference.
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      total += d;
      if (d > 40) ++bad;
    }
  const double pixels = double(a.width()) * a.height();
  // Two limits for two kinds of change. At 48×48 there are 2304 pixels and 0.5 % is 11.52, so the
  // twelfth clearly different pixel fails. A whole picture off by 3 has no such pixel, but its
  // mean of 3 fails.
  if (bad > pixels * 0.005 || total / pixels > 2.0)
    return ::testing::AssertionFailure() << bad << " pixels differ clearly, mean difference " << total / pixels;
  return ::testing::AssertionSuccess();
}

// A failed ASSERT returns from this function and not from the test that called it, so the
// remaining pictures are still compared. When updating, the picture is written and nothing is
// compared.
void checkGolden(const QString& name, const QImage& img) {
  const QString path = QStringLiteral(KELVO_GOLDEN_DIR) + u'/' + name + u".png"_qs;
  if (qEnvironmentVariableIntValue("KELVO_UPDATE_GOLDEN") == 1) {
    // QImage::save does not create directories.
    QDir().mkpath(QStringLiteral(KELVO_GOLDEN_DIR));
    ASSERT_TRUE(img.save(path)) << path.toStdString();
    return;
  }
  const QImage want(path);
  // QImage is null for a file that cannot be read as well as for one that is absent.
  ASSERT_FALSE(want.isNull()) << "missing " << path.toStdString() << " (run with KELVO_UPDATE_GOLDEN=1)";
  EXPECT_TRUE(closeTo(img, want)) << name.toStdString();
}

class Golden : public ::testing::Test {};

}  // namespace

TEST_F(Golden, IconsStickerAndReaction) {
  for (const char* name : {"back", "search", "sendf", "gift", "play", "bubble", "lock", "tick"})
    checkGolden(u"icon-"_qs + QString::fromUtf8(name),
                renderAt(Assets::shipped().iconSvg(QString::fromUtf8(name), QColor(0x6C, 0xB0, 0xFF)), 24, 2));
  // Stops the test before the first element of an empty list is taken; the reactions are guarded
  // in the same way.
  ASSERT_FALSE(Assets::shipped().stickers.isEmpty());
  // The file name carries the id of the first entry, so putting another sticker first asks for
  // another PNG.
  checkGolden(u"sticker-"_qs + Assets::shipped().stickers[0].id, renderAt(Assets::shipped().stickers[0].svg, 64, 2));
  ASSERT_FALSE(Assets::shipped().reactions.isEmpty());
  checkGolden(u"reaction-"_qs + Assets::shipped().reactions[0].id, renderAt(Assets::shipped().reactions[0].svg, 32, 2));
}

TEST_F(Golden, GradientsAndArcs) {
  // The renderer's own features that the shipped pictures barely use.
  const QString svg = QStringLiteral(
      "<svg viewBox=\"0 0 48 48\">"
      "<defs><linearGradient id=\"l\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"#68A9FF\"/>"
      "<stop offset=\"1\" stop-color=\"#2A62D8\"/></linearGradient>"
      "<radialGradient id=\"r\" cx=\"30%\" cy=\"30%\" r=\"70%\"><stop offset=\"0\" stop-color=\"#FFF\"/>"
      "<stop offset=\"1\" stop-color=\"#FF9F0A\" stop-opacity=\"0.6\"/></radialGradient></defs>"
      "<rect x=\"2\" y=\"2\" width=\"20\" height=\"20\" rx=\"6\" fill=\"url(#l)\"/>"
      "<circle cx=\"36\" cy=\"12\" r=\"10\" fill=\"url(#r)\"/>"
      "<path d=\"M4 40 a8 8 0 1 1 16 0 a8 4 30 0 1 -16 0z\" fill=\"none\" stroke=\"#F0475A\" stroke-width=\"2\"/>"
      "<g transform=\"rotate(45 36 36)\" opacity=\"0.7\"><rect x=\"28\" y=\"28\" width=\"16\" height=\"16\" fill=\"#30B0C7\"/>"
      "<rect x=\"32\" y=\"32\" width=\"8\" height=\"8\" fill=\"#FFF\"/></g></svg>");
  // Drawn at the size of its viewBox, one unit to one point, which gives 96×96 pixels.
  checkGolden(u"features"_qs, renderAt(svg, 48, 2));
}

TEST_F(Golden, ContactSheet) {
  // Icons in white on the app's dark background, then the stickers and the
  // reactions, each with its name under it.
  const int scale = 2;
  const int iconCell = 56, stickerCell = 88, cols = 8;
  // Sorted by name, so the order on the sheet does not depend on the order in which keys() lists
  // them.
  const QList<QString> iconNames = [] {
    QList<QString> k = Assets::shipped().icons.keys();
    std::sort(k.begin(), k.end());
    return k;
  }();
  // Division rounded up: 9 entries in 8 columns give (9 + 7) / 8 = 2 rows, and none give 0.
  const int iconRows = int((iconNames.size() + cols - 1) / cols);
  const int stickerRows = int((Assets::shipped().stickers.size() + cols - 1) / cols);
  const int reactionRows = int((Assets::shipped().reactions.size() + cols - 1) / cols);
  const int width = cols * stickerCell;
  // Has to add up to what the headings and the steps of y below use: 24 for each of the three
  // headings and one box height for each row.
  const int height = 24 + iconRows * iconCell + 24 + stickerRows * stickerCell + 24 + reactionRows * stickerCell;

  QImage sheet(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(0x0B, 0x0B, 0x0D));
  QPainter p(&sheet);
  p.scale(scale, scale);
  QFont font;
  font.setPixelSize(9);
  p.setFont(font);
  // Both lambdas below read y by reference. A heading moves it on by itself; cell() does not, so
  // each section adds its own height after its loop.
  int y = 0;
  auto heading = [&](const QString& t) {
    p.setPen(QColor(0x8E, 0x8E, 0x93));
    p.drawText(QRectF(6, y, width, 24), Qt::AlignVCenter, t);
    y += 24;
  };
  auto cell = [&](int i, int size, int box, const QString& svg, const QString& label) {
    // Columns are width / cols = 88 wide for every kind, and box sets the row height alone. Icon 9
    // with a box of 56 falls in column 1, row 1: x is 88, top is y + 56, and its 24 point frame
    // starts at 88 + 32 = 120.
    const int x = (i % cols) * (width / cols), top = y + (i / cols) * box;
    const QRectF frame(x + (width / cols - size) / 2.0, top + 4, size, size);
    p.setPen(QColor(0x2A, 0x2C, 0x33));
    // Moved out by half a point, so that the one point line lies around the picture and not over
    // its edge.
    p.drawRect(frame.adjusted(-0.5, -0.5, 0.5, 0.5));
    // A picture that gives no document leaves an empty outline with its name, so it can be spotted
    // on the sheet.
    if (auto doc = SVGStore::doc(svg)) SVGDraw::draw(*doc, p, frame);
    p.setPen(QColor(0xE6, 0xE8, 0xEE));
    // The label ends 4 + size + 2 + 14 below the top of the cell: 44 of 56 for icons, 84 of 88 for
    // the others. Larger pictures need larger cells.
    p.drawText(QRectF(x, frame.bottom() + 2, width / cols, 14), Qt::AlignHCenter | Qt::AlignTop, label);
  };

  heading(QStringLiteral("icons (%1), 24 pt").arg(iconNames.size()));
  for (int i = 0; i < iconNames.size(); ++i) cell(i, 24, iconCell, Assets::shipped().iconSvg(iconNames[i], Qt::white), iconNames[i]);
  y += iconRows * iconCell;
  heading(QStringLiteral("stickers (%1), 64 pt").arg(Assets::shipped().stickers.size()));
  for (int i = 0; i < Assets::shipped().stickers.size(); ++i) {
    const StickerDef& s = Assets::shipped().stickers[i];
    cell(i, 64, stickerCell, s.svg, s.id + u" · "_qs + s.label);
  }
  y += stickerRows * stickerCell;
  heading(QStringLiteral("reactions (%1), 64 pt, in table order").arg(Assets::shipped().reactions.size()));
  for (int i = 0; i < Assets::shipped().reactions.size(); ++i) {
    const Reaction& r = Assets::shipped().reactions[i];
    cell(i, 64, stickerCell, r.svg, r.id + u" "_qs + hexString(r.color));
  }
  // Painting is finished before the sheet is written to disk.
  p.end();

  QString out = qEnvironmentVariable("KELVO_CONTACT_SHEET");
  // Covers a variable that is set to nothing as well as one that is not set.
  if (out.isEmpty()) out = QDir::current().filePath(QStringLiteral("svg-contact-sheet.png"));
  ASSERT_TRUE(sheet.save(out)) << out.toStdString();
  std::printf("contact sheet: %s\n", qPrintable(QDir(out).absolutePath()));
}
