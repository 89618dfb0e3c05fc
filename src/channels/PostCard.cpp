/*
 * Draws one channel post as a card and opens the sheets that belong to it. body parses the raw
 * records once into a Read, and the helpers build their rows from it without parsing again. Taps
 * either call PostActions or set a field of the state; present binds those fields to sheets and
 * covers, so setting one opens its sheet and clearing it closes it. Handlers run after body has
 * returned, which is why they capture copies and never a reference to the Read.
 */
#include "channels/PostCard.h"

#include "channels/AdEvents.h"
#include "channels/Attachments.h"
#include "channels/CardGround.h"
#include "channels/CardActs.h"
#include "channels/GwCard.h"
#include "channels/Identity.h"
#include "channels/PostReaderSheets.h"
#include "channels/Reactions.h"
#include "shell/RichText.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Tabs.h"
#include "media/Viewers.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

// An edit time below 1 counts as not edited, and the publication time is shown.
QString PostCard::metaTime(const Post& post) {
  return post.ed >= 1 ? QStringLiteral("изменено ") + core::Fmt::hm(post.ed) : core::Fmt::hm(post.ts);
}

// Zero comments give an invitation to write one instead of a count.
QString PostCard::commentsLabel(qint64 cn) {
  if (cn < 1) return QStringLiteral("Комментировать");
  return QString::number(cn) + u' ' + core::Fmt::plural(cn, u"комментарий", u"комментария", u"комментариев");
}

View PostCard::head(Cx& c, const Read& r) const {
  auto& vm = c.object<core::AppVm>();
  // An advertisement shows its tag and headline where an ordinary post shows its time.
  View sub = r.ad ? View(HStack({.spacing = 6}, {
                                                  AdTag{},
                                                  Text(r.ad->head)
                                                      .font(Font::system(12))
                                                      .foreground(P::muted())
                                                      .lineLimit(1),
                                              }))
                : View(Text(core::Fmt::time(r.p.ts)).font(Font::system(12)).foreground(P::muted()));
  std::vector<View> row{
      Button(HStack({.spacing = 10},
                    {
                        ChAvatar{r.ch.id, r.ch.ava, 36},
                        VStack({.spacing = 0, .align = HGuide::Leading},
                               {ChName{r.ch.name, r.ch.ver, 15}, sub}),
                        Spacer(),
                    }),
             onOpen)
          .id(QStringLiteral("head")),
  };
  // Offered to readers who aren't subscribed, and only when the card is a recommendation or an
  // advertisement. It is added beside the header button, not inside it, so subscribing doesn't
  // also open the channel.
  if ((rec || ad) && !r.ch.sub) {
    row.push_back(subscribeButton(vm, r.ch.id, ad, onChanged, 13, Insets{6, 12, 6, 12}));
  }
  return HStack({.spacing = 10}, std::move(row));
}

View PostCard::repostHeader(const Read& r) const {
  // Dereferenced without a test: call this only when the post has fwd set, as body does.
  const PostOrigin& f = *r.p.fwd;
  // The action holds its own copies of act and the origin's id, because r is a local of body and
  // is gone by the time of a tap.
  return Button(HStack({.spacing = 6},
                       {
                           shell::Ico{QStringLiteral("fwd"), 15, P::sky()},
                           Text(QStringLiteral("Репост из ") + f.name)
                               .font(Font::system(13, Weight::Semibold))
                               .foreground(P::sky())
                               .lineLimit(1),
                           when(f.ver, shell::VerifiedBadge{13}),
                       })
                    .padding(Insets{5, 10, 5, 10})
                    .background(Capsule().fill(withAlpha(P::blue(), 0.16))),
                [act = r.act, origin = f.cid] { act.openChannel(origin); })
      .id(QStringLiteral("fwd"));
}

View PostCard::lock(Cx& c, const Read& r) const {
  // The same precondition as in repostHeader: lock must be set, which body checks before calling.
  const PostLock& l = *r.p.lock;
  const qint64 n = l.n;
  return VStack({.spacing = 8},
                {
                    shell::Ico{QStringLiteral("lock"), 30, P::orange()},
                    Text(QStringLiteral("Платный пост") +
                         (n >= 1 ? QStringLiteral(" · вложений: ") + QString::number(n) : QString()))
                        .font(Font::system(13))
                        .foreground(P::muted()),
                    shell::PrimaryBtn{QStringLiteral("Открыть за ") + core::Fmt::n(l.price) + QStringLiteral(" ЦЮ"),
                                      !c->unlocking, P::orange(), [c, act = r.act] {
                                        // Looks at the live state, so a second quick tap doesn't
                                        // start another unlock even if the button hasn't been
                                        // redrawn yet.
                                        if (c->unlocking) return;
                                        c.set(&State::unlocking, true);
                                        // The flag is cleared by the callback given to unlock;
                                        // until that runs, the button stays disabled.
                                        act.unlock([c] { c.set(&State::unlocking, false); });
                                      }},
                })
      .padding(16)
      .frame({.maxWidth = inf})
      .background(RoundedRectangle(14).fill(withAlpha(P::orange(), 0.12)));
}

