// Text: runs laid out with QTextLayout in the pinned font, wrapped to the
// proposed width, limited to a number of lines (and to the proposed height)
// with a trailing ellipsis, scaled down to a minimum factor before
// truncating. Measured layouts are cached by (text, formats, font, width),
// those not used lately dropped first.
//
// Layouts are made, measured and let go on the main thread only. Frames are
// painted on a thread of the pool (Frame.h), which draws the glyph runs the
// main thread took from the placed layout, never the layout itself: a
// QTextLayout drawn on a thread looks up that thread's font engines and keeps
// them, and a pool thread's engines and FreeType faces close when the pool
// ends the thread, while the main thread goes on using the layout.
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QHash>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>

#include "ui/Frame.h"
#include "ui/Impl.h"
#include "ui/State.h"

namespace ui {

QString TextDesc::plain() const {
  QString s;
  for (const auto& r : runs) s += r.text;
  return s;
}

namespace {

const QChar kEllipsis(0x2026);

struct Block;
struct Trim;

struct Resolved {
  QString text;  // line feeds turned into line separators
  Font font;
  double kerning = 0;
  int lineLimit = 0;
  double lineSpacing = 0;
  HGuide align = HGuide::Leading;
  double minScale = 1;
  std::vector<QTextLayout::FormatRange> formats;
  QString key;  // everything above that changes metrics or glyph colours
  size_t keyHash = 0;  // of key, hashed once rather than at every look-up
  unsigned gen = 0;  // of the node when resolved
  // The block the node was last placed with, its ink made, and the trim
  // for the width placed at (TextElem::arrange): what painting draws.
  std::shared_ptr<const Block> placed;
  Proposal placedWith;
  double placedWidth = 0;
  QPen pen;  // the text's own fill, as placed
  std::shared_ptr<const Trim> trim;  // none when the text has no backgrounds or lines
};

// The glyphs of a block's lines, taken from its layout on the main thread.
// A line is cut into pieces at the edges of its styled ranges; a piece has
// its colour (Qt::NoBrush: the text's own fill) and its glyph runs.
struct Ink {
  struct Piece {
    double x0 = 0, x1 = 0;  // where it lies along the line
    QBrush colour;
    std::vector<QGlyphRun> runs;
  };
  struct Line {
    double width = 0;  // natural width, for the alignment
    std::vector<Piece> pieces;
  };
  std::vector<Line> lines;
};

// What QTextLine::draw paints besides the glyphs, for one node: the
// backgrounds of styled runs, each drawn before the glyphs of its piece, and
// the underlines and strike-outs drawn after the line's glyphs. Recorded
// from Qt's own drawing on the main thread, with the lines where the node
// places them (Qt rounds these to whole pixels).
struct Trim {
  struct Op {
    QRectF fill;  // a fill of `brush`, or else a line drawn with `pen`
    QBrush brush;
    QLineF line;
    QPen pen;
  };
  struct Line {
    std::vector<std::vector<Op>> under;  // per piece
    std::vector<Op> over;
  };
  std::vector<Line> lines;
};

struct Block {
  std::unique_ptr<QTextLayout> layout;  // empty for a narrowest-size answer (see narrowest())
  Size size;
  double first = 0, last = 0;  // baselines
  bool truncated = false;
  // A word was wider than the line and the layout broke it where no break
  // belongs (set only for texts that may scale down).
  bool brokeWord = false;
  int lines = 0;
  double scale = 1;
  QString shown;
  // Made on the main thread when a node is placed with this block (inkFor()),
  // kept while the block lives; read by the paint thread.
  mutable std::unique_ptr<const Ink> ink;
  mutable bool trimmed = false;  // has backgrounds, underlines or strike-outs
};
using BlockPtr = std::shared_ptr<const Block>;

QTextCharFormat runFormat(const TextRun& r, const Font& base, double kerning) {
  QTextCharFormat f;
  if (r.font || r.weight || r.italic) {
    Font rf = r.font.value_or(base);
    if (r.weight) rf.weight = *r.weight;
    if (r.italic) rf.italic = *r.italic;
    f.setFont(rf.qfont(kerning), QTextCharFormat::FontPropertiesAll);
  }
  if (r.fill.isSet()) f.setForeground(r.fill.brush(QRectF()));
  if (r.background.isValid()) f.setBackground(r.background);
  if (r.underline) f.setFontUnderline(true);
  if (r.strike) f.setFontStrikeOut(true);
  if (!r.link.isEmpty()) f.setAnchorHref(r.link);
  return f;
}

// Characters such as ❤ (U+2764) exist in the UI face as plain text
// symbols; followed by the emoji selector U+FE0F, or joined into a sequence
// (U+200D) or a keycap (U+20E3), they ask for the colour picture. Font
// fallback picks the first face that has the character, so such clusters
// are pointed at the emoji face explicitly.
void emojiPresentation(const QString& text, std::vector<QTextLayout::FormatRange>& fmts) {
  auto marks = [](QChar c) { return c.unicode() == 0xFE0F || c.unicode() == 0x200D || c.unicode() == 0x20E3; };
  if (std::none_of(text.begin(), text.end(), marks)) return;
  static const QString family = fonts::emojiFamily();
  if (family.isEmpty()) return;
  QTextCharFormat f;
  f.setFontFamilies(QStringList{family});
  QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, text);
  int start = 0;
  for (int end = bf.toNextBoundary(); end > 0; start = end, end = bf.toNextBoundary()) {
    bool emoji = false;
    for (int i = start; i < end && !emoji; ++i) emoji = marks(text[i]);
    if (emoji) fmts.push_back({start, end - start, f});
  }
}

// Names, captions and previews come from other people, and a text may be
// anything. Embedding and override controls (and isolates, which only hold
// when balanced) are dropped, so no run reorders the text around it: the
// letters keep their own directions and nothing more. Control
// characters show as spaces, and so do line breaks where only one line
// shows; elsewhere a line feed or a line or paragraph separator breaks the
// line.
bool isBidiControl(char32_t u) { return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069); }

// A space that groups the digits of a number ("1 425", "12 000 000"): a
// digit before it and three after it, then no fourth.
bool groupsDigits(const QString& s, qsizetype i) {
  auto digit = [&s](qsizetype j) { return j >= 0 && j < s.size() && s[j] >= u'0' && s[j] <= u'9'; };
  return s[i] == u' ' && digit(i - 1) && digit(i + 1) && digit(i + 2) && digit(i + 3) && !digit(i + 4);
}

// The laid-out text as the text it came from: its line breaks and the
// spaces of its numbers as they were written.
QString asWritten(const QString& laid) {
  QString s = QString(laid).replace(QChar::LineSeparator, QChar('\n'));
  for (qsizetype i = 0; i < s.size(); ++i)
    if (s[i] == QChar(0x00A0)) {
      s[i] = u' ';
      if (!groupsDigits(s, i)) s[i] = QChar(0x00A0);
    }
  return s;
}

