/*
 * Draws the queue sheet, the seek and volume bars and the equalizer. Each view reads its values
 * from a player, volume or equalizer object, sends gestures back to it, and is empty when that
 * object is absent. The queue works with places in the whole queue, so its drag and key handlers
 * look at the current queue again before acting. The seek bar holds a drag to itself until
 * release, while volume and gains are set at each step. Both bars share one drawing and one way of
 * turning a touch into a fraction.
 */
#include "music/MSheets.h"

#include <algorithm>
#include <cmath>

#include "core/Palette.h"
#include "music/MCells.h"
#include "music/MBackdrop.h"
#include "music/MEqualizer.h"
#include "music/MIcons.h"
#include "music/MVolume.h"
#include "music/MusicPlayer.h"
#include "ui/Keys.h"

namespace music {

using namespace ui;
namespace P = core::P;

// Where x lies along a width, kept in 0...1: 50 of 200 gives 0.25, and a drag past either end
// stops there. A width below 1, as before layout, is not divided by.
double fractionAt(double x, double w) { return std::clamp(w >= 1 ? x / w : x, 0.0, 1.0); }

// The place a dragged row would land, to the nearest whole row and always after the current track.
// With index 2 and 8 tracks, row 5 pulled up four rows would reach 1 and is held at 3. The inner
// max keeps the upper bound from falling below the lower one, which std::clamp does not allow; a
// dy that is not finite counts as no movement.
int MQueueSheet::dropTarget(int from, double dy, int index, int n) {
  const int lo = std::max(index + 1, 0);
  const int to = from + int(std::lround(std::isfinite(dy) ? dy / kRowH : 0));
  return std::clamp(to, lo, std::max(lo, n - 1));
}

View MQueueSheet::body(Ctx<State>& c) const {
  auto* mp = c.objectOrNull<MusicPlayer>();
  if (!mp) return EmptyView();
  const QString label = mp->label();
  const QList<MTrack> q = mp->queue();
  const int n = int(q.size());
  const int index = mp->index();
  // Tracks before the current one are not listed; an index of -1 lists from the top. Further down,
  // i remains the place in the whole queue, not in the sheet.
  const int first = std::max(0, index);
  auto dismiss = c.env().dismiss;
  // The keyboard's row, kept inside what the sheet lists.
  const std::optional<int> sel = c->sel && n > first ? std::optional<int>(std::clamp(*c->sel, first, n - 1)) : std::nullopt;
  // Playback may reach the dragged row, or the queue may shrink, while the finger is down. The
  // drag is then drawn no more, as only rows after the current one can move.
  const std::optional<int> from = c->dragFrom && *c->dragFrom > index && *c->dragFrom < n ? c->dragFrom : std::nullopt;
  const int target = from ? dropTarget(*from, c->dragDy, index, n) : -1;

  std::vector<View> rows;
  for (int i = first; i < n; ++i) {
    const bool coming = i > index;
    // The row's action depends on its place alone: a sheet built again (a
    // key, each step of a drag) keeps the rows whose track and place stayed.
    View row = View(MRow{q[i], std::nullopt, QString(),
                         [mp, i, dismiss] {
                           mp->jump(i);
                           if (dismiss) dismiss();
                         },
                         [] {}, quint64(i) + 1})
                   .frame({.maxWidth = inf, .height = kRowH});
    if (sel == i) row = row.overlay(RoundedRectangle(14).strokeBorder(withAlpha(P::sky(), 0.7), 1.5));
    std::vector<MenuItem> menu;
    // The row right after the current one cannot go up, as that would change places with the
    // playing track: with index 2, row 3 offers no way up but row 4 does.
    if (coming && i > index + 1) menu.push_back({QStringLiteral("Поднять выше"), [mp, i] { mp->move(i, i - 1); }});
    if (coming && i < n - 1) menu.push_back({QStringLiteral("Опустить ниже"), [mp, i] { mp->move(i, i + 1); }});
    menu.push_back({QStringLiteral("Убрать из очереди"), [mp, i] { mp->dropAt(i); }, true});
    row = row.contextMenu(std::move(menu));
    if (coming) {
      // The dragged row follows the finger while those between it and its target step aside by one
      // row. From 3 to 5, rows 4 and 5 move up; from 5 to 3, rows 3 and 4 move down. These are
      // offsets alone: the queue changes on release.
      if (from == i) {
        row = row.background(RoundedRectangle(14).fill(P::card2())).shadow(withAlpha(Qt::black, 0.35), 10, 0, 4).offset(0, c->dragDy);
      } else if (from && i > *from && i <= target) {
        row = row.offset(0, -kRowH);
      } else if (from && i < *from && i >= target) {
        row = row.offset(0, kRowH);
      }
      // The 6 points of slack leave a slightly unsteady tap to the row itself.
      row = row.onDrag({.minDistance = 6,
                        .changed =
                            [c, i](const DragValue& v) {
                              c.update([&](State& s) {
                                s.dragFrom = i;
                                s.dragDy = v.translation().y();
                              });
                            },
                        .ended =
                            [c, mp, i](const DragValue& v) {
                              // Reset ahead of the check below, so a drop that is given up also
                              // puts the rows back in place.
                              c.update([](State& s) {
                                s.dragFrom.reset();
                                s.dragDy = 0;
                              });
                              // The queue may have moved on during the drag.
                              const int at = mp->index();
                              const int size = int(mp->queue->size());
                              // The row has become the current one, was passed, or is no longer
                              // there: nothing is moved.
                              if (i <= at || i >= size) return;
                              mp->move(i, dropTarget(i, v.translation().y(), at, size));
                            }});
    }
    // The place is part of the id because a queue may hold the same track twice, and the id alone
    // would then name two rows.
    rows.push_back(row.id(QStringLiteral("%1#%2").arg(q[i].id).arg(i)));
  }
  View list = ScrollView(VStack({.spacing = 0}, std::move(rows)).padding(Insets{0, 14, 30, 14}));
  View sheet = VStack({.spacing = 0},
                      {
                          Text(label.isEmpty() ? QStringLiteral("Очередь") : label)
                              .font(Font::system(19, Weight::Bold))
                              .foreground(P::text())
                              .padding(Insets{20, 0, 8, 0}),
                          list,
                      })
                   .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
                   .background(Rectangle().fill(P::card()).ignoresSafeArea());
  // True reports the key as used. The selection and first row are those of the last build, while
  // the size and current place are read afresh at each key.
  return onKey(sheet, [c, mp, dismiss, sel, first](int key, Qt::KeyboardModifiers mods) {
    const int n = int(mp->queue->size());
    const int at = mp->index();
    if (n <= first) return false;
    const bool up = key == Qt::Key_Up, down = key == Qt::Key_Down;
    if ((up || down) && (mods & Qt::AltModifier)) {
      // Only the coming rows change places; the current one stays on top.
      if (!sel || *sel <= at) return true;
      // With Alt the track itself moves by one place. At either end the key still counts as used,
      // though nothing happens.
      const int to = *sel + (up ? -1 : 1);
      if (to <= at || to >= n) return true;
      mp->move(*sel, to);
      // The selection goes along with the moved track, so pressing again carries it further.
      c.set(&State::sel, std::optional<int>(to));
      return true;
    }
    if ((up || down) && !mods) {
      // With nothing selected yet, either arrow picks the first listed row; after that the
      // selection stops at the ends and does not wrap round.
      const int s = sel ? std::clamp(*sel + (up ? -1 : 1), first, n - 1) : first;
      c.set(&State::sel, std::optional<int>(s));
      return true;
    }
    if (!sel) return false;
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      // The selected place is left as it is, so the next track slides under it and can be removed
      // in turn. After the last row goes, the next build pulls the selection back into range.
      mp->dropAt(*sel);
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      mp->jump(*sel);
      if (dismiss) dismiss();
      return true;
    }
    return false;
  });
}

