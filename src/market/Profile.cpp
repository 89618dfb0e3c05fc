// What a profile shows of the collectibles: the own anonymous number's card,
// the identifiers block (handle, collectible usernames, number) and the card
// of one collectible.
#include <QClipboard>
#include <QGuiApplication>

#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "async/Clock.h"
#include "market/Market.h"
#include "shell/App.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"

namespace market {

using namespace ui;
namespace P = core::P;

// Draws the collectibles of a profile: the card of the own number, the block of names and number,
// and the sheet about one of them. A tap in the block turns a username or number into an NftSel,
// and the sheet is bound to that selection. The sheet's main button hands the selection back to
// the block, which closes the sheet and then opens a detail cover on the own profile, or leads to
// the market from someone else's. The names are laid out by FlowRow, whose measuring and placing
// passes must break lines alike.
View AnonBlock::body(Ctx<State>& c) const {
  // On someone else's profile the card is left out altogether; their number appears in the
  // identifiers block instead.
  if (!isMe) return EmptyView();
  auto& vm = c.object<core::AppVm>();
  std::vector<View> kids{caption("АНОНИМНЫЙ НОМЕР")};
  if (anon)
    kids.push_back(HStack({.spacing = 10}, {AnonText{anon->fmt, anon->tier, 22}, tierChip(anon->tier), Spacer()}));
  else
    kids.push_back(Text("Начинается с +666. Выпадает случайно: бывают и короткие, и красивые. Номера можно продавать и "
                        "передавать.")
                       .font(Font::system(14))
                       .foreground(P::muted()));
  kids.push_back(GBtn{"Мои номера и маркет", 1, true, [c] { c.set(&State::shop, true); }});
  return VStack({.spacing = 10, .align = HGuide::Leading}, std::move(kids))
      .frame({.maxWidth = inf, .alignment = align::leading})
      .padding(14)
      .background(RoundedRectangle(16).fill(P::card()))
      .fullScreenCover(c.bind(&State::shop), [c, &vm] {
        return View(AnonShop{[c, &vm] {
          c.set(&State::shop, false);
          // The profile, and this card with it, shows the number chosen there.
          vm.refreshProfile();
        }});
      });
}

// The key is the bare name, by which the detail cover is opened later; the title is the same name
// with "@" in front. The user of the title has to allow for that sign.
NftSel NftSel::of(const core::UnameRow& u) {
  return {QStringLiteral("uname"), u.name, u'@' + u.name, u.tier, u.ts, u.price, u.sale};
}

// The key is the raw number and the title its formatted text. The last field, the sale price, is
// fixed at 0, so a number chosen here does not count as being on sale.
NftSel NftSel::of(const core::AnonNum& a) { return {QStringLiteral("num"), a.num, a.fmt, a.tier, a.ts, a.price, 0}; }

// Any kind other than "num" is worded as a name. The price here is the one in the selection's
// "price", not the sale price.
QString NftModal::purchaseLine(const NftSel& s) {
  return (s.kind == u"num" ? QStringLiteral("Номер ") : QStringLiteral("Имя ")) + s.title +
         QStringLiteral(" приобретено на PELKO ") + core::Fmt::ddMMyyyy(s.ts) + QStringLiteral(" за ") +
         core::Fmt::n(s.price) + QStringLiteral(" ЦЮ.");
}

View NftModal::body(Ctx<>& c) const {
  auto& vm = c.object<core::AppVm>();
  const bool num = sel.kind == u"num";
  std::vector<View> kids;
  kids.push_back(HStack({shell::RoundBtn{"close", 38, P::text(), onClose}, Spacer()}));
  kids.push_back(ZStack({Circle().fill(LinearGradient{{{0, core::colorArgb(0xFF3E8EF7)}, {1, core::colorArgb(0xFF7C5CFF)}},
                                                      UnitPoint::topLeading(),
                                                      UnitPoint::bottomTrailing()}),
                         shell::Ico{"gift", 34, Qt::white}})
                     .frame(72, 72));
  // mid(1) takes off the "@" that NftSel::of put in front: "@kot" is handed on as "kot".
  kids.push_back(VStack({.spacing = 4},
                        {num ? View(AnonText{sel.title, sel.tier, 18}) : View(UnameText{sel.title.mid(1), sel.tier, 18}),
                         Text(num ? "коллекционный анонимный номер, принадлежащий" : "коллекционное имя пользователя, принадлежащее")
                             .font(Font::system(15))
                             .foreground(P::text())
                             .multilineTextAlignment(HGuide::Center)}));
  kids.push_back(HStack({.spacing = 8}, {shell::Avatar{p.pub, p.avatar, p.nick, 30, false},
                                         Text(p.nick).font(Font::system(15, Weight::Semibold)).foreground(P::text()).lineLimit(1)})
                     .padding(Insets{5, 5, 5, 14})
                     .background(Capsule().fill(P::card2())));
  kids.push_back(Text(purchaseLine(sel)).font(Font::system(14)).foreground(P::muted()).multilineTextAlignment(HGuide::Center));
  if (!num) {
    // The title already carries its "@", so the link ends in "/#@kot", the same form that the
    // block's copyLink builds from a bare name.
    const QString link = shell::webBase() + QStringLiteral("/#") + sel.title;
    kids.push_back(Button(Text("Копировать ссылку").font(Font::system(15, Weight::Bold)).foreground(P::blue()), [&vm, link] {
      if (auto* cb = QGuiApplication::clipboard()) cb->setText(link);
      vm.say(QStringLiteral("Ссылка скопирована"));
    }));
  }
  // The owner gets the details button for either kind. Others get a button only for a username
  // with a sale price of at least 1; for a number, or a name not on sale, there is none.
  if (me)
    kids.push_back(shell::PrimaryBtn{"Подробнее", true, P::blue(), onMore});
  else if (!num && sel.sale >= 1)
    kids.push_back(shell::PrimaryBtn{"Открыть на маркете", true, P::blue(), onMore});
  kids.push_back(Spacer());
  return VStack({.spacing = 14}, std::move(kids))
      .padding(Insets{14, 18, 10, 18})
      .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
      .background(Rectangle().fill(P::card()).ignoresSafeArea());
}

// Fills lines from left to right and opens a new one when the next child would pass the width.
// With width 100, spacing 6 and children 40, 40 and 30 wide, all 20 high, the first two take one
// line and leave x at 92; the third would end at 122, so it goes to y = 26 and the height is 46.
// With no width proposed, 300 is used.
Size FlowRow::sizeThatFits(Proposal p, Subviews& s) const {
  const double W = p.w ? *p.w : 300;
  double x = 0, y = 0, h = 0;
  for (auto& v : s) {
    const Size z = v.sizeThatFits(Proposal::unspecified());
    // The second condition keeps a child wider than the whole row on the line it is already first
    // on; without it an empty line would be counted before it.
    if (x + z.w > W && x > 0) {
      y += h + spacing;
      x = 0;
      h = 0;
    }
    h = std::max(h, z.h);
    x += z.w + spacing;
  }
  // The width reported is the full row, however short the lines are. The last line adds its height
  // without spacing after it.
  return {W, s.empty() ? 0 : y + h};
}

// Repeats the line breaking of sizeThatFits, with the bounds' edges in place of 0 and the width.
// The two must change together: if one broke lines elsewhere, the children would not fit the
// height that was reported.
void FlowRow::placeSubviews(QRectF b, Proposal, Subviews& s) const {
  double x = b.left(), y = b.top(), h = 0;
  for (auto& v : s) {
    const Size z = v.sizeThatFits(Proposal::unspecified());
    if (x + z.w > b.right() && x > b.left()) {
      x = b.left();
      y += h + spacing;
      h = 0;
    }
    // A child gets the size it asked for, with its top on the line's top, so lower children are
    // not centred against taller ones.
    v.place({x, y}, Proposal{z.w, z.h});
    h = std::max(h, z.h);
    x += z.w + spacing;
  }
}

View ProfileIds::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  // Names are compared in lower case throughout this block, while the chips show them as they were
  // written.
  const QString handleLow = p.handle.toLower();
  QSet<QString> nftNames;
  // Tells whether the handle itself is a collectible, which decides if its chip opens the sheet or
  // copies the link.
  for (const auto& u : p.unames) nftNames.insert(u.name.toLower());
  QList<core::UnameRow> others;
  // The handle has a chip of its own at the front, so its row is left out here. With handle "Kot"
  // and usernames "kot" and "lis", the others are just "lis"; without a handle all rows stay.
  for (const auto& u : p.unames)
    if (u.name.toLower() != handleLow || p.handle.isEmpty()) others << u;
  if (p.handle.isEmpty() && others.isEmpty() && !p.anon) return EmptyView();

