/*
 * Builds the full-screen player from the MusicPlayer found in the environment. The body stacks
 * backdrop layers first and, when there is a current track, a column with header, artist names,
 * pulsing cover, controls, sliders and button bar on top. Buttons either call the player directly
 * or set a field of State, and the sheets bound to those fields (queue, equaliser, track menu)
 * open from there. A downward drag, the header's down button and the choice of an artist in the
 * menu close the player through showFull. Key handlers wrap the finished screen last.
 */
#include <algorithm>

#include "core/AppVm.h"
#include "core/Tabs.h"
#include "music/MBackdrop.h"
#include "music/MEqualizer.h"
#include "music/MFrames.h"
#include "music/MIcons.h"
#include "music/MSheets.h"
#include "music/MVolume.h"
#include "music/MusicOverlay.h"
#include "music/MusicPlayer.h"
#include "music/MusicScreen.h"
#include "shell/Registry.h"
#include "ui/Keys.h"

namespace music {

using namespace ui;

// Picks the size from the combined length, counting 3 for each gap between artists: names of 4 and
// 5 characters make 4 + 5 + 3 = 12, so 72. The max() keeps an empty list at 0, which gives 96.
double MFullPlayer::namesSize(const QStringList& artists) {
  qsizetype n = 0;
  for (const QString& a : artists) n += a.size();
  n += 3 * std::max<qsizetype>(artists.size() - 1, 0);
  if (n <= 11) return 96;
  if (n <= 22) return 72;
  return 52;
}

namespace {

View circleBtn(const QString& icon, std::function<void()> fn) {
  return Button(glass(View(MIc{icon, 22, Qt::white}).frame(40, 40), Circle()), std::move(fn));
}

View names(const MTrack& t) {
  const double size = MFullPlayer::namesSize(t.artists);
  std::vector<View> lines;
  // At most four names are shown, though the size above was chosen from the length of them all.
  for (int i = 0; i < std::min<qsizetype>(t.artists.size(), 4); ++i) {
    lines.push_back(View(Text(t.artists[i])
                             .font(Font::system(size, Weight::Black))
                             .tracking(-0.04 * size)
                             .foreground(QColor(Qt::white))
                             .lineLimit(2)
                             .minimumScaleFactor(0.4))
                        .shadow(withAlpha(Qt::black, 0.2), 14, 0, 4)
                        .id(i));
  }
  return VStack({.spacing = -8, .align = HGuide::Leading}, std::move(lines))
      .frame({.maxWidth = inf, .alignment = align::leading})
      .padding(Edge::Horizontal, 22)
      .allowsHitTesting(false);
}

// The cover and its glow, pulsing with the beat while the music plays.
struct MPulseCover {
  MTrack t;
  // Two scales are nested: the inner one follows the beat frame by frame, the outer one springs
  // between 0.9 and 1 when playback stops or starts. The glow shares only the outer one, so it
  // does not pulse.
  View body(Ctx<>& c) const {
    auto* mp = c.objectOrNull<MusicPlayer>();
    if (!mp) return EmptyView();
    const bool playing = mp->isPlaying();
    const QColor glow = withAlpha(mp->colors()[0].color(), 0.75);
    const MBeat* beat = mp->beat;
    // Copied so that the timeline's closure holds plain values and does not refer back to this
    // view.
    const QString id = t.id;
    const int cv = t.cv;
    const Animation spring = Animation::spring(400, 0.75);
    View glowV = blurredRect(glow, 150, 150, 20, 26).offset(0, 18).scaleEffect(playing ? 1 : 0.9).animation(spring, playing);
    View cover = MTimeline{kPlayerFrameMs, playing, [id, cv, playing, beat](double tm) {
                             // A pulse of 1 enlarges the cover by 5 %, a pulse of 0 leaves it at
                             // its own size.
                             const double f = beatPulse(playing, beat, tm, beatNow());
                             return View(MCover{id, cv})
                                 .frame(168, 168)
                                 .clipShape(RoundedRectangle(20))
                                 .overlay(RoundedRectangle(20).strokeBorder(withAlpha(Qt::white, 0.14), 1))
                                 .scaleEffect(1 + 0.05 * f);
                           }};
    return ZStack({glowV, View(cover).scaleEffect(playing ? 1 : 0.9).animation(spring, playing)}).padding(Edge::Vertical, 12);
  }
};

}  // namespace

View MFullPlayer::body(Ctx<State>& c) const {
  const std::shared_ptr<shell::SheetCount> sheets = shell::registry(c).sheets;
  sheets->add(c->mark);
  // Both callbacks hold the shared pointer, so the counter is still there when the view
  // disappears.
  c.onAppear([sheets] { sheets->changed(); });
  c.onDisappear([sheets] { sheets->changed(); });
  auto* mp = c.objectOrNull<MusicPlayer>();
  auto* vm = c.objectOrNull<core::AppVm>();
  auto* eq = c.objectOrNull<MEqualizer>();
  // The closures below use `mp` without checking it again and rely on this return. `vm`, `eq` and
  // `vol` may be null and are tested where they are used.
  if (!mp) return EmptyView();
  const auto cur = mp->current();
  const bool playing = mp->isPlaying();

  std::vector<View> layers;
  const QColor ground = argb(0xFF070913);
  // The first layer lies at the back. The opaque ground goes in whether or not there is a track,
  // so the screen is covered even when nothing is loaded.
  layers.push_back(Rectangle().fill(ground).ignoresSafeArea());
  if (cur) layers.push_back(View(MBlurBG{cur->id, cur->cv, 2.2, 60, 0.9, ground}).ignoresSafeArea());
  layers.push_back(View(MAurora{mp->colors(), playing}).opacity(0.7).ignoresSafeArea().allowsHitTesting(false));
  // Darkens the top by about 15 % and the bottom by about 72 %, leaving the middle clear, so that
  // the white controls stand out. It takes no taps, like the aurora.
  layers.push_back(Rectangle()
                       .fill(LinearGradient{.stops = {{0, argb(0x2605070F)}, {0.5, QColor(Qt::transparent)}, {1, argb(0xB805070F)}}})
                       .ignoresSafeArea()
                       .allowsHitTesting(false));
  if (cur) {
    // A copy: the menu buttons open the sheet for the track that was shown when they were built,
    // even if the player has moved on since.
    const MTrack t = *cur;
    const QString label = mp->label().isEmpty() ? QStringLiteral("Музыка") : mp->label();
    View header = HStack({circleBtn(MI::down(), [mp] { mp->showFull = false; }), Spacer(),
                          Text(label).font(Font::system(20, Weight::Black)).tracking(-0.5).foreground(argb(0xFFFFF36B)).lineLimit(1),
                          Spacer(), circleBtn(MI::more(), [c, t] { c.set(&State::menu, std::optional<MTrack>(t)); })})
                      .padding(Insets{8, 16, 0, 16});
    const bool liked = t.me == 1;
    // The spring is keyed on t.me, so it runs when the rating changes and not on other rebuilds.
    View likeIcon = View(MIc{liked ? MI::heartOn() : MI::heart(), 34, Qt::white})
                        .scaleEffect(liked ? 1.06 : 1)
                        .animation(Animation::spring(300, 0.5), t.me);
    View controls = HStack({.spacing = 10},
                           {
                               Button(glass(View(MIc{playing ? MI::pause() : MI::play(), 34, Qt::white}).frame(84, 84), Circle()),
                                      [mp] { mp->toggle(); }),
                               Button(glass(VStack({.spacing = 2},
                                                   {
                                                       Text(t.title)
                                                           .font(Font::system(21, Weight::Heavy))
                                                           .tracking(-0.5)
                                                           .foreground(QColor(Qt::white))
                                                           .lineLimit(1),
                                                       Text(t.artist + (t.off ? QStringLiteral(" · официальный") : QString()))
                                                           .font(Font::system(12.5))
                                                           .foreground(withAlpha(Qt::white, 0.72))
                                                           .lineLimit(1),
                                                   })
                                                .padding(Edge::Horizontal, 16)
                                                .frame({.maxWidth = inf, .height = 84}),
                                            Capsule()),
                                      [c, t] { c.set(&State::menu, std::optional<MTrack>(t)); }),
                               Button(glass(likeIcon.frame(84, 84), Circle()), [mp] { mp->rate(QStringLiteral("like")); }),
                           })
                        .padding(Edge::Horizontal, 16);
    // The content shape makes the whole 56-point square take taps, not just the icon's strokes.
    // Five squares with the paddings (2 × 12 and 2 × 16) need a width of at least 336.
    auto barBtn = [](const QString& icon, double size, QColor color, std::function<void()> fn) {
      return Button(View(MIc{icon, size, color}).frame(56, 56).contentShape(Rectangle()), std::move(fn));
    };
    // Yellow means the sound is really being changed: an equaliser that is on with all gains at 0
    // leaves the icon white.
    const bool eqOn = eq && eq->active();
    // The spacers alone set the gaps: with the stack's own spacing as well
    // the five buttons need more than a narrow window's width.
    View bar = glass(HStack({.spacing = 0},
                            {
                                barBtn(MI::dislike(), 27, t.me == -1 ? argb(0xFFFF8A80) : QColor(Qt::white),
                                       [mp] { mp->rate(QStringLiteral("dislike")); }),
                                Spacer(),
                                barBtn(MI::prev(), 30, Qt::white, [mp] { mp->prev(); }),
                                Spacer(),
                                barBtn(MI::next(), 30, Qt::white, [mp] { mp->next(true); }),
                                Spacer(),
                                barBtn(MI::eq(), 27, eqOn ? argb(0xFFFFF36B) : QColor(Qt::white), [c] { c.set(&State::showEq, true); }),
                                Spacer(),
                                barBtn(MI::queue(), 27, Qt::white, [c] { c.set(&State::showQueue, true); }),
                            })
                         .padding(Insets{2, 12, 2, 12}),
                     Capsule())
                   .padding(Insets{12, 16, 12, 16});
    // Added last, so the column lies above the backdrop and its buttons get the taps.
    layers.push_back(VStack({.spacing = 0},
                            {
                                header,
                                names(t),
                                MPulseCover{t},
                                controls,
                                View(MSeek{}).padding(Insets{14, 22, 0, 22}),
                                View(MVolumeBar{}).padding(Insets{10, 22, 0, 22}),
                                bar,
                            }));
  }

  View screen = ZStack(std::move(layers))
                    .onDrag({.minDistance = 30,
                             .ended =
                                 [mp](const DragValue& v) {
                                   const QPointF tr = v.translation();
                                   // Only a mostly vertical pull down closes: 130 down and 40
                                   // sideways does, 130 down and 110 sideways does not. Upward
                                   // drags have a negative y and never pass.
                                   if (tr.y() > 120 && std::abs(tr.x()) < 100) mp->showFull = false;
                                 }})
                    .sheet(c.bind(&State::showQueue), [] { return View(MQueueSheet{}); },
                           {.detents = {Detent::medium(), Detent::large()}})
                    .sheet(c.bind(&State::showEq), [] { return View(MEqSheet{}); }, {.detents = {Detent::large()}})
                    .sheet<MTrack>(
                        c.bind(&State::menu),
                        [c, mp, vm](const MTrack& t) {
                          // Choosing an artist empties `menu`, which dismisses the sheet, then
                          // leaves the key in the player, switches to the music tab and closes the
                          // full player, uncovering that tab.
                          return trackSheet(t, [c, mp, vm](const QString& key) {
                            c.set(&State::menu, std::optional<MTrack>());
                            mp->openArtistKey = key;
                            if (vm) vm->tab = core::tabs::music;
                            mp->showFull = false;
                          });
                        },
                        trackSheetOpts());
  auto* vol = c.objectOrNull<MVolume>();
  // Media keys are tried first. Space toggles playback only without modifiers and with a current
  // track; returning false leaves the key unhandled here.
  screen = onKey(screen, [mp](int key, Qt::KeyboardModifiers mods) {
    if (mediaKey(*mp, key)) return true;
    if (key != Qt::Key_Space || mods != Qt::NoModifier || !mp->current()) return false;
    mp->toggle();
    return true;
  });
  // The arrows seek and set the volume before any list of the player would
  // take them for scrolling.
  return onKeyFirst(screen, [mp, vol](int key, Qt::KeyboardModifiers mods) {
    // Qt can report arrow keys with KeypadModifier set, on macOS even for the ordinary ones, so
    // that modifier is let through.
    if (mods != Qt::NoModifier && mods != Qt::KeypadModifier) return false;
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
      const double dur = mp->clock.duration();
      // seek() is given a fraction of the duration, so an unknown length of 0 must not get as far
      // as the division. At 60 s of 240 s, a step of 10 s would ask for 70 / 240, about 0.29.
      if (dur <= 0) return false;
      mp->seek((mp->clock.elapsed() + (key == Qt::Key_Right ? kKeySeekS : -kKeySeekS)) / dur);
      return true;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && vol) {
      // The clamp lets a step near either end stop exactly at 0 or 1.
      vol->set(std::clamp(vol->v() + (key == Qt::Key_Up ? kKeyVolume : -kKeyVolume), 0.0f, 1.0f));
      return true;
    }
    return false;
  });
}

}  // namespace music
