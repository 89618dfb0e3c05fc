#include "ui/Font.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <mutex>

#ifdef KELVO_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#ifdef KELVO_LAZY_COLOUR_GLYPHS
#include <dlfcn.h>
#include <link.h>
#include <cstdlib>
#include <cstring>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unordered_map>
#endif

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

// The UI face's files, one per weight and slant (Weight order, upright then
// italic). Only some are registered at start: each registration parses the
// file and empties Qt's list of every face, which the next text then fills
// again, and most weights are never drawn at start, many never at all.
constexpr int kSlots = 18;
constexpr int slotOf(Weight w, bool italic) { return int(w) * 2 + (italic ? 1 : 0); }

// What the chat list and the screens around it draw with at start.
constexpr Weight kStartWeights[] = {Weight::Regular, Weight::Medium, Weight::Semibold, Weight::Bold, Weight::Heavy};
constexpr uint32_t startMask() {
  uint32_t m = 0;
  for (Weight w : kStartWeights) m |= 1u << slotOf(w, false);
  return m;
}
constexpr uint32_t kStartMask = startMask();

// The slot of a file named like "Inter-SemiBoldItalic"; -1 for another name.
int faceSlot(const QString& baseName) {
  static const char* const styles[] = {"ExtraLight", "Thin", "Light", "Regular", "Medium",
                                       "SemiBold",   "Bold", "ExtraBold", "Black"};
  const int dash = baseName.indexOf(u'-');
  if (dash < 0 || baseName.left(dash) != u"Inter") return -1;
  const QString style = baseName.mid(dash + 1);
  for (int w = 0; w < 9; ++w) {
    const QString upright = QString::fromLatin1(styles[w]);
    if (style == upright) return w * 2;
    // The upright regular is "Regular", its italic plain "Italic".
    const QString italic = w == int(Weight::Regular) ? QStringLiteral("Italic") : upright + QStringLiteral("Italic");
    if (style == italic) return w * 2 + 1;
  }
  return -1;
}

struct UiFaces {
  std::mutex mu;
  QString path[kSlots];  // under mu
  bool lazy = false;     // every slot has its file; only `added` are registered
  std::atomic<uint32_t> added{0};
};

UiFaces& uiFaces() {
  static UiFaces f;
  return f;
}

// Registers the UI face's file for `w` and `italic` if it is not yet.
void needFace(Weight w, bool italic) {
  UiFaces& f = uiFaces();
  const uint32_t bit = 1u << slotOf(w, italic);
  if (f.added.load(std::memory_order_acquire) & bit) return;
  std::lock_guard lock(f.mu);
  if (!f.lazy || (f.added.load(std::memory_order_relaxed) & bit)) return;
  addFile(f.path[slotOf(w, italic)], nullptr);
  f.added.fetch_or(bit, std::memory_order_release);
}

}  // namespace

