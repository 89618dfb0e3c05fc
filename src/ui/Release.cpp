// Giving back the images a part of the tree keeps to paint faster. A lazy
// list's row images are dropped whole, as a change of scale drops them (the
// list's next paint starts afresh); a clip's or a shadow's layer is emptied
// in place, so the node that holds it finds it no longer matches and paints
// its content again.
#include "ui/Release.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <unordered_set>

#include "ui/Frame.h"
#include "ui/Impl.h"
#include "ui/RasterCache.h"
#include "ui/ScrollModel.h"

namespace ui {

namespace {

void collect(Node& n, std::unordered_set<const void*>& extras, qint64& rowBytes) {
  if (n.extra) extras.insert(n.extra.get());
  if (RowLayers* rows = keptRowsOf(n)) rowBytes += rows->letGo();
  for (auto& k : n.kids) collect(*k, extras, rowBytes);
}

// What a part of the tree gave back goes back to the system at once: as
// soon as the screen shown instead has painted, the rasters kept by what
// they show that its first frame did not use, the spare memory of layers it
// did not take and the laid-out texts it did not use go (only the part let
// go used them), and the allocator gives back what it holds free, once, on
// the pool. Waiting for a still moment instead would keep it all while the
// screen shown keeps painting (music playing, messages arriving). What is
// freed later (pictures, answers) goes when the window has been still for
// a moment; a spell that does not come within a few seconds leaves it to the
// long still spell's trim (trimWhenIdle).
void trimAfterRelease() {
  if (!QCoreApplication::instance()) return;
  static constexpr qint64 kQuietMs = 300, kGiveUpMs = 5000, kShownMs = 1000;
  struct Watch {
    QTimer timer;
    QElapsedTimer since;
    IdleTrim quiet{kQuietMs};
    quint64 mark = 0;    // rasters used so far
    quint64 frames = 0;  // frames painted before the release
    bool shown = false;  // the next screen painted and what it left went
  };
  static Watch* w = [] {
    auto* made = new Watch;  // kept to the end, as the application's own timers
    made->timer.setInterval(50);
    QObject::connect(&made->timer, &QTimer::timeout, [made] {
      const qint64 now = made->since.elapsed();
      const quint64 frames = framesPainted();
      if (!made->shown) {
        if (frames == made->frames && now < kShownMs) return;
        made->shown = true;
        letGoRastersUnusedSince(made->mark);
        lay::ageTextLayouts();
        trimMemory();
        return;
      }
      if (made->quiet.due(frames, now)) {
        lay::ageTextLayouts();
        trimMemory();
        made->timer.stop();
      } else if (now > kGiveUpMs) {
        made->timer.stop();
      }
    });
    return made;
  }();
  // The texts laid out so far start ageing: those the screens still showing
  // use again stay, the rest (the part let go) goes.
  lay::ageTextLayouts();
  w->mark = rasterUseMark();
  w->frames = framesPainted();
  w->shown = false;
  w->quiet = IdleTrim(kQuietMs);
  w->since.start();
  // Marks the frames painted so far as new: the next calls count the quiet from now.
  w->quiet.due(framesPainted() + 1, 0);
  w->timer.start();
}

// Whether the content was built hidden after it was last released (nothing
// under it has painted since, so there is nothing to give back).
struct Released {
  bool done = false;
};

class ReleaseElem final : public WrapElem {
 public:
  ReleaseElem(View c, bool h, bool coverable) : WrapElem(std::move(c)), hidden(h), coverable(coverable) {}
  const char* name() const override { return coverable ? "ReleasedWhenCovered" : "ReleasedWhenHidden"; }
  unsigned flags() const override { return Transparent | (coverable ? Stamped : 0u); }
  quint64 paintStamp(const Node&) const override { return coverable && hidden; }
  void paint(Node& n, PaintCtx& c) const override {
    if (!(coverable && hidden)) WrapElem::paint(n, c);
  }
  void describe(const Node&, QString& out) const override {
    if (coverable && hidden) out += QStringLiteral(" covered");
  }
  void build(Node& n) const override {
    WrapElem::build(n);
    auto state = std::static_pointer_cast<Released>(n.extra);
    if (!state) {
      state = std::make_shared<Released>();
      n.extra = state;
    }
    if (!hidden) {
      state->done = false;
    } else if (!state->done) {
      state->done = true;
      if (releaseKept(n) > 0) trimAfterRelease();
    }
  }
  bool hidden;
  bool coverable;  // hidden means covered: nothing of it shows, so nothing of it is painted
};

}  // namespace

qint64 releaseKept(Node& n) {
  std::unordered_set<const void*> extras;
  qint64 bytes = 0;
  collect(n, extras, bytes);
  return bytes + letGoLayers(extras);
}

View releasedWhenHidden(View content, bool hidden) {
  // Hidden, the views under it are told so (Env::hidden); the tag keeps the
  // environment, and so the views, as they are while that does not change.
  View told = content.envWith([hidden](Env& e) { e.hidden = e.hidden || hidden; }, AnyValue::of(hidden));
  return View(std::make_shared<ReleaseElem>(std::move(told), hidden, false));
}

View releasedWhenCovered(View content, bool covered) {
  return View(std::make_shared<ReleaseElem>(std::move(content), covered, true));
}

}  // namespace ui
