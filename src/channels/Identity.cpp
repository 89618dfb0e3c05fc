/*
 * Draws the pieces that identify a channel: its name, chips, cover and verification pill. Cover
 * colours travel from the record's strings through hexColor and covColors to covBG, and a bad
 * value yields an empty optional at each step instead of an error, so covBG can return a view for
 * whatever it is given.
 */
#include "channels/Identity.h"
#include "core/Trim.h"

#include "channels/ChDoc.h"

#include "core/Color.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

// The badge follows the text at 2 less than its size, so the default 17 gives 15.
View ChName::body() const {
  return HStack({.spacing = 5, .align = VGuide::Center},
                {
                    Text(name).font(Font::system(size, Weight::Bold)).foreground(P::text()).lineLimit(1),
                    when(ver, shell::VerifiedBadge{size - 2}),
                });
}

// Padding comes before the background, so the capsule is drawn around the padded text and not
// tight on the letters.
View ChChip::body() const {
  return Text(text)
      .font(Font::system(15, Weight::Semibold))
      .foreground(on ? QColor(Qt::white) : P::text())
      .padding(Horizontal, 16)
      .padding(Vertical, 8)
      .background(Capsule().fill(on ? P::blue() : P::card2()))
      .contentShape(Capsule())
      .onTap(action);
}

std::optional<QColor> hexColor(const QString& text) {
  // Spaces and tabs only: a colour with a line break around it is not one.
  QStringView s = core::trimSpaceTab(QStringView(text));
  // One "#" is removed and no more: "##12345" becomes "#12345", which has six characters but fails
  // on the first.
  if (s.startsWith(u'#')) s = s.mid(1);
  // The short form with three digits, such as "#fff", is refused here.
  if (s.size() != 6) return std::nullopt;
  quint32 v = 0;
  for (QChar c : s) {
    const char16_t u = c.unicode();
    int d;
    if (u >= u'0' && u <= u'9')
      d = u - u'0';
    else if (u >= u'a' && u <= u'f')
      d = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
      d = u - u'A' + 10;
    else
      return std::nullopt;
    // Shifts the earlier digits up by one place: "1a" gives 1, then 1 * 16 + 10 = 26. Six digits
    // fill 24 bits, so v can't overflow.
    v = v * 16 + quint32(d);
  }
  // The top byte is alpha, set to fully opaque.
  return core::colorArgb(0xFF000000u | v);
}

std::optional<std::pair<QColor, QColor>> covColors(const std::optional<core::Rec>& ch) {
  if (!ch) return std::nullopt;
  QList<QColor> kept;
  for (const auto& s : ch->strs(u"cov")) {
    // A bad entry is skipped without ending the search: "red", "#112233", "#445566" yields the
    // last two.
    if (auto c = hexColor(s)) kept << *c;
    if (kept.size() == 2) return std::pair{kept[0], kept[1]};
  }
  return std::nullopt;
}

View covBG(const std::optional<core::Rec>& ch) {
  const auto cols = covColors(ch);
  if (!cols) return Rectangle().fill(QColor(Qt::transparent));
  QColor a = cols->first, b = cols->second;
  a.setAlphaF(0.88);
  b.setAlphaF(0.88);
  return Rectangle().fill(LinearGradient{{{0, a}, {1, b}}, UnitPoint::topLeading(), UnitPoint::bottomTrailing()});
}

View VerPill::body() const {
  QColor fill = P::blue();
  fill.setAlphaF(0.16);
  return HStack({.spacing = 8, .align = VGuide::Center},
                {
                    shell::VerifiedBadge{16},
                    Text(text)
                        .font(Font::system(13, Weight::Medium))
                        .foreground(P::sky())
                        .multilineTextAlignment(HGuide::Leading)
                        .frame({.alignment = align::leading}),
                })
      .padding(Horizontal, 12)
      .padding(Vertical, 7)
      .background(Capsule().fill(fill));
}

}  // namespace channels
