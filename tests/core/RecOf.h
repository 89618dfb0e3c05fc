#pragma once
// Test helper: a record from JSON text written in the test.
#include <gtest/gtest.h>

#include <QByteArray>

#include "core/Json.h"

inline core::Rec recOf(const char* json) {
  auto r = core::parseRec(QByteArray(json));
  EXPECT_TRUE(r.has_value()) << "not a JSON object: " << json;
  return r.value_or(core::Rec());
}
