#include "platform/WebView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/WebWire.h"

namespace platform {

namespace wire = webwire;

namespace {

class HostedPage;

// The running helper, shared by the pages made while it runs. It goes with
// the last of them: its input is closed, and the helper ends on its own.
class HostLink {
 public:
  explicit HostLink(const QString& program);
  ~HostLink();

  quint32 add(HostedPage* page, const WebPageOptions& o);
  void remove(quint32 page);
  void load(quint32 page, const QString& html, const QUrl& base);
  void run(quint32 page, const QString& js, std::function<void(const QVariant&)> done);
  bool dead() const { return dead_; }

  // The link pages made now join: the running one, else a new one.
  static std::shared_ptr<HostLink> get(const QString& program, std::weak_ptr<HostLink>& running);

 private:
  void send(const QByteArray& frame);
  void readable();
  void handle(const QByteArray& body);
  void died();

  QPointer<QProcess> proc_;
  QByteArray buf_;
  bool dead_ = false;
  quint32 nextPage_ = 0, nextCall_ = 0;
  std::unordered_map<quint32, HostedPage*> pages_;
  struct Call {
    quint32 page;
    std::function<void(const QVariant&)> done;
  };
  std::unordered_map<quint32, Call> calls_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class HostedPage final : public WebView {
 public:
  HostedPage(std::shared_ptr<HostLink> link, const WebPageOptions& o) : link_(std::move(link)) { id_ = link_->add(this, o); }
  ~HostedPage() override { link_->remove(id_); }
  void load(const QString& html, const QUrl& base) override { link_->load(id_, html, base); }
  void run(const QString& js, std::function<void(const QVariant&)> done) override { link_->run(id_, js, std::move(done)); }
  void finished(bool ok) {
    if (loaded) loaded(ok);
  }

 private:
  std::shared_ptr<HostLink> link_;
  quint32 id_ = 0;
};

HostLink::HostLink(const QString& program) {
  // Parented to the application: a helper still ending when the app quits
  // is ended with it.
  proc_ = new QProcess(QCoreApplication::instance());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The helper draws where the app does (a virtual display gives WebGL, the
  // offscreen platform none).
  if (qGuiApp) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QGuiApplication::platformName());
  proc_->setProcessEnvironment(env);
  proc_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  std::weak_ptr<bool> alive = alive_;
  QObject::connect(proc_, &QProcess::readyReadStandardOutput, proc_, [this, alive] {
    if (!alive.expired()) readable();
  });
  QObject::connect(proc_, &QProcess::finished, proc_, [this, alive] {
    if (!alive.expired()) died();
  });
  QObject::connect(proc_, &QProcess::errorOccurred, proc_, [this, alive](QProcess::ProcessError e) {
    if (!alive.expired() && e == QProcess::FailedToStart) died();
  });
  proc_->start(program, {});
}

HostLink::~HostLink() {
  *alive_ = false;
  QProcess* p = proc_;
  if (!p) return;
  if (p->state() == QProcess::NotRunning) {
    p->deleteLater();
    return;
  }
  // Its input closed, the helper lets its pages and the engine go and ends.
  // One that does not within a while is ended.
  p->closeWriteChannel();
  QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
  QTimer::singleShot(15'000, p, [p] {
    if (p->state() != QProcess::NotRunning) p->kill();
  });
}

std::shared_ptr<HostLink> HostLink::get(const QString& program, std::weak_ptr<HostLink>& running) {
  std::shared_ptr<HostLink> link = running.lock();
  if (!link || link->dead()) {
    link = std::make_shared<HostLink>(program);
    running = link;
  }
  return link;
}

quint32 HostLink::add(HostedPage* page, const WebPageOptions& o) {
  const quint32 id = ++nextPage_;
  pages_[id] = page;
  send(wire::frame([&](QDataStream& s) { s << quint8(wire::Make) << id << o.origin << o.size; }));
  return id;
}

void HostLink::remove(quint32 page) {
  pages_.erase(page);
  // A gone page answers nothing.
  for (auto it = calls_.begin(); it != calls_.end();) it = it->second.page == page ? calls_.erase(it) : std::next(it);
  send(wire::frame([&](QDataStream& s) { s << quint8(wire::Drop) << page; }));
}

void HostLink::load(quint32 page, const QString& html, const QUrl& base) {
  if (dead_) {
    // A load on a helper that is gone fails, told later.
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, QCoreApplication::instance(), [this, alive, page] {
      if (alive.expired()) return;
      if (auto it = pages_.find(page); it != pages_.end()) it->second->finished(false);
    });
    return;
  }
  send(wire::frame([&](QDataStream& s) { s << quint8(wire::Load) << page << html << base; }));
}

void HostLink::run(quint32 page, const QString& js, std::function<void(const QVariant&)> done) {
  const quint32 call = ++nextCall_;
  calls_[call] = Call{page, std::move(done)};
  if (dead_) {
    // No value, as for a script that failed; told later, never from inside run().
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, QCoreApplication::instance(), [this, alive, call] {
      if (alive.expired()) return;
      auto it = calls_.find(call);
      if (it == calls_.end()) return;
      auto fn = std::move(it->second.done);
      calls_.erase(it);
      if (fn) fn(QVariant());
    });
    return;
  }
  send(wire::frame([&](QDataStream& s) { s << quint8(wire::Run) << page << call << js; }));
}

