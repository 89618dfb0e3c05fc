#pragma once
// The two sound set-ups a test of real sound runs in (see main.cpp): no
// sound server at all, or the tests' own one, named in KELVO_TEST_SOUND.
#include <QAudioDevice>
#include <QMediaDevices>
#include <gtest/gtest.h>

namespace testsupport {

// Whether this run was given the tests' sound server.
inline bool soundPromised() { return qEnvironmentVariableIsSet("KELVO_TEST_SOUND"); }

// A run given the server finds its output and its microphone there: a
// server that is not reached must not pass for a machine without sound.
inline ::testing::AssertionResult soundAsPromised() {
  if (!soundPromised()) return ::testing::AssertionSuccess();
  if (QMediaDevices::audioOutputs().isEmpty() || QMediaDevices::audioInputs().isEmpty())
    return ::testing::AssertionFailure() << "no output or input device from the tests' sound server at "
                                         << qgetenv("KELVO_TEST_SOUND").toStdString();
  return ::testing::AssertionSuccess();
}

}  // namespace testsupport
