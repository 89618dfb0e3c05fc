#pragma once
// A conversation message and its parts, plus the small person records shared
// with the account models (name effect, role tag, worn gift). Every parser
// accepts any record: wrong kinds and missing keys give neutral values.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "core/Json.h"

namespace core {

// Name effect: colours as hex texts (see colorHex), style, glow, icon.
struct Fx {
  QString c;
  QString c2;
  QString st;
  bool glow = false;
  QString ic;

  static Fx parse(const Rec& r);
  // Absent in, absent out; any record, even an empty one, gives an effect.
  static std::optional<Fx> parse(const std::optional<Rec>& r);
  friend bool operator==(const Fx&, const Fx&) = default;
};

// Role tag shown beside a name.
struct Role {
  QString t;
  QString label;
  QString short_;  // "short" (a keyword)
  bool verified = false;

  static Role parse(const Rec& r);
  static std::optional<Role> parse(const std::optional<Rec>& r);
  friend bool operator==(const Role&, const Role&) = default;
};

// The gift a person wears. Present only when the "worn" record itself holds a
// record under "u"; raw is the whole "worn" record for the gift views.
struct Worn {
  QString gid;
  QString name;
  Rec raw;

  static std::optional<Worn> parse(const std::optional<Rec>& worn);
  friend bool operator==(const Worn& a, const Worn& b) {
    return a.gid == b.gid && a.name == b.name && a.raw == b.raw;
  }
};

// A quoted message (also the pinned message of the general chat).
struct Reply {
  qint64 id = 0;
  QString by;
  QString text;

  static Reply parse(const Rec& r);
  friend bool operator==(const Reply&, const Reply&) = default;
};

// An attachment: id, type, size in pixels, thumbnail flag, seconds.
struct Att {
  QString id;
  QString t;
  qint64 w = 0;
  qint64 h = 0;
  bool th = false;
  qint64 dur = 0;

  static Att parse(const Rec& r);
  friend bool operator==(const Att&, const Att&) = default;
};

struct LinkPrev {
  QString url;
  QString title;
  QString site;
  QString desc;

  static LinkPrev parse(const Rec& r);
  friend bool operator==(const LinkPrev&, const LinkPrev&) = default;
};

// A text entity: type, UTF-16 offset and length, link.
struct Ent {
  QString t;
  qint64 o = 0;
  qint64 l = 0;
  QString u;

  static Ent parse(const Rec& r);
  friend bool operator==(const Ent&, const Ent&) = default;
};

// An inline keyboard button: title, callback data, link.
struct KbBtn {
  QString t;
  QString d;
  QString u;

  static KbBtn parse(const Rec& r);
  friend bool operator==(const KbBtn&, const KbBtn&) = default;
};

// A bot's reply keyboard. Unlike the inline keyboard, empty rows are kept.
struct Rk {
  QList<QStringList> rows;
  bool once = false;
  bool rm = false;
  QString ph;

  static Rk parse(const Rec& r);
  friend bool operator==(const Rk&, const Rk&) = default;
};

// One reaction: count and whether the own account reacted.
struct Rx {
  qint64 n = 0;
  bool me = false;

  static Rx parse(const Rec& r);
  friend bool operator==(const Rx&, const Rx&) = default;
};

struct Msg {
  qint64 id = 0;
  qint64 ts = 0;
  QString kind = QStringLiteral("text");
  QString by;
  QString apub;
  QString avatar;
  std::optional<Role> role;
  std::optional<Fx> fx;
  bool mine = false;
  bool tome = false;
  QString text;
  QString sticker;
  QString stkId;
  std::optional<Reply> rep;
  QString fwdBy;
  bool edited = false;
  // Reactions by key, in code point order of the keys.
  QList<std::pair<QString, Rx>> rx;
  std::optional<Att> att;
  std::optional<LinkPrev> link;
  QString cardPub;
  QString cardInfo;
  // Inline keyboard rows; never holds an empty row.
  QList<QList<KbBtn>> kb;
  QList<Ent> ents;
  std::optional<Rk> rk;
  bool bot = false;
  Rec raw;
  // Canonical UTF-8 JSON of raw: equal content gives an equal key whatever
  // the order of the keys. Compared to tell whether a held message changed.
  QByteArray rawKey;

  static Msg parse(const Rec& r);
  // Whether the record can be drawn as a message: its time a number and
  // the texts it is drawn by texts, when sent (a row of "12345" on the
  // first day of 1970 is a record gone wrong, not a message). Its id is
  // the conversation's to check.
  static bool readable(const Rec& r);
};

// Code point order of two texts (UTF-16 order differs for characters above
// U+FFFF against U+E000..U+FFFF).
bool codePointLess(QStringView a, QStringView b);

}  // namespace core