void HostLink::send(const QByteArray& frame) {
  if (!dead_ && proc_) proc_->write(frame);
}

void HostLink::readable() {
  buf_.append(proc_->readAllStandardOutput());
  QByteArray body;
  std::weak_ptr<bool> alive = alive_;
  while (!dead_) {
    const wire::Next next = wire::take(buf_, body);
    if (next == wire::Next::Wait) return;
    if (next == wire::Next::Broken) {
      proc_->kill();
      return;
    }
    handle(body);
    // A callback may have let the last page go, and this link with it.
    if (alive.expired()) return;
  }
}

void HostLink::handle(const QByteArray& body) {
  QDataStream s(body);
  s.setVersion(wire::kStream);
  quint8 op = 0;
  s >> op;
  if (op == wire::Loaded) {
    quint32 page = 0;
    bool ok = false;
    s >> page >> ok;
    if (s.status() != QDataStream::Ok) return;
    if (auto it = pages_.find(page); it != pages_.end()) it->second->finished(ok);
  } else if (op == wire::Ran) {
    quint32 call = 0;
    QVariant v;
    s >> call >> v;
    auto it = calls_.find(call);
    if (it == calls_.end()) return;
    auto fn = std::move(it->second.done);
    calls_.erase(it);
    if (fn) fn(s.status() == QDataStream::Ok ? v : QVariant());
  }
}

// The helper ended while pages were open (it crashed, or never started):
// their scripts answer nothing and their loads fail, so that their owners
// can let them go. Pages made from now on start another.
void HostLink::died() {
  if (dead_) return;
  dead_ = true;
  std::weak_ptr<bool> alive = alive_;
  auto calls = std::exchange(calls_, {});
  for (auto& [id, call] : calls) {
    if (alive.expired()) return;
    if (call.done) call.done(QVariant());
  }
  std::vector<quint32> ids;
  for (const auto& [id, page] : pages_) ids.push_back(id);
  for (quint32 id : ids) {
    if (alive.expired()) return;
    if (auto it = pages_.find(id); it != pages_.end()) it->second->finished(false);
  }
}

std::unique_ptr<WebView> makeReal(const WebPageOptions& o, QString* why, std::weak_ptr<HostLink>& running) {
  QString program = qEnvironmentVariable("KELVO_WEBHOST");
  if (program.isEmpty()) program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kelvo-web"));
  const QFileInfo fi(program);
  if (!fi.isFile() || !fi.isExecutable()) {
    if (why) *why = QStringLiteral("%1: no web engine helper there").arg(program);
    return nullptr;
  }
  // Chromium will not run as root with its sandbox, and ends its process
  // when asked to: the helper is not started then, and the gift pictures
  // keep their flat forms. (Tests and CI, which run as root, turn the
  // sandbox off.)
  if (geteuid() == 0 && qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") != u"1") {
    if (why) *why = QStringLiteral("the web engine will not run here (as root it needs its sandbox turned off)");
    return nullptr;
  }
  return std::make_unique<HostedPage>(HostLink::get(program, running), o);
}

}  // namespace

std::unique_ptr<WebView> WebView::real(const WebPageOptions& o, QString* why) {
  std::weak_ptr<HostLink> own;
  return makeReal(o, why, own);
}

WebViewFactory WebView::realFactory() {
  auto running = std::make_shared<std::weak_ptr<HostLink>>();
  return [running](const WebPageOptions& o) { return makeReal(o, nullptr, *running); };
}

}  // namespace platform
