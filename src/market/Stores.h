#pragma once
// The stores of the user's anonymous numbers (AnonVm) and collectible
// usernames (UnameVm): the last store document, the items and the balance
// it holds, the fee rules it sets, and one guarded way to send an action.
//
// A screen owns a store (std::make_shared in its state) or observes the one
// its presenter hands it. Actions go through post(): one at a time per store,
// each sent once (its request id kept across the user's retries), the answer
// taken in whole when it is a store document, and the own account reloaded
// after every success. An answer that is lost is settled by loading the
// store document again, never by sending again.
#include <QJsonObject>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

#include "async/Store.h"
#include "async/Task.h"
#include "core/Json.h"
#include "market/Items.h"

namespace core {
class AppVm;
}

namespace market {

// What the client assumes while no store document says otherwise. A loaded
// document that lacks one of these keys keeps the default too: a missing
// price or bound must never turn into a purchase or a listing at 0.
namespace defaults {
constexpr double kFee = 0.05;
constexpr qint64 kXferMin = 25;
constexpr double kXferK = 0.1;
constexpr qint64 kPrice = 250;
constexpr qint64 kMin = 5;
constexpr qint64 kMax = 1000000;
}  // namespace defaults

class CollectVmBase : public async::Store, public std::enable_shared_from_this<CollectVmBase> {
 public:
  explicit CollectVmBase(QString docPath) : docPath_(std::move(docPath)) {}

  async::Published<std::optional<core::Rec>> info{this};
  async::Published<qint64> balance{this, 0};
  async::Published<bool> busy{this, false};
  // Why the store could not be loaded while no document has come (the shop
  // says so with another try, never as an empty collection); empty otherwise.
  async::Published<QString> failed{this};

  const QString& docPath() const { return docPath_; }
  QString cur() const;
  // The balance with the currency once a document told it; "…" before, so
  // that no amount is shown that was not told.
  QString balanceText() const;
  // The balance as another document of the market told it.
  void tellBalance(qint64 v);
  // A whole number of the document, or `def` while there is no document or
  // the document lacks the key.
  qint64 intOr(QStringView key, qint64 def) const;
  double dblOr(QStringView key, double def) const;
  // The commission in percent, and the commission on a sale at `price`.
  qint64 feePct() const;
  qint64 marketFee(qint64 price) const;
  // The fee for giving an item last bought for `price`.
  qint64 xferFee(qint64 price) const;

  // Whether `doc` is a store document: an "items" list and a balance that
  // is a number.
  static bool readable(const core::Rec& doc);
  // Takes in a store document; anything else is left alone and false comes
  // back.
  bool apply(const core::Rec& doc);
  // GET of the store document; a load that started before a newer answer
  // was taken in leaves the store as it is. A failure is told over a
  // document shown, else kept in `failed`.
  async::Task<void> load(core::AppVm& vm);
  // Another try after a failed load: `failed` clears and the load starts.
  void retry(core::AppVm& vm);
  // Sends an action once (see above); the answer, or nothing when refused,
  // failed, lost, or while another action of this store runs. After a lost
  // answer `went` (when given) reads the reloaded store: when it says the
  // action went through, the reloaded document comes back as its answer.
  async::Task<std::optional<core::Rec>> post(core::AppVm& vm, QString path, QJsonObject body,
                                             std::function<bool()> went = nullptr);
  quint64 generation() const { return gen_; }

 protected:
  virtual void takeItems(const core::Rec& doc) = 0;

 private:
  QString docPath_;
  quint64 gen_ = 0;
  bool told_ = false;  // a document told the balance
};

class AnonVm : public CollectVmBase {
 public:
  AnonVm() : CollectVmBase(QStringLiteral("/api/mod/anum")) {}
  async::Published<QList<AnonItem>> items{this};
  std::optional<AnonItem> item(const QString& num) const;
  std::optional<AnonItem> active() const;
  // The chance table, rarest first (stable for equal chances).
  QList<core::Rec> odds() const;
  qint64 xferFee(const AnonItem& a) const { return CollectVmBase::xferFee(a.price); }

 protected:
  void takeItems(const core::Rec& doc) override;
};

class UnameVm : public CollectVmBase {
 public:
  UnameVm() : CollectVmBase(QStringLiteral("/api/mod/uname")) {}
  async::Published<QList<UnameItem>> items{this};
  // Names compare ignoring letter case.
  std::optional<UnameItem> item(const QString& name) const;
  qint64 xferFee(const UnameItem& u) const { return CollectVmBase::xferFee(u.price); }

 protected:
  void takeItems(const core::Rec& doc) override;
};

}  // namespace market
