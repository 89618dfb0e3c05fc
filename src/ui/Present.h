#pragma once
// Sheets, covers, alerts and menus shown over the root view; the tab view;
// and the toggle switch.
#include <optional>
#include <set>

#include "ui/Elements.h"
#include "ui/State.h"

namespace ui {

// Opens items as a menu at a window point (what a context menu or Menu does).
void presentMenu(Tree& t, std::vector<MenuItem> items, QPointF at);

// A label that opens its items as a menu when tapped.
View Menu(View label, std::vector<MenuItem> items);

struct TabItem {
  int tag = 0;
  QString title;
  View icon;       // drawn above the title, tinted when selected
  QString badge;   // empty: none
  std::function<View()> content;
};
// Colours left unset take the theme's: tint, secondary, tabBar.
struct TabOpts {
  QColor tint;
  QColor idle;
  QColor bar;
};
// Tabs along the bottom. A tab left out of `tabs` is not shown (conditional
// tabs); a selection that names no tab shows the first. Tabs visited once
// stay mounted, hidden, so their state and scroll positions survive.
View TabView(Binding<int> selection, std::vector<TabItem> tabs, TabOpts o = {});

// A tappable label: its whole frame takes the tap; held, it dims to
// kButtonPressedOpacity; disabled, it fades.
inline constexpr double kButtonPressedOpacity = 0.2;
View Button(View label, std::function<void()> action);
// The same, for a label that shows its own disabled look.
View PlainButton(View label, std::function<void()> action);

// A switch bound to a flag; the label sits at its leading side. An unset
// tint takes the theme's switchOn.
View Toggle(Binding<bool> on, View label = {}, QColor tint = {});

template <class T>
View View::sheet(const Binding<std::optional<T>>& item, std::function<View(const T&)> content, SheetOpts o) const {
  Binding<bool> shown([item] { return item.get().has_value(); },
                      [item](bool v) {
                        if (!v) item.set(std::nullopt);
                      });
  return sheet(
      shown,
      [item, content] {
        auto v = item.get();
        return v ? content(*v) : View();
      },
      std::move(o));
}

template <class T>
View View::fullScreenCover(const Binding<std::optional<T>>& item, std::function<View(const T&)> content) const {
  Binding<bool> shown([item] { return item.get().has_value(); },
                      [item](bool v) {
                        if (!v) item.set(std::nullopt);
                      });
  return fullScreenCover(shown, [item, content] {
    auto v = item.get();
    return v ? content(*v) : View();
  });
}

}  // namespace ui
