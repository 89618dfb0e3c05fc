#include "music/MusicOverlay.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "core/AppVm.h"
#include "music/MBackdrop.h"
#include "music/MIcons.h"
#include "music/MusicPlayer.h"
#include "shell/SvgView.h"
#include "ui/Keys.h"

namespace music {

using namespace ui;

namespace {

// What the mini bar's line was built with, and the clock's ticks that let
// it be built again: those that move its end onto another device pixel (at
// the largest pixel ratio of the screens), and a jump of the clock (a seek:
// backwards, or on by more than a second) or another duration (a new
// track). The clock ticks four times a second, and a three-minute track
// moves the line about two pixels a second at scale 1: the ticks between
// make no frame at all.
struct MLineGate : async::Store {
  async::Published<quint64> moves{this, 0};

  void watch(MusicClock& c) {
    if (clock_ == &c) return;
    clock_ = &c;
    sub_ = c.changed.connect([this] { check(); });
  }
  // The line is being built for this moment, `px` device pixels long at
  // its end.
  void shown(double elapsed, double duration, double px) {
    elapsed_ = last_ = elapsed;
    duration_ = duration;
    px_ = px;
  }

 private:
  static double fraction(double e, double d) { return d > 0 ? std::clamp(e / d, 0.0, 1.0) : 0.0; }
  void check() {
    const double e = clock_->elapsed(), d = clock_->duration();
    // A tick moves the clock on by a quarter of a second; a seek anywhere.
    const bool jumped = d != duration_ || e < last_ || e > last_ + 1;
    last_ = e;
    if (jumped || std::floor(fraction(e, d) * px_) != std::floor(fraction(elapsed_, duration_) * px_))
      moves = moves() + 1;
  }

  MusicClock* clock_ = nullptr;
  async::Subscription sub_;
  double elapsed_ = 0, duration_ = -1, px_ = 0;
  double last_ = 0;  // the clock at the tick before
};

double screenRatio() { return qGuiApp ? std::max(qGuiApp->devicePixelRatio(), 1.0) : 1.0; }

// The line itself, `length` points long at the end of the track, in a
// frame of `size`.
struct MMiniLine {
  double length = 0;
  Size size;
  MColors k;
  friend bool operator==(const MMiniLine&, const MMiniLine&) = default;

  struct State {
    std::shared_ptr<MLineGate> gate = std::make_shared<MLineGate>();
  };
  View body(Ctx<State>& c) const {
    auto* mp = c.env().object<MusicPlayer>();
    if (!mp) return EmptyView();
    MLineGate& gate = *c->gate;
    gate.watch(mp->clock);
    c.observe(gate.moves);
    gate.shown(mp->clock.elapsed(), mp->clock.duration(), length * screenRatio());
    const double w = length * std::clamp(mp->clock.progress(), 0.0, 1.0);
    return ZStack(align::topLeading,
                  {
                      Capsule()
                          .fill(LinearGradient{.stops = {{0, k[0].color()}, {1, k[1].color()}},
                                               .start = UnitPoint::leading(),
                                               .end = UnitPoint::trailing()})
                          .frame(w, 2.5)
                          .offset(14, size.h - 4),
                  })
        .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::topLeading});
  }
};

// The thin line of the mini bar: its own view, so the clock's ticks repaint
// only the line.
struct MMiniProgress {
  View body(Ctx<>& c) const {
    auto* mp = c.env().object<MusicPlayer>();
    if (!mp) return EmptyView();
    const MColors k = mp->colors();
    c.observe(mp->colors);
    return GeometryReader([k](Size s) { return View(MMiniLine{std::max(s.w - 28, 0.0), s, k}); }).allowsHitTesting(false);
  }
};

}  // namespace

