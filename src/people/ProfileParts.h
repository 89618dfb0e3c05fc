#pragma once
// The least forms of the views of other parts a profile shows
// (shell::ProfileParts): they stand in until the part they belong to puts its
// own into the registry.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "core/Models.h"
#include "shell/Registry.h"
#include "ui/Ui.h"

namespace people {

// The small "NFT" mark after a handle that is a collectible username.
struct NftBadge {
  ui::View body() const;
  friend bool operator==(const NftBadge&, const NftBadge&) = default;
};

using ProfileParts = shell::ProfileParts;
// The parts a profile shows: the registry's entries, the least forms below
// where the registry has none.
ProfileParts profileParts(const shell::Registry& r);
ProfileParts leastProfileParts();

// The least form of the report and block buttons: blocking with its
// confirmation. Reporting belongs to the settings part's report sheet.
struct LeastSafety {
  QString pub;
  struct State {
    bool confirm = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace people
