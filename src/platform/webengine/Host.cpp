// kelvo-web: the web engine in a process of its own. The app starts it when
// it makes its first web page and closes its input when its last page goes;
// the helper then ends, and the engine's memory and processes with it. The
// engine, once loaded into a process, never lets go of its share of it (its
// libraries, its GL stack, its browser-side state), so it is not loaded into
// the app at all. The pages are platform::WebView's: see platform/WebView.h
// and EnginePage.h; the wire is platform/WebWire.h.
#include <QByteArray>
#include <QGuiApplication>
#include <QSize>
#include <QSocketNotifier>
#include <QUrl>
#include <QVariant>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>

#include "EnginePage.h"
#include "platform/WebWire.h"

namespace {

namespace wire = platform::webwire;

constexpr QByteArrayView kRtcPolicy = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";

void chromiumFlags() {
  // Software GL unless the user chose Chromium's flags: the renderer page
  // draws small pictures, and this way WebGL works the same on every
  // machine, a virtual display included, whatever its graphics driver.
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArrayLiteral("--use-gl=swiftshader --ignore-gpu-blocklist"));
  // Whatever else the flags say, WebRTC sends nothing but through a proxy
  // (there is none): no UDP leaves for a host a page names. Last, so it wins
  // over an earlier choice of the same switch.
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.endsWith(kRtcPolicy)) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.append(' ').append(kRtcPolicy));
}

// The wire moves to descriptors of its own, closed on exec: the engine's
// processes, started from this one, get neither end of it, and whatever
// they print goes to the standard error.
struct Pipes {
  int in = -1, out = -1;
};
Pipes takeWire() {
  Pipes p{fcntl(0, F_DUPFD_CLOEXEC, 3), fcntl(1, F_DUPFD_CLOEXEC, 3)};
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, 0);
    close(null);
  }
  dup2(2, 1);
  return p;
}

bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

class Host {
 public:
  explicit Host(Pipes p) : p_(p), notifier_(p.in, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readable(); });
  }

 private:
  void readable() {
    char chunk[65536];
    const ssize_t n = ::read(p_.in, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) return end();  // the app closed its end, or is gone
    buf_.append(chunk, n);
    QByteArray body;
    while (!ended_) {
      const wire::Next next = wire::take(buf_, body);
      if (next == wire::Next::Wait) return;
      if (next == wire::Next::Broken) return end();
      handle(body);
    }
  }

  void handle(const QByteArray& body) {
    QDataStream s(body);
    s.setVersion(wire::kStream);
    quint8 op = 0;
    quint32 page = 0;
    s >> op >> page;
    switch (op) {
      case wire::Make: {
        QUrl origin;
        QSize size;
        s >> origin >> size;
        auto view = std::make_unique<webengine::EnginePage>(platform::WebPageOptions{.origin = origin, .size = size});
        view->loaded = [this, page](bool ok) {
          send(wire::frame([&](QDataStream& o) { o << quint8(wire::Loaded) << page << ok; }));
        };
        pages_[page] = std::move(view);
        break;
      }
      case wire::Load: {
        QString html;
        QUrl base;
        s >> html >> base;
        if (auto it = pages_.find(page); it != pages_.end()) it->second->load(html, base);
        break;
      }
      case wire::Run: {
        quint32 call = 0;
        QString js;
        s >> call >> js;
        auto answer = [this, call](const QVariant& v) {
          send(wire::frame([&](QDataStream& o) { o << quint8(wire::Ran) << call << v; }));
        };
        // A page that is not there answers nothing, as a page gone would.
        if (auto it = pages_.find(page); it != pages_.end()) it->second->run(js, answer);
        else answer(QVariant());
        break;
      }
      case wire::Drop:
        pages_.erase(page);
        break;
      default:
        end();
    }
  }

  void send(const QByteArray& frame) {
    if (!ended_ && !writeAll(p_.out, frame)) end();
  }

  // Called from inside a page's own callbacks too: the pages go a moment
  // later, and before the engine does.
  void end() {
    if (ended_) return;
    ended_ = true;
    notifier_.setEnabled(false);
    QMetaObject::invokeMethod(
        qApp,
        [this] {
          pages_.clear();
          QCoreApplication::quit();
        },
        Qt::QueuedConnection);
  }

  Pipes p_;
  QSocketNotifier notifier_;
  QByteArray buf_;
  bool ended_ = false;
  std::map<quint32, std::unique_ptr<webengine::EnginePage>> pages_;
};

}  // namespace

int main(int argc, char** argv) {
  const Pipes wire = takeWire();
  if (wire.in < 0 || wire.out < 0) return 1;
  // Chromium will not run as root with its sandbox, and ends the whole
  // process when asked to (the app does not start the helper then).
  if (geteuid() == 0 && qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") != u"1") return 1;
  chromiumFlags();
  // The engine shares its GL context with the application's.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);
  Host host(wire);
  return app.exec();
}
