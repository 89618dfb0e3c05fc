#pragma once
// Keys for views: a view may take the keys that the focused text input
// leaves alone, or that come while no input has the focus (Ctrl+F to search,
// for one). The handlers of the top layer are asked deepest first until one
// takes the key.
#include <QPointF>
#include <Qt>
#include <functional>

#include "ui/View.h"

namespace ui {

class Tree;

using KeyFn = std::function<bool(int key, Qt::KeyboardModifiers mods)>;

View onKey(View v, KeyFn fn);
// A handler asked before the focused text input (a confirmation card laid
// over a form takes Return for its main button, not the field under it).
View onKeyFirst(View v, KeyFn fn);

// A handler asked for the keys the top layer left, also while sheets,
// covers or dialogs lie over the view (a player's media keys): after the
// top layer's own handlers, deepest first.
View onKeyBelow(View v, KeyFn fn);

// A dialog laid over a screen as an ordinary view: Tab keeps inside it,
// Return does `ok` (also while an input of the screen under it has the
// focus; a button Tab is on takes Return for itself first), Esc and the
// mouse's back button do `cancel`.
View dialogKeys(View v, std::function<void()> ok, std::function<void()> cancel);

// A wheel or touchpad scroll of d points over v (a slider that steps with
// the wheel); fn returns false to leave it to the views around.
View onWheel(View v, std::function<bool(QPointF d)> fn);

// Asks the handlers of the top layer (those asked before the focused input
// when `first`); true when one took the key.
bool dispatchKey(Tree& t, int key, Qt::KeyboardModifiers mods, bool first = false);
// Asks the onKeyBelow handlers of the whole tree; true when one took the key.
bool dispatchKeyBeneath(Tree& t, int key, Qt::KeyboardModifiers mods);

}  // namespace ui
