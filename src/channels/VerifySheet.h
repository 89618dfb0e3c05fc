#pragma once
// The request for a channel's verification mark: who the applicant is, why
// the channel needs the mark and a confirming link, sent as one channel
// action. A request on review replaces the form; a refused one is told
// above it with its reason.
#include <QString>
#include <functional>

#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace core {
class AppVm;
}

namespace channels {

struct VerifySheet {
  core::Rec c;
  std::function<void()> onClose, onSent;

  struct State {
    QString who, why, link;
  };
  ui::View body(ui::Ctx<State>& cx) const;

  // Someone named and a reason of at least 20 characters, blanks aside.
  static bool valid(const State& s);

 private:
  // Sends the request of channel `id` when the form is valid.
  static void send(ui::Ctx<State> cx, core::AppVm& vm, const QString& id, std::function<void()> sent);
};

}  // namespace channels
