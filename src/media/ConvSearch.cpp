/*
 * Builds two panels over a conversation: a search of its messages and a sheet that forwards one of
 * them. Each loads in a task of its view, the search keyed by the text and a try counter, the
 * sheet by its counter alone, so raising the counter repeats the load. A failure's text goes into
 * the state and is shown with a retry, while rows loaded earlier stay. Picking a hit reports its
 * id and closes the panel; a forward passes the closing on to the view model or, for a channel,
 * closes after a successful answer.
 */
#include "media/ConvSearch.h"

#include <memory>

#include "async/Clock.h"
#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Fmt.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "core/Trim.h"
#include "shell/ChAvatar.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace media {

using namespace ui;
namespace P = core::P;

namespace {

// Gives its child the height the child wants, but no more than `cap`: a
// result list as short as its hits, scrolling once they pass the cap.
struct CapHeight {
  double cap = 260;
  Size sizeThatFits(Proposal p, Subviews& s) const {
    if (s.empty()) return {};
    // Asked without a height, the child tells its full one, and the cap is applied to that: with a
    // cap of 260, rows of 180 stay 180 and rows of 700 become 260.
    const Size natural = s[0].sizeThatFits({p.w, std::nullopt});
    return {natural.w, std::min(cap, natural.h)};
  }
  void placeSubviews(QRectF b, Proposal, Subviews& s) const {
    // The child gets the height that was granted, not the one it wanted, so a scroll view inside
    // has something to scroll.
    if (!s.empty()) s[0].place(b.topLeft(), Proposal{b.width(), b.height()});
  }
};

}  // namespace

QString SearchPanel::path(const core::Conv& c, const QString& q) {
  const QString t = core::trimSpaceTab(q);
  // The length is counted in graphemes, so one emoji made of several code units is still one
  // character and does not start a search.
  if (core::graphemes(t) < 2) return {};
  // The general conversation goes with an empty id, and the text is sent as trimmed, not as typed.
  return QStringLiteral("/api/mod/msearch?t=") + QString(c.t) + QStringLiteral("&id=") +
         (c.isGeneral() ? QString() : core::pct(c.id)) + QStringLiteral("&q=") + core::pct(t);
}

