#include "stories/VorraPlayer.h"

#include <QPainter>
#include <cmath>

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

std::shared_ptr<platform::VideoPlayer> VorraPlayers::take(const Make& make) {
  if (idle_.empty()) return make ? make() : nullptr;
  std::shared_ptr<platform::VideoPlayer> p = std::move(idle_.back());
  idle_.pop_back();
  return p;
}

void VorraPlayers::give(std::shared_ptr<platform::VideoPlayer> player) {
  if (!player) return;
  media::releasePlayer(player);
  player->close();
  idle_.push_back(std::move(player));
  while (idle_.size() > kSpare) idle_.pop_front();
}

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

// Lets go of the player while its tab is hidden: its place in the video is
// kept for the next player, and with keepFrame its last frame too, so the
// page shows it rather than black until the next one catches up.
void letGo(Ctx<VorraPlayer::State> c, bool keepFrame) {
  auto p = c->player;
  if (!p) return;
  // A player let go of before it caught up keeps the place it was given.
  const qint64 at = c->resumeAt >= 0 ? c->resumeAt : p->position();
  QImage last;
  if (keepFrame) last = c->still.isNull() ? p->frame() : c->still;
  media::releasePlayer(p);
  c.update([&](VorraPlayer::State& s) {
    s.player.reset();
    s.serial = 0;
    s.was = false;
    s.resumeAt = at;
    s.still = last;
  });
}

// The frame is scaled as it is painted. The view layer keeps what a page
// painted while nothing in it changes (a page sliding by is copied, not
// painted again); a copy of each frame at the screen's pixels, several
// megabytes a page made anew a dozen times a second, only left the heap
// full of holes the next one did not fit in.
View picture(std::shared_ptr<platform::VideoPlayer> p, quint64 serial, QImage still, bool fill) {
  // A kept frame stands in for the player's until the player catches up.
  const bool fromStill = !still.isNull();
  const QString key = fromStill ? QStringLiteral("vorra-still%1/%2").arg(still.cacheKey()).arg(fill)
                                : QStringLiteral("vorra%1/%2/%3").arg(quintptr(p.get())).arg(serial).arg(fill);
  return Canvas(key,
                [p, still, fromStill, fill](QPainter& g, Size s) {
                  const QImage src = fromStill ? still : p ? p->frame() : QImage();
                  if (src.isNull() || s.w <= 0 || s.h <= 0) return;
                  const QSizeF is = QSizeF(src.size() / std::max<qreal>(1, src.devicePixelRatio()))
                                        .scaled(QSizeF(s.w, s.h), fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
                  if (is.isEmpty()) return;
                  const QRectF r(QPointF((s.w - is.width()) / 2, (s.h - is.height()) / 2), is);
                  g.save();
                  g.setClipRect(QRectF(0, 0, s.w, s.h));
                  g.setRenderHint(QPainter::SmoothPixmapTransform);
                  g.drawImage(r, src);
                  g.restore();
                })
      .frame({.maxWidth = inf, .maxHeight = inf});
}

}  // namespace

View VorraPlayer::body(Ctx<State>& c) const {
  // Makes the player and plays or pauses it as the page asks; it goes on
  // from where a player let go of before it was.
  auto start = [c, path = path, ctl = ctl, fit = fit, players = players, makePlayer = shell::registry(c).services.videoPlayer,
                net = shell::net(c)](bool active, bool muted) {
    c.set(&State::fit, fit);
    auto req = net ? net->authedRequest(path) : std::nullopt;
    if (!req) return;  // stays black
    if (!makePlayer) return;
    const VorraPlayers::Make make = [&makePlayer]() -> std::shared_ptr<platform::VideoPlayer> { return makePlayer(); };
    const std::shared_ptr<platform::VideoPlayer> p = players ? players->take(make) : make();
    if (!p) return;
    platform::VideoPlayer* raw = p.get();
    media::watchPlayer(*raw, [c, raw](bool frame) {
      if (!c.alive() || c->player.get() != raw) return;
      if (c->resumeAt >= 0) {
        // Frames before the seek would show the video's start for a moment:
        // the kept frame stays until one comes from the old place.
        if (raw->duration() <= 0) return;
        const qint64 at = std::min(c->resumeAt, raw->duration());
        c.set(&State::resumeAt, qint64(-1));
        if (at > 0) raw->seek(at);
        return;
      }
      if (!frame) return;
      if (!c->still.isNull()) c.set(&State::still, QImage());
      c.set(&State::serial, raw->frameSerial());
    });
    p->setLooping(true);
    p->setMuted(muted);
    p->open(req->request());
    if (ctl) ctl->player = p;
    c.update([&](State& s) {
      s.player = p;
      s.serial = 0;
    });
    apply(c, active, muted);
  };
  c.onAppear([start, loaded = loaded, active = active, muted = muted] {
    if (loaded) start(active, muted);
  });
  c.onDisappear([c, players = players] {
    if (players) players->give(c->player);
    else media::releasePlayer(c->player);
  });
  // {loaded, active}: a hidden tab lets go of the player (the page that was
  // playing keeps its frame); shown again, a new one goes on from there.
  c.onChange<std::pair<bool, bool>>({loaded, active}, [c, start, muted = muted](const std::pair<bool, bool>& was,
                                                                                  const std::pair<bool, bool>& now) {
    if (!now.first) {
      if (was.first) letGo(c, was.second);
    } else if (!was.first) {
      start(now.second, muted);
    } else {
      apply(c, now.second, muted);
    }
  });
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
  // The page under it is black already. A player passed on from another
  // page shows nothing of that page's video: only frames it had since.
  const bool own = c->player && c->serial != 0;
  if (!own && c->still.isNull()) return EmptyView();
  return picture(own ? c->player : nullptr, c->serial, c->still, !c->fit);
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
