#include "chats/ConvMenu.h"

#include "chats/MessageRow.h"
#include "core/Palette.h"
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

QList<Entry> entries(const core::Msg& m, const core::Conv& c, bool canDelete) {
  QList<Entry> out;
  out.append({"reply", QStringLiteral("Ответить"), false, &MenuActions::reply});
  if (m.kind == u"text" || !m.text.isEmpty()) out.append({"copy", QStringLiteral("Копировать"), false, &MenuActions::copy});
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

View MenuItem::body() const {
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
        if (tap) tap();
      });
}

View MenuView::body() const {
  const auto& rx = shell::Assets::reactions();
  std::vector<View> reacts;
  for (qsizetype i = 0; i < rx.size(); ++i) {
    const QString key = rx[i].id;
    auto react = act.react;
    reacts.push_back(Button(Text(RxGlyph::glyph(key))
                                .font(Font::system(26))
                                .frame(44, 44)
                                .background(Circle().fill(P::card2())),
                            [react, key] {
                              if (react) react(key);
                            })
                         .id(i));
  }
  std::vector<View> rows;
  // The table holds more reactions than a phone-wide card fits: the row
  // scrolls sideways instead of pushing the card off the screen.
  rows.push_back(ScrollView({.axis = Axis::H, .indicators = false},
                            HStack({.spacing = 6}, std::move(reacts)).padding(Insets{6, 10, 6, 10}))
                     .frame({.maxWidth = inf, .height = 56}));
  for (const auto& e : entries(m, c, canDelete)) {
    rows.push_back(View(MenuItem{e.icon, e.label, e.red ? P::red() : P::text(), act.*(e.act)}).id(e.label));
  }
  auto close = act.close;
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
          .contentShape(Rectangle())
          .onTap([] {})  // taps on the card never reach the dimmed layer
          .padding(24),
  });
}

}  // namespace chats
