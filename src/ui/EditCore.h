#pragma once
// The editing model of a text input, apart from any drawing: the text, the
// caret and selection, grapheme and word movement, undo and redo, the
// clipboard, and the input filter.
#include <QString>
#include <functional>
#include <vector>

namespace ui {

class EditCore {
 public:
  QString text;
  int cursor = 0;  // in UTF-16 units, always on a grapheme boundary
  int anchor = 0;  // the other end of the selection (== cursor: none)
  QString preedit;  // input-method text not committed yet, shown at the caret
  bool multiline = false;
  int maxLength = 0;  // in UTF-16 units; 0: unlimited
  std::function<bool(QChar)> accepts;  // characters a filter lets in (unset: all)

  bool hasSelection() const { return cursor != anchor; }
  int selStart() const { return std::min(cursor, anchor); }
  int selEnd() const { return std::max(cursor, anchor); }
  QString selected() const { return text.mid(selStart(), selEnd() - selStart()); }

  // Replaces the selection with s (filtered); false when nothing changed.
  bool insert(const QString& s);
  bool backspace(bool word = false);
  bool deleteForward(bool word = false);
  void setCursor(int pos, bool select = false);
  void left(bool select, bool word = false);
  void right(bool select, bool word = false);
  void home(bool select) { setCursor(lineStart(cursor), select); }
  void end(bool select) { setCursor(lineEnd(cursor), select); }
  void selectAll();
  void selectWordAt(int pos);

  void copy() const;
  bool cut();
  bool paste();

  bool undo();
  bool redo();
  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  // Takes a value from outside (the binding changed it): the caret goes to
  // the end; the change can be undone like an edit.
  void reset(const QString& t);

  // The state before the last edit, to return to when the edit is refused.
  struct Snap {
    QString text;
    int cursor = 0, anchor = 0;
  };
  Snap snap() const { return {text, cursor, anchor}; }
  // Puts the state back and forgets the undo step the refused edit made.
  void refuse(const Snap& s);

  int prevGrapheme(int pos) const;
  int nextGrapheme(int pos) const;
  int prevWord(int pos) const;
  int nextWord(int pos) const;
  int lineStart(int pos) const;
  int lineEnd(int pos) const;

 private:
  enum class Kind { None, Typing, Deleting, Other };
  void record(Kind k);
  bool step(std::vector<Snap>& from, std::vector<Snap>& to);
  bool deleteSelection();
  QString filter(const QString& s) const;
  std::vector<Snap> undo_, redo_;
  Kind last_ = Kind::None;
  bool recorded_ = false;  // the last edit pushed an undo step
};

}  // namespace ui
