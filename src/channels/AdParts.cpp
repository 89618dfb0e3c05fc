/*
 * Builds two buttons from the caller's text, state and callback, and turns status strings, typed
 * text and budgets into colours and numbers. Nothing here keeps state between calls. Typed text is
 * checked here before readAmount converts it, so the sign is handled apart from the digits.
 */
#include "channels/AdParts.h"

#include "channels/ChDoc.h"
#include "core/Palette.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

View AdChip::body() const {
  return Button(Text(text)
                    .font(Font::system(14, Weight::Semibold))
                    .foreground(on ? QColor(Qt::white) : P::text())
                    .lineLimit(1)
                    .padding(Insets{8, 14, 8, 14})
                    .background(Capsule().fill(on ? P::blue() : P::card2())),
                action);
}

// The opacity only dims the label; disabled() is what holds the action back.
View AdSmall::body() const {
  return Button(Text(text)
                    .font(Font::system(14, Weight::Semibold))
                    .foreground(color)
                    .lineLimit(1)
                    .padding(Insets{8, 12, 8, 12})
                    .background(RoundedRectangle(10).fill(P::card2()))
                    .opacity(enabled ? 1 : 0.5),
                action)
      .disabled(!enabled);
}

QColor adStColor(const QString& st) {
  if (st == u"on") return P::green();
  if (st == u"pending") return P::orange();
  if (st == u"rejected" || st == u"stop") return P::red();
  return P::muted();
}

TopUp readTopUp(const QString& text) {
  QString digits = text;
  bool neg = false;
  // One sign at most is removed, so "+-5" fails the digit check below.
  if (digits.startsWith(u'+') || digits.startsWith(u'-')) {
    neg = digits.startsWith(u'-');
    digits.remove(0, 1);
  }
  // Empty text and a lone sign both end as None.
  if (digits.isEmpty()) return {};
  for (QChar ch : digits)
    if (ch < u'0' || ch > u'9') return {};
  const auto v = readAmount(digits);
  // Only ASCII digits got here, so a refusal means the value is too big.
  if (!v) return {TopUp::TooBig, 0};
  return {TopUp::Amount, neg ? -*v : *v};
}

qint64 adEstimate(qint64 bud, qint64 cpm) {
  // Also keeps a zero price from reaching the divisions.
  if (cpm < 1 || bud <= 0) return 0;
  // A budget near the 64-bit limit would overflow bud × 1000.
  if (bud > std::numeric_limits<qint64>::max() / 1000) return bud / cpm * 1000;
  // Multiplying first keeps the fraction until the end: 500 at 300 gives 500000 / 300 = 1666,
  // rounded down.
  return bud * 1000 / cpm;
}

}  // namespace channels
