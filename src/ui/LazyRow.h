#pragma once
// Rows side by side, built on demand: a lazy stack laid across inside a
// horizontal scroll view (a row of cards). Only the rows in view plus some
// overscan are built; each row keeps its ideal size and the row's tops are
// aligned. `LazyOpts::estimate` is the width of a row not measured yet;
// `columns` and `align` do not apply. The list is as tall as the rows it
// has built: meant for rows of one height.
#include "ui/Scroll.h"

namespace ui {

View LazyHStack(LazyOpts o, LazyRows rows);

template <class R, class IdFn, class RowFn>
View LazyHStack(LazyOpts o, const R& items, IdFn id, RowFn row) {
  return LazyHStack(o, lazyRows(items, id, row));
}

}  // namespace ui
