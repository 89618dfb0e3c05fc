#pragma once
// A channel's round picture, drawn the same wherever a channel shows: the
// chat list, the channels tab, channel screens and sheets, forwarding.
#include <QString>

#include "ui/View.h"

namespace shell {

// The channel glyph on blue, with the channel's photo over it once it has
// loaded (a missing photo leaves the glyph).
struct ChAvatar {
  QString id;
  QString ava;  // photo version; empty: no photo
  double size = 44;
  ui::View body() const;
  friend bool operator==(const ChAvatar&, const ChAvatar&) = default;

  // The photo's service path; both parts percent-encoded.
  static QString path(const QString& id, const QString& ava);
};

}  // namespace shell
