#pragma once
// Conversation keys and the records of the chat list: direct chats, groups,
// and the first-contact card of a direct chat.
#include <QChar>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include "core/Json.h"
#include "core/ModelsPeople.h"

namespace core {

// The key of a conversation: kind letter ('g' the general chat, 'd' a direct
// chat, 'p' a group) and id (partner's key, group id, empty for 'g').
struct Conv {
  QChar t = u'g';
  QString id;

  static Conv general() { return Conv{u'g', {}}; }
  static Conv dm(QString pub) { return Conv{u'd', std::move(pub)}; }
  static Conv grp(QString id) { return Conv{u'p', std::move(id)}; }

  bool isGeneral() const { return t == u'g'; }
  // The conversation's server path; the id is percent-encoded. Empty when
  // the id names no conversation (empty or only dots).
  QString base() const;
  // "g:", "d:" + key, "p:" + group id: the chat key of pins and mutes and
  // the key of the per-conversation states.
  QString key() const;

  friend bool operator==(const Conv& a, const Conv& b) { return a.t == b.t && a.id == b.id; }
  friend bool operator!=(const Conv& a, const Conv& b) { return !(a == b); }
  friend bool operator<(const Conv& a, const Conv& b) {
    if (a.t != b.t) return a.t < b.t;
    return a.id < b.id;
  }
};

size_t qHash(const Conv& c, size_t seed = 0) noexcept;

// A direct chat of the chat list.
struct DmThread {
  Peer peer;  // an empty partner when "peer" is missing or not a record
  qint64 ts = 0;
  QString last;
  QString kind;
  qint64 unread = 0;
  bool mine = false;

  static DmThread parse(const Rec& r);
  // The chat as its row can show it, or nothing when the record lacks what
  // the row is drawn by: a partner with a key, texts and times of their kind.
  static std::optional<DmThread> read(const Rec& r);
  friend bool operator==(const DmThread&, const DmThread&) = default;
};

// A group of the chat list.
struct Grp {
  QString id;
  QString name;
  qint64 count = 0;
  QString last;
  QString kind;
  qint64 ts = 0;
  qint64 unread = 0;

  static Grp parse(const Rec& r);
  // The group as its row can show it, or nothing without an id that is a
  // text or with a field of the wrong kind.
  static std::optional<Grp> read(const Rec& r);
  friend bool operator==(const Grp&, const Grp&) = default;
};

// First-contact information about a direct chat's partner.
// The rows of a chat list document ("/api/mod/dm", "/api/mod/grp"), the
// records that cannot be shown left out; nothing when the document has no
// list of items (a missing list, or one given as a text or null, is no
// empty list: the chats shown stay as they were).
std::optional<QList<DmThread>> readThreads(const Rec& doc);
std::optional<QList<Grp>> readGroups(const Rec& doc);

struct Intro {
  bool official = false;
  bool blocked = false;
  qint64 reg = 0;  // partner's registration time, Unix seconds
  QString country;
  qint64 groups = 0;  // groups in common

  static Intro parse(const Rec& r);
  // Absent when the reply carries no "intro" record.
  static std::optional<Intro> parse(const std::optional<Rec>& r);
  friend bool operator==(const Intro&, const Intro&) = default;
};

}  // namespace core

template <>
struct std::hash<core::Conv> {
  size_t operator()(const core::Conv& c) const noexcept { return core::qHash(c, 0); }
};
