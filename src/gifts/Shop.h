#pragma once
// The gift shop: the service's gifts for sale, one chosen and shown large,
// a short message, the sender hidden or not, a limited gift's upgrade paid
// at once, and the purchase sent to a person (or to oneself).
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "async/Task.h"
#include "core/Json.h"
#include "gifts/Gifts.h"
#include "ui/State.h"
#include "ui/View.h"

namespace core {
class AppVm;
}

namespace gifts {

// One gift of the shop's list as the service tells it; what is missing or
// of another kind reads as empty, zero or false.
struct ShopItem {
  QString id, name, tier;
  qint64 price = 0;
  qint64 upPrice = 0;  // the upgrade a limited gift may have paid at once
  qint64 limit = 0;    // the edition; 0 or below: not limited
  qint64 left = 0;     // of a limited edition, how many are still for sale
  bool soldout = false;

  bool limited() const { return limit > 0; }
  static ShopItem parse(const core::Rec& r);
  // Whether a record can be offered: its id and name as texts and its
  // price a number, as is every other price or count it names. A gift is
  // never offered at a price that was not sent.
  static bool readable(const core::Rec& r);
  friend bool operator==(const ShopItem&, const ShopItem&) = default;
};

// The shop's document: its list, the balance it was read with, the gift
// pack's version and how long a message may be.
struct ShopDoc {
  QList<ShopItem> items;
  qint64 balance = 0;
  QString pack;
  std::optional<int> msgLen;  // absent: the service does not say; never below 0

  static ShopDoc parse(const core::Rec& r);
  // The shop as it can be shown: none without its list or the balance it
  // was read with; a gift that cannot be offered (ShopItem::readable) is
  // left out.
  static std::optional<ShopDoc> read(const core::Rec& r);
};

struct GiftShop {
  GiftsRef g;
  QString to;       // the recipient's public key
  QString name;     // the recipient's name, for the title
  QString initial;  // the gift to choose first; empty: the default one
  std::function<void()> onClose;
  std::function<void()> onDone;  // after a gift was sent

  static constexpr int kDefaultMsgLen = 60;

  struct State {
    QList<ShopItem> cat;
    qint64 balance = 0;
    int msgLen = kDefaultMsgLen;
    QString sel = QStringLiteral("star");
    bool anon = false;
    bool up = false;
    QString text;
    bool busy = false;
    // The chosen gift turns live; false for good once the live model failed.
    bool live = true;
    int loads = 0;  // loads started; only the latest one's answer is taken
    // Why the list could not be loaded while none has come (shown with
    // another try, not as loading for ever); empty otherwise.
    QString failed;
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The gift the sheet shows: the one chosen, else the first of the list.
  static ShopItem shown(const QList<ShopItem>& cat, const QString& sel);
  // The price with a limited gift's upgrade when it is paid at once.
  static qint64 total(const ShopItem& item, bool up);
  // The recipient is the own account (keys compared without letter case).
  static bool toSelf(const QString& to, const QString& ownPub);
  // The message as typed, cut to at most `len` characters (none below 0).
  static QString cut(const QString& typed, int len);
};

// What the shop does apart from drawing (ShopActions.cpp).
struct ShopActions {
  ui::Ctx<GiftShop::State> c;
  core::AppVm* vm = nullptr;
  GiftsRef g;

  // Loads the shop's document into the sheet's state; an answer to a load
  // that a newer one has overtaken is dropped.
  async::Task<void> load() const;
  // Sends the gift shown to `to`, paid once however often it is tapped; a
  // lost answer brings the shop and the balance up to date before another
  // try is offered. `done` and `close` follow a purchase that went through.
  void send(const QString& to, bool self, std::function<void()> done, std::function<void()> close) const;
};

}  // namespace gifts
