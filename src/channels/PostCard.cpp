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

namespace {
// A reaction goes to the server as it is; the chips show only what the
// reloaded post says.
void react(core::AppVm& vm, const QString& cid, qint64 pid, const QString& key, std::function<void()> changed) {
  cardSend(vm, cid, QStringLiteral("act"), {{"act", "react"}, {"id", pid}, {"r", key}},
           {.done = [changed](const core::Rec&) {
             if (changed) changed();
           }});
}
}  // namespace

QString PostCard::metaTime() const {
  const qint64 ed = p.i64(u"ed");
  return ed >= 1 ? QStringLiteral("изменено ") + core::Fmt::hm(ed) : core::Fmt::hm(p.i64(u"ts"));
}

QString PostCard::commentsLabel(qint64 cn) {
  if (cn < 1) return QStringLiteral("Комментировать");
  return QString::number(cn) + u' ' + core::Fmt::plural(cn, u"комментарий", u"комментария", u"комментариев");
}

View PostCard::head(Cx& c) const {
  auto& vm = c.object<core::AppVm>();
  View sub = ad ? View(HStack({.spacing = 6}, {
                                                  AdTag{},
                                                  Text(ad->str(u"head"))
                                                      .font(Font::system(12))
                                                      .foreground(P::muted())
                                                      .lineLimit(1),
                                              }))
                : View(Text(core::Fmt::time(p.i64(u"ts"))).font(Font::system(12)).foreground(P::muted()));
  std::vector<View> row{
      Button(HStack({.spacing = 10},
                    {
                        ChAvatar{ch.str(u"id"), ch.str(u"ava"), 36},
                        VStack({.spacing = 0, .align = HGuide::Leading},
                               {ChName{ch.str(u"name"), ch.bool_(u"ver"), 15}, sub}),
                        Spacer(),
                    }),
             onOpen)
          .id(QStringLiteral("head")),
  };
  if ((rec || ad) && !ch.bool_(u"sub")) {
    row.push_back(subscribeButton(vm, ch.str(u"id"), ad, onChanged, 13, Insets{6, 12, 6, 12}));
  }
  return HStack({.spacing = 10}, std::move(row));
}

View PostCard::repostHeader(Cx& c) const {
  auto& vm = c.object<core::AppVm>();
  const core::Rec f = *p.obj(u"fwd");
  const QString origin = f.str(u"cid");
  return Button(HStack({.spacing = 6},
                       {
                           shell::Ico{QStringLiteral("fwd"), 15, P::sky()},
                           Text(QStringLiteral("Репост из ") + f.str(u"name"))
                               .font(Font::system(13, Weight::Semibold))
                               .foreground(P::sky())
                               .lineLimit(1),
                           when(f.bool_(u"ver"), shell::VerifiedBadge{13}),
                       })
                    .padding(Insets{5, 10, 5, 10})
                    .background(Capsule().fill(withAlpha(P::blue(), 0.16))),
                [&vm, origin] {
                  vm.tab = core::tabs::channels;
                  vm.openChannel = origin;
                })
      .id(QStringLiteral("fwd"));
}

View PostCard::lock(Cx& c) const {
  const core::Rec l = *p.obj(u"lock");
  const qint64 n = l.int_(u"n");
  const PostCard self = *this;
  return VStack({.spacing = 8},
                {
                    shell::Ico{QStringLiteral("lock"), 30, P::orange()},
                    Text(QStringLiteral("Платный пост") +
                         (n >= 1 ? QStringLiteral(" · вложений: ") + QString::number(n) : QString()))
                        .font(Font::system(13))
                        .foreground(P::muted()),
                    shell::PrimaryBtn{QStringLiteral("Открыть за ") + core::Fmt::n(l.int_(u"price")) + QStringLiteral(" ЦЮ"),
                                      !c->unlocking, P::orange(), [c, self] { self.unlock(c); }},
                })
      .padding(16)
      .frame({.maxWidth = inf})
      .background(RoundedRectangle(14).fill(withAlpha(P::orange(), 0.12)));
}

void PostCard::unlock(Cx c) const {
  if (c->unlocking) return;
  auto& vm = c.object<core::AppVm>();
  c.set(&State::unlocking, true);
  auto changed = onChanged;
  cardSend(vm, ch.str(u"id"), QStringLiteral("act"), {{"act", "unlock"}, {"id", p.i64(u"id")}},
           {.done =
                [&vm, changed](const core::Rec&) {
                  vm.say(QStringLiteral("Пост открыт"));
                  vm.reloadMe();
                  if (changed) changed();
                },
            .fail = [&vm](const QString& e) { vm.say(e); },
            .after = [c] { c.set(&State::unlocking, false); },
            // The post opened or not: the channel and the balance show which.
            .once = true,
            .lost =
                [&vm, changed] {
                  vm.reloadMe();
                  if (changed) changed();
                }});
}

