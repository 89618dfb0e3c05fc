#pragma once
// The settings tab: the own account's header with its edit menu, the
// subscription banner, the groups of rows that open every account section,
// the notification and background switches, sign-out, a note on how
// notifications arrive and the version line. Sections open as full-screen
// covers, each from a flag of the screen's own state; the screen keeps no
// data of its own.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "async/Task.h"
#include "ui/Ui.h"

namespace core {
class AppVm;
}

namespace settings {

// One row of a settings group: an icon (on a coloured tile, or bare in the
// row's colour), the title, and a trailing view. Without an action the row
// takes no taps (a switch in its trailing view still works).
struct SRow {
  QString icon;
  std::optional<QColor> bg;
  QString label;
  QColor color;
  std::function<void()> action;
  ui::View right;
  ui::View body() const;
};

// Rows stacked on one rounded card.
struct SGroup {
  std::vector<ui::View> content;
  ui::View body() const;
};

// The chevron that ends most rows.
ui::View chevron();

struct SettingsScreen {
  struct State {
    bool editProfile = false, editHandle = false, unames = false, bots = false;
    bool confirmOut = false, privacy = false, velto = false, tsyuBuy = false;
    bool money = false, rating = false, adcab = false, bug = false;
    std::optional<bool> notifyOn;  // read from the stored flag on first build
    std::optional<bool> trayOn;    // the same for working in the tray
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The version shown under the page: the application's, "1.0" when unset.
  static QString appVersion();
};

// The own photo from a picked or dropped file: read, squared off the main
// thread and handed to the view model for upload. A file that cannot be read
// or is no picture raises "Не удалось прочитать фото".
async::Task<void> changePhoto(core::AppVm& vm, QString path);

}  // namespace settings
