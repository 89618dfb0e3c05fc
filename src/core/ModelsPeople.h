#pragma once
// People as the server sends them: the own account, another person's
// profile, a direct chat's partner, people list entries, group details, and
// the collectibles (anonymous number, usernames) they carry. Every parser
// accepts any record and falls back to neutral values.
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "core/Json.h"
#include "core/ModelsMsg.h"

namespace core {

// An anonymous number. Absent unless its record is there with a non-empty "num".
struct AnonNum {
  QString num;
  QString fmt;
  QString tier = QStringLiteral("common");
  QString kind;
  double pct = 0;
  qint64 ts = 0;
  qint64 price = 0;

  static std::optional<AnonNum> parse(const std::optional<Rec>& r);
  friend bool operator==(const AnonNum&, const AnonNum&) = default;
};

// A collectible username of a profile.
struct UnameRow {
  QString name;
  QString tier = QStringLiteral("common");
  qint64 ts = 0;
  qint64 price = 0;
  qint64 sale = 0;

  static UnameRow parse(const Rec& r);
  friend bool operator==(const UnameRow&, const UnameRow&) = default;
};

// An entry of the people list, of people search and of a group's bots.
struct Person {
  QString pub;
  QString name;  // "name", or "nick" when that is empty
  bool online = false;
  QString handle;
  QString avatar;
  bool bot = false;

  static Person parse(const Rec& r);
  // The entry as a list can show it, or nothing without a key that is a
  // text or with a name of another kind.
  static std::optional<Person> read(const Rec& r);
  friend bool operator==(const Person&, const Person&) = default;
};

// The partner of a direct chat.
struct Peer {
  QString pub;
  QString name;  // "name", or "nick" when that is empty
  QString avatar;
  bool online = false;
  std::optional<Fx> fx;
  std::optional<Role> role;
  std::optional<Worn> worn;
  QString handle;
  bool bot = false;
  qint64 seen = 0;  // last seen, Unix seconds; 0 when unknown
  QString seenf;    // coarse class: "recently", "week", "month", "long"
  QString vac;      // absence note, see vacText

  static Peer parse(const Rec& r);
  // Whether the record names someone: a key that is a non-empty text, and
  // names that are texts when sent.
  static bool readable(const Rec& r);
  friend bool operator==(const Peer&, const Peer&) = default;
};

struct GrpMember {
  QString pub;
  QString name;  // "name", or "nick" when that is empty
  bool owner = false;
  QString avatar;

  static GrpMember parse(const Rec& r);
  friend bool operator==(const GrpMember&, const GrpMember&) = default;
};

// A group's details. Absent only when its record is absent.
struct GrpInfo {
  QString id;
  QString name;
  bool owner = false;  // the own account owns the group ("is_owner")
  QList<GrpMember> members;
  QList<Person> bots;

  static GrpInfo parse(const Rec& r);
  static std::optional<GrpInfo> parse(const std::optional<Rec>& r);
  friend bool operator==(const GrpInfo&, const GrpInfo&) = default;
};

// The own account.
struct Me {
  QString pub;
  QString name;
  QString nick;
  QString handle;
  QString avatar;
  QString about;
  bool admin = false;
  bool shift = false;
  qint64 balance = 0;
  QString cur = QStringLiteral("ЦЮ");
  std::optional<Fx> fx;
  std::optional<Role> role;
  std::optional<Worn> worn;
  qint64 since = 0;
  qint64 rating = 0;
  std::optional<AnonNum> anon;
  bool hnft = false;
  bool lite = false;
  qint64 lvl = 0;
  bool cof = false;
  bool vorra = false;  // "features" → "vfeed"
  bool velto = false;  // "velto" → "on"

  static Me parse(const Rec& r);
  // The account as it can be shown, or nothing when the document lacks
  // what it is shown by: its key, a balance that is a number (a missing one
  // would pass for no money), names and the currency as texts when sent.
  static std::optional<Me> read(const Rec& r);
  // The own name to show: nick, else name, else "Я".
  QString display() const;
  friend bool operator==(const Me&, const Me&) = default;
};

// Another person's profile.
struct Profile {
  QString pub;
  QString nick;
  QString handle;
  QString avatar;
  QString about;
  bool online = false;
  qint64 shift = 0;  // a number here, unlike Me::shift
  std::optional<Fx> fx;
  std::optional<Role> role;
  std::optional<Worn> worn;
  qint64 rating = 0;
  bool ratingTeam = false;
  QString city;
  qint64 since = 0;
  std::optional<AnonNum> anon;
  bool hnft = false;
  QList<UnameRow> unames;
  bool bot = false;
  QString owner;
  QList<std::pair<QString, QString>> cmds;  // (command, description)
  std::optional<Rec> channel;
  qint64 lvl = 0;
  QString vac;

  static Profile parse(const Rec& r);
  // A profile whose key is not a text cannot be shown: whose it is (the
  // user's own or another's) decides what the sheet offers. Nor can one
  // whose names are of another kind (a number for a nick).
  static bool readable(const Rec& r);
};

// The absence note of a "vac" record: "в отпуске до <date>[ · <by>]", or
// empty without a record or with an empty date.
QString vacText(const std::optional<Rec>& vac);

// The presence line under a direct chat's title. Now is the process clock.
QString seenText(const std::optional<Peer>& peer);
QString seenText(const Peer& peer);

}  // namespace core
