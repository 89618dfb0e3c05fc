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

// The state's own peer wins; failing that, the thread list is searched for an entry whose peer's
// `pub` equals the conversation id. The result is empty when neither knows the peer, so each
// caller needs a fallback, such as the title "Диалог" in titleSub().
std::optional<core::Peer> ConvScreen::peer(const core::AppVm& vm) const {
  if (auto p = s->peer()) return p;
  for (const auto& t : vm.threads())
    if (t.peer.pub == c.id) return t.peer;
  return std::nullopt;
}

// False as well while a direct chat's peer is still unknown: until then the screen treats it as an
// ordinary dialog, with mentions and dropped files allowed.
bool ConvScreen::botChat(const core::AppVm& vm) const {
  if (c.t != u'd') return false;
  const auto p = peer(vm);
  return p && p->bot;
}

// Gives the title and the line under it. header() keeps that second line only while nobody is
// typing.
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
    // The group's loaded details win over its row in the group list, for the name and the count
    // alike. With neither at hand the header still has something to show: "Группа" and "0 участн."
    const QString title = info ? info->name : row ? row->name : QStringLiteral("Группа");
    const qint64 n = info ? info->members.size() : row ? row->count : 0;
    return {title, QString::number(n) + QStringLiteral(" участн.")};
  }
  const auto p = peer(vm);
  if (p && p->bot) return {p->name, QStringLiteral("бот")};
  // The optional itself goes to seenText(), so that call is made for an unknown peer too.
  return {p ? p->name : QStringLiteral("Диалог"), core::seenText(p)};
}

namespace {

// The header bar. The screen builds again on every message that arrives;
// the bar is kept whole (not built, not measured again) while what it shows
// is the same. Its actions are made by the same screen each time, out of
// the same state, view model and conversation, so they take no part in the
// comparison.
struct ConvHeaderBar {
  core::Conv c;
  std::optional<core::Peer> p;
  QString title, second;
  bool searchOpen = false;
  std::function<void()> onBack, onInfo, onSearch, onAvatar;

  // Whatever body() draws has to be compared here; a shown value left out would stay stale on a
  // bar that is kept. The conversation counts by type and id alone, the peer as a whole, so a
  // change of its avatar or online mark redraws the bar.
  friend bool operator==(const ConvHeaderBar& a, const ConvHeaderBar& b) {
    return a.c.t == b.c.t && a.c.id == b.c.id && a.p == b.p && a.title == b.title && a.second == b.second &&
           a.searchOpen == b.searchOpen;
  }

  View body() const {
    // A known peer's name is drawn with its decorations straight from `p`; `title` serves the
    // other conversations, and a direct chat whose peer is not known yet.
    View first = c.t == u'd' && p ? View(shell::NameRow{p->name, p->fx, p->role, p->worn, 17})
                                  : View(Text(title).font(Font::system(17, Weight::Bold)).foreground(P::text()).lineLimit(1));
    const View pillFace = VStack({.spacing = 0},
                                 {
                                     first,
                                     Text(second).font(Font::system(12.5)).foreground(P::muted()).lineLimit(1),
                                 })
                              .padding(Insets{7, 16, 7, 16})
                              .frame({.maxWidth = inf});
    View pill = shell::pillBG(pillFace, RoundedRectangle(24)).contentShape(Rectangle());
    // The general chat has neither a group sheet nor a profile to open, so its pill gets no tap.
    if (c.t != u'g') pill = pill.onTap(onInfo);

    View avatar;
    if (c.t == u'd') {
      // Without a peer the avatar is still drawn from the conversation id, with no picture, "?"
      // for the name and shown as offline.
      avatar = View(shell::Avatar{c.id, p ? p->avatar : QString(), p ? p->name : QStringLiteral("?"), 44,
                                  p ? p->online : false})
                   .onTap(onAvatar);
    } else if (c.t == u'p') {
      avatar = View(shell::GlyphAvatar{"team", 44, core::colorArgb(0xFF30B0C7), core::colorArgb(0xFF1A6A86)})
                   .onTap(onAvatar);
    } else {
      // No tap here, which onAvatar relies on.
      avatar = shell::GlyphAvatar{"group", 44, core::colorArgb(0xFF68A9FF), core::colorArgb(0xFF2A62D8)};
    }

    return HStack({.spacing = 8},
                  {
                      shell::RoundBtn{"back", 44, P::text(), onBack},
                      pill,
                      shell::RoundBtn{"search", 44, searchOpen ? P::blue() : P::text(), onSearch},
                      avatar,
                  })
        .padding(Insets{8, 10, 8, 10});
  }
};

}  // namespace

// Fills a new bar at every build of the screen; the bar's comparison then decides whether it is
// drawn anew.
View ConvScreen::header(Cx& cx, core::AppVm& vm) const {
  ConvHeaderBar bar;
  bar.c = c;
  bar.p = peer(vm);
  const auto [title, sub] = titleSub(vm);
  bar.title = title;
  const QStringList typing = s->typing();
  bar.second = sub;
  // Typing takes the place of the subtitle. A direct chat has one other side, so no name is given;
  // elsewhere the entries are joined, so "A" and "B" read "A, B печатает…".
  if (!typing.isEmpty())
    bar.second = c.t == u'd' ? QStringLiteral("печатает…") : typing.join(QStringLiteral(", ")) + QStringLiteral(" печатает…");
  bar.searchOpen = cx->searchOpen;

  // The handlers run at some later tap, so they hold this copy rather than `this`. The view model
  // is held by reference and must outlive the bar.
  const core::Conv conv = c;
  bar.onInfo = [cx, &vm, conv] {
    if (conv.t == u'p')
      cx.set(&State::groupInfo, true);
    else if (conv.t == u'd')
      vm.openProfile(conv.id);
  };
  // Unlike onInfo this does not test for a direct chat: body() attaches it only for groups and
  // direct chats, so the last branch means a direct one.
  bar.onAvatar = [cx, &vm, conv] {
    if (conv.t == u'p')
      cx.set(&State::groupInfo, true);
    else
      vm.openProfile(conv.id);
  };
  // Leaves at once, whatever is open, while back() first closes the menu, the panels and the reply
  // one step at a time. Both drop the focus before closing the conversation.
  bar.onBack = [cx, &vm] {
    cx.set(&State::focus, false);
    vm.close();
  };
  // The state is read at the tap, not when the bar was made, so each tap flips what is open at
  // that moment.
  bar.onSearch = [cx] { cx.set(&State::searchOpen, !cx->searchOpen); };
  return bar;
}

// Shown by body() in the general chat only, while a pin exists. The button passes 0 to
// pinGeneral(), where the message menu passes a message id.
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
  // Must come before the test for a direct chat, because a bot's conversation is one too and would
  // get the note about private correspondence.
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
  // Stays an empty view if the assets hold no sticker with this id; the texts are shown
  // regardless.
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
