#pragma once
// The machine's devices as the app reaches them: one factory per kind, each
// making a new one where a screen needs it, and the file chooser. The
// defaults make the real ones (Qt Multimedia, the desktop's file dialog);
// tests replace a member with one that makes a fake (tests/support/FakeMedia.h).
// Nothing here is global: the app's registry (shell::Registry) holds one
// Services and hands it down the view tree.
#include <functional>
#include <memory>

#include "platform/AudioOut.h"
#include "platform/Camera.h"
#include "platform/Picker.h"
#include "platform/VideoPlayer.h"
#include "platform/VoiceInput.h"
#include "platform/WebView.h"

namespace platform {

struct Services {
  std::function<std::unique_ptr<Camera>()> camera = &Camera::real;
  std::function<std::unique_ptr<VideoPlayer>()> videoPlayer = &VideoPlayer::real;
  std::function<std::unique_ptr<AudioOut>()> audioOut = &AudioOut::real;
  std::function<std::unique_ptr<VoiceInput>()> voiceInput = &VoiceInput::real;
  // Shared rather than made per pick: a fake keeps what it was asked.
  std::shared_ptr<Picker> picker = std::make_shared<DesktopPicker>();
  // Web pages (the gift renderer): in the engine's helper, started on first use.
  WebViewFactory webView = WebView::realFactory();
};

}  // namespace platform
