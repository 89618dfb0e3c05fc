#pragma once
// The market's screens: the market tab with its mixed and gift markets, the
// lot sheets, the anonymous-number shop with its reveal, detail and market,
// the username claim shop with its detail, the sale price entry, and the
// blocks a profile shows (the own number, the identifiers, a collectible's
// card).
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/Json.h"
#include "core/Models.h"
#include "market/Items.h"
#include "market/Stores.h"
#include "ui/Ui.h"

namespace market {

// What a list that could not be loaded shows in its place: why, and a
// button for another try.
ui::View loadFailed(const QString& why, std::function<void()> retry);


// ---- the market tab ---------------------------------------------------------

// Whole-number counts of a "counts" object: numbers cut to their whole part,
// anything else 0.
QMap<QString, qint64> countsOf(const core::Rec& doc);

struct MarketScreen {
  bool embedded = true;
  struct State {
    QString type = QStringLiteral("all");
    QMap<QString, qint64> counts;
    std::optional<qint64> balance;  // the market's own word on it, for before the account has come
    bool showUnames = false, showNums = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
  // A chip's text for its key under these counts.
  static QString chipText(const QString& key, const QString& label, const QMap<QString, qint64>& counts);
};

// The identity of a lot row: its type and key, so that the same text in two
// kinds never collides.
QString mixId(const core::Rec& lot);
// The list request of the mixed market.
QString mixPath(const QString& type, const QString& sort, bool mine, const QString& query);

// One lot of the mixed market as its row shows it.
struct MixLot {
  QString id;  // mixId: the list asks for it each time it is rebuilt
  QString type, tier, seller;
  QString title;  // the number's text, the username, or the gift's name and serial
  qint64 price = 0;
  bool mine = false;
  core::Rec d;    // what the lot holds: a gift's picture is drawn from it
  core::Rec lot;  // the lot as sent: its sheet reads it
  static MixLot of(const core::Rec& lot);
  // The lot as its row can show it, or nothing without a price that is a
  // number (a lot at "0 ЦЮ" would be bought or passed over for it), without
  // what it holds, or without the text it is named by.
  static std::optional<MixLot> read(const core::Rec& lot);
  // Equal when the row shows the same: what it prints, and for a gift what
  // its picture is drawn from.
  friend bool operator==(const MixLot& a, const MixLot& b) {
    return a.id == b.id && a.type == b.type && a.tier == b.tier && a.seller == b.seller && a.title == b.title &&
           a.price == b.price && a.mine == b.mine && (a.type != u"gift" || a.d == b.d);
  }
};

// The mixed market's answer as the screen uses it, made on a pool thread as
// the answer arrives (see core::AppVm::callMade).
struct MixPage {
  std::shared_ptr<const std::vector<MixLot>> lots;
  QMap<QString, qint64> counts;
  QString cur;  // "ЦЮ" when the answer names none
  // Nothing when the answer holds no list of lots.
  static std::optional<MixPage> of(const core::Rec& doc);
};

struct MixedMarket {
  QString type;
  std::function<void(QMap<QString, qint64>)> onCounts;
  std::function<void()> onUnames, onNums;
  struct State {
    std::shared_ptr<AnonVm> anon = std::make_shared<AnonVm>();
    std::shared_ptr<const std::vector<MixLot>> lots = std::make_shared<std::vector<MixLot>>();
    QString cur = QStringLiteral("ЦЮ");
    bool loaded = false;
    QString failed;  // why the list could not be loaded; shown while none was
    QString sort = QStringLiteral("new");
    bool mine = false;
    QString query;
    int tick = 0;
    std::optional<core::Rec> open;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

struct MixRow {
  MixLot l;
  QString cur;
  std::function<void()> action;
  ui::View body(ui::Ctx<>& c) const;
  // A row whose lot and currency are unchanged keeps its subtree: rows
  // already built are not built again when the list grows or scrolls, or
  // when the screen above is rebuilt. The action is not compared; the
  // market opens the row's own lot with it.
  friend bool operator==(const MixRow& a, const MixRow& b) { return a.cur == b.cur && a.l == b.l; }
};

// The number and username a lot of the mixed market stands for, with the
// lot's own price, tier and mark: the sheet shows and charges what the row
// showed.
AnonItem anonOfLot(const core::Rec& lot);
UnameItem unameOfLot(const core::Rec& lot);

// ---- the upgraded-gift market ---------------------------------------------------

QString gmarketPath(const QString& sort, const QString& model, bool mine);
// The asking price of a gift lot: its "lot" object's price, else "sale".
qint64 lotPrice(const core::Rec& x);

struct GiftMarketBody {
  struct State {
    QList<core::Rec> lots;
    QList<std::pair<QString, QString>> models;
    QMap<QString, qint64> floors;
    bool loaded = false;
    QString failed;  // why the list could not be loaded; shown while none was
    QString model, sort = QStringLiteral("new");
    bool mine = false;
    int tick = 0;
    std::optional<core::Rec> open;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

struct LotCard {
  core::Rec x;
  std::function<void()> action;
  ui::View body(ui::Ctx<>& c) const;
};

// The gift detail of the gifts part over the market, for a gift lot.
struct GiftDetailHost {
  core::Rec g;
  bool own = false;
  std::function<void()> onClose, onChanged;
  ui::View body(ui::Ctx<>& c) const;
};

// An upgraded gift's picture: the gifts part's when it is installed, else its
// backdrop with the serial number.
ui::View giftUnique(const std::function<ui::View(const core::Rec&, double)>& drawn, const core::Rec& g, double size);

// ---- lots --------------------------------------------------------------------

struct AnonLot {
  std::shared_ptr<AnonVm> s;
  AnonItem item;
  std::function<void()> onClose, onChanged;
  struct State {
    bool confirm = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

struct UnameLot {
  UnameItem item;
  std::function<void()> onClose, onChanged;
  struct State {
    std::shared_ptr<UnameVm> s = std::make_shared<UnameVm>();
    bool confirm = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// ---- sale price entry ------------------------------------------------------------

// The price typed: the digits 0-9 in order, everything else dropped; 0 when
// none is there, when another script's numeral is, or when it overflows.
qint64 priceValue(const QString& text);

struct SellSheet {
  std::shared_ptr<AnonVm> anon;     // one of the two is set
  std::shared_ptr<UnameVm> uname;
  QString key;
  std::function<void()> onClose;
  struct State {
    QString text;
  };
  ui::View body(ui::Ctx<State>& c) const;
  // The line under the field.
  static QString hintText(const CollectVmBase& s, qint64 value);
};

// ---- owned items --------------------------------------------------------------

struct AnonDetail {
  std::shared_ptr<AnonVm> s;
  QString num;
  std::function<void()> onClose;
  struct State {
    bool sell = false, give = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

struct AnonDetailLoader {
  QString num;
  std::function<void()> onClose;
  struct State {
    std::shared_ptr<AnonVm> s = std::make_shared<AnonVm>();
    bool ready = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

struct UnameDetail {
  std::shared_ptr<UnameVm> s;
  QString name;
  std::function<void()> onClose;
  struct State {
    bool sell = false, give = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

struct UnameDetailLoader {
  QString name;
  std::function<void()> onClose;
  struct State {
    std::shared_ptr<UnameVm> s = std::make_shared<UnameVm>();
    bool ready = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// Whom to give an owned number or username to: the people list, or the
// service's people search for what is typed, then a confirmation.
struct GiveSheet {
  QString name;  // what is given, as the confirmation names it
  std::function<void()> onClose;
  std::function<void(QString pub)> onPick;
  struct State {
    QString q;
    QList<core::Person> found;
    std::optional<core::Person> pick;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// ---- anonymous numbers ----------------------------------------------------------

struct AnonReveal {
  std::shared_ptr<AnonVm> s;
  QString num;
  QString title = QStringLiteral("Новый номер");
  bool again = true;
  std::function<void()> onClose;
  struct State {
    std::optional<QString> shown;
    int round = 0;  // each new number plays the reveal again
  };
  ui::View body(ui::Ctx<State>& c) const;
};

QString anmarketPath(const QString& tier, const QString& sort, bool mine);

struct AnonChip {
  QString text;
  bool on = false;
  std::function<void()> action;
  ui::View body() const;
};

struct AnonMarket {
  std::shared_ptr<AnonVm> s;
  std::function<void()> onClose;
  struct State {
    QString tier, sort = QStringLiteral("new");
    bool mine = false;
    QList<AnonItem> rows;
    bool loaded = false;
    QString failed;  // why the list could not be loaded; shown while none was
    std::optional<AnonItem> lot;
    int extra = 0;  // loads asked by a lot sheet
    quint64 seq = 0, shownSeq = 0;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

struct AnonShop {
  std::function<void()> onClose;
  struct State {
    std::shared_ptr<AnonVm> s = std::make_shared<AnonVm>();
    std::optional<AnonItem> reveal;
    std::optional<QString> detail;
    bool market = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// ---- usernames ---------------------------------------------------------------

// The name asked about: spaces and tabs trimmed, every "@" removed.
QString cleanName(const QString& typed);

struct UnameShop {
  std::function<void()> onClose;
  struct State {
    std::shared_ptr<UnameVm> s = std::make_shared<UnameVm>();
    QString text, hint, okName;
    std::optional<QString> detail;
    bool confirm = false;
    bool prefilled = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// ---- profiles -----------------------------------------------------------------

struct AnonBlock {
  std::optional<core::AnonNum> anon;
  bool isMe = false;
  struct State {
    bool shop = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

struct NftSel {
  QString kind, key, title, tier;
  qint64 ts = 0, price = 0, sale = 0;
  static NftSel of(const core::UnameRow& u);
  static NftSel of(const core::AnonNum& a);
  friend bool operator==(const NftSel&, const NftSel&) = default;
};

struct NftModal {
  NftSel sel;
  core::Profile p;
  bool me = false;
  std::function<void()> onClose, onMore;
  ui::View body(ui::Ctx<>& c) const;
  // The line of when and for how much the collectible was bought.
  static QString purchaseLine(const NftSel& s);
};

struct FlowRow {
  double spacing = 6;
  ui::Size sizeThatFits(ui::Proposal p, ui::Subviews& s) const;
  void placeSubviews(QRectF b, ui::Proposal p, ui::Subviews& s) const;
};

struct ProfileIds {
  core::Profile p;
  bool me = false;
  // How many of the other usernames are shown at first, and how many more
  // each tap on "и ещё N" shows: a profile the service got wrong may list
  // thousands, and every chip is laid out with the block.
  static constexpr int kNamesShown = 30;
  struct State {
    std::optional<NftSel> sel;
    std::optional<QString> detail;
    bool numDetail = false;
    int namesShown = kNamesShown;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace market
