#pragma once
// The context menu of a message: a row of reactions over the entries that
// apply to that message in that conversation.
#include <QColor>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/Models.h"
#include "ui/View.h"

namespace chats {

// Kinds that may be forwarded.
const QSet<QString>& fwdKinds();

// Who may delete: the author; in the general chat an administrator; in a
// group its owner (once the group's details are known).
bool mayDelete(const core::Msg& m, const core::Conv& c, const std::optional<core::Me>& me,
               const std::optional<core::GrpInfo>& info);

struct MenuRow {
  QString icon;
  QString label;
  QColor color;
  std::function<void()> action;
  ui::View body() const;
};

// What the entries do; the screen closes the menu before each.
struct MenuActions {
  std::function<void(const QString& key)> react;
  std::function<void()> reply, copy, forward, edit, pin, del, close;
};

// The labels of the entries offered, in order.
QStringList menuEntries(const core::Msg& m, const core::Conv& c, bool canDelete);

struct MenuView {
  core::Msg m;
  core::Conv c;
  bool canDelete = false;
  MenuActions act;
  ui::View body() const;
};

}  // namespace chats
