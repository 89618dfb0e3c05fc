#pragma once
// The live model of a gift. Our window is one painted surface: a native web
// view laid over it would sit above every sheet, menu and toast. So the
// renderer page runs hidden, like the snapshot page, and the view pulls its
// frames (g3frame: the model's pixels, the size of the frame in device
// pixels, as they are, no image file in between; a page of the pack's that
// answers a PNG is read too) and paints them as a picture where the model
// stands. Frames come one request at a time, kFps a second while the model
// is turned and kRestFps while it only sways, and only while the view is
// painted in the top layer of the window and nothing of its screen covers
// it: a minimised or hidden window, a sheet, menu or dialog over it or a
// view scrolled away asks for none. Where no one can see the window (the
// offscreen platform) a model at rest stops after kUnseenRestMs. A drag
// turns the model, a pinch or Ctrl + wheel brings it closer.
//
// The still picture shows until the first live frame of the current gift,
// and stays when the page cannot show the model: a page whose g3ok answers
// 0 (no WebGL, as on the offscreen platform) tells onFail, as does a machine
// where no page can be made at all.
#include <QImage>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "async/Store.h"
#include "gifts/Gifts.h"
#include "gifts/Snap.h"
#include "ui/State.h"
#include "ui/View.h"

namespace gifts {

// One live page and its frames; `changed` fires with every new frame (and
// when the frame of an earlier gift is dropped).
class LiveModel : public async::Store {
 public:
  static constexpr int kFps = 30;
  static constexpr qint64 kFrameMs = 1000 / kFps;
  static constexpr int kRestFps = 10;
  static constexpr qint64 kRestFrameMs = 1000 / kRestFps;
  // A turn or a zoom this recent counts as turning.
  static constexpr qint64 kTurningMs = 1000;
  static constexpr qint64 kUnseenRestMs = 5000;
  // An empty answer (the pack or the model not there yet) is asked again
  // this much later, at most kEmptyTries times in a row.
  static constexpr qint64 kRetryMs = 250;
  static constexpr int kEmptyTries = 120;

  // `web` null: no page could be made; the first update reports the failure.
  LiveModel(std::unique_ptr<platform::WebView> web, const GiftStore& store, QUrl base);
  ~LiveModel() override;

  void update(const QString& gid, const QString& filter, std::function<void()> onFail);

  // The newest frame of the current gift and filter; null before the first.
  const QImage& frame() const { return frame_; }
  quint64 serial() const { return serial_; }

  // The view painted: in the top layer or under something, at this many
  // device pixels a point, in a square of `side` points. Paces the frames.
  void painted(bool onTop, double pixelRatio, double side);
  // Whether the model counts as turned now (frames at kFps).
  bool turning() const;
  // A drag moved by (dx, dy) points; a pinch or Ctrl + wheel by factor k.
  void turn(double dx, double dy);
  void zoom(double k);
  // The same from gestures that report their totals: a drag by when it
  // began and how far it has gone, a pinch by its factor so far. They live
  // here, not in the view, as the view is built again with every frame.
  void dragged(qint64 startMs, QPointF total);
  void pinched(double total, bool end);

  bool working() const { return working_; }
  // Too many empty or broken answers in a row: no more frames are asked.
  bool gaveUp() const { return gaveUp_; }
  int asked() const { return asked_; }
  int pixels() const { return px_; }
  double yaw() const { return yaw_; }
  double pitch() const { return pitch_; }
  double zoomFactor() const { return zoom_; }
  const Gift3DCoord* coord() const { return coord_.get(); }
  // The script of the next frame request.
  QString frameJs() const;

 private:
  void pull();
  void arm(qint64 ms);
  void missed();
  void answered(const QString& js, const QVariant& v);
  void moved();

  std::unique_ptr<Gift3DCoord> coord_;
  bool noPage_ = false;
  bool working_ = false, inFlight_ = false, armed_ = false, gaveUp_ = false;
  qint64 lastAsk_ = -1'000'000;
  qint64 lastTurn_ = -1'000'000, lastChange_ = 0;
  bool unseen_ = false;  // no one can see the window (the offscreen platform)
  int asked_ = 0, empties_ = 0;
  int px_ = 0;
  double yaw_ = 0, pitch_ = 0, zoom_ = 1;
  qint64 dragStart_ = -1;
  QPointF dragWas_;
  double magWas_ = 1;
  QString filter_;
  QImage frame_;
  quint64 serial_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The view: the live frames over the still picture, `still` points square,
// in whatever frame its caller gives.
struct Gift3D {
  GiftsRef g;
  QString gid;
  QString filter = QStringLiteral("none");
  double still = 150;
  std::function<void()> onFail;
  // Something of the caller's own (a dialog drawn over the screen) covers
  // the model: it asks for no frames.
  bool covered = false;

  struct State {
    // Made with the view's first build (a slot, so making it is no write
    // that would build the view again).
    struct Slot {
      mutable std::shared_ptr<LiveModel> live;
      mutable std::shared_ptr<void> hold;  // keeps the snapshot page while the model shows
    } slot;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace gifts
