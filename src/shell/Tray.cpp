/*
 * Draws the tray picture and ties the one window, the scene and the system tray together.
 * Everything is wired in the DesktopLife constructor: window state goes to the scene as a phase,
 * the scene's open request comes back to the window, and the close handler depends on whether a
 * tray exists. With a tray, each change of the view model leads to refreshIcon, which redraws only
 * when the unread sum differs. The window, view model and scene are held by reference and must
 * outlive the object, whose destructor takes its handlers off them.
 */
#include "shell/Tray.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

#include "core/AppVm.h"
#include "core/Prefs.h"
#include "core/Palette.h"
#include "shell/MainShell.h"

namespace shell {

Phase phaseOf(ui::Window::Shown s) { return s == ui::Window::Shown::Visible ? Phase::Active : Phase::Background; }

QImage trayImage(qint64 unread, int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  QPainterPath mark;
  mark.addRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.24, s * 0.24);
  p.fillPath(mark, core::P::blue());
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(int(s * 0.56));
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("K"));
  // Zero and below give no badge. At size 64 the badge is 33.28 high; a short number keeps it a
  // circle, as the width is never less than the height, while a wider one stretches it to the left
  // from the right edge.
  if (unread > 0) {
    const QString n = unread > 99 ? QStringLiteral("99+") : QString::number(unread);
    f.setPixelSize(int(s * (n.size() > 2 ? 0.3 : 0.38)));
    p.setFont(f);
    const double h = s * 0.52;
    const double w = std::max(h, QFontMetricsF(f).horizontalAdvance(n) + s * 0.16);
    const QRectF badge(s - w, 0, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(core::P::red());
    p.drawRoundedRect(badge, h / 2, h / 2);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, n);
  }
  return img;
}

DesktopLife::DesktopLife(ui::Window& w, core::AppVm& vm, Scene& scene, Opts o)
    : w_(w), vm_(vm), scene_(scene), o_(std::move(o)) {
  if (!o_.trayAvailable) o_.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  if (!o_.quit) o_.quit = [] { QCoreApplication::quit(); };

  w_.onShown = [this](ui::Window::Shown s) { scene_.change(phaseOf(s)); };
  scene_.onOpen = [this] { open(); };
  // The process ends by decision here, not because Qt saw the last window go.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // Returning here leaves menu_ and tray_ null, so hasTray() is false and unread() stays at -1.
  if (!o_.trayAvailable()) {
    // Nothing could bring a hidden window back: closing quits.
    w_.onClose = [this] {
      quit();
      return true;
    };
    return;
  }
  w_.onClose = [this] {
    // Working in the background can be switched off in the settings: then
    // closing the window ends the app, tray or not.
    if (!vm_.prefs().trayOn()) {
      // The preference is read at each close, so switching it takes effect without wiring anything
      // again.
      quit();
      return true;
    }
    w_.hide();
    return false;
  };
  menu_ = std::make_unique<QMenu>();
  QObject::connect(menu_->addAction(QStringLiteral("Открыть")), &QAction::triggered, menu_.get(), [this] { open(); });
  QObject::connect(menu_->addAction(QStringLiteral("Выйти")), &QAction::triggered, menu_.get(), [this] { quit(); });
  tray_ = std::make_unique<QSystemTrayIcon>();
  tray_->setToolTip(QStringLiteral("Kelvo"));
  tray_->setContextMenu(menu_.get());
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(), [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) open();
  });
  // unread_ starts at -1, so this first call sets an icon even for a sum of 0, before the tray is
  // shown.
  refreshIcon();
  vmSub_ = vm_.changed.connect([this] { refreshIcon(); });
  tray_->show();
}

DesktopLife::~DesktopLife() {
  w_.onShown = nullptr;
  w_.onClose = nullptr;
  scene_.onOpen = nullptr;
}

void DesktopLife::refreshIcon() {
  const qint64 n = chatBadge(vm_);
  if (n == unread_) return;
  unread_ = n;
  QIcon icon;
  // Each size is drawn on its own rather than scaled from one picture, which keeps the small
  // badges sharper.
  for (int s : {16, 22, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(trayImage(n, s)));
  tray_->setIcon(icon);
}

void DesktopLife::open() {
  w_.showNormal();
  w_.raise();
  w_.requestActivate();
}

void DesktopLife::quit() {
  o_.quit();
}

}  // namespace shell
