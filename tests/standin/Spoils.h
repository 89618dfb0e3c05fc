#pragma once
// How the tables of changes sent once spoil a change's answer: lost after the
// service acted, cut short, a gateway's 502 after the service acted, or
// refused with a 503 by every host for as long as the user tries (never
// served).
#include <QString>

#include "standin/Faults.h"

namespace standin::testing {

enum class Spoil { Lost, CutShort, Gateway502, Refused };

inline const char* nameOf(Spoil s) {
  switch (s) {
    case Spoil::Lost: return "Lost";
    case Spoil::CutShort: return "CutShort";
    case Spoil::Gateway502: return "Gateway502";
    case Spoil::Refused: return "Refused";
  }
  return "?";
}

// The rule that spoils the POSTs whose path matches `path` that way: the
// next one, or every one while the service refuses.
inline Fault spoilt(const QString& path, Spoil s) {
  Fault f{.path = path, .method = "POST", .times = s == Spoil::Refused ? -1 : 1};
  if (s == Spoil::Lost) f.lose = true;
  if (s == Spoil::CutShort) f.truncate = true;
  if (s == Spoil::Gateway502) f.status = 502, f.html = true, f.serve = true;
  if (s == Spoil::Refused) f.status = 503;
  return f;
}

}  // namespace standin::testing
