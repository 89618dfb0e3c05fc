#pragma once
// Anyone's profile in one full-screen sheet: a person's (the user's own
// included) with presence, rating, channel, identifiers, gifts and details,
// or a bot's with its description, commands, creator and creation date. The
// sheet loads nothing: it draws the view model's loaded profile.
#include <QColor>
#include <QString>
#include <optional>

#include "core/Models.h"
#include "shell/Kit.h"
#include "ui/Ui.h"

namespace people {

// The details cards' key/value line is the app's shared one.
using shell::KV;

struct ProfileSheet {
  struct State {
    bool rate = false;  // the own rating screen is shown
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The user's own profile: the keys are equal in any letter case.
  static bool own(const core::Profile& p, const std::optional<core::Me>& me);
  static QColor ratingColor(qint64 rating);
  // The share of the rating bar that is filled, 0 to 1.
  static double ratingFill(qint64 rating);
  static QString presence(const core::Profile& p);
  // Whether the report and block buttons show.
  static bool reportShown(const core::Profile& p, const std::optional<core::Me>& me);
};

}  // namespace people
