#pragma once
// The gift snapshot renderer. Gifts are 3D models drawn by our renderer page
// (resources/gift3d.html, or the text of the pack's "html") in a web view.
// One hidden page, made once per app after the first frame, is asked for
// still images: plain snapshots of every catalogue gift in passes after each
// load, and model variants on request. They fill one observable image table
// that every gift picture draws from.
//
// The page offers snap(gid, size, zoom[, variant]) answering a data URL,
// setGift(gid, filter) for the live view and g3ok() (truthy when the live
// model works).
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "async/Store.h"
#include "platform/WebView.h"

namespace gifts {

class GiftStore;

// A JavaScript string literal of `text` (quotes, backslashes, control
// characters and the line and paragraph separators escaped).
QString jsQuote(const QString& text);

// The image of a "data:image/...;base64,..." answer; null for anything else,
// a broken Base64 body or bytes that are not an image. Large answers are
// refused before decoding.
QImage decodeDataUrl(const QVariant& answer);

// The renderer page: the pack's "html" when non-empty, else ours.
QString giftHTML(const GiftStore& store);
// Our own renderer page, shipped with the app (any thread).
QString shippedGiftHTML();

class GiftSnap : public async::Store {
 public:
  static constexpr int kTries = 30;
  static constexpr qint64 kRetryNotReadyMs = 500;
  static constexpr qint64 kRetryAnswerMs = 600;

  GiftSnap();
  ~GiftSnap() override;

  const QHash<QString, QImage>& imgs() const { return imgs_; }
  int rev() const { return rev_; }
  bool ready() const { return ready_; }
  const QSet<QString>& asked() const { return asked_; }
  platform::WebView* web() const { return web_; }
  // A variant's tries are still going (waiting for the page or its answer),
  // and when one last did anything: the page stays while they go on.
  bool trying() const { return chains_ > 0; }
  qint64 lastTryMs() const { return lastTryMs_; }

  // The key of a snapshot: the gift's id alone for its plain picture, else
  // gid ":" variant; and back (an empty variant for a plain one).
  static QString keyOf(const QString& gid, const QString& variant) {
    return variant.isEmpty() ? gid : gid + u':' + variant;
  }
  static std::pair<QString, QString> partsOf(const QString& key) {
    const qsizetype colon = key.indexOf(u':');
    if (colon <= 0) return {key, QString()};
    return {key.left(colon), key.mid(colon + 1)};
  }
  // Asks for the snapshot of a model variant once (its key is keyOf both).
  void need(const QString& gid, const QString& variant);
  // A catalogue refresh: forget what was asked, wait for the reloaded page.
  void reset();

  // The host's page: set when it has loaded, cleared when it goes.
  void setWeb(platform::WebView* w, bool ready);
  void store(const QString& key, const QImage& img);
  // Snapshots kept from an earlier run: put in (replacing) without being
  // told to onStored.
  void restore(const QHash<QString, QImage>& saved);
  // Told of every snapshot the page makes (they are kept on disk).
  std::function<void(const QString& key, const QImage& img)> onStored;

 private:
  void attempt(QString key, QString gid, QString variant, int n);
  void ended();

  QHash<QString, QImage> imgs_;
  QSet<QString> asked_;
  int rev_ = 0;
  int chains_ = 0;
  qint64 lastTryMs_ = 0;
  bool ready_ = false;
  platform::WebView* web_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The hidden page that makes the snapshots. start() makes the page through
// the factory and loads the renderer; every new catalogue revision loads it
// again; each finished load runs two full passes (0.4 and 1.8 s) and a
// repair pass every 3.5 s up to 63 s for the gifts still missing.
//
// The engine behind the page is big (its processes hold about as much as the
// rest of the app), and what it makes is kept: once the page has nothing
// left to do (no load, pass, answer or variant under way, no catalogue gift
// missing while repairs remain) and nothing holds it, it is closed after
// kIdleCloseMs. start() makes a new one when another snapshot is wanted. A
// later page of the same catalogue revision asks only for what is missing:
// every gift was drawn once by then.
class SnapHost {
 public:
  static constexpr int kRepairPasses = 18;
  static constexpr qint64 kRepairEveryMs = 3500;
  static constexpr qint64 kIdleCloseMs = 10'000;

  SnapHost(GiftSnap& snap, GiftStore& store, platform::WebViewFactory factory, QUrl base);
  ~SnapHost();

  // Makes the page (when there is none). False when no page could be made.
  bool start();
  bool started() const { return web_ != nullptr; }
  // Reloads the page when the catalogue's revision moved on.
  void update();
  // The passes' requests sent so far (for tests and the benchmark's note).
  int requests() const { return requests_; }
  // Pages made so far.
  int pages() const { return pages_; }
  // Something outside keeps the page open while this says so (a live model
  // shows: the engine runs anyway, and its variants come soon).
  std::function<bool()> held;
  // Told when the page was closed after its idle spell.
  std::function<void()> onClosed;
  // Counts now as the page's last activity (the holder let go).
  void touch();

 private:
  void loaded(bool ok);
  void pass(bool repair);
  bool busy() const;
  void armIdle(qint64 ms);
  void idleCheck();
  void close();

  GiftSnap& snap_;
  GiftStore& store_;
  platform::WebViewFactory factory_;
  QUrl base_;
  std::unique_ptr<platform::WebView> web_;
  int rev_ = 0;
  int requests_ = 0;
  int pages_ = 0;
  bool loading_ = false, idleArmed_ = false;
  int inFlight_ = 0;     // pass requests of this page not answered yet
  int fullLeft_ = 0;     // full passes of this page still to run
  int fullRev_ = -1;     // the revision whose full passes have run
  qint64 repairsUntil_ = 0, lastActiveMs_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<bool> page_;  // the open page's own guard: its passes and answers end with it
};

// The live model's bookkeeping over one page: shows the gift once the page
// has loaded, again whenever the gift or filter changes, and reports a page
// whose live model does not work (no g3ok, or g3ok answering 0).
class Gift3DCoord {
 public:
  Gift3DCoord(std::unique_ptr<platform::WebView> web, const GiftStore& store, QUrl base);
  ~Gift3DCoord();
  void update(const QString& gid, const QString& filter, std::function<void()> onFail);
  bool ready() const { return ready_; }
  // g3ok answered a truthy number after the last load: the model shows.
  bool working() const { return working_; }
  const QString& js() const { return js_; }
  platform::WebView* web() const { return web_.get(); }
  // Told (on the main queue) when g3ok answers that the model works.
  std::function<void()> onWorking;

 private:
  void loaded();
  std::unique_ptr<platform::WebView> web_;
  bool ready_ = false, working_ = false;
  QString js_;
  std::function<void()> onFail_ = [] {};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace gifts
