// Voice notes and round videos as the bubbles draw them. Playing them is the
// media part's: a voice bubble toggles its note through media::VoiceHub and
// follows what it publishes; a round video on screen holds a
// media::CirclePlayer over its poster, with the sound where media::CircleHub
// says.
#include <QPainter>
#include <algorithm>

#include "shell/Registry.h"
#include "chats/Bodies.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "media/CirclePlayer.h"
#include "media/VoiceBars.h"
#include "media/Players.h"
#include "media/VoicePlayer.h"
#include "shell/RemoteImage.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;
using media::CircleHub;
using media::VoiceHub;

// ---- Records ------------------------------------------------------------------

NoteRec NoteRec::voice(const core::Msg& m) {
  // Without a "voice" record the defaults stay. The empty id is what the bubble tests: its tap
  // then does nothing and it never counts as playing.
  NoteRec r;
  if (auto v = m.raw.obj(u"voice")) {
    r.id = v->str(u"id");
    r.dur = v->int_(u"dur");
    r.pk = v->str(u"pk");
  }
  return r;
}

NoteRec NoteRec::video(const core::Msg& m) {
  // Each kind fills only its own extra field: pk stays empty here, as poster stays false for a
  // voice note.
  NoteRec r;
  if (auto v = m.raw.obj(u"video")) {
    r.id = v->str(u"id");
    r.dur = v->int_(u"dur");
    r.poster = v->bool_(u"poster");
  }
  return r;
}

View VoiceBubble::body(Ctx<>& c) const {
  // The app's voice-note player; none (a bubble mounted alone) leaves it idle.
  media::Players* ps = media::players(c);
  // Points into the app's players, so it is borrowed. Null is an ordinary state, and later uses
  // test for it.
  VoiceHub* hub = ps ? &ps->voice : nullptr;
  // Observing these values is what rebuilds the bubble as playback moves. They are shared by the
  // voice bubbles, so a change may concern another note; playing below tells whose it is.
  if (hub) {
    c.observe(hub->playingId);
    c.observe(hub->progress);
  }
  core::AppVm* vm = c.env().object<core::AppVm>();
  // Watched for the sake of unplayed(m): the dot is worked out anew when played changes.
  if (vm) c.observe(vm->played);

  const NoteRec note = NoteRec::voice(m);
  // The empty id is ruled out first, or a message without a voice record would match an empty
  // playingId.
  const bool playing = hub && !note.id.isEmpty() && hub->playingId() == note.id;
  // The hub's progress belongs to whichever note is playing, so the others must draw 0 instead of
  // reading it.
  const double shown = playing ? hub->progress() : 0.0;
  const bool unplayed = vm && vm->unplayed(m);
  const QColor played = mine ? QColor(Qt::white) : P::sky();
  const QColor idle = mine ? withAlpha(Qt::white, 0.4) : QColor(0x8E, 0x8E, 0x93, 0x55);
  // Elapsed time while playing, the full length otherwise. With dur 20 and shown 0.25 it gives 5;
  // fractions of a second are cut off.
  const qint64 secs = playing ? qint64(double(note.dur) * shown) : note.dur;
  const QList<double> fr = media::voiceBars(note.pk);

  // The painter gets copies, since it may run after this call's locals are gone.
  View wave = Canvas([fr, shown, played, idle](QPainter& p, Size s) {
                media::paintBars(p, s.w, s.h, fr, shown, played, idle);
              }).frame(150, 26);

  // Captured by value, because a tap comes after this build is over. playing is therefore the
  // state this build showed, and a rebuild supplies a new closure.
  auto tap = [m = m, mine = mine, id = note.id, playing, vm, hub, out = shell::registry(c).services.audioOut] {
    if (id.isEmpty()) return;
    // Marked when a note is being started, not when it is being stopped, and not for one's own
    // notes.
    if (!mine && !playing && vm) vm->markPlayed(m);
    if (hub)
      hub->toggle(
        id,
        [vm](const QString& t) {
          if (vm) vm->say(t);
        },
        out);
  };

  return HStack({.spacing = 10},
                {
                    Button(View(shell::Ico{.name = playing ? "pause" : "play",
                                           .size = 20,
                                           .color = mine ? P::mineB() : QColor(Qt::white)})
                               .frame(42, 42)
                               .background(Circle().fill(mine ? QColor(Qt::white) : P::blue())),
                           tap),
                    VStack({.spacing = 2, .align = HGuide::Leading},
                           {
                               wave,
                               HStack({.spacing = 6},
                                      {
                                          Text(media::clockText(secs))
                                              .font(Font::system(12))
                                              .foreground(mine ? withAlpha(Qt::white, 0.8) : P::muted()),
                                          when(unplayed, Circle()
                                                             .fill(mine ? QColor(Qt::white) : P::blue())
                                                             .frame(7, 7)),
                                      }),
                           }),
                })
      .padding(Edge::Vertical, 4);
}

