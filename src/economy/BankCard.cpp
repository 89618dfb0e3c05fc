// The virtual card at the top of the wallet, its blue buttons, and the
// receive dialog with the two codes a colleague needs to pay the user.
#include <QPainter>
#include <QRadialGradient>

#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "economy/Wallet.h"
#include "shell/SvgView.h"
#include "ui/Frame.h"

namespace economy {

using namespace ui;
namespace P = core::P;
using core::colorArgb;

namespace {

constexpr double kScanWidth = 54;

// As wide as its content up to `cap`.
struct CapWidth {
  double cap;
  Size sizeThatFits(Proposal p, Subviews& s) const {
    if (s.empty()) return {};
    return s[0].sizeThatFits({std::min(p.w.value_or(cap), cap), p.h});
  }
  void placeSubviews(QRectF b, Proposal, Subviews& s) const {
    if (!s.empty()) s[0].place(b.topLeft(), Proposal{b.width(), b.height()});
  }
};

// The card's ground: its gradient and the soft glow over it, in a card of
// size s.
void drawGround(QPainter& p, Size s) {
  const QRectF r(0, 0, s.w, s.h);
  static const Style ground = LinearGradient{
      .stops = {{0, colorArgb(0xFF1F6BFF)}, {0.5, colorArgb(0xFF3B9BFF)}, {1, colorArgb(0xFF2D7DF5)}},
      .start = UnitPoint::topLeading(),
      .end = UnitPoint::bottomTrailing()};
  p.fillPath(Rectangle().path(r), ground.brush(r));
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF glowAt(0.8 * s.w, 0.7 * s.h);
  QRadialGradient g(glowAt, 150);
  g.setColorAt(0, withAlpha(Qt::white, 0.22));
  g.setColorAt(1, withAlpha(Qt::white, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(glowAt, 150, 150);
}

}  // namespace

View BankCard::body() const {
  // The gradient, the glow and the stars work out a colour for each of the
  // card's pixels: they are drawn once for a card of its size, cut to the
  // card's rounded outline as its clip would cut them, and laid down as a
  // raster after that. Cut already, the ground needs no layer under the
  // clip; the rest of the card lies inside the corners.
  static const Shape outline = RoundedRectangle(24);
  View ground = Canvas(
      QStringLiteral("wallet-card-ground"),
      [](QPainter& p, Size s) {
        drawCut(p, QStringLiteral("wallet-card-ground:%1x%2").arg(s.w).arg(s.h), outline, s, [s](QPainter& g) {
          drawGround(g, s);
          g.setRenderHint(QPainter::Antialiasing);
          g.setPen(Qt::NoPen);
          g.setBrush(withAlpha(Qt::white, 0.7));
          for (auto [x, y] : {std::pair{0.12, 0.18}, {0.36, 0.38}, {0.62, 0.14}, {0.70, 0.52}, {0.24, 0.72}})
            g.drawEllipse(QPointF(x * s.w, y * s.h), 2.2, 2.2);
        });
      },
      outline);

  View balanceBlock =
      VStack({.spacing = 6, .align = HGuide::Leading},
             {
                 HStack({.spacing = 8, .align = VGuide::LastBaseline},
                        {
                            Text("₪").font(Font::system(30, Weight::Semibold)).foreground(QColor(Qt::white)),
                            Text(core::Fmt::n(balance))
                                .font(Font::system(38, Weight::Medium))
                                .foreground(QColor(Qt::white))
                                .lineLimit(1)
                                .minimumScaleFactor(0.5),
                            // The label keeps its own width, up to a third of
                            // the line: the sum shrinks beside it, and only a
                            // currency name longer than that is cut.
                            View(layout(CapWidth{80},
                                        {Text(cur)
                                             .font(Font::system(22))
                                             .foreground(withAlpha(Qt::white, 0.9))
                                             .lineLimit(1)}))
                                .layoutPriority(1),
                        })
                     // The figure's line runs beside the scan button: it
                     // ends 8 points before the button's edge.
                     .padding(Trailing, kScanWidth + 8),
                 Text(sub).font(Font::system(14.5)).foreground(withAlpha(Qt::white, 0.8)).lineLimit(1),
             })
          .padding(Insets{56, 24, 0, 24});

  View scan = Button(View(shell::Ico{"scan", 28, colorArgb(0xFF2A5FD8)})
                         .frame(kScanWidth, 46)
                         .background(RoundedRectangle(14).fill(
                             LinearGradient{.stops = {{0, QColor(Qt::white)}, {1, colorArgb(0xFFD7E4FF)}}})),
                     onQr)
                  .id(QStringLiteral("scan"));

  View chrome = VStack({.spacing = 0},
                       {
                           HStack({.spacing = 0}, {Spacer(), scan}).padding(Insets{32, 0, 0, 24}),
                           Spacer(),
                           HStack({
                                      Text(holder.toUpper())
                                          .font(Font::system(13, Weight::Bold))
                                          .kerning(0.7)
                                          .foreground(QColor(Qt::white))
                                          .lineLimit(1),
                                      Spacer(),
                                      Text("•• " + last4)
                                          .font(Font::system(13, Weight::Semibold, Design::Monospaced))
                                          .foreground(withAlpha(Qt::white, 0.8)),
                                  })
                               .padding(Insets{0, 24, 20, 24}),
                       });

  return ZStack(align::topLeading,
                {
                    ground,
                    balanceBlock,
                    chrome,
                })
      .frame({.maxWidth = inf, .height = 200, .alignment = align::topLeading})
      .clipShape(outline);
}

View EcoBtn::body() const {
  return Button(Text(text)
                    .font(Font::system(17, Weight::Semibold))
                    .foreground(QColor(Qt::white))
                    .frame({.maxWidth = inf, .height = 52})
                    .background(Capsule().fill(ecoBlue())),
                action);
}

View CodeRow::body(Ctx<>& c) const {
  auto* vm = c.objectOrNull<core::AppVm>();
  auto copy = [vm, v = v] {
    copyText(v);
    if (vm) vm->say(QStringLiteral("Скопировано"));
  };
  return HStack({
                    Text(shown)
                        .font(Font::system(15, Weight::Semibold, Design::Monospaced))
                        .foreground(P::text())
                        .lineLimit(1),
                    Spacer(),
                    Button(Text("Копировать")
                               .font(Font::system(14, Weight::Semibold))
                               .foreground(QColor(Qt::white))
                               .padding(Horizontal, 14)
                               .frame({.height = 34})
                               .background(Capsule().fill(P::blue())),
                           copy),
                })
      .padding(Insets{8, 14, 8, 8})
      .background(RoundedRectangle(12).fill(P::card2()));
}

View ReceiveDialog::body() const {
  return VStack({.spacing = 8, .align = HGuide::Leading},
                {
                    Text("Получить " + cur).font(Font::system(20, Weight::Bold)).foreground(P::text()),
                    Text("Назови этот код: по нему коллеги переведут тебе " + cur)
                        .font(Font::system(13))
                        .foreground(P::muted()),
                    CodeRow{pub, pub},
                    Text("Номер карты").font(Font::system(13)).foreground(P::muted()).padding(Top, 4),
                    CodeRow{card, cardNo(card)},
                    Button(Text("Закрыть")
                               .font(Font::system(16, Weight::Semibold))
                               .foreground(P::text())
                               .frame({.maxWidth = inf, .height = 48})
                               .background(Capsule().fill(P::card2())),
                           onClose)
                        .padding(Top, 6),
                    Spacer(),
                })
      .padding(20)
      .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
      .background(Rectangle().fill(P::card()).ignoresSafeArea());
}

}  // namespace economy
