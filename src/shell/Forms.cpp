#include "ui/proof/Controls.h"

#include "core/Color.h"
#include "core/Palette.h"

namespace proof {

using namespace ui;
namespace P = core::P;

View pillBG(const View& v, const Shape& s) {
  return v.background(s.fill(P::pill())).overlay(s.stroke(P::line2(), 1)).clipShape(s);
}

View LogoMark::body() const {
  return Canvas([](QPainter& p, Size sz) {
    // The logo's drawing in its 96-unit box, fitted to the canvas.
    p.scale(sz.w / 96, sz.h / 96);
    QPainterPath bubble;
    bubble.moveTo(48, 10);
    bubble.cubicTo(27, 10, 10, 25, 10, 44);
    bubble.cubicTo(10, 54, 14.6, 63, 22, 69.2);
    bubble.lineTo(19, 84);
    bubble.lineTo(34.6, 75.8);
    bubble.cubicTo(38.6, 77, 43.2, 78, 48, 78);
    bubble.cubicTo(69, 78, 86, 63, 86, 44);
    bubble.cubicTo(86, 25, 69, 10, 48, 10);
    bubble.closeSubpath();
    p.fillPath(bubble, QColor(0x1A, 0x1A, 0x22));
    p.strokePath(bubble, QPen(QColor(0xA9, 0xAD, 0xC2), 1.5));
    QPainterPath mono;
    mono.moveTo(38, 31);
    mono.lineTo(38, 57);
    mono.lineTo(38, 45);
    mono.lineTo(58, 31);
    mono.moveTo(45, 40);
    mono.lineTo(59, 57);
    p.strokePath(mono, QPen(QColor(0xF2, 0xF4, 0xFA), 6.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath spark;
    spark.moveTo(69, 22.5);
    spark.quadTo(69, 26.5, 73, 26.5);
    spark.quadTo(69, 26.5, 69, 30.5);
    spark.quadTo(69, 26.5, 65, 26.5);
    spark.quadTo(69, 26.5, 69, 22.5);
    p.fillPath(spark, Qt::white);
  }).frame(size, size);
}

View RoundBtn::body() const {
  QColor c = tint;
  View icon = Canvas([c](QPainter& p, Size s) {
    p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s.w * 0.25, s.h * 0.25), QPointF(s.w * 0.75, s.h * 0.75));
    p.drawLine(QPointF(s.w * 0.75, s.h * 0.25), QPointF(s.w * 0.25, s.h * 0.75));
  }).frame(22, 22);
  return pillBG(icon.frame(size, size), Capsule()).onTap(action);
}

View Toast::body() const {
  return Text(text)
      .font(Font::system(15, Weight::Semibold))
      .foreground(QColor(Qt::white))
      .padding(Horizontal, 18)
      .padding(Vertical, 11)
      .background(Capsule().fill(P::card2()))
      .shadow(withAlpha(Qt::black, 0.4), 10, 0, 4);
}

View LoginBtn::body() const {
  return Text(text)
      .font(Font::system(16, Weight::Bold))
      .foreground(QColor(Qt::white))
      .frame({.maxWidth = inf, .height = 52})
      .background(Capsule().fill(enabled ? bg : withAlpha(bg, 0.5)))
      .onTap(action)
      .disabled(!enabled);
}

View LoginView::body(Ctx<>& c) const {
  auto& vm = c.object<core::AppVm>();
  const bool busy = vm.loginBusy();
  auto open = c.env().openURL;
  auto start = [&vm, open](const QString& via) { vm.startLogin(via, [open](const QUrl& u) { if (open) open(u); }); };
  auto link = [open](const QString& url) {
    return [open, url] { if (open) open(QUrl(url)); };
  };
  return VStack({.spacing = 0},
                {
                    Spacer(),
                    LogoMark{120},
                    Text("Kelvo").font(Font::system(40, Weight::Bold)).kerning(1).foreground(P::text()).padding(Top, 22),
                    Text("Чаты, подарки и музыка в одном месте")
                        .font(Font::system(16))
                        .foreground(P::muted())
                        .multilineTextAlignment(HGuide::Center)
                        .padding(Top, 8),
                    Spacer(),
                    LoginBtn{"Войти через Telegram", core::colorArgb(0xFF2AABEE), !busy, [start] { start("tg"); }},
                    View(LoginBtn{"Войти через MAX", core::colorArgb(0xFF6D4CFF), !busy, [start] { start("max"); }})
                        .padding(Top, 12),
                    Text(vm.loginStatus())
                        .font(Font::system(14))
                        .foreground(P::sky())
                        .multilineTextAlignment(HGuide::Center)
                        .frame({.height = 44})
                        .padding(Top, 12),
                    Text("Продолжая, ты принимаешь").font(Font::system(12)).foreground(P::dim()),
                    HStack({.spacing = 4},
                           {
                               Text("условия сервиса").foreground(P::muted()).underline().onTap(link(web + "/oferta")),
                               Text("и").foreground(P::dim()),
                               Text("политику конфиденциальности")
                                   .foreground(P::muted())
                                   .underline()
                                   .onTap(link(web + "/privacy")),
                           })
                        .font(Font::system(12))
                        .padding(Top, 3),
                })
      .padding(Horizontal, 28)
      .padding(Vertical, 20)
      .background(Rectangle()
                      .fill(LinearGradient{{{0, QColor(23, 24, 29)}, {1, Qt::black}}, {0.5, 0}, {0.5, 0.55}})
                      .ignoresSafeArea());
}

View FullSheet::body(Ctx<>& c) const {
  auto* vm = c.objectOrNull<core::AppVm>();
  std::optional<QString> toast = vm ? vm->toast() : std::nullopt;
  return VStack({.spacing = 0},
                {
                    HStack({
                               RoundBtn{"close", 42, P::text(), onClose},
                               Spacer(),
                               Text(title).font(Font::system(18, Weight::Bold)).foreground(P::text()),
                               Spacer(),
                               action.frame({.minWidth = 42, .minHeight = 42}),
                           })
                        .padding(10),
                    content,
                })
      .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
      .background(Rectangle().fill(P::void_()).ignoresSafeArea())
      .overlay(toast ? View(Toast{*toast}).allowsHitTesting(false).padding(Bottom, 40) : View(), align::bottom);
}

View PrimaryBtn::body() const {
  return Text(text)
      .font(Font::system(16, Weight::Bold))
      .foreground(enabled ? QColor(Qt::white) : P::muted())
      .frame({.maxWidth = inf})
      .padding(14)
      .background(RoundedRectangle(14).fill(enabled ? color : P::card2()))
      .onTap(action)
      .disabled(!enabled);
}

View ConfirmDialog::body() const {
  return ZStack({
      Rectangle().fill(withAlpha(Qt::black, 0.55)).ignoresSafeArea().onTap(onCancel),
      VStack({.spacing = 18, .align = HGuide::Leading},
             {
                 Text(text).font(Font::system(18, Weight::Bold)).foreground(P::text()),
                 HStack({.spacing = 8},
                        {
                            Spacer(),
                            Text("Отмена")
                                .font(Font::system(16, Weight::Semibold))
                                .foreground(P::muted())
                                .padding(Horizontal, 16)
                                .padding(Vertical, 10)
                                .onTap(onCancel),
                            Text(ok)
                                .font(Font::system(16, Weight::Bold))
                                .foreground(QColor(Qt::white))
                                .padding(Horizontal, 18)
                                .padding(Vertical, 10)
                                .background(Capsule().fill(P::red()))
                                .onTap(onOk),
                        }),
             })
          .padding(20)
          .frame({.maxWidth = 320})
          .background(RoundedRectangle(20).fill(P::card())),
  });
}

}  // namespace proof
