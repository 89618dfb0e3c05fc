#pragma once
// The account's privacy choices, abuse reports and bug reports: what the
// settings screens send (ApiSafety.cpp). Blocking itself lives on the
// person (Person::blocked); a blocked person's messages are left out of the
// blocker's polls.
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace standin {

class State;
struct Req;
struct Reply;

struct SafetyWorld {
  struct Privacy {
    QString seen = "all", write = "all", pf = "all", stories = "0";
  };
  struct Report {
    QString from, pub, why, text;
    qint64 at = 0;
  };
  struct Bug {
    QString from, text;
    QJsonObject ctx;
    qint64 at = 0;
  };
  QHash<QString, Privacy> privacy;  // by account; absent: the defaults
  QList<Report> reports;            // oldest first
  QList<Bug> bugs;                  // oldest first
};

// "/api/mod/privacy", "/api/mod/report" and "/api/mod/bug"; nothing for
// other paths.
std::optional<Reply> safetyRoute(State& s, Req& r);

}  // namespace standin
