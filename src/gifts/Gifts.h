#pragma once
// Everything the gift pictures share for the life of the app: the catalogue,
// the snapshot table and its copy on disk, the filter and backdrop caches and
// the hidden renderer page. The gifts part's install makes one and its
// registry entries keep it; tests make their own.
#include <QSet>
#include <QUrl>
#include <memory>

#include "async/Clock.h"
#include "gifts/Backdrop.h"
#include "gifts/Catalogue.h"
#include "gifts/Filter.h"
#include "gifts/Snap.h"
#include "gifts/SnapDisk.h"

namespace gifts {

struct Gifts {
  // `snapDir`: where snapshots are kept between runs; empty keeps none.
  explicit Gifts(GiftStore::Options o = {}, QString snapDir = {}) : store(std::move(o)), disk(std::move(snapDir)) {
    store.onRefreshed = [this] {
      snap.reset();
      unmade_.clear();
      openDisk(true);
    };
    snap.onStored = [this](const QString& key, const QImage& img) { disk.save(key, img); };
  }
  Gifts(const Gifts&) = delete;
  Gifts& operator=(const Gifts&) = delete;

  // Makes the hidden renderer page (when none is open) and loads it.
  bool startHost(const platform::WebViewFactory& factory, const QUrl& base) {
    if (!host) {
      host = std::make_unique<SnapHost>(snap, store, factory, base);
      host->held = [this] { return holds_ > 0; };
      host->onClosed = [this] { hostClosed(); };
    }
    return host->start();
  }
  bool hostOpen() const { return host && host->started(); }

  // Keeps the renderer page open while held (a live model shows: the engine
  // runs for it anyway, and the variants of its gift are asked for soon).
  std::shared_ptr<void> holdHost() {
    ++holds_;
    std::weak_ptr<bool> alive = alive_;
    return std::shared_ptr<void>(nullptr, [this, alive](void*) {
      if (alive.expired()) return;
      --holds_;
      if (host) host->touch();
    });
  }

  // Reads the snapshots kept for the loaded catalogue and its page.
  void openDisk() { openDisk(false); }

  // The web engine is big (its libraries, a GL context and a renderer
  // process): it is started only once a picture needs a snapshot that is
  // neither made nor kept on disk, never for a screen that shows no gift,
  // and its page closes once idle (SnapHost). The hidden host view offers
  // where and how to make the page; a picture asks for it. Whichever comes
  // second starts the page a moment later, off the frame being drawn, unless
  // the disk has answered by then. A snapshot an earlier page of this
  // catalogue revision was asked for and did not make starts no page again:
  // a page would fail at it the same way.
  void offerHost(platform::WebViewFactory factory, QUrl base) {
    hostFactory_ = std::move(factory);
    hostBase_ = std::move(base);
    if (!missing_.isEmpty() || stale_) startSoon();
  }
  void wantHost(const QString& key) {
    if (noHost_ || unmade_.contains(key)) return;
    if (hostOpen()) {
      asked_.insert(key);
      return;
    }
    missing_.insert(key);
    if (hostFactory_) startSoon();
  }
  // A picture shows `key`: true when its snapshot is in memory or kept on
  // disk (then read in, off the main thread, and put in when it comes); false
  // when neither holds it, and the page is wanted for it.
  bool want(const QString& key) {
    if (snap.imgs().contains(key)) return true;
    if (kept_.contains(key)) {
      readKept(key);
      return true;
    }
    wantHost(key);
    return false;
  }
  bool hostWanted() const { return !missing_.isEmpty() || stale_; }

  GiftStore store;
  GiftSnap snap;
  FilterCache filters;
  GiftBack back{store};
  SnapDisk disk;
  std::unique_ptr<SnapHost> host;

  static constexpr qint64 kStartDelayMs = 800;

 private:
  void openDisk(bool refreshed) {
    if (!disk.enabled()) return;
    std::weak_ptr<bool> alive = alive_;
    disk.open(store.ver(), store.html(), [this, alive, refreshed](QHash<QString, QString> saved) {
      if (alive.expired()) return;
      // After a catalogue refresh the pictures on screen are the old pack's:
      // unless the disk holds every one of them for the new pack, the page
      // draws them again; those it holds are read in again.
      kept_ = std::move(saved);
      reading_.clear();
      if (refreshed)
        for (auto it = snap.imgs().constBegin(); it != snap.imgs().constEnd(); ++it) {
          if (kept_.contains(it.key())) readKept(it.key());
          else if (!hostOpen()) stale_ = true;
        }
      // Pictures that asked before the disk answered read what it holds.
      for (auto it = missing_.begin(); it != missing_.end();) {
        if (kept_.contains(*it)) {
          readKept(*it);
          it = missing_.erase(it);
        } else {
          ++it;
        }
      }
      if (stale_ && hostFactory_) startSoon();
    });
  }

  // Decodes a kept snapshot once (a picture asking again while it is read
  // waits for the same). One that cannot be read is made by the page.
  void readKept(const QString& key) {
    const auto it = kept_.constFind(key);
    if (it == kept_.constEnd() || reading_.contains(key)) return;
    reading_.insert(key);
    std::weak_ptr<bool> alive = alive_;
    disk.read(*it, [this, alive, key, path = *it](QImage img) {
      if (alive.expired() || kept_.value(key) != path) return;  // another pack's folder since
      reading_.remove(key);
      kept_.remove(key);
      if (img.isNull()) {
        wantHost(key);
        if (const auto [gid, variant] = GiftSnap::partsOf(key); !variant.isEmpty()) snap.need(gid, variant);
        return;
      }
      snap.restore({{key, img}});
    });
  }

  void startSoon() {
    if (hostOpen() || starting_) return;
    starting_ = true;
    std::weak_ptr<bool> alive = alive_;
    async::clock().schedule(kStartDelayMs, [this, alive] {
      if (alive.expired()) return;
      starting_ = false;
      for (auto it = missing_.begin(); it != missing_.end();)
        it = snap.imgs().contains(*it) ? missing_.erase(it) : std::next(it);
      if (missing_.isEmpty() && !stale_) return;
      asked_.unite(missing_);
      missing_.clear();
      stale_ = false;
      // No page on this machine (no engine, or it will not run here): the
      // flat pictures stay for the run; nothing is tried again.
      if (!startHost(hostFactory_, hostBase_)) noHost_ = true;
    });
  }

  void hostClosed() {
    for (const QString& key : std::as_const(asked_))
      if (!snap.imgs().contains(key)) unmade_.insert(key);
    asked_.clear();
  }

  platform::WebViewFactory hostFactory_;
  QUrl hostBase_;
  QHash<QString, QString> kept_;  // snapshots on disk not read in yet: their files by key
  QSet<QString> reading_;         // of those, the ones being read
  QSet<QString> missing_;
  QSet<QString> asked_;   // wanted from the open page
  QSet<QString> unmade_;  // wanted from a page of this catalogue revision that closed without them
  int holds_ = 0;
  bool stale_ = false, starting_ = false, noHost_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

using GiftsRef = std::shared_ptr<Gifts>;

}  // namespace gifts
