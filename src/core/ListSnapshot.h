#pragma once
// The signed-in account's last chat list, kept on disk so that the next start
// shows it at once while the boot asks the service for the fresh one.
//
// One JSON file: a version, a digest of the session token it belongs to (so a
// different account or a new sign-in never sees it), and the last answers of
// the account, direct-chat and group-list requests as the service sent them.
// Writes go to a temporary file that replaces the old one (a crash leaves the
// old file or the new one, never half of one), on a thread of their own, in
// order; a file that is missing, damaged, of another version or of another
// session reads as nothing.
#include <QString>
#include <QThreadPool>
#include <optional>

#include "core/Json.h"

namespace core {

class ListSnapshot {
 public:
  struct Data {
    Rec me, dm, grp;
  };

  explicit ListSnapshot(QString path);
  ~ListSnapshot();  // waits for the writes still queued

  std::optional<Data> read(const QString& token) const;
  // The list kept by the session that signed in last, before the keychain has
  // told which session is stored: shown at once, and taken back unless
  // keptBy(token) then holds for the stored token.
  struct Kept {
    Data data;
    QString session;  // digest of the token it belongs to
    bool keptBy(const QString& token) const;
  };
  std::optional<Kept> readLast() const;
  void write(const QString& token, Data d);
  void remove();
  // Waits until every queued write and removal has reached the disk (tests).
  void settle();

  const QString& path() const { return path_; }

  static constexpr int kVersion = 1;

 private:
  QString path_;
  mutable QThreadPool io_;
};

}  // namespace core
