#pragma once

namespace channels {

// Puts the channels tab (ChannelsScreen), which opens the channel screen,
// into the tab shell, and the desktop's file chooser behind the composer.
void install();

}  // namespace channels
