#pragma once
// Implicit animations and transitions. Changes made inside withAnimation(),
// or under .animation(a, value) when the value changed, move animatable
// properties (opacity, offset, scale, rotation, the fill colour of shapes)
// from their old value to the new one over time instead of at once; views
// with .transition() enter and leave the same way. Time comes from
// async::clock(): a test steps it with Harness::advance(ms). Nothing ticks
// while nothing moves.
#include <functional>
#include <memory>

#include "ui/View.h"

namespace ui {

struct Animation {
  enum Curve { Linear, EaseIn, EaseOut, EaseInOut, Spring } curve = EaseInOut;
  double ms = 350;          // the duration; for springs, the response
  double damping = 0.825;   // springs only: 1 settles without overshoot
  static Animation linear(double ms = 350) { return {Linear, ms}; }
  static Animation easeIn(double ms = 350) { return {EaseIn, ms}; }
  static Animation easeOut(double ms = 350) { return {EaseOut, ms}; }
  static Animation easeInOut(double ms = 350) { return {EaseInOut, ms}; }
  static Animation spring(double response = 550, double damping = 0.825) { return {Spring, response, damping}; }
  // Progress (0 at the start, 1 at rest; a spring may pass 1) after t ms.
  double at(double t) const;
  // Milliseconds until it is at rest.
  double length() const;
  friend bool operator==(const Animation&, const Animation&) = default;
};

// Runs body; the state changes it makes animate.
void withAnimation(Animation a, const std::function<void()>& body);

// How a view enters and leaves under an animation: fading, moving in from
// an edge (by its own size), growing from nothing, or several at once.
struct Transition {
  bool fade = false;
  unsigned moveFrom = 0;  // an Edge
  bool scale = false;
  static Transition opacity() { return {true}; }
  static Transition move(Edge e) { return {false, unsigned(e)}; }
  static Transition scaled() { return {false, 0, true}; }
  Transition operator+(const Transition& o) const { return {fade || o.fade, moveFrom | o.moveFrom, scale || o.scale}; }
};

// A view rebuilt every periodMs while it is shown (clocks, progress).
View TimelineView(double periodMs, std::function<View(qint64 nowMs)> content);

namespace detail {
const Animation* currentAnimation();
// The animation in effect for a node being built (a transaction or its environment).
const Animation* animationFor(const Node& n);
// Sets an animatable property's target during build; starts a tween when it
// changed under an animation. `def` is the value that needs no record.
void animate(Node& n, int slot, double target, double def);
// The value to show now.
double animated(const Node& n, int slot, double target);
// Whether any property of n is moving now.
bool animating(const Node& n);
// Whether a removed node stays to run its leaving transition (starts it);
// `now` is the environment its parent gives its children in this build.
bool keepLeaving(Node& n, const Env* now);
void dropTweens(Node& n);
}  // namespace detail

}  // namespace ui
