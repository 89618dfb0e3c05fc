/*
 * Draws the gifts section of a profile: a card with a heading and a three-column grid of square
 * tiles, a give button under it, and the full-screen detail and shop that open over it. A keyed
 * task loads the list through the block's actions, and the state then picks between failure,
 * loading, empty and grid. A tapped tile sets the open gift, the detail can hand over to the shop
 * with a gift chosen, and a change reported by either cover asks for a reload.
 */
#include "gifts/Block.h"

#include "async/Clock.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "gifts/Controls.h"
#include "gifts/Detail.h"
#include "gifts/Pictures.h"
#include "gifts/Pill.h"
#include "gifts/Shop.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "ui/Scroll.h"
#include "ui/Ui.h"

namespace gifts {

using namespace ui;
namespace P = core::P;

// ---- the cell

View GiftTile::fromBadge(const HeldGift& x) {
  // Without a sender the badge is a plain question mark; a sender with an empty nick still gets an
  // avatar, with the question mark passed as the name.
  View inside = x.hasFrom ? View(shell::Avatar{x.fromPub, x.fromAvatar,
                                               x.fromNick.isEmpty() ? QStringLiteral("?") : x.fromNick, 20})
                          : View(Text(QStringLiteral("?")).font(Font::system(11, Weight::Bold)).foreground(QColor(Qt::white)));
  return ZStack({Circle().fill(withAlpha(Qt::black, 0.4)), inside}).frame(20, 20);
}

View GiftTile::body() const {
  const bool hidden = x.hidden;
  const auto pill = tilePill(x);
  const GiftsRef gifts = g;
  // The closure below holds copies rather than this, so it does not depend on the tile object
  // still existing when it runs.
  const HeldGift held = x;
  View square = GeometryReader([gifts, held, hidden, pill](Size sz) -> View {
    const double s = sz.w;
    // A plain gift's art takes 0.66 of the side, about 69 in a tile 105 wide, while an upgraded
    // gift's picture gets the full side.
    View pic = held.upgraded ? View(GiftUnique{.g = gifts, .gift = held.rec, .size = s, .big = false, .showNo = true})
                             : View(GiftArt{.g = gifts, .gid = held.gid, .size = 0.66 * s});
    // Spacers push the badge and the hidden label to the top corners and the pill to the bottom
    // left. The inner test on the pill keeps an empty one from being dereferenced while the
    // arguments are built.
    View over = VStack({.spacing = 0},
                       {
                           HStack({.spacing = 0, .align = VGuide::Top},
                                  {
                                      fromBadge(held),
                                      Spacer(),
                                      when(hidden, Text(QStringLiteral("скрыт"))
                                                       .font(Font::system(10))
                                                       .foreground(QColor(Qt::white))
                                                       .padding(6)),
                                  }),
                           Spacer(),
                           HStack({when(bool(pill), pill ? View(PillView{*pill}) : View()), Spacer()}),
                       })
                    .padding(5);
    // Only the picture fades for a hidden gift; the backing, badge, label and pill keep their full
    // strength.
    return ZStack({
                      Rectangle().fill(P::card2()),
                      pic.opacity(hidden ? 0.45 : 1).frame(s, s),
                      over,
                  })
        .frame(s, s);
  });
  // The ratio of 1 is what lets the closure above read the width alone and use it as the height
  // too.
  return PlainButton(square.aspectRatio(1.0).clipShape(RoundedCornerShape16()).contentShape(RoundedCornerShape16()),
                     action);
}

// ---- the block

namespace {
// A tile's side in a phone's width: the card's width in three, less the gaps.
constexpr double kTileEstimate = 105;
}  // namespace

// Gives the whole list when it is expanded or no longer than kCollapsed, otherwise the first
// kCollapsed gifts in their order.
QList<HeldGift> GiftsBlock::shownItems(const QList<HeldGift>& items, bool all) {
  if (all || items.size() <= kCollapsed) return items;
  return items.mid(0, kCollapsed);
}

int GiftsBlock::upgraded(const QList<HeldGift>& items) {
  int n = 0;
  for (const auto& x : items) n += x.upgraded ? 1 : 0;
  return n;
}

View GiftsBlock::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  // The key joins the account and the tick, "ab#2" for account ab at tick 2, so a change in either
  // gives the load task a new key.
  const QString key = pub + u'#' + QString::number(c->tick);
  const BlockActions act{c, &vm};
  c.task(key, [act, p = pub] { return act.load(p); });

