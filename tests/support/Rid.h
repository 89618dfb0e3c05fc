#pragma once
// Bodies of requests that are sent once carry a request id ("rid") made for
// them; tests that compare such a body check the id is there and compare the
// rest.
#include <QJsonObject>
#include <gtest/gtest.h>

namespace testsupport {

inline QJsonObject withoutRid(QJsonObject body) {
  EXPECT_FALSE(body.take(QStringLiteral("rid")).toString().isEmpty()) << "the request carries its request id";
  return body;
}

}  // namespace testsupport
