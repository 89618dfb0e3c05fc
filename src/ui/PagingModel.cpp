/*
 * Turns drags, single steps and outside changes of the selection into a page position that can
 * slide from one page to another. An element's build calls follow(), which refreshes the node,
 * binding and count; its arrange then reads position() and offset to place the pages.
 * Drag::ended() and stepBy() go through turn() to slideFrom(), and while a slide runs tick() asks
 * for a new placement every 16 ms or so.
 */
#include "ui/PagingModel.h"

#include <algorithm>
#include <cmath>

#include "async/Clock.h"
#include "ui/Impl.h"

namespace ui::paging {

namespace {
constexpr qint64 kSlideMs = 300;
constexpr double kFlick = 500;  // points a second

double along(Axis a, QPointF p) { return a == Axis::Horizontal ? p.x() : p.y(); }
double across(Axis a, QPointF p) { return a == Axis::Horizontal ? p.y() : p.x(); }
}  // namespace

Model::~Model() {
  *alive = false;
  if (timer) async::clock().unschedule(timer);
}

void Model::relayout() {
  if (!node) return;
  for (Node* x = node; x; x = x->parent) x->unplaced = true;
  node->tree->needLayout();
}

int Model::clamp(int page) const { return std::clamp(page, 0, std::max(0, count - 1)); }

bool Model::sliding() const { return slide && double(async::clock().nowMs() - startMs) < slide->length(); }

double Model::position() const {
  if (!slide) return target;
  const double t = double(async::clock().nowMs() - startMs);
  return t >= slide->length() ? target : from + (target - from) * slide->at(t);
}

void Model::slideFrom(double at, int page, std::optional<Animation> a) {
  from = at;
  target = page;
  slide = a;
  startMs = async::clock().nowMs();
  if (slide && !timer) tick();
  relayout();
}

void Model::tick() {
  std::weak_ptr<bool> w = alive;
  timer = async::clock().schedule(16, [this, w] {
    // The flag is looked at before the model is touched, because the callback holds only a plain
    // pointer to it.
    if (auto a = w.lock(); !a || !*a) return;
    timer = 0;
    relayout();
    if (sliding()) tick();
    else slide.reset();
  });
}

void Model::turn(double at, int page) {
  page = clamp(page);
  slideFrom(at, page, Animation::easeOut(kSlideMs));
  // Written after slideFrom() has set target, so that a follow() caused by this write finds the
  // page already chosen and starts no second slide.
  if (page != sel.get()) sel.set(page);
}

void Model::follow(Node& n, Binding<int> selection, int pages) {
  node = &n;
  sel = std::move(selection);
  count = pages;
  const int page = clamp(sel.get());
  if (target != page) {
    // A negative target means nothing was shown yet: the first page appears in place, without a
    // slide.
    const Animation* a = target < 0 ? nullptr : detail::animationFor(n);
    slideFrom(target < 0 ? page : position(), page, a ? std::optional<Animation>(*a) : std::nullopt);
  }
}

bool Drag::accepts(QPointF d) const {
  return std::abs(along(m->axis, d)) > std::abs(across(m->axis, d)) && m->count > 1;
}

void Drag::changed(const DragValue& v) {
  m->offset = -along(m->axis, v.translation());
  m->relayout();
}

void Drag::ended(const DragValue& v) {
  const int cur = m->clamp(m->sel.get());
  const double d = m->offset;
  const double speed = along(m->axis, v.velocity);
  m->offset = 0;
  int next = cur;
  // The offset runs against the finger, hence the opposite signs of distance and speed. With an
  // extent of 800 and settle 0.25, an offset of 250 passes 200 and turns on.
  if (d > m->extent * settle || speed < -kFlick) next = cur + 1;
  if (d < -m->extent * settle || speed > kFlick) next = cur - 1;
  // The slide starts where the finger left the pages.
  m->turn(m->position() + (m->extent > 0 ? d / m->extent : 0), next);
}

void Drag::cancelled() {
  m->offset = 0;
  m->relayout();
}

bool Drag::stepBy(int dir) {
  const int cur = m->clamp(m->sel.get());
  if (m->clamp(cur + dir) == cur) return false;
  m->turn(m->position(), cur + dir);
  return true;
}

}  // namespace ui::paging
