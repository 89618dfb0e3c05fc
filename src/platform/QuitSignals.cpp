#include "platform/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int pipeFds[2] = {-1, -1};

// Async-signal-safe: one write into a non-blocking pipe (a full pipe
// already holds a quit), errno kept for the code it interrupted.
extern "C" void onQuitSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &b, 1);
  errno = saved;
}

}  // namespace

void quitOnSignals(QCoreApplication* app) {
  if (!app || pipeFds[0] >= 0) return;
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipeFds[0] = pipeFds[1] = -1;
    return;
  }
  auto* heard = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, app);
  QObject::connect(heard, &QSocketNotifier::activated, app, [] {
    unsigned char b = 0;
    while (::read(pipeFds[0], &b, 1) > 0) {
    }
    // exit, not quit: a window that closes to the tray must not turn the
    // request down.
    QCoreApplication::exit(0);
  });
  struct sigaction sa {};
  sa.sa_handler = onQuitSignal;
  sigemptyset(&sa.sa_mask);
  // One graceful try per signal; the next one of the kind takes the default.
  sa.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction was {};
    if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

}  // namespace platform