// Buttons come first and the views and time last. Each button has its own condition, so the row
// can hold from none to four of them.
View PostCard::actionRow(Cx& c, const Read& r) const {
  std::vector<View> row;
  if (tipsAllowed(r.ch))
    row.push_back(Button(Text(QStringLiteral("Поддержать"))
                             .font(Font::system(14, Weight::Semibold))
                             .foreground(P::orange())
                             .lineLimit(1)
                             .fixedSize(),
                         [c] { c.set(&State::pay, true); }));
  // Managing rights alone aren't enough: an icon also needs its callback, so an owner that sets
  // just onEdit gets no bin.
  if (canManage) {
    if (onEdit) row.push_back(Button(shell::Ico{QStringLiteral("edit"), 19, P::muted()}, onEdit).id(QStringLiteral("edit")));
    if (onDelete)
      row.push_back(Button(shell::Ico{QStringLiteral("trash"), 19, P::red()}, onDelete).id(QStringLiteral("trash")));
  }
  // Advertisements can't be shared from the card.
  if (!ad)
    row.push_back(Button(shell::Ico{QStringLiteral("fwd"), 19, P::muted()}, [c] { c.set(&State::share, true); })
                      .id(QStringLiteral("share")));
  // Takes up the free width, pushing the views and time to the far edge.
  row.push_back(Spacer(0));
  // Font, colour and line limit are set on the stack and so apply to both texts inside it.
  row.push_back(HStack({.spacing = 5},
                       {
                           shell::Ico{QStringLiteral("eye"), 13, P::dim()},
                           Text(compactCount(r.p.views)),
                           Text(metaTime(r.p)),
                       })
                    .font(Font::system(13))
                    .foreground(P::dim())
                    .lineLimit(1)
                    .minimumScaleFactor(0.8));
  return HStack({.spacing = 14}, std::move(row));
}

View PostCard::commentsRow(Cx& c, const Read& r) const {
  const qint64 cn = r.p.comments;
  const QList<Commenter>& cav = r.p.commenters;
  View lead = shell::Ico{QStringLiteral("bubble"), 22, P::blue()};
  // Both conditions matter: a count without known commenters keeps the bubble icon, since an empty
  // row of faces would leave nothing before the label.
  if (cn >= 1 && !cav.isEmpty()) {
    // Each face is ringed in the card's colour where it overlaps the next:
    // the ring is the same for every face in the row and on every card
    // that falls as far within a device pixel, so it is kept and copied
    // rather than stroked again.
    std::vector<View> faces;
    for (const auto& a : cav)
      faces.push_back(View(shell::Avatar{a.pub, a.avatar, a.name, 28})
                          .overlay(shell::keptOutline(P::card(), 2, 28)));
    // Negative spacing makes the faces overlap by 9: three faces of 28 take 28 + 19 + 19 = 66.
    lead = HStack({.spacing = -9}, std::move(faces));
  }
  return VStack({.spacing = 10},
                {
                    Rectangle().fill(withAlpha(QColor(Qt::white), 0.1)).frame({.maxWidth = inf, .height = 0.5}),
                    Button(HStack({.spacing = 10},
                                  {
                                      lead,
                                      Text(commentsLabel(cn))
                                          .font(Font::system(16, Weight::Medium))
                                          .foreground(P::blue())
                                          .lineLimit(1),
                                      Spacer(0),
                                      shell::Ico{QStringLiteral("chv"), 16, P::blue()},
                                  })
                               .contentShape(Rectangle()),
                           [c] { c.set(&State::comments, true); })
                        .id(QStringLiteral("comments")),
                });
}

