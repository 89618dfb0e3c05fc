#pragma once
// The paging model the pager (pages side by side) and the page stack (pages
// one above the other) share: the selected page, the finger's offset along
// the axis, and the slide from one page position to another. The two differ
// in their axis and in how far a drag must go before the release turns the
// page; both are parameters here.
#include <QPointF>
#include <memory>
#include <optional>

#include "ui/Animate.h"
#include "ui/State.h"
#include "ui/View.h"

namespace ui {

class Node;

namespace paging {

enum class Axis { Horizontal, Vertical };

struct Model {
  Axis axis = Axis::Horizontal;
  Node* node = nullptr;
  Binding<int> sel;
  int count = 0;
  double offset = 0;  // the finger's offset along the axis, points
  double extent = 0;  // the width or height of one page
  // The page the pages rest on or slide to; while sliding, the page
  // position (fractional between pages) moves from `from` since startMs.
  int target = -1;
  double from = 0;
  qint64 startMs = 0;
  std::optional<Animation> slide;
  quint64 timer = 0;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  explicit Model(Axis a) : axis(a) {}
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  void relayout();
  int clamp(int page) const;
  bool sliding() const;
  // The page position shown now, without the finger's offset.
  double position() const;
  // Moves to page from position `at`, sliding under an animation, at once without.
  void slideFrom(double at, int page, std::optional<Animation> a);
  // A released drag, a key or the wheel: slides from `at` to the page and selects it.
  void turn(double at, int page);
  // The element's build: takes the binding and the page count, and follows a
  // selection changed from outside (sliding when the change was animated).
  void follow(Node& n, Binding<int> selection, int pages);
  // The finger's offset as a fraction of a page.
  double offsetPages() const { return extent > 0 ? offset / extent : 0; }

 private:
  void tick();
};

// A drag along the model's axis. Released past `settle` of a page (or
// flicked faster than 500 points a second) it turns one page; otherwise the
// pages slide back.
struct Drag : DragSink {
  std::shared_ptr<Model> m;
  double settle;
  Drag(std::shared_ptr<Model> mm, double settleFraction) : m(std::move(mm)), settle(settleFraction) {}
  bool accepts(QPointF d) const override;
  void changed(const DragValue& v) override;
  void ended(const DragValue& v) override;
  void cancelled() override;
  // One page towards dir (-1 back, +1 on); false at the ends.
  bool stepBy(int dir);
};

}  // namespace paging
}  // namespace ui
