// The gift detail's table of facts: who holds it, who gave it and when, and
// for an upgraded gift its model, pattern and backdrop with their rarity,
// the edition, the rarity tier, the chance of its combination and its value.
#include <QLocale>

#include "core/Color.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "gifts/Controls.h"
#include "gifts/Detail.h"
#include "ui/Ui.h"

namespace gifts {

using namespace ui;
namespace P = core::P;

// Takes tenths of a percent and keeps one decimal, with the Russian comma: 15 gives "1,5%" and 20
// gives "2,0%". Group separators are turned off on this local copy of the locale.
QString gvPct(qint64 pm) {
  QLocale ru(QLocale::Russian, QLocale::Russia);
  ru.setNumberOptions(QLocale::OmitGroupSeparator);
  return ru.toString(double(pm) / 10.0, 'f', 1) + u'%';
}

// A `from` record decides the name by itself, even when its nick is empty. `real` is read only
// when there is no such record, and is then added in brackets after the hidden sender's label.
QString gvSenderName(const core::Rec& g) {
  if (const auto from = g.obj(u"from")) {
    const QString nick = from->str(u"nick");
    return nick.isEmpty() ? QStringLiteral("Скрытый отправитель") : nick;
  }
  QString s = QStringLiteral("Скрытый отправитель");
  const QString real = g.str(u"real");
  if (!real.isEmpty()) s += QStringLiteral(" (") + real + u')';
  return s;
}

// Facts come straight from the record `g`, while names and tap handlers come ready in `in`. The
// order of the pushes is the order on screen.
std::vector<GvR> gvRows(const core::Rec& g, const GvInputs& in) {
  std::vector<GvR> rows;
  const QString date = core::Fmt::dFull(g.i64(u"ts"));
  const QString value = core::Fmt::n(g.i64(u"price")) + QStringLiteral(" ЦЮ");
  const std::optional<core::Rec> u = g.obj(u"u");
  // Without `u` the gift is an ordinary one and gets three rows. The return also guards the code
  // below, which dereferences `u` freely.
  if (!u) {
    rows.push_back({"От кого", in.fromNm, std::nullopt, in.fromTap});
    rows.push_back({"Дата", date, std::nullopt, nullptr});
    rows.push_back({"Стоимость", value, std::nullopt, nullptr});
    return rows;
  }
  const QString ownerName = in.own ? in.meNick : in.ownerNick;
  // An owner without a name gets no row, rather than a label with nothing beside it.
  if (!ownerName.isEmpty()) rows.push_back({"Владелец", ownerName, std::nullopt, in.ownerTap});
  rows.push_back({"От кого", in.fromNm, std::nullopt, in.fromTap});
  rows.push_back({"Дата", date, std::nullopt, nullptr});
  // Adds a row for one part, with its name as the value and its rarity as the chip. A part missing
  // from `u` falls back to an empty record, so its row stays in place.
  auto part = [&](const char* key, const char* label) {
    const core::Rec p = u->obj(QString::fromLatin1(key)).value_or(core::Rec());
    rows.push_back({QString::fromUtf8(label), p.str(u"n"), gvPct(p.i64(u"pm")), nullptr});
  };
  part("model", "Модель");
  part("sym", "Узор");
  part("bd", "Фон");
  const qint64 limit = g.i64(u"limit");
  if (limit >= 1) {
    const qint64 ups = g.i64(u"ups");
    // When `ups` gives no count, the gift's own number stands in for it: a limit of 500, no `ups`
    // and number 37 read as "37/500".
    const qint64 issued = ups >= 1 ? ups : u->i64(u"n");
    rows.push_back({"Наличие", core::Fmt::n(issued) + u'/' + core::Fmt::n(limit) + QStringLiteral(" выпущено"),
                    std::nullopt, nullptr});
  }
  // The tier comes from `rar` inside `u`, not from the gift's own `tier`, which the ordinary hero
  // shows.
  rows.push_back({"Редкость", tierNames().value(u->str(u"rar")), std::nullopt, nullptr});
  rows.push_back({"Шанс сочетания", QStringLiteral("1 из ") + core::Fmt::n(u->i64(u"odds")), std::nullopt, nullptr});
  rows.push_back({"Ценность", value, std::nullopt, nullptr});
  return rows;
}

View gvTable(const std::vector<GvR>& rows) {
  std::vector<View> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const GvR& r = rows[i];
    // The hairline goes above a row and is skipped for the first, so three rows get two lines and
    // none at the outer edges.
    if (i > 0) out.push_back(Rectangle().fill(withAlpha(Qt::white, 0.14)).frame({.maxWidth = inf, .height = 0.5}));
    // A row with a handler becomes a button, and its blue text tells it from the plain ones.
    View value = r.tap ? PlainButton(Text(r.v).font(Font::system(15)).foreground(P::blue()), r.tap)
                       : View(Text(r.v).font(Font::system(15)).foreground(P::text()));
    std::vector<View> group{value};
    // The chip keeps its natural size, so a long value beside it has to give way instead.
    if (r.chip)
      group.push_back(Text(*r.chip)
                          .font(Font::system(12, Weight::Bold))
                          .foreground(core::colorArgb(0xFF8EC0FF))
                          .padding(Insets{2, 7, 2, 7})
                          .background(RoundedRectangle(8).fill(core::colorArgb(0x293E8EF7)))
                          .fixedSize());
    // Label and value both stretch, which splits the row between them and lets the values line up
    // in a column.
    out.push_back(HStack({.spacing = 0},
                         {Text(r.k)
                              .font(Font::system(15))
                              .foreground(P::muted())
                              .frame({.maxWidth = inf, .alignment = align::leading}),
                          HStack({.spacing = 8}, std::move(group)).frame({.maxWidth = inf, .alignment = align::leading})})
                      .padding(Insets{12, 14, 12, 14}));
  }
  return VStack({.spacing = 0}, std::move(out));
}

}  // namespace gifts