QString laidOut(const QString& in, bool oneLine) {
  const QChar brk = oneLine ? QChar(u' ') : QChar(QChar::LineSeparator);
  QString t;
  bool changed = false;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char16_t u = in[i].unicode();
    // A number keeps to one line: its groups are held together as by a
    // no-break space (the texts themselves keep plain ones).
    if (groupsDigits(in, i)) {
      if (!changed) t = in.left(i), changed = true;
      t += QChar(0x00A0);
      continue;
    }
    if (u == u'\n' || u == 0x2028 || u == 0x2029) {
      if (!changed) t = in.left(i), changed = true;
      t += brk;
      continue;
    }
    const bool control = (u < 0x20 && !(u == u'\t' && !oneLine)) || (u >= 0x7F && u < 0xA0);
    if (control || isBidiControl(u)) {
      if (!changed) t = in.left(i), changed = true;
      if (control) t += QChar(u' ');
      continue;
    }
    if (changed) t += in[i];
  }
  if (!changed) t = in;
  return t;
}

// The key of a resolved text is compared, never shown: numbers go in as
// their bits and strings with their lengths, which is exact and costs a
// few characters each (formatting numbers as text cost most of resolving
// a text).
void keyBits(QString& k, quint64 v) {
  for (int i = 0; i < 4; ++i, v >>= 16) k += QChar(char16_t(v & 0xFFFF));
}
void keyNum(QString& k, double v) { keyBits(k, std::bit_cast<quint64>(v)); }
void keyStr(QString& k, const QString& s) {
  keyBits(k, quint64(s.size()));
  k += s;
}
void keyFont(QString& k, const Font& f) {
  keyNum(k, f.size);
  k += QChar(char16_t(int(f.weight) | int(f.design) << 4 | int(f.italic) << 8 | int(f.monoDigits) << 9));
}
void keyColour(QString& k, const QColor& c) {
  // What the old colour names told apart: the 8-bit channels, or none.
  keyBits(k, c.isValid() ? quint64(c.rgba()) : quint64(1) << 40);
}

// The advance each digit of a face has, and the widest: tabular figures
// pad every digit to the widest. The same few faces ask again and again,
// so the advances are kept per face and tracking (per thread: a frame may
// resolve a text it paints unplaced).
const std::array<double, 11>& digitAdvances(const Font& rf, double kerning) {
  thread_local QHash<QString, std::array<double, 11>> known;
  QString k;
  keyFont(k, rf);
  keyNum(k, kerning);
  auto it = known.find(k);
  if (it != known.end()) return *it;
  QFontMetricsF fm(rf.qfont(kerning));
  std::array<double, 11> adv{};
  for (int d = 0; d < 10; ++d) adv[10] = std::max(adv[10], adv[d] = fm.horizontalAdvance(QChar('0' + d)));
  if (known.size() > 256) known.clear();
  return *known.insert(k, adv);
}

Resolved resolve(const TextDesc& s, const Env& env) {
  Resolved r;
  r.font = s.font.value_or(env.font);
  if (s.weight) r.font.weight = *s.weight;
  if (s.italic) r.font.italic = *s.italic;
  if (s.monoDigits) r.font.monoDigits = true;
  r.kerning = s.kerning;
  r.lineLimit = s.lineLimit.value_or(env.lineLimit);
  r.lineSpacing = s.lineSpacing.value_or(env.lineSpacing);
  r.align = s.align.value_or(env.textAlign);
  r.minScale = s.minScale.value_or(env.minScale);
  QString& key = r.key;
  qsizetype length = 0;
  for (const auto& run : s.runs) length += run.text.size();
  key.reserve(32 + 2 * length);
  keyFont(key, r.font);
  keyNum(key, r.kerning);
  keyNum(key, r.lineSpacing);
  int at = 0;
  std::vector<int> lengths;  // of each run as laid out
  lengths.reserve(s.runs.size());
  for (const auto& run : s.runs) {
    QString t = laidOut(run.text, r.lineLimit == 1);
    lengths.push_back(int(t.size()));
    r.text += t;
    bool styled = run.font || run.weight || run.italic || run.fill.isSet() || run.background.isValid() || run.underline ||
                  run.strike || !run.link.isEmpty();
    if (styled && !t.isEmpty()) {
      r.formats.push_back({at, int(t.size()), runFormat(run, r.font, r.kerning)});
      key += QChar('[');
      keyBits(key, quint64(quint32(at)) | quint64(quint32(t.size())) << 32);
      if (run.font) keyFont(key, *run.font);
      else key += QChar('-');
      key += QChar(char16_t((run.weight ? int(*run.weight) + 1 : 0) | (run.italic ? int(*run.italic) + 1 : 0) << 4 |
                            (int(run.underline) * 2 + int(run.strike)) << 6));
      if (run.fill.isColor()) keyColour(key, run.fill.color());
      else keyStr(key, run.fill.describe());
      keyColour(key, run.background);
      keyStr(key, run.link);
    }
    at += int(t.size());
  }
  if (r.font.monoDigits) {
    // Tabular figures without OpenType feature selection: every digit gets
    // the advance of the widest digit of its run's face (the difference as
    // spacing after it), so counters do not shift as their digits change.
    int start = 0;
    for (const auto& run : s.runs) {
      Font rf = run.font.value_or(r.font);
      if (run.weight) rf.weight = *run.weight;
      if (run.italic) rf.italic = *run.italic;
      const std::array<double, 11>& adv = digitAdvances(rf, r.kerning);
      const double widest = adv[10];
      const int end = start + lengths[size_t(&run - s.runs.data())];
      for (int i = start; i < end; ++i) {
        const QChar ch = r.text[i];
        if (ch < QChar('0') || ch > QChar('9')) continue;
        const double pad = widest - adv[ch.unicode() - '0'];
        if (pad < 0.01) continue;
        QTextCharFormat f;  // spacing only, so the run's own weight or colour stays
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(r.kerning + pad);
        r.formats.push_back({i, 1, f});
      }
      start = end;
    }
  }
  emojiPresentation(r.text, r.formats);
  key += QChar('|');
  key += r.text;
  r.keyHash = qHash(key);
  return r;
}

