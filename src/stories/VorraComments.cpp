/*
 * Draws the comments sheet and its rows; the work behind the taps is in VorraCommentsActions. The
 * sheet's body starts a reload, and the state it fills decides between failure, loading, empty and
 * the list. Rows report a finished delete through a callback that reloads the list, which can also
 * renew the count given to onCount. Each row keeps its own like state apart from the list, so a
 * tapped heart changes without a reload.
 */
#include "stories/VorraComments.h"

#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"
#include "stories/VorraPage.h"
#include "ui/Paint.h"

namespace stories {

using namespace ui;
namespace P = core::P;
using Sx = Ctx<VorraCommentsSheet::State>;
using Rx = Ctx<VorraCommentRow::State>;

View VorraCommentRow::body(Rx& cx) const {
  auto& vm = cx.object<core::AppVm>();
  // The like is taken from the comment once and then belongs to the row's state, which
  // VorraCommentsActions::like changes; copying it on each draw would undo a tap with the list's
  // older values.
  if (!cx->seeded) {
    cx.set(&State::like, LikeMark{c.me, c.lk});
    cx.set(&State::seeded, true);
  }
  // Falls back to the comment's own values, so the first pass does not depend on when the state
  // set just above can be read back.
  const LikeMark like = cx->seeded ? cx->like : LikeMark{c.me, c.lk};
  const qint64 cid = c.id;
  const qint64 aid = this->aid;
  const QString apub = c.apub;
  const QString by = c.by;
  auto onAuthor = this->onAuthor;
  auto onChanged = this->onChanged;

  auto toggle = [cx, vm = &vm, aid, cid] { VorraCommentsActions::like(cx, vm, aid, cid); };
  // The row does not take itself away: onChanged runs once the delete went through, and the sheet
  // then reads the list again.
  auto del = [vm = &vm, aid, cid, onChanged] { VorraCommentsActions::remove(vm, aid, cid, onChanged); };

  // Someone else's name: one line, giving way to the author mark beside it.
  std::vector<View> head{
      Text(by.isEmpty() ? QStringLiteral("—") : by).font(Font::system(14, Weight::Semibold)).foreground(P::text()).lineLimit(1)};
  if (c.author) head.push_back(Text("автор").font(Font::system(11)).foreground(P::blue()));
  std::vector<View> acts{
      PlainButton(HStack({.spacing = 4},
                         {
                             View(shell::Ico{.name = "heart", .size = 16, .color = like.liked ? VorraPage::likedColor() : P::muted()}),
                             like.likes >= 1 ? View(Text(QString::asprintf("%lld", like.likes)).font(Font::system(12)).foreground(P::muted()))
                                             : EmptyView(),
                         }),
                  toggle)
          .id(QStringLiteral("cm.like.%1").arg(cid))};
  if (c.canDel)
    acts.push_back(PlainButton(Text("Удалить").font(Font::system(12)).foreground(P::muted()), del).id(QStringLiteral("cm.del.%1").arg(cid)));

  return HStack({.spacing = 9, .align = VGuide::Top},
                {
                    PlainButton(View(shell::Avatar{.pub = apub, .ver = c.avatar, .name = by, .size = 34}),
                                [onAuthor, apub] {
                                  // With an empty apub there is nobody to open, so the tap does
                                  // nothing.
                                  if (!apub.isEmpty() && onAuthor) onAuthor(apub);
                                })
                        .id(QStringLiteral("cm.ava.%1").arg(cid)),
                    VStack({.spacing = 2, .align = HGuide::Leading},
                           {
                               HStack({.spacing = 6}, std::move(head)),
                               Text(c.text).font(Font::system(14)).foreground(P::text()),
                               HStack({.spacing = 14}, std::move(acts)).padding(Edge::Top, 2),
                           }),
                    Spacer(0),
                });
}

View VorraCommentsSheet::body(Sx& c) const {
  auto& vm = c.object<core::AppVm>();
  const qint64 aid = this->aid;
  // The closures below each take a copy, so a later tap works on the sheet's state without needing
  // this view value.
  const VorraCommentsActions act{c, &vm, aid, onCount};
  c.task([act] { return act.reload(); });

  View list;
  // A failure takes the list's place only while no list has come; later ones are told over it.
  // Retry clears the text first, so with loaded still false and the list empty the next draw falls
  // to the loading branch, although loading itself is already false by then.
  if (!c->loaded && !c->failed.isEmpty()) {
    list = VStack({.spacing = 0}, {Spacer(), shell::loadFailed(c->failed, [c, act] {
                                     c.set(&State::failed, QString());
                                     act.refresh();
                                   }),
                                   Spacer()});
  } else if ((c->loading || !c->loaded) && c->list.isEmpty()) {
    list = VStack({.spacing = 0},
                  {Spacer(), Text("Загрузка…").font(Font::system(15)).foreground(P::muted()), Spacer()});
  } else if (c->list.isEmpty()) {
    list = VStack({.spacing = 0}, {Spacer(),
                                   Text("Пока нет комментариев. Будь первым.")
                                       .font(Font::system(15))
                                       .foreground(P::muted())
                                       .multilineTextAlignment(HGuide::Center)
                                       .padding(Edge::Horizontal, 24),
                                   Spacer()});
  } else {
    auto onAuthor = this->onAuthor;
    auto changed = [act] { act.refresh(); };
    // Keyed by comment id, so a row keeps its like state when a reload moves it to another
    // position.
    list = ScrollView(ScrollOpts{.indicators = true},
                      LazyVStack(LazyOpts{.spacing = 14, .align = HGuide::Leading}, c->list,
                                 [](const VorraComment& x) { return QString::number(x.id); },
                                 [aid, onAuthor, changed](const VorraComment& x) {
                                   return View(VorraCommentRow{aid, x, onAuthor, changed});
                                 })
                          .padding(Insets{8, 14, 8, 14}));
  }
  // Text of blanks alone trims to nothing and leaves the button off; send() tests the same two
  // conditions again before it sets busy.
  const bool canSend = !c->busy && !trimmed(c->text).isEmpty();
  View composer = HStack({.spacing = 8, .align = VGuide::Bottom},
                         {
                             View(shell::Field{.text = c.bind(&State::text), .hint = "Комментарий…", .multiline = true}),
                             View(shell::PrimaryBtn{.text = c->busy ? QStringLiteral("…") : QStringLiteral("Отправить"),
                                                    .enabled = canSend,
                                                    .color = P::blue(),
                                                    .action = [act] { act.send(); }})
                                 .frame({.width = 120}),
                         })
                      .padding(Insets{8, 14, 8, 14});
  // The list area takes the spare height, which keeps the composer at the bottom whichever branch
  // filled it, also while loading or after a failure.
  return View(shell::FullSheet{QStringLiteral("Комментарии"), onClose, View(),
                               VStack({.spacing = 0}, {list.frame({.maxWidth = inf, .maxHeight = inf}), composer})});
}

}  // namespace stories
