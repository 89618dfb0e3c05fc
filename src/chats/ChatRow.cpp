// One row of the chat list.
#include <algorithm>

#include "chats/ChatList.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Trim.h"
#include "shell/ChAvatar.h"
#include "shell/Common.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;

QString ChatRow::badge(qint64 unread) { return unread < 100 ? QString::number(unread) : QStringLiteral("99+"); }

namespace {

View avatar(const ChatItem& it) {
  constexpr double kSide = 52;
  if (it.cat == u"g") return shell::GlyphAvatar{"group", kSide, QColor(0x68, 0xA9, 0xFF), QColor(0x2A, 0x62, 0xD8)};
  if (it.cat == u"p") return shell::GlyphAvatar{"team", kSide, QColor(0x30, 0xB0, 0xC7), QColor(0x1A, 0x6A, 0x86)};
  if (it.cat == u"c") return shell::ChAvatar{it.chId, it.chAva, kSide};
  if (it.peer) return shell::Avatar{it.peer->pub, it.peer->avatar, it.peer->name, kSide, it.peer->online};
  return EmptyView();
}

View title(const ChatItem& it) {
  auto name = [&] {
    return Text(it.name).font(Font::system(16, Weight::Semibold)).foreground(P::text()).lineLimit(1);
  };
  if (it.peer) return shell::NameRow{it.peer->name, it.peer->fx, it.peer->role, it.peer->worn, 16};
  if (it.cat == u"c") return HStack({.spacing = 5}, {name(), when(it.ver, shell::VerifiedBadge{14})});
  return name();
}

View preview(const ChatItem& it) {
  // Two lines of flowing text: a line break in the message is a space here.
  Txt line = Text(core::oneLine(it.preview)).foreground(P::muted());
  // A prefix of spaces and tabs names nobody.
  const bool named = std::any_of(it.prefix.begin(), it.prefix.end(), [](QChar ch) { return ch != u' ' && ch != u'\t'; });
  if (named)
    line = Text(it.prefix + QStringLiteral(": ")).foreground(P::text()) + line;
  return line.font(Font::system(15)).lineLimit(2).multilineTextAlignment(HGuide::Leading);
}

View toggle(const QString& icon, bool on, std::function<void()> tap) {
  return Circle()
      .fill(on ? P::blue() : P::card2())
      .frame(34, 34)
      .overlay(shell::Ico{icon, 17, P::text()})
      .contentShape(Circle())
      .onTap(std::move(tap));
}

}  // namespace

View ChatRow::body(Ctx<>& c) const {
  // A row follows the pins and mutes only: the view model changes with every
  // poll, and the list rebuilds the rows whose chats changed.
  auto& vm = *c.env().object<core::AppVm>();
  c.observe(vm.pins);
  c.observe(vm.mutes);
  const bool pinned = vm.pins().contains(it.key);
  const bool muted = vm.mutes().contains(it.key);

  View trailing;
  if (edit) {
    const QString key = it.key;
    trailing = HStack({
        toggle("pin", pinned, [&vm, key] { vm.togglePin(key); }),
        toggle("mute", muted, [&vm, key] { vm.toggleMute(key); }),
    });
  } else if (it.unread >= 1) {
    // (the capsules of one width are alike in every row: drawn once, then copied)
    const QColor ground = muted ? P::dim() : P::blue();
    trailing = Text(badge(it.unread))
                   .font(Font::system(13, Weight::Bold))
                   .foreground(QColor(Qt::white))
                   .padding(Horizontal, 7)
                   .frame({.minWidth = 22, .minHeight = 22})
                   .background(
                       View(shell::KeptFill{Capsule(), ground, QStringLiteral("unread|") + ground.name(QColor::HexArgb)}));
  } else if (pinned) {
    trailing = shell::Ico{"pin", 17, P::muted()};
  }

  View titleLine = HStack({.spacing = 6},
                          {
                              title(it),
                              when(muted, shell::Ico{"mute", 15, P::muted()}),
                              Spacer(4),
                              when(it.mine && it.unread == 0 && it.ts >= 1, shell::Ico{"tick1", 16, P::blue()}),
                              when(it.ts >= 1, Text(core::Fmt::time(it.ts)).font(Font::system(13)).foreground(P::muted())),
                          });
  View previewLine = HStack({.spacing = 8},
                            {
                                preview(it).frame({.maxWidth = inf, .alignment = align::leading}),
                                trailing,
                            });

  auto open = [&vm, it = it] {
    if (!it.chId.isEmpty())
      ChatsScreen::openChannel(vm, it.chId);
    else
      vm.open(it.conv);
  };
  return HStack({.spacing = 12},
                {
                    avatar(it),
                    VStack({.spacing = 3, .align = HGuide::Leading}, {titleLine, previewLine}),
                })
      .padding(Insets{9, 14, 9, 14})
      .contentShape(Rectangle())
      .onTap(open)
      .hoverFill();
}

}  // namespace chats
