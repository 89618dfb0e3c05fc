#pragma once
// A problem described in the user's words, sent to the service's staff with
// the app's version and the desktop system it runs on.
#include <QJsonObject>
#include <QString>
#include <functional>

#include "ui/Ui.h"

namespace settings {

struct BugSheet {
  std::function<void()> onClose;
  struct State {
    QString text;
    bool busy = false;
  };
  ui::View body(ui::Ctx<State>& c) const;

  static constexpr int kMaxText = 1500;
  // Whether the text can go: at least 5 characters once trimmed.
  static bool ready(const QString& text);
  // What is sent: the trimmed text and where it comes from.
  static QJsonObject request(const QString& text);
  // "Linux 6.1" and the like: the system's name and version.
  static QString systemLine();
};

}  // namespace settings
