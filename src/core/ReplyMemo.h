#pragma once
// Reading the replies to a request that is asked again and again (a list
// polled for its changes). Such a reply is mostly what it was the time
// before: the records in its lists whose bytes are as they were are taken
// from the last reply instead of being read again.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

#include "core/Json.h"

namespace core {

// What was read of the last reply: the records in the lists of its
// top-level object, by their bytes.
class ReplyMemo {
 public:
  // Records taken from the reply before in the last read.
  int lastReused() const { return reused_; }

 private:
  friend std::optional<Rec> parseRec(const QByteArray& bytes, ReplyMemo* memo);
  std::mutex mu_;  // a large reply is read on a pool thread
  QByteArray bytes_;  // the reply that the keys below point into
  QHash<QByteArrayView, Rec> records_;
  std::optional<Rec> unsorted_;  // the first reply, its records not yet found
  int reused_ = 0;
};

// The same record as parseRec(bytes), or none as it gives none; with a
// memo, the records of the top-level lists that are byte for byte as in the
// last list reply the memo read are taken from it. The memo then holds this
// reply's records; a reply without such lists, or unreadable, leaves it.
std::optional<Rec> parseRec(const QByteArray& bytes, ReplyMemo* memo);

// While one lives, the replies to requests for `path` (the query aside)
// are read with a memo: for a view that polls a list, or that shows only
// some records of a long one. A large reply so read has the records of its
// lists left as text until first asked (core/JsonLater.h). Each starts with
// an empty memo; the newest alive for a path is the one used.
class PolledPath {
 public:
  explicit PolledPath(QString path);
  ~PolledPath();
  PolledPath(const PolledPath&) = delete;
  PolledPath& operator=(const PolledPath&) = delete;
  const QString& path() const { return path_; }
  const std::shared_ptr<ReplyMemo>& memo() const { return memo_; }

 private:
  QString path_;
  std::shared_ptr<ReplyMemo> memo_;
};

// The memo for a request (its query aside), or none.
std::shared_ptr<ReplyMemo> replyMemoFor(QStringView request);

}  // namespace core