View SearchPanel::body(Ctx<State>& cx) const {
  auto& vm = cx.object<core::AppVm>();
  const core::Conv conv = c;
  // A failed search is told in the panel with another try of the same text,
  // never read as no hits; the hits of an earlier search stay under it.
  cx.task(std::pair(cx->q, cx->tries), [cx, &vm, conv]() -> async::Task<void> {
    // A change of the text or of the counter changes the task's key. The run for the older text
    // then finds itself cancelled at its next check.
    const QString path = SearchPanel::path(conv, cx->q);
    if (path.isEmpty()) {
      // Too short a text sends no request and clears everything, so no hits or messages of an
      // earlier search stay under it.
      cx.update([](State& s) {
        s.res.clear();
        s.empty = false;
        s.failed.clear();
      });
      co_return;
    }
    // Typing on within these 350 ms cancels the run before it asks the server, so a word typed
    // quickly costs one request and not one per letter.
    co_await async::sleep(350);
    bool gone = co_await async::cancelled();
    if (gone) co_return;
    // A failed call gives an empty result and tells its reason through the callback; the shared
    // string carries that reason past the wait.
    auto why = std::make_shared<QString>();
    auto t = vm.call(path, std::nullopt, [why](const QString& e) { *why = e; });
    std::optional<core::Rec> r = co_await t;
    // The text may have changed while the request was under way, and a late answer must not
    // replace the hits of the newer text.
    gone = co_await async::cancelled();
    if (gone) co_return;
    if (!r) {
      // With neither a result nor a reason there is nothing to tell, so the panel stays as it was.
      if (why->isEmpty()) co_return;
      cx.update([why](State& s) {
        s.failed = *why;
        // Cleared so that the line about no hits does not stand beside the failure; the list of
        // hits is left alone on purpose.
        s.empty = false;
      });
      co_return;
    }
    cx.update([items = r->arr(u"items")](State& s) {
      s.res = items;
      // The list is also empty before the first search, so a search that found nothing needs this
      // flag of its own.
      s.empty = items.isEmpty();
      s.failed.clear();
    });
  });

  auto pick = onPick;
  auto close = onClose;
  // The row builder shares one copy of the list, so it does not depend on the state's list, which
  // the next answer replaces.
  auto hits = std::make_shared<QList<core::Rec>>(cx->res);
  LazyRows rows{
      int(hits->size()),
      [](int i) { return Key(i); },
      [hits, pick, close](int i) {
        const core::Rec& h = (*hits)[i];
        const qint64 id = h.int_(u"id");
        return View(VStack({.spacing = 2, .align = HGuide::Leading},
                           {
                               HStack({
                                   Text(h.str(u"by")).font(Font::system(13, Weight::Bold)).foreground(P::blue()).lineLimit(1),
                                   Spacer(),
                                   Text(core::Fmt::hm(h.i64(u"ts"))).font(Font::system(12)).foreground(P::muted()),
                               }),
                               Text(h.str(u"text"))
                                   .font(Font::system(14))
                                   .foreground(P::text())
                                   .lineLimit(2)
                                   .frame({.maxWidth = inf, .alignment = align::leading}),
                           })
                        .frame({.maxWidth = inf, .alignment = align::leading})
                        .padding(Insets{8, 6, 8, 6})
                        .contentShape(Rectangle())
                        .onTap([pick, close, id] {
                          // The id is handed over before the panel is asked to close, and either
                          // callback may be unset.
                          if (pick) pick(id);
                          if (close) close();
                        }));
      },
  };

  // The server sends a page of hits: built at once, so the list is exactly
  // as tall as they are.
  std::vector<View> hitRows;
  for (int i = 0; i < rows.count; ++i) hitRows.push_back(rows.row(i).id(i));

  FieldOpts fo;
  fo.font = Font::system(16);
  fo.focused = cx.bind(&State::focused);
  // Return searches again for the text when its search failed.
  fo.onSubmit = [cx, again = shell::retryLoad(cx, &State::failed, &State::tries)] {
    if (!cx->failed.isEmpty()) again();
  };
  const View field = ZStack(align::leading,
                            {
                                when(cx->q.isEmpty(), Text(QStringLiteral("Поиск по сообщениям"))
                                                          .font(Font::system(16))
                                                          .foreground(P::muted())),
                                TextField(cx.bind(&State::q), fo),
                            })
                         .padding(Insets{12, 14, 12, 14})
                         .background(RoundedRectangle(14).fill(P::card2()));
  return VStack({.spacing = 6},
                {
                    HStack({.spacing = 6},
                           {
                               field,
                               Button(View(shell::Ico{"close", 18, P::muted()}).frame(40, 40), close),
                           }),
                    when(cx->empty, Text(QStringLiteral("Ничего не нашлось"))
                                        .font(Font::system(14))
                                        .foreground(P::muted())
                                        .padding(10)),
                    when(!cx->failed.isEmpty(),
                         shell::loadFailed(cx->failed, shell::retryLoad(cx, &State::failed, &State::tries), 8)
                             .padding(10)),
                    when(!hits->isEmpty(),
                         layout(CapHeight{260}, {ScrollView(VStack({.spacing = 0}, hitRows))}, "CapHeight")),
                })
      .padding(10)
      .background(RoundedRectangle(16).fill(P::card()))
      .padding(Horizontal, 12)
      // Esc clears a query first; with nothing typed it closes the panel.
      .onBack([cx] {
        if (cx->q.isEmpty()) return false;
        // Clearing the text also changes the task's key, and its branch for short texts then
        // removes the hits and messages.
        cx.set(&State::q, QString());
        return true;
      });
}

bool ForwardSheet::ok(const QString& q, const QString& name) {
  // For example a query of TEAM with spaces around it becomes team and is found in Design Team,
  // since both sides are lower-cased.
  const QString t = core::trimSpaceTab(q).toLower();
  return t.isEmpty() || name.toLower().contains(t);
}

namespace {

// One row look for chats, channels, groups and people. The tap area is the whole rectangle, so the
// empty stretch made by the spacer answers too.
View fwdRow(const QString& title, const QString& sub, View avatar, std::function<void()> action) {
  return HStack({.spacing = 12},
                {
                    avatar,
                    VStack({.spacing = 1, .align = HGuide::Leading},
                           {
                               Text(title).font(Font::system(16, Weight::Semibold)).foreground(P::text()).lineLimit(1),
                               Text(sub).font(Font::system(13)).foreground(P::muted()).lineLimit(1),
                           }),
                    Spacer(),
                })
      .padding(Insets{8, 14, 8, 14})
      .contentShape(Rectangle())
      .onTap(std::move(action));
}

}  // namespace

