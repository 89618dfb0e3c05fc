// The text input view: lays the edited text out with QTextLayout, draws the
// hint, selection and caret, and turns keys, clicks and input-method text
// into edits of the caller's binding.
#include "ui/Edit.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include "ui/EditCore.h"
#include "ui/Impl.h"

namespace ui {

namespace {

struct FieldModel final : Focusable {
  Node* node = nullptr;
  EditCore core;
  Binding<QString> binding;
  FieldOpts o;
  double scroll = 0;  // inside: vertical for multi-line, horizontal for single-line
  // Layout cache.
  QTextLayout layout;
  QString laidText;
  double laidWidth = -1;
  QFont laidFont;

  QFont font() const { return o.font.qfont(); }
  double lineH() const { return std::ceil(QFontMetricsF(font()).lineSpacing()); }
  QString shown() const {
    QString s = core.text;
    if (!core.preedit.isEmpty()) s.insert(core.cursor, core.preedit);
    s.replace('\n', QChar::LineSeparator);  // one for one, so positions hold
    return s;
  }
  double laidOutWidth(double width) const { return o.multiline ? std::max(1.0, width) : 1e7; }
  QTextLayout& lay(double width) {
    QString s = shown();
    double w = laidOutWidth(width);
    QFont f = font();
    if (s == laidText && w == laidWidth && f == laidFont) return layout;
    laidText = s;
    laidWidth = w;
    laidFont = f;
    layOut(layout, s, f, w);
    return layout;
  }
  // Lays s out into l as the input shows it at width w.
  void layOut(QTextLayout& l, const QString& s, const QFont& f, double w) const {
    l.clearLayout();
    l.setText(s);
    l.setFont(f);
    QTextOption opt;
    opt.setWrapMode(o.multiline ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    l.setTextOption(opt);
    l.setCacheEnabled(true);
    l.beginLayout();
    double y = 0;
    const double lh = lineH();
    while (true) {
      QTextLine line = l.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(w);
      line.setPosition(QPointF(0, y));
      y += lh;
    }
    l.endLayout();
  }
  // Lines at a width, up to maxLines: what measuring asks, at whatever
  // widths the stacks around the input try (the smallest, the largest, the
  // one given). Counted in a layout of their own, so that measuring leaves
  // the input's own layout at its width, and only as far as maxLines, since
  // more do not change the height. The text keeps its shaping across
  // widths; a few counts are kept for the text and font they were made for.
  int cappedLines(double width) {
    const int cap = std::max(1, o.maxLines);
    const QString s = shown();
    const double w = laidOutWidth(width);
    const QFont f = font();
    if (s == laidText && w == laidWidth && f == laidFont) return std::min(cap, std::max(1, layout.lineCount()));
    if (s != countedText || f != countedFont) {
      countedText = s;
      countedFont = f;
      counts.clear();
      counting.clearLayout();
      counting.setText(s);
      counting.setFont(f);
      QTextOption opt;
      opt.setWrapMode(o.multiline ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
      counting.setTextOption(opt);
      counting.setCacheEnabled(true);
    }
    for (const auto& [at, n] : counts)
      if (at == w) return n;
    counting.clearLayout();
    counting.beginLayout();
    int n = 0;
    while (n < cap) {
      QTextLine line = counting.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(w);
      ++n;
    }
    counting.endLayout();
    n = std::max(1, n);
    if (counts.size() >= 4) counts.erase(counts.begin());
    counts.emplace_back(w, n);
    return n;
  }
  QTextLayout counting;
  QString countedText;
  QFont countedFont;
  std::vector<std::pair<double, int>> counts;

  void changed() {
    if (!node) return;
    node->invalidate();
  }

  // Runs one edit through the binding: a setter that refuses puts the
  // input back as it was; one that changes the value shows its value.
  template <class F>
  bool edit(F&& f) {
    EditCore::Snap before = core.snap();
    if (!f()) return false;
    QString proposed = core.text;
    if (proposed != before.text) {
      binding.set(proposed);
      QString got = binding.get();
      if (got == before.text) {
        core.refuse(before);
      } else if (got != proposed) {
        int shift = int(proposed.size() - got.size());
        core.text = got;
        core.cursor = core.anchor = std::clamp(core.cursor - shift, 0, int(got.size()));
      }
    }
    ensureCaretVisible();
    changed();
    return true;
  }

  void ensureCaretVisible() {
    if (!node) return;
    double w = node->size.w, h = node->size.h;
    QTextLayout& l = lay(w);
    QTextLine line = l.lineForTextPosition(core.cursor);
    if (!line.isValid()) {
      scroll = 0;
      return;
    }
    if (o.multiline) {
      double top = line.y(), bottom = line.y() + lineH();
      if (top < scroll) scroll = top;
      if (bottom > scroll + h) scroll = bottom - h;
      double maxS = std::max(0.0, l.lineCount() * lineH() - h);
      scroll = std::clamp(scroll, 0.0, maxS);
    } else {
      const double x = line.cursorToX(core.cursor);
      // The word at the caret stays whole in view, as far as the field is
      // wide. In a right-to-left word inside left-to-right text the caret
      // after its last letter sits at the word's left edge, so the caret
      // alone would leave the rest of the word beyond the field's right side.
      const auto [lo, hi] = wordAround(line, l.text(), core.cursor, x);
      if (hi + 2 > scroll + w) scroll = hi + 2 - w;
      if (lo < scroll) scroll = lo;
      // The caret itself shows whatever the word's width.
      if (x + 2 > scroll + w) scroll = x + 2 - w;
      if (x < scroll) scroll = x;
      scroll = std::max(0.0, scroll);
    }
  }

  // Where on the line the word at position `at` lies (the word the caret
  // ends or stands in), from its leftmost to its rightmost letter; x is the
  // caret's own place there. The letters' glyphs are measured, not the
  // caret places: a caret place at the edge of a right-to-left run may lie
  // at either end of it.
  static std::pair<double, double> wordAround(const QTextLine& line, const QString& s, int at, double x) {
    QTextBoundaryFinder bf(QTextBoundaryFinder::Word, s);
    bf.setPosition(at);
    const qsizetype from = at > 0 ? std::max<qsizetype>(0, bf.toPreviousBoundary()) : 0;
    bf.setPosition(at);
    qsizetype to = at;
    if (!bf.isAtBoundary()) {
      to = bf.toNextBoundary();
      if (to < 0) to = s.size();
    }
    // A word far longer than any field is as good as its letters near the caret.
    const qsizetype reach = 256;
    const qsizetype a = std::max<qsizetype>(from, at - reach), b = std::min<qsizetype>(to, at + reach);
    double lo = x, hi = x;
    if (b > a)
      for (const QGlyphRun& r : line.glyphRuns(int(a), int(b - a))) {
        const QRectF box = r.boundingRect();
        lo = std::min(lo, box.left());
        hi = std::max(hi, box.right());
      }
    return {lo, hi};
  }

  int posAt(QPointF local) {
    QTextLayout& l = lay(node ? node->size.w : 0);
    QPointF p = o.multiline ? local + QPointF(0, scroll) : local + QPointF(scroll, 0);
    int n = l.lineCount();
    if (n == 0) return 0;
    int li = std::clamp(int(p.y() / lineH()), 0, n - 1);
    return l.lineAt(li).xToCursor(p.x());
  }

  void moveLine(int dir, bool select) {
    QTextLayout& l = lay(node ? node->size.w : 0);
    QTextLine line = l.lineForTextPosition(core.cursor);
    if (!line.isValid()) return;
    int li = line.lineNumber() + dir;
    if (li < 0) return core.setCursor(0, select);
    if (li >= l.lineCount()) return core.setCursor(int(core.text.size()), select);
    double x = line.cursorToX(core.cursor);
    core.setCursor(l.lineAt(li).xToCursor(x), select);
  }

  void submit() {
    if (auto fn = o.onSubmit) fn();
  }

  bool key(int k, Qt::KeyboardModifiers mods, const QString& text, bool repeat) override {
    const bool ret = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (auto first = o.keysFirst; first && !(repeat && ret) && first(k, mods)) return true;
    const bool ctrl = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = mods & Qt::ShiftModifier;
    auto move = [&](auto fn) {
      fn();
      core.preedit.clear();
      ensureCaretVisible();
      changed();
      return true;
    };
    if (ctrl) {
      switch (k) {
        case Qt::Key_Z: return shift ? edit([&] { return core.redo(); }) : edit([&] { return core.undo(); });
        case Qt::Key_Y: return edit([&] { return core.redo(); });
        case Qt::Key_A: return move([&] { core.selectAll(); });
        case Qt::Key_C: core.copy(); return true;
        case Qt::Key_X: return edit([&] { return core.cut(); });
        case Qt::Key_V: return edit([&] { return core.paste(); });
        default: break;
      }
    }
    switch (k) {
      case Qt::Key_Left: return move([&] { core.left(shift, ctrl); });
      case Qt::Key_Right: return move([&] { core.right(shift, ctrl); });
      case Qt::Key_Home: return move([&] { ctrl ? core.setCursor(0, shift) : core.home(shift); });
      case Qt::Key_End: return move([&] { ctrl ? core.setCursor(int(core.text.size()), shift) : core.end(shift); });
      case Qt::Key_Up:
        if (!o.multiline) return false;
        return move([&] { moveLine(-1, shift); });
      case Qt::Key_Down:
        if (!o.multiline) return false;
        return move([&] { moveLine(1, shift); });
      case Qt::Key_Backspace: return edit([&] { return core.backspace(ctrl); });
      case Qt::Key_Delete: return edit([&] { return core.deleteForward(ctrl); });
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (o.multiline && !(o.enterSubmits && !shift)) return edit([&] { return core.insert("\n"); });
        // A held Return submitted once, on its press.
        if (repeat) return true;
        // An input with nothing to submit leaves Return to the views
        // around it (the main button of its form).
        if (!o.onSubmit) return false;
        submit();
        return true;
      default: break;
    }
    if (ctrl || text.isEmpty()) return false;
    bool printable = false;
    for (QChar c : text) printable = printable || c.isPrint() || c.isSurrogate() || c.category() == QChar::Other_Format;
    if (!printable) return false;
    return edit([&] { return core.insert(text); });
  }

  void inputMethod(const QString& commit, const QString& pre) override {
    core.preedit.clear();
    if (!commit.isEmpty()) edit([&] { return core.insert(commit); });
    core.preedit = pre;
    ensureCaretVisible();
    changed();
  }

  QRectF caretRect() const override {
    if (!node) return {};
    auto* self = const_cast<FieldModel*>(this);
    QTextLayout& l = self->lay(node->size.w);
    int at = core.cursor + int(core.preedit.size());
    QTextLine line = l.lineForTextPosition(at);
    if (!line.isValid()) return QRectF(0, 0, 2, lineH());
    QPointF origin = o.multiline ? QPointF(0, -scroll) : QPointF(-scroll, 0);
    return QRectF(origin.x() + line.cursorToX(at), origin.y() + line.y(), 2, lineH());
  }

  void focusChanged(bool in) override {
    if (!in) core.preedit.clear();
    if (o.focused && o.focused->get() != in) o.focused->set(in);
    changed();
  }

  void pointer(QPointF local, int clicks, bool dragging, bool shift) override {
    int pos = posAt(local);
    if (dragging) {
      if (clicks == 1) core.setCursor(pos, true);
    } else if (clicks == 2) {
      core.selectWordAt(pos);
    } else if (clicks == 3) {
      core.selectAll();
    } else {
      core.setCursor(pos, shift);
    }
    ensureCaretVisible();
    changed();
  }
};

class FieldElem final : public Elem {
 public:
  FieldElem(Binding<QString> b, FieldOpts oo) : binding(std::move(b)), o(std::move(oo)) {}
  const char* name() const override { return "TextField"; }
  unsigned flags() const override { return DrawsOutside | Stamped | LiveStamp; }
  std::shared_ptr<FieldModel> model(Node& n) const { return std::static_pointer_cast<FieldModel>(n.extra); }
  void build(Node& n) const override {
    auto m = model(n);
    if (!m) {
      m = std::make_shared<FieldModel>();
      n.extra = m;
      m->core.text = binding.get();
      m->core.cursor = m->core.anchor = int(m->core.text.size());
    }
    m->node = &n;
    m->binding = binding;
    m->o = o;
    m->core.multiline = o.multiline;
    m->core.maxLength = o.maxLength;
    switch (o.keyboard) {
      case FieldOpts::Keys::Digits: m->core.accepts = [](QChar c) { return c.isDigit(); }; break;
      case FieldOpts::Keys::Phone:
        m->core.accepts = [](QChar c) { return c.isDigit() || QStringLiteral("+()- ").contains(c); };
        break;
      default: m->core.accepts = nullptr;
    }
    QString v = binding.get();
    if (v != m->core.text) m->core.reset(v);
    if (o.focused) {
      bool want = o.focused->get();
      Tree* t = n.tree;
      Node* self = &n;
      std::weak_ptr<FieldModel> wm = m;
      if (want != (t->focused() == self))
        t->afterCommit([t, self, wm, want] {
          auto mm = wm.lock();
          if (!mm || mm->node != self) return;
          if (want)
            t->setFocus(self);
          else if (t->focused() == self)
            t->setFocus(nullptr);
        });
    }
  }
  void unmount(Node& n) const override {
    if (auto m = model(n)) m->node = nullptr;
  }
  std::shared_ptr<Focusable> focusable(Node& n) const override { return model(n); }
  Size measure(Node& n, Proposal p) const override {
    auto m = model(n);
    const double lh = m->lineH();
    if (!o.multiline) {
      double natural = m->lay(0).lineCount() ? m->lay(0).lineAt(0).naturalTextWidth() + 2 : 2;
      return {p.w && std::isfinite(*p.w) ? *p.w : natural, lh};
    }
    double w = p.w && std::isfinite(*p.w) ? *p.w : 300;
    int lines = m->cappedLines(w);
    return {w, lines * lh};
  }
  void arrange(Node& n, Size, Proposal) const override { model(n)->ensureCaretVisible(); }
  // The colours asked for, or the theme's.
  const QColor& colorOf(const Node& n) const { return orTheme(o.color, n.env->theme.text); }
  const QColor& tintOf(const Node& n) const { return orTheme(o.tint, n.env->theme.tint); }
  const QColor& hintColorOf(const Node& n) const { return orTheme(o.hintColor, n.env->theme.secondary); }
  quint64 paintStamp(const Node& n) const override {
    auto m = std::static_pointer_cast<FieldModel>(n.extra);
    if (!m) return 0;
    return qHashMulti(qHashMulti(0, m->core.text, m->core.preedit, m->core.cursor, m->core.anchor, m->scroll,
                                 n.tree->focused() == &n),
                      o.hint, o.font.describe(), colorOf(n).rgba(), tintOf(n).rgba(), hintColorOf(n).rgba());
  }
  void paint(Node& n, PaintCtx& c) const override {
    auto m = model(n);
    const bool focused = n.tree->focused() == &n;
    QRectF r(0, 0, n.size.w, n.size.h);
    c.p.save();
    c.p.setClipRect(r.adjusted(-1, 0, 2, 0), Qt::IntersectClip);
    QFont f = m->font();
    if (m->core.text.isEmpty() && m->core.preedit.isEmpty() && !o.hint.isEmpty()) {
      c.p.setFont(f);
      c.p.setPen(hintColorOf(n));
      c.p.drawText(QRectF(0, 0, n.size.w, m->lineH()), Qt::AlignLeft | Qt::AlignVCenter, o.hint);
    }
    // The input's own layout belongs to the main thread; the frame may be
    // painted on a pool thread, which draws a layout of its own, made and let
    // go here (see Text.cpp for why).
    QTextLayout l;
    m->layOut(l, m->shown(), f, m->laidOutWidth(n.size.w));
    QList<QTextLayout::FormatRange> fmts;
    int ps = m->core.cursor, pl = int(m->core.preedit.size());
    auto shownPos = [&](int pos) { return pos > ps ? pos + pl : pos; };
    if (m->core.hasSelection()) {
      QTextLayout::FormatRange sel;
      sel.start = shownPos(m->core.selStart());
      sel.length = shownPos(m->core.selEnd()) - sel.start;
      QColor bg = tintOf(n);
      bg.setAlphaF(0.35);
      sel.format.setBackground(bg);
      sel.format.setForeground(colorOf(n));
      fmts.push_back(sel);
    }
    if (pl) {
      QTextLayout::FormatRange pre;
      pre.start = ps;
      pre.length = pl;
      pre.format.setFontUnderline(true);
      fmts.push_back(pre);
    }
    QPointF origin = o.multiline ? QPointF(0, -m->scroll) : QPointF(-m->scroll, 0);
    c.p.setPen(colorOf(n));
    l.draw(&c.p, origin, fmts);
    if (focused && n.env->enabled) {
      QTextLine line = l.lineForTextPosition(ps + pl);
      double x = line.isValid() ? line.cursorToX(ps + pl) : 0;
      double y = line.isValid() ? line.y() : 0;
      c.p.fillRect(QRectF(origin.x() + x, origin.y() + y + 1, 2, m->lineH() - 2), tintOf(n));
    }
    c.p.restore();
  }
  void describe(const Node& n, QString& out) const override {
    auto m = std::static_pointer_cast<FieldModel>(n.extra);
    if (!m) return;
    out += " \"" + m->core.text + "\"";
    if (n.tree->focused() == &n) out += " focused";
    if (m->core.text.isEmpty()) out += " hint=\"" + o.hint + "\"";
  }
  QString text() const override { return binding.get(); }
  Binding<QString> binding;
  FieldOpts o;
};

}  // namespace

View TextField(Binding<QString> text, FieldOpts o) { return View(std::make_shared<FieldElem>(std::move(text), std::move(o))); }

}  // namespace ui
