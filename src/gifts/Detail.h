#pragma once
// GiftDetail: the full-screen view of one gift someone holds, ordinary or
// upgraded: the hero (the gift large, on a colour wash or on its backdrop,
// with the top bar and, for an upgraded gift, its action tiles), the
// giver's message, the table of facts and the actions that fit the viewer
// (upgrade, sell to the state, buy, list or reprice, take off the market,
// pass on, hide or show, wear or take off, give the same).
//
// Money and ownership move at most once per tap: while an action's request
// runs every action is disabled, the request carries a request id kept
// across retries (AppVm::callOnce), and an answer that was lost is settled
// by reloading the gift, never by sending again. An answer that belongs to
// an earlier gift or an earlier state of it never replaces a newer one.
#include <QColor>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "async/Task.h"
#include "core/Json.h"
#include "gifts/Gifts.h"
#include "ui/State.h"
#include "ui/View.h"

namespace core {
class AppVm;
class Net;
}

namespace gifts {

// One row of the table of facts.
struct GvR {
  QString k, v;
  std::optional<QString> chip;
  std::function<void()> tap;
};

// The inputs of the table besides the gift document.
struct GvInputs {
  bool own = false;
  QString ownerPub, ownerNick;  // used when the viewer is not the owner
  QString meNick, mePub;        // the own account's display name and key, empty while it is not loaded
  QString fromNm;               // the sender's name as the screen shows it
  std::function<void()> fromTap, ownerTap;
};

// The rows of a gift document, in order.
std::vector<GvR> gvRows(const core::Rec& g, const GvInputs& in);
// "pm" in tenths of a percent as "1,5%".
QString gvPct(qint64 pm);
// The table: rows with hairlines between them.
ui::View gvTable(const std::vector<GvR>& rows);

// The sender's name and whether it may be tapped.
QString gvSenderName(const core::Rec& g);
// A white line icon of the top bar and the action tiles ("x", "more",
// "send", "wear", "tag", "gift"): its SVG text; no shapes for other names.
QString gvIconSvg(const QString& name);

// What the detail's body reads of a gift document.
struct GiftFacts {
  qint64 id = 0;
  QString gid, name;
  QString msg;             // the giver's message
  qint64 sale = 0;         // the asking price on the market; below 1: not for sale
  qint64 back = 0;         // what the state pays for it
  qint64 upPrice = 0;      // what an upgrade costs
  bool upgraded = false;   // unique, with a number
  qint64 number = 0;       // the upgraded gift's number
  bool hidden = false, worn = false, canUp = false, prepaid = false;
  bool lot = false;        // a market lot (its owner is not shown)
  QString fromPub;         // the giver's key; empty: unknown or hidden
  bool hasFrom = false;    // the giver is told (possibly without a name)
  QString fromNick;
  bool hasOwner = false;   // the document names its holder:
  QString ownerPub, ownerNick;
  // What the hero draws.
  QString tier;
  bool limited = false;    // a limited edition
  qint64 limit = 0;        // its size
  QString filter;          // the upgraded model's colour filter; "none" when it has none
  QString bdId, bdC1, bdC2, symId;  // the upgraded gift's backdrop, with the usual colours when not told

  static GiftFacts parse(const core::Rec& g);
};

struct GiftDetail {
  GiftsRef g;
  bool own = false;
  bool canGive = true;
  std::function<void()> onClose;
  std::function<void()> onChanged;
  // Empty: the detail opens the gift shop (the registry's) over itself.
  std::function<void(const QString& gid)> onGiveAgain;
  QString ownerPub, ownerNick;
  core::Rec gift;

  struct State {
    // The gift as last told by the server (after an upgrade or a reload),
    // for the document the presenter gave (`base`); the presenter's own
    // record wins as soon as it gives another.
    std::optional<core::Rec> doc;
    QJsonObject base;
    // The presenter's record of the latest build, for answers to check
    // against when they come.
    std::shared_ptr<QJsonObject> given = std::make_shared<QJsonObject>();
    int gen = 0;  // raised with every newer document; older answers are dropped
    bool ok3d = true;
    bool confirmUp = false, confirmState = false, confirmBuy = false, sell = false, xfer = false;
    // The person chosen in the transfer picker, waiting for the confirmation.
    QString busy;  // the path of the action whose request runs; empty: none
    bool shop = false;
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The document shown: the server's newer one for the presenter's record, else that record.
  static core::Rec shown(const core::Rec& given, const State& s);
  // The confirmation texts.
  static QString upgradeQuestion(const core::Rec& g);
  static QString stateQuestion(const core::Rec& g);
  static QString buyQuestion(const core::Rec& g);
  static QString itemText(const core::Rec& g);  // "name №n"
};

// One gift as the service answers for its id (GET /api/mod/gift/<id>).
struct GiftLoad {
  std::optional<core::Rec> item;  // the gift, when it came
  bool gone = false;              // the service says it has no such gift for the viewer
  QString failed;                 // otherwise: why nothing can be told of it
};
// Asks for the gift. Only the service's own "not found" (a 404 in its
// words) is `gone`; any other failure, an answer without the gift included,
// is `failed` with the text the user hears.
async::Task<GiftLoad> loadGift(core::Net& net, qint64 id);

// A gift opened by its id (from a gift card in a chat), loaded as it is now
// on every open: "Загрузка…" meanwhile, then its detail. A load that failed
// says why, with "Повторить"; a gift the service says is gone goes to
// `onGone` (the presenter shows where it went), or without one closes.
struct GiftOpen {
  GiftsRef g;
  qint64 id = 0;
  std::function<void()> onClose;
  std::function<void()> onGone;

  struct State {
    std::optional<core::Rec> doc;
    QString failed;
    int key = 0;  // moved on by another try
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// What the detail does, apart from drawing: each action goes to the server
// once (see above) and ends with its toast; the finished ones close the
// detail after telling the presenter.
struct GvActions {
  ui::Ctx<GiftDetail::State> c;
  core::AppVm* vm = nullptr;
  qint64 id = 0;
  QJsonObject base;  // the presenter's record the screen was drawn from
  std::function<void()> onClose, onChanged;

  void hide(bool hidden) const;  // hides a shown gift, shows a hidden one
  void wear(bool worn) const;    // wears it, or takes it off
  void list(qint64 price) const;
  void unlist() const;
  void transfer(const QString& toPub) const;
  void buy(qint64 price) const;
  void toState(qint64 back) const;
  void upgrade() const;
  // The common ending of an action that went through.
  void done(const QString& toast) const;
};

// The hero and the top bar (DetailHero.cpp).
struct GvHeroIn {
  GiftsRef g;
  GiftFacts doc;
  bool own = false, canGive = true, ok3d = true, busy = false;
  bool covered = false;  // a dialog of the screen's lies over the hero
  double width = 390;
  std::function<void()> on3dFail, onClose, onHide, onState, onGiveAgain, onXfer, onWear, onSell, onUnlist, onBuy;
};
ui::View gvHero(const GvHeroIn& in);
ui::View gvTop(const GvHeroIn& in);
ui::View gvRound(const QString& icon);
ui::View gvAct(const QString& icon, const QString& label, std::function<void()> action, bool enabled = true);
ui::View gvIcon(const QString& name, double size);
// The big picture: the live model when the engine works, else the still one.
ui::View gvPicture(const GvHeroIn& in, double frame, double still, const QString& filter);

}  // namespace gifts
