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

QString GwCard::status(const core::Rec& g, qint64 now) {
  const QString n = QString::number(g.int_(u"parts"));
  if (g.bool_(u"done")) return QStringLiteral("Завершён · участников: ") + n;
  const qint64 end = g.i64(u"end");
  if (end <= 0) return QStringLiteral("Участников: ") + n;
  const qint64 left = end - now;
  const qint64 s = std::max<qint64>(left, 0);
  QString t;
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
  const core::Rec g = shown(*c, gw);
  const qint64 now = async::clock().wallMs() / 1000;
  std::vector<View> rows{
      Text(QStringLiteral("Розыгрыш") + (g.bool_(u"sub") ? QStringLiteral(" · для подписчиков") : QString()))
          .font(Font::system(13, Weight::Semibold))
          .foreground(P::sky()),
      Text(g.str(u"prize").isEmpty() ? QStringLiteral("Приз") : g.str(u"prize"))
          .font(Font::system(16, Weight::Bold))
          .foreground(P::text()),
      Text(status(g, now)).font(Font::system(12)).foreground(P::muted()),
  };
  if (g.bool_(u"done")) {
    QStringList names;
    for (const QJsonValue& w : g.value(u"win").toArray())
      if (w.isObject()) {
        const QJsonValue n = w.toObject().value(u"name");
        names << (n.isString() || n.isDouble() ? core::toStr(n) : QString());
      }
    rows.push_back(names.isEmpty() ? Text(QStringLiteral("Победителей нет")).font(Font::system(12)).foreground(P::muted())
                                   : Text(QStringLiteral("Победители: ") + names.join(QStringLiteral(", ")))
                                         .font(Font::system(12))
                                         .foreground(P::sky()));
  } else if (!g.bool_(u"org")) {
    const bool joined = g.bool_(u"joined");
    const QString cid = this->cid;
    const qint64 pid = this->pid;
    const QJsonObject given = gw.raw();
    auto changed = onChanged;
    rows.push_back(shell::PrimaryBtn{
        joined ? QStringLiteral("Выйти из розыгрыша") : QStringLiteral("Участвовать"), !c->busy,
        joined ? P::card2() : P::blue(), [c, &vm, cid, pid, joined, given, changed] {
          if (c->busy) return;
          c.set(&State::busy, true);
          cardSend(vm, cid, QStringLiteral("gw"), {{"id", pid}, {"act", joined ? "leave" : "join"}},
                   {.done =
                        [c, &vm, joined, given, changed](const core::Rec& r) {
                          if (auto fresh = r.obj(u"gw"))
                            c.update([&](State& s) {
                              s.cur = *fresh;
                              s.curFor = given;
                            });
                          vm.say(joined ? QStringLiteral("Ты вышел из розыгрыша")
                                        : QStringLiteral("Ты участвуешь в розыгрыше"));
                          if (changed) changed();
                        },
                    .after = [c] { c.set(&State::busy, false); },
                    .once = true,
                    .lost = changed});
        }});
  }
  return VStack({.spacing = 5, .align = HGuide::Leading}, std::move(rows))
      .padding(12)
      .frame({.maxWidth = inf, .alignment = align::leading})
      .background(filledGround(RoundedRectangle(14), core::colorArgb(0xFF1D2A55)));
}

}  // namespace channels