  // Counted over the full list, so the heading includes upgraded gifts that the collapsed grid
  // leaves out; at 0 the heading omits the figure.
  const int up = upgraded(c->items);
  std::vector<View> card;
  card.push_back(HStack({.align = VGuide::Center},
                        {
                            Text(QStringLiteral("Подарки") +
                                 (up >= 1 ? QStringLiteral(" · улучшено ") + QString::number(up) : QString()))
                                .font(Font::system(16, Weight::Bold))
                                .foreground(P::text()),
                            Spacer(),
                            PlainButton(Text(QStringLiteral("Маркет"))
                                            .font(Font::system(14, Weight::Semibold))
                                            .foreground(P::blue())
                                            .padding(Horizontal, 8)
                                            .padding(Vertical, 4),
                                        [act] { act.openMarket(); }),
                            Text(c->loaded ? QString::number(c->count) : QString())
                                .font(Font::system(14))
                                .foreground(P::muted()),
                        }));
  // A failure takes over the card only while nothing has loaded; once loaded is set, the gifts
  // stay and the failure text is not drawn here. Not loaded and no failure text means the load is
  // still awaited.
  if (!c->loaded && !c->failed.isEmpty()) {
    card.push_back(VStack({.spacing = 10, .align = HGuide::Leading},
                          {
                              Text(c->failed).font(Font::system(14)).foreground(P::muted()),
                              Button(Text(QStringLiteral("Повторить"))
                                         .font(Font::system(14, Weight::Semibold))
                                         .foreground(P::text())
                                         .padding(Insets{8, 18, 8, 18})
                                         .background(Capsule().fill(P::card2())),
                                     [act] { act.retry(); }),
                          }));
  } else if (!c->loaded) {
    card.push_back(Text(QStringLiteral("Загрузка…")).font(Font::system(14)).foreground(P::muted()));
  } else if (c->items.isEmpty()) {
    card.push_back(Text(isMe ? QStringLiteral("Пока нет подарков. Коллеги могут подарить их из твоего профиля.")
                             : QStringLiteral("Подарков пока нет. Подари первым."))
                       .font(Font::system(14))
                       .foreground(P::muted()));
  } else {
    // Three to a row, built as they scroll in: a list of thousands shown
    // whole builds only the tiles that show. A short last row keeps its
    // tiles the width of the others. Tiles go by their place: a list may
    // name one gift twice.
    auto shown = std::make_shared<const QList<HeldGift>>(shownItems(c->items, c->all));
    // The count and the tile builder use the same immutable list, so every index below the count
    // stays valid even if the state's items are replaced meanwhile. The estimate of 105 matches a
    // card 359 wide: 28 of padding and two gaps of 8 leave 315 for three tiles.
    card.push_back(LazyStack({.spacing = 8, .columns = 3, .columnSpacing = 8, .estimate = kTileEstimate},
                             LazyRows{int(shown->size()), [](int i) { return Key(i); },
                                      [shown, g = g, c](int i) {
                                        const HeldGift& x = (*shown)[i];
                                        // The tap handler captures its own copy of the gift, so
                                        // the detail opens on what the tile showed, whatever has
                                        // become of the list since.
                                        return View(GiftTile{g, x, [c, x] {
                                          c.set(&State::open, std::optional<GiftSel>(GiftSel{x}));
                                        }});
                                      }}));
    // Offered only while the grid is cut short; setting all makes shownItems return the full list
    // and removes this button.
    if (c->items.size() > kCollapsed && !c->all) {
      card.push_back(PlainButton(Text(QStringLiteral("Показать все · ") + QString::number(c->count))
                                     .font(Font::system(14, Weight::Semibold))
                                     .foreground(P::blue()),
                                 [c] { c.set(&State::all, true); })
                         .padding(Top, 2));
    }
  }

  View block = VStack({.spacing = 12},
                      {
                          VStack({.spacing = 10, .align = HGuide::Leading}, std::move(card))
                              .frame({.maxWidth = inf, .alignment = align::leading})
                              .padding(14)
                              .cardBG(16),
                          GBtn{isMe ? QStringLiteral("Подарить себе") : QStringLiteral("Подарить подарок"), 0, true,
                               [c] {
                                 // Clears the id a previous "give again" may have left, before the
                                 // shop opens; otherwise the shop would be handed that old gift.
                                 c.set(&State::shopGid, QString());
                                 c.set(&State::shopOn, true);
                               }},
                      });

  const QString owner = pub, nick = name;
  const bool own = isMe;
  const GiftsRef gifts = g;
  return block
      .fullScreenCover<GiftSel>(c.bind(&State::open),
                                [c, act, own, gifts, owner, nick](const GiftSel& s) -> View {
                                  auto close = [c] { c.set(&State::open, std::optional<GiftSel>()); };
                                  // Giving the same: the detail goes first, and the shop
                                  // comes once it has gone, with that gift chosen.
                                  auto giveAgain = [c](const QString& gid) {
                                    c.set(&State::open, std::optional<GiftSel>());
                                    c.set(&State::shopGid, gid);
                                    async::clock().schedule(kShopAfterDetailMs, [c] {
                                      // The block may have gone while the delay ran, so the state
                                      // is written only if its context is still alive.
                                      if (c.alive()) c.set(&State::shopOn, true);
                                    });
                                  };
                                  return View(GiftDetail{.g = gifts,
                                                         .own = own,
                                                         .canGive = true,
                                                         .onClose = close,
                                                         .onChanged = [act] { act.reload(); },
                                                         .onGiveAgain = giveAgain,
                                                         .ownerPub = owner,
                                                         .ownerNick = nick,
                                                         .gift = s.x.rec});
                                })
      .fullScreenCover(c.bind(&State::shopOn), [c, act, gifts, owner, nick] {
        // shopGid is read when the cover is built: empty after the give button, the repeated
        // gift's id when coming from the detail. It therefore has to be set before shopOn.
        return View(GiftShop{gifts, owner, nick, c->shopGid, [c] { c.set(&State::shopOn, false); },
                             [act] { act.reload(); }});
      });
}

}  // namespace gifts
