/*
 * Lays out a channel's income and the form for withdrawing it. Both sheets parse the same record
 * into Income on each build, and the figures on screen come from that parse. The income sheet's
 * button calls onWithdraw, while the form passes the chosen amount to onGo, so moving the money is
 * left to the owner of these callbacks. Both compare with the same minimum, wdmin, and let an
 * amount equal to it through.
 */
#include "channels/EarnSheets.h"

#include "channels/ChDoc.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {
// Starts with a space, so it can be appended straight to a number.
const QString kCur = QStringLiteral(" ЦЮ");
QString n(qint64 v) { return core::Fmt::n(v); }
}  // namespace

View EarnSheet::line(const QString& text) {
  return Text(text).font(Font::system(15)).foreground(P::text()).frame({.maxWidth = inf, .alignment = align::leading});
}

View EarnSheet::h(const QString& text) {
  return Text(text).font(Font::system(13, Weight::Semibold)).foreground(P::muted());
}

// A text of five characters or fewer is kept whole, apart from its dashes.
QString EarnSheet::day(const QString& d) { return d.right(5).replace(u'-', u'.'); }

// The rate is printed with %g, which drops trailing zeros: 0.50 reads 0.5 and 2.0 reads 2. The
// closing percent sign is in a plain literal outside the format string, so it isn't doubled. The
// threefold pay for active readers is fixed wording and doesn't come from the record.
QString EarnSheet::rules(const Income::Rules& mon) {
  return QStringLiteral("Раз в сутки казна платит каналам за живую аудиторию: около ") +
         QString::asprintf("%g", mon.rate) +
         QStringLiteral(" ЦЮ за читателя и втрое больше за активного (реакция, комментарий, платёж), не больше ") +
         n(mon.cap) + QStringLiteral(" ЦЮ в день и только от ") + QString::number(mon.min) +
         QStringLiteral(" баллов охвата. Аккаунты младше ") + QString::number(mon.age) +
         QStringLiteral(" дней не считаются. С чаевых и платных постов платформа берёт ") +
         QString::number(mon.fee) + QStringLiteral("%.");
}

View EarnSheet::body() const {
  const Income in = Income::parse(c);
  const qint64 bal = in.bal, wdmin = in.wdmin;
  std::vector<View> rows;
  rows.push_back(Text(n(bal) + QStringLiteral(" ЦЮ на счёте")).font(Font::system(26, Weight::Bold)).foreground(P::orange()));
  // With a minimum of 100, a balance of 100 gets the button and 99 gets the line naming the
  // minimum.
  if (bal >= wdmin)
    rows.push_back(shell::PrimaryBtn{QStringLiteral("Вывести на баланс"), true, P::orange(), onWithdraw});
  else
    rows.push_back(Text(QStringLiteral("Вывод от ") + QString::number(wdmin) + kCur)
                       .font(Font::system(13))
                       .foreground(P::muted()));
  rows.push_back(h(QStringLiteral("Сегодня")));
  rows.push_back(line(QStringLiteral("Читателей: ") + n(in.readers) + QStringLiteral(", активных: ") + n(in.active)));
  rows.push_back(line(QStringLiteral("Ожидаемая награда: ") + n(in.est) + kCur));
  // Tips and paid posts are shown as one sum: 30 and 20 read as 50.
  rows.push_back(line(QStringLiteral("Чаевые и платные посты: ") + n(in.tips + in.sales) + kCur));
  rows.push_back(h(QStringLiteral("За всё время")));
  rows.push_back(line(QStringLiteral("Заработано ") + n(in.earned) + QStringLiteral(" ЦЮ, выведено ") +
                      n(in.withdrawn) + QStringLiteral(" ЦЮ, из них награда за аудиторию ") + n(in.reward) + kCur));
  // Without history the heading is left out too, so it never stands over an empty list.
  if (!in.hist.isEmpty()) {
    rows.push_back(h(QStringLiteral("Последние дни")));
    // The figure after the plus adds the day's three sources: a reward of 5, tips of 3 and sales
    // of 2 give +10.
    for (const auto& d : in.hist)
      rows.push_back(line(day(d.d) + QStringLiteral("  ·  охват ") + n(d.reach) + QStringLiteral("  ·  +") +
                          n(d.reward + d.tips + d.sales) + kCur));
  }
  rows.push_back(Text(rules(in.rules)).font(Font::system(12)).foreground(P::muted()).frame({.maxWidth = inf, .alignment = align::leading}));
  return shell::FullSheet{QStringLiteral("Доход канала"), onClose, View(),
                          ScrollView(VStack({.spacing = 10, .align = HGuide::Leading}, std::move(rows)).padding(Horizontal, 14))};
}

QString WithdrawSheet::amtField(const QString& typed) { return digitsOnly(typed, 7); }

// Text that can't be read as an amount counts as 0, which keeps the button off whenever the
// minimum is 1 or more.
qint64 WithdrawSheet::amount(const QString& amt) { return readAmount(amt).value_or(0); }

View WithdrawSheet::body(Ctx<State>& cx) const {
  const Income in = Income::parse(c);
  const qint64 bal = in.bal, wdmin = in.wdmin;
  // The whole balance is offered each time the sheet shows.
  cx.onAppear([cx, bal] { cx.set(&State::amt, QString::number(bal)); });
  // Worked out anew from the state on each build, so the button's state and the amount it sends
  // come from the same text.
  const qint64 v = amount(cx->amt);
  const bool ok = v >= wdmin;
  // Reads return the state as it is, while writes pass through amtField first, so what the user
  // types is filtered before it is stored.
  Binding<QString> field([cx] { return cx->amt; }, [cx](QString s) { cx.set(&State::amt, amtField(s)); });
  auto go = onGo;
  return shell::FullSheet{
      QStringLiteral("Вывод дохода канала"), onClose, View(),
      VStack({.spacing = 10, .align = HGuide::Leading},
             {
                 Text(QStringLiteral("На счету канала ") + QString::number(bal) + QStringLiteral(" ЦЮ, вывод от ") +
                      QString::number(wdmin) + QStringLiteral(" ЦЮ."))
                     .font(Font::system(13))
                     .foreground(P::muted()),
                 shell::Field{field, QStringLiteral("Сумма"), false, FieldOpts::Keys::Default},
                 View(shell::PrimaryBtn{QStringLiteral("Вывести на баланс"), ok, P::blue(), [go, ok, v] {
                                     // onGo may be unset, and calling an empty std::function
                                     // throws, hence the test before the call.
                                     if (go && ok) go(v);
                                   }}).defaultAction(),
                 Spacer(),
             })
          .padding(Horizontal, 14)};
}

}  // namespace channels
