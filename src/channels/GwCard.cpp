/*
 * Draws a post's giveaway and lets the reader join or leave it. The card shows either the record
 * it was given or the one returned by the last join or leave, as chosen by shown. A tap goes
 * through takePart, whose answer is stored in the state and so feeds the next build; the busy flag
 * blocks further taps until it is cleared.
 */
#include "channels/GwCard.h"

#include <QStringList>

#include "async/Clock.h"
#include "channels/CardActs.h"
#include "channels/CardGround.h"
#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Palette.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

QString GwCard::status(const Giveaway& g, qint64 now) {
  const QString n = QString::number(g.parts);
  if (g.done) return QStringLiteral("Завершён · участников: ") + n;
  const qint64 end = g.end;
  // An end of zero or less means no closing time to count down to, so the participants stand
  // alone.
  if (end <= 0) return QStringLiteral("Участников: ") + n;
  const qint64 left = end - now;
  // Once the end has passed but done isn't set, the time left is held at zero and reads "0 мин"
  // instead of going negative.
  const qint64 s = std::max<qint64>(left, 0);
  QString t;
  // Two units at most, rounded down: 90000 seconds read "1 д 1 ч", 3700 read "1 ч 1 мин" and 59
  // read "0 мин".
  if (left >= 86400)
    t = QStringLiteral("%1 д %2 ч").arg(s / 86400).arg((s % 86400) / 3600);
  else if (s >= 3600)
    t = QStringLiteral("%1 ч %2 мин").arg(s / 3600).arg((s % 3600) / 60);
  else
    t = QStringLiteral("%1 мин").arg(s / 60);
  return QStringLiteral("До конца: ") + t + QStringLiteral(" · участников: ") + n;
}

core::Rec GwCard::shown(const State& s, const core::Rec& gw) {
  return s.cur && s.curFor == gw.raw() ? *s.cur : gw;
}

View GwCard::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const Giveaway g = Giveaway::parse(shown(*c, gw));
  // The clock gives milliseconds, while status compares seconds.
  const qint64 now = async::clock().wallMs() / 1000;
  std::vector<View> rows{
      Text(QStringLiteral("Розыгрыш") + (g.sub ? QStringLiteral(" · для подписчиков") : QString()))
          .font(Font::system(13, Weight::Semibold))
          .foreground(P::sky()),
      Text(g.prize.isEmpty() ? QStringLiteral("Приз") : g.prize)
          .font(Font::system(16, Weight::Bold))
          .foreground(P::text()),
      Text(status(g, now)).font(Font::system(12)).foreground(P::muted()),
  };
  // A finished giveaway shows its outcome and a running one the button, except when org is set:
  // then neither appears.
  if (g.done) {
    const QStringList& names = g.winners;
    rows.push_back(names.isEmpty() ? Text(QStringLiteral("Победителей нет")).font(Font::system(12)).foreground(P::muted())
                                   : Text(QStringLiteral("Победители: ") + names.join(QStringLiteral(", ")))
                                         .font(Font::system(12))
                                         .foreground(P::sky()));
  } else if (!g.org) {
    const bool joined = g.joined;
    const QString cid = this->cid;
    const qint64 pid = this->pid;
    // The record as given, not the one on screen, because shown compares curFor with exactly this
    // value.
    const QJsonObject given = gw.raw();
    auto changed = onChanged;
    rows.push_back(shell::PrimaryBtn{
        joined ? QStringLiteral("Выйти из розыгрыша") : QStringLiteral("Участвовать"), !c->busy,
        joined ? P::card2() : P::blue(), [c, &vm, cid, pid, joined, given, changed] {
          // Read from the live state, so a second tap on a button built before the flag was set
          // does nothing.
          if (c->busy) return;
          c.set(&State::busy, true);
          takePart(
              vm, cid, pid, !joined,
              [c, given](const core::Rec& fresh) {
                // Both fields change in one update, so an answer is never paired with the key of
                // an earlier one.
                c.update([&](State& s) {
                  s.cur = fresh;
                  s.curFor = given;
                });
              },
              [c] { c.set(&State::busy, false); }, changed);
        }});
  }
  return VStack({.spacing = 5, .align = HGuide::Leading}, std::move(rows))
      .padding(12)
      .frame({.maxWidth = inf, .alignment = align::leading})
      .background(filledGround(RoundedRectangle(14), core::colorArgb(0xFF1D2A55)));
}

}  // namespace channels