  auto copyLink = [&vm](const QString& name) {
    if (auto* cb = QGuiApplication::clipboard()) cb->setText(shell::webBase() + QStringLiteral("/#@") + name);
    vm.say(QStringLiteral("Ссылка скопирована"));
  };
  // The chips' closures run after this body has returned, so they carry a copy of the list, not
  // the view.
  const QList<core::UnameRow> unames = p.unames;
  auto chip = [c, copyLink, unames](const QString& name, bool nft, bool comma) {
    return Button(Text(u'@' + name + (comma ? QStringLiteral(",") : QString()))
                      .font(Font::system(15, Weight::Semibold))
                      .foreground(P::blue())
                      .lineLimit(1),
                  [c, copyLink, unames, name, nft] {
                    // A collectible name is looked up again at the tap and opens the sheet. A
                    // plain handle, or a name not found in the list, falls through to copying its
                    // link.
                    if (nft)
                      for (const auto& u : unames)
                        if (u.name.toLower() == name.toLower()) {
                          c.set(&State::sel, std::optional<NftSel>(NftSel::of(u)));
                          return;
                        }
                    copyLink(name);
                  });
  };

  std::vector<View> sections;
  const bool names = !p.handle.isEmpty() || !others.isEmpty();
  if (names) {
    std::vector<View> flow;
    if (!p.handle.isEmpty()) {
      flow.push_back(chip(p.handle, nftNames.contains(handleLow), false));
      if (!others.isEmpty()) flow.push_back(Text("а также").font(Font::system(15)).foreground(P::muted()));
    }
    // Held between 0 and the number of names. With 12 others and namesShown at 5 the flow gets 5
    // chips, the fifth without a comma, and a button reading "и ещё 7". That button adds another
    // kNamesShown, so a long list opens step by step.
    const qsizetype shown = std::min<qsizetype>(others.size(), std::max(0, c->namesShown));
    for (qsizetype i = 0; i < shown; ++i) flow.push_back(chip(others[i].name, true, i + 1 < shown));
    if (shown < others.size())
      flow.push_back(Button(Text(QStringLiteral("и ещё ") + core::Fmt::n(others.size() - shown))
                                .font(Font::system(15))
                                .foreground(P::muted())
                                .lineLimit(1),
                            [c] { c.update([](State& s) { s.namesShown += kNamesShown; }); }));
    std::vector<View> row{VStack({.spacing = 4, .align = HGuide::Leading},
                                 {Text(p.handle.isEmpty() ? "Имена пользователя" : "Имя пользователя")
                                      .font(Font::system(12))
                                      .foreground(P::muted()),
                                  layout(FlowRow{6}, std::move(flow), "FlowRow")})
                              .frame({.maxWidth = inf, .alignment = align::leading})};
    if (!p.handle.isEmpty()) {
      const QString h = p.handle;
      row.push_back(Button(shell::Ico{"copy", 20, P::blue()}, [copyLink, h] { copyLink(h); }));
    }
    sections.push_back(HStack({.spacing = 8, .align = VGuide::Top}, std::move(row)).padding(Insets{12, 14, 12, 14}));
  }
  // The line is drawn between two parts, so it is left out when either the names or the number are
  // missing.
  if (names && p.anon) sections.push_back(Rectangle().fill(P::card2()).frame({.height = 1}));
  if (p.anon) {
    const core::AnonNum a = *p.anon;
    sections.push_back(
        HStack({.spacing = 8, .align = VGuide::Top},
               {VStack({.spacing = 4, .align = HGuide::Leading},
                       {Text("Анонимный номер").font(Font::system(12)).foreground(P::muted()),
                        HStack({.spacing = 8}, {Button(AnonText{a.fmt, a.tier, 16},
                                                       [c, a] { c.set(&State::sel, std::optional<NftSel>(NftSel::of(a))); }),
                                                tierChip(a.tier)})})
                    .frame({.maxWidth = inf, .alignment = align::leading}),
                Button(shell::Ico{"copy", 20, P::blue()}, [&vm, a] {
                  // The raw number goes to the clipboard, not the formatted text on the screen.
                  if (auto* cb = QGuiApplication::clipboard()) cb->setText(a.num);
                  vm.say(QStringLiteral("Номер скопирован"));
                })})
            .padding(Insets{12, 14, 12, 14}));
  }

