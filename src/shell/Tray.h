#pragma once
// The desktop life of the one window: how its state maps to scene phases,
// and the system tray that keeps the client running (and its notifications
// coming) after the window is closed.
//
// Shown, focused or not, is active: a window beside the one the user works
// in keeps polling. Minimised or closed to the tray is background. Where the
// desktop has a tray, closing the window hides it there; without one,
// closing quits.
#include <QImage>
#include <functional>
#include <memory>

#include "async/Signal.h"
#include "shell/App.h"
#include "ui/Window.h"

class QMenu;
class QSystemTrayIcon;

namespace shell {

Phase phaseOf(ui::Window::Shown s);

// The tray icon's picture: the client's mark with the unread sum on a red
// badge (none at 0, "99+" above 99).
QImage trayImage(qint64 unread, int size = 64);

class DesktopLife {
 public:
  struct Opts {
    // Whether the desktop shows a system tray (QSystemTrayIcon's answer when unset).
    std::function<bool()> trayAvailable;
    // Ends the process (QCoreApplication::quit when unset).
    std::function<void()> quit;
  };

  DesktopLife(ui::Window& w, core::AppVm& vm, Scene& scene, Opts o = {});
  ~DesktopLife();
  DesktopLife(const DesktopLife&) = delete;
  DesktopLife& operator=(const DesktopLife&) = delete;

  bool hasTray() const { return tray_ != nullptr; }
  QSystemTrayIcon* tray() const { return tray_.get(); }
  QMenu* menu() const { return menu_.get(); }
  // The unread sum the tray icon shows now.
  qint64 unread() const { return unread_; }

  // Brings the window back: shown, raised and focused.
  void open();
  void quit();

 private:
  void refreshIcon();

  ui::Window& w_;
  core::AppVm& vm_;
  Scene& scene_;
  Opts o_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  qint64 unread_ = -1;
  async::Subscription vmSub_;
};

}  // namespace shell
