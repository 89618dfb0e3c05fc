#pragma once
// The views of other parts of the app a profile shows (shell::ProfileParts):
// the gifts block, the worn gift's backdrop, the identifiers, the anonymous
// number, the collectible badge and the report and block buttons. Each part
// puts its own into the registry; an entry left empty shows nothing.
#include <QString>

#include "shell/Registry.h"

namespace people {

using ProfileParts = shell::ProfileParts;
// The registry's entries, with views that show nothing where it has none.
ProfileParts profileParts(const shell::Registry& r);
ProfileParts emptyProfileParts();

}  // namespace people
