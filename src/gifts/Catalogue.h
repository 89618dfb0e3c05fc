#pragma once
// GiftStore: the gift catalogue every gift picture reads. For each gift id it
// knows a name, a colour and a flat SVG; it also carries the display order,
// the backdrop symbols, the pack version and, optionally, the renderer page
// the server wants used instead of ours.
//
// It starts from the cache file of the last accepted server pack, else from
// the pack shipped in the resources, and refreshes from the service's public
// gift pack (the server answers "same" when the version we hold is current).
// One store per app (the gifts part's install makes it); tests make their own.
#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "async/Store.h"
#include "async/Task.h"
#include "core/Json.h"

namespace core {
class Net;
}

namespace gifts {

struct GiftDef {
  QString id;
  QString name;
  QColor color;
  QString svg;  // a complete SVG document; may be empty
};

class GiftStore : public async::Store {
 public:
  // The refresh's request: a GET of `path` giving the answer's record; any
  // throw counts as no answer. Without one, a refresh gets no answer.
  using Fetch = std::function<async::Task<core::Rec>(QString path)>;
  // The service's answer through `net` (25 s), which must outlive the store.
  static Fetch serviceFetch(core::Net& net);
  struct Options {
    QString cacheFile;  // empty: "giftpack.json" in the user's cache directory
    QString resource = QStringLiteral(":/gifts/gifts.json");
    Fetch fetch;
  };

  GiftStore();
  explicit GiftStore(Options o);
  ~GiftStore() override;

  // Fills the catalogue from the cache file, else the shipped pack. Does
  // nothing once the catalogue has entries.
  void load();
  // Starts a refresh unless one is in flight; returns at once.
  void sync();
  // Replaces the whole catalogue from a pack document; false (and nothing
  // changed) when its "items" is missing or empty.
  bool apply(const QJsonObject& doc);
  // A picture met `gid` and the catalogue lacks it: refresh, at most once a
  // minute.
  void need(const QString& gid);
  // The gift's catalogue colour; the palette's blue for an unknown id.
  QColor color(const QString& gid) const;

  const QHash<QString, GiftDef>& defs() const { return defs_; }
  const QStringList& order() const { return order_; }
  const QHash<QString, QString>& sym() const { return sym_; }
  const QString& ver() const { return ver_; }
  const QString& html() const { return html_; }
  bool syncing() const { return syncing_; }
  QString cacheFile() const;
  // Bumped by every change of the catalogue, so caches can key on it.
  int revision() const { return revision_; }

  // Runs after every accepted refresh (the snapshot renderer resets on it).
  std::function<void()> onRefreshed;

  // The colour of a pack entry's "c" ("r, g, b" in 0..255); blue with fewer
  // than three numbers.
  static QColor parseColor(const QString& c);

 private:
  async::Task<void> refresh(QString path);

  Options o_;
  QHash<QString, GiftDef> defs_;
  QStringList order_;
  QHash<QString, QString> sym_;
  QString ver_, html_;
  bool syncing_ = false;
  std::optional<qint64> lastNeed_;
  int revision_ = 0;
  // Cleared when the store dies, so an answer arriving later goes nowhere.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace gifts
