#pragma once
// One message of a conversation: a centred system line, or avatar, name,
// bubble, inline keyboard, footer and reactions. Holds no state and calls no
// server; it lays out and forwards gestures to the conversation screen.
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <utility>

#include "core/ModelsMsg.h"
#include "ui/Elements.h"
#include "ui/State.h"
#include "ui/View.h"

namespace shell {
struct Assets;
}

namespace chats {

struct MessageRow {
  core::Msg m;
  bool isDm = false;
  bool showName = false;
  bool showAvatar = false;
  qint64 peerRead = 0;
  std::function<void(const core::Msg&)> onLong;
  std::function<void(const core::Msg&)> onAvatar;
  std::function<void(const QString&)> onImage;
  std::function<void(const core::Msg&, const QString&)> onReact;
  std::function<void(qint64)> onReplyJump;
  std::function<void(const core::Msg&)> onGiftOpen;
  std::function<void(const core::Msg&, int row, int col)> onKb;  // may be empty
  ui::View body(ui::Ctx<>& c) const;

  // A row whose message and flags are unchanged keeps its subtree: a new
  // message in a long conversation rebuilds only the rows it touched. The
  // callbacks are not compared; a screen hands the same ones to every row
  // for as long as it shows.
  friend bool operator==(const MessageRow& a, const MessageRow& b) {
    return a.m.id == b.m.id && a.m.rawKey == b.m.rawKey && a.isDm == b.isDm && a.showName == b.showName &&
           a.showAvatar == b.showAvatar && a.peerRead == b.peerRead;
  }

  // The footer shares the text's last line: a short one-line text or
  // reminder with nothing quoted, forwarded or previewed.
  static bool inlineMeta(const core::Msg& m);
  // Stickers, server stickers and round videos are drawn without a bubble.
  static bool bubbleless(const QString& kind);
  // The quick reaction of a double tap: the first offered key, else "heart".
  static QString quickReaction(const shell::Assets& a);

  // The parts of the body, for the conversation screen's tests and for
  // screens that lay out a bubble of their own.
  // a: the shipped tables (stickers, offered reactions).
  ui::View row(const std::function<void(const QUrl&)>& openURL, const shell::Assets& a) const;
  ui::View bubble(const shell::Assets& a) const;
  ui::View content(const shell::Assets& a) const;
  ui::View kindBody(const shell::Assets& a) const;
  ui::View kbView(const std::function<void(const QUrl&)>& openURL) const;
  ui::View reactions(const shell::Assets& a) const;
  // What a press on keyboard button (row, col) does: a link that parses is
  // opened (web and mail only), anything else goes to the bot.
  void pressKb(int row, int col, const std::function<void(const QUrl&)>& openURL) const;
};

// The footer of a bubble: edited mark, time, and in direct chats the read
// mark of the user's own messages.
struct Meta {
  core::Msg m;
  bool isDm = false;
  qint64 peerRead = 0;
  bool mine = false;
  ui::View body() const;
  friend bool operator==(const Meta& a, const Meta& b) {
    return a.m.id == b.m.id && a.m.ts == b.m.ts && a.m.edited == b.m.edited && a.isDm == b.isDm &&
           a.peerRead == b.peerRead && a.mine == b.mine;
  }
  // The mark's icon: "tick" once the partner has read the message, "tick1"
  // before, and "clock" for a pending copy (temporary negative id) that the
  // server has not confirmed yet.
  static QString tickIcon(qint64 id, qint64 peerRead);
};

// What a bot hands out to open (a link button, a callback's answer): only
// http and https addresses with a host leave the app. True when opened.
bool openWebLink(const std::function<void(const QUrl&)>& openURL, const QString& url);

}  // namespace chats
