#pragma once
// The music views mounted the way the app mounts them: the tab shell's
// registry with the music entries, a player on a fake output, the home
// store, the equaliser and the volume, against a scripted server.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include "music/FakeMusicOut.h"
#include "music/Install.h"
#include "music/MEqualizer.h"
#include "music/MVolume.h"
#include "music/MusicPlayer.h"
#include "music/MusicStore.h"
#include "shell/ShellFixture.h"

namespace musictest {

class ViewsTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    signedIn();
    fake->onRequest([this](const core::HttpRequest& r) {
      const QString p = r.url.path();
      if (p == "/api/mod/music/home") return home.isEmpty() ? core::HttpResponse::answer(500, "{}") : core::HttpResponse::answer(200, home);
      return core::HttpResponse::answer(200, R"({"items":[]})");
    });
    auto o = std::make_unique<FakeMusicOut>();
    out = o.get();
    mp = std::make_unique<music::MusicPlayer>(net, bus, std::move(o));
    vol = std::make_unique<music::MVolume>(nullptr, [this](float v) { ownVolume = v; });
    music::install(registry);
    QDir().mkpath(kShots);
  }
  void TearDown() override {
    h.reset();
    vol.reset();
    mp.reset();
    ShellTest::TearDown();
  }
  ui::Harness& mountAt(ui::View v, double scale = 2, ui::Size size = {390, 844}) {
    mountWith(std::move(v), options(scale, size));
    h->settle();
    return *h;
  }
  // The window the views are mounted in: its size, scale and safe area, and
  // the environment with the music objects.
  ui::Harness::Options options(double scale = 2, ui::Size size = {390, 844}) {
    ui::Harness::Options o = testsupport::phone({.size = size, .scale = scale});
    o.env.setObject<core::AppVm>(vm.get());
    o.env.setObject<music::MusicPlayer>(mp.get());
    o.env.setObject<async::Bus>(&bus);
    o.env.setObject<music::MusicStore>(&st);
    o.env.setObject<music::MEqualizer>(&eq);
    o.env.setObject<music::MVolume>(vol.get());
    registry.putInto(o.env);
    return o;
  }
  static QJsonObject trackJson(const QString& id, const QString& title, int dur = 200) {
    return QJsonObject{{"id", id}, {"title", title}, {"artist", "Артист " + id}, {"dur", dur}, {"key", "k" + id}};
  }
  static QJsonArray trackList(const QString& prefix, int n) {
    QJsonArray a;
    for (int i = 0; i < n; ++i) a.append(trackJson(prefix + QString::number(i), "Песня " + prefix + QString::number(i)));
    return a;
  }
  void setHome(const QJsonObject& o) { home = QJsonDocument(o).toJson(QJsonDocument::Compact); }
  QString png(const QString& name) { return kShots + "/" + name + ".png"; }

  static inline const QString kShots = QStringLiteral(KELVO_TEST_OUT) + QStringLiteral("/music");
  QByteArray home = R"({"wave":[{"id":"w1","title":"Прибой","artist":"Волна и ветер","dur":40},
                                 {"id":"w2","title":"Бриз","artist":"Волна и ветер","dur":40}]})";
  FakeMusicOut* out = nullptr;
  std::unique_ptr<music::MusicPlayer> mp;
  music::MusicStore st;
  music::MEqualizer eq{settings};
  std::unique_ptr<music::MVolume> vol;
  float ownVolume = 1;
};

}  // namespace musictest
