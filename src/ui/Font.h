#pragma once
// The system font: the pinned UI typeface at a size in points (a point is a
// logical pixel), a weight and a design. Colour emoji come from the emoji
// font whatever the face.
#include <QFont>
#include <QString>

namespace ui {

enum class Weight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };
enum class Design { Default, Monospaced, Rounded, Serif };

struct Font {
  double size = 17;
  Weight weight = Weight::Regular;
  Design design = Design::Default;
  bool italic = false;
  bool monoDigits = false;  // tabular figures, so counters do not jitter

  static Font system(double size, Weight w = Weight::Regular, Design d = Design::Default) {
    return Font{size, w, d};
  }
  Font bold() const { return with(Weight::Bold); }
  Font with(Weight w) const {
    Font f = *this;
    f.weight = w;
    return f;
  }
  Font italicised() const {
    Font f = *this;
    f.italic = true;
    return f;
  }
  Font monospacedDigit() const {
    Font f = *this;
    f.monoDigits = true;
    return f;
  }
  Font scaled(double k) const {
    Font f = *this;
    f.size *= k;
    return f;
  }

  // The Qt font: `size` points become `size` pixels at scale 1.
  QFont qfont(double letterSpacing = 0) const;
  QString describe() const;

  friend bool operator==(const Font&, const Font&) = default;
};

const char* weightName(Weight w);

namespace fonts {
// Registers the pinned faces (the UI face, the monospaced face and the
// colour emoji face) once per process. Safe to call repeatedly; returns the
// family used for the UI text.
QString install();
// The family the default design draws with.
QString uiFamily();
// The UI face's file for a weight and slant, registered by now (a font of a
// weight the first screens do not use registers its file when first made);
// empty where the face came as some other set of files, all registered.
QString faceFile(Weight w, bool italic);
// Fills what Qt's font database shares between threads before the first
// text needs it: the list of every face (emptied by each face added) and the
// fallback families of the UI and monospaced faces. Font engines and glyph
// caches are per thread, so this lays nothing out: it is for a thread beside
// the start-up, whose work the first frame then finds done.
void settleFallbacks();
// Reads the system's font configuration and its font lists (fontconfig's
// set-up, ~10 ms), which Qt's font database reads when first used. Needs no
// application object, so a thread started first thing in main can run it
// while the application connects to the display; the fonts are registered
// after it is done. Does nothing where Qt does not use fontconfig.
void readSystemConfig();
// The colour emoji family.
QString emojiFamily();
// Whether Qt's metric-only glyph loads of colour bitmap faces skip decoding
// the glyph's picture (see Font.cpp). On by default; off gives Qt's own path,
// for comparing the two. Returns the previous setting.
bool setLazyColourGlyphs(bool on);
// How many colour glyph pictures were decoded because Qt drew them after a
// metric-only load, and how many metric-only loads skipped the decoding.
struct ColourGlyphLoads {
  long lazy = 0, decoded = 0;
};
ColourGlyphLoads colourGlyphLoads();
}  // namespace fonts

}  // namespace ui
