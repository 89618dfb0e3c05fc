#pragma once
// What the screen tests of every folder share: the phone-sized window they
// draw in, and a harness with the questions tests ask it. A folder's fixture
// extends Screen with its own world (a view model, a service, a registry)
// and mounts its views through mountWith(); it resets `h` in its TearDown
// before what the harness's environment points at goes.
#include <QDir>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "ui/Harness.h"

namespace testsupport {

// A phone's window: 390 × 844 points drawn at 2x, with a phone's safe area.
struct Phone {
  ui::Size size{390, 844};
  double scale = 2;
  ui::Insets safeArea{47, 0, 34, 0};
};

// Harness options for a phone's window (the environment is the caller's).
inline ui::Harness::Options phone(Phone p = {}) {
  ui::Harness::Options o;
  o.size = p.size;
  o.scale = p.scale;
  o.safeArea = p.safeArea;
  return o;
}

// Any window: `size` points drawn at `scale`, with no safe area. What the
// tests of the view layer and of single views draw in.
struct Window {
  ui::Size size{300, 300};
  double scale = 1;
};

inline ui::Harness::Options window(Window w = {}) {
  ui::Harness::Options o;
  o.size = w.size;
  o.scale = w.scale;
  o.safeArea = {};
  return o;
}

// v laid from the top-leading corner of a window of size s.
inline ui::View cornered(ui::View v, ui::Size s) {
  return v.frame({.width = s.w, .height = s.h, .alignment = ui::align::topLeading});
}

// A harness of its own around v from the window's corner: for a picture or
// a second harness beside a fixture's `h`. While two are alive the clock is
// the newer one's, and the first to go takes the clock with it.
inline std::unique_ptr<ui::Harness> harnessIn(ui::View v, Window w = {}) {
  return std::make_unique<ui::Harness>(cornered(std::move(v), w.size), window(w));
}

class Screen {
 protected:
  // A fresh harness around v. The old harness goes first: its clock,
  // restored as it goes, must not replace the new one's.
  ui::Harness& mountWith(ui::View v, ui::Harness::Options o) {
    h.reset();
    h = std::make_unique<ui::Harness>(std::move(v), std::move(o));
    return *h;
  }
  // v from the top-leading corner of any window.
  ui::Harness& mountIn(ui::View v, Window w = {}) { return mountWith(cornered(std::move(v), w.size), window(w)); }
  // Moves the harness's clock `ms` on in five steps (what falls due
  // meanwhile runs in order), then settles.
  void settle(int ms = 100) {
    for (int i = 0; i < 5; ++i) h->advance(ms / 5);
    h->settle();
  }
  // Found and within the window.
  bool shows(const QString& text) {
    auto f = h->find(text);
    return f && f.visible;
  }
  bool enabled(const QString& text) {
    auto f = h->find(text);
    return f && f.enabled;
  }
  // The views of one kind ("TextField", "Toggle", ...), in tree order.
  std::vector<ui::Found> named(const char* name) {
    return h->findAll([name](const ui::Node& n) { return n.name() == name; });
  }
  // Writes the harness's picture as `name`.png under the test output
  // folder's `folder`; returns the path.
  QString shotIn(const QString& folder, const QString& name) {
    const QString dir = QStringLiteral(KELVO_TEST_OUT) + "/" + folder;
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    h->png(path);
    return path;
  }

  std::unique_ptr<ui::Harness> h;
};

}  // namespace testsupport
