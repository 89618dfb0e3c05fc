/*
 * Builds the shared players, ties idle page release to voice playback, and finds them through an
 * environment.
 */
#include "media/Players.h"

#include <QCoreApplication>

#include "media/LibraryPages.h"
#include "ui/State.h"

namespace media {

Players::Players(core::Net& net) : voice(net) {
  if (!QCoreApplication::instance()) return;
  idle_ = std::make_unique<QObject>();
  // Declared after voice, idle_ is destroyed first, so its timer cannot query a dead voice.
  dropMediaPagesWhenIdle(idle_.get(), [this] { return !voice.playingId().isEmpty(); });
}

Players::~Players() = default;

Players* players(const ui::Env& env) { return env.object<Players>(); }
Players* players(const ui::CtxBase& c) { return players(c.env()); }

}  // namespace media