// Makes the lines of L (between its beginLayout and endLayout), each lw
// wide, handing each to `place`. Qt breaks a word wider than the line by
// measuring all that is left of the word for each line it makes: the lines
// of a word of 20 000 letters took seconds. A line that starts inside such
// a word, with more of it left than any line holds, is broken anywhere
// instead, which puts the same graphemes on it, and in time that goes with
// the line. (A word's last lines, and texts with no such word, are broken
// as they always were.)
void makeLines(QTextLayout& L, double lw, const std::function<void(QTextLine&)>& place) {
  const QString& t = L.text();
  // More characters than a line can hold: four times a guess at how many
  // of a face's narrow letters (half its average width) fill one.
  const double fill = lw / std::max(0.5, QFontMetricsF(L.font()).averageCharWidth() / 2) + 8;
  const qsizetype many = qsizetype(std::min(4 * fill, 1e9));
  std::vector<qsizetype> breaks;  // where lines may break, when some word is that long
  if (t.size() > many) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Line, t);
    for (qsizetype at = f.toNextBoundary(); at > 0; at = f.toNextBoundary()) breaks.push_back(at);
    bool longWord = false;
    for (std::size_t i = 0; i < breaks.size() && !longWord; ++i) longWord = breaks[i] - (i ? breaks[i - 1] : 0) > many;
    if (!longWord) breaks.clear();
  }
  QTextOption opt = L.textOption();
  const QTextOption::WrapMode usual = opt.wrapMode();
  qsizetype from = 0;
  for (;;) {
    if (!breaks.empty()) {
      const auto next = std::upper_bound(breaks.begin(), breaks.end(), from);
      const bool inLongWord = next != breaks.end() && *next - from > many;
      const QTextOption::WrapMode mode = inLongWord ? QTextOption::WrapAnywhere : usual;
      if (mode != opt.wrapMode()) {
        opt.setWrapMode(mode);
        L.setTextOption(opt);
      }
    }
    QTextLine line = L.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(lw);
    from = line.textStart() + line.textLength();
    place(line);
  }
  if (opt.wrapMode() != usual) {
    opt.setWrapMode(usual);
    L.setTextOption(opt);
  }
}

// Lays out `text` at width w; returns the layout with lines positioned.
std::unique_ptr<QTextLayout> lay(const QString& text, const QFont& font, const std::vector<QTextLayout::FormatRange>& fmts,
                                 double w, double spacing, int* lines, double* height, double* width) {
  auto L = std::make_unique<QTextLayout>(text, font);
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  opt.setUseDesignMetrics(true);
  // The direction Qt would take from the text's first strong letter, taken
  // once: left to Qt it looks again for every line and every position it
  // measures, all through a text with none (emoji, digits).
  opt.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  L->setTextOption(opt);
  if (!fmts.empty()) L->setFormats(QList<QTextLayout::FormatRange>(fmts.begin(), fmts.end()));
  L->setCacheEnabled(true);
  L->beginLayout();
  double y = 0, maxW = 0;
  int n = 0;
  const double lw = std::isfinite(w) ? std::max(0.0, w) : 1e7;
  makeLines(*L, lw, [&](QTextLine& line) {
    if (n) y += spacing;
    line.setPosition(QPointF(0, y));
    y += line.height();
    maxW = std::max(maxW, line.naturalTextWidth());
    ++n;
  });
  L->endLayout();
  *lines = n;
  *height = y;
  *width = maxW;
  return L;
}

std::vector<QTextLayout::FormatRange> clipFormats(const std::vector<QTextLayout::FormatRange>& f, int len) {
  std::vector<QTextLayout::FormatRange> out;
  for (auto r : f) {
    if (r.start >= len) continue;
    // A run that reaches the cut also colours the ellipsis after it.
    if (r.start + r.length >= len - 1) r.length = len - r.start;
    out.push_back(r);
  }
  return out;
}

// Whether a line of L begins where the text offers no line break: the
// layout fell back to breaking a word that is wider than the line.
bool breaksInsideAWord(const QTextLayout& L, int lines) {
  const QString& t = L.text();
  QTextBoundaryFinder f(QTextBoundaryFinder::Line, t);
  for (int i = 1; i < lines; ++i) {
    const int pos = L.lineAt(i).textStart();
    if (pos <= 0 || pos >= t.size()) continue;
    if (t[pos - 1] == QChar::LineSeparator) continue;
    f.setPosition(pos);
    if (!f.isAtBoundary()) return true;
  }
  return false;
}

// Lays out no more of `text` than its first `limit` lines at width w can
// show, and cuts `text` and `fmts` to what was laid out. Qt breaks a word
// wider than the line by measuring all that is left of the word for each
// line it makes, so a name of 20 000 letters without a space, laid out
// whole at a narrow width, took seconds; a line limit shows only its start.
// Laid out is a start of the text, in whole graphemes, that runs onto a
// line past the limit: the lines within the limit break as they do in the
// whole text (each ends where its own text stops fitting). A start that
// fits within the limit (letters narrower than guessed, or of no width)
// gives way to a longer one, up to the whole text.
//
// Without a width such a text has lines kWidest long (build()): wider than
// the window on most screens, so its natural width is known without shaping
// all of it (a line of that length still takes milliseconds to shape).
constexpr double kWidest = 2048;

std::unique_ptr<QTextLayout> layStart(QString& text, const QFont& font, std::vector<QTextLayout::FormatRange>& fmts,
                                      double w, double spacing, int limit, int* lines, double* height, double* width) {
  w = std::max(0.0, w);
  // A first guess at how many characters fill the lines: the narrow
  // letters of a face are about half as wide as its average one.
  const double room = w * limit;
  qsizetype want = qsizetype(std::min(room / std::max(0.5, QFontMetricsF(font).averageCharWidth() / 2), 1e9)) + 8;
  while (want < text.size() * 3 / 4) {
    // The grapheme that reaches `want` ends the start. Breaks between
    // graphemes depend on what comes before them only, so a finder over a
    // little more of the text finds the same ones (a grapheme longer than
    // that little asks for a longer start).
    const qsizetype seen = std::min(text.size(), want + 64);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.constData(), seen);
    graphemes.setPosition(want);
    const qsizetype end = graphemes.isAtBoundary() ? want : graphemes.toNextBoundary();
    if (end <= 0 || end >= seen) {
      want *= 2;
      continue;
    }
    const QString start = text.left(end);
    std::vector<QTextLayout::FormatRange> cut;
    for (auto f : fmts) {
      if (f.start >= end) continue;
      f.length = std::min<int>(f.length, int(end) - f.start);
      cut.push_back(f);
    }
    auto L = lay(start, font, cut, w, spacing, lines, height, width);
    if (*lines > limit) {
      text = start;
      fmts = std::move(cut);
      return L;
    }
    // It fits: the next guess goes by how wide these letters came out.
    double used = 0;
    for (int i = 0; i < *lines; ++i) used += L->lineAt(i).naturalTextWidth();
    want = std::max(want * 2, qsizetype(std::min(double(end) * room / std::max(used, 1.0) * 1.25, 1e9)) + 8);
  }
  return lay(text, font, fmts, w, spacing, lines, height, width);
}

