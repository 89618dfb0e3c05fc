#pragma once
// Reporting a person to the service's staff (a reason, an optional note),
// and the pair of buttons a profile shows to report or block its person.
#include <QString>
#include <functional>

#include "ui/Ui.h"

namespace settings {

struct ReportSheet {
  QString pub;
  std::function<void()> onClose;
  struct State {
    QString why = "spam";
    QString text;
    bool busy = false;
  };
  ui::View body(ui::Ctx<State>& c) const;

  static constexpr int kMaxText = 600;
  // The reasons in their order: the key sent, the label shown.
  static const std::vector<std::pair<QString, QString>>& reasons();
};

// "Пожаловаться" and "Заблокировать" inside another person's profile.
struct ProfileSafety {
  QString pub;
  struct State {
    bool report = false;
    bool confirm = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace settings
