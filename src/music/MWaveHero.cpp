/*
 * Draws the personal wave's card and the page that holds it. The card asks the player whether the
 * wave is its current list, and from that answer picks the gradient, the caption and what a tap
 * does; the glyph also depends on whether sound is running. The page's task hands the view model
 * to the player and then awaits the store's load, and the card starts its playback from that same
 * store's wave.
 */
#include "music/MWaveHero.h"

#include "core/AppVm.h"
#include "core/Color.h"
#include "music/MusicPlayer.h"
#include "music/MusicStore.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"

namespace music {

using namespace ui;

namespace {

QColor argb(quint32 v) { return core::colorArgb(v); }

}  // namespace

View MWaveHero::body(Ctx<>& c) const {
  auto* mpp = c.objectOrNull<MusicPlayer>();
  auto* st = c.objectOrNull<MusicStore>();
  auto* vm = c.objectOrNull<core::AppVm>();
  // A missing view model does not hide the card, because the tap tests it before showing a
  // message.
  if (!mpp || !st) return EmptyView();
  MusicPlayer& mp = *mpp;
  const auto cur = mp.current();
  // "wave" is the tag the tap passes to play() below. A track started under another tag leaves the
  // card inactive, so a tap then starts the wave instead of pausing that track. A paused wave is
  // still active, only not playing.
  const bool active = mp.ctx == QLatin1String("wave") && cur.has_value();
  const bool playing = active && mp.isPlaying();

  Stops stops;
  if (active) {
    const MColors& k = mp.colors();
    stops = {{0, k[0].color()}, {0.5, k[1].color()}, {1, k[2].color()}};
  } else {
    stops = {{0, argb(0xFF6C5CE7)}, {0.5, argb(0xFF2FC4F2)}, {1, argb(0xFFE056A0)}};
  }
  // Captured by value because the tap runs after body has returned. The active flag is the one
  // from this drawing, while the store's wave is read at the moment of the tap, so tracks loaded
  // in between are found.
  auto action = [mpp, st, vm, active] {
    MusicPlayer& p = *mpp;
    if (active) return p.toggle();
    if (!st->wave->isEmpty()) {
      p.setVm(vm);
      return p.play(st->wave(), 0, QStringLiteral("wave"), QStringLiteral("Моя волна"));
    }
    if (vm) vm->say(QStringLiteral("Пока нет треков — загрузи первый"));
  };

  View pill = Text(active ? "СЕЙЧАС ИГРАЕТ" : "ПЕРСОНАЛЬНО")
                  .font(Font::system(11, Weight::Heavy))
                  .tracking(1.4)
                  .foreground(QColor(Qt::white))
                  .padding(Insets{5, 10, 5, 10})
                  .background(Capsule().fill(withAlpha(Qt::white, 0.18)));
  // The play triangle is moved one unit right, as its visual weight lies left of its box's centre;
  // the pause bars are symmetric and stay put.
  View disc = ZStack({
                         Circle().fill(QColor(Qt::white)),
                         View(shell::Ico{playing ? "pause" : "play", 28, argb(0xFF10131F)})
                             .offset(playing ? 0 : 1, 0),
                     })
                  .frame(64, 64)
                  .shadow(withAlpha(Qt::black, 0.35), 14, 0, 7);
  View words = VStack({.spacing = 3, .align = HGuide::Leading},
                      {
                          Text("Моя волна").font(Font::system(38, Weight::Black)).tracking(-1.2).foreground(QColor(Qt::white)),
                          Text("Подстраивается под тебя: лайкай и пропускай")
                              .font(Font::system(13.5))
                              .foreground(withAlpha(Qt::white, 0.82))
                              .multilineTextAlignment(HGuide::Leading),
                      });
  View front = VStack({.spacing = 0, .align = HGuide::Leading},
                      {
                          HStack({.spacing = 0, .align = VGuide::Top}, {pill, Spacer()}),
                          Spacer(),
                          HStack({.spacing = 0, .align = VGuide::Bottom}, {words, Spacer(8), disc}),
                      })
                   .padding(18);
  // The whole card is the button, so the disc needs no action of its own.
  return Button(ZStack(align::bottomLeading,
                       {
                           Rectangle().fill(LinearGradient{.stops = stops,
                                                           .start = UnitPoint::topLeading(),
                                                           .end = UnitPoint::bottomTrailing()}),
                           front,
                       })
                    .frame({.maxWidth = inf, .height = 206})
                    .clipShape(RoundedRectangle(30))
                    .shadow(withAlpha(Qt::black, 0.35), 14, 0, 8),
                action)
      .id(QStringLiteral("wave-hero"));
}

View MusicTabPage::body(Ctx<>& c) const {
  // Not observed here: the page itself shows nothing of them.
  MusicPlayer* mp = c.env().object<MusicPlayer>();
  MusicStore* st = c.env().object<MusicStore>();
  core::AppVm* vm = c.env().object<core::AppVm>();
  if (mp && st && vm) {
    c.task([mp, st, vm]() -> async::Task<void> {
      // Set before the await, so the player has its view model even while the load is still under
      // way.
      mp->setVm(vm);
      co_await st->load(*vm);
    });
  }
  return shell::TabPage{QStringLiteral("Музыка"),
                        VStack({.spacing = 0}, {View(MWaveHero{}).padding(Insets{4, 16, 0, 16}), Spacer()})};
}

}  // namespace music
