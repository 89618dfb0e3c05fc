#pragma once
// The comments of one channel post. The list is polled every 4 seconds with
// the last revision mark and replaced whole whenever it changed; every own
// change (a comment, a sticker, a deletion) reloads it at once. A reader
// writes text, a photo with or without text, or a sticker; copies a text;
// deletes their own comments (and those the service lets them) after a
// confirmation. A comment that did not go through keeps its text and its
// photo in the composer; a photo already uploaded is not uploaded again. A
// comment is sent once: one whose answer was lost is looked for in the
// reloaded list, and only when it is not there does its text come back.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "async/Task.h"
#include "channels/Records.h"
#include "core/AppVm.h"
#include "core/Json.h"
#include "ui/Scroll.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct CommentsSheet {
  core::Rec ch;  // the post's channel document; "id" and "cm_off" are read
  qint64 pid = 0;
  bool ad = false;  // the post is shown as promoted
  std::function<void()> onClose;

  struct State {
    QList<core::Rec> items;
    qint64 rev = 0;
    bool off = false;
    QString input;
    qint64 tick = 0;
    std::optional<qint64> delId;
    bool loaded = false;
    QString failed;  // why the last poll failed; drawn while nothing is loaded
    bool stk = false;
    QList<core::Rec> packs;
    std::optional<core::Outgoing> photoOut;
    QString photoImg;  // the service's name of photoOut once it is uploaded
    bool sending = false;
    std::optional<QString> zoom;  // the photo shown full screen
    ui::ScrollCtl scroll;
  };
  using Cx = ui::Ctx<State>;
  ui::View body(Cx& c) const;

  // "/api/mod/ch/<id>/cm/<pid>"; empty when the channel id names nothing.
  static QString base(const QString& cid, qint64 pid);
  // The photo upload path of the channel; empty likewise.
  static QString photoPath(const QString& cid);
  static QString title(const State& s, bool ad);
  static bool canSend(const State& s);
  static bool isMine(const QString& apub, const std::optional<core::Me>& me);
  // Service paths of a comment's photo and of a user sticker; empty for an
  // empty or unusable name.
  static QString imgPath(const QString& name);
  static QString stkPath(const QString& id);

 private:
  ui::View list(Cx& c, core::AppVm& vm) const;
  ui::View bottom(Cx& c, core::AppVm& vm) const;
  ui::View bubble(Cx& c, core::AppVm& vm, const Comment& comment, bool mine) const;
  ui::View stickerPanel(Cx& c, core::AppVm& vm) const;

  // What the sheet does (CommentsActions.cpp): polls the list (the
  // channel's own switch first), loads the sticker packs once, sends a
  // comment or a sticker once, deletes, picks a photo.
  static async::Task<void> poll(Cx c, core::AppVm& vm, const QString& b, bool chOff);
  static void loadPacks(Cx c, core::AppVm& vm);
  void sendMain(Cx c, core::AppVm& vm) const;
  void sendJ(Cx c, core::AppVm& vm, QJsonObject body) const;
  // After a lost answer: loads the whole list and says whether an own
  // comment made by `body`, newer than those shown when it was sent, is there.
  static std::function<async::Task<bool>()> recheck(Cx c, core::AppVm& vm, const QString& b, QJsonObject body);
  void remove(Cx c, core::AppVm& vm, qint64 id) const;
  void pickPhoto(Cx c, core::AppVm& vm) const;
};

}  // namespace channels
