#pragma once
// A sound server of a test's own (the shared one serves other cases at the
// same time), to stop and start again under what plays. Made in SetUp:
// clients of this process reach it from then on (PULSE_SERVER).
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>

#include "support/Loop.h"

namespace soundtest {

// pactl against the server at `address` (the one this process was given
// when empty); none when it fails.
inline std::optional<QString> pactl(const QString& address, const QStringList& args) {
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));  // the output is matched in English
  if (!address.isEmpty()) env.insert(QStringLiteral("PULSE_SERVER"), address);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("pactl"), args);
  if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The blocks pactl lists for this process's playback streams on that
// server, each from its index on; none when pactl cannot tell.
inline std::optional<QStringList> ourStreamBlocks(const QString& address = {}) {
  const auto out = pactl(address, {QStringLiteral("list"), QStringLiteral("sink-inputs")});
  if (!out) return std::nullopt;
  // One block per stream; each names the process that made it.
  const QString ours = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
  QStringList blocks = out->split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts);
  blocks.removeIf([&](const QString& b) { return !b.contains(ours); });
  return blocks;
}

// This process's playback streams on that server (-1: pactl cannot tell).
inline int ourStreams(const QString& address = {}) {
  const auto blocks = ourStreamBlocks(address);
  return blocks ? int(blocks->size()) : -1;
}

// The server's index of each of them: a stream made again has a new one.
inline QStringList ourStreamIds(const QString& address = {}) {
  QStringList ids;
  for (const QString& b : ourStreamBlocks(address).value_or(QStringList{})) ids << b.section(u'\n', 0, 0).trimmed();
  return ids;
}

// What the desktop's sound settings call each of them.
inline QStringList ourStreamNames(const QString& address = {}) {
  QStringList names;
  static const QRegularExpression name(QStringLiteral("media\\.name = \"([^\"]*)\""));
  for (const QString& b : ourStreamBlocks(address).value_or(QStringList{}))
    if (const auto m = name.match(b); m.hasMatch()) names << m.captured(1);
  return names;
}

class OwnServer {
 public:
  bool start() {
    if (!dir.isValid() || !run("start")) return false;
    before_ = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir.path()) + "/pulse/native");
    return true;
  }
  bool restart() { return run("start"); }
  // Stops it and waits until it is gone.
  bool stop() {
    return run("stop") && testsupport::waitFor([&] { return !QFile::exists(dir.path() + "/pulse/pid"); }, 10'000);
  }
  // Stops it; later cases of this process reach the server they were given.
  ~OwnServer() {
    run("stop");
    if (before_) qputenv("PULSE_SERVER", *before_);
  }

  // pactl against this server; none when it fails.
  std::optional<QString> pactl(const QStringList& args) const { return soundtest::pactl(address(), args); }
  // This process's playback streams on it (-1: pactl cannot tell).
  int ourStreams() const { return soundtest::ourStreams(address()); }
  QStringList ourStreamNames() const { return soundtest::ourStreamNames(address()); }

 private:
  QString address() const { return QStringLiteral("unix:") + dir.path() + QStringLiteral("/pulse/native"); }
  bool run(const char* what) const {
    QProcess p;
    p.start(QStringLiteral(KELVO_SOURCE_DIR "/tests/support/sound-server"), {QString::fromLatin1(what), dir.path()});
    return p.waitForFinished(20'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  QTemporaryDir dir{QStringLiteral("/tmp/kelvo-sound-XXXXXX")};  // short: a socket path has a limit
  std::optional<QByteArray> before_;
};

}  // namespace soundtest
