// kelvo-standin --port N [--auto-confirm] [--quiet-peers] [--long-chat] [--extra-port N]...
// Prints the port it listens on (127.0.0.1 only) as the first line, then each
// extra port on a line of its own; 0 picks a free port.
#include <QGuiApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "standin/Service.h"

namespace {

volatile std::sig_atomic_t stopAsked = 0;

void usage() {
  std::fputs(
      "usage: kelvo-standin --port N [--auto-confirm] [--quiet-peers] [--long-chat] [--extra-port N]...\n"
      "  --port N        port on 127.0.0.1 to listen on; 0 picks a free one\n"
      "  --auto-confirm  sign-ins are confirmed at once, without the web page\n"
      "  --quiet-peers   people never answer on their own\n"
      "  --long-chat     adds a group of 600 messages of every kind, heading the chat list\n"
      "  --extra-port N  one more port to the same world (another \"host\"); repeatable\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures are drawn with fonts, which need a GUI application, but never a screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  standin::Options opt;
  long port = -1;
  QList<long> extra;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (a == u"--port" && i + 1 < args.size()) {
      bool ok = false;
      port = args.at(++i).toLong(&ok);
      if (!ok) port = -1;
    } else if (a.startsWith(u"--port=")) {
      bool ok = false;
      port = a.mid(7).toLong(&ok);
      if (!ok) port = -1;
    } else if (a == u"--extra-port" && i + 1 < args.size()) {
      bool ok = false;
      const long p = args.at(++i).toLong(&ok);
      if (!ok || p < 0 || p > 65535) {
        usage();
        return 2;
      }
      extra << p;
    } else if (a == u"--auto-confirm") {
      opt.autoConfirm = true;
    } else if (a == u"--quiet-peers") {
      opt.lively = false;
    } else if (a == u"--long-chat") {
      opt.longChat = true;
    } else if (a == u"--help" || a == u"-h") {
      usage();
      return 0;
    } else {
      usage();
      return 2;
    }
  }
  if (port < 0 || port > 65535) {
    usage();
    return 2;
  }

  standin::Service service(opt);
  const quint16 got = service.start(quint16(port));
  if (!got) {
    std::fprintf(stderr, "kelvo-standin: cannot listen on 127.0.0.1 port %ld\n", port);
    return 1;
  }
  // Stop cleanly on Ctrl+C or a kill from the demo script: the handler only
  // raises a flag (nothing else is safe there) and a timer acts on it.
  std::signal(SIGINT, [](int) { stopAsked = 1; });
  std::signal(SIGTERM, [](int) { stopAsked = 1; });
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &app, [] {
    if (stopAsked) QCoreApplication::quit();
  });
  watch.start(200);
  QList<quint16> more;
  for (long p : extra) {
    more << service.addPort(quint16(p));
    if (!more.last()) {
      std::fprintf(stderr, "kelvo-standin: cannot listen on 127.0.0.1 port %ld\n", p);
      return 1;
    }
  }
  std::printf("%u\n", unsigned(got));
  for (quint16 p : more) std::printf("%u\n", unsigned(p));
  std::fflush(stdout);
  return app.exec();
}
