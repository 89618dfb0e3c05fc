#pragma once
// The people picker and the sheets built on it: one person's row with an
// optional selection mark (PersonRow), the filtered list of them
// (PeopleList), the new direct chat (NewChatSheet), the new group
// (NewGroupSheet) and adding people to a group (AddMembersSheet).
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/Models.h"
#include "ui/Ui.h"

namespace core {
class AppVm;
}

namespace people {

struct PersonRow {
  core::Person p;
  std::optional<bool> selected;  // absent: no mark; false: an empty circle; true: ticked
  std::function<void()> action;
  ui::View body() const;
};

struct PeopleList {
  QList<core::Person> people;
  QString q;
  std::optional<QSet<QString>> selected;  // absent: rows carry no mark
  std::function<void(const core::Person&)> onTap;
  ui::View body() const;

  // The people a query shows, in their own order: the query without spaces
  // and tabs at its ends, lower-cased, found in the lower-cased name, key or
  // handle; an empty query shows everyone.
  static QList<core::Person> filter(const QList<core::Person>& people, const QString& q);
};

// A picker's list of the view model's people, or, while that list has not
// loaded, why, with another try; a list that failed to load is asked for
// again each time a picker shows. Nobody to pick is never a failed load.
struct KnownPeople {
  PeopleList list;
  struct State {
    int tries = 0;       // another try, asked for by hand
    bool asking = false;  // a load of this picker's is on its way
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// The people list without the entries whose key is in `out`.
QList<core::Person> without(const QList<core::Person>& people, const QSet<QString>& out);
// The people list without the own account (nobody left out before it is loaded).
QList<core::Person> othersThanMe(const core::AppVm& vm);

struct NewChatSheet {
  std::function<void()> onClose;
  struct State {
    QString q;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// The header action of the new-group and add-members sheets.
struct CapsuleBtn {
  QString text;
  bool enabled = false;
  std::function<void()> action;
  ui::View body() const;
};

struct NewGroupSheet {
  std::function<void()> onClose;
  struct State {
    QString q;
    QString name;
    QSet<QString> sel;
    bool busy = false;  // a creation is on its way: one tap makes one group
  };
  ui::View body(ui::Ctx<State>& c) const;

  static constexpr int kNameMax = 40;
  // A name of at least two characters once trimmed, and someone chosen.
  static bool ready(const QString& name, const QSet<QString>& sel);
};

struct AddMembersSheet {
  QSet<QString> have;  // the group's members now
  QString id;
  std::function<void()> onClose;
  struct State {
    QSet<QString> sel;
    QString q;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// Adds the key when it is missing, removes it when it is there.
void toggle(QSet<QString>& sel, const QString& pub);

}  // namespace people
