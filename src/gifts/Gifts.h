#pragma once
// Everything the gift pictures share for the life of the app: the catalogue,
// the snapshot table, the filter and backdrop caches and the hidden renderer
// page. The gifts part's install makes one and its registry entries keep it;
// tests make their own.
#include <QUrl>
#include <memory>

#include "gifts/Backdrop.h"
#include "gifts/Catalogue.h"
#include "gifts/Filter.h"
#include "gifts/Snap.h"

namespace gifts {

struct Gifts {
  explicit Gifts(GiftStore::Options o = {}) : store(std::move(o)) {
    store.onRefreshed = [this] { snap.reset(); };
  }
  Gifts(const Gifts&) = delete;
  Gifts& operator=(const Gifts&) = delete;

  // Makes the hidden renderer page (once) and loads it.
  bool startHost(const platform::WebViewFactory& factory, const QUrl& base) {
    if (!host) host = std::make_unique<SnapHost>(snap, store, factory, base);
    return host->start();
  }

  GiftStore store;
  GiftSnap snap;
  FilterCache filters;
  GiftBack back{store};
  std::unique_ptr<SnapHost> host;
};

using GiftsRef = std::shared_ptr<Gifts>;

}  // namespace gifts
