/*
 * Holds the gift catalogue in memory and replaces it as a whole through apply(), whether a pack
 * comes from the cache file, the bundled resource or the network. load() reads the disk before it
 * returns; sync() starts refresh(), a coroutine that applies a new pack and then writes it to the
 * cache file for the next load(). Calling load() first gives sync() a version to send, so the
 * server can answer that nothing changed. need() reaches the same refresh from a missing id.
 */
#include "gifts/Catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

#include "async/Clock.h"
#include "core/Net.h"
#include "core/Palette.h"

namespace gifts {

namespace {

// A missing file, broken JSON and a root that is not an object all give nullopt, so load() can go
// on to its next source.
std::optional<QJsonObject> readObject(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QJsonParseError err;
  const QJsonDocument d = QJsonDocument::fromJson(f.readAll(), &err);
  if (err.error != QJsonParseError::NoError || !d.isObject()) return std::nullopt;
  return d.object();
}

}  // namespace

GiftStore::GiftStore() : GiftStore(Options{}) {}

GiftStore::GiftStore(Options o) : o_(std::move(o)) {}

GiftStore::Fetch GiftStore::serviceFetch(core::Net& net) {
  return [&net](QString path) -> async::Task<core::Rec> {
    co_return co_await net.call(std::move(path), std::nullopt, std::nullopt, 25);
  };
}

GiftStore::~GiftStore() { *alive_ = false; }

QString GiftStore::cacheFile() const {
  if (!o_.cacheFile.isEmpty()) return o_.cacheFile;
  return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("giftpack.json"));
}

QColor GiftStore::parseColor(const QString& c) {
  QList<double> n;
  for (const QString& piece : c.split(u',', Qt::SkipEmptyParts)) {
    qsizetype a = 0, b = piece.size();
    while (a < b && (piece[a] == u' ' || piece[a] == u'\t')) ++a;
    while (b > a && (piece[b - 1] == u' ' || piece[b - 1] == u'\t')) --b;
    bool ok = false;
    const double v = piece.mid(a, b - a).toDouble(&ok);
    // An unreadable piece counts as 0 and keeps its place, while an empty one is dropped: "255, x,
    // 0" gives red, but "10,,20" has two numbers and gives blue.
    n.append(ok && std::isfinite(v) ? v : 0);
  }
  if (n.size() < 3) return core::P::blue();
  // Out-of-range numbers from the server are held to the colour's range
  // rather than handed to QColor, which refuses them.
  auto ch = [](double v) { return std::clamp(v / 255.0, 0.0, 1.0); };
  return QColor::fromRgbF(float(ch(n[0])), float(ch(n[1])), float(ch(n[2])), 1.0f);
}

bool GiftStore::apply(const QJsonObject& doc) {
  const QJsonValue iv = doc.value(u"items");
  if (!iv.isObject() || iv.toObject().isEmpty()) return false;
  const QJsonObject items = iv.toObject();
  QHash<QString, GiftDef> defs;
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (!it.value().isObject()) continue;
    const core::Rec e(it.value().toObject());
    defs.insert(it.key(), GiftDef{it.key(), e.str(u"n"), parseColor(e.str(u"c")), e.str(u"svg")});
  }
  const core::Rec r(doc);
  defs_ = std::move(defs);
  order_.clear();
  for (const QJsonValue& v : doc.value(u"order").toArray())
    if (v.isString()) order_.append(v.toString());
  sym_.clear();
  const QJsonObject sym = doc.value(u"sym").toObject();
  for (auto it = sym.begin(); it != sym.end(); ++it)
    if (it.value().isString()) sym_.insert(it.key(), it.value().toString());
  html_ = doc.value(u"html").isString() ? doc.value(u"html").toString() : QString();
  ver_ = r.str(u"ver");
  // Raised after the members are replaced and before listeners run, so a cache keyed on revision()
  // rebuilds from the new pack.
  ++revision_;
  changed.fire();
  return true;
}

void GiftStore::load() {
  if (!defs_.isEmpty()) return;
  // A pack kept by an older build may be open to others: held to the user.
  const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // Qt reports the current user's access in the User bits besides the Owner bits, so both are left
  // out of the test; a 0644 file still shows group and other reading and is narrowed. A symlink is
  // passed over.
  if (QFileInfo info(cacheFile()); info.isFile() && !info.isSymLink() &&
      (info.permissions() & ~(own | QFileDevice::ReadUser | QFileDevice::WriteUser)))
    QFile::setPermissions(cacheFile(), own);
  if (auto cached = readObject(cacheFile()); cached && apply(*cached)) return;
  if (auto shipped = readObject(o_.resource)) apply(*shipped);
}

void GiftStore::sync() {
  if (syncing_) return;
  // Set before refresh() starts, because refresh() lowers it: set afterwards, a request that ended
  // at once would leave it up and block later syncs.
  syncing_ = true;
  // The version goes back as the server gave it: it is the server's own token.
  QString path = QStringLiteral("/api/public/gift-pack");
  if (!ver_.isEmpty()) path += QStringLiteral("?v=") + ver_;
  refresh(std::move(path));
}

async::Task<void> GiftStore::refresh(QString path) {
  std::weak_ptr<bool> alive = alive_;
  std::optional<core::Rec> doc;
  try {
    if (o_.fetch) doc = co_await o_.fetch(path);
  } catch (...) {
    doc.reset();
  }
  auto live = alive.lock();
  if (!live || !*live) co_return;
  // Lowered before the answer is judged, so a failed one still lets the next sync() through.
  syncing_ = false;
  if (!doc) co_return;
  if (doc->bool_(u"same")) co_return;
  const QJsonValue items = doc->value(u"items");
  if (!items.isObject() || items.toObject().isEmpty()) co_return;
  if (apply(doc->raw())) {
    QSaveFile f(cacheFile());
    QDir().mkpath(QFileInfo(cacheFile()).absolutePath());
    if (f.open(QIODevice::WriteOnly)) {
      // The pack may carry the page the renderer runs: the user's alone.
      f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      f.write(QJsonDocument(doc->raw()).toJson(QJsonDocument::Compact));
      // QSaveFile replaces the target only here, so a write that fails leaves the earlier cache
      // whole.
      f.commit();
    }
  }
  if (onRefreshed) onRefreshed();
}

void GiftStore::need(const QString& gid) {
  if (gid.isEmpty() || defs_.contains(gid)) return;
  const qint64 now = async::clock().nowMs();
  // One timer serves all ids: after a request at 0 ms, a need at 60000 is still dropped and one at
  // 60001 goes through.
  if (lastNeed_ && now - *lastNeed_ <= 60'000) return;
  lastNeed_ = now;
  sync();
}

QColor GiftStore::color(const QString& gid) const {
  auto it = defs_.constFind(gid);
  return it == defs_.constEnd() ? core::P::blue() : it->color;
}

}  // namespace gifts
