#pragma once
// A list row made from one value by a function of that value and of the
// screen that shows it. While a rebuilt row's value compares equal to the
// one it was built from, the row is kept as it is: its body does not run
// again, its measurements and its kept image stay. The lists of posts,
// feed items and comments build their rows this way, so that a scroll step
// that brings one new row, or a poll whose answer left a row as it was,
// builds only what is new.
//
// `make` may read nothing but the value and what stays the same for the
// life of the screen (its context, the app's objects): whatever else it
// captured would stay as the row was first built.
#include <functional>

#include "ui/View.h"

namespace channels {

template <class D>
struct RowOf {
  D value;
  std::function<ui::View(const D&)> make;
  ui::View body() const { return make ? make(value) : ui::View(); }
  friend bool operator==(const RowOf& a, const RowOf& b) { return a.value == b.value; }
};

}  // namespace channels
