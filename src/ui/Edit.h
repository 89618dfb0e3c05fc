#pragma once
// Text input: our own editor on QTextLayout (EditCore.cpp holds the editing
// model, Edit.cpp the view).
#include <optional>

#include "ui/Elements.h"
#include "ui/State.h"

namespace ui {

struct FieldOpts {
  QString hint;  // drawn while the text is empty
  bool multiline = false;
  int maxLines = 5;  // a multi-line input grows up to this many lines, then scrolls inside
  Font font = Font::system(16);
  // Left unset, each takes the theme's: text, tint, secondary.
  QColor color;
  QColor tint;  // caret, and the selection at a third of its opacity
  QColor hintColor;
  // Focus state, read and set from code; the input writes it when the user
  // focuses it or leaves it.
  std::optional<Binding<bool>> focused;
  // Return in a single-line input; in a multi-line one only with
  // enterSubmits (Shift+Return then adds a line).
  std::function<void()> onSubmit;
  bool enterSubmits = false;
  // Asked first for every key while the input has the focus, Tab included:
  // true takes the key (a suggestion list under the input drives its
  // highlight with the arrows and chooses with Return or Tab).
  std::function<bool(int key, Qt::KeyboardModifiers mods)> keysFirst;
  // Input hints that matter on a desktop: digits-only inputs refuse other
  // characters (typed or pasted); capitalisation is never automatic here.
  enum class Keys { Default, Digits, Phone } keyboard = Keys::Default;
  int maxLength = 0;  // 0: unlimited
};

// The input edits the caller's text through the binding. A setter that
// changes the value (a filter) is shown as it stored it; a setter that
// refuses leaves the input at the last value the binding accepted, caret
// and undo history intact.
View TextField(Binding<QString> text, FieldOpts o = {});

}  // namespace ui
