#pragma once
// The collectibles the market trades besides gifts, as the server sends them,
// and the small views that print them: numbers and usernames in their tier's
// colour, the chance of a tier, the "NFT" badge, and the chips and buttons
// every market screen shares.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "core/Json.h"
#include "core/Models.h"
#include "core/Tiers.h"
#include "shell/Kit.h"
#include "ui/Ui.h"

namespace market {

// The tiers, the full-width button, the chip and the key/value line are the
// app's shared ones.
using core::tierColor;
using core::tierName;
using shell::GBtn;
using shell::GiftChip;
using shell::KV;

// One anonymous number of a list: the user's own, one just drawn, or a lot.
struct AnonItem {
  QString num, fmt, tier = QStringLiteral("common"), kind;
  double pct = 0;
  qint64 price = 0;
  bool active = false;
  qint64 sale = 0;
  bool mine = false;
  QString sellerPub, sellerNick;
  static AnonItem parse(const core::Rec& r);
  // The number as a list can show it, or nothing without its number as a
  // text, or with its text or a price of another kind.
  static std::optional<AnonItem> read(const core::Rec& r);
  const QString& id() const { return num; }
  friend bool operator==(const AnonItem&, const AnonItem&) = default;
};

// One collectible username of a list (without "@").
struct UnameItem {
  QString name, tier = QStringLiteral("common");
  qint64 price = 0;
  bool active = false;
  qint64 sale = 0;
  bool mine = false;
  QString sellerPub, sellerNick;
  static UnameItem parse(const core::Rec& r);
  // The username as a list can show it, or nothing without its name as a
  // text or with a price of another kind.
  static std::optional<UnameItem> read(const core::Rec& r);
  const QString& id() const { return name; }
  friend bool operator==(const UnameItem&, const UnameItem&) = default;
};

// "common" for a missing or empty tier.
QString tierOf(const core::Rec& r);

// A chance in percent as the screens print it: "0,5%", "12,3%", "1%".
QString pctText(double pct);

// How a number or a username is painted: the "myth" gradient, white for
// "common", the tier's chip colour otherwise.
ui::Style tierStyle(const QString& tier);

struct AnonText {
  QString fmt, tier;
  double size = 16;
  ui::View body() const;
  friend bool operator==(const AnonText&, const AnonText&) = default;
};

struct UnameText {
  QString name, tier;
  double size = 16;
  ui::View body() const;
  friend bool operator==(const UnameText&, const UnameText&) = default;
};

struct NftBadge {
  ui::View body() const;
  friend bool operator==(const NftBadge&, const NftBadge&) = default;
};

// The selectable chip of the market rows.
struct MChip {
  QString text;
  bool on = false;
  bool soft = false;
  std::function<void()> action;
  ui::View body() const;
};

// The chip of a tier: its name in its colour.
ui::View tierChip(const QString& tier);

// A horizontally scrolling row of chips, 8 apart, inset 14.
ui::View chipRow(std::vector<ui::View> chips, double spacing = 8);
// The same for `count` chips, each built as it scrolls in.
ui::View chipRow(int count, std::function<ui::View(int)> chip, double spacing = 8);

// Muted caption of a card (12 semibold).
ui::View caption(const QString& text);

}  // namespace market
