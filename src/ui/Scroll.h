#pragma once
// Scroll views, lazy stacks and grids, the pager.
#include <optional>
#include <unordered_map>
#include <vector>

#include "async/Task.h"
#include "ui/Elements.h"
#include "ui/State.h"

namespace ui {

enum class ScrollAnchor { Top, Center, Bottom };

struct ScrollModel;

// A handle on one scroll view: keep it in the view's State and pass it in
// ScrollOpts::ctl. Requests made before the scroll view is laid out wait
// for its next layout.
class ScrollCtl {
 public:
  ScrollCtl();
  // Brings the row (or any view) with this id into view at the anchor.
  void scrollTo(const Key& id, ScrollAnchor a = ScrollAnchor::Top) const;
  void scrollToEnd() const;
  // Glides to the end over `ms` with an ease-out, then stays there.
  void scrollToEndAnimated(int ms) const;
  void scrollToTop() const;
  bool atBottom() const;
  double offset() const;  // points scrolled from the top (or leading edge)
  double contentLength() const;
  double viewportLength() const;
  const std::shared_ptr<ScrollModel>& model() const { return m_; }
  friend bool operator==(const ScrollCtl& a, const ScrollCtl& b) { return a.m_ == b.m_; }

 private:
  std::shared_ptr<ScrollModel> m_;
};

struct ScrollOpts {
  Axis axis = Axis::V;
  bool indicators = true;
  std::optional<ScrollCtl> ctl;
  // Opens at the end and stays there as content grows, unless the user
  // scrolled away from it (a conversation).
  bool anchorBottom = false;
  // Told when the view reaches or leaves its end (after the layout).
  std::function<void(bool)> onAtBottom;
  // Pull down past the top (or press F5) runs it; the spinner stays until it ends.
  std::function<async::Task<void>()> refresh;
};

View ScrollView(ScrollOpts o, View content);
inline View ScrollView(View content) { return ScrollView(ScrollOpts{}, std::move(content)); }

// Rows built on demand: the lazy stack builds only the rows inside the
// enclosing scroll view's visible area plus some overscan; a row's state,
// onAppear and onDisappear follow it in and out.
struct LazyRows {
  int count = 0;
  std::function<Key(int)> id;
  std::function<View(int)> row;
};
struct LazyOpts {
  double spacing = 0;
  HGuide align = HGuide::Center;
  int columns = 1;  // more than 1: a grid of equal columns
  double columnSpacing = 0;
  double estimate = 44;  // height of a row not measured yet
  // The first rows built (a screen opening) are only those that show; the
  // rows half a screen beyond them come a frame later.
  bool showsFirst = false;
  // How many screens of rows the list may hold built (0: only the rows it
  // builds, what shows and half a screen each side): rows once built stay
  // while, with the rows wanted, they span no more, the farthest from what
  // shows going first. A list that is one section of a page scrolled up and
  // down (a grid of a dozen cards) keeps its rows, their text laid out and
  // their layers kept, instead of building them anew each time they come
  // back; a long list still holds only the rows near what shows.
  double keep = 0;
};
View LazyStack(LazyOpts o, LazyRows rows);

template <class R, class IdFn, class RowFn>
LazyRows lazyRows(const R& items, IdFn id, RowFn row) {
  auto v = std::make_shared<std::vector<typename R::value_type>>(items.begin(), items.end());
  return LazyRows{int(v->size()), [v, id](int i) { return Key(id((*v)[std::size_t(i)])); },
                  [v, row](int i) { return View(row((*v)[std::size_t(i)])); }};
}
template <class R, class IdFn, class RowFn>
View LazyVStack(LazyOpts o, const R& items, IdFn id, RowFn row) {
  return LazyStack(o, lazyRows(items, id, row));
}
template <class R, class IdFn, class RowFn>
View LazyVGrid(int columns, LazyOpts o, const R& items, IdFn id, RowFn row) {
  o.columns = columns;
  return LazyStack(o, lazyRows(items, id, row));
}

// Full-width pages side by side, one shown; a sideways drag (or a wheel
// turned sideways) turns the page and writes the selection.
View Pager(Binding<int> selection, std::vector<View> pages);

// Full-size pages one above the other, one shown, built on demand: only the
// pages within `keep` of the shown one (and those the finger uncovers) are
// mounted, keyed by their ids, so a page's state follows it while it stays
// near. A vertical drag, one wheel notch, the up and down arrows and Page Up
// and Page Down turn one page and write the selection.
struct PageStackOpts {
  int keep = 1;
};
View PageStack(Binding<int> selection, LazyRows pages, PageStackOpts o = {});

// Where each line of a lazy stack starts, kept between layouts: a layout
// sums again only from the first line whose id or height changed, and ids
// are compared by their shared text before their letters.
class LineTops {
 public:
  std::unordered_map<QString, double> heights;  // measured, by the id of the line's first row
  double sum = 0;  // of the measured heights

  // Records a line's measured height; true when it differs from the last.
  bool measure(const QString& id, double h);
  // The height taken for a line not measured yet: the mean of the measured
  // heights, those far from the middle one held nearer to it. `declared` is
  // the list's own guess, all there is before anything was measured.
  double typical(double declared) const;
  // Brings the tops up to date for `count` lines; `idOf` (null: the same
  // ids as last time) names each line. Lines not measured take `estimate`.
  void update(int count, const std::function<QString(int)>* idOf, double spacing, double estimate);
  const std::vector<double>& tops() const { return tops_; }  // per line, and the end
  const std::vector<QString>& ids() const { return ids_; }
  int lineOf(const QString& id) const;  // the first line with this id, or -1

 private:
  // Sums the tops again from line `from` on and settles the update.
  void settle(std::size_t from, double spacing, double estimate);

  std::vector<QString> ids_;
  std::vector<double> hs_;  // NaN: not measured
  std::vector<double> tops_;
  std::vector<QString> changed_;  // ids measured again since the last update
  double spacing_ = 0, estimate_ = 0;
  mutable double typical_ = 0, typicalFor_ = 0;
  mutable bool typicalKnown_ = false;
};

}  // namespace ui
