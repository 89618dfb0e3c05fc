#pragma once
// The screens the tab shell hosts that belong to other parts of the app
// (chat list, conversation, channels, music, settings, market, people
// sheets, short videos), and the parts of other subsystems a profile shows.
// The shell builds them through the registry's Screens (shell/Registry.h),
// so each part puts its real screen there at start-up without the shell
// depending on it.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/ConvState.h"
#include "core/Models.h"
#include "ui/Ui.h"

namespace core {
class AppVm;
}

namespace shell {

struct Screens {
  std::function<ui::View(std::function<void()> onNewChat, std::function<void()> onNewGroup)> chats;
  std::function<ui::View()> vorra, channels, music, settings, musicOverlay, profile, giftSnapHost;
  std::function<ui::View(bool embedded)> market;
  std::function<ui::View(core::Conv c, std::shared_ptr<core::ConvState> s)> conv;
  std::function<ui::View(std::function<void()> onClose)> newChat, newGroup;
  // A group's details over its conversation, and the own profile's forms
  // that the settings screen opens.
  std::function<ui::View(QString id, std::function<void()> onClose)> groupInfo;
  std::function<ui::View(std::function<void()> onClose)> profileEdit, handle;
  // The advertising cabinet without a channel chosen.
  std::function<ui::View(std::function<void()> onClose)> adCabinet;
  // The wallet, the rating, the subscription and buying ЦЮ: full-screen
  // pages closed by onClose; the subscription banner; the level badge.
  std::function<ui::View(std::function<void()> onClose)> money, rating, velto, tsyuBuy;
  std::function<ui::View(bool on, std::function<void()> action)> veltoBanner;
  std::function<ui::View(qint64 n, double size, std::function<void()> onTap)> lvlPill;
  // The collectible-username shop and the own bots, full-screen over the
  // settings tab, closed by onClose.
  std::function<ui::View(std::function<void()> onClose)> unameShop, bots;
  // An anonymous number in its tier's colours (the settings header, profiles).
  std::function<ui::View(const core::AnonNum& anon, double size)> anonText;
  // The settings part: the first-contact card of a new direct chat (the
  // partner's key and what the service says of them); empty: the
  // conversation's own plain card.
  std::function<ui::View(const QString& pub, const core::Intro& intro)> introPlaque;
  // A person the chat list's search found, drawn by the people part's row:
  // no selection mark, `action` on a tap anywhere on it. Empty (the search
  // shows no people) until the people part puts its row in.
  std::function<ui::View(const core::Person& p, std::function<void()> action)> personRow;
  // The stories strip over the chat list's folders; empty: the chat list's
  // own strip (the account's circle alone).
  std::function<ui::View()> storiesBar;
  // Stories over another screen (a channel's): the viewer of `groups` from
  // `start`, and the composer of a story for the channel `channelId`
  // (onDone once it is published). Empty: neither opens.
  std::function<ui::View(const QList<core::Rec>& groups, int start, std::function<void()> onClose)> storyViewer;
  std::function<ui::View(const QString& channelId, std::function<void()> onClose, std::function<void()> onDone)>
      storyComposer;
  // A worn gift's picture beside a name; empty: the square stays empty.
  std::function<ui::View(const core::Worn& worn, double size)> wornArt;
  // Gift pictures and catalogue colours in gift messages; any left empty keeps
  // the message card's own stand-in (see chats::GiftMessageCard).
  struct GiftPictures {
    std::function<ui::View(const QString& gid, double size)> art;
    std::function<ui::View(const core::Rec& gift, double size)> unique;
    // The same as a small tile without its serial number (market rows and cards).
    std::function<ui::View(const core::Rec& gift, double size)> tile;
    std::function<QColor(const QString& gid)> color;
  } giftPictures;
  // Markets: the detail of an upgraded gift or a gift lot (the gifts part's),
  // opened from the market's rows over the market. `own`: the viewer owns it;
  // onChanged after a completed action, onClose when it goes. Empty: the
  // market's gift rows open nothing yet.
  std::function<ui::View(const core::Rec& g, bool own, std::function<void()> onClose,
                         std::function<void()> onChanged)>
      giftDetail;
  // Gifts: a gift opened by its id (a chat's gift card), loaded as it is now.
  // onGone when the service says it has no such gift. Empty: the card opens
  // the profile the gift went to.
  std::function<ui::View(qint64 id, std::function<void()> onClose, std::function<void()> onGone)> giftById;
  // Gifts: the recipient picker for passing a gift on, and the sale price dialog.
  // `what` names the gift (or item) in the picker's confirmation and under
  // the dialog's title.
  std::function<ui::View(const QString& what, std::function<void(const QString& pub, const QString& name)> pick, std::function<void()> close)> giftTransferPicker;
  std::function<ui::View(const QString& what, qint64 initial, std::function<void(qint64 price)> done, std::function<void()> cancel)> giftSalePrice;
  std::function<ui::View(const QString& to, const QString& name, const QString& initial, std::function<void()> close, std::function<void()> done)> giftShop;
};
// Screens whose every entry builds an empty view: what a registry holds until
// the parts put their own.
Screens emptyScreens();

// Views of other parts of the app that a profile shows: the gifts block and
// the backdrop of a worn gift, the identifiers, the anonymous number and the
// "NFT" mark, the report and block buttons. (The level badge and the own
// rating screen come from the screens, where the wallet part puts them.)
struct ProfileParts {
  std::function<ui::View(const QString& pub, bool isMe, const QString& name)> giftsBlock;
  std::function<ui::View(const std::optional<core::Worn>& worn, bool topFade)> wornBackdrop;
  std::function<ui::View(const core::Profile& p, bool me)> profileIds;
  std::function<ui::View(const std::optional<core::AnonNum>& anon, bool isMe)> anonBlock;
  std::function<ui::View()> nftBadge;
  std::function<ui::View(const QString& pub)> profileSafety;
};

}  // namespace shell
