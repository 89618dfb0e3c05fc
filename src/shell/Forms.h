#pragma once
// The login screen and the shared form controls written on the view layer,
// as the proof that their layout rules translate line by line. The shell
// builds the real ones (with icons from its SVG tables); these read the same
// values and are laid out the same way.
#include <QString>
#include <QUrl>
#include <functional>

#include "core/AppVm.h"
#include "ui/Ui.h"

namespace proof {

using ui::View;

// The outlined pill background of small pills and round buttons.
View pillBG(const View& v, const ui::Shape& s);

struct LogoMark {
  double size = 120;
  View body() const;
};

struct RoundBtn {
  QString icon;
  double size = 42;
  QColor tint;
  std::function<void()> action;
  View body() const;
};

struct Toast {
  QString text;
  View body() const;
};

struct LoginBtn {
  QString text;
  QColor bg;
  bool enabled = true;
  std::function<void()> action;
  View body() const;
};

// Reads AppVm (loginBusy, loginStatus) and the open-link action from the
// environment; `web` is the service's web address.
struct LoginView {
  QString web;
  View body(ui::Ctx<>& c) const;
};

struct FullSheet {
  QString title;
  std::function<void()> onClose;
  View action;
  View content;
  View body(ui::Ctx<>& c) const;
};

struct PrimaryBtn {
  QString text;
  bool enabled = true;
  QColor color;
  std::function<void()> action;
  View body() const;
};

struct ConfirmDialog {
  QString text;
  QString ok;
  std::function<void()> onCancel;
  std::function<void()> onOk;
  View body() const;
};

}  // namespace proof