namespace {

// The white line with its knob the seek and volume bars share.
View knobLine(double w, double p, double trackAlpha) {
  // The knob is 15 wide and set back by 7.5, so its centre sits on the end of the fill: at a
  // quarter of 200 the fill is 50 and the knob starts at 42.5. The content shape makes the full
  // height of the bar touchable, not just the thin line.
  const double fill = std::max(w * p, 0.0);
  return ZStack(align::leading,
                {
                    Capsule().fill(withAlpha(Qt::white, trackAlpha)).frame({.maxWidth = inf, .height = 5}),
                    Capsule().fill(QColor(Qt::white)).frame(fill, 5),
                    Circle().fill(QColor(Qt::white)).frame(15, 15).shadow(withAlpha(Qt::black, 0.35), 4, 0, 2).offset(fill - 7.5, 0),
                })
      .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::leading})
      .contentShape(Rectangle());
}

}  // namespace

View MSeek::body(Ctx<State>& c) const {
  auto* mp = c.env().object<MusicPlayer>();
  if (!mp) return EmptyView();
  // Watches the clock, so the bar moves on as the track plays.
  c.observe(mp->clock);
  const double dur = mp->clock.duration();
  // While a finger holds the knob its place wins over the clock, which would otherwise pull the
  // knob back.
  const double p = c->drag ? *c->drag : mp->clock.progress();

  // The reader supplies the actual width, without which a touch position could not be turned into
  // a fraction.
  View bar = GeometryReader([c, mp, p](Size s) {
               const double w = s.w;
               return knobLine(w, p, 0.22)
                   .onDrag({.minDistance = 0,
                            .changed = [c, w](const DragValue& v) {
                              c.set(&State::drag, std::optional<double>(fractionAt(v.local().x(), w)));
                            },
                            .ended =
                                [c, mp, w](const DragValue& v) {
                                  // Seeks first and lets go of the drag value after, so the bar
                                  // returns to the clock only once the new place has been asked
                                  // for.
                                  mp->seek(fractionAt(v.local().x(), w));
                                  c.set(&State::drag, std::optional<double>());
                                },
                            .priority = GesturePriority::High})
                   .onTapAt([mp, w](TapInfo t) { mp->seek(fractionAt(t.local.x(), w)); });
             }).frame({.maxWidth = inf, .height = 22});
  // A wheel notch (48 points) seeks as an arrow key does; a touchpad in proportion.
  bar = onWheel(bar, [mp](QPointF d) {
    // Read again at each turn of the wheel, as the track may have changed since the bar was built.
    // Without a known length there is nothing to divide by, and the wheel is left unused.
    const double dur = mp->clock.duration();
    const double dv = d.y() != 0 ? d.y() : d.x();
    if (dur <= 0 || dv == 0) return false;
    mp->seek((mp->clock.elapsed() + dv / 48 * kKeySeekS) / dur);
    return true;
  });
  auto time = [](const QString& s) {
    return Text(s).font(Font::system(12.5)).monospacedDigit().foreground(withAlpha(Qt::white, 0.75));
  };
  // The left time comes from p, so during a drag it shows where release would lead: 0.25 of 200
  // seconds is 50.
  return VStack({.spacing = 2}, {bar, HStack({time(mDur(p * dur)), Spacer(), time(mDur(dur))})}).id(QStringLiteral("seek"));
}

