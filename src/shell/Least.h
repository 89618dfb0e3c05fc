#pragma once
// The screens the tab shell hosts that belong to other parts of the app
// (chat list, conversation, channels, music, settings, market, people
// sheets, short videos), each in the least form that lets the shell run
// before that part lands. The shell builds them through Screens, so a part
// that lands installs its real screen there at start-up without the shell
// depending on it.
#include <QString>
#include <functional>
#include <memory>

#include "core/ConvState.h"
#include "core/Models.h"
#include "ui/Ui.h"

namespace core {
class AppVm;
}

namespace shell {

// The process-wide mention hook: what a tap on an @handle in message text
// does. Starts as doing nothing; the tab shell and the conversation screen
// install theirs each time they show.
namespace MentionRouter {
using Fn = std::function<void(const QString& handle)>;
void setOpen(Fn fn);
void open(const QString& handle);
}  // namespace MentionRouter

struct Screens {
  std::function<ui::View(std::function<void()> onNewChat, std::function<void()> onNewGroup)> chats;
  std::function<ui::View()> vorra, channels, music, settings, musicOverlay, profile, giftSnapHost;
  std::function<ui::View(bool embedded)> market;
  std::function<ui::View(core::Conv c, std::shared_ptr<core::ConvState> s)> conv;
  std::function<ui::View(std::function<void()> onClose)> newChat, newGroup;
  // A group's details over its conversation, and the own profile's forms
  // that the settings screen opens.
  std::function<ui::View(QString id, std::function<void()> onClose)> groupInfo;
  std::function<ui::View(std::function<void()> onClose)> profileEdit, handle;
  // The advertising cabinet without a channel chosen.
  std::function<ui::View(std::function<void()> onClose)> adCabinet;
  // The wallet, the rating, the subscription and buying ЦЮ: full-screen
  // pages closed by onClose; the subscription banner; the level badge.
  std::function<ui::View(std::function<void()> onClose)> money, rating, velto, tsyuBuy;
  std::function<ui::View(bool on, std::function<void()> action)> veltoBanner;
  std::function<ui::View(qint64 n, double size, std::function<void()> onTap)> lvlPill;
};
// The installed screens; the least forms below until a part replaces one.
Screens& screens();
Screens leastScreens();

namespace least {

// The chat list as plain rows: the general chat, the groups and the direct
// chats, each opening its conversation; the new-chat and new-group actions in
// the header.
struct ChatsScreen {
  std::function<void()> onNewChat, onNewGroup;
  ui::View body(ui::Ctx<>& c) const;
};

// The messages of one conversation as plain rows under a header with the
// back control, and a line to write in.
struct ConvScreen {
  core::Conv c;
  std::shared_ptr<core::ConvState> s;
  struct State {
    QString draft;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// The conversation's header (back control and title) and its line to
// write in, which sends the draft through the view model.
ui::View convHeader(core::AppVm& vm, const QString& title);
// The conversation's title: the partner's or the group's name.
QString convTitle(const core::Conv& c, const core::ConvState& s, const core::AppVm& vm);
ui::View sendLine(core::AppVm& vm, ui::Binding<QString> draft);

// A tab's heading over its content.
struct TabPage {
  QString title;
  ui::View content;
  ui::View body() const;
};

struct SettingsScreen {
  struct State {
    bool confirmLogout = false;
    bool editProfile = false;
    bool editHandle = false, adCabinet = false;
    bool money = false, rating = false, velto = false, tsyuBuy = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

struct MarketScreen {
  bool embedded = false;
  ui::View body() const;
};

struct NewChatSheet {
  std::function<void()> onClose;
  ui::View body(ui::Ctx<>& c) const;
};

struct NewGroupSheet {
  std::function<void()> onClose;
  struct State {
    QString name;
    QSet<QString> picked;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

struct ProfileSheet {
  struct State {
    bool rate = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace least
}  // namespace shell