View MMiniBar::body(Ctx<State>& c) const {
  auto* mp = c.objectOrNull<MusicPlayer>();
  if (!mp) return EmptyView();
  const auto cur = mp->current();
  if (!cur) return EmptyView();
  const MTrack t = *cur;
  const bool playing = mp->isPlaying();
  auto btn = [](const QString& icon, double size, double w, std::function<void()> fn) {
    return Button(View(MIc{icon, size, Qt::white}).frame(w, 42).contentShape(Rectangle()), std::move(fn));
  };
  View row = HStack({.spacing = 11},
                    {
                        View(MCover{t.id, t.cv, 13, 46}).frame(46, 46).clipShape(RoundedRectangle(13)),
                        VStack({.spacing = 1, .align = HGuide::Leading},
                               {
                                   Text(t.title).font(Font::system(14.5, Weight::Semibold)).foreground(QColor(Qt::white)).lineLimit(1),
                                   Text(t.artist).font(Font::system(12.5)).foreground(withAlpha(Qt::white, 0.65)).lineLimit(1),
                               }),
                        Spacer(4),
                        btn(playing ? MI::pause() : MI::play(), 24, 42, [mp] { mp->toggle(); }),
                        btn(MI::next(), 24, 42, [mp] { mp->next(true); }),
                        // The whole height of the bar: a tap just above or below the
                        // cross closes the bar, never opens the full player.
                        Button(View(shell::Ico{"close", 18, withAlpha(Qt::white, 0.75)}).frame(36, 62).contentShape(Rectangle()),
                               [mp] { mp->stopAll(); })
                            .id(QStringLiteral("miniClose")),
                    })
                 .padding(Insets{0, 8, 0, 6})
                 .frame({.maxWidth = inf, .height = 62});
  View bg = ZStack({
      Rectangle().fill(argb(0xFF0B0D18)),
      MBlurBG{t.id, t.cv, 1.8, 26, 0.75},
      Rectangle().fill(argb(0x70090B16)),
  });
  const double dx = c->dx;
  return row.background(bg)
      .clipShape(RoundedRectangle(22))
      // The rim is drawn over the buttons, never in their way.
      .overlay(View(RoundedRectangle(22).strokeBorder(withAlpha(Qt::white, 0.09), 1)).allowsHitTesting(false))
      .shadow(withAlpha(Qt::black, 0.45), 14, 0, 8)
      // Over the bar, outside what casts its shadow: the line lies where the
      // bar is opaque and adds nothing to the shadow, so a tick of the clock
      // repaints the line alone, not the bar, its shadow made again, and the
      // rows under them.
      .overlay(MMiniProgress{})
      .contentShape(RoundedRectangle(22))
      .onTap([mp] { mp->showFull = true; })
      .onDrag({.minDistance = 18,
               .changed =
                   [c](const DragValue& v) {
                     const QPointF tr = v.translation();
                     if (std::abs(tr.x()) > std::abs(tr.y())) c.set(&State::dx, tr.x());
                   },
               .ended =
                   [c, mp](const DragValue& v) {
                     if (std::abs(v.translation().x()) > 120) {
                       c.set(&State::dx, 0.0);
                       mp->stopAll();
                       return;
                     }
                     withAnimation(Animation::spring(300, 0.8), [&] { c.set(&State::dx, 0.0); });
                   }})
      .offset(dx, 0)
      .opacity(std::max(1 - std::abs(dx) / 700, 0.2))
      .id(QStringLiteral("minibar"));
}

View MusicOverlay::body(Ctx<>& c) const {
  auto* mp = c.objectOrNull<MusicPlayer>();
  auto* vm = c.objectOrNull<core::AppVm>();
  if (!mp) return EmptyView();
  c.onAppear([mp, vm] {
    if (vm) mp->setVm(vm);
  });
  const bool has = mp->current().has_value();
  const bool conv = vm && vm->cur().has_value();
  // The full player covers the window at once and opaquely: the mini bar
  // under it would only be painted unseen, its shadow made again on every
  // tick of its progress line.
  const bool covered = mp->showFull();
  Binding<bool> full([mp] { return mp->showFull(); }, [mp](bool v) { mp->showFull = v; });
  View layer = VStack({.spacing = 0},
                      {
                          Spacer(0),
                          when(has && !conv && !covered, View(MMiniBar{})
                                                 .padding(Insets{0, 10, 58, 10})
                                                 .transition(Transition::move(Edge::Bottom) + Transition::opacity())),
                      })
                   .animation(Animation::easeOut(200), has)
                   .fullScreenCover(full, [] { return View(MFullPlayer{}); });
  layer = onKey(layer, [mp](int key, Qt::KeyboardModifiers mods) {
    if (key != Qt::Key_Space || mods != Qt::NoModifier || !mp->current()) return false;
    mp->toggle();
    return true;
  });
  // The media keys drive the player whatever sheet or cover is open.
  return onKeyBelow(layer, [mp](int key, Qt::KeyboardModifiers) { return mediaKey(*mp, key); });
}

bool mediaKey(MusicPlayer& mp, int key) {
  switch (key) {
    // Most keyboards have one play key, sent as Play: it plays and pauses.
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
      mp.toggle();
      return true;
    case Qt::Key_MediaPause:
    case Qt::Key_MediaStop:
      if (mp.isPlaying()) mp.toggle();
      return true;
    case Qt::Key_MediaNext:
      if (mp.current()) mp.next(true);
      return true;
    case Qt::Key_MediaPrevious:
      if (mp.current()) mp.prev();
      return true;
    default:
      return false;
  }
}

}  // namespace music
