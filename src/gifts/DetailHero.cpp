// The upper part of the gift detail: the gift large on a soft wash of its
// colour (ordinary) or on its generated backdrop with its name, number,
// caption and action tiles (upgraded), under the top bar with the close
// button and, for the owner, the menu.
#include <QFontMetricsF>

#include "core/Color.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "gifts/Controls.h"
#include "gifts/Detail.h"
#include "gifts/Gift3D.h"
#include "gifts/Pictures.h"
#include "shell/SvgView.h"
#include "ui/Present.h"
#include "ui/Ui.h"

namespace gifts {

using namespace ui;
namespace P = core::P;

// Wraps the named icon's shapes in a white outline SVG on a 24 by 24 grid. A name that matches no
// branch leaves the shapes empty, so the result is still valid SVG but draws nothing.
QString gvIconSvg(const QString& name) {
  QString shapes;
  if (name == u"x") {
    shapes = QStringLiteral(R"(<path d="M6 6l12 12M18 6 6 18"/>)");
  } else if (name == u"more") {
    // The dots set their own fill and drop the stroke, because the wrapper below gives its shapes
    // no fill and a 1.9 stroke, which would turn them into rings.
    for (const char* cx : {"5.5", "12", "18.5"})
      shapes += QStringLiteral(R"(<circle cx="%1" cy="12" r="1.9" fill="#FFFFFF" stroke="none"/>)").arg(QLatin1String(cx));
  } else if (name == u"send") {
    shapes = QStringLiteral(R"(<path d="M21 3 10.5 13.5M21 3l-6.5 18-4-7.5L3 9.5 21 3z"/>)");
  } else if (name == u"wear") {
    shapes = QStringLiteral(
        R"(<path d="M12 6.4a2.2 2.2 0 1 1 2.2 2.2c-1.3.4-2.2 1-2.2 2.2v.5M3.2 18.2 12 11.3l8.8 6.9a1 1 0 0 1-.6 1.8H3.8a1 1 0 0 1-.6-1.8z"/>)");
  } else if (name == u"tag") {
    shapes = QStringLiteral(
        R"(<path d="M20.6 13.4l-7.2 7.2a2 2 0 0 1-2.8 0L3 13V4a1 1 0 0 1 1-1h9l7.6 7.6a2 2 0 0 1 0 2.8zM8 8h.01"/>)");
  } else if (name == u"gift") {
    shapes = QStringLiteral(
        R"(<rect x="3" y="8" width="18" height="4" rx="1"/><path d="M12 8v13M5 12v8a1 1 0 0 0 1 1h14a1 1 0 0 0 0-1v-8M7.5 8a2.5 2.5 0 1 1 0-5C10 3 12 8 12 8s2-5 4.5-5a2.5 2.5 0 1 1 0 5"/>)");
  }
  return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" )"
                        R"(stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round">)") +
         shapes + QStringLiteral("</svg>");
}

View gvIcon(const QString& name, double size) { return shell::SVGView{gvIconSvg(name), size}; }

// The dark disc, 35% black, keeps the white icon legible over a light backdrop. The 36 point frame
// is also the size the top bar works with.
View gvRound(const QString& icon) {
  return ZStack({Circle().fill(withAlpha(Qt::black, 0.35)), gvIcon(icon, 18)}).frame(36, 36);
}

// The outer frame lets the tiles of a row share its width, and the inner one stretches the
// background over the tile's share instead of hugging the label. The label is held to one line so
// that tiles side by side keep the same height.
View gvAct(const QString& icon, const QString& label, std::function<void()> action, bool enabled) {
  return PlainButton(VStack({.spacing = 5},
                            {gvIcon(icon, 22),
                             Text(label).font(Font::system(12.5, Weight::Semibold)).foreground(QColor(Qt::white)).lineLimit(1)})
                         .frame({.maxWidth = inf})
                         .padding(Insets{10, 4, 10, 4})
                         .background(RoundedRectangle(15).fill(withAlpha(Qt::white, 0.22))),
                     std::move(action))
      .disabled(!enabled)
      .frame({.maxWidth = inf});
}

// Both variants take the same `frame` box, so falling back from the model to the still picture
// moves nothing around it. `still` is the smaller size of the flat picture inside that box, for
// example 150 in 190 for an ordinary gift.
View gvPicture(const GvHeroIn& in, double frame, double still, const QString& filter) {
  // The live model while it works; it shows the still picture (the
  // snapshot, else the flat art) until its first frame. After a failure the
  // still picture alone, for as long as the screen stays open.
  const QString& gid = in.doc.gid;
  // The model needs both `ok3d` and `in.g`. A failure is reported through `onFail`, and it is the
  // caller clearing `ok3d` that brings the next build to the still picture.
  if (in.ok3d && in.g)
    return View(Gift3D{.g = in.g, .gid = gid, .filter = filter, .still = still, .onFail = in.on3dFail, .covered = in.covered})
        .frame(frame, frame)
        .id("gift3d");
  return View(GiftArt{.g = in.g, .gid = gid, .size = still, .filter = filter}).frame(frame, frame);
}

// Lays out the bar that both heroes put on top of themselves: the close button at the left and,
// for the owner, the menu pushed to the right by the spacer.
View gvTop(const GvHeroIn& in) {
  const GiftFacts& g = in.doc;
  std::vector<View> row{PlainButton(gvRound("x"), in.onClose), Spacer()};
  if (in.own) {
    std::vector<MenuItem> items;
    // The label names what the tap will do, so it is the opposite of the present state: a hidden
    // gift offers to be shown.
    items.push_back({g.hidden ? QStringLiteral("Показать в профиле") : QStringLiteral("Скрыть из профиля"),
                     in.onHide});
    // A `sale` of 1 or more is the price of a gift on the market. Such a gift gets no offer to
    // hand it to the state until it is taken off sale.
    if (g.sale < 1)
      items.push_back({QStringLiteral("Сдать государству · ") + core::Fmt::n(g.back) + QStringLiteral(" ЦЮ"),
                       in.onState, true});
    if (in.canGive) items.push_back({QStringLiteral("Подарить такой же"), in.onGiveAgain});
    // The tap and the context menu present the same items. The tap handler captures them by value
    // because it runs long after this function's local list is gone.
    row.push_back(gvRound("more")
                      .contentShape(Circle())
                      .onTapAt([items](TapInfo t) {
                        // Without a tree there is nothing to present the menu in, so the tap is
                        // dropped.
                        if (t.tree) presentMenu(*t.tree, items, t.window);
                      })
                      .contextMenu(items)
                      .id("gvMore"));
  }
  return HStack({.spacing = 0}, std::move(row));
}

namespace {

View ordinaryHero(const GvHeroIn& in) {
  const GiftFacts& g = in.doc;
  const QString& gid = g.gid;
  // The wash takes the gift's own colour from the store, or plain blue when there is no `in.g`. It
  // fades from 30% at the top to nothing at the bottom.
  const QColor tint = in.g ? in.g->store.color(gid) : P::blue();
  QString sub = g.name;
  if (g.limited) sub += QStringLiteral(" · лимитный тираж ") + core::Fmt::n(g.limit);
  const QString& tier = g.tier;
  // The top bar is an overlay and takes no room in the stack, so the blank row of 44 at the start
  // makes way for it above the picture.
  return VStack({.spacing = 0},
                {Rectangle().fill(QColor(Qt::transparent)).frame({.height = 44}),
                 gvPicture(in, 190, 150, QStringLiteral("none")),
                 Text(in.own ? "Подарок тебе" : "Подарок").font(Font::system(23, Weight::Bold)).foreground(QColor(Qt::white)),
                 Text(sub).font(Font::system(13)).foreground(P::muted()).multilineTextAlignment(HGuide::Center).padding(Top, 2),
                 View(GiftChip{tierNames().value(tier), tierColor(tier)}).padding(Insets{8, 0, 10, 0})})
      .frame({.maxWidth = inf})
      .background(Rectangle().fill(LinearGradient{{{0, withAlpha(tint, 0.3)}, {1, QColor(Qt::transparent)}}}))
      .overlay(gvTop(in).padding(12), align::top);
}

// The caption of an upgraded gift. One that needs more than a line keeps
// its last word whole beside the rest, which wraps and, where the hero has
// no room for all its lines, is the part that is cut: a sender's name
// ending in a right-to-left word was cut to one letter of it.
View captionText(const QString& caption, double width) {
  // The same font measures the caption and draws it. If the two differed, the width test below
  // would split captions that fit or miss ones that don't.
  const Font font = Font::system(13, Weight::Semibold);
  auto text = [&font](const QString& t) { return Text(t).font(font).foreground(withAlpha(Qt::white, 0.9)); };
  const qsizetype cut = caption.lastIndexOf(u' ');
  // A `cut` of -1 means there is no space and 0 means the one space leads the text. Either way
  // nothing would stand before the last word, so the caption stays in one piece, as it does when
  // it fits the width.
  if (cut <= 0 || QFontMetricsF(font.qfont()).horizontalAdvance(caption) <= width) return text(caption);
  // "от Anna Lee" becomes "от Anna" and "Lee": the space itself is dropped and the spacing of 4
  // stands in for it. The priority gives the last word its width first, and the baseline alignment
  // sets it level with the last line of the wrapped part.
  return HStack({.spacing = 4, .align = VGuide::LastBaseline},
                {text(caption.left(cut)), View(text(caption.mid(cut + 1)).lineLimit(1)).layoutPriority(1)});
}

View upgradedHero(const GvHeroIn& in) {
  const GiftFacts& g = in.doc;
  const QString& filter = g.filter;
  // The sizes below follow from this width, capped at 560. A width of 400 gives a height of 536, a
  // picture box of 272 and a still picture of 200.
  const double w = std::min(in.width, 560.0);
  const double h = w * 1.34;
  const qint64 sale = g.sale;
  QString sender;
  if (g.hasFrom) {
    sender = g.fromNick;
    if (sender.isEmpty()) sender = QStringLiteral("Скрытый отправитель");
  } else {
    sender = QStringLiteral("скрытого отправителя");
  }
  // The owner of a listed gift sees its price here in place of the sender. Other viewers keep the
  // sender, since they read the price on the buy tile.
  const QString caption = in.own && sale >= 1
                              ? QStringLiteral("На маркете за ") + core::Fmt::n(sale) + QStringLiteral(" ЦЮ")
                              : QStringLiteral("от ") + sender;
  // Tiles that send a request or lead to one are disabled while an action is under way.
  const bool free = !in.busy;
  std::vector<View> tiles;
  // The tiles depend on owner and sale: an owner's unlisted gift can be given, worn or sold, a
  // listed one can be repriced or taken off sale, and anyone else may buy it if it is listed.
  if (in.own && sale < 1) {
    tiles.push_back(gvAct("send", "Передать", in.onXfer, free));
    tiles.push_back(gvAct("wear", g.worn ? "Снять" : "Носить", in.onWear, free));
    tiles.push_back(gvAct("tag", "Продать", in.onSell, free));
  } else if (in.own) {
    tiles.push_back(gvAct("tag", "Цена", in.onSell, free));
    tiles.push_back(gvAct("x", "Снять лот", in.onUnlist, free));
  } else {
    if (sale >= 1)
      tiles.push_back(gvAct("tag", QStringLiteral("Купить · ") + core::Fmt::n(sale) + QStringLiteral(" ЦЮ"), in.onBuy, free));
    // Giving the same gift again doesn't touch this one, so the tile isn't tied to `free`.
    if (in.canGive) tiles.push_back(gvAct("gift", "Подарить такой же", in.onGiveAgain));
  }
  View back = View(GiftBackdrop{.g = in.g, .bdId = g.bdId, .c1 = g.bdC1, .c2 = g.bdC2, .symId = g.symId})
                  .frame(w, h)
                  .clipped();
  // The column has the hero's fixed height, and its spacer takes what is left over, which holds
  // the tiles at the bottom edge however many lines the caption needs. The caption gets `w - 26`
  // because its capsule adds 13 on either side.
  View content =
      VStack({.spacing = 0},
             {Rectangle().fill(QColor(Qt::transparent)).frame({.height = 40}),
              gvPicture(in, 0.68 * w, 0.5 * w, filter),
              HStack({.spacing = 7, .align = VGuide::LastBaseline},
                     {Text(g.name).font(Font::system(23, Weight::Bold)).foreground(QColor(Qt::white)),
                      Text(QStringLiteral("#") + QString::number(g.number))
                          .font(Font::system(16, Weight::Semibold))
                          .foreground(withAlpha(Qt::white, 0.64))}),
              captionText(caption, w - 26)
                  .padding(Insets{5, 13, 5, 13})
                  .background(Capsule().fill(withAlpha(Qt::black, 0.28)))
                  .padding(Top, 6),
              Spacer(),
              HStack({.spacing = 8}, std::move(tiles)).padding(Insets{0, 14, 14, 14})})
          .frame(w, h);
  // Later children lie on top: the backdrop comes first, and the bar last so that the content
  // can't cover its buttons.
  return ZStack(align::top, {back, content, gvTop(in).padding(12).frame({.width = w})}).frame(w, h);
}

}  // namespace

View gvHero(const GvHeroIn& in) { return in.doc.upgraded ? upgradedHero(in) : ordinaryHero(in); }

}  // namespace gifts