// ---- VideoCircle ----------------------------------------------------------------

View VideoCircle::body(Ctx<State>& c) const {
  media::Players* ps = media::players(c);
  CircleHub* hub = ps ? &ps->circle : nullptr;
  // Lets this circle drop its ring and show the muted icon when the sound goes elsewhere.
  if (hub) c.observe(hub->sound);
  core::AppVm* vm = c.env().object<core::AppVm>();
  if (vm) c.observe(vm->played);

  const NoteRec note = NoteRec::video(m);
  // The hub holds one id, so a circle that claims the sound takes it from the one before. An empty
  // sound means nobody has it, hence the test for an empty note id.
  const bool withSound = hub && !note.id.isEmpty() && hub->sound() == note.id;
  const bool unplayed = vm && vm->unplayed(m);
  // The id comes from the server: encoded, it can only name one path part;
  // an id that names no file loads nothing.
  const QString part = idPart(note.id);
  // Built even when part is empty, so it names a video only together with the !part.isEmpty()
  // tests that guard its uses below.
  const QString base = QStringLiteral("/api/mod/video/") + part;

  c.onAppear([c] { c.set(&State::on, true); });
  // The sound is released only if this circle still holds it; without that comparison, scrolling
  // this one away would mute another circle that has since taken over. Resetting prog makes the
  // ring start from nothing when the circle returns.
  c.onDisappear([c, hub, id = note.id] {
    c.set(&State::on, false);
    c.set(&State::prog, 0.0);
    if (hub && !id.isEmpty() && hub->sound() == id) hub->sound = QString();
  });

  // A tap switches the sound and does not stop the picture. Claiming the sound also marks someone
  // else's video as played; giving it up marks nothing.
  auto tap = [c, m = m, id = note.id, withSound, vm, hub] {
    if (id.isEmpty()) return;
    if (withSound) {
      if (hub) hub->sound = QString();
    } else {
      if (!m.mine && vm) vm->markPlayed(m);
      if (hub) hub->sound = id;
    }
    // Runs after either branch, so a tap leaves the player wanted even if on was still false.
    if (!c->on) c.set(&State::on, true);
  };

  View pill = HStack({.spacing = 5},
                     {
                         Text(media::clockText(note.dur)).font(Font::system(12, Weight::Semibold)).foreground(QColor(Qt::white)),
                         when(unplayed, Circle().fill(P::blue()).frame(7, 7)),
                         when(!withSound, shell::Ico{.name = "spkoff", .size = 13, .color = Qt::white}),
                     })
                  .padding(Edge::Horizontal, 8)
                  .padding(Edge::Vertical, 3)
                  .background(Capsule().fill(withAlpha(Qt::black, 0.6)));

  // The player exists only while the circle is on screen.
  View playing;
  // Otherwise playing stays an empty view and the poster or the plain disc shows. The progress
  // callback checks c.alive() because a report can arrive once the circle is gone.
  if (c->on && !part.isEmpty())
    playing = View(media::CirclePlayer{base, withSound,
                                       [c](double p) {
                                         // Unchanged reports cause no rebuild.
                                         if (c.alive() && c->prog != p) c.set(&State::prog, p);
                                       }})
                  .frame(side, side)
                  .clipShape(Circle());

  // Drawn bottom to top: the player covers the poster, and the ring and the pill stay above both.
  // The ring is turned by −90 degrees so that it fills from the top. At side 200 it is 196 across,
  // and half of its 3-point stroke reaches a radius of 99.5, just inside the circle's edge.
  return ZStack({
                    Circle().fill(P::card2()),
                    when(note.poster && !part.isEmpty(),
                         View(shell::RemoteImage{.path = base + QStringLiteral("/poster"), .fit = false, .maxPx = 1600})
                             .frame(side, side)
                             .clipShape(Circle())),
                    playing,
                    when(withSound, Circle()
                                        .trim(0, c->prog)
                                        .stroke(QColor(Qt::white), StrokeStyle{.width = 3, .cap = Qt::RoundCap})
                                        .rotationEffect(-90)
                                        .frame(side - 4, side - 4)),
                    VStack({.spacing = 0}, {Spacer(0), pill.padding(Edge::Bottom, 12)}),
                })
      .frame(side, side)
      .contentShape(Circle())
      .onTap(tap)
      .padding(Edge::Vertical, 2);
}

}  // namespace chats