// Anything under one hundredth counts as off, so a tiny remainder left by a drag does not show as
// sound.
const QString& MVolumeBar::icon(float v) {
  if (v < 0.01f) return MI::volOff();
  if (v < 0.5f) return MI::volLow();
  return MI::volHi();
}

View MVolumeBar::body(Ctx<>& c) const {
  auto* vol = c.objectOrNull<MVolume>();
  if (!vol) return EmptyView();
  c.onAppear([vol] { vol->refresh(); });
  const float v = vol->v();

  View slider = GeometryReader([vol, v](Size s) {
                  const double w = s.w;
                  // Unlike seeking, each step of the drag sets the volume at once, so no drag
                  // value is kept here; the knob follows vol->v().
                  return knobLine(w, v, 0.2)
                      .onDrag({.minDistance = 0,
                               .changed = [vol, w](const DragValue& d) { vol->set(float(fractionAt(d.local().x(), w))); },
                               .ended = [vol, w](const DragValue& d) { vol->set(float(fractionAt(d.local().x(), w))); },
                               .priority = GesturePriority::High})
                      .onTapAt([vol, w](TapInfo t) { vol->set(float(fractionAt(t.local.x(), w))); });
                }).frame({.maxWidth = inf, .height = 26});
  slider = onWheel(slider, [vol](QPointF d) {
    const double dv = d.y() != 0 ? d.y() : d.x();
    if (dv == 0) return false;
    // A full notch of 48 is one key step, 24 half of one. The sum is clamped since it can pass
    // either end.
    vol->set(std::clamp(vol->v() + float(dv / 48) * kKeyVolume, 0.0f, 1.0f));
    return true;
  });
  View row = HStack({.spacing = 12},
                    {
                        Button(View(MIc{icon(v), 22, Qt::white}).frame(26, 26), [vol] { vol->muteTap(); }),
                        slider,
                        View(MIc{MI::volHi(), 22, withAlpha(Qt::white, 0.7)}).frame(26, 26),
                    })
                 .padding(Edge::Horizontal, 16)
                 .frame({.height = 46});
  return glass(row, Capsule()).id(QStringLiteral("volume"));
}

