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

namespace {

// Loads the list and reports the count; a failure (told by a toast) keeps
// what the list held.
async::Task<void> reload(Sx c, core::AppVm& vm, qint64 aid, std::function<void(qint64)> onCount) {
  auto call = vm.call(VorraPath::comments(aid));
  auto got = co_await call;
  if (!c.alive()) co_return;
  if (got) {
    QList<VorraComment> l;
    for (const core::Rec& r : got->arr(u"items")) l.push_back(VorraComment{r.int_(u"id"), r});
    c.set(&VorraCommentsSheet::State::list, l);
    if (onCount) onCount(got->int_(u"n"));
  }
  c.set(&VorraCommentsSheet::State::loading, false);
}

void send(Sx c, core::AppVm& vm, qint64 aid, std::function<void(qint64)> onCount) {
  const QString t = trimmed(c->text);
  if (t.isEmpty() || c->busy) return;
  c.set(&VorraCommentsSheet::State::busy, true);
  auto task = async::spawn([c, &vm, aid, t, onCount]() -> async::Task<void> {
    // A comment is sent once however often the user retries: after a lost
    // answer the list is read again, and shows whether it arrived.
    std::function<async::Task<bool>()> check = [c, &vm, aid, t, onCount]() -> async::Task<bool> {
      auto r = reload(c, vm, aid, onCount);
      co_await r;
      if (!c.alive()) co_return false;
      for (const VorraComment& x : c->list)
        if (x.j.str(u"text") == t && x.j.str(u"apub") == (vm.me() ? vm.me()->pub : QString())) co_return true;
      co_return false;
    };
    auto call = vm.callOnce(VorraPath::comments(aid), QJsonObject{{"text", t}}, nullptr, check);
    const core::Once got = co_await call;
    if (!c.alive()) co_return;
    c.set(&VorraCommentsSheet::State::busy, false);
    if (!got.ok()) co_return;  // the text stays for another try
    c.set(&VorraCommentsSheet::State::text, QString());
    if (got.through) co_return;  // the list was read already
    auto r = reload(c, vm, aid, onCount);
    co_await r;
  });
}

}  // namespace

View VorraCommentRow::body(Rx& cx) const {
  auto& vm = cx.object<core::AppVm>();
  if (!cx->seeded) {
    cx.set(&State::like, LikeMark{c.bool_(u"me"), c.int_(u"lk")});
    cx.set(&State::seeded, true);
  }
  const LikeMark like = cx->seeded ? cx->like : LikeMark{c.bool_(u"me"), c.int_(u"lk")};
  const qint64 cid = c.int_(u"id");
  const qint64 aid = this->aid;
  const QString apub = c.str(u"apub");
  const QString by = c.str(u"by");
  auto onAuthor = this->onAuthor;
  auto onChanged = this->onChanged;

  auto toggle = [cx, &vm, aid, cid] {
    LikeMark m = cx->like;
    const bool was = m.toggle();
    cx.set(&State::like, m);
    const bool now = m.liked;
    auto t = async::spawn([cx, &vm, aid, cid, was, now]() -> async::Task<void> {
      auto call = vm.call(VorraPath::comments(aid), QJsonObject{{"act", now ? "like" : "unlike"}, {"id", cid}});
      auto got = co_await call;
      if (got || !cx.alive()) co_return;
      LikeMark back = cx->like;
      back.undo(was);
      cx.set(&State::like, back);
    });
  };
  auto del = [&vm, aid, cid, onChanged] {
    auto t = async::spawn([&vm, aid, cid, onChanged]() -> async::Task<void> {
      auto call = vm.call(VorraPath::comments(aid), QJsonObject{{"act", "del"}, {"id", cid}});
      auto got = co_await call;
      if (got && onChanged) onChanged();
    });
  };

  // Someone else's name: one line, giving way to the author mark beside it.
  std::vector<View> head{
      Text(by.isEmpty() ? QStringLiteral("—") : by).font(Font::system(14, Weight::Semibold)).foreground(P::text()).lineLimit(1)};
  if (c.bool_(u"author")) head.push_back(Text("автор").font(Font::system(11)).foreground(P::blue()));
  std::vector<View> acts{
      PlainButton(HStack({.spacing = 4},
                         {
                             View(shell::Ico{.name = "heart", .size = 16, .color = like.liked ? VorraPage::likedColor() : P::muted()}),
                             like.likes >= 1 ? View(Text(QString::asprintf("%lld", like.likes)).font(Font::system(12)).foreground(P::muted()))
                                             : EmptyView(),
                         }),
                  toggle)
          .id(QStringLiteral("cm.like.%1").arg(cid))};
  if (c.bool_(u"can_del"))
    acts.push_back(PlainButton(Text("Удалить").font(Font::system(12)).foreground(P::muted()), del).id(QStringLiteral("cm.del.%1").arg(cid)));

  return HStack({.spacing = 9, .align = VGuide::Top},
                {
                    PlainButton(View(shell::Avatar{.pub = apub, .ver = c.str(u"avatar"), .name = by, .size = 34}),
                                [onAuthor, apub] {
                                  if (!apub.isEmpty() && onAuthor) onAuthor(apub);
                                })
                        .id(QStringLiteral("cm.ava.%1").arg(cid)),
                    VStack({.spacing = 2, .align = HGuide::Leading},
                           {
                               HStack({.spacing = 6}, std::move(head)),
                               Text(c.str(u"text")).font(Font::system(14)).foreground(P::text()),
                               HStack({.spacing = 14}, std::move(acts)).padding(Edge::Top, 2),
                           }),
                    Spacer(0),
                });
}

View VorraCommentsSheet::body(Sx& c) const {
  auto& vm = c.object<core::AppVm>();
  const qint64 aid = this->aid;
  auto onCount = this->onCount;
  c.task([c, &vm, aid, onCount]() -> async::Task<void> {
    auto r = reload(c, vm, aid, onCount);
    co_await r;
  });

  View list;
  if (c->loading && c->list.isEmpty()) {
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
    auto changed = [c, &vm, aid, onCount] {
      auto t = async::spawn([c, &vm, aid, onCount]() -> async::Task<void> {
        auto r = reload(c, vm, aid, onCount);
        co_await r;
      });
    };
    list = ScrollView(ScrollOpts{.indicators = true},
                      LazyVStack(LazyOpts{.spacing = 14, .align = HGuide::Leading}, c->list,
                                 [](const VorraComment& x) { return QString::number(x.id); },
                                 [aid, onAuthor, changed](const VorraComment& x) {
                                   return View(VorraCommentRow{aid, x.j, onAuthor, changed});
                                 })
                          .padding(Insets{8, 14, 8, 14}));
  }
  const bool canSend = !c->busy && !trimmed(c->text).isEmpty();
  View composer = HStack({.spacing = 8, .align = VGuide::Bottom},
                         {
                             View(shell::Field{.text = c.bind(&State::text), .hint = "Комментарий…", .multiline = true}),
                             View(shell::PrimaryBtn{.text = c->busy ? QStringLiteral("…") : QStringLiteral("Отправить"),
                                                    .enabled = canSend,
                                                    .color = P::blue(),
                                                    .action = [c, &vm, aid, onCount] { send(c, vm, aid, onCount); }})
                                 .frame({.width = 120}),
                         })
                      .padding(Insets{8, 14, 8, 14});
  return View(shell::FullSheet{QStringLiteral("Комментарии"), onClose, View(),
                               VStack({.spacing = 0}, {list.frame({.maxWidth = inf, .maxHeight = inf}), composer})});
}

}  // namespace stories
