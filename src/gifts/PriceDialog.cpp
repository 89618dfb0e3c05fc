/*
 * Shows a card for typing a market price, with the commission worked out as the text changes. The
 * field's binding passes input through filter() into the state, and each build reads that text
 * back with price(), checks it with valid() and derives the fee. The button, the field's submit
 * and the Return key share one confirm closure, which hands the price to onOk only when it is
 * within bounds.
 */
#include "gifts/PriceDialog.h"

#include "core/Fmt.h"
#include "core/Palette.h"
#include "ui/Edit.h"
#include "ui/Keys.h"
#include "ui/Ui.h"

namespace gifts {

using namespace ui;
namespace P = core::P;

// Other characters are skipped rather than ending the scan, so a pasted "12 500" becomes "12500";
// "12345678" stops at "1234567".
QString PriceDialog::filter(const QString& typed) {
  QString out;
  for (QChar ch : typed) {
    if (out.size() >= kMaxDigits) break;
    if (ch.isNumber()) out += ch;
  }
  return out;
}

// Eighteen digits stay below the limit of qint64, so the loop cannot overflow. Zero doubles as "no
// price", being under kMin: a digit of another script, which filter() lets through, makes the
// whole text read as 0 and keeps the button disabled.
qint64 PriceDialog::price(const QString& v) {
  if (v.isEmpty() || v.size() > 18) return 0;
  qint64 n = 0;
  for (QChar ch : v) {
    if (ch < u'0' || ch > u'9') return 0;
    n = n * 10 + (ch.unicode() - u'0');
  }
  return n;
}

// Adding 50 before the integer division rounds half up: 30 gives 200 / 100 = 2, 29 gives 195 / 100
// = 1. A price of 5 gives 75 / 100 = 0, which the minimum lifts to 1.
qint64 PriceDialog::commission(qint64 price) {
  if (price < 1) return 0;
  return std::max<qint64>(1, (price * 5 + 50) / 100);
}

View PriceDialog::body(Ctx<State>& c) const {
  const qint64 p = price(c->v);
  const bool ok = valid(p);
  const qint64 fee = commission(p);
  auto close = onClose;
  auto done = onOk;
  // Reads the text again when it runs and checks it again, because submit and Return arrive here
  // without passing the disabled button.
  auto confirm = [c, done] {
    const qint64 n = price(c->v);
    if (valid(n) && done) done(n);
  };
  c.onAppear([c, s = start] {
    if (s >= 1) c.set(&State::v, QString::number(s));
    c.set(&State::focus, true);
  });

  FieldOpts o;
  o.font = Font::system(17);
  o.color = P::text();
  o.tint = P::blue();
  o.focused = c.bind(&State::focus);
  o.onSubmit = confirm;
  // Filtering in the setter keeps stray characters out of the state, whether typed or pasted.
  Binding<QString> field([c] { return c->v; }, [c](QString s) { c.set(&State::v, filter(s)); });

  View input = ZStack(align::leading,
                      {
                          when(c->v.isEmpty(),
                               Text(QStringLiteral("От 5 ЦЮ")).font(Font::system(17)).foreground(P::muted()).lineLimit(1)),
                          TextField(field, o),
                      })
                   .padding(Horizontal, 14)
                   .padding(Vertical, 12)
                   .frame({.maxWidth = inf, .alignment = align::leading})
                   .background(RoundedRectangle(14).fill(P::card2()));

  // The commission line depends on the lower bound only, so it also shows for a price above kMax,
  // while the button needs both bounds. At 1000 it names a fee of 50 and 950 for the seller.
  View card =
      VStack({.spacing = 10, .align = HGuide::Leading},
             {
                 Text(QStringLiteral("Цена на маркете")).font(Font::system(18, Weight::Bold)).foreground(P::text()),
                 Text(what).font(Font::system(14)).foreground(P::muted()),
                 input,
                 when(p >= kMin, Text(QStringLiteral("Комиссия маркета 5%: ") + core::Fmt::n(fee) +
                                      QStringLiteral(" ЦЮ. Ты получишь ") + core::Fmt::n(p - fee) + QStringLiteral(" ЦЮ."))
                                     .font(Font::system(13))
                                     .foreground(P::muted())),
                 HStack({.spacing = 8},
                        {
                            Spacer(),
                            PlainButton(Text(QStringLiteral("Отмена"))
                                            .font(Font::system(16, Weight::Semibold))
                                            .foreground(P::muted())
                                            .padding(Horizontal, 16)
                                            .padding(Vertical, 10),
                                        close),
                            PlainButton(Text(QStringLiteral("Выставить"))
                                            .font(Font::system(16, Weight::Bold))
                                            .foreground(ok ? QColor(Qt::white) : P::muted())
                                            .padding(Horizontal, 18)
                                            .padding(Vertical, 10)
                                            .background(Capsule().fill(ok ? P::blue() : P::card2())),
                                        confirm)
                                .disabled(!ok),
                        }),
             })
          .padding(20)
          .frame({.maxWidth = 340})
          .background(RoundedRectangle(20).fill(P::card()));

  // Return puts it up (also while the field has lost the focus), Esc closes it.
  return dialogKeys(ZStack({
                        Rectangle().fill(withAlpha(Qt::black, 0.55)).ignoresSafeArea().onTap(close).tabStop(false),
                        card.padding(Horizontal, 16),
                    }),
                    confirm, close);
}

}  // namespace gifts
