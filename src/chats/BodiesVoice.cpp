// Voice notes and round videos as the bubbles draw them. Playing them is the
// media part's: it installs the player through VoiceHub::install and
// VideoCircle::installPlayer; until then the controls are there and taps
// change only what the bubbles themselves keep (heard marks, the sound mark).
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "chats/Bodies.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/RemoteImage.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;

// ---- Hubs -------------------------------------------------------------------

namespace {
VoiceHub::Toggle& installedToggle() {
  static VoiceHub::Toggle t;
  return t;
}
VideoCircle::Player& installedPlayer() {
  static VideoCircle::Player p;
  return p;
}
}  // namespace

VoiceHub& VoiceHub::shared() {
  static VoiceHub hub;
  return hub;
}

void VoiceHub::install(Toggle toggle) { installedToggle() = std::move(toggle); }

void VoiceHub::toggle(const QString& id, std::function<void(const QString&)> say) {
  // A copy: the player may install another toggle while it runs.
  if (Toggle t = installedToggle()) t(id, std::move(say));
}

CircleHub& CircleHub::shared() {
  static CircleHub hub;
  return hub;
}

void VideoCircle::installPlayer(Player p) { installedPlayer() = std::move(p); }

// ---- Records ------------------------------------------------------------------

NoteRec NoteRec::voice(const core::Msg& m) {
  NoteRec r;
  if (auto v = m.raw.obj(u"voice")) {
    r.id = v->str(u"id");
    r.dur = v->int_(u"dur");
    r.pk = v->str(u"pk");
  }
  return r;
}

NoteRec NoteRec::video(const core::Msg& m) {
  NoteRec r;
  if (auto v = m.raw.obj(u"video")) {
    r.id = v->str(u"id");
    r.dur = v->int_(u"dur");
    r.poster = v->bool_(u"poster");
  }
  return r;
}

QString clockText(qint64 seconds) {
  // Integer division as the format asks; a negative duration from the server
  // reads as 0 rather than "-1:-05".
  const qint64 s = std::max<qint64>(seconds, 0);
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// ---- VoiceBubble --------------------------------------------------------------

QList<double> VoiceBubble::bars(const QString& pk) {
  QList<double> out;
  if (pk.size() <= 7) {
    out.fill(0.35, 40);
    return out;
  }
  out.reserve(pk.size());
  for (QChar ch : pk) {
    bool ok = false;
    int v = QString(ch).toInt(&ok, 36);
    if (!ok || v < 0) v = 4;
    out.push_back(std::clamp(v / 35.0, 0.08, 1.0));
  }
  return out;
}

void VoiceBubble::paintBars(QPainter& p, double w, double h, const QList<double>& fr, double shown, QColor played,
                            QColor idle) {
  const int n = int(fr.size());
  if (n == 0) return;
  const double slot = w / n, bw = slot * 0.62;
  p.setPen(Qt::NoPen);
  for (int i = 0; i < n; ++i) {
    const double bh = std::max(h * fr[i], 3.0);
    QPainterPath path;
    path.addRoundedRect(QRectF(slot * i, (h - bh) / 2, bw, bh), bw / 2, bw / 2);
    p.fillPath(path, double(i + 1) / n <= shown ? played : idle);
  }
}

View VoiceBubble::body(Ctx<>& c) const {
  VoiceHub& hub = VoiceHub::shared();
  c.observe(hub.playingId);
  c.observe(hub.progress);
  core::AppVm* vm = c.env().object<core::AppVm>();
  if (vm) c.observe(vm->played);

  const NoteRec note = NoteRec::voice(m);
  const bool playing = !note.id.isEmpty() && hub.playingId() == note.id;
  const double shown = playing ? hub.progress() : 0.0;
  const bool unplayed = vm && vm->unplayed(m);
  const QColor played = mine ? QColor(Qt::white) : P::sky();
  const QColor idle = mine ? withAlpha(Qt::white, 0.4) : QColor(0x8E, 0x8E, 0x93, 0x55);
  const qint64 secs = playing ? qint64(double(note.dur) * shown) : note.dur;
  const QList<double> fr = bars(note.pk);

  View wave = Canvas([fr, shown, played, idle](QPainter& p, Size s) {
                paintBars(p, s.w, s.h, fr, shown, played, idle);
              }).frame(150, 26);

  auto tap = [m = m, mine = mine, id = note.id, playing, vm] {
    if (id.isEmpty()) return;
    if (!mine && !playing && vm) vm->markPlayed(m);
    VoiceHub::shared().toggle(id, [vm](const QString& t) {
      if (vm) vm->say(t);
    });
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
                                          Text(clockText(secs))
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
  CircleHub& hub = CircleHub::shared();
  c.observe(hub.sound);
  core::AppVm* vm = c.env().object<core::AppVm>();
  if (vm) c.observe(vm->played);

  const NoteRec note = NoteRec::video(m);
  const bool withSound = !note.id.isEmpty() && hub.sound() == note.id;
  const bool unplayed = vm && vm->unplayed(m);
  // The id comes from the server: encoded, it can only name one path part;
  // an id that names no file loads nothing.
  const QString part = idPart(note.id);
  const QString base = QStringLiteral("/api/mod/video/") + part;
  const VideoCircle::Player player = installedPlayer();

  c.onAppear([c] { c.set(&State::on, true); });
  c.onDisappear([c, id = note.id] {
    c.set(&State::on, false);
    c.set(&State::prog, 0.0);
    if (!id.isEmpty() && CircleHub::shared().sound() == id) CircleHub::shared().sound = QString();
  });

  auto tap = [c, m = m, id = note.id, withSound, vm] {
    if (id.isEmpty()) return;
    if (withSound) {
      CircleHub::shared().sound = QString();
    } else {
      if (!m.mine && vm) vm->markPlayed(m);
      CircleHub::shared().sound = id;
    }
    if (!c->on) c.set(&State::on, true);
  };

  View pill = HStack({.spacing = 5},
                     {
                         Text(clockText(note.dur)).font(Font::system(12, Weight::Semibold)).foreground(QColor(Qt::white)),
                         when(unplayed, Circle().fill(P::blue()).frame(7, 7)),
                         when(!withSound, shell::Ico{.name = "spkoff", .size = 13, .color = Qt::white}),
                     })
                  .padding(Edge::Horizontal, 8)
                  .padding(Edge::Vertical, 3)
                  .background(Capsule().fill(withAlpha(Qt::black, 0.6)));

  // The player exists only while the circle is on screen.
  View playing;
  if (c->on && !part.isEmpty() && player)
    playing = player(base, withSound,
                     [c](double p) {
                       // Unchanged reports cause no rebuild.
                       if (c.alive() && c->prog != p) c.set(&State::prog, p);
                     })
                  .frame(side, side)
                  .clipShape(Circle());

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
