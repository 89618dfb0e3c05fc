#pragma once
// Views of other parts of the app that the chat list shows, in the least form
// it needs until those parts land: a channel's round picture and the stories
// strip.
#include <QString>
#include <functional>

#include "core/Models.h"
#include "ui/State.h"
#include "ui/View.h"

namespace chats {

// A channel's round picture: the channel glyph on blue, with the channel's
// photo over it once it has loaded (a missing photo leaves the glyph).
struct ChAvatar {
  QString id;
  QString ava;  // photo version; empty: no photo
  double size = 44;
  ui::View body() const;
  friend bool operator==(const ChAvatar&, const ChAvatar&) = default;

  // The photo's service path; both parts percent-encoded.
  static QString path(const QString& id, const QString& ava);
};

// The stories strip over the folder bar. Until the stories part installs its
// own strip, it shows only the account's own circle with the add mark: no
// stories are loaded and nothing opens.
struct StoriesBar {
  ui::View body(ui::Ctx<>& c) const;

  using Make = std::function<ui::View()>;
  // Replaces the strip for the whole process (nullptr brings the least one back).
  static void install(Make make);
};

}  // namespace chats
