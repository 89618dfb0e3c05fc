/*
 * Turns server records into the number and username items of the market, and builds the small
 * views that print them. Each item's read checks the key and the prices, then hands the record to
 * parse, which refuses nothing itself. Both kinds share the helpers for tier and seller, and the
 * tier then picks the paint of the text views through tierStyle. No state is kept between calls.
 */
#include "market/Items.h"

#include <cmath>
#include <cstdio>

#include "core/Color.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "ui/LazyRow.h"
#include "ui/Scroll.h"

namespace market {

using namespace ui;
namespace P = core::P;

QString tierOf(const core::Rec& r) {
  const QString t = r.str(u"tier");
  return t.isEmpty() ? QStringLiteral("common") : t;
}

namespace {
// Without a "seller" object both strings stay untouched, so empty in a fresh item; the lot sheets
// print a dash for an empty nick.
void seller(const core::Rec& r, QString& pub, QString& nick) {
  if (auto s = r.obj(u"seller")) {
    pub = s->str(u"pub");
    nick = s->str(u"nick");
  }
}
}  // namespace

AnonItem AnonItem::parse(const core::Rec& r) {
  AnonItem a;
  a.num = r.str(u"num");
  a.fmt = r.str(u"fmt");
  a.tier = tierOf(r);
  a.kind = r.str(u"kind");
  a.pct = r.dbl(u"pct");
  a.price = r.i64(u"price");
  a.active = r.bool_(u"active");
  a.sale = r.i64(u"sale");
  a.mine = r.bool_(u"mine");
  seller(r, a.sellerPub, a.sellerNick);
  return a;
}

UnameItem UnameItem::parse(const core::Rec& r) {
  UnameItem u;
  u.name = r.str(u"name");
  u.tier = tierOf(r);
  u.price = r.i64(u"price");
  u.active = r.bool_(u"active");
  u.sale = r.i64(u"sale");
  u.mine = r.bool_(u"mine");
  seller(r, u.sellerPub, u.sellerNick);
  return u;
}

namespace {
// A price may be absent, but one that is present must be an integer.
bool pricesRead(const core::Rec& r) { return r.intOrAbsent(u"price") && r.intOrAbsent(u"sale"); }
}  // namespace

std::optional<AnonItem> AnonItem::read(const core::Rec& r) {
  // An empty number is refused like a missing one, because it serves as the item's id.
  if (!r.isStr(u"num") || r.str(u"num").isEmpty() || !r.strOrNone(u"fmt") || !pricesRead(r)) return std::nullopt;
  return parse(r);
}

std::optional<UnameItem> UnameItem::read(const core::Rec& r) {
  if (!r.isStr(u"name") || r.str(u"name").isEmpty() || !pricesRead(r)) return std::nullopt;
  return parse(r);
}

QString pctText(double pct) {
  // NaN and infinity would print as words; they come out as "0%" instead.
  if (!std::isfinite(pct)) pct = 0;
  char buf[64];
  // Chances below 1 keep a second decimal: 0.05 gives "0.05", 12.34 gives "12.3".
  std::snprintf(buf, sizeof buf, pct >= 1 ? "%.1f" : "%.2f", pct);
  // Trimming stops once the dot is gone, so "10.0" becomes "10" and not "1". The comma is put in
  // afterwards, since the loop looks for a dot.
  QString s = QString::fromLatin1(buf);
  while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.'))) s.chop(1);
  s.replace(u'.', u',');
  return s + u'%';
}

Style tierStyle(const QString& tier) {
  if (tier == u"myth")
    return LinearGradient{{{0, core::colorArgb(0xFF7DFFB0)}, {1, core::colorArgb(0xFFFFD662)}},
                          UnitPoint::leading(),
                          UnitPoint::trailing()};
  if (tier == u"common") return P::text();
  return tierColor(tier);
}

View AnonText::body() const {
  return Text(fmt).font(Font::system(size, Weight::Heavy, Design::Monospaced)).foreground(tierStyle(tier)).lineLimit(1);
}

View UnameText::body() const {
  return Text("@" + name).font(Font::system(size, Weight::Heavy)).foreground(tierStyle(tier)).lineLimit(1);
}

View NftBadge::body() const {
  return Text("NFT")
      .font(Font::system(10, Weight::Heavy))
      .foreground(QColor(Qt::white))
      .padding(Horizontal, 6)
      .padding(Vertical, 2)
      .background(Capsule().fill(LinearGradient{{{0, core::colorArgb(0xFF7C5CFF)}, {1, core::colorArgb(0xFF2FB5FF)}},
                                                UnitPoint::leading(),
                                                UnitPoint::trailing()}));
}

View MChip::body() const {
  // An unselected chip ignores soft; a selected one is blue, or the quieter card colour when soft.
  const QColor fill = !on ? P::card() : soft ? P::card2() : P::blue();
  return Button(Text(text)
                    .font(Font::system(14, Weight::Semibold))
                    .foreground(on ? QColor(Qt::white) : P::muted())
                    .lineLimit(1)
                    .padding(Insets{8, 14, 8, 14})
                    .background(shell::keptFillOver(Capsule(), fill)),
                action)
      .hoverFill(Capsule());
}

View tierChip(const QString& tier) { return GiftChip{tierName(tier), tierColor(tier)}; }

namespace {
View sideways(View row) {
  // As tall as its chips: a sideways scroll view would take all the height offered.
  return ScrollView({.axis = Axis::H, .indicators = false}, std::move(row).padding(Horizontal, 14)).fixedSize(false, true);
}
}  // namespace

View chipRow(std::vector<View> chips, double spacing) { return sideways(HStack({.spacing = spacing}, std::move(chips))); }

// The chip function runs after this call has returned, so whatever it captures must still be alive
// then.
View chipRow(int count, std::function<View(int)> chip, double spacing) {
  // Rows are keyed by position: a chip keeps its key when the content at its index changes.
  return sideways(View(LazyHStack({.spacing = spacing, .estimate = 90},
                                  LazyRows{count, [](int i) { return Key(i); }, std::move(chip)})));
}

View caption(const QString& text) {
  return Text(text).font(Font::system(12, Weight::Semibold)).foreground(P::muted());
}

}  // namespace market
