#pragma once
// One channel: its header, the owner's income strip, the posts from the
// oldest loaded to the newest, and at the bottom the composer of those who
// may post or the reader's subscribe bar. One task loads the channel and
// polls it every 4 seconds with the last revision mark; every sheet that
// runs the channel opens from here.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "channels/ChDoc.h"
#include "core/AppVm.h"
#include "core/Json.h"
#include "shell/StoryParts.h"
#include "ui/Scroll.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct ChannelScreen {
  QString cid;  // the channel's id, or its address from a link
  std::function<void()> onClose;

  struct State {
    ChFeed feed;
    QString failed;  // why the last poll failed; drawn while nothing is loaded
    qint64 tick = 0;
    QString input;
    QList<core::Outgoing> files;
    qint64 price = 0;
    QString teaser;
    bool priceSheet = false, earn = false, sending = false, menu = false, edit = false, subs = false;
    bool vreq = false, promo = false, confirmDel = false, wd = false, info = false, addSt = false;
    std::optional<Post> editPost, delPost;
    bool postSaving = false;  // an edit of editPost is on its way
    std::optional<shell::StoryOpen> stOpen;
    bool firstScroll = true;
    ui::ScrollCtl scroll;
  };
  using Cx = ui::Ctx<State>;

  ui::View body(Cx& c) const;

  // The id requests go to: the loaded document's once there is one.
  static QString id(const Cx& c, const QString& cid);
  static QString base(const Cx& c, const QString& cid) { return chBase(id(c, cid)); }

  // Posts an action to "/act"; a "ch" in the answer replaces the document
  // first, then `done` gets the answer. Nothing happens without an answer.
  // `once`: a change goes with its request id (AppVm::callOnce), and after a
  // lost answer the channel is reloaded before the user is told. `through`
  // (if given) reads the reloaded document: when it shows the change went
  // through, `done` gets that document and the intent ends. A choice whose
  // body is the same either way names its thing and the choice made
  // (AppVm::callOnce's `slot` and `choice`).
  void act(Cx c, core::AppVm& vm, QJsonObject body, std::function<void(const core::Rec&)> done = nullptr,
           bool once = false, std::function<bool(const core::Rec&)> through = nullptr, QString slot = {},
           QString choice = {}) const;
  // A poll answer (or a full reload's) taken into the state.
  static void takePoll(State& s, const core::Rec& r);
  // A fresh full load: the mark goes back to 0 and the polling task restarts.
  static void reload(Cx c);
  // Runs fn 0.45 s from now: a sheet opened right after another one closed.
  static void later(std::function<void()> fn);

  // What the screen does (ChActions.cpp): publishing what the composer
  // holds, picking its attachments, opening the channel's stories, the
  // older page, and the channel's actions.
  void send(Cx c, core::AppVm& vm) const;
  void pickMedia(Cx c, core::AppVm& vm) const;
  void openStories(Cx c, core::AppVm& vm) const;
  void showEarlier(Cx c, core::AppVm& vm) const;
  void subscribe(Cx c, core::AppVm& vm) const;  // with its toast
  void setSubscribed(Cx c, core::AppVm& vm, bool on) const;
  void togglePin(Cx c, core::AppVm& vm) const;
  void leaveTeam(Cx c, core::AppVm& vm) const;
  void removeChannel(Cx c, core::AppVm& vm) const;
  void removePost(Cx c, core::AppVm& vm, qint64 pid) const;
  // Sent once; the editor (editPost) closes when the service has the edit,
  // by its answer or by the channel read back after a lost one. Refused or
  // unsettled, it stays open with the text for another try.
  void editPost(Cx c, core::AppVm& vm, qint64 pid, const QString& text) const;
  void withdraw(Cx c, core::AppVm& vm, qint64 amount) const;

  // Header row, footer (composer or subscribe bar).
  ui::View header(Cx& c, core::AppVm& vm) const;
  ui::View footer(Cx& c, core::AppVm& vm) const;
  ui::View composer(Cx& c, core::AppVm& vm) const;
  // Whether the composer has something to send and is not sending.
  static bool canSend(const State& s);

  // The list of posts, the menu's entries and the sheets.
  ui::View postList(Cx& c, core::AppVm& vm) const;
  std::vector<ui::MenuItem> menuItems(Cx c, core::AppVm& vm) const;
  ui::View present(ui::View screen, Cx& c, core::AppVm& vm) const;
};

}  // namespace channels
