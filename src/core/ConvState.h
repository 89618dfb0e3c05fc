#pragma once
// The observable state of one conversation: the merged server messages (at
// most the last 600, ascending id, unique), the outgoing messages the server
// has not confirmed yet, the poll cursor and what the last poll said about
// the partner, the group or the general chat.
#include <QList>
#include <QStringList>
#include <optional>

#include "async/Store.h"
#include "core/Json.h"
#include "core/Models.h"

namespace core {

class ConvState : public async::Store {
 public:
  static constexpr int kMaxMsgs = 600;

  ConvState() {
    msgsSub_ = msgs.onChange.connect([this] { ++msgsRev_; });
  }

  async::Published<QList<Msg>> msgs{this};
  async::Published<std::optional<Peer>> peer{this};
  async::Published<std::optional<GrpInfo>> info{this};
  async::Published<qint64> peerRead{this, 0};
  async::Published<QStringList> typing{this};
  async::Published<std::optional<Reply>> pin{this};
  async::Published<std::optional<Intro>> intro{this};
  async::Published<qint64> scrollTick{this, 0};
  async::Published<QList<Msg>> pend{this};
  // Text of sends that did not go through, handed back to this
  // conversation and not yet taken by its composer.
  async::Published<QString> draft{this};
  // Why the messages could not be loaded, while none has been yet: the
  // screen says so in place of an empty history. Cleared by the first load
  // that succeeds.
  async::Published<QString> failed{this};

  // Plain fields: the poll cursor and whether a poll has succeeded.
  qint64 seq = 0;
  bool loaded = false;

  // What the conversation screen draws: the messages, then the pending ones.
  QList<Msg> display() const;

  // Takes in message items of a poll or a reply. True when msgs changed;
  // without a change msgs is left alone (not even reassigned).
  bool merge(const QList<Rec>& items);
  // Of the message items of one answer, those that can still change what
  // merge() keeps: with more than kMaxMsgs messages in it, only the newest
  // kMaxMsgs that stay (and the deletions of those) can be among the kept
  // ones whatever is held. Reads records only, so that it may run on a pool
  // thread before the messages are parsed: an answer of 20 000 messages is
  // cut there, not parsed whole on the main thread.
  static QList<Rec> kept(const QList<Rec>& items);

  // Counts the changes of msgs: equal counts, equal messages (a change made
  // in place keeps the list's address, so that cannot tell).
  quint64 msgsRev() const { return msgsRev_; }

  // The id of the newest held message, 0 when none.
  qint64 lastId() const;

  void bumpScroll() { scrollTick.set(scrollTick() + 1); }

  // Returned text never replaces what is newer: it goes in front of it,
  // a line apart.
  static QString joinDraft(const QString& returned, const QString& newer);
  void giveBack(const QString& text) { draft.set(joinDraft(text, draft())); }
  // The waiting text, which the caller now holds; empty when none.
  QString takeDraft();

 private:
  quint64 msgsRev_ = 0;
  async::Subscription msgsSub_;
};

}  // namespace core