BlockPtr build(const Resolved& r, double scale, double w, double maxH) {
  auto b = std::make_shared<Block>();
  b->scale = scale;
  const QFont font = r.font.scaled(scale).qfont(r.kerning * scale);
  std::vector<QTextLayout::FormatRange> fmts = r.formats;
  if (scale != 1)
    for (auto& f : fmts)
      if (f.format.hasProperty(QTextFormat::FontPointSize)) f.format.setFontPointSize(f.format.fontPointSize() * scale);
  int n = 0;
  double h = 0, mw = 0;
  // What is laid out: the whole text, or with a line limit the start of it
  // that fills the lines (and then some).
  QString text = r.text;
  if (r.lineLimit > 0 && !std::isfinite(w)) w = kWidest;
  auto L = r.lineLimit > 0 ? layStart(text, font, fmts, w, r.lineSpacing, r.lineLimit, &n, &h, &mw)
                           : lay(text, font, fmts, w, r.lineSpacing, &n, &h, &mw);
  // How many lines may show: the line limit, and what fits the offered height.
  int allowed = r.lineLimit > 0 ? r.lineLimit : n;
  if (std::isfinite(maxH)) {
    int fit = 0;
    for (int i = 0; i < n; ++i) {
      QTextLine line = L->lineAt(i);
      if (line.y() + line.height() <= maxH + 0.5) fit = i + 1;
    }
    allowed = std::min(allowed, std::max(1, fit));
  }
  QString shown = text;
  if (n > allowed) {
    b->truncated = true;
    // Keep the lines before the last allowed one; end that one in an
    // ellipsis that fits the width.
    QTextLine last = L->lineAt(allowed - 1);
    const int start = last.textStart(), lineEnd = start + last.textLength();
    const double ell = QFontMetricsF(font).horizontalAdvance(kEllipsis);
    const double room = (std::isfinite(w) ? w : 1e7) - ell;
    QTextLayout tail(text.mid(start), font);
    QTextOption o;
    o.setWrapMode(QTextOption::NoWrap);
    o.setUseDesignMetrics(true);
    tail.setTextOption(o);
    std::vector<QTextLayout::FormatRange> tf;
    for (auto f : fmts) {
      int s0 = std::max(f.start, start), e0 = f.start + f.length;
      if (e0 <= s0) continue;
      f.start = s0 - start;
      f.length = e0 - s0;
      tf.push_back(f);
    }
    if (!tf.empty()) tail.setFormats(QList<QTextLayout::FormatRange>(tf.begin(), tf.end()));
    tail.beginLayout();
    QTextLine tl = tail.createLine();
    tl.setLineWidth(1e7);
    tail.endLayout();
    // A tail with right-to-left letters has no one x where its text ends.
    const bool rtl = std::any_of(text.begin() + start, text.end(), [](QChar ch) {
      const auto d = ch.direction();
      return d == QChar::DirR || d == QChar::DirAL;
    });
    if (!rtl) {
      int cut = tl.xToCursor(std::max(0.0, room), QTextLine::CursorBetweenCharacters);
      while (cut > 0 && tl.cursorToX(cut) > room + 0.01) cut = tail.previousCursorPosition(cut);
      for (int attempt = 0; attempt < 8; ++attempt) {
        int end = start + cut;
        while (end > start && text[end - 1].isSpace()) --end;
        shown = text.left(end) + kEllipsis;
        auto f2 = clipFormats(fmts, int(shown.size()));
        L = lay(shown, font, f2, w, r.lineSpacing, &n, &h, &mw);
        if (n <= allowed || cut == 0) break;
        cut = tail.previousCursorPosition(cut);
      }
    }
    if (rtl || n > allowed) {
      // Measuring by x fails where the tail runs right to left or mixes
      // directions: find the longest start of the text, in graphemes, that
      // fits the allowed lines with its ellipsis.
      std::vector<int> ends{start};
      QTextBoundaryFinder gb(QTextBoundaryFinder::Grapheme, text);
      gb.setPosition(start);
      for (qsizetype e = gb.toNextBoundary(); e > 0; e = gb.toNextBoundary()) ends.push_back(int(e));
      auto fits = [&](int end, std::unique_ptr<QTextLayout>* out) {
        while (end > 0 && text[end - 1].isSpace()) --end;
        QString s2 = text.left(end) + kEllipsis;
        int n2 = 0;
        double h2 = 0, w2 = 0;
        auto L2 = lay(s2, font, clipFormats(fmts, int(s2.size())), w, r.lineSpacing, &n2, &h2, &w2);
        if (n2 > allowed) return false;
        if (out) *out = std::move(L2), n = n2, h = h2, mw = w2, shown = s2;
        return true;
      };
      // A longer start takes as many lines or more. The longest that fits
      // ends about where the last allowed line ends: the search goes out
      // from there in steps that double, then halves the last step, so it
      // takes layouts by how far the answer lies from there (a grapheme or
      // two for the ellipsis), not by how long the text is.
      size_t lo = 0, hi = ends.size();  // ends[lo] fits (when found), ends[hi] does not
      const size_t near = size_t(std::upper_bound(ends.begin(), ends.end(), lineEnd) - ends.begin()) - 1;
      bool found = fits(ends[near], nullptr);
      if (found) {
        lo = near;
        for (size_t step = 1; lo + step < hi; step *= 2) {
          if (!fits(ends[lo + step], nullptr)) {
            hi = lo + step;
            break;
          }
          lo += step;
        }
      } else {
        hi = near;
        for (size_t step = 1; !found; step *= 2) {
          lo = hi > step ? hi - step : 0;
          found = fits(ends[lo], nullptr);
          if (!found && lo == 0) break;
          if (!found) hi = lo;
        }
      }
      if (found) {
        while (hi - lo > 1) {
          const size_t mid = (lo + hi) / 2;
          (fits(ends[mid], nullptr) ? lo : hi) = mid;
        }
        fits(ends[lo], &L);
      }
    }
    if (n > allowed) {
      // Not even the ellipsis fits after the kept lines: show them and no more.
      n = allowed;
      const QTextLine cap = L->lineAt(n - 1);
      h = cap.y() + cap.height();
      mw = 0;
      for (int i = 0; i < n; ++i) mw = std::max(mw, L->lineAt(i).naturalTextWidth());
    }
  }
  if (r.minScale < 1 && n > 1) b->brokeWord = breaksInsideAWord(*L, n);
  b->layout = std::move(L);
  b->lines = n;
  b->size = {std::ceil(mw * 64) / 64, h};
  if (n > 0) {
    QTextLine f = b->layout->lineAt(0), l = b->layout->lineAt(n - 1);
    b->first = f.y() + f.ascent();
    b->last = l.y() + l.ascent();
  }
  b->shown = shown;
  return b;
}