View ForwardSheet::body(Ctx<State>& cx) const {
  auto& vm = cx.object<core::AppVm>();
  // The channels that did not load are told where they would be, with
  // another try; the chats stay to pick from meanwhile.
  cx.task(cx->tries, [cx, &vm]() -> async::Task<void> {
    // The task is keyed by the counter alone: typing in the search field filters the rows already
    // there and loads nothing.
    auto why = std::make_shared<QString>();
    auto t = vm.call(QStringLiteral("/api/mod/ch"), std::nullopt, [why](const QString& e) { *why = e; });
    std::optional<core::Rec> r = co_await t;
    if (!r) {
      if (!why->isEmpty()) cx.set(&State::failed, *why);
      co_return;
    }
    QList<core::Rec> can;
    // Channels without a true can flag are dropped here, so the rows below need not test it again.
    for (const auto& ch : r->arr(u"items"))
      if (ch.bool_(u"can")) can.append(ch);
    cx.update([&can](State& s) {
      s.chans = can;
      s.failed.clear();
    });
  });

  const QString q = cx->q;
  // The actions run long after this call, so they take copies of the source, the message id and
  // the callback instead of reaching into the sheet.
  const core::Conv src = from;
  const qint64 mid = m.id;
  auto close = onClose;
  // Makes the tap action for one target chat. The closing is passed to the view model along with
  // the forward, so the tap itself does not close the sheet.
  auto toChat = [&vm, src, mid, close](core::Conv to) {
    return [&vm, src, mid, close, to] { vm.forward(src, mid, to, close); };
  };

  // The rows come as the general chat, channels, groups, then people. Each kind has its own id
  // prefix, so a group and a person with equal ids do not collide.
  std::vector<View> rows;
  if (ok(q, QStringLiteral("Общий чат")))
    rows.push_back(fwdRow(QStringLiteral("Общий чат"), QStringLiteral("вся команда"),
                          shell::GlyphAvatar{"group", 44, core::colorArgb(0xFF68A9FF), core::colorArgb(0xFF2A62D8)},
                          toChat(core::Conv::general()))
                       .id(QStringLiteral("g:")));
  // This row does not go through the filter, so the failure and its retry stay in sight whatever
  // is typed.
  if (!cx->failed.isEmpty())
    rows.push_back(shell::loadFailed(cx->failed, shell::retryLoad(cx, &State::failed, &State::tries), 8)
                       .padding(Insets{10, 14, 10, 14})
                       .id(QStringLiteral("failed")));
  // The row id is the place in the unfiltered list: when typing hides the first two channels, the
  // third is still c:2.
  for (qsizetype i = 0; i < cx->chans.size(); ++i) {
    const core::Rec& ch = cx->chans[i];
    if (!ok(q, ch.str(u"name"))) continue;
    const QString id = ch.str(u"id");
    // The request runs in a spawned task, apart from the one that loads the list. It holds the
    // view model by reference, so the view model must outlive it.
    auto send = [&vm, src, mid, close, id] {
      // A forward into a channel makes a post: sent once, under a request
      // id kept for the user's next try (a lost answer says so).
      auto t = async::spawn([&vm, src, mid, close, id]() -> async::Task<void> {
        // The body names the message to forward by its conversation's type and id and its own id;
        // the general conversation again has an empty id.
        QJsonObject body{{"st", QString(src.t)}, {"sid", src.isGeneral() ? QString() : src.id}, {"mid", mid}};
        auto call = vm.callOnce(QStringLiteral("/api/mod/ch/") + core::pct(id) + QStringLiteral("/fwd"), body);
        const core::Once r = co_await call;
        // Without a good answer the sheet stays open, so the same row can be tapped again.
        if (!r.ok()) co_return;
        vm.say(QStringLiteral("Переслано в канал"));
        if (close) close();
      });
    };
    rows.push_back(fwdRow(ch.str(u"name"), QStringLiteral("в канал @") + ch.str(u"handle"),
                          shell::ChAvatar{id, ch.str(u"ava"), 44}, send)
                       .id(QStringLiteral("c:") + QString::number(i)));
  }
  for (const auto& g : vm.groups()) {
    if (!ok(q, g.name)) continue;
    rows.push_back(fwdRow(g.name, QString::number(g.count) + QStringLiteral(" участн."),
                          shell::GlyphAvatar{"team", 44, core::colorArgb(0xFF30B0C7), core::colorArgb(0xFF1A6A86)},
                          toChat(core::Conv::grp(g.id)))
                       .id(QStringLiteral("p:") + g.id));
  }
  for (const auto& t : vm.threads()) {
    const core::Peer& p = t.peer;
    if (!ok(q, p.name)) continue;
    // A person without a handle is shown by pub instead, so the second line still tells namesakes
    // apart.
    rows.push_back(fwdRow(p.name, p.handle.isEmpty() ? p.pub : u'@' + p.handle,
                          shell::Avatar{p.pub, p.avatar, p.name, 44, p.online}, toChat(core::Conv::dm(p.pub)))
                       .id(QStringLiteral("d:") + p.pub));
  }

  // The search field stands outside the scroll view, so it stays in place while the rows move.
  return shell::FullSheet{QStringLiteral("Переслать"), onClose, View(),
                          VStack({.spacing = 0},
                                 {
                                     View(shell::Field{cx.bind(&State::q), QStringLiteral("Поиск")})
                                         .padding(Insets{6, 14, 6, 14}),
                                     ScrollView(VStack({.spacing = 0}, std::move(rows))),
                                 })};
}

}  // namespace media
