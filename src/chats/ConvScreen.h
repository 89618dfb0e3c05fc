#pragma once
// One open conversation: header, pinned message of the general chat, search
// panel, first-contact card, the message list (or its empty-state note), the
// bars over the input (reply or edit, stickers, mentions, a bot's reply
// keyboard, the upload note) and the composer. The conversation's data lives
// in its ConvState; everything here is view state of this one screen.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "async/Task.h"
#include "core/ConvState.h"
#include "core/Models.h"
#include "media/VoiceRec.h"
#include "ui/Scroll.h"
#include "ui/State.h"
#include "ui/View.h"

namespace core {
class AppVm;
}
namespace shell {
struct Assets;
}

namespace chats {

struct MenuActions;

// A pending scroll to a message; n makes a repeated jump a new value.
struct Jump {
  qint64 id = 0;
  qint64 n = 0;
  friend bool operator==(const Jump&, const Jump&) = default;
};

// One row of the message list: a day separator or a message with its two
// run flags.
struct Row2 {
  bool day = false;
  QString label;  // separators
  std::shared_ptr<const core::Msg> msg;  // messages (shared: the rows are copied whole as messages arrive)
  bool joinedPrev = false;
  bool joinedNext = false;
  QString id;  // "d" + the day's first message id, or "m" + the message id
};

// Rows of the list in message order: a separator whenever the day label
// changes, and runs of one author (same display name and own flag, no
// system lines, less than 300 s apart, one day).
QList<Row2> buildRows(const QList<core::Msg>& msgs);

// The rows of a conversation state, built again only when its messages, its
// pending copies or the day changed.
struct RowsMemo {
  std::shared_ptr<const QList<Row2>> rows(const core::ConvState& s);

 private:
  const core::ConvState* state = nullptr;
  quint64 msgsRev = 0;
  const void* pendData = nullptr;
  qsizetype pendN = -1;
  QDate day;
  // The rows' messages are copies of those they were made from; the list
  // itself is not held, so that the state can add to it in place.
  std::shared_ptr<const QList<Row2>> built;
};

struct ConvScreen {
  core::Conv c;
  std::shared_ptr<core::ConvState> s;

  struct State {
    QString input;
    std::optional<core::Msg> reply;
    std::optional<core::Msg> editing;
    std::optional<core::Msg> menu;
    bool stk = false;
    std::optional<QString> viewer;  // the media path shown full screen
    bool groupInfo = false;
    bool shopOn = false;
    QString shopGid;
    std::optional<core::Msg> fwd;
    // A tapped gift card's gift (its id), shown in its detail, and the profile it went to.
    std::optional<std::pair<qint64, QString>> giftOpen;
    bool searchOpen = false;
    bool circleOn = false;
    std::shared_ptr<media::VoiceRecorder> rec;         // the recording under way
    std::optional<media::VoiceRecorder::Draft> draft;  // a stopped recording to listen to
    bool focus = false;
    qint64 forceTick = 0;
    std::optional<Jump> jump;
    QList<core::Person> mnItems;
    int mnSel = 0;         // the suggestion the keys choose
    bool mnShut = false;   // Esc closed the suggestions until the text changes
    ui::ScrollCtl scroll;
    // Whether the list stands at its end. Shared with the scroll view's
    // report, which holds it weakly: the scroll view's model lives in this
    // state, so a strong hold back on the state would never be freed.
    std::shared_ptr<bool> atBottom = std::make_shared<bool>(true);
    std::shared_ptr<RowsMemo> rows = std::make_shared<RowsMemo>();
  };
  using Cx = ui::Ctx<State>;

  ui::View body(Cx& cx) const;
  // What moves the screen besides the user's taps (the draft handed back,
  // new messages, own sends, jumps, typing and mentions).
  void follow(Cx& cx, core::AppVm& vm) const;
  // What the message menu's entries do to `m`.
  static MenuActions menuActions(Cx cx, core::AppVm& vm, const core::Msg& m);
  // The keys, back, dropped files and full-screen covers around the screen.
  ui::View around(Cx& cx, core::AppVm& vm, ui::View screen) const;

  // The partner: the conversation state's, else the chat list's.
  std::optional<core::Peer> peer(const core::AppVm& vm) const;
  // A direct chat whose known partner is a bot.
  bool botChat(const core::AppVm& vm) const;
  // Title and second line of the header.
  std::pair<QString, QString> titleSub(const core::AppVm& vm) const;

  // Header, pin banner, empty-state note.
  ui::View header(Cx& cx, core::AppVm& vm) const;
  ui::View pinBanner(const core::Reply& pin, core::AppVm& vm) const;
  ui::View emptyState(const core::AppVm& vm, const shell::Assets& assets) const;
  // The message list and what reaches the screen from its rows.
  ui::View messages(Cx& cx, core::AppVm& vm, std::shared_ptr<const QList<Row2>> rows) const;
  void pick(Cx cx, core::AppVm& vm, qint64 id) const;
  void openGift(Cx cx, core::AppVm& vm, const core::Msg& m) const;
  // The composer (its hint is the bot keyboard's, when one is up) and its bars.
  ui::View composer(Cx& cx, core::AppVm& vm, const std::optional<core::Rk>& rk) const;
  ui::View replyBar(Cx& cx, const core::Msg& m) const;
  ui::View stickerPanel(Cx& cx, core::AppVm& vm) const;
  void sendInput(Cx cx, core::AppVm& vm, bool fromEnter) const;
  void startRec(Cx cx, core::AppVm& vm) const;
  // The recording or draft bar in the composer's place, when one is due.
  std::optional<ui::View> voiceBar(Cx& cx, core::AppVm& vm) const;
  // The attachment picker: the picked files are prepared and sent to this
  // conversation with the typed text as their caption.
  void pickMedia(Cx cx, core::AppVm& vm) const;
  // Picked or dropped files: prepared and sent the same way.
  static constexpr int kMaxPicks = 10;
  void sendPicked(Cx cx, core::AppVm& vm, QStringList paths) const;
  // Mention suggestions: refreshed on every change of the text, the
  // server's after a 150 ms pause in typing.
  void mnUpdate(Cx cx, core::AppVm& vm, const QString& input) const;
  async::Task<void> mnSearch(Cx cx, core::AppVm& vm) const;
  // Shows these suggestions with the first one highlighted (empty: hides them).
  static void mnShow(Cx cx, QList<core::Person> items);
  // The keys the suggestions take from the composer: arrows, Return, Tab.
  bool mnKey(Cx cx, int key, Qt::KeyboardModifiers mods) const;
  // What the user's keys do over the whole screen (Ctrl+F).
  bool key(Cx cx, core::AppVm& vm, int key, Qt::KeyboardModifiers mods) const;
  // Esc and the mouse's back button: the topmost of menu, mention
  // suggestions, sticker panel, search, reply or edit banner, else the
  // conversation itself.
  bool back(Cx cx, core::AppVm& vm) const;
};

}  // namespace chats
