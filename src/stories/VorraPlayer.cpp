#include "stories/VorraPlayer.h"

#include <QPainter>
#include <cmath>
#include <mutex>

#include "async/Clock.h"
#include "core/Net.h"
#include "shell/Client.h"
#include "shell/Registry.h"
#include "media/VideoPicture.h"
#include "media/Players.h"
#include "ui/Animate.h"
#include "ui/Paint.h"

namespace stories {

using namespace ui;

void VorraCtl::seek(double fraction) {
  auto pl = player.lock();
  if (!pl || pl->duration() <= 0) return;
  p = fraction;
  pl->seek(qint64(std::llround(fraction * double(pl->duration()))));
}

// The newest frame scaled once to the pixels it covers: the pages around a
// playing one (and the playing one between its frames) are then copied, not
// scaled again, on every frame a page change paints.
struct VorraScaled {
  std::mutex m;
  quint64 serial = ~quint64(0);
  QSize px;
  QImage img;
};

std::shared_ptr<VorraScaled> VorraPlayer::makeScaled() { return std::make_shared<VorraScaled>(); }

namespace {

// Plays or pauses the player as told; becoming active stops a voice note,
// so at most one of these sounds plays (also when this page is muted).
void apply(Ctx<VorraPlayer::State> c, bool active, bool muted) {
  auto p = c->player;
  if (!p) return;
  p->setMuted(muted);
  if (active) {
    if (!c->was)
      if (media::Players* ps = media::players(c)) ps->voice.stop();
    p->play();
  } else {
    p->pause();
  }
  if (c->was != active) c.set(&VorraPlayer::State::was, active);
}

View picture(std::shared_ptr<platform::VideoPlayer> p, quint64 serial, bool fill, std::shared_ptr<VorraScaled> cache) {
  return Canvas(QStringLiteral("vorra%1/%2/%3").arg(quintptr(p.get())).arg(serial).arg(fill),
                [p, serial, fill, cache](QPainter& g, Size s) {
                  const QImage src = p ? p->frame() : QImage();
                  if (src.isNull() || s.w <= 0 || s.h <= 0) return;
                  const QSizeF is = QSizeF(src.size()).scaled(QSizeF(s.w, s.h), fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
                  const QRectF r(QPointF((s.w - is.width()) / 2, (s.h - is.height()) / 2), is);
                  const qreal dpr = g.device() ? g.device()->devicePixelRatioF() : 1.0;
                  const QSize px = (is * dpr).toSize();
                  if (px.isEmpty()) return;
                  std::lock_guard lock(cache->m);
                  if (cache->serial != serial || cache->px != px) {
                    cache->img = src.scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                    cache->img.setDevicePixelRatio(dpr);
                    cache->serial = serial;
                    cache->px = px;
                  }
                  g.save();
                  g.setClipRect(QRectF(0, 0, s.w, s.h));
                  g.drawImage(r.topLeft(), cache->img);
                  g.restore();
                })
      .frame({.maxWidth = inf, .maxHeight = inf});
}

}  // namespace

View VorraPlayer::body(Ctx<State>& c) const {
  auto makePlayer = shell::registry(c).services.videoPlayer;
  c.onAppear([c, path = path, ctl = ctl, fit = fit, active = active, muted = muted, makePlayer, net = shell::net(c)] {
    c.set(&State::fit, fit);
    auto req = net ? net->authedRequest(path) : std::nullopt;
    if (!req) return;  // stays black
    if (!makePlayer) return;
    std::shared_ptr<platform::VideoPlayer> p = makePlayer();
    if (!p) return;
    platform::VideoPlayer* raw = p.get();
    media::watchPlayer(*raw, [c, raw](bool frame) {
      if (frame && c.alive() && c->player.get() == raw) c.set(&State::serial, raw->frameSerial());
    });
    p->setLooping(true);
    p->setMuted(muted);
    p->open(req->request());
    if (ctl) ctl->player = p;
    c.set(&State::player, p);
    apply(c, active, muted);
  });
  c.onDisappear([c] { media::releasePlayer(c->player); });
  c.onChange<bool>(active, [c, muted = muted](const bool&, const bool& on) { apply(c, on, muted); });
  c.onChange<bool>(muted, [c, active = active](const bool&, const bool& m) { apply(c, active, m); });
  // The position, ten times a second while this page plays.
  c.task(active, [c, ctl = ctl, active = active]() -> async::Task<void> {
    if (!active || !ctl) co_return;
    for (;;) {
      auto s = async::sleep(kTickMs);
      const bool slept = co_await s;
      if (!slept || !c.alive()) co_return;
      auto p = c->player;
      if (!p || ctl->dragging || p->duration() <= 0) continue;
      ctl->p = std::clamp(double(p->position()) / double(p->duration()), 0.0, 1.0);
    }
  });
  // The page under it is black already.
  if (!c->player) return EmptyView();
  return picture(c->player, c->serial, !c->fit, c->scaled);
}

View VorraBar::body(Ctx<State>& c) const {
  auto ctl = this->ctl;
  if (ctl) c.observe(ctl->p);
  const double p = ctl ? ctl->p() : 0;
  const double thick = c->on ? 7 : 3;
  return GeometryReader([c, ctl, p, thick](Size s) {
           const double w = s.w < 1 ? 1 : s.w;
           auto set = [c, ctl, w](const DragValue& v) {
             if (!c->on) withAnimation(Animation::easeOut(120), [&] { c.set(&State::on, true); });
             if (!ctl) return;
             ctl->dragging = true;
             // The bar spans its page, which spans the window: the finger's
             // window position is its position along the bar.
             ctl->seek(std::clamp(v.location.x() / w, 0.0, 1.0));
           };
           return ZStack(align::bottomLeading,
                         {
                             Rectangle().fill(withAlpha(Qt::white, 0.28)).frame({.maxWidth = inf, .height = thick}),
                             Rectangle().fill(QColor(Qt::white)).frame(s.w * p, thick),
                         })
               .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::bottomLeading})
               .contentShape(Rectangle())
               .onDrag({.minDistance = 0,
                        .changed = set,
                        .ended =
                            [c, ctl](const DragValue&) {
                              withAnimation(Animation::easeOut(120), [&] { c.set(&State::on, false); });
                              if (ctl) ctl->dragging = false;
                            },
                        .priority = GesturePriority::High});
         })
      .frame({.maxWidth = inf, .height = kHeight})
      .id(QStringLiteral("vorraBar"));
}

}  // namespace stories
