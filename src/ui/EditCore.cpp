/*
 * Edits a string with a caret and an anchor, both counted in UTF-16 units, and keeps its history
 * as whole snapshots. An edit calls record before it touches the text, so the snapshot holds the
 * earlier state, and then leaves caret and anchor together after the change. Undo and redo share
 * one routine that trades snapshots between two stacks. The kind of the last edit, last_, decides
 * whether the next one joins its undo step; setting it to None forces a new step.
 */
#include "ui/EditCore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

namespace ui {

namespace {
constexpr std::size_t kUndoDepth = 200;
}

int EditCore::prevGrapheme(int pos) const {
  if (pos <= 0) return 0;
  QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, text);
  bf.setPosition(pos);
  qsizetype p = bf.toPreviousBoundary();
  return p < 0 ? 0 : int(p);
}

int EditCore::nextGrapheme(int pos) const {
  if (pos >= text.size()) return int(text.size());
  QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, text);
  bf.setPosition(pos);
  qsizetype p = bf.toNextBoundary();
  return p < 0 ? int(text.size()) : int(p);
}

namespace {

// The word-break segments of a text, each marked as a word (it holds a
// letter or a digit) or not (spaces, punctuation, emoji).
struct Seg {
  int a, b;
  bool word;
};
// Segments run end to end over the text: "ab cd" gives [0,2) word, [2,3) not, [3,5) word.
std::vector<Seg> segments(const QString& t) {
  std::vector<Seg> out;
  QTextBoundaryFinder bf(QTextBoundaryFinder::Word, t);
  int a = 0;
  while (a < t.size()) {
    qsizetype b = bf.toNextBoundary();
    if (b < 0 || b > t.size()) b = t.size();
    bool word = false;
    for (int i = a; i < b && !word; ++i) word = t[i].isLetterOrNumber() || t[i].isMark();
    out.push_back({a, int(b), word});
    a = int(b);
  }
  return out;
}

}  // namespace

// In "ab cd", position 5 gives 3, and position 3 gives 0 because a word must start strictly before
// pos.
int EditCore::prevWord(int pos) const {
  // To the start of the word the caret is in or after.
  auto segs = segments(text);
  for (auto it = segs.rbegin(); it != segs.rend(); ++it)
    if (it->word && it->a < pos) return it->a;
  return 0;
}

int EditCore::nextWord(int pos) const {
  // To the end of the word the caret is in or before.
  for (const Seg& s : segments(text))
    if (s.word && s.b > pos) return s.b;
  return int(text.size());
}

int EditCore::lineStart(int pos) const {
  if (!multiline) return 0;
  qsizetype i = text.lastIndexOf('\n', pos - 1);
  return i < 0 ? 0 : int(i) + 1;
}

// Lines here are parted by '\n' alone, not by wrapping. The search includes pos, so a caret right
// before a break stays put.
int EditCore::lineEnd(int pos) const {
  if (!multiline) return int(text.size());
  qsizetype i = text.indexOf('\n', pos);
  return i < 0 ? int(text.size()) : int(i);
}

void EditCore::record(Kind k) {
  // Stays false when the edit merges below, so that refuse won't drop a step belonging to earlier
  // edits.
  recorded_ = false;
  if (k != Kind::Other && k == last_) return;  // typing and deleting runs undo as one step
  undo_.push_back(snap());
  if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
  recorded_ = true;
  last_ = k;
}

QString EditCore::filter(const QString& s) const {
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    if (c == '\r') continue;
    // Done before accepts is asked: "1\r\n2" becomes "1 2" on a single line, or "12" if accepts
    // turns spaces away.
    if (c == '\n' && !multiline) c = ' ';
    if (accepts && !accepts(c)) continue;
    out += c;
  }
  return out;
}

bool EditCore::insert(const QString& raw) {
  QString s = filter(raw);
  if (maxLength > 0) {
    // The selection is about to go, so its length counts as free: limit 10, text 9, 3 selected
    // leaves room for 4.
    int room = maxLength - int(text.size()) + (selEnd() - selStart());
    if (room <= 0) return false;
    if (s.size() > room) {
      // Cut on a grapheme boundary so no emoji is split.
      QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, s);
      bf.setPosition(room);
      if (!bf.isAtBoundary()) bf.toPreviousBoundary();
      s.truncate(std::max<qsizetype>(0, bf.position()));
    }
  }
  if (s.isEmpty() && !hasSelection()) return false;
  record(s.isEmpty() ? Kind::Deleting : Kind::Typing);
  redo_.clear();
  int a = selStart();
  text.replace(a, selEnd() - a, s);
  cursor = anchor = a + int(s.size());
  // Typing "hi you" makes two steps, "hi " and "you": the space still joins the first, and the
  // next letter starts another.
  if (s.contains(' ') || s.contains('\n')) last_ = Kind::None;  // a word ends an undo step
  return true;
}

