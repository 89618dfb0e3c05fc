#pragma once
// The login screen: the product's name and line, one button per outside
// messenger the user signs in with, the status of the sign-in in progress and
// the consent line with the terms and the privacy policy. It keeps no state:
// it follows the view model's loginBusy and loginStatus.
#include <QColor>
#include <QString>
#include <functional>

#include "ui/Ui.h"

namespace shell {

struct LoginBtn {
  QString text;
  QColor bg;
  bool enabled = true;
  std::function<void()> action;
  ui::View body() const;
};

// Reads AppVm and the open-link action from the environment. `web` is the
// service's web address in front of "/oferta" and "/privacy"; empty means
// webBase().
struct LoginView {
  QString web;
  ui::View body(ui::Ctx<>& c) const;
};

}  // namespace shell
