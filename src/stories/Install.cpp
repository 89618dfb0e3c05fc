/*
 * Fills the registry's screen slots with factories for the story strip, viewer, composer and the
 * short video screen. Nothing is built here: a view is made each time a slot is called, from the
 * arguments of that call.
 */
#include "stories/Install.h"

#include "core/Tabs.h"
#include "shell/Registry.h"
#include "stories/StoriesBar.h"
#include "stories/StoryComposer.h"
#include "stories/StoryViewer.h"
#include "stories/VorraScreen.h"

namespace stories {

void install(shell::Registry& r) {
  r.screens.storiesBar = [] { return ui::View(StoriesBar{}); };
  r.screens.storyViewer = [](const QList<core::Rec>& groups, int start, std::function<void()> onClose) {
    return ui::View(StoryViewer{groups, start, std::move(onClose)});
  };
  r.screens.storyComposer = [](const QString& channelId, std::function<void()> onClose, std::function<void()> onDone) {
    return ui::View(StoryComposer{channelId, std::move(onClose), std::move(onDone)});
  };
  r.screens.vorra = [] {
    VorraScreen s;
    // The screen is told which tab it belongs to.
    s.tab = core::tabs::vorra;
    return ui::View(s);
  };
}

}  // namespace stories
