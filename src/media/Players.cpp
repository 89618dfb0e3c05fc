#include "media/Players.h"

#include "ui/State.h"

namespace media {

Players* players(const ui::Env& env) { return env.object<Players>(); }
Players* players(const ui::CtxBase& c) { return players(c.env()); }

}  // namespace media
