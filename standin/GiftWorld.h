#pragma once
// Gifts of the stand-in: the shop's catalogue with its limited editions, the
// gifts people hold (ordinary and upgraded, worn, hidden, on the gift
// market) and the rules that move them and the ЦЮ they cost. The gift
// market's lots (MarketWorld::gifts) are the listed gifts of this world;
// every change here is written through to them.
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

#include "Service.h"
#include "State.h"

namespace standin {

struct GiftWorld {
  struct ShopItem {
    QString id, name, tier;
    qint64 price = 0, upPrice = 0;
    int limit = 0;  // 0: no edition size
    int sold = 0;   // copies sold so far (the issued count of the edition)
    int left() const { return limit > 0 ? std::max(0, limit - sold) : 0; }
    bool soldOut() const { return limit > 0 && sold >= limit; }
  };
  struct Owned {
    qint64 id = 0;
    QString gid, name, tier, owner;
    QString from;     // the giver's key; empty when nobody is told
    bool anon = false;  // the giver hid themselves (they still see it was them)
    QString msg;
    qint64 ts = 0;
    qint64 price = 0;   // what it cost; for an upgraded gift, what it is worth
    qint64 upPrice = 0;
    int limit = 0;
    bool limited = false, prepaid = false, hidden = false, worn = false;
    qint64 sale = 0, listedAt = 0;
    QJsonObject u;  // the upgraded record; empty for an ordinary gift
    bool upgraded() const { return !u.isEmpty(); }
  };
  std::vector<ShopItem> shop;
  std::vector<Owned> gifts;  // oldest first; documents show the newest first
  qint64 nextId = 5000;
  int msgLen = 60;
  quint64 seed = 0x6766'7431'2026ULL;  // the upgrade draw: fixed, so tests know what comes
  qint64 min = 5, max = 1000000;
  double fee = 0.05;  // the market keeps this share of a sale

  ShopItem* item(const QString& gid);
  Owned* gift(qint64 id);
  // What the state pays back for a gift.
  static qint64 backOf(const Owned& g);
};

// The world of `s`, made on first use (it takes over the market's gift lots).
GiftWorld& giftWorld(State& s);
// A gift as a document for `viewer`, as the profile, the detail and the market read it.
QJsonObject giftDoc(State& s, const GiftWorld::Owned& g, const QString& viewer);
// The gift requests (/api/mod/gifts..., /api/mod/gift/..., POST /api/mod/gmarket/...);
// nothing when the request is none of theirs.
std::optional<Reply> giftsRoute(State& s, Req& r);

}  // namespace standin
