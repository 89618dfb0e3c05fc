#include "media/CirclePlayer.h"

#include "core/Net.h"
#include "media/VideoPicture.h"
#include "media/Players.h"
#include "shell/Client.h"
#include "shell/Registry.h"

namespace media {

using namespace ui;

namespace {

// The playback fraction, capped at 1; nothing while the length is unknown.
std::optional<double> fraction(const platform::VideoPlayer& p) {
  if (p.duration() <= 0) return std::nullopt;
  return std::min(1.0, double(p.position()) / double(p.duration()));
}

// Gaining the sound starts again from the beginning, unmuted, and stops a
// playing voice note; losing it mutes the player where it is.
void applySound(Ctx<CirclePlayer::State> c, bool on) {
  auto p = c->player;
  if (!p || c->snd == on) return;
  c.set(&CirclePlayer::State::snd, on);
  if (on) {
    if (Players* ps = players(c)) ps->voice.stop();
    p->seek(0);
    p->setMuted(false);
    p->play();
  } else {
    p->setMuted(true);
  }
}

}  // namespace

View CirclePlayer::body(Ctx<State>& c) const {
  // The latest progress closure, for the player's reports.
  auto progress = std::make_shared<std::function<void(double)>>(onProgress);
  c.onAppear([c, path = path, progress, sound = sound, net = shell::net(c)] {
    auto req = net ? net->authedRequest(path) : std::nullopt;
    if (!req) return;  // the poster stays
    std::shared_ptr<platform::VideoPlayer> p = shell::registry(c).services.videoPlayer();
    platform::VideoPlayer* raw = p.get();
    watchPlayer(*raw, [c, raw, progress](bool frame) {
      if (!c.alive() || c->player.get() != raw) return;
      if (frame) c.set(&State::serial, raw->frameSerial());
      if (auto f = fraction(*raw); f && *progress) (*progress)(*f);
    });
    p->setMuted(true);
    p->setLooping(true);
    p->open(req->request());
    p->play();
    c.set(&State::player, p);
    applySound(c, sound);
  });
  c.onDisappear([c] { releasePlayer(c->player); });
  // Acts only on a change of the sound, once the player exists.
  c.onChange<bool>(sound, [c](const bool&, const bool& on) { applySound(c, on); });
  if (!c->player) return EmptyView();
  return VideoPicture{c->player, c->serial, true, true};
}

}  // namespace media
