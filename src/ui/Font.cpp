#include "ui/Font.h"

#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <mutex>

Q_GUI_EXPORT int qt_defaultDpiY();

namespace ui {

namespace {

// Where Debian's font packages put the faces we pin. Registering the files
// ourselves keeps measurements the same whatever else fontconfig knows.
const char* const kFaceDirs[] = {
    "/usr/share/fonts/opentype/inter",
    "/usr/share/fonts/truetype/inter",
};
const char* const kEmojiFiles[] = {
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
};
const char* const kMonoFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
};

struct Families {
  QString ui = QStringLiteral("Inter");
  QString mono = QStringLiteral("DejaVu Sans Mono");
  QString emoji = QStringLiteral("Noto Color Emoji");
};

Families& families() {
  static Families f;
  return f;
}

void addFile(const QString& path, QString* family) {
  int id = QFontDatabase::addApplicationFont(path);
  if (id < 0) return;
  auto fams = QFontDatabase::applicationFontFamilies(id);
  if (family && !fams.isEmpty() && family->isEmpty()) *family = fams.first();
}

}  // namespace

namespace fonts {

QString install() {
  static std::once_flag once;
  std::call_once(once, [] {
    QString ui;
    // Resources may bundle the face; Debian's fonts-inter provides it otherwise.
    for (const QString& dir : {QStringLiteral(":/fonts")}) {
      for (const QFileInfo& fi : QDir(dir).entryInfoList({"Inter*.otf", "Inter*.ttf"}, QDir::Files)) addFile(fi.filePath(), &ui);
    }
    if (ui.isEmpty()) {
      for (const char* d : kFaceDirs) {
        for (const QFileInfo& fi : QDir(QString::fromLatin1(d)).entryInfoList({"Inter-*.otf", "Inter-*.ttf"}, QDir::Files))
          addFile(fi.filePath(), &ui);
      }
    }
    QString emoji, mono;
    for (const char* f : kEmojiFiles) addFile(QString::fromLatin1(f), &emoji);
    for (const char* f : kMonoFiles) addFile(QString::fromLatin1(f), &mono);
    // Without Inter the layer still works, on a face every machine here has.
    families().ui = ui.isEmpty() ? QStringLiteral("Noto Sans") : ui;
    if (!mono.isEmpty()) families().mono = mono;
    if (!emoji.isEmpty()) families().emoji = emoji;
  });
  return families().ui;
}

QString uiFamily() { return install(); }

QString emojiFamily() {
  install();
  return families().emoji;
}

}  // namespace fonts

const char* weightName(Weight w) {
  static const char* const names[] = {"ultralight", "thin", "light", "regular", "medium",
                                      "semibold", "bold", "heavy", "black"};
  return names[int(w)];
}

QFont Font::qfont(double letterSpacing) const {
  fonts::install();
  static const QFont::Weight qw[] = {QFont::ExtraLight, QFont::Thin, QFont::Light,  QFont::Normal, QFont::Medium,
                                     QFont::DemiBold,   QFont::Bold, QFont::ExtraBold, QFont::Black};
  // Fonts are resolved at the default DPI; this point size gives `size`
  // pixels there, fractions included.
  static const double ptPerPx = 72.0 / qt_defaultDpiY();
  QFont f;
  const Families& fam = families();
  f.setFamilies({design == Design::Monospaced ? fam.mono : fam.ui, fam.emoji});
  f.setPointSizeF(std::max(0.5, size) * ptPerPx);
  f.setWeight(qw[int(weight)]);
  f.setItalic(italic);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(true);
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  // monoDigits is applied by the text layout (equal digit advances).
  return f;
}

QString Font::describe() const {
  QString s = QString::number(size) + ' ' + weightName(weight);
  if (design == Design::Monospaced) s += " mono";
  if (italic) s += " italic";
  if (monoDigits) s += " tnum";
  return s;
}

}  // namespace ui
