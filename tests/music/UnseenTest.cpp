// What is not on screen costs nothing: the music animations stand still in a
// tab the user has left, and go on when it is shown again.
#include <gtest/gtest.h>

#include "core/AppVm.h"
#include "core/Tabs.h"
#include "music/MIcons.h"
#include "music/ViewsFixture.h"
#include "ui/Release.h"

namespace {

// `content` in the tab numbered `tab`, hidden as the tab view hides the
// tabs that are not selected.
struct InTab {
  int tab;
  ui::View content;
  ui::View body(ui::Ctx<>& c) const {
    auto& vm = c.object<core::AppVm>();
    c.observe(vm.tab);
    return ui::releasedWhenHidden(content, vm.tab() != tab);
  }
};

class Unseen : public musictest::ViewsTest {};

TEST_F(Unseen, AnimationsStandStillInATabThatIsNotShown) {
  auto builds = std::make_shared<int>(0);
  vm->visible = true;
  vm->tab = core::tabs::music;
  mountAt(ui::View(InTab{core::tabs::music, ui::View(music::MTimeline{100, true, [builds](double) {
                                                                     ++*builds;
                                                                     return ui::View(ui::Rectangle());
                                                                   }})}));
  h->advance(1000);
  EXPECT_GE(*builds, 8) << "shown, it runs";
  vm->tab = core::tabs::chats;
  h->settle();
  const int hidden = *builds;
  h->advance(5000);
  EXPECT_LE(*builds - hidden, 1) << "it ran in a tab nobody sees";
  vm->tab = core::tabs::music;
  h->settle();
  const int back = *builds;
  h->advance(1000);
  EXPECT_GE(*builds - back, 8) << "shown again, it runs again";
}

}  // namespace
