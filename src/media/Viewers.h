#pragma once
// The full-screen viewers of a picture and of a video, and the value that
// says which one opens.
#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "platform/VideoPlayer.h"
#include "ui/Ui.h"

namespace media {

// A service path; "video:" in front marks a video, anything else a picture.
struct ViewerItem {
  QString path;
  bool video() const { return path.startsWith(u"video:"); }
  // The path the viewer loads: without the mark for a video.
  QString target() const { return video() ? path.mid(6) : path; }
  friend bool operator==(const ViewerItem&, const ViewerItem&) = default;
};

// The viewer a `ViewerItem` opens.
ui::View viewerFor(const ViewerItem& item, std::function<void()> onClose);

// A picture on black. Pinch, the wheel or Ctrl + wheel zooms (1 to 5
// times), a drag moves a zoomed picture, a double click returns to the whole
// picture.
struct ImageViewer {
  QString path;
  std::function<void()> onClose;

  static constexpr double kMinScale = 1, kMaxScale = 5;
  struct State {
    double scale = 1;  // shown
    double base = 1;   // at the start of the current pinch
    QPointF pan;       // offset of the zoomed picture, points
    QPointF panBase;   // at the start of the current drag
  };
  ui::View body(ui::Ctx<State>& c) const;
  // Keeps a zoomed picture covering the middle of the screen: the offset can
  // move an edge of the picture up to the middle, no further.
  // The scale a pinch of factor k shows, from the scale it began at.
  static double zoom(double base, double k) { return std::clamp(base * k, kMinScale, kMaxScale); }
  // The zoom factor of a wheel turn of dy points (positive: away from the user, in).
  static double wheelFactor(double dy) { return std::pow(1.0025, dy); }
  static QPointF clampPan(QPointF pan, double scale, ui::Size box);
};

// A streamed video on black, with play/pause, a seek bar and the times; Space
// plays and pauses. A round video note shows as a 320-point circle and starts
// again at its end; any other video stops there.
struct VideoViewer {
  QString path;
  std::function<void()> onClose;

  struct State {
    std::shared_ptr<platform::VideoPlayer> player;
    bool failed = false;  // no request could be formed for the path
    quint64 serial = 0;
    qint64 pos = 0, dur = 0;
    bool playing = false;
    bool broken = false;  // the stream failed after loading began
    double scrub = -1;    // seek bar position (0 to 1) while dragged
  };
  ui::View body(ui::Ctx<State>& c) const;
  bool round() const { return path.contains(u"/api/mod/video/"); }
};

// "m:ss" of milliseconds, hours in front past an hour.
QString playTime(qint64 ms);

}  // namespace media
