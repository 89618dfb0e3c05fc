#pragma once
// Fault switches and the request log of the stand-in service: what lets a
// test make the service misbehave the way a real one sometimes does (a host
// that is down, a 5xx, a 429, a session that stops being valid, a slow or
// cut-off answer) and then check what the app asked for.
#include <QJsonObject>
#include <QString>

namespace standin {

// One fault rule. A request that matches every filter given (path, method,
// port) is hit by it; each hit uses up one of `times`. What a hit does:
// `drop` closes the connection without an answer; otherwise `status` (when
// not 0) answers that status instead of serving the request; `truncate` cuts
// the body of the answer short so it is no longer valid JSON; `delayMs`
// holds the answer back; `lose` serves the request and then closes the
// connection instead of answering (the answer lost on its way back);
// `serve` with a status serves the request before answering that status;
// `patch` serves it and sets the given keys of its JSON answer (a null kept
// as null: a record the app must not take for data).
// `grow` serves it and makes every list of its JSON answer that long (a
// server gone wrong, or a hostile one: see grownAnswer).
// Several rules may hit one request: a drop wins, the first status is
// used, delays add up.
struct Fault {
  QString path;          // regular expression searched in the path (no query); empty: every path
  QString method;        // "GET" or "POST"; empty: both
  quint16 port = 0;      // only requests that came in on this port; 0: any
  int status = 0;        // answer this status instead (0: serve as usual)
  QString error;         // "error" text of that answer; a default one when empty
  bool html = false;     // that answer is an HTML page instead of JSON
  bool truncate = false; // cut the answer's body short
  int delayMs = 0;       // hold the answer back this long
  bool drop = false;     // close the connection without answering
  bool lose = false;     // serve the request, then close the connection without the answer
  bool serve = false;    // with `status`: serve the request first, then answer that status instead
                         // (a gateway that passed the request on and failed on the way back)
  QJsonObject patch;     // these keys set in the JSON object answered (values as given, nulls included)
  int grow = 0;          // serve, with every list of the answer this long (0: as served)
  int times = -1;        // hits left; -1: until cleared

  QJsonObject toJson() const;
  // From an admin request body; a bad field sets *error and gives a rule that hits nothing.
  static Fault fromJson(const QJsonObject& o, QString* error);
};

// A JSON answer with every list in it made `n` items long by repeating its
// items: the lists reached from the top through objects only (the lists
// inside a list's items stay as they are, or an answer would grow n times
// over with every level). A repeated item is a copy whose ids are made its
// own: the strings of its `id`, `pub`, `key` and `cvt` take "_<copy>" after
// them and a numeric `id` is moved up by a large step per copy; repeated
// strings take the same ending. A list of numbers (a waveform, a colour)
// and an empty list stay. Bytes that are not a JSON object come back as
// they are.
QByteArray grownAnswer(const QByteArray& body, int n);

// One request as the service saw it (admin paths are not logged).
struct Logged {
  qint64 n = 0;          // running number, from 1
  quint16 port = 0;      // the port it came in on (0: run in-process)
  QString method;
  QString path;          // with the query, as sent
  int status = 0;        // the status answered; 0 when the connection was dropped
  QString fault;         // what a fault rule did to it ("status", "drop", "truncate", "delay", "patch"), comma separated

  QJsonObject toJson() const;
};

// What an action of another person or an admin request came to.
struct Outcome {
  QString error;  // empty on success
  qint64 id = 0;  // the message made, when one was
  bool ok() const { return error.isEmpty(); }
  static Outcome fail(QString why) { return {std::move(why), 0}; }
};

}  // namespace standin
