#pragma once
// The controls most forms are built from, so that sheets, inputs, buttons
// and confirmations look and behave alike everywhere: the full-screen sheet
// with its header (FullSheet), the rounded text input (Field), the main
// button of a form (PrimaryBtn), the dimmed confirmation card
// (ConfirmDialog), the caption over a field (fieldLabel), the outlined background of pills and round buttons
// (pillBG) and a tab's heading over its content (TabPage). None keeps
// state: the caller owns every value and decides when a sheet or dialog
// shows and goes.
#include <QColor>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "async/Store.h"
#include "core/Palette.h"
#include "shell/SheetCount.h"
#include "ui/Edit.h"
#include "ui/Ui.h"

namespace shell {

// A load that failed, in place of what it would have shown: why, muted and
// centred, over a "Повторить" capsule that calls `retry`. Full width; the
// caller places it.
ui::View loadFailed(const QString& why, std::function<void()> retry, double spacing = 14);

// What a screen shows before its first document has come, `top` points below
// its top over free space: "Загрузка…" (15, muted) while it loads, or the
// failure of the load (`failed` not empty) with another try.
ui::View notLoaded(const QString& failed, std::function<void()> retry, double top);

// Another try of a view's load that failed: clears `failed` and moves on
// `key`, the key its load task runs under.
template <class Cx, class S, class N>
std::function<void()> retryLoad(Cx c, QString S::*failed, N S::*key) {
  return [c, failed, key] {
    c.update([failed, key](S& s) {
      (s.*failed).clear();
      ++(s.*key);
    });
  };
}

// Tells a load that failed with `why`: over a list already shown (which
// stays) as a toast, else kept in `failed` for loadFailed to draw in the
// list's place. A failure without a text (cancelled) tells nothing.
template <class Vm, class Cx, class S>
void tellLoadFailure(Vm& vm, const Cx& c, QString S::*failed, bool shown, const QString& why) {
  if (why.isEmpty()) return;
  if (shown)
    vm.say(why);
  else
    c.set(failed, why);
}

// The caption over a form's field: system font 13, muted.
ui::View fieldLabel(const QString& text);

// The outlined pill background: the shape filled with the pill colour,
// outlined at 1 point, and the content clipped to it.
ui::View pillBG(const ui::View& v, const ui::Shape& s);

// A full-screen sheet: close button, centred title, an optional header
// control, then the content from the top. The root view's toast lies above
// it (ui::View::aboveAll), 40 points above its bottom.
struct FullSheet {
  QString title;
  std::function<void()> onClose;
  ui::View action;   // empty: none (the title stays centred)
  ui::View content;
  struct State {
    // Alive while the sheet is mounted: counted by the registry's SheetCount.
    std::shared_ptr<SheetCount::Mark> mark = std::make_shared<SheetCount::Mark>();
  };
  ui::View body(ui::Ctx<State>& c) const;
};

struct Field {
  ui::Binding<QString> text;
  QString hint;
  bool multiline = false;
  ui::FieldOpts::Keys keyboard = ui::FieldOpts::Keys::Default;
  std::function<void()> onSubmit;  // Return in a single line
  // Focus, read and set by the caller (set true to put the caret in it).
  std::optional<ui::Binding<bool>> focused;
  // Without `focused`: takes the focus once, when it comes on screen.
  bool autofocus = false;
  struct State {
    bool focus = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// A binding that keeps only the first n characters (as the user sees them)
// of whatever is written through it: over-long typing or pasting is cut,
// never refused.
ui::Binding<QString> capped(ui::Binding<QString> b, int n);

struct PrimaryBtn {
  QString text;
  bool enabled = true;
  QColor color = core::P::blue();
  std::function<void()> action;
  ui::View body() const;
};

// Laid by the asking screen over itself; it never hides itself: the
// caller's onCancel and onOk remove it. Esc is onCancel.
struct ConfirmDialog {
  QString text;
  QString ok;
  std::function<void()> onCancel;
  std::function<void()> onOk;
  ui::View body() const;
};

// A tab's heading over its content.
struct TabPage {
  QString title;
  ui::View content;
  ui::View body() const;
};

}  // namespace shell
