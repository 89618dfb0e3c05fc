#pragma once
// A player on the virtual clock with a fake output and a fake desktop
// now-playing service, against the scripted server of the view-model tests.
#include <QJsonArray>

#include "async/Bus.h"
#include "core/VmFixture.h"
#include "music/FakeMusicOut.h"
#include "music/MusicPlayer.h"

namespace musictest {

inline QJsonObject trackJson(const QString& id, int dur = 180, int cv = 0) {
  return QJsonObject{{"id", id}, {"title", "T " + id}, {"artist", "A"}, {"dur", dur}, {"cv", cv}};
}
inline music::MTrack track(const QString& id, int dur = 180, int cv = 0) { return music::MTrack(trackJson(id, dur, cv)); }
inline QList<music::MTrack> tracks(int n, int dur = 180, const QString& prefix = "t") {
  QList<music::MTrack> out;
  for (int i = 0; i < n; ++i) out << track(prefix + QString::number(i), dur);
  return out;
}

class PlayerFixture : public vmtest::VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    signedIn();
    auto o = std::make_unique<FakeMusicOut>();
    auto n = std::make_unique<FakeNowPlaying>();
    out = o.get();
    now = n.get();
    mp = std::make_unique<music::MusicPlayer>(net, bus, std::move(o), std::move(n));
    mp->setVm(vm.get());
    on("/api/mod/music/act", "{}");
    on("/api/mod/music/wave", R"({"items":[]})");
    changes = bus.on(music::musicChanged, [this](const QVariant&) { ++changed; });
  }
  void TearDown() override {
    mp.reset();
    VmFixture::TearDown();
  }

  // Plays for ms of virtual time (the clock ticks on the way).
  void playFor(qint64 ms) { settle(ms); }
  // Puts the current track at `secs`, as if it had played there, and lets
  // the clock see it; the output stays paused so time stands still.
  void at(double secs) {
    out->pause();
    out->seek(secs, nullptr);
    mp->tick(secs);
    settle();
  }

  // The reports sent so far, as "act:id".
  QStringList reports() const {
    QStringList out;
    for (const auto& r : fake->requests())
      if (r.url.path() == "/api/mod/music/act") {
        const QJsonObject b = QJsonDocument::fromJson(r.body).object();
        out << b["act"].toString() + ":" + b["id"].toString();
      }
    return out;
  }

  using MusicPlayer = music::MusicPlayer;
  FakeMusicOut* out = nullptr;
  FakeNowPlaying* now = nullptr;
  // Where the player tells that the library changed.
  async::Bus bus;
  std::unique_ptr<music::MusicPlayer> mp;
  int changed = 0;
  async::Subscription changes;
};

}  // namespace musictest
