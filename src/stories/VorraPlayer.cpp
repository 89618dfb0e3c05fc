#include "stories/VorraPlayer.h"

#include <cmath>

#include "async/Clock.h"
#include "core/Net.h"
#include "media/VideoPicture.h"
#include "media/VoicePlayer.h"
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

namespace {

// Plays or pauses the player as told; becoming active stops a voice note,
// so at most one of these sounds plays (also when this page is muted).
void apply(Ctx<VorraPlayer::State> c, bool active, bool muted) {
  auto p = c->player;
  if (!p) return;
  p->setMuted(muted);
  if (active) {
    if (!c->was) media::AudioPlayer::shared().stop();
    p->play();
  } else {
    p->pause();
  }
  if (c->was != active) c.set(&VorraPlayer::State::was, active);
}

}  // namespace

View VorraPlayer::body(Ctx<State>& c) const {
  c.onAppear([c, path = path, ctl = ctl, fit = fit, active = active, muted = muted] {
    c.set(&State::fit, fit);
    auto req = core::Net::authedRequest(path);
    if (!req) return;  // stays black
    std::shared_ptr<platform::VideoPlayer> p = platform::VideoPlayer::create();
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
  View pic = c->player ? View(media::VideoPicture{c->player, c->serial, !c->fit}) : EmptyView();
  return ZStack({Rectangle().fill(QColor(Qt::black)), pic}).frame({.maxWidth = inf, .maxHeight = inf}).clipped();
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