// Whole gains are written without decimals, others with one and a comma: 3 gives "+3", -1.5 gives
// "-1,5", and 0 has no sign.
QString MEqBand::gainText(float g) {
  QString s;
  if (std::floor(g) == g) {
    s = QString::number(int(g));
  } else {
    s = QString::asprintf("%.1f", double(g));
    s.replace('.', ',');
  }
  return g > 0 ? QStringLiteral("+") + s : s;
}

float MEqBand::gainAt(double y, double h) {
  const double t = (y - 11) / (h - 22);
  const double g = t >= 1 ? -12 : 12 - 24 * std::max(t, 0.0);
  return float(std::round(g * 2) / 2);  // halves away from zero
}

View MEqBand::body(Ctx<>& c) const {
  auto* eq = c.objectOrNull<MEqualizer>();
  if (!eq) return EmptyView();
  static const char* const kLabels[5] = {"60", "230", "910", "3,6к", "14к"};
  // Keeps both the gain and the label lookups inside their five entries.
  const int band = std::clamp(i, 0, 4);
  const float g = eq->gains()[band];
  const double W = 44, H = 168;
  // The inverse of gainAt, and the two must change together: a gain of 6 puts the knob at 47.5,
  // and a touch there gives 6 again.
  const double knobY = 11 + (12 - g) / 24 * (H - 22);
  View area = ZStack(align::topLeading,
                     {
                         Path([](const QRectF& r) {
                           QPainterPath p;
                           p.moveTo(r.width() / 2, 11);
                           p.lineTo(r.width() / 2, r.height() - 11);
                           return p;
                         })
                             .stroke(withAlpha(Qt::white, 0.18), StrokeStyle{.width = 4, .cap = Qt::RoundCap}),
                         Path([knobY](const QRectF& r) {
                           QPainterPath p;
                           p.moveTo(r.width() / 2, knobY);
                           p.lineTo(r.width() / 2, r.height() - 11);
                           return p;
                         })
                             .stroke(P::blue(), StrokeStyle{.width = 4, .cap = Qt::RoundCap}),
                         Circle().fill(QColor(Qt::white)).frame(22, 22).offset(W / 2 - 11, knobY - 11),
                     })
                  .frame(W, H)
                  .contentShape(Rectangle());
  auto set = [eq, band, H](const DragValue& v) { eq->setGain(band, gainAt(v.local().y(), H)); };
  area = area.onTapAt([eq, band, H](TapInfo t) { eq->setGain(band, gainAt(t.local.y(), H)); })
             .onDrag({.minDistance = 0, .changed = set, .ended = set, .priority = GesturePriority::High});
  return VStack({.spacing = 6},
                {
                    Text(gainText(g)).font(Font::system(12.5, Weight::Bold)).foreground(P::text()),
                    area,
                    Text(kLabels[band]).font(Font::system(12)).foreground(P::muted()),
                });
}

