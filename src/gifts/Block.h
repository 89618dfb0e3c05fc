#pragma once
// A person's gifts in their profile: a card with the gifts three to a row
// (six until "show all"), the count and a way to the market, and under it
// the button that opens the gift shop for that person. A gift opens its
// detail; the block loads again after the detail or the shop changed
// something.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "async/Task.h"
#include "core/Json.h"
#include "gifts/Gifts.h"
#include "gifts/Held.h"
#include "ui/State.h"
#include "ui/View.h"

namespace core {
class AppVm;
}

namespace gifts {

// One cell of the block: the gift on a square, its giver, "скрыт" and the
// status pill.
struct GiftTile {
  GiftsRef g;
  HeldGift x;
  std::function<void()> action;
  ui::View body() const;

  // The giver's avatar on a dark circle; "?" when the giver is not told.
  static ui::View fromBadge(const HeldGift& x);
};

// The gift whose detail is open; one selection is told from the next by the
// gift's id.
struct GiftSel {
  HeldGift x;
  qint64 id() const { return x.id; }
  friend bool operator==(const GiftSel& a, const GiftSel& b) { return a.id() == b.id(); }
};

struct GiftsBlock {
  GiftsRef g;
  QString pub;
  bool isMe = false;
  QString name;

  static constexpr int kCollapsed = 6;
  static constexpr qint64 kShopAfterDetailMs = 400;

  struct State {
    QList<HeldGift> items;
    qint64 count = 0;
    bool loaded = false;  // a list has come since the block was made
    QString failed;       // why the first load failed; empty while none did
    bool all = false;
    int tick = 0;
    std::optional<GiftSel> open;
    bool shopOn = false;
    QString shopGid;
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The records the grid shows: all of them, or the first six of seven or more.
  static QList<HeldGift> shownItems(const QList<HeldGift>& items, bool all);
  static int upgraded(const QList<HeldGift>& items);
};

// What the block does apart from drawing (BlockActions.cpp).
struct BlockActions {
  ui::Ctx<GiftsBlock::State> c;
  core::AppVm* vm = nullptr;

  // Loads the person's gifts. A failed load is shown as one, never as "no
  // gifts": before any list came, a line with another try; later, a toast
  // over the list kept. A cancelled load writes nothing.
  async::Task<void> load(const QString& pub) const;
  void retry() const;       // the line's "another try"
  void openMarket() const;  // leaves the profile for the market
  void reload() const;      // after the detail or the shop changed something
};

}  // namespace gifts
