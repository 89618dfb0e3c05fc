/*
 * Decides which actions a message offers and draws them as a card over the dimmed conversation,
 * under a row of reactions. One function picks the entries, and both the list of labels and the
 * drawn menu come from it, so the two cannot disagree. An entry names its callback by a pointer to
 * a member of MenuActions; the real function is looked up only when the card is built. The right
 * to delete is worked out separately and handed in as a flag.
 */
#include "chats/ConvMenu.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "chats/MessageRow.h"
#include "core/Palette.h"
#include "shell/Registry.h"
#include "shell/Assets.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;

const QSet<QString>& fwdKinds() {
  static const QSet<QString> k{"text", "voice", "video", "media", "sticker", "ustk"};
  return k;
}

// Missing details mean no: a group owner can delete only their own messages until `info` is there.
// An administrator's right covers the general chat alone, and in a direct chat just one's own
// messages qualify.
bool mayDelete(const core::Msg& m, const core::Conv& c, const std::optional<core::Me>& me,
               const std::optional<core::GrpInfo>& info) {
  if (m.mine) return true;
  if (c.t == u'g' && me && me->admin) return true;
  return c.t == u'p' && info && info->owner;
}

namespace {

struct Entry {
  QString icon, label;
  bool red = false;
  std::function<void()> MenuActions::*act;
};

// The order of the appends is the order on screen. Someone else's text "hi" in the general chat,
// with canDelete false, gives reply, copy, forward and pin.
QList<Entry> entries(const core::Msg& m, const core::Conv& c, bool canDelete) {
  QList<Entry> out;
  out.append({"reply", QStringLiteral("Ответить"), false, &MenuActions::reply});
  // Other kinds can be copied when they carry text, such as a caption.
  if (m.kind == u"text" || !m.text.isEmpty()) out.append({"copy", QStringLiteral("Копировать"), false, &MenuActions::copy});
  // A text message with nothing in it is not offered for forwarding; the other kinds in the set
  // need no text.
  if (fwdKinds().contains(m.kind) && (m.kind != u"text" || !m.text.isEmpty()))
    out.append({"fwd", QStringLiteral("Переслать"), false, &MenuActions::forward});
  if (m.mine && m.kind == u"text") out.append({"edit", QStringLiteral("Изменить"), false, &MenuActions::edit});
  if (c.t == u'g' && m.kind == u"text") out.append({"pin", QStringLiteral("Закрепить"), false, &MenuActions::pin});
  if (canDelete) out.append({"trash", QStringLiteral("Удалить"), true, &MenuActions::del});
  return out;
}

}  // namespace

QStringList menuEntries(const core::Msg& m, const core::Conv& c, bool canDelete) {
  QStringList out;
  for (const auto& e : entries(m, c, canDelete)) out << e.label;
  return out;
}

View MenuRow::body() const {
  // The label's colour also picks the icon's: a row in exactly P::text() gets a blue icon, any
  // other row an icon matching its label.
  const bool plain = color == P::text();
  auto tap = action;
  return HStack({.spacing = 14},
                {
                    shell::Ico{icon, 22, plain ? P::blue() : color},
                    Text(label).font(Font::system(17)).foreground(color),
                    Spacer(),
                })
      .padding(Insets{13, 18, 13, 18})
      .contentShape(Rectangle())
      .onTap([tap] {
        // Calling an empty std::function throws, so a row without an action ignores the tap.
        if (tap) tap();
      })
      .hoverFill();
}

namespace {

// The reactions, in a row that scrolls sideways (the table holds more than a
// phone-wide card fits; the wheel scrolls it too). An edge with more
// reactions beyond it fades out into the card, so the row shows that it
// goes on rather than looking cut off.
struct ReactRow {
  std::function<void(const QString& key)> react;
  static constexpr double kFade = 32;

  struct State {
    // Shared by the scroll view, which moves it, and the fades, which read it.
    ScrollCtl ctl;
  };
  View body(Ctx<State>& cx) const {
    const auto& rx = shell::registry(cx).assets.reactions;
    std::vector<View> reacts;
    for (qsizetype i = 0; i < rx.size(); ++i) {
      const QString key = rx[i].id;
      auto tap = react;
      reacts.push_back(Button(Text(shell::RxGlyph::glyph(key))
                                  .font(Font::system(26))
                                  .frame(44, 44)
                                  .background(Circle().fill(P::card2())),
                              [tap, key] {
                                if (tap) tap(key);
                              })
                           .id(i));
    }
    const ScrollCtl ctl = cx->ctl;
    // Drawn from where the row stands when painted: a scroll moves the
    // reactions under the fades, which repaints them.
    View fades = Canvas([ctl](QPainter& p, Size s) {
                   // With content 600 wide in a viewport of 360, offset 100 leaves 140 to the
                   // right and both edges fade; at offset 240 nothing is left and only the left
                   // edge does.
                   const double off = ctl.offset();
                   const double rest = ctl.contentLength() - ctl.viewportLength() - off;
                   QColor clear = P::card();
                   clear.setAlpha(0);
                   // Runs from clear at x0 to the card's colour at x1, in either direction: (32,
                   // 0) covers the left 32 points, and the last 6.4 of them are solid.
                   auto fade = [&](double x0, double x1) {
                     QLinearGradient g(x0, 0, x1, 0);
                     g.setColorAt(0, clear);
                     g.setColorAt(0.8, P::card());  // the last few points are the card's own
                     g.setColorAt(1, P::card());
                     p.fillRect(QRectF(std::min(x0, x1), 0, kFade, s.h), g);
                   };
                   if (off > 0.5) fade(kFade, 0);
                   if (rest > 0.5) fade(s.w - kFade, s.w);
                 }).allowsHitTesting(false);
    // The fades lie over the buttons but take no hits, so a reaction under one can still be
    // tapped.
    return ScrollView({.axis = Axis::H, .indicators = false, .ctl = ctl},
                      HStack({.spacing = 6}, std::move(reacts)).padding(Insets{6, 10, 6, 10}))
        .overlay(fades)
        .frame({.maxWidth = inf, .height = 56});
  }
};

}  // namespace

View MenuView::body() const {
  std::vector<View> rows;
  rows.push_back(ReactRow{act.react});
  for (const auto& e : entries(m, c, canDelete)) {
    // The label doubles as the row's id, so labels must stay distinct within a menu.
    rows.push_back(View(MenuRow{e.icon, e.label, e.red ? P::red() : P::text(), act.*(e.act)}).id(e.label));
  }
  auto close = act.close;
  // Later children lie on top: the dimmed layer first, then the card.
  return ZStack({
      Rectangle()
          .fill(QColor(0, 0, 0, 140))
          .ignoresSafeArea()
          .onTap([close] {
            if (close) close();
          }),
      VStack({.spacing = 0}, std::move(rows))
          .padding(Vertical, 8)
          .background(RoundedRectangle(20).fill(P::card()))
          .clipShape(RoundedRectangle(20))  // reactions scrolled to the edge stay inside the corners
          .contentShape(Rectangle())
          .onTap([] {})  // taps on the card never reach the dimmed layer
          .padding(24),
  });
}

}  // namespace chats
