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

View VorraPage::round(const QString& icon, const QColor& color, std::function<void()> action) {
  return PlainButton(View(shell::Ico{.name = icon, .size = 26, .color = color})
                         .frame(48, 48)
                         .background(Circle().fill(withAlpha(Qt::black, 0.4))),
                     std::move(action))
      .id(QStringLiteral("vorra.") + icon);
}

namespace {

Txt countText(qint64 n) {
  return Text(QString::asprintf("%lld", n)).font(Font::system(12, Weight::Semibold)).foreground(QColor(Qt::white));
}

// Likes and unlikes go out at once and are put back silently when the
// service refuses them; a taken one updates the stored record.
void toggleLike(Cx c, core::AppVm& vm, qint64 id, std::function<void(bool, qint64)> onLiked) {
  LikeMark m = c->like;
  const bool was = m.toggle();
  c.set(&VorraPage::State::like, m);
  const bool now = m.liked;
  auto t = async::spawn([c, &vm, id, was, now, onLiked]() -> async::Task<void> {
    auto call = vm.call(VorraPath::act(id), QJsonObject{{"act", now ? "like" : "unlike"}}, [](const QString&) {});
    auto got = co_await call;
    if (!got) {
      if (!c.alive()) co_return;
      LikeMark back = c->like;
      back.undo(was);
      c.set(&VorraPage::State::like, back);
      co_return;
    }
    // The service's own count when it tells one, else what the page shows.
    const bool me = got->has(u"me") ? got->bool_(u"me") : now;
    const qint64 lk = got->has(u"lk") ? got->int_(u"lk") : (c.alive() ? c->like.likes : 0);
    if (c.alive() && got->has(u"lk")) c.set(&VorraPage::State::like, LikeMark{me, lk});
    if (onLiked) onLiked(me, lk);
  });
}

void del(Cx c, core::AppVm& vm, qint64 id, std::function<void()> onDeleted) {
  if (!c->delAsk) {
    c.set(&VorraPage::State::delAsk, true);
    vm.say(QStringLiteral("Нажми ещё раз, чтобы удалить ролик"));
    auto t = async::spawn([c]() -> async::Task<void> {
      auto s = async::sleep(VorraPage::kDeleteWindowMs);
      const bool slept = co_await s;
      if (slept && c.alive()) c.set(&VorraPage::State::delAsk, false);
    });
    return;
  }
  // One delete at a time: a second tap while the first is on its way would
  // only hear that the video is gone.
  if (c->deleting) return;
  c.set(&VorraPage::State::deleting, true);
  auto t = async::spawn([c, &vm, id, onDeleted]() -> async::Task<void> {
    auto call = vm.call(VorraPath::act(id), QJsonObject{{"act", "del"}});
    auto got = co_await call;
    c.set(&VorraPage::State::deleting, false);
    if (!got) co_return;
    vm.say(QStringLiteral("Ролик удалён"));
    if (onDeleted) onDeleted();
  });
}

}  // namespace

View VorraPage::body(Cx& c) const {
  auto& vm = c.object<core::AppVm>();
  const core::Rec& j = item.j;
  const qint64 id = item.id;
  // Each time the page comes into view it starts from the stored record.
  c.onAppear([c, j] { c.set(&State::like, LikeMark{j.bool_(u"me"), j.int_(u"lk")}); });
  c.task(active, [c, &vm, id, active = active]() -> async::Task<void> {
    if (!active) {
      c.set(&State::paused, false);
      co_return;
    }
    auto s = async::sleep(kViewAfterMs);
    const bool slept = co_await s;
    if (!slept || !c.alive() || c->viewed) co_return;
    c.set(&State::viewed, true);
    auto call = vm.call(VorraPath::act(id), QJsonObject{{"act", "view"}}, [](const QString&) {});
    co_await call;
  });

  const bool isMuted = muted.get();
  View player = VorraPlayer{.path = j.str(u"src"),
                            .active = active && !c->paused,
                            .muted = isMuted,
                            .fit = vorraFit(j.int_(u"w"), j.int_(u"h")),
                            .loaded = shown,
                            .ctl = c->ctl};
  View playMark = active && c->paused ? View(shell::Ico{.name = "play", .size = 34, .color = Qt::white})
                                            .frame(72, 72)
                                            .background(Circle().fill(withAlpha(Qt::black, 0.4)))
                                            .id(QStringLiteral("vorra.paused"))
                                      : EmptyView();

  std::vector<View> left;
  if (auto au = j.obj(u"au")) {
    const VorraAuthor a = VorraAuthor::parse(*au);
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
  if (const QString cap = j.str(u"cap"); !cap.isEmpty())
    left.push_back(Text(cap).font(Font::system(14)).foreground(QColor(Qt::white)).lineLimit(4).multilineTextAlignment(HGuide::Leading));

  auto onLiked = this->onLiked;
  std::vector<View> right;
  right.push_back(VStack({.spacing = 2},
                         {
                             round("heart", c->like.liked ? likedColor() : QColor(Qt::white),
                                   [c, &vm, id, onLiked] { toggleLike(c, vm, id, onLiked); }),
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
  right.push_back(round(isMuted ? "spkoff" : "vol", Qt::white, [mutedB] { mutedB.set(!mutedB.get()); }));
  if (j.bool_(u"mine")) {
    auto onDeleted = this->onDeleted;
    right.push_back(round("trash", c->delAsk ? core::P::red() : QColor(Qt::white),
                          [c, &vm, id, onDeleted] { del(c, vm, id, onDeleted); }));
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
    if (!act || key != Qt::Key_Space || mods) return false;
    c.set(&State::paused, !c->paused);
    return true;
  });
}

}  // namespace stories