// Off: Text nodes draw their ink. On: they draw their placed layout itself
// with QTextLine::draw, as Qt draws it (setTextDrawsLayouts()).
bool g_drawLayouts = false;

double alignK(HGuide a) { return a == HGuide::Leading ? 0 : a == HGuide::Center ? 0.5 : 1; }

// Where a line starts in a box `width` wide, aligned by k, rounded down to
// Qt's 1/64 of a point as QTextLine::draw rounds it.
double lineX(double width, double natural, double k) { return std::trunc((width - natural) * k * 64) / 64; }

bool hasTrim(const QTextCharFormat& f) {
  return f.hasProperty(QTextFormat::BackgroundBrush) || f.hasProperty(QTextFormat::TextUnderlineStyle) ||
         f.hasProperty(QTextFormat::FontUnderline) || f.hasProperty(QTextFormat::FontStrikeOut) ||
         f.hasProperty(QTextFormat::FontOverline);
}

// The ink of a block with a layout (main thread; see Ink).
const Ink& inkFor(const Block& b) {
  if (b.ink) return *b.ink;
  auto ink = std::make_unique<Ink>();
  const QTextLayout& L = *b.layout;
  const QList<QTextLayout::FormatRange> fmts = L.formats();
  for (int i = 0; i < b.lines; ++i) {
    const QTextLine line = L.lineAt(i);
    Ink::Line& out = ink->lines.emplace_back();
    out.width = line.naturalTextWidth();
    const int from = line.textStart(), to = from + line.textLength();
    std::vector<int> cuts{from, to};
    for (const auto& f : fmts)
      for (int at : {f.start, f.start + f.length})
        if (at > from && at < to) cuts.push_back(at);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
      const int a = cuts[c], e = cuts[c + 1];
      Ink::Piece& piece = out.pieces.emplace_back();
      piece.x0 = line.cursorToX(a);
      piece.x1 = line.cursorToX(e);
      // The ranges over the piece merge in their order, the last colour wins.
      for (const auto& f : fmts)
        if (f.start <= a && f.start + f.length >= e && f.format.hasProperty(QTextFormat::ForegroundBrush))
          piece.colour = f.format.foreground();
      for (QGlyphRun& run : line.glyphRuns(a, e - a)) {
        // Lines under and through the text come with the trim.
        run.setUnderline(false);
        run.setStrikeOut(false);
        run.setOverline(false);
        piece.runs.push_back(std::move(run));
      }
    }
  }
  for (const auto& f : fmts) b.trimmed = b.trimmed || hasTrim(f.format);
  b.ink = std::move(ink);
  return *b.ink;
}

// A paint device that keeps what QTextLine::draw paints besides glyphs.
class TrimEngine final : public QPaintEngine {
 public:
  TrimEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  std::vector<Trim::Op>* ops = nullptr;

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState& s) override {
    if (s.state() & DirtyPen) pen_ = s.pen();
    if (s.state() & DirtyBrush) brush_ = s.brush();
  }
  void drawTextItem(const QPointF&, const QTextItem&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawRects(const QRect* r, int n) override {
    for (int i = 0; i < n; ++i) add({QRectF(r[i]), brush_, {}, {}});
  }
  void drawRects(const QRectF* r, int n) override {
    for (int i = 0; i < n; ++i) add({r[i], brush_, {}, {}});
  }
  void drawLines(const QLine* l, int n) override {
    for (int i = 0; i < n; ++i) add({{}, {}, QLineF(l[i]), pen_});
  }
  void drawLines(const QLineF* l, int n) override {
    for (int i = 0; i < n; ++i) add({{}, {}, l[i], pen_});
  }

 private:
  void add(Trim::Op op) {
    if (ops) ops->push_back(std::move(op));
  }
  QPen pen_;
  QBrush brush_;
};

class TrimDevice final : public QPaintDevice {
 public:
  QPaintEngine* paintEngine() const override { return &engine; }
  mutable TrimEngine engine;

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
      case PdmHeight:
        return 1 << 20;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
      default:
        return QPaintDevice::metric(m);
    }
  }
};

// The trim of a block placed in a box `width` wide and drawn with `pen`
// (main thread; see Trim).
std::shared_ptr<const Trim> trimFor(const Block& b, double width, double k, const QPen& pen) {
  if (!b.trimmed) return nullptr;
  const Ink& ink = inkFor(b);
  auto trim = std::make_shared<Trim>();
  TrimDevice dev;
  QPainter p(&dev);
  p.setPen(pen);
  std::vector<Trim::Op> ops;
  dev.engine.ops = &ops;
  for (int i = 0; i < b.lines; ++i) {
    const QTextLine line = b.layout->lineAt(i);
    const Ink::Line& il = ink.lines[std::size_t(i)];
    const double x = lineX(width, il.width, k);
    ops.clear();
    line.draw(&p, QPointF(x, 0));
    Trim::Line& out = trim->lines.emplace_back();
    out.under.resize(il.pieces.size());
    for (Trim::Op& op : ops) {
      if (!op.fill.isValid() || il.pieces.empty()) {
        out.over.push_back(std::move(op));
        continue;
      }
      // A background goes with the piece it lies under.
      const double mid = op.fill.center().x() - x;
      std::size_t at = 0;
      while (at + 1 < il.pieces.size() && std::max(il.pieces[at].x0, il.pieces[at].x1) <= mid) ++at;
      out.under[at].push_back(std::move(op));
    }
  }
  return trim;
}

void drawOps(QPainter& p, const std::vector<Trim::Op>& ops) {
  for (const Trim::Op& op : ops) {
    if (op.fill.isValid()) {
      p.fillRect(op.fill, op.brush);
    } else {
      p.setPen(op.pen);
      p.drawLine(op.line);
    }
  }
}

