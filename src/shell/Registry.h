#pragma once
// The app's registry: every screen maker and service that one part of the app
// gives another. main() builds one (app::makeRegistry), each subsystem puts
// its own entries in through its install(Registry&), and the registry travels
// down the view tree in the environment; views read it with registry(c).
// Tests build their own per test. There is no global copy: nothing here is
// reached without an environment or a reference handed down. See README.md.
#include <functional>
#include <memory>
#include <vector>

#include "platform/Services.h"
#include "shell/Assets.h"
#include "shell/SheetCount.h"
#include "shell/Screens.h"
#include "ui/Env.h"

namespace ui {
class CtxBase;
}

namespace shell {

struct Registry {
  Screens screens = emptyScreens();
  // What a profile shows of other parts; an entry left empty keeps the
  // profile's own plain form.
  ProfileParts profile;
  // The machine's devices: real ones by default, fakes in tests.
  platform::Services services;
  // The icon, sticker and reaction tables: the shipped ones unless a test
  // puts others here.
  Assets assets = Assets::shipped();
  // Start-up work that nothing on the first frame needs (reading caches of
  // pictures, say): main runs it, once, after the window's first frame is
  // painted, so it does not compete with that frame for the machine. Tests
  // run it when they need what it reads.
  std::vector<std::function<void()>> afterFirstFrame;
  // The full-screen sheets mounted under this registry (the toast's height
  // over them).
  std::shared_ptr<SheetCount> sheets = std::make_shared<SheetCount>();
  // Puts the registry into an environment (the root's in main, a harness's
  // in tests). The registry must outlive the tree.
  void putInto(ui::Env& env) { env.setObject<Registry>(this); }
};

// The registry of the view's environment; a constant empty one (empty views)
// where none was put, so a view mounted alone in a test still builds.
const Registry& registry(const ui::Env& env);
const Registry& registry(const ui::CtxBase& c);

}  // namespace shell
