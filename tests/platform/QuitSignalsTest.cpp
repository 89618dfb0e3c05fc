// The usual signals that ask a program to end: the app ends as its own quit
// does, and its temporary folder goes with it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

namespace {

// The name becomes the last part of the test's name, so a failure tells which signal it was.
struct Case {
  int sig;
  const char* name;
};

class QuitSignals : public ::testing::TestWithParam<Case> {};

TEST_P(QuitSignals, EndTheAppAsItsQuitDoesLeavingNoTemporaryFolder) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  QProcess app;
  auto env = QProcessEnvironment::systemEnvironment();
  // The child makes its temporary folder under tmp, so the last check can see whatever it left
  // there. The offscreen platform lets it run without a display.
  env.insert(QStringLiteral("TMPDIR"), tmp.path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  app.setProcessEnvironment(env);
  app.start(QStringLiteral(KELVO_QUIT_CHILD), {});
  ASSERT_TRUE(app.waitForStarted(10'000));
  ASSERT_TRUE(app.waitForReadyRead(10'000)) << "it never said where its folder is";
  // The child's first line of output is the path of its folder, and it must hold something before
  // the signal is sent.
  const QString dir = QString::fromLocal8Bit(app.readLine()).trimmed();
  ASSERT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
  ASSERT_FALSE(QDir(dir).isEmpty()) << "the file it made is not there";

  ASSERT_EQ(::kill(pid_t(app.processId()), GetParam().sig), 0);
  ASSERT_TRUE(app.waitForFinished(10'000)) << "it did not end";
  // Left to its default action, each of these signals would kill the process and Qt would report
  // CrashExit. NormalExit with code 0 means the app caught it and returned.
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "ended by the signal itself, nothing cleaned up";
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_FALSE(QFileInfo::exists(dir)) << "the temporary folder was left behind";
  EXPECT_TRUE(QDir(tmp.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(TermIntHup, QuitSignals,
                         ::testing::Values(Case{SIGTERM, "Term"}, Case{SIGINT, "Int"}, Case{SIGHUP, "Hup"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
