// The plugin's one entry: what platform::WebView::real looks up by name.
#include <QByteArray>
#include <unistd.h>

#include "EnginePage.h"

namespace {

constexpr QByteArrayView kRtcPolicy = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";

platform::WebView* make(const platform::WebPageOptions& o) {
  // Chromium will not run as root with its sandbox, and ends the whole
  // process when asked to: refuse here instead, and the gift pictures keep
  // their flat forms. (Tests and CI, which run as root, turn the sandbox off.)
  if (geteuid() == 0 && qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") != u"1") return nullptr;
  // Software GL unless the user chose Chromium's flags: the renderer page
  // draws small pictures, and this way WebGL works the same on every
  // machine, a virtual display included, whatever its graphics driver.
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArrayLiteral("--use-gl=swiftshader --ignore-gpu-blocklist"));
  // Whatever else the flags say, WebRTC sends nothing but through a proxy
  // (there is none): no UDP leaves for a host a page names. Last, so it wins
  // over an earlier choice of the same switch.
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.endsWith(kRtcPolicy)) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.append(' ').append(kRtcPolicy));
  return new webengine::EnginePage(o);
}

const platform::WebApi kApi{platform::kWebApi, make};

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::WebApi* kelvo_web_api() { return &kApi; }
