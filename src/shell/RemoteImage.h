#pragma once
// RemoteImage: a picture of the service, by path. It shows what the decoded
// image cache holds for the path at once; otherwise it downloads the bytes,
// decodes them to at most maxPx pixels on the longer side, keeps them in the
// cache and shows them. Until then (and for good when the download or the
// decode fails, or the bytes are a picture cut short) it is a transparent
// placeholder of the size it is given.
//
// A caller that knows the frame the picture fills (`shownAt`, in points: a
// cover in a list row) gets it kept at that size in device pixels: the first
// paint on whole device pixels makes the small copy by drawing the decode
// there as the frame would, the cache keeps it (by path and device size), the
// view swaps its decode for the copy, and a hidden view takes the decode out
// of the cache, keeping the copy. The pixels are the same; the memory is
// that of what shows.
#include <QImage>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "core/Net.h"
#include "ui/Paint.h"
#include "ui/State.h"
#include "ui/View.h"

namespace shell {

// Whether the bytes hold a whole JPEG (its segments and scans up to the end
// mark), PNG (up to its end chunk) or WebP (as long as its header says): a
// file cut short decodes to a picture with its lower part missing, which is
// shown as a failed picture rather than half drawn. Other formats are taken
// as whole. Safe on any thread.
bool wholePicture(const QByteArray& bytes);

// Shared by a sized view and the paints of its picture, which run on the
// painting thread: the device size the picture was last painted at (0: not
// yet), and a notice, posted to the main thread, for a task that waits for a
// paint to have made the copy of that size.
struct PaintMark {
  std::atomic<quint64> px{0};
  // Set by the waiting task before it looks at px; the paint that finds it
  // set clears it and posts the notice.
  std::atomic<bool> wanted{false};
  std::function<void()> wake;  // the waiting task's; on its thread only
  const std::thread::id home = std::this_thread::get_id();  // made by the task, on the main thread
};

struct RemoteImage {
  QString path;
  bool fit = false;  // true: the whole picture inside the frame; false: fills it (the caller clips)
  double maxPx = 240;
  core::Net::Download kind = core::Net::Download::Picture;  // caps what the download may hold
  ui::Size shownAt{};  // set: the frame it fills, in points (only a picture of that frame's shape is kept sized)
  // With shownAt: the corner of the rounded rectangle the caller clips the
  // frame to (negative: none), and what lies under the picture inside it
  // (no stops: nothing). The picture of the frame's shape is then drawn over
  // that ground already cut to the corners, pixel for pixel as the clip
  // would cut them, once at its size (a raster kept as drawings are), and so
  // is the ground alone until the picture is there: the clip needs no layer.
  double corner = -1;
  ui::LinearGradient ground{};

  struct State {
    QImage img;  // kept when path changes, until the new picture arrives
    // With shownAt: what its paints tell it (the device size it was last
    // painted at, and that a paint has made the copy of that size).
    std::shared_ptr<PaintMark> mark;
  };
  // The cache key of the copy of path kept at px device pixels.
  static QString copyKey(const QString& path, QSize px);
  // The picture of path held in memory now: its decode, else the largest of
  // its copies kept at a view's size; null when the cache holds neither. For
  // what needs the picture at once and can do with what the screens showed.
  static QImage held(const QString& path);
  ui::View body(ui::Ctx<State>& c) const;
  // The picture to show now for `path`: null while none has arrived, and in
  // a hidden tab, whose views let go of theirs. Starts the task that fetches
  // it or lets it go; for views that draw something of their own around it.
  static QImage shown(ui::Ctx<State>& c, const QString& path, double maxPx, core::Net::Download kind);
  friend bool operator==(const RemoteImage&, const RemoteImage&) = default;
};

}  // namespace shell
