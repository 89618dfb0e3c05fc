#pragma once
// The usual signals that ask a program to end (SIGTERM from the session or
// `kill`, SIGINT from Ctrl+C in a terminal, SIGHUP when the terminal goes)
// end the app as its own quit does: the event loop returns, and what runs at
// aboutToQuit and at exit runs (the temporary folder is removed, among
// others). The handler only writes the signal's number into a pipe; the main
// thread reads it and quits. A second such signal while that quit is under
// way ends the process the default way, so a stuck quit can still be ended.
class QCoreApplication;

namespace platform {
// Once, after the application object is made. A signal the app was started
// with ignored (SIGHUP under nohup) stays ignored.
void quitOnSignals(QCoreApplication* app);
}  // namespace platform
