#include "gifts/Install.h"

#include <QDir>
#include <QStandardPaths>

#include "gifts/Detail.h"
#include "gifts/Pictures.h"
#include "shell/Registry.h"

namespace gifts {

void install(shell::Registry& r, core::Net& net) {
  auto g = std::make_shared<Gifts>(
      GiftStore::Options{.fetch = GiftStore::serviceFetch(net)},
      QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("gift-snaps")));
  // The catalogue is read before the first gift picture draws (a cached or
  // shipped file, no network). Once the first frame (the chat list) is on
  // screen the service is asked whether a newer pack exists, once per start
  // whether or not the web engine ever runs (an unchanged pack is answered
  // "same" and changes nothing). The snapshots of earlier runs are listed
  // then too (until then the listing would only compete with the frame) and
  // each is decoded when a picture first shows it. A picture missing one
  // waits Gifts::kStartDelayMs before it starts the page, long enough for
  // the listing to come in.
  g->store.load();
  r.afterFirstFrame.push_back([g] {
    g->openDisk();
    g->store.sync();
  });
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
  s.giftPictures.tile = [g](const core::Rec& gift, double size) {
    return ui::View(GiftUnique{.g = g, .gift = gift, .size = size, .big = false, .showNo = false});
  };
  s.giftPictures.color = [g](const QString& gid) { return g->store.color(gid); };
  s.wornArt = [g](const core::Worn& worn, double size) { return ui::View(WornArt{g, worn, size}); };
  s.giftSnapHost = [g] { return ui::View(GiftSnapHost{g}); };
  // The detail of a gift someone holds. A market lot (it carries "lot")
  // offers no giving of the same; any other gift does.
  s.giftDetail = [g](const core::Rec& gift, bool own, std::function<void()> onClose, std::function<void()> onChanged) {
    return ui::View(GiftDetail{.g = g,
                               .own = own,
                               .canGive = !gift.has(u"lot"),
                               .onClose = std::move(onClose),
                               .onChanged = std::move(onChanged),
                               .gift = gift});
  };
  s.giftById = [g](qint64 id, std::function<void()> onClose, std::function<void()> onGone) {
    return ui::View(GiftOpen{.g = g, .id = id, .onClose = std::move(onClose), .onGone = std::move(onGone)});
  };
  r.profile.wornBackdrop = [g](const std::optional<core::Worn>& worn, bool topFade) {
    return ui::View(WornBackdrop{g, worn, topFade});
  };
  installShop(r, g);
}

}  // namespace gifts