View MEqSheet::body(Ctx<>& c) const {
  auto* eq = c.objectOrNull<MEqualizer>();
  if (!eq) return EmptyView();
  const bool on = eq->on();
  // The switch reads and writes the equalizer directly, with no copy here that could drift from
  // it.
  Binding<bool> sw([eq] { return eq->on(); }, [eq](bool v) { eq->setOn(v); });
  std::vector<View> bands;
  for (int i = 0; i < 5; ++i) bands.push_back(View(MEqBand{i}).frame({.maxWidth = inf}));
  std::vector<View> rows;
  const auto& presets = MEqualizer::presets();
  // Presets stand three to a row. Empty places in the last row get clear fillers, so its chips
  // stay as wide as the rest: seven presets make rows of 3, 3 and 1 with two fillers.
  for (int r = 0; r < presets.size(); r += 3) {
    std::vector<View> chips;
    for (int k = r; k < r + 3; ++k) {
      if (k >= presets.size()) {
        chips.push_back(Rectangle().fill(QColor(Qt::transparent)).frame({.maxWidth = inf, .height = 40}));
        continue;
      }
      // A copy, so the button's action does not depend on a reference into the list.
      const MEqualizer::Preset pr = presets[k];
      const bool chosen = eq->preset() == pr.id;
      View label = Text(pr.name)
                       .font(Font::system(13.5, Weight::Semibold))
                       .lineLimit(1)
                       .minimumScaleFactor(0.8)
                       .foreground(chosen ? argb(0xFF10131F) : P::text())
                       .frame({.maxWidth = inf, .height = 40})
                       .background(Capsule().fill(chosen ? QColor(Qt::white) : P::card2()))
                       .clipShape(Capsule());
      chips.push_back(Button(label, [eq, pr] { eq->pick(pr); }).frame({.maxWidth = inf}));
    }
    rows.push_back(HStack({.spacing = 8}, std::move(chips)));
  }
  // Resetting means picking the first preset, so the order of the list matters here and it must
  // not be empty.
  View reset = Button(Text("Сбросить")
                          .font(Font::system(15, Weight::Bold))
                          .foreground(P::text())
                          .frame({.maxWidth = inf, .height = 48})
                          .background(RoundedRectangle(16).fill(P::card2()))
                          .clipShape(RoundedRectangle(16)),
                      [eq] { eq->pick(MEqualizer::presets().first()); });
  // Switched off, the bands are merely dimmed: they still take touches, and gains can be set
  // before switching on.
  View column = VStack({.spacing = 0},
                       {
                           HStack({Text("Эквалайзер").font(Font::system(20, Weight::Bold)).foreground(P::text()), Spacer(),
                                   Toggle(sw, View(), argb(0xFF34C759))})
                               .padding(Edge::Top, 22),
                           HStack({.spacing = 0, .align = VGuide::Top}, std::move(bands)).opacity(on ? 1 : 0.4).padding(Edge::Top, 10),
                           VStack({.spacing = 8}, std::move(rows)).padding(Edge::Top, 14),
                           reset.padding(Edge::Top, 14),
                       })
                    .padding(Insets{0, 18, 30, 18});
  return ScrollView(column)
      .frame({.maxWidth = inf, .maxHeight = inf})
      .background(Rectangle().fill(P::card()).ignoresSafeArea());
}

}  // namespace music