// Glyphs larger than the paint engine caches (64 device pixels) are filled
// as outlines each time they are drawn, the whole run as one path. A run of
// them in one plain colour is drawn once into a raster and laid over what
// is under it from then on: one fill per pixel either way, so the same
// pixels (a large title, in every frame that shows it).
void drawRun(QPainter& p, QPointF at, const QGlyphRun& run) {
  const QRawFont font = run.rawFont();
  // (the engine's own test, to the same rounding; colour glyphs, the
  // emoji, it caches at any size)
  const double size = font.pixelSize();
  const bool cached = size * size * std::abs(p.deviceTransform().determinant()) <= 64.0 * 64.0 ||
                      font.familyName().contains(QLatin1String("Emoji"));
  const QBrush& brush = p.pen().brush();
  if (cached || brush.style() != Qt::SolidPattern || run.underline() || run.overline() || run.strikeOut() ||
      !keepRasters()) {
    p.drawGlyphRun(at, run);
    return;
  }
  const QList<quint32> glyphs = run.glyphIndexes();
  const QList<QPointF> places = run.positions();
  QString key = QStringLiteral("glyphs:%1:%2:%3:%4:%5:%6:%7:")
                    .arg(font.familyName(), font.styleName())
                    .arg(font.pixelSize(), 0, 'g', 17)
                    .arg(font.weight())
                    .arg(int(font.style()))
                    .arg(int(font.hintingPreference()))
                    .arg(brush.color().rgba64(), 0, 16);
  // The glyphs and their places, byte for byte.
  auto bytes = [&key](const void* data, qsizetype n) { key += QString::fromLatin1(static_cast<const char*>(data), n); };
  bytes(glyphs.constData(), glyphs.size() * qsizetype(sizeof(quint32)));
  bytes(places.constData(), places.size() * qsizetype(sizeof(QPointF)));
  bytes(&at, sizeof(at));
  const int flags = int(run.flags());
  bytes(&flags, sizeof(flags));
  // Where the outlines reach (a run's own rectangle follows the advances,
  // which tight tracking pulls inside the last glyph's outline).
  QRectF reach;
  for (qsizetype i = 0; i < glyphs.size() && i < places.size(); ++i)
    reach |= font.boundingRect(glyphs[i]).translated(places[i]);
  reach = reach.translated(at).adjusted(-2, -2, 2, 2);
  const QPen pen = p.pen();
  drawOver(p, key, reach, [&](QPainter& rp) {
    rp.setPen(pen);
    rp.drawGlyphRun(at, run);
  });
}

// Draws a block's ink, its lines aligned by k (0 leading, 1 trailing) in a
// box `width` wide, with the painter's pen as the text's own fill.
void drawInk(QPainter& p, const Ink& ink, const Trim* trim, double width, double k) {
  const QPen own = p.pen();
  for (std::size_t i = 0; i < ink.lines.size(); ++i) {
    const Ink::Line& line = ink.lines[i];
    const QPointF at(lineX(width, line.width, k), 0);
    for (std::size_t j = 0; j < line.pieces.size(); ++j) {
      const Ink::Piece& piece = line.pieces[j];
      if (trim) drawOps(p, trim->lines[i].under[j]);
      p.setPen(piece.colour.style() == Qt::NoBrush ? own : QPen(piece.colour, 0));
      for (const QGlyphRun& run : piece.runs) drawRun(p, at, run);
    }
    if (trim) drawOps(p, trim->lines[i].over);
    p.setPen(own);
  }
}

struct CacheKey {
  QString text;  // the resolved key: font, formats and text
  size_t textHash;  // qHash(text)
  double w, h, minScale;
  int lines;
  bool operator==(const CacheKey& o) const {
    return w == o.w && h == o.h && lines == o.lines && minScale == o.minScale && textHash == o.textHash && text == o.text;
  }
};
size_t qHash(const CacheKey& k, size_t seed = 0) { return qHashMulti(seed, k.textHash, k.w, k.h, k.lines, k.minScale); }

// The same text, font and formats as `wide`, broken into short lines. The
// glyphs are shaped for the whole text whatever the line width, so a
// grapheme measures the same on a short line as on the long one; but finding
// a position's x walks the line from its start, which on one long line made
// measuring every grapheme quadratic in the text's length.
std::unique_ptr<QTextLayout> shortLines(const QTextLayout& wide) {
  auto L = std::make_unique<QTextLayout>(wide.text(), wide.font());
  L->setTextOption(wide.textOption());
  L->setFormats(wide.formats());
  L->setCacheEnabled(true);
  // About a hundred characters a line: walking one stays cheap, and there
  // are not so many lines that making them costs more than measuring.
  const double lw = 50 * std::max(1.0, QFontMetricsF(wide.font()).averageCharWidth());
  L->beginLayout();
  makeLines(*L, lw, [](QTextLine&) {});
  L->endLayout();
  return L;
}

// One line per grapheme (what wrapping at width 0 gives): as wide as the
// widest grapheme, as tall as that many lines. Whitespace hangs at line ends.
BlockPtr narrowest(const Resolved& r, const BlockPtr& wide) {
  auto b = std::make_shared<Block>();
  const QTextLayout& W = *wide->layout;
  const std::unique_ptr<QTextLayout> S = shortLines(W);
  const QString& t = W.text();
  double maxW = 0;
  int lines = 0;
  int s = 0;  // the short line being walked; each lies within one line of W
  for (int i = 0; i < W.lineCount(); ++i) {
    QTextLine line = W.lineAt(i);
    int pos = line.textStart(), end = line.textStart() + line.textLength();
    bool any = false;
    while (pos < end) {
      int next = W.nextCursorPosition(pos);
      if (next <= pos) break;
      bool space = true;
      for (int k = pos; k < next; ++k) space = space && (t[k].isSpace() || t[k] == QChar::LineSeparator);
      if (!space) {
        while (s + 1 < S->lineCount() && S->lineAt(s + 1).textStart() <= pos) ++s;
        const QTextLine part = S->lineAt(s);
        maxW = std::max(maxW, part.cursorToX(next) - part.cursorToX(pos));
        ++lines;
        any = true;
      }
      pos = next;
    }
    if (!any) ++lines;  // an empty line still takes its height
  }
  const double lh = wide->lines ? wide->layout->lineAt(0).height() : 0;
  const double asc = wide->lines ? wide->layout->lineAt(0).ascent() : 0;
  b->lines = lines;
  b->size = {std::ceil(maxW * 64) / 64, lines * lh + std::max(0, lines - 1) * r.lineSpacing};
  b->first = asc;
  b->last = (lines - 1) * (lh + r.lineSpacing) + asc;
  b->shown = wide->shown;
  return b;
}