View PostCard::actionRow(Cx& c) const {
  std::vector<View> row;
  if (tipsAllowed())
    row.push_back(Button(Text(QStringLiteral("Поддержать"))
                             .font(Font::system(14, Weight::Semibold))
                             .foreground(P::orange())
                             .lineLimit(1)
                             .fixedSize(),
                         [c] { c.set(&State::pay, true); }));
  if (canManage) {
    if (onEdit) row.push_back(Button(shell::Ico{QStringLiteral("edit"), 19, P::muted()}, onEdit).id(QStringLiteral("edit")));
    if (onDelete)
      row.push_back(Button(shell::Ico{QStringLiteral("trash"), 19, P::red()}, onDelete).id(QStringLiteral("trash")));
  }
  if (!ad)
    row.push_back(Button(shell::Ico{QStringLiteral("fwd"), 19, P::muted()}, [c] { c.set(&State::share, true); })
                      .id(QStringLiteral("share")));
  row.push_back(Spacer(0));
  row.push_back(HStack({.spacing = 5},
                       {
                           shell::Ico{QStringLiteral("eye"), 13, P::dim()},
                           Text(compactCount(p.int_(u"vw"))),
                           Text(metaTime()),
                       })
                    .font(Font::system(13))
                    .foreground(P::dim())
                    .lineLimit(1)
                    .minimumScaleFactor(0.8));
  return HStack({.spacing = 14}, std::move(row));
}

View PostCard::commentsRow(Cx& c) const {
  const qint64 cn = p.int_(u"cn");
  const QList<core::Rec> cav = p.arr(u"cav");
  View lead = shell::Ico{QStringLiteral("bubble"), 22, P::blue()};
  if (cn >= 1 && !cav.isEmpty()) {
    // Each face is ringed in the card's colour where it overlaps the next:
    // the ring is the same for every face in the row and on every card
    // that falls as far within a device pixel, so it is kept and copied
    // rather than stroked again.
    std::vector<View> faces;
    for (const auto& a : cav)
      faces.push_back(View(shell::Avatar{a.str(u"pub"), a.str(u"avatar"), a.str(u"name"), 28})
                          .overlay(shell::keptOutline(P::card(), 2, 28)));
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
  auto& vm = c.object<core::AppVm>();
  std::vector<View> rows;
  if (showHead) rows.push_back(head(c));
  if (p.obj(u"fwd")) rows.push_back(repostHeader(c));
  const double scale = mainScreenScale();
  for (const auto& a : p.arr(u"atts"))
    rows.push_back(attView(a, scale, [c](const QString& m) { c.set(&State::media, m); }));
  const QString text = p.str(u"text");
  if (!text.isEmpty())
    rows.push_back(View(shell::MsgText{text, {}, P::text()})
                       .font(Font::system(16))
                       .frame({.maxWidth = inf, .alignment = align::leading}));
  if (p.has(u"sold"))
    rows.push_back(Text(QStringLiteral("Платный пост · ") + core::Fmt::n(p.int_(u"price")) + QStringLiteral(" ЦЮ · открыли ") +
                        QString::number(p.int_(u"sold")) + QStringLiteral(" · +") + core::Fmt::n(p.int_(u"inc")) +
                        QStringLiteral(" ЦЮ"))
                       .font(Font::system(13, Weight::Semibold))
                       .foreground(P::orange())
                       .frame({.maxWidth = inf, .alignment = align::leading}));
  const bool locked = bool(p.obj(u"lock"));
  if (locked) rows.push_back(lock(c));
  if (auto g = p.obj(u"gw")) rows.push_back(GwCard{ch.str(u"id"), p.i64(u"id"), *g, onChanged});
  const QString cid = ch.str(u"id");
  const qint64 pid = p.i64(u"id");
  auto changed = onChanged;
  rows.push_back(ReactionRow{p,
                             [&vm, cid, pid, changed](const QString& key) { react(vm, cid, pid, key, changed); },
                             [c] { c.set(&State::picker, true); }});
  rows.push_back(actionRow(c));
  if (!ch.bool_(u"cm_off") && !locked) rows.push_back(commentsRow(c));
  View card = VStack({.spacing = 10, .align = HGuide::Leading}, std::move(rows))
                  .padding(14)
                  .frame({.maxWidth = inf, .alignment = align::leading});
  return present(onCard(card, 18, c.env().theme.card), c);
}

View PostCard::present(View card, Cx& c) const {
  auto& vm = c.object<core::AppVm>();
  const core::Rec chDoc = ch, post = p;
  const QString cid = ch.str(u"id");
  const qint64 pid = p.i64(u"id");
  const bool isAd = bool(ad);
  auto changed = onChanged;
  auto off = [c](bool State::*f) { return [c, f] { c.set(f, false); }; };
  // Comments may have been written however the sheet was closed (its own
  // button or Esc): the owner reloads either way.
  c.onChange<bool>(c->comments, [changed](const bool& was, const bool& now) {
    if (was && !now && changed) changed();
  });
  return card
      .sheet(c.bind(&State::picker),
             [c, &vm, cid, pid, changed] {
               return View(ReactionPicker{[c, &vm, cid, pid, changed](const QString& e) {
                 c.set(&State::picker, false);
                 react(vm, cid, pid, e, changed);
               }});
             },
             {.detents = {Detent::fixed(ReactionPicker::kHeight)}})
      .fullScreenCover(c.bind(&State::comments),
                       [chDoc, pid, isAd, off] {
                         return View(CommentsSheet{chDoc, pid, isAd, off(&State::comments)});
                       })
      .fullScreenCover(c.bind(&State::pay),
                       [c, cid, pid, changed, off] {
                         return View(PaySheet{cid, pid, off(&State::pay), [c, changed] {
                                                c.set(&State::pay, false);
                                                if (changed) changed();
                                              }});
                       })
      .fullScreenCover(c.bind(&State::share),
                       [chDoc, post, off] { return View(RepostSheet{chDoc, post, off(&State::share)}); })
      .fullScreenCover<QString>(c.bind(&State::media), [c](const QString& m) {
        return media::viewerFor(media::ViewerItem{m}, [c] { c.set(&State::media, std::nullopt); });
      });
}

}  // namespace channels
