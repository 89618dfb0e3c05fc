#pragma once
// A gift someone holds as a list of their gifts tells it: what its tile
// shows, with the whole record kept for the detail it opens and for an
// upgraded gift's picture.
#include <QList>
#include <QString>

#include "core/Json.h"

namespace gifts {

struct HeldGift {
  core::Rec rec;  // the record as told
  qint64 id = 0;
  QString gid;
  bool upgraded = false;  // unique, with a number and a backdrop
  bool hidden = false, worn = false, canUp = false, limited = false;
  qint64 sale = 0;  // the asking price on the market; below 1: not for sale
  // The giver as told; absent when it is not (an anonymous gift).
  bool hasFrom = false;
  QString fromPub, fromAvatar, fromNick;

  // Missing or mistyped fields read as empty, zero or false.
  static HeldGift parse(const core::Rec& r);
  // Whether a record can be shown as a held gift: its id, its gift's id,
  // prices and counts that are numbers where it names them, and a giver
  // that is a record when it names one (an anonymous gift names none).
  static bool readable(const core::Rec& r);
};

// A person's list of gifts: the records and how many they hold in all.
struct HeldList {
  QList<HeldGift> items;
  qint64 count = 0;

  static HeldList parse(const core::Rec& r);
  // The list as it can be shown: none without its list or its count; a
  // gift that cannot be shown is left out.
  static std::optional<HeldList> read(const core::Rec& r);
};

}  // namespace gifts
