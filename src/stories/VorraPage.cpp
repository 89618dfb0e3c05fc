/*
 * Builds the view of one feed video from its stored record and the page's State. Taps on the heart
 * and the trash go through VorraPageActions, which changes State and calls the service; comments,
 * profiles and sound go out through the callbacks and the muted binding. VorraPlayer and VorraBar
 * share one VorraCtl from State: the player writes its position there and the bar shows it and
 * seeks through it.
 */
#include "stories/VorraPage.h"

#include "async/Clock.h"
#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/SvgView.h"
#include "ui/Keys.h"
#include "ui/Paint.h"

namespace stories {

using namespace ui;
using Cx = Ctx<VorraPage::State>;

QColor VorraPage::likedColor() { return core::colorArgb(0xFFFF5F6B); }

// The id is made from the icon's name, so the sound button goes by "vorra.vol" or "vorra.spkoff"
// depending on its state.
View VorraPage::round(const QString& icon, const QColor& color, std::function<void()> action) {
  return PlainButton(View(shell::Ico{.name = icon, .size = 26, .color = color})
                         .frame(48, 48)
                         .background(Circle().fill(withAlpha(Qt::black, 0.4))),
                     std::move(action))
      .id(QStringLiteral("vorra.") + icon);
}

namespace {

// The number is written out in full here, not shortened by vorraCount.
Txt countText(qint64 n) {
  return Text(QString::asprintf("%lld", n)).font(Font::system(12, Weight::Semibold)).foreground(QColor(Qt::white));
}

}  // namespace

View VorraPage::body(Cx& c) const {
  auto& vm = c.object<core::AppVm>();
  const VorraVideo j = VorraVideo::parse(item.j);
  // Without an "au" record the author is empty, and like then has no list to read after a lost
  // answer.
  const VorraPageActions acts{c, &vm, item.id, j.au ? j.au->pub : QString()};
  // Each time the page comes into view it starts from the stored record.
  c.onAppear([c, like = LikeMark{j.me, j.lk}] { c.set(&State::like, like); });
  // With active false, watch clears the pause, so a page left paused plays when it is current
  // again. With active true it waits kViewAfterMs and reports a view, which State::viewed keeps
  // from being sent twice.
  c.task(active, [acts, active = active] { return acts.watch(active); });

  const bool isMuted = muted.get();
  // A pause reaches the player as active = false: it stops but stays open at its place. Playing on
  // counts as becoming active, so it stops a voice note again.
  View player = VorraPlayer{.path = j.src,
                            .active = active && !c->paused,
                            .muted = isMuted,
                            .fit = vorraFit(j.w, j.h),
                            .loaded = shown,
                            .ctl = c->ctl,
                            .players = players};
  View playMark = active && c->paused ? View(shell::Ico{.name = "play", .size = 34, .color = Qt::white})
                                            .frame(72, 72)
                                            .background(Circle().fill(withAlpha(Qt::black, 0.4)))
                                            .id(QStringLiteral("vorra.paused"))
                                      : EmptyView();

  std::vector<View> left;
  if (j.au) {
    const VorraAuthor& a = *j.au;
    // Copied to a local, as are the other callbacks below, so that the tap handler owns its copy
    // and holds no pointer to this page.
    auto onAuthor = this->onAuthor;
    left.push_back(PlainButton(HStack({.spacing = 8},
                                      {
                                          View(shell::Avatar{.pub = a.pub, .ver = a.avatar, .name = a.name, .size = 36}),
                                          View(shell::NameRow{.name = a.name, .fx = a.fx, .role = a.role, .worn = a.worn, .size = 16}),
                                      }),
                               [onAuthor, pub = a.pub] {
                                 if (onAuthor) onAuthor(pub);
                               })
                       .id(QStringLiteral("vorra.author")));
  }
  if (const QString& cap = j.cap; !cap.isEmpty())
    left.push_back(Text(cap).font(Font::system(14)).foreground(QColor(Qt::white)).lineLimit(4).multilineTextAlignment(HGuide::Leading));

  auto onLiked = this->onLiked;
  std::vector<View> right;
  // Colour and count come from State, not from the record, because a tap changes them before the
  // service has answered. A count below 1 is left out.
  right.push_back(VStack({.spacing = 2},
                         {
                             round("heart", c->like.liked ? likedColor() : QColor(Qt::white),
                                   [acts, onLiked] { acts.like(onLiked); }),
                             c->like.likes >= 1 ? View(countText(c->like.likes).id(QStringLiteral("vorra.likes"))) : EmptyView(),
                         }));
  auto onComments = this->onComments;
  right.push_back(VStack({.spacing = 2},
                         {
                             round("bubble", Qt::white, [onComments] {
                               if (onComments) onComments();
                             }),
                             cmCount >= 1 ? View(countText(cmCount).id(QStringLiteral("vorra.cm"))) : EmptyView(),
                         }));
  auto mutedB = muted;
  // The binding is read again at the tap; isMuted is only the value at the time of drawing.
  right.push_back(round(isMuted ? "spkoff" : "vol", Qt::white, [mutedB] { mutedB.set(!mutedB.get()); }));
  if (j.mine) {
    auto onDeleted = this->onDeleted;
    // Red means the first tap was taken: another within kDeleteWindowMs sends the delete, and
    // after that the icon turns white again.
    right.push_back(round("trash", c->delAsk ? core::P::red() : QColor(Qt::white),
                          [acts, onDeleted] { acts.remove(onDeleted); }));
  }

  View overlay = VStack({.spacing = 0},
                        {
                            Spacer(),
                            HStack({.spacing = 0, .align = VGuide::Bottom},
                                   {
                                       VStack({.spacing = 8, .align = HGuide::Leading}, std::move(left)),
                                       Spacer(12),
                                       VStack({.spacing = 16}, std::move(right)),
                                   })
                                .padding(Edge::Horizontal, 14)
                                .padding(Edge::Bottom, 24),
                        });

  const bool act = active;
  // Later children lie on top: black shows until the player has a frame, and the scrub bar comes
  // last so that it is above the overlay. The content shape makes the whole page take the tap that
  // pauses.
  View page = ZStack(align::center,
                     {
                         Rectangle().fill(QColor(Qt::black)),
                         player,
                         playMark,
                         overlay,
                         VStack({.spacing = 0}, {Spacer(), View(VorraBar{c->ctl})}),
                     })
                  .frame({.maxWidth = inf, .maxHeight = inf})
                  .contentShape(Rectangle())
                  .onTap([c] { c.set(&State::paused, !c->paused); });
  // Space plays and pauses the page on screen.
  return onKey(page, [c, act](int key, Qt::KeyboardModifiers mods) {
    // Returning false leaves the key unhandled, so pages that are not current ignore Space, as
    // does this one when a modifier is held.
    if (!act || key != Qt::Key_Space || mods) return false;
    c.set(&State::paused, !c->paused);
    return true;
  });
}

}  // namespace stories
