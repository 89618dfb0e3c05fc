#pragma once
// The whole shell as the app assembles it (the app's registry, a web view
// that loads nothing, a music player over a silent output), signed in, past
// the intro and shown. Tests answer the requests themselves through `fake`.
#include <memory>

#include "app/Registry.h"
#include "music/FakeMusicOut.h"
#include "music/MusicPlayer.h"
#include "music/MusicStore.h"
#include "shell/ShellFixture.h"
#include "support/FakeWeb.h"

namespace apptest {

class AppShellTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    registry = app::makeRegistry(net);
    registry.services.webView = platform::FakeWebView::factory(std::make_shared<platform::FakeWebView::Log>());
    mp = std::make_unique<music::MusicPlayer>(net, bus, std::make_unique<musictest::FakeMusicOut>());
    putMore = [this](ui::Env& e) {
      e.setObject<music::MusicPlayer>(mp.get());
      e.setObject<music::MusicStore>(&store);
    };
  }
  // Signed in, past the intro, the window shown.
  void enter() {
    signedIn();
    vm->intro = false;
    vm->visible = true;
  }
  void TearDown() override {
    if (h) h->advance(3000);
    h.reset();
    mp.reset();
    ShellTest::TearDown();
  }

 public:
  // The tab bar's label of a tab (after any heading of the same words).
  ui::Found tab(const QString& title) {
    auto all = h->findAll(title);
    return all.empty() ? ui::Found{} : all.back();
  }

 protected:
  std::unique_ptr<music::MusicPlayer> mp;
  music::MusicStore store;
};

}  // namespace apptest
