#include "shell/Forms.h"

#include <QPainter>
#include <QPainterPath>

#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "shell/Common.h"
#include "shell/Registry.h"
#include "ui/Frame.h"
#include "ui/Keys.h"

namespace shell {

using namespace ui;
namespace P = core::P;

View fieldLabel(const QString& text) { return Text(text).font(Font::system(13)).foreground(P::muted()); }

View pillBG(const View& v, const Shape& s) {
  // The fill with the outline over it is drawn once for a size into a clear
  // raster, and copied from then on onto the clear layer the clip paints
  // in, under the content: the same pixels as the fill, the content and the
  // outline over both wherever the content keeps clear of the edge (every
  // pill's does). The layer stays: text over the see-through fill blends
  // there as it always has, and differently straight on the screen.
  const QColor fill = P::pill(), line = P::line2();
  // Shapes of one name may differ (corner styles, custom paths): the key
  // holds the outline itself, laid in a rectangle of reference.
  const QPainterPath outline = s.path(QRectF(0, 0, 160, 40));
  size_t h = 0;
  for (int i = 0; i < outline.elementCount(); ++i) {
    const QPainterPath::Element e = outline.elementAt(i);
    h = qHashMulti(h, int(e.type), e.x, e.y);
  }
  const QString key = QStringLiteral("pill|%1|%2|%3|%4")
                          .arg(s.name())
                          .arg(quint64(h), 0, 16)
                          .arg(quint64(fill.rgba64()), 0, 16)
                          .arg(quint64(line.rgba64()), 0, 16);
  View ground = Canvas(
      key,
      [s, fill, line, key](QPainter& p, Size size) {
        const QRectF r(0, 0, size.w, size.h);
        auto draw = [&](QPainter& lp) {
          const QPainterPath path = s.path(r);
          lp.fillPath(path, QBrush(fill));
          lp.strokePath(path, QPen(QBrush(line), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        };
        // A clip to a plain rectangle paints with no layer of its own:
        // drawn where it lies, as the fill and the outline would be.
        static const Shape rectangle = Rectangle();
        if (s.sameAs(rectangle)) {
          draw(p);
          return;
        }
        // (the outline is centred on the edge: half of it lies outside; the
        // raster is kept by its size too, which is in the reach)
        drawOver(p, key, r.adjusted(-1, -1, 1, 1), draw);
      },
      1.0);
  return v.background(ground).clipShape(s);
}

View loadFailed(const QString& why, std::function<void()> retry, double spacing) {
  return VStack({.spacing = spacing},
                {
                    Text(why).font(Font::system(15)).foreground(P::muted()).multilineTextAlignment(HGuide::Center),
                    Button(Text(QStringLiteral("Повторить"))
                               .font(Font::system(15, Weight::Semibold))
                               .foreground(P::text())
                               .padding(Insets{10, 22, 10, 22})
                               .background(Capsule().fill(P::card2())),
                           std::move(retry)),
                })
      .frame({.maxWidth = inf});
}

View notLoaded(const QString& failed, std::function<void()> retry, double top) {
  View what = failed.isEmpty() ? Text(QStringLiteral("Загрузка…")).font(Font::system(15)).foreground(P::muted())
                               : loadFailed(failed, std::move(retry));
  return VStack({.spacing = 0}, {what.padding(Edge::Top, top), Spacer()});
}

View FullSheet::body(Ctx<State>& c) const {
  const std::shared_ptr<SheetCount> sheets = registry(c).sheets;
  sheets->add(c->mark);
  c.onAppear([sheets] { sheets->changed(); });
  c.onDisappear([sheets] { sheets->changed(); });
  return VStack({.spacing = 0},
                {
                    HStack({
                               RoundBtn{"close", 42, P::text(), onClose},
                               Spacer(),
                               Text(title).font(Font::system(18, Weight::Bold)).foreground(P::text()).lineLimit(1),
                               Spacer(),
                               action.frame({.minWidth = 42, .minHeight = 42}),
                           })
                        .padding(10),
                    content,
                })
      .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
      .background(Rectangle().fill(P::void_()).ignoresSafeArea());
}

Binding<QString> capped(Binding<QString> b, int n) {
  return b.filtered([n](const QString&, const QString& next) { return std::optional<QString>(core::firstGraphemes(next, n)); });
}

View Field::body(Ctx<State>& c) const {
  FieldOpts o;
  o.multiline = multiline;
  o.maxLines = 5;
  o.font = Font::system(16);
  o.color = P::text();
  o.tint = P::blue();
  if (!multiline) o.keyboard = keyboard;
  o.onSubmit = onSubmit;
  o.focused = focused ? *focused : c.bind(&State::focus);
  if (!focused && autofocus) c.onAppear([c] { c.set(&State::focus, true); });
  const bool empty = text.get().isEmpty();
  // The hint sits 1 point lower than the typed text, moved rather than
  // padded: padding made the empty field 2 points taller, and everything
  // under it jumped on the first keystroke. For the same reason a hint
  // longer than a one-line field is cut to one line, never wrapped; a
  // field of several lines shows all of its hint, up to the lines it grows to.
  return ZStack(align::topLeading,
                {
                    when(empty, Text(hint).font(Font::system(16)).foreground(P::muted()).lineLimit(multiline ? o.maxLines : 1).offset(0, 1)),
                    TextField(text, o),
                })
      .padding(Horizontal, 14)
      .padding(Vertical, 12)
      .frame({.maxWidth = inf, .alignment = align::leading})
      .background(RoundedRectangle(14).fill(P::card()))
      .clipShape(RoundedRectangle(14))
      // A click anywhere in the box puts the caret in the input: on its
      // padding, and on the lower lines of a hint taller than the empty
      // input (the keys would stay with the input focused before).
      .contentShape(RoundedRectangle(14))
      .onTap([f = *o.focused] { f.set(true); });
}

View PrimaryBtn::body() const {
  return PlainButton(Text(text)
                         .font(Font::system(16, Weight::Bold))
                         .foreground(enabled ? QColor(Qt::white) : P::muted())
                         .frame({.maxWidth = inf})
                         .padding(14)
                         .background(RoundedRectangle(14).fill(enabled ? color : P::card2())),
                     action)
      .disabled(!enabled);
}

View ConfirmDialog::body() const {
  // The card takes taps for itself, so a tap inside it outside the buttons
  // does not reach the scrim (which would cancel). Esc cancels it before
  // it closes the sheet or cover the dialog lies on; Return does the main
  // action, also while a field of the form under the card has the focus.
  View card = ZStack({
      Rectangle().fill(withAlpha(Qt::black, 0.55)).ignoresSafeArea().onTap(onCancel).tabStop(false),
      VStack({.spacing = 18, .align = HGuide::Leading},
             {
                 Text(text).font(Font::system(18, Weight::Bold)).foreground(P::text()),
                 HStack({.spacing = 8},
                        {
                            Spacer(),
                            PlainButton(Text("Отмена")
                                            .font(Font::system(16, Weight::Semibold))
                                            .foreground(P::muted())
                                            .padding(Horizontal, 16)
                                            .padding(Vertical, 10),
                                        onCancel),
                            PlainButton(Text(ok)
                                            .font(Font::system(16, Weight::Bold))
                                            .foreground(QColor(Qt::white))
                                            .padding(Horizontal, 18)
                                            .padding(Vertical, 10)
                                            .background(Capsule().fill(P::red())),
                                        onOk),
                        }),
             })
          .padding(20)
          .frame({.maxWidth = 320})
          .background(RoundedRectangle(20).fill(P::card())),
  });
  // Tab keeps to its buttons.
  return dialogKeys(card, onOk, onCancel);
}

View TabPage::body() const {
  return VStack({.spacing = 0},
                {
                    Text(title)
                        .font(Font::system(28, Weight::Heavy))
                        .foreground(P::text())
                        .frame({.maxWidth = inf, .alignment = align::leading})
                        .padding(Insets{12, 16, 8, 16}),
                    content,
                    Spacer(),
                })
      .frame({.maxWidth = inf, .maxHeight = inf});
}

}  // namespace shell
