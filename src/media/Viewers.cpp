/*
 * Builds the full-screen picture and video screens from a state that gestures and callbacks
 * rewrite. viewerFor picks the screen, and both lay their content under the same close button.
 * Pinch, drag, wheel and double tap write the picture's scale and pan, which the next body call
 * draws. The video's player is made on appearing, kept in the state and released on disappearing.
 * Its notifications copy position, length and playing flag into the state for the bar and labels,
 * while taps, Space and seeks go straight to the player.
 */
#include "media/Viewers.h"

#include <QPainter>
#include <algorithm>

#include "core/Net.h"
#include "core/Palette.h"
#include "media/VideoPicture.h"
#include "shell/Client.h"
#include "shell/RemoteImage.h"
#include "shell/SvgView.h"
#include "ui/Impl.h"
#include "ui/Keys.h"
#include "shell/Registry.h"

namespace media {

using namespace ui;
namespace P = core::P;

namespace {

// The close button of both viewers, in the top-right corner.
View closeButton(const std::function<void()>& onClose) {
  return Button(View(shell::Ico{.name = QStringLiteral("close"), .size = 22, .color = P::text()})
                    .frame(42, 42)
                    .background(Circle().fill(withAlpha(Qt::black, 0.6))),
                onClose)
      .padding(12);
}

// The order of the children matters: black at the back, then the content, then the close button,
// so a picture zoomed past the screen cannot cover the button.
View onBlack(View content, const std::function<void()>& onClose) {
  return ZStack(align::topTrailing,
                {
                    Rectangle().fill(QColor(Qt::black)).ignoresSafeArea(),
                    std::move(content),
                    closeButton(onClose),
                });
}

// A plain wheel turn over the picture zooms it, as a picture viewer on a
// desktop does; the view layer gives a wheel to scroll views only, so this
// wrapper takes it the way a scroll view would, and no drag.
class WheelZoom final : public WrapElem {
 public:
  WheelZoom(View c, std::function<void(double)> fn) : WrapElem(std::move(c)), fn(std::move(fn)) {}
  const char* name() const override { return "WheelZoom"; }
  struct Sink final : DragSink {
    std::function<void(double)> fn;
    // Refusing at any point leaves drags to the picture inside, whose own onDrag moves it.
    bool accepts(QPointF) const override { return false; }
    void changed(const DragValue&) override {}
    void ended(const DragValue&) override {}
    bool wheel(QPointF d) override {
      // A purely horizontal turn is reported as not taken, so it does not zoom.
      if (d.y() == 0) return false;
      fn(d.y());
      return true;
    }
  };
  std::shared_ptr<DragSink> dragSink(Node&) const override {
    auto s = std::make_shared<Sink>();
    s->fn = fn;
    return s;
  }
  std::function<void(double)> fn;
};

}  // namespace

QString playTime(qint64 ms) {
  // Negative times count as 0, and part seconds are dropped: 65999 ms reads "1:05".
  const qint64 s = std::max<qint64>(0, ms) / 1000;
  // Minutes are taken modulo 60 and padded only when hours stand in front: 3725000 ms is 3725 s,
  // which gives "1:02:05".
  if (s >= 3600) return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

View viewerFor(const ViewerItem& item, std::function<void()> onClose) {
  if (item.video()) return VideoViewer{item.target(), std::move(onClose)};
  return ImageViewer{item.target(), std::move(onClose)};
}

// ---- ImageViewer ------------------------------------------------------------------

QPointF ImageViewer::clampPan(QPointF pan, double scale, Size box) {
  // Scaling about the centre pushes each edge out by half the growth. A box 400 wide at scale 2
  // may shift 200 either way; at scale 1 the limit is 0. The scale must not be below 1, or
  // std::clamp would get its bounds reversed.
  const double mx = box.w * (scale - 1) / 2, my = box.h * (scale - 1) / 2;
  return {std::clamp(pan.x(), -mx, mx), std::clamp(pan.y(), -my, my)};
}

View ImageViewer::body(Ctx<State>& c) const {
  const double scale = c->scale;
  const QPointF pan = c->pan;
  View picture = GeometryReader([c, scale, pan, path = path](Size box) {
    // Clamped again for drawing, because zooming out keeps the stored pan while its limit shrinks:
    // a pan of 200 at scale 2 in a 400-wide box is drawn at 100 once the scale is 1.5.
    const QPointF at = clampPan(pan, scale, box);
    return View(shell::RemoteImage{.path = path, .fit = true, .maxPx = 2400})
        .frame({.maxWidth = inf, .maxHeight = inf})
        .scaleEffect(scale)
        .offset(at.x(), at.y())
        .contentShape(Rectangle())
        .onMagnify(
            [c](double k) {
              // The factor k counts from the start of the pinch, so it multiplies base, which
              // stays fixed until the pinch ends. From base 2, k = 1.5 shows 3.
              const double s = zoom(c->base, k);
              c.set(&State::scale, s);
              // The exact comparison works because the clamp in zoom returns the bound itself.
              if (s == kMinScale) c.set(&State::pan, QPointF());
            },
            [c](double) { c.set(&State::base, c->scale); })
        .onDrag({.minDistance = 4,
                 .changed =
                     [c, box](const DragValue& v) {
                       // An unzoomed picture has no room to move. The live scale is read here, not
                       // the one captured when the body was built.
                       if (c->scale <= kMinScale) return;
                       // The translation counts from the start of the drag, so it is added to
                       // panBase; adding it to pan would count earlier movement again.
                       c.set(&State::pan, clampPan(c->panBase + v.translation(), c->scale, box));
                     },
                 .ended = [c](const DragValue&) { c.set(&State::panBase, c->pan); }})
        .onTapGesture(2, [c] {
          withAnimation(Animation::easeInOut(250), [c] {
            // A fresh State resets scale, pan and both gesture bases together, so the next pinch
            // or drag starts from the whole picture.
            c.update([](State& s) { s = State{}; });
          });
        });
  });
  // The same step per wheel turn as Ctrl + wheel gives a pinch.
  picture = View(std::make_shared<WheelZoom>(picture, [c](double dy) {
    c.update([dy](State& s) {
      // A wheel turn has no end event, so shown and base scale are written together; otherwise the
      // next pinch would start from an old scale. A turn of 120 points multiplies by about 1.35.
      s.scale = s.base = zoom(s.scale, wheelFactor(dy));
      if (s.scale == kMinScale) s.pan = s.panBase = QPointF();
    });
  }));
  return onBlack(picture, onClose);
}

// ---- VideoViewer ------------------------------------------------------------------

View VideoViewer::body(Ctx<State>& c) const {
  const QString target = path;
  const bool loop = round();
  c.onAppear([c, target, loop, net = shell::net(c)] {
    // With no network object or no request for the path, no player is made, and the failed flag
    // switches the waiting text to the error.
    auto req = net ? net->authedRequest(target) : std::nullopt;
    if (!req) {
      c.set(&State::failed, true);
      return;
    }
    std::shared_ptr<platform::VideoPlayer> p = shell::registry(c).services.videoPlayer();
    platform::VideoPlayer* raw = p.get();
    // The callback holds a bare pointer and reads through it only while the state still owns that
    // same player. This drops notifications that come after the view is gone, as well as any that
    // arrive before the player is stored below.
    watchPlayer(*raw, [c, raw](bool frame) {
      if (!c.alive() || c->player.get() != raw) return;
      c.update([raw, frame](State& s) {
        // The serial moves only on a new frame; the other notifications refresh the times and
        // flags alone.
        if (frame) s.serial = raw->frameSerial();
        s.pos = raw->position();
        s.dur = raw->duration();
        s.playing = raw->playing();
        s.broken = raw->status() == platform::VideoPlayer::Status::Failed;
      });
    });
    p->setMuted(false);
    // Only this player's own end matters: a round note starts again, any
    // other video rests at its end.
    p->setLooping(loop);
    p->open(req->request());
    p->play();
    // Storing the player replaces the loading text with the picture. Playing is set at once, so
    // the button shows "pause" without waiting for a notification.
    c.update([p](State& s) {
      s.player = p;
      s.playing = true;
    });
  });
  c.onDisappear([c] { releasePlayer(c->player); });

  auto toggle = [c] {
    // The player is looked up at the moment of the tap and asked for its own state, because the
    // copied playing flag is only as fresh as the last notification. Before loading, a tap does
    // nothing.
    auto p = c->player;
    if (!p) return;
    if (p->playing()) p->pause();
    else p->play();
  };

  View content;
  if (!c->player) {
    content = Text(c->failed ? QStringLiteral("Не получилось загрузить видео") : QStringLiteral("Загрузка…"))
                  .font(Font::system(15))
                  .foreground(P::muted())
                  .frame({.maxWidth = inf, .maxHeight = inf});
  } else {
    View picture = View(VideoPicture{c->player, c->serial, loop});
    // The circle is clipped first and then framed to the full area, so the rectangular tap shape
    // set next also covers the space around it.
    picture = loop ? picture.frame(320, 320).clipShape(Circle()).frame({.maxWidth = inf, .maxHeight = inf})
                   : picture.ignoresSafeArea();
    picture = picture.contentShape(Rectangle()).onTap(toggle);

    const qint64 dur = c->dur;
    // While the bar is dragged, scrub (0 or more) overrides the real position. Otherwise 15000 of
    // 60000 ms gives 0.25, and an unknown length gives 0 instead of a division by zero.
    const double shown = c->scrub >= 0 ? c->scrub : (dur > 0 ? double(c->pos) / dur : 0);
    auto seekTo = [c](double f) {
      auto p = c->player;
      // Without a known length a fraction cannot be turned into a time, so the seek is dropped.
      if (!p || p->duration() <= 0) return;
      // A drag may end outside the bar, so a fraction such as 1.2 seeks to the end and a negative
      // one to the start.
      p->seek(qint64(std::clamp(f, 0.0, 1.0) * p->duration()));
    };
    // The track is 4 points high, but the bar takes taps and drags over its full 24-point height.
    View bar = GeometryReader([c, shown, seekTo](Size s) {
      // At least 1, because taps and drags divide by the width.
      const double w = std::max(1.0, s.w);
      return ZStack(align::leading,
                    {
                        Capsule().fill(withAlpha(Qt::white, 0.3)).frame({.maxWidth = inf, .height = 4}),
                        Capsule().fill(QColor(Qt::white)).frame(std::max(4.0, w * shown), 4),
                        Circle().fill(QColor(Qt::white)).frame(12, 12).offset(w * shown - 6, 0),
                    })
          .frame({.maxWidth = inf, .maxHeight = inf})
          .contentShape(Rectangle())
          .onTapAt([seekTo, w](TapInfo t) { seekTo(t.local.x() / w); })
          .onDrag({.minDistance = 2,
                   .changed = [c, w](const DragValue& v) { c.set(&State::scrub, std::clamp(v.location.x() / w, 0.0, 1.0)); },
                   .ended =
                       [c, w, seekTo](const DragValue& v) {
                         // The player seeks once, on release; during the drag only scrub moves.
                         // Setting scrub to -1 afterwards gives the bar back to the playing
                         // position.
                         seekTo(v.location.x() / w);
                         c.set(&State::scrub, -1.0);
                       }});
    }).frame({.maxWidth = inf, .height = 24});
    // The left-hand time follows the finger too: scrub 0.5 of 60000 ms shows "0:30".
    const qint64 posShown = c->scrub >= 0 ? qint64(c->scrub * dur) : c->pos;
    View controls = HStack({.spacing = 12},
                           {
                               Button(View(shell::Ico{.name = c->playing ? QStringLiteral("pause") : QStringLiteral("play"),
                                                      .size = 22,
                                                      .color = Qt::white})
                                          .frame(40, 40),
                                      toggle),
                               Text(playTime(posShown)).font(Font::system(13).monospacedDigit()).foreground(QColor(Qt::white)),
                               bar,
                               Text(playTime(dur)).font(Font::system(13).monospacedDigit()).foreground(P::muted()),
                           })
                        .padding(Edge::Horizontal, 16)
                        .padding(Edge::Vertical, 8)
                        .background(withAlpha(Qt::black, 0.6));
    content = ZStack(align::bottom, {picture, controls});
  }
  View screen = onBlack(content, onClose);
  return onKey(screen, [toggle](int k, Qt::KeyboardModifiers) {
    // Returning false marks other keys as not handled here. Space counts as handled even while no
    // player exists.
    if (k != Qt::Key_Space) return false;
    toggle();
    return true;
  });
}

}  // namespace media
