#pragma once
// Views of other parts of the app that a profile shows: the gifts block and
// the backdrop of a worn gift, the identifiers, the anonymous number and the
// "NFT" mark, the report and block buttons. Each is reached through
// ProfileParts, so that the part it belongs to installs its own at start-up;
// until then the least forms below stand in. (The level badge and the own
// rating screen come from the shell's screens, where the wallet part puts
// them.)
#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "core/Models.h"
#include "ui/Ui.h"

namespace people {

// The small "NFT" mark after a handle that is a collectible username.
struct NftBadge {
  ui::View body() const;
  friend bool operator==(const NftBadge&, const NftBadge&) = default;
};

struct ProfileParts {
  std::function<ui::View(const QString& pub, bool isMe, const QString& name)> giftsBlock;
  std::function<ui::View(const std::optional<core::Worn>& worn, bool topFade)> wornBackdrop;
  std::function<ui::View(const core::Profile& p, bool me)> profileIds;
  std::function<ui::View(const std::optional<core::AnonNum>& anon, bool isMe)> anonBlock;
  std::function<ui::View()> nftBadge;
  std::function<ui::View(const QString& pub)> profileSafety;
};
// The installed parts; the least forms until a part replaces one.
ProfileParts& profileParts();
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
