// One entry of the wallet history: who, what kind of operation, when, and
// the amount signed by its direction.
#include "core/Color.h"
#include "core/Trim.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "economy/Wallet.h"
#include "shell/Common.h"
#include "shell/SvgView.h"

namespace economy {

using namespace ui;
namespace P = core::P;
using core::colorArgb;


// The user's own key is tested first, then the reserved keys, and only then the names map, so a
// person listed under "gift" or "casna" cannot replace those titles. A key nobody is listed under
// is shown as it stands.
QString LogRow::nm(const QString& key) const {
  if (key == me) return QStringLiteral("Ты");
  if (key == u"deval") return QStringLiteral("Девальвация");
  if (key == u"gift") return QStringLiteral("Подарки");
  if (key.isEmpty() || key == u"casna") return QStringLiteral("Казна");
  auto it = names.constFind(key);
  return it != names.constEnd() ? *it : key;
}

// Works out all that body() draws, from the entry's two ends as seen by `me`. The receiving end is
// tested first, so an entry from the user to the user counts as incoming.
LogRow::Look LogRow::look() const {
  const QString &frm = x.frm, &to = x.to, &by = x.by;
  const QString note = core::trimSpaceTab(x.note);
  // The note trails the subtitle unless it only repeats that this is a transfer: "обед" gives " ·
  // обед", while "перевод" or a blank note adds nothing.
  const QString suffix = !note.isEmpty() && note != u"перевод" ? QStringLiteral(" · ") + note : QString();
  const QColor green = colorArgb(0xFF34C759), blue = colorArgb(0xFF3AA0F0);
  // Here the note takes the whole subtitle, and the fallback stands in only when the note is
  // blank. It holds `note` by reference, so it must not outlive this call.
  auto orElse = [&note](const char* fallback) { return note.isEmpty() ? QString::fromUtf8(fallback) : note; };

  Look l;
  if (to == me) {
    l.dir = Dir::In;
    l.icon = QStringLiteral("arrdn");
    l.disc = green;
    if (frm.isEmpty() || frm == u"casna") {
      l.title = QStringLiteral("Начисление");
      l.subtitle = orElse("Начисление от команды");
    } else {
      l.title = nm(frm);
      l.subtitle = QStringLiteral("Входящий перевод") + suffix;
    }
  } else if (frm == me) {
    l.dir = Dir::Out;
    l.icon = QStringLiteral("arrup");
    l.disc = blue;
    if (to == u"deval") {
      l.title = QStringLiteral("Девальвация");
      l.subtitle = orElse("Пересчёт балансов");
    } else if (to == u"gift") {
      l.title = QStringLiteral("Подарок");
      l.subtitle = orElse("Покупка подарка");
    } else if (to == u"casna") {
      l.title = QStringLiteral("Казна");
      // Does not use `suffix`: the subtitle speaks of a charge, so even the note "перевод" is
      // kept.
      l.subtitle = QStringLiteral("Списание") + (note.isEmpty() ? QString() : QStringLiteral(" · ") + note);
    } else {
      l.title = nm(to);
      l.subtitle = QStringLiteral("Исходящий перевод") + suffix;
    }
  } else {
    l.dir = Dir::Between;
    l.icon = QStringLiteral("swap");
    l.disc = P::card2();
    // Money put into the treasury with no sender: the subtitle names who did it, or the treasury
    // when `by` is empty.
    if (to == u"casna" && frm.isEmpty()) {
      l.title = QStringLiteral("Пополнение бюджета");
      l.subtitle = (by.isEmpty() ? QStringLiteral("Казна") : nm(by)) + suffix;
    } else {
      // An empty sender reads as the treasury through nm(), so a grant to a colleague shows as
      // "Казна → " and the name.
      l.title = nm(frm) + QStringLiteral(" → ") + nm(to);
      l.subtitle = orElse("Перевод");
    }
  }
  // An entry between others gets no sign, since it neither adds to nor takes from the user's own
  // money.
  const QString sign = l.dir == Dir::In ? QStringLiteral("+") : l.dir == Dir::Out ? QStringLiteral("−") : QString();
  l.amount = sign + core::Fmt::n(x.amt);
  return l;
}

View LogRow::body() const {
  const Look l = look();
  View row = HStack({.spacing = 12, .align = VGuide::Top},
                    {
                        View(shell::Ico{l.icon, 24, QColor(Qt::white)})
                            .frame(46, 46)
                            .background(shell::keptFillOver(ui::Circle(), l.disc))
                            .padding(Top, 2),
                        VStack({.spacing = 1, .align = HGuide::Leading},
                               {
                                   Text(l.title).font(Font::system(17, Weight::Semibold)).foreground(P::text()).lineLimit(1),
                                   Text(l.subtitle).font(Font::system(15)).foreground(P::text()).lineLimit(1),
                                   Text(eDate(x.ts)).font(Font::system(14)).foreground(P::muted()),
                               }),
                        Spacer(8),
                        HStack({.spacing = 3},
                               {
                                   Text(l.amount)
                                       .font(Font::system(15.5, Weight::Semibold))
                                       .foreground(l.dir == Dir::In ? P::green() : P::text())
                                       .lineLimit(1),
                                   Text("₪").font(Font::system(15.5, Weight::Bold)).foreground(colorArgb(0xFF4DA8FF)),
                               })
                            .padding(Top, 2),
                    })
                 .padding(Insets{12, 14, 12, 14});
  // The separator belongs to the top of its row, so the caller decides through `sep` which rows
  // have a line above them.
  return VStack({.spacing = 0}, {when(sep, shell::Sep{70}), row});
}

}  // namespace economy