class TextCache {
 public:
  BlockPtr get(const Resolved& r, double w, double maxH) {
    CacheKey key{r.key, r.keyHash, std::isfinite(w) ? w : -1, std::isfinite(maxH) ? maxH : -1, r.minScale, r.lineLimit};
    if (BlockPtr b = find(key)) return b;
    if (w <= 0 && r.lineLimit == 0 && !std::isfinite(maxH) && r.minScale >= 1) {
      // Stacks ask every child for its narrowest size to learn how flexible
      // it is. Laid out for real that is one line per character, so it is
      // derived from the single-line layout instead.
      BlockPtr b = narrowest(r, get(r, inf, inf));
      put(key, b);
      return b;
    }
    if (std::isfinite(maxH)) {
      // A height the text fits in anyway changes nothing either, nor does
      // any height to a text of one line at most: it shows its one line.
      BlockPtr free = get(r, w, inf);
      if (free->size.h <= maxH + 0.5 || r.lineLimit == 1) {
        put(key, free);
        return free;
      }
    }
    if (std::isfinite(w) && w > 0) {
      // A width the text already fits on its unwrapped lines changes
      // nothing: share that layout, when there is one, instead of shaping
      // the text again. The text is not laid out unwrapped just to learn
      // that: laid out at the width, its lines are the same where it fits,
      // and the unwrapped layout would be wasted where it does not.
      BlockPtr wide = find({r.key, r.keyHash, -1, key.h, r.minScale, r.lineLimit});
      if (wide && !wide->truncated && wide->layout && w >= wide->size.w) {
        put(key, wide);
        return wide;
      }
    }
    BlockPtr b = build(r, 1, w, maxH);
    // Cut short, or a word wider than the line: broken inside by the layout,
    // or still too wide where it cannot be broken.
    auto misfit = [w](const BlockPtr& x) {
      return x->truncated || x->brokeWord || (std::isfinite(w) && w > 0 && x->size.w > w + 0.5);
    };
    if (r.minScale < 1 && misfit(b)) {
      // The largest scale, down to the minimum, at which everything fits.
      double lo = r.minScale, hi = 1;
      BlockPtr best = build(r, lo, w, maxH);
      if (!misfit(best)) {
        for (int i = 0; i < 7; ++i) {
          double mid = (lo + hi) / 2;
          BlockPtr m = build(r, mid, w, maxH);
          if (misfit(m))
            hi = mid;
          else
            lo = mid, best = m;
        }
      }
      b = best;
    }
    put(key, b);
    return b;
  }
  void clear() {
    young_.clear();
    old_.clear();
  }
  // What was used since the last call stays (in the young generation, where
  // a use moves it); the rest goes.
  void age() {
    old_ = std::move(young_);
    young_.clear();
  }

 private:
  // Two generations instead of one map emptied when full: a scroll past
  // thousands of texts would otherwise drop the screen's own layouts too, and
  // the next frame shape all of them again. A text used since the last turn
  // stays; the bound is the same 6,000 layouts.
  static constexpr qsizetype kGeneration = 3000;
  BlockPtr find(const CacheKey& key) {
    if (auto it = young_.constFind(key); it != young_.constEnd()) return *it;
    auto it = old_.constFind(key);
    if (it == old_.constEnd()) return nullptr;
    BlockPtr b = *it;
    put(key, b);
    return b;
  }
  void put(const CacheKey& key, BlockPtr b) {
    if (young_.size() >= kGeneration) {
      old_ = std::move(young_);
      young_.clear();
    }
    young_.insert(key, std::move(b));
  }
  QHash<CacheKey, BlockPtr> young_, old_;
};

TextCache& cache() {
  // Never destroyed: a process may end with its application still there (the
  // benchmark programs keep theirs), and layouts freed at exit would release
  // font faces after Qt's font storage has gone. An application that goes
  // first takes its fonts with it, so the layouts go at the start of its
  // teardown, while the fonts are still there.
  static TextCache* c = [] {
    auto* made = new TextCache;
    if (QCoreApplication::instance()) qAddPostRoutine([] { cache().clear(); });
    return made;
  }();
  return *c;
}

class TextElem final : public Elem {
 public:
  explicit TextElem(TextDesc s) : desc(std::move(s)) {}
  const char* name() const override { return "Text"; }
  bool sameAs(const Elem& o) const override { return static_cast<const TextElem&>(o).desc == desc; }
  QString text() const override { return desc.plain(); }
  unsigned flags() const override { return TextBaseline; }

  BlockPtr block(Node& n, Proposal p) const {
    auto res = std::static_pointer_cast<Resolved>(n.extra);
    if (!res || res->gen != n.gen) {
      res = std::make_shared<Resolved>(resolve(desc, *n.env));
      res->gen = n.gen;
      n.extra = res;
    }
    return cache().get(*res, p.w.value_or(inf), p.h.value_or(inf));
  }
  Size measure(Node& n, Proposal p) const override { return block(n, p)->size; }
  QRectF paintBounds(const Node& n) const override { return QRectF(-3, -3, n.size.w + 6, n.size.h + 6); }
  double guide(Node& n, VGuide g, Size s, Proposal p) const override {
    if (g == VGuide::FirstBaseline) return block(n, p)->first;
    if (g == VGuide::LastBaseline) return block(n, p)->last;
    return defaultGuide(g, s.h);
  }
  // Placing happens on the main thread: the block placed with, its ink and
  // trim are made here, for the painting to draw.
  void arrange(Node& n, Size, Proposal p) const override {
    BlockPtr b = block(n, p);
    auto res = std::static_pointer_cast<Resolved>(n.extra);
    if (!b->layout) b = ::ui::build(*res, 1, 0, inf);  // placed at width 0: rare
    inkFor(*b);
    res->pen = textPen(n);
    res->trim = trimFor(*b, n.size.w, alignK(res->align), res->pen);
    res->placed = std::move(b);
    res->placedWith = p;
    res->placedWidth = n.size.w;
  }
  // The pen of the text's own fill (runs may have their own colours).
  QPen textPen(const Node& n) const {
    const Style& fill = desc.fill.isSet() ? desc.fill : n.env->foreground;
    return QPen(fill.brush(QRectF(0, 0, n.size.w, n.size.h)), 0);
  }
  void paint(Node& n, PaintCtx& c) const override {
    const Style& fill = desc.fill.isSet() ? desc.fill : n.env->foreground;
    if (fill.invisible() && desc.runs.size() < 2) return;
    const QPen pen = textPen(n);
    c.p.setPen(pen);
    auto res = std::static_pointer_cast<Resolved>(n.extra);
    if (res && res->gen == n.gen && res->placed && res->placedWith == n.placedWith && res->placedWidth == n.size.w &&
        (!res->trim || res->pen == pen)) {
      if (g_drawLayouts) {
        for (int i = 0; i < res->placed->lines; ++i) {
          QTextLine line = res->placed->layout->lineAt(i);
          line.draw(&c.p, QPointF((n.size.w - line.naturalTextWidth()) * alignK(res->align), 0));
        }
        return;
      }
      drawInk(c.p, *res->placed->ink, res->trim.get(), n.size.w, alignK(res->align));
      return;
    }
    // Not placed as it paints now (changed since, and not placed again):
    // laid out here for this frame alone, and let go before the frame ends,
    // on the thread that made it.
    const Resolved here = resolve(desc, *n.env);
    TextCache own;
    BlockPtr b = own.get(here, n.placedWith.w.value_or(inf), n.placedWith.h.value_or(inf));
    if (!b->layout) b = ::ui::build(here, 1, 0, inf);
    const double k = alignK(here.align);
    drawInk(c.p, inkFor(*b), trimFor(*b, n.size.w, k, pen).get(), n.size.w, k);
  }
  void describe(const Node& n, QString& out) const override {
    auto res = std::static_pointer_cast<Resolved>(n.extra);
    out += " \"" + desc.plain() + '"';
    if (res) {
      out += ' ' + res->font.describe();
      if (res->kerning) out += " kern=" + fmtNum(res->kerning);
      if (res->lineLimit) out += " lines<=" + QString::number(res->lineLimit);
    }
    const Style& fill = desc.fill.isSet() ? desc.fill : n.env->foreground;
    out += ' ' + fill.describe();
    if (n.placed && res) {
      BlockPtr b = cache().get(*res, n.placedWith.w.value_or(inf), n.placedWith.h.value_or(inf));
      if (b->truncated) out += " shown=\"" + asWritten(b->shown) + '"';
      if (b->lines > 1) out += " lines=" + QString::number(b->lines);
      if (b->scale != 1) out += " scale=" + fmtNum(b->scale);
    }
  }
  TextDesc desc;
};

}  // namespace

