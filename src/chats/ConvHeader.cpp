// The edges of the conversation screen: the header with the back control,
// the title pill (who is typing), search and the avatar; the general chat's
// pinned message; the note under an empty list.
#include <QDate>
#include <QDateTime>
#include <algorithm>

#include "chats/ConvScreen.h"
#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Palette.h"
#include "shell/Registry.h"
#include "shell/Assets.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;

std::optional<core::Peer> ConvScreen::peer(const core::AppVm& vm) const {
  if (auto p = s->peer()) return p;
  for (const auto& t : vm.threads())
    if (t.peer.pub == c.id) return t.peer;
  return std::nullopt;
}

bool ConvScreen::botChat(const core::AppVm& vm) const {
  if (c.t != u'd') return false;
  const auto p = peer(vm);
  return p && p->bot;
}

std::pair<QString, QString> ConvScreen::titleSub(const core::AppVm& vm) const {
  if (c.t == u'g') return {QStringLiteral("Общий чат"), QStringLiteral("Вся команда")};
  if (c.t == u'p') {
    const auto info = s->info();
    const core::Grp* row = nullptr;
    for (const auto& g : vm.groups())
      if (g.id == c.id) {
        row = &g;
        break;
      }
    const QString title = info ? info->name : row ? row->name : QStringLiteral("Группа");
    const qint64 n = info ? info->members.size() : row ? row->count : 0;
    return {title, QString::number(n) + QStringLiteral(" участн.")};
  }
  const auto p = peer(vm);
  if (p && p->bot) return {p->name, QStringLiteral("бот")};
  return {p ? p->name : QStringLiteral("Диалог"), core::seenText(p)};
}

View ConvScreen::header(Cx& cx, core::AppVm& vm) const {
  const auto p = peer(vm);
  const auto [title, sub] = titleSub(vm);
  const QStringList typing = s->typing();
  QString second = sub;
  if (!typing.isEmpty())
    second = c.t == u'd' ? QStringLiteral("печатает…") : typing.join(QStringLiteral(", ")) + QStringLiteral(" печатает…");

  View first = c.t == u'd' && p ? View(shell::NameRow{p->name, p->fx, p->role, p->worn, 17})
                                : View(Text(title).font(Font::system(17, Weight::Bold)).foreground(P::text()).lineLimit(1));
  const core::Conv conv = c;
  auto openInfo = [cx, &vm, conv] {
    if (conv.t == u'p')
      cx.set(&State::groupInfo, true);
    else if (conv.t == u'd')
      vm.openProfile(conv.id);
  };
  const View pillFace = VStack({.spacing = 0},
                               {
                                   first,
                                   Text(second).font(Font::system(12.5)).foreground(P::muted()).lineLimit(1),
                               })
                            .padding(Insets{7, 16, 7, 16})
                            .frame({.maxWidth = inf});
  View pill = shell::pillBG(pillFace, RoundedRectangle(24)).contentShape(Rectangle());
  if (c.t != u'g') pill = pill.onTap(openInfo);

  View avatar;
  if (c.t == u'd') {
    avatar = View(shell::Avatar{c.id, p ? p->avatar : QString(), p ? p->name : QStringLiteral("?"), 44,
                                p ? p->online : false})
                 .onTap([&vm, id = c.id] { vm.openProfile(id); });
  } else if (c.t == u'p') {
    avatar = View(shell::GlyphAvatar{"team", 44, core::colorArgb(0xFF30B0C7), core::colorArgb(0xFF1A6A86)})
                 .onTap([cx] { cx.set(&State::groupInfo, true); });
  } else {
    avatar = shell::GlyphAvatar{"group", 44, core::colorArgb(0xFF68A9FF), core::colorArgb(0xFF2A62D8)};
  }

  return HStack({.spacing = 8},
                {
                    shell::RoundBtn{"back", 44, P::text(),
                                    [cx, &vm] {
                                      cx.set(&State::focus, false);
                                      vm.close();
                                    }},
                    pill,
                    shell::RoundBtn{"search", 44, cx->searchOpen ? P::blue() : P::text(),
                                    [cx] { cx.set(&State::searchOpen, !cx->searchOpen); }},
                    avatar,
                })
      .padding(Insets{8, 10, 8, 10});
}

View ConvScreen::pinBanner(const core::Reply& pin, core::AppVm& vm) const {
  return HStack({.spacing = 8},
                {
                    shell::Ico{"pin", 18, P::blue()},
                    VStack({.spacing = 0, .align = HGuide::Leading},
                           {
                               Text(QStringLiteral("Закреплено · ") + pin.by)
                                   .font(Font::system(12, Weight::Bold))
                                   .foreground(P::blue())
                                   .lineLimit(1),
                               Text(pin.text).font(Font::system(14)).foreground(P::text()).lineLimit(1),
                           }),
                    Spacer(),
                    Button(View(shell::Ico{"del", 16, P::muted()}).frame(30, 30), [&vm] { vm.pinGeneral(0); }),
                })
      .padding(10)
      .background(RoundedRectangle(14).fill(P::card()))
      .padding(Insets{0, 12, 4, 12});
}

View ConvScreen::emptyState(const core::AppVm& vm, const shell::Assets& assets) const {
  QString title, note;
  if (botChat(vm)) {
    title = QStringLiteral("Напиши боту");
    note = QStringLiteral("Команды бота — через «/», например /start");
  } else if (c.t == u'd') {
    title = QStringLiteral("Начни диалог");
    note = QStringLiteral("Это личная переписка — её видите только вы двое");
  } else if (c.t == u'p') {
    title = QStringLiteral("В группе пока тихо");
    note = QStringLiteral("Это группа — вас видят только участники");
  } else {
    title = QStringLiteral("Здесь пока тихо");
    note = QStringLiteral("Напиши команде первым");
  }
  View sticker;
  for (const auto& st : assets.stickers)
    if (st.id == u"radio") {
      sticker = shell::StickerView{st.svg, 96};
      break;
    }
  return VStack({.spacing = 8},
                {
                    sticker,
                    Text(title).font(Font::system(16, Weight::Bold)).foreground(P::text()),
                    Text(note)
                        .font(Font::system(13))
                        .foreground(P::muted())
                        .multilineTextAlignment(HGuide::Center)
                        .padding(Horizontal, 30),
                });
}

}  // namespace chats