// Removes the selected text as one deleting step (typed deletions merge).
bool EditCore::deleteSelection() {
  record(Kind::Deleting);
  redo_.clear();
  const int a = selStart();
  text.remove(a, selEnd() - a);
  cursor = anchor = a;
  return true;
}

bool EditCore::backspace(bool word) {
  if (!hasSelection()) {
    if (cursor == 0) return false;
    // Stretches a selection back from the caret, so deleteSelection serves both cases.
    anchor = word ? prevWord(cursor) : prevGrapheme(cursor);
  }
  return deleteSelection();
}

bool EditCore::deleteForward(bool word) {
  if (!hasSelection()) {
    if (cursor >= text.size()) return false;
    anchor = word ? nextWord(cursor) : nextGrapheme(cursor);
  }
  return deleteSelection();
}

void EditCore::setCursor(int pos, bool select) {
  cursor = std::clamp(pos, 0, int(text.size()));
  if (!select) anchor = cursor;
  // Typing after a caret move thus starts its own undo step.
  last_ = Kind::None;
}

void EditCore::left(bool select, bool word) {
  // A plain move only collapses the selection to its near edge: caret 5, anchor 2 goes to 2.
  if (hasSelection() && !select) return setCursor(selStart());
  setCursor(word ? prevWord(cursor) : prevGrapheme(cursor), select);
}

void EditCore::right(bool select, bool word) {
  if (hasSelection() && !select) return setCursor(selEnd());
  setCursor(word ? nextWord(cursor) : nextGrapheme(cursor), select);
}

void EditCore::selectAll() {
  anchor = 0;
  cursor = int(text.size());
}

void EditCore::selectWordAt(int pos) {
  QTextBoundaryFinder bf(QTextBoundaryFinder::Word, text);
  bf.setPosition(pos);
  qsizetype a = bf.isAtBoundary() && (bf.boundaryReasons() & QTextBoundaryFinder::StartOfItem) ? pos : bf.toPreviousBoundary();
  // The backward search may have moved the finder, so it returns to pos before looking forward.
  bf.setPosition(pos);
  qsizetype b = bf.toNextBoundary();
  anchor = int(std::max<qsizetype>(0, a));
  cursor = int(b < 0 ? text.size() : b);
}

void EditCore::copy() const {
  if (hasSelection())
    if (auto* cb = QGuiApplication::clipboard()) cb->setText(selected());
}

bool EditCore::cut() {
  if (!hasSelection()) return false;
  copy();
  // Other never merges, so each cut undoes by itself.
  record(Kind::Other);
  redo_.clear();
  int a = selStart();
  text.remove(a, selEnd() - a);
  cursor = anchor = a;
  return true;
}

bool EditCore::paste() {
  auto* cb = QGuiApplication::clipboard();
  if (!cb) return false;
  // Cleared before and after, so the paste joins neither the typing before it nor the typing that
  // follows.
  last_ = Kind::None;
  bool ok = insert(cb->text());
  last_ = Kind::None;
  return ok;
}

// Undo and redo: the state taken from one history goes onto the other.
bool EditCore::step(std::vector<Snap>& from, std::vector<Snap>& to) {
  if (from.empty()) return false;
  // The present state must be saved before it is overwritten, or the opposite move could not
  // return to it.
  to.push_back(snap());
  Snap s = std::move(from.back());
  from.pop_back();
  text = std::move(s.text);
  cursor = s.cursor;
  anchor = s.anchor;
  last_ = Kind::None;
  return true;
}

bool EditCore::undo() { return step(undo_, redo_); }
bool EditCore::redo() { return step(redo_, undo_); }

void EditCore::reset(const QString& t) {
  // An equal value leaves caret, preedit and history alone.
  if (t == text) return;
  record(Kind::Other);
  text = t;
  cursor = anchor = int(t.size());
  preedit.clear();
  last_ = Kind::None;
}

void EditCore::refuse(const Snap& s) {
  if (recorded_ && !undo_.empty()) undo_.pop_back();
  recorded_ = false;
  text = s.text;
  cursor = s.cursor;
  anchor = s.anchor;
  last_ = Kind::None;
}

}  // namespace ui