  // Taken as copies because the sheet and its callbacks outlive this call of the body.
  const bool mine = me;
  const core::Profile prof = p;
  auto more = [c, &vm, mine](const NftSel& s) {
    // The selection is emptied first, which closes the sheet. On the own profile the detail cover
    // then waits 350 ms, so that it is not opened while the sheet is still leaving; a sleep that
    // reports false opens nothing.
    c.set(&State::sel, std::optional<NftSel>());
    if (mine) {
      (void)async::spawn([c, s]() -> async::Task<void> {
        const bool ok = co_await async::sleep(350);
        if (!ok) co_return;
        // A profile has one number here, so a flag is enough for it; a username has to say which
        // one by its key.
        if (s.kind == u"num")
          c.set(&State::numDetail, true);
        else
          c.set(&State::detail, std::optional<QString>(s.key));
      });
    } else if (s.kind == u"uname" && s.sale >= 1) {
      // For someone else's username on sale, both fields of the profile are emptied and the market
      // is opened. Any other selection just closes the sheet.
      vm.profilePub = std::nullopt;
      vm.profile = std::nullopt;
      vm.marketOpen = true;
    }
  };
  const QString anonNum = p.anon ? p.anon->num : QString();
  return VStack({.spacing = 0, .align = HGuide::Leading}, std::move(sections))
      .frame({.maxWidth = inf, .alignment = align::leading})
      .background(RoundedRectangle(16).fill(P::card()))
      .clipShape(RoundedRectangle(16))
      .sheet<NftSel>(
          c.bind(&State::sel),
          [c, prof, mine, more](const NftSel& s) {
            return View(NftModal{s, prof, mine, [c] { c.set(&State::sel, std::optional<NftSel>()); }, [more, s] { more(s); }});
          },
          {.detents = {Detent::fixed(448)}})
      .fullScreenCover<QString>(c.bind(&State::detail),
                                [c](const QString& n) {
                                  return View(UnameDetailLoader{n, [c] { c.set(&State::detail, std::optional<QString>()); }});
                                })
      .fullScreenCover(c.bind(&State::numDetail), [c, anonNum] {
        return View(AnonDetailLoader{anonNum, [c] { c.set(&State::numDetail, false); }});
      });
}

}  // namespace market
