#include "gifts/Install.h"

#include <QDir>
#include <QStandardPaths>

#include "gifts/Pictures.h"
#include "shell/Registry.h"

namespace gifts {

void install(shell::Registry& r) {
  auto g = std::make_shared<Gifts>(
      GiftStore::Options{},
      QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("gift-snaps")));
  // The catalogue is read before the first gift picture draws (a cached or
  // shipped file, no network); the hidden renderer page refreshes it. The
  // snapshots of earlier runs are read on the pool meanwhile.
  g->store.load();
  g->openDisk();
  install(r, std::move(g));
}

void install(shell::Registry& r, std::shared_ptr<Gifts> g) {
  auto& s = r.screens;
  s.giftPictures.art = [g](const QString& gid, double size) {
    return ui::View(GiftArt{.g = g, .gid = gid, .size = size, .filter = QStringLiteral("none")});
  };
  s.giftPictures.unique = [g](const core::Rec& gift, double size) {
    return ui::View(GiftUnique{.g = g, .gift = gift, .size = size, .big = true, .showNo = true});
  };
  s.giftPictures.color = [g](const QString& gid) { return g->store.color(gid); };
  s.wornArt = [g](const core::Worn& worn, double size) { return ui::View(WornIcon{g, worn, size}); };
  s.giftSnapHost = [g] { return ui::View(GiftSnapHost{g}); };
  r.profile.wornBackdrop = [g](const std::optional<core::Worn>& worn, bool topFade) {
    return ui::View(WornBackdrop{g, worn, topFade});
  };
}

}  // namespace gifts
