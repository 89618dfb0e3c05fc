#pragma once
// The sheet in which the user chooses who receives something they own (an
// upgraded gift, a number, a username): the people list at once, the
// service's people search after a short pause, a confirmation, and the
// chosen key handed to the caller, which makes the transfer itself.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/Models.h"
#include "ui/State.h"
#include "ui/View.h"

namespace gifts {

struct TransferSheet {
  QString what;  // the thing passed on, named in the confirmation
  std::function<void()> onClose;
  std::function<void(const QString& pub, const QString& name)> onPick;

  static constexpr int kSearchLimit = 20;
  static constexpr qint64 kDebounceMs = 250;

  struct State {
    QString q;
    std::optional<core::Person> pick;
    QList<core::Person> remote;
    QString failed;  // why the service's search for the text failed; empty: it did not
    int tries = 0;   // moved on by another try of the same text
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The typed text without spaces and tabs at its ends, lower-cased.
  static QString normalised(const QString& q);
  // The people list, then the server's finds: no bots, never the own account,
  // only those whose name or key holds the query or whose handle holds it
  // without its leading "@", each person once (the people list's entry wins).
  static QList<core::Person> candidates(const QList<core::Person>& people, const QList<core::Person>& remote,
                                        const QString& q, const QString& ownPub);
};

}  // namespace gifts
