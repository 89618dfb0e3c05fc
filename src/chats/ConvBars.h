#pragma once
// The bars over the composer that come from what is typed or received:
// mention suggestions for an "@" being typed, and the reply keyboard a bot
// attached to its message.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/Models.h"
#include "ui/View.h"

namespace chats {

// ---- Mentions

// The name fragment after an "@" at the end of the text (0 to 20 letters,
// digits, "_" or "-"), when that "@" starts the text or follows white space
// or "("; nothing otherwise.
std::optional<QString> mnFrag(const QString& input);
// The text with its final fragment, "@" included, replaced by "@" and the
// person's handle (their key when they have none) and a space; unchanged
// when there is no fragment.
QString mnInsert(const QString& input, const core::Person& p);
// Candidates for a bare "@": the group's members among the contacts and its
// bots (6 at most), the partner of a direct chat when a contact (1 at most),
// else the contacts, online ones first (6 at most).
QList<core::Person> mnLocal(const core::Conv& c, const std::optional<core::GrpInfo>& info,
                            const QList<core::Person>& people);

struct MentionList {
  QList<core::Person> items;
  std::function<void(const core::Person&)> onPick;
  int sel = 0;  // the highlighted row, the one Return or Tab chooses
  ui::View body() const;
};

// ---- Reply keyboard

// The keyboard that applies: the newest message carrying one decides; none
// when it removes keyboards or has no rows, or when it is single-answer and
// an own message (pending ones too) came after it. The messages shown are
// `msgs` and then `pend` (a conversation's pending copies), read in place:
// joining them would copy every message while a send is pending.
std::optional<core::Rk> rkState(const QList<core::Msg>& msgs, const QList<core::Msg>& pend = {});

struct RkPanel {
  core::Rk rk;
  std::function<void(const QString& title)> onPress;
  ui::View body() const;
};

}  // namespace chats