// The link of the run under a point of a Text node (its own coordinates).
QString linkAt(const Node& n, QPointF local) {
  auto* t = dynamic_cast<const TextElem*>(n.elem.get());
  if (!t || !n.placed || !n.extra) return {};
  bool any = false;
  for (auto& r : t->desc.runs) any = any || !r.link.isEmpty();
  if (!any) return {};
  auto res = std::static_pointer_cast<Resolved>(n.extra);
  BlockPtr b = cache().get(*res, n.placedWith.w.value_or(inf), n.placedWith.h.value_or(inf));
  if (!b->layout) return {};
  const double k = res->align == HGuide::Leading ? 0 : res->align == HGuide::Center ? 0.5 : 1;
  for (int i = 0; i < b->lines; ++i) {
    QTextLine line = b->layout->lineAt(i);
    if (local.y() < line.y() || local.y() >= line.y() + line.height()) continue;
    double dx = (n.size.w - line.naturalTextWidth()) * k;
    double x = local.x() - dx;
    if (x < 0 || x > line.naturalTextWidth()) return {};
    int pos = line.xToCursor(x, QTextLine::CursorOnCharacter);
    int at = 0;
    for (auto& r : t->desc.runs) {
      if (pos >= at && pos < at + r.text.size()) return r.link;
      at += int(r.text.size());
    }
    return {};
  }
  return {};
}

// Forgets every laid-out text, so the next layout shapes afresh (for tests
// that compare two ways of shaping the same text).
void dropTextLayouts() { cache().clear(); }

void lay::ageTextLayouts() { cache().age(); }

// Text nodes draw the layouts they were placed with themselves, as Qt draws
// them, instead of the glyph runs taken from them: for tests that compare
// the two pictures. Sound only while frames are painted on the main thread
// (PaintOn::Caller; see the top of this file).
void setTextDrawsLayouts(bool on) { g_drawLayouts = on; }

// The text a node shows after truncation (for the harness).
QString shownText(const Node& n) {
  auto* t = dynamic_cast<const TextElem*>(n.elem.get());
  if (!t || !n.placed || !n.extra) return {};
  auto res = std::static_pointer_cast<Resolved>(n.extra);
  BlockPtr b = cache().get(*res, n.placedWith.w.value_or(inf), n.placedWith.h.value_or(inf));
  return asWritten(b->shown);
}

Txt::Txt(TextDesc s) : View(std::make_shared<TextElem>(s)), s_(std::move(s)) {}

Txt Text(const QString& s) {
  TextDesc desc;
  TextRun run;
  run.text = s;
  desc.runs.push_back(std::move(run));
  return Txt(std::move(desc));
}

Txt Txt::with(const std::function<void(TextDesc&)>& f) const {
  TextDesc s = s_;
  f(s);
  Txt t(std::move(s));
  t.key_ = key_;
  return t;
}

Txt Txt::operator+(const Txt& o) const {
  // Text-level styles of each side move into its runs so both keep them.
  auto runsOf = [](const TextDesc& s) {
    std::vector<TextRun> out = s.runs;
    for (auto& r : out) {
      if (!r.font && s.font) r.font = s.font;
      if (!r.weight && s.weight) r.weight = s.weight;
      if (!r.italic && s.italic) r.italic = s.italic;
      if (!r.fill.isSet() && s.fill.isSet()) r.fill = s.fill;
    }
    return out;
  };
  TextDesc s;
  s.runs = runsOf(s_);
  for (auto& r : runsOf(o.s_)) s.runs.push_back(r);
  s.kerning = s_.kerning;
  s.lineLimit = s_.lineLimit;
  s.lineSpacing = s_.lineSpacing;
  s.align = s_.align;
  s.minScale = s_.minScale;
  return Txt(std::move(s));
}

Txt Txt::font(Font f) const {
  return with([&](TextDesc& s) { s.font = f; });
}
Txt Txt::weight(Weight w) const {
  return with([&](TextDesc& s) { s.weight = w; });
}
Txt Txt::italic() const {
  return with([](TextDesc& s) { s.italic = true; });
}
Txt Txt::monospacedDigit() const {
  return with([](TextDesc& s) { s.monoDigits = true; });
}
Txt Txt::foreground(Style st) const {
  return with([&](TextDesc& s) { s.fill = st; });
}
Txt Txt::kerning(double k) const {
  return with([&](TextDesc& s) { s.kerning = k; });
}
Txt Txt::underline(bool on) const {
  return with([&](TextDesc& s) {
    for (auto& r : s.runs) r.underline = on;
  });
}
Txt Txt::strikethrough(bool on) const {
  return with([&](TextDesc& s) {
    for (auto& r : s.runs) r.strike = on;
  });
}
Txt Txt::highlight(QColor bg) const {
  return with([&](TextDesc& s) {
    for (auto& r : s.runs) r.background = bg;
  });
}
Txt Txt::link(QString url) const {
  return with([&](TextDesc& s) {
    for (auto& r : s.runs) r.link = url;
  });
}
Txt Txt::lineLimit(int n) const {
  return with([&](TextDesc& s) { s.lineLimit = n; });
}
Txt Txt::lineSpacing(double v) const {
  return with([&](TextDesc& s) { s.lineSpacing = v; });
}
Txt Txt::multilineTextAlignment(HGuide a) const {
  return with([&](TextDesc& s) { s.align = a; });
}
Txt Txt::minimumScaleFactor(double k) const {
  return with([&](TextDesc& s) { s.minScale = k; });
}

}  // namespace ui
