// Without libpulse's headers: the players go by Qt Multimedia's devices alone.
#include "Server.h"

namespace qtmedia {

bool soundServerReady() { return true; }

}  // namespace qtmedia
