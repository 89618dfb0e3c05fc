#include "gifts/Snap.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "async/Clock.h"
#include "gifts/Catalogue.h"

namespace gifts {

namespace {

// A snapshot is a 256 px picture; nothing near this size is one.
constexpr qsizetype kMaxDataUrl = 8 * 1024 * 1024;

QString snapJs(const QString& gid) { return QStringLiteral("snap(") + jsQuote(gid) + QStringLiteral(",256,0.6)"); }

}  // namespace

QString jsQuote(const QString& text) {
  const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  QString s = QString::fromUtf8(json);
  if (s.size() < 2) return QStringLiteral("\"\"");
  s = s.mid(1, s.size() - 2);
  // JSON allows the line and paragraph separators raw; older JavaScript does
  // not inside a string literal.
  s.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
  return s;
}

QImage decodeDataUrl(const QVariant& answer) {
  if (answer.typeId() != QMetaType::QString) return {};
  const QString s = answer.toString();
  if (!s.startsWith(u"data:image") || s.size() > kMaxDataUrl) return {};
  const qsizetype at = s.indexOf(u"base64,");
  if (at < 0) return {};
  const QByteArray b64 = QStringView(s).mid(at + 7).toLatin1();
  const auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty()) return {};
  QImage img;
  if (!img.loadFromData(decoded.decoded)) return {};
  return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString shippedGiftHTML() {
  QFile f(QStringLiteral(":/gifts/gift3d.html"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

QString giftHTML(const GiftStore& store) {
  if (!store.html().isEmpty()) return store.html();
  return shippedGiftHTML();
}

// ---- GiftSnap ------------------------------------------------------------------

GiftSnap::GiftSnap() = default;
GiftSnap::~GiftSnap() { *alive_ = false; }

void GiftSnap::setWeb(platform::WebView* w, bool ready) {
  web_ = w;
  ready_ = ready;
}

void GiftSnap::store(const QString& key, const QImage& img) {
  imgs_.insert(key, img);
  if (onStored) onStored(key, img);
  changed.fire();
}

void GiftSnap::restore(const QHash<QString, QImage>& saved) {
  if (saved.isEmpty()) return;
  for (auto it = saved.constBegin(); it != saved.constEnd(); ++it) imgs_.insert(it.key(), it.value());
  changed.fire();
}

void GiftSnap::reset() {
  asked_.clear();
  ready_ = false;
  ++rev_;
  changed.fire();
}

void GiftSnap::need(const QString& gid, const QString& variant) {
  const QString key = keyOf(gid, variant);
  if (imgs_.contains(key) || asked_.contains(key)) return;
  asked_.insert(key);
  ++chains_;
  attempt(key, gid, variant, 0);
}

void GiftSnap::ended() {
  --chains_;
  lastTryMs_ = async::clock().nowMs();
}

void GiftSnap::attempt(QString key, QString gid, QString variant, int n) {
  lastTryMs_ = async::clock().nowMs();
  if (n >= kTries) {
    asked_.remove(key);
    ended();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  auto retry = [this, alive, key, gid, variant, n](qint64 ms) {
    async::clock().schedule(ms, [this, alive, key, gid, variant, n] {
      if (auto a = alive.lock(); a && *a) attempt(key, gid, variant, n + 1);
    });
  };
  if (web_ && ready_) {
    const QString js = QStringLiteral("snap(") + jsQuote(gid) + QStringLiteral(",256,0.6,") +
                       jsQuote(QStringLiteral("v:") + variant) + u')';
    web_->run(js, [this, alive, key, retry](const QVariant& v) {
      auto a = alive.lock();
      if (!a || !*a) return;
      if (v.typeId() == QMetaType::QString && v.toString().startsWith(u"data:image")) {
        // A malformed image answer is the page's final word for this
        // revision: no retry; the key stays asked until the next refresh.
        const QImage img = decodeDataUrl(v);
        ended();
        if (!img.isNull()) store(key, img);
        return;
      }
      retry(kRetryAnswerMs);
    });
    return;
  }
  retry(kRetryNotReadyMs);
}

// ---- SnapHost -------------------------------------------------------------------

SnapHost::SnapHost(GiftSnap& snap, GiftStore& store, platform::WebViewFactory factory, QUrl base)
    : snap_(snap), store_(store), factory_(std::move(factory)), base_(std::move(base)) {}

SnapHost::~SnapHost() {
  *alive_ = false;
  if (snap_.web() == web_.get()) snap_.setWeb(nullptr, false);
}

bool SnapHost::start() {
  if (web_) return true;
  if (!factory_) return false;
  web_ = factory_(platform::WebPageOptions{.origin = base_, .size = {8, 8}});
  if (!web_) return false;
  page_ = std::make_shared<bool>(true);
  inFlight_ = fullLeft_ = 0;
  repairsUntil_ = 0;
  loading_ = true;
  touch();
  std::weak_ptr<bool> page = page_;
  web_->loaded = [this, page](bool ok) {
    if (auto p = page.lock(); p && *p) loaded(ok);
  };
  rev_ = snap_.rev();
  web_->load(giftHTML(store_), base_);
  // The catalogue is asked for with the first page; a page made again later
  // in the run finds it as fresh as the app's own refresh left it.
  if (++pages_ == 1) store_.sync();
  armIdle(kIdleCloseMs);
  return true;
}

void SnapHost::update() {
  if (!web_ || snap_.rev() == rev_) return;
  rev_ = snap_.rev();
  loading_ = true;
  touch();
  web_->load(giftHTML(store_), base_);
}

void SnapHost::loaded(bool ok) {
  loading_ = false;
  touch();
  // A load that failed leaves the page unasked: variant requests keep
  // waiting and give up after their tries.
  if (!ok) return;
  snap_.setWeb(web_.get(), true);
  // The first page of a catalogue revision draws every gift; a page made
  // again in the same revision only what is still missing.
  const bool full = fullRev_ != snap_.rev();
  fullRev_ = snap_.rev();
  std::weak_ptr<bool> page = page_;
  auto at = [this, page](qint64 ms, bool repair) {
    async::clock().schedule(ms, [this, page, repair] {
      if (auto p = page.lock(); p && *p) pass(repair);
    });
  };
  if (full) fullLeft_ += 2;
  at(400, !full);
  at(1800, !full);
  for (int k = 1; k <= kRepairPasses; ++k) at(kRepairEveryMs * k, true);
  repairsUntil_ = async::clock().nowMs() + kRepairEveryMs * kRepairPasses;
}

void SnapHost::pass(bool repair) {
  if (!web_) return;
  // A repair pass with nothing to ask is no activity: it does not put off
  // the closing.
  if (!repair) {
    if (fullLeft_ > 0) --fullLeft_;
    touch();
  }
  std::weak_ptr<bool> page = page_;
  for (const QString& gid : store_.order()) {
    if (repair && snap_.imgs().contains(gid)) continue;
    touch();
    ++requests_;
    ++inFlight_;
    web_->run(snapJs(gid), [this, page, gid](const QVariant& v) {
      auto p = page.lock();
      if (!p || !*p) return;
      --inFlight_;
      touch();
      const QImage img = decodeDataUrl(v);
      if (!img.isNull()) snap_.store(gid, img);
    });
  }
}

void SnapHost::touch() { lastActiveMs_ = async::clock().nowMs(); }

bool SnapHost::busy() const {
  if (loading_ || inFlight_ > 0 || fullLeft_ > 0 || snap_.trying()) return true;
  if (held && held()) return true;
  if (async::clock().nowMs() < repairsUntil_)
    for (const QString& gid : store_.order())
      if (!snap_.imgs().contains(gid)) return true;
  return false;
}

void SnapHost::armIdle(qint64 ms) {
  if (idleArmed_) return;
  idleArmed_ = true;
  std::weak_ptr<bool> alive = alive_;
  async::clock().schedule(ms, [this, alive] {
    auto a = alive.lock();
    if (!a || !*a) return;
    idleArmed_ = false;
    idleCheck();
  });
}

// Looked at while the page is open: again a whole spell later while it is
// busy, else when the spell since its last activity ends.
void SnapHost::idleCheck() {
  if (!web_) return;
  const qint64 now = async::clock().nowMs();
  if (busy()) {
    armIdle(kIdleCloseMs);
    return;
  }
  const qint64 quietSince = std::max(lastActiveMs_, snap_.lastTryMs());
  if (now - quietSince < kIdleCloseMs) {
    armIdle(quietSince + kIdleCloseMs - now);
    return;
  }
  close();
}

void SnapHost::close() {
  if (snap_.web() == web_.get()) snap_.setWeb(nullptr, false);
  *page_ = false;
  page_.reset();
  web_.reset();
  loading_ = false;
  inFlight_ = fullLeft_ = 0;
  if (onClosed) onClosed();
}

// ---- Gift3DCoord ------------------------------------------------------------------

Gift3DCoord::Gift3DCoord(std::unique_ptr<platform::WebView> web, const GiftStore& store, QUrl base)
    : web_(std::move(web)) {
  if (!web_) return;
  std::weak_ptr<bool> alive = alive_;
  web_->loaded = [this, alive](bool) {
    if (auto a = alive.lock(); a && *a) loaded();
  };
  web_->load(giftHTML(store), base);
}

Gift3DCoord::~Gift3DCoord() { *alive_ = false; }

void Gift3DCoord::update(const QString& gid, const QString& filter, std::function<void()> onFail) {
  onFail_ = onFail ? std::move(onFail) : [] {};
  const QString js = QStringLiteral("setGift(") + jsQuote(gid) + u',' + jsQuote(filter) + u')';
  if (js == js_) return;
  js_ = js;
  if (ready_ && web_) web_->run(js_, [](const QVariant&) {});
}

void Gift3DCoord::loaded() {
  ready_ = true;
  if (!js_.isEmpty()) web_->run(js_, [](const QVariant&) {});
  std::weak_ptr<bool> alive = alive_;
  web_->run(QStringLiteral("(typeof g3ok==='function')?g3ok():0"), [this, alive](const QVariant& v) {
    bool isNumber = false;
    const double n = v.toDouble(&isNumber);
    const bool isBool = v.typeId() == QMetaType::Bool;
    const bool zero = (isBool && !v.toBool()) || (isNumber && !isBool && v.typeId() != QMetaType::QString && qint64(n) == 0);
    // Only a number (or true) that says yes starts the frames; anything
    // else but 0 leaves the page as it is.
    const bool yes = (isBool && v.toBool()) || (isNumber && !isBool && v.typeId() != QMetaType::QString && qint64(n) != 0);
    if (!zero && !yes) return;
    working_ = yes;
    async::clock().schedule(0, [this, alive, yes] {
      auto a = alive.lock();
      if (!a || !*a) return;
      if (!yes) {
        onFail_();
      } else if (onWorking) {
        onWorking();
      }
    });
  });
}

}  // namespace gifts