namespace fonts {

QString install() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Resources may bundle the face; Debian's fonts-inter provides it otherwise.
    QFileInfoList files = QDir(QStringLiteral(":/fonts")).entryInfoList({"Inter*.otf", "Inter*.ttf"}, QDir::Files);
    if (files.isEmpty()) {
      for (const char* d : kFaceDirs)
        files += QDir(QString::fromLatin1(d)).entryInfoList({"Inter-*.otf", "Inter-*.ttf"}, QDir::Files);
    }
    QString ui;
    UiFaces& faces = uiFaces();
    {
      std::lock_guard lock(faces.mu);
      for (const QFileInfo& fi : files) {
        const int slot = faceSlot(fi.completeBaseName());
        if (slot >= 0 && faces.path[slot].isEmpty()) faces.path[slot] = fi.filePath();
      }
      const bool each = std::all_of(std::begin(faces.path), std::end(faces.path), [](const QString& p) { return !p.isEmpty(); });
      if (each) {
        // One file per weight and slant: the ones the first screens draw
        // with now, the others the first time a font asks for them.
        for (Weight w : kStartWeights) addFile(faces.path[slotOf(w, false)], &ui);
        faces.added = kStartMask;
        faces.lazy = true;
      } else {
        // Some other set of files: all of them, as Qt may match any.
        for (const QFileInfo& fi : files) addFile(fi.filePath(), &ui);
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

QString faceFile(Weight w, bool italic) {
  install();
  needFace(w, italic);
  UiFaces& f = uiFaces();
  std::lock_guard lock(f.mu);
  return f.lazy ? f.path[slotOf(w, italic)] : QString();
}

void settleFallbacks() {
  install();
  (void)QFontDatabase::families();
  for (Design d : {Design::Default, Design::Monospaced}) (void)QFontMetricsF(Font::system(17, Weight::Regular, d).qfont()).height();
}

void readSystemConfig() {
#ifdef KELVO_HAVE_FONTCONFIG
  // Loads the configuration and the system's font lists once per process;
  // later calls (Qt's among them) find them loaded.
  FcInit();
#endif
}

#ifndef KELVO_LAZY_COLOUR_GLYPHS
bool setLazyColourGlyphs(bool) { return false; }
ColourGlyphLoads colourGlyphLoads() { return {}; }
#endif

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
  if (design != Design::Monospaced) needFace(weight, italic);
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

#ifdef KELVO_LAZY_COLOUR_GLYPHS
// Qt turns its glyph cache off for colour bitmap faces (the emoji face), so
// whenever shaping asks an emoji's advance, or line breaking its bearing, Qt
// loads the glyph again, and FreeType decodes the glyph's PNG picture for Qt
// to read nothing but its metrics: about 0.2 ms an emoji in every new layout.
// Qt's glyph loads come through here: a colour bitmap glyph is loaded with
// its metrics alone (the same numbers, read from the strike's own table),
// and its picture is decoded when Qt goes on to render that glyph.
namespace ui {
namespace {

// KELVO_LAZY_COLOUR_GLYPHS=0 starts with Qt's own path (to compare pictures).
std::atomic<bool> lazyOn{[] {
  const char* v = std::getenv("KELVO_LAZY_COLOUR_GLYPHS");
  return !v || std::strcmp(v, "0") != 0;
}()};
std::atomic<long> lazyLoads{0}, decodedLoads{0};

using LoadFn = FT_Error (*)(FT_Face, FT_UInt, FT_Int32);
using RenderFn = FT_Error (*)(FT_GlyphSlot, FT_Render_Mode);

LoadFn realLoad() {
  static const auto f = reinterpret_cast<LoadFn>(dlsym(RTLD_NEXT, "FT_Load_Glyph"));
  return f;
}
RenderFn realRender() {
  static const auto f = reinterpret_cast<RenderFn>(dlsym(RTLD_NEXT, "FT_Render_Glyph"));
  return f;
}

// A slot holding metrics only, and what to load into it before rendering.
struct Pending {
  FT_Face face;
  FT_UInt glyph;
  FT_Int32 flags;
};
// Never destroyed: a glyph may still be loaded while the process exits.
struct PendingSlots {
  std::mutex mu;
  std::unordered_map<FT_GlyphSlot, Pending> map;  // under mu
};
PendingSlots& pendingSlots() {
  static auto* p = new PendingSlots;
  return *p;
}
std::atomic<int> pendingCount{0};

// Only Qt's font engine is known to render such a slot before reading its
// picture; another library in the process (a platform theme's) may read the
// picture straight from the slot, so its loads are left alone. The caller is
// told by its return address lying in Qt Gui's code (dladdr per call would
// cost more than it saves).
struct CodeRange {
  uintptr_t lo = 0, hi = 0;
};
CodeRange qtGuiCode() {
  void* h = dlopen("libQt6Gui.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return {};
  void* sym = dlsym(h, "_Z14qt_defaultDpiYv");  // qt_defaultDpiY()
  dlclose(h);
  if (!sym) return {};
  struct Search {
    uintptr_t at;
    CodeRange found;
  } search{reinterpret_cast<uintptr_t>(sym), {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
          const uintptr_t lo = info->dlpi_addr + ph.p_vaddr, hi = lo + ph.p_memsz;
          if (s->at >= lo && s->at < hi) {
            s->found = {lo, hi};
            return 1;
          }
        }
        return 0;
      },
      &search);
  return search.found;
}

bool fromQtGui(const void* ret) {
  static const CodeRange code = qtGuiCode();
  const auto a = reinterpret_cast<uintptr_t>(ret);
  return a >= code.lo && a < code.hi;
}

void forget(FT_GlyphSlot slot) {
  if (pendingCount.load(std::memory_order_acquire) == 0) return;
  PendingSlots& p = pendingSlots();
  std::lock_guard lock(p.mu);
  if (p.map.erase(slot)) pendingCount.fetch_sub(1);
}

bool takePending(FT_GlyphSlot slot, Pending* out) {
  if (pendingCount.load(std::memory_order_acquire) == 0) return false;
  PendingSlots& p = pendingSlots();
  std::lock_guard lock(p.mu);
  auto it = p.map.find(slot);
  if (it == p.map.end()) return false;
  *out = it->second;
  p.map.erase(it);
  pendingCount.fetch_sub(1);
  return true;
}

}  // namespace

namespace fonts {
bool setLazyColourGlyphs(bool on) { return lazyOn.exchange(on); }
ColourGlyphLoads colourGlyphLoads() { return {lazyLoads.load(), decodedLoads.load()}; }
}  // namespace fonts

}  // namespace ui

extern "C" FT_Error FT_Load_Glyph(FT_Face face, FT_UInt glyph, FT_Int32 flags) {
  using namespace ui;
  const LoadFn load = realLoad();
  if (!face) return load(face, glyph, flags);
  forget(face->glyph);
  const bool lazy = lazyOn.load(std::memory_order_relaxed) && (flags & FT_LOAD_COLOR) &&
                    !(flags & (FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | FT_LOAD_BITMAP_METRICS_ONLY)) && FT_HAS_COLOR(face) &&
                    !FT_IS_SCALABLE(face) && fromQtGui(__builtin_return_address(0));
  if (!lazy) return load(face, glyph, flags);
  if (load(face, glyph, flags | FT_LOAD_BITMAP_METRICS_ONLY) != 0) return load(face, glyph, flags);
  {
    PendingSlots& p = pendingSlots();
    std::lock_guard lock(p.mu);
    if (p.map.insert_or_assign(face->glyph, Pending{face, glyph, flags}).second) pendingCount.fetch_add(1);
  }
  lazyLoads.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

extern "C" FT_Error FT_Render_Glyph(FT_GlyphSlot slot, FT_Render_Mode mode) {
  using namespace ui;
  Pending p;
  if (slot && takePending(slot, &p) && p.face == slot->face && !slot->bitmap.buffer) {
    decodedLoads.fetch_add(1, std::memory_order_relaxed);
    if (FT_Error err = realLoad()(p.face, p.glyph, p.flags)) return err;
  }
  return realRender()(slot, mode);
}
#endif