View PostCard::body(Cx& c) const {
  Channel chan = Channel::parse(ch);
  Post post = Post::parse(p);
  // Built before the next line moves chan and post away; after that their ids and reactions could
  // no longer be relied on.
  PostActions act{&c.object<core::AppVm>(), chan.id, post.id, onChanged, post.rx};
  // Parses the advertisement only when there is one, so r.ad also tells head which subtitle to
  // draw.
  const Read r{std::move(chan), std::move(post), ad ? std::optional(Ad::parse(*ad)) : std::nullopt, std::move(act)};
  std::vector<View> rows;
  // From here the order of the pushes is the order on the card, top to bottom; optional parts are
  // simply not added, so they leave no gap.
  if (showHead) rows.push_back(head(c, r));
  if (r.p.fwd) rows.push_back(repostHeader(r));
  // Read once and shared by all attachments of the post.
  const double scale = mainScreenScale();
  for (const auto& a : r.p.atts)
    rows.push_back(attView(a, scale, [c](const QString& m) { c.set(&State::media, m); }));
  if (!r.p.text.isEmpty())
    rows.push_back(View(shell::MsgText{r.p.text, {}, P::text()})
                       .font(Font::system(16))
                       .frame({.maxWidth = inf, .alignment = align::leading}));
  // The sales summary depends on its own flag and not on the lock, so the two are decided
  // separately.
  if (r.p.sales)
    rows.push_back(Text(QStringLiteral("Платный пост · ") + core::Fmt::n(r.p.price) + QStringLiteral(" ЦЮ · открыли ") +
                        QString::number(r.p.sold) + QStringLiteral(" · +") + core::Fmt::n(r.p.income) +
                        QStringLiteral(" ЦЮ"))
                       .font(Font::system(13, Weight::Semibold))
                       .foreground(P::orange())
                       .frame({.maxWidth = inf, .alignment = align::leading}));
  // Kept because it decides two things: whether the unlock box appears and, further down, whether
  // the comments row is left out.
  const bool locked = bool(r.p.lock);
  if (locked) rows.push_back(lock(c, r));
  if (r.p.gw) rows.push_back(GwCard{r.ch.id, r.p.id, *r.p.gw, onChanged});
  rows.push_back(ReactionRow{r.p.rx, [act = r.act](const QString& key) { act.react(key); },
                             [c] { c.set(&State::picker, true); }});
  rows.push_back(actionRow(c, r));
  // Comments are hidden when the channel has them switched off, and also while the post is locked.
  if (!r.ch.cmOff && !locked) rows.push_back(commentsRow(c, r));
  View card = VStack({.spacing = 10, .align = HGuide::Leading}, std::move(rows))
                  .padding(14)
                  .frame({.maxWidth = inf, .alignment = align::leading});
  // The sheets are attached to the finished card, outside its padding and background.
  return present(onCard(card, 18, c.env().theme.card), c, r);
}

// Attaches a sheet or cover for each state field that the rows set. Building the contents inside
// lambdas means a sheet is made from the values captured here, not from members of this view.
View PostCard::present(View card, Cx& c, const Read& r) const {
  // Copies for the lambdas below, which may run when this PostCard no longer exists.
  const core::Rec chDoc = ch, post = p;
  const QString cid = r.ch.id;
  const qint64 pid = r.p.id;
  const bool isAd = bool(ad);
  auto changed = onChanged;
  // Turns a pointer to a flag into a close handler: off(&State::pay) gives a function that sets
  // pay to false. It fits bool fields only, so the media viewer, whose field is an optional
  // string, clears it by itself.
  auto off = [c](bool State::*f) { return [c, f] { c.set(f, false); }; };
  // Comments may have been written however the sheet was closed (its own
  // button or Esc): the owner reloads either way.
  c.onChange<bool>(c->comments, [changed](const bool& was, const bool& now) {
    // Acts on the step from true to false, so opening the sheet reloads nothing.
    if (was && !now && changed) changed();
  });
  return card
      .sheet(c.bind(&State::picker),
             [c, act = r.act] {
               return View(ReactionPicker{[c, act](const QString& e) {
                 // The picker is closed first, then the reaction is sent, so the sheet doesn't
                 // wait for an answer.
                 c.set(&State::picker, false);
                 act.react(e);
               }});
             },
             {.detents = {Detent::fixed(ReactionPicker::kHeight)}})
      .fullScreenCover(c.bind(&State::comments),
                       [chDoc, pid, isAd, off] {
                         return View(CommentsSheet{chDoc, pid, isAd, off(&State::comments)});
                       })
      .fullScreenCover(c.bind(&State::pay),
                       [c, cid, pid, changed, off] {
                         // There are two ways out: closing just clears the flag, while a completed
                         // tip clears it and also tells the owner to reload.
                         return View(PaySheet{cid, pid, off(&State::pay), [c, changed] {
                                                c.set(&State::pay, false);
                                                if (changed) changed();
                                              }});
                       })
      .fullScreenCover(c.bind(&State::share),
                       [chDoc, post, off] { return View(RepostSheet{chDoc, post, off(&State::share)}); })
      .fullScreenCover<QString>(c.bind(&State::media), [c](const QString& m) {
        // The field holds the chosen attachment's key and doubles as the open flag; resetting it
        // to nullopt closes the viewer.
        return media::viewerFor(media::ViewerItem{m}, [c] { c.set(&State::media, std::nullopt); });
      });
}

}  // namespace channels
