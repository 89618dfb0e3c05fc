// The channel screen: loading and polling, the income strip, the list of
// posts, the channel menu, the confirmation cards and the sheets.
#include "channels/ChannelScreen.h"

#include "async/Clock.h"
#include "async/Task.h"
#include "channels/PostCard.h"
#include "channels/PostSheets.h"
#include "channels/RevisionPoll.h"
#include "channels/RowOf.h"
#include "channels/Sheets.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"
#include "ui/Keys.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {
constexpr qint64 kLaterMs = 450;

// What one post's card is made from.
struct PostRow {
  core::Rec doc, p;
  friend bool operator==(const PostRow& a, const PostRow& b) {
    return a.doc == b.doc && a.p == b.p;
  }
};
}  // namespace

QString ChannelScreen::id(const Cx& c, const QString& cid) { return effectiveId(cid, c->feed.ch); }

void ChannelScreen::reload(Cx c) {
  c.update([](State& s) {
    s.feed.rev = 0;
    ++s.tick;
  });
}

void ChannelScreen::takePoll(State& s, const core::Rec& r) {
  s.feed.applyPoll(r);
  // The first list that has posts opens at its newest post; later changes
  // leave the reader where they are. Asked for with the posts themselves, so
  // that the layout that first shows them goes straight to the end instead
  // of building the oldest posts first and the newest in the frame after.
  if (s.firstScroll && !s.feed.posts.isEmpty()) {
    s.firstScroll = false;
    s.scroll.scrollToEnd();
  }
}

void ChannelScreen::later(std::function<void()> fn) {
  auto t = async::spawn([fn = std::move(fn)]() -> async::Task<void> {
    bool slept = co_await async::sleep(kLaterMs);
    if (slept) fn();
  });
}

void ChannelScreen::act(Cx c, core::AppVm& vm, QJsonObject body, std::function<void(const core::Rec&)> done,
                        bool once) const {
  const QString chPath = base(c, cid);
  const QString path = chPath + QStringLiteral("/act");
  auto t = async::spawn([c, &vm, chPath, path, body, done, once]() -> async::Task<void> {
    std::optional<core::Rec> r;
    if (once) {
      // The channel and the own balance as they are now, before another try.
      auto recheck = [c, &vm, chPath]() -> async::Task<bool> {
        auto call = vm.call(chPath + QStringLiteral("?rev=0"), std::nullopt, [](const QString&) {});
        std::optional<core::Rec> d = co_await call;
        if (d) c.update([&](State& s) { takePoll(s, *d); });
        vm.reloadMe();
        co_return false;
      };
      auto call = vm.callOnce(path, body, nullptr, recheck);
      core::Once o = co_await call;
      r = o.rec;
    } else {
      auto call = vm.call(path, body);
      r = co_await call;
    }
    if (!r) co_return;
    c.update([&](State& s) { s.feed.applyAct(*r); });
    if (done) done(*r);
  });
}

View ChannelScreen::body(Cx& c) const {
  auto& vm = c.object<core::AppVm>();
  const QString key = cid;

  c.task(c->tick, [c, &vm, key] {
    return pollRevisions(
        vm, [c, key] { return base(c, key); }, [c] { return c->feed.rev; },
        [c](const std::optional<core::Rec>& r) {
          if (r) c.update([&](State& s) { takePoll(s, *r); });
          return true;
        });
  });

  const auto& ch = c->feed.ch;
  std::vector<View> stack;
  stack.push_back(View(header(c, vm)).padding(Insets{8, 10, 8, 10}));
  if (ch && ch->bool_(u"mine") && ch->bool_(u"pay")) {
    stack.push_back(Button(HStack({.spacing = 10},
                                  {
                                      shell::Ico{QStringLiteral("wallet"), 20, P::orange()},
                                      Text(QStringLiteral("Доход канала: ") + core::Fmt::n(ch->int_(u"bal")) +
                                           QStringLiteral(" ЦЮ (всего ") + core::Fmt::n(ch->int_(u"earned")) +
                                           QStringLiteral(")"))
                                          .font(Font::system(14))
                                          .foreground(P::text()),
                                      Spacer(),
                                      Text(QStringLiteral("Подробнее")).font(Font::system(14, Weight::Bold)).foreground(P::blue()),
                                  })
                               .padding(12)
                               .cardBG(14),
                           [c] { c.set(&State::earn, true); })
                        .padding(Insets{4, 14, 4, 14}));
  }
  // The list keeps its identity when the income strip comes or goes above
  // it: its scroll place, its built rows and its kept images stay.
  stack.push_back(postList(c, vm).id(QStringLiteral("posts")));
  stack.push_back(footer(c, vm));

  View screen = VStack({.spacing = 0}, std::move(stack))
                    .frame({.maxWidth = inf, .maxHeight = inf})
                    .background(Rectangle().fill(P::void_()).ignoresSafeArea());

  // Both cards may be wanted at once: the channel's goes first.
  if (c->confirmDel && ch)
    screen = ZStack({screen, shell::ConfirmDialog{
                                 QStringLiteral("Удалить канал «") + ch->str(u"name") +
                                     QStringLiteral("» вместе со всеми постами?"),
                                 QStringLiteral("Удалить"), [c] { c.set(&State::confirmDel, false); },
                                 [c, &vm, self = *this] {
                                   c.set(&State::confirmDel, false);
                                   auto close = self.onClose;
                                   self.act(c, vm, {{"act", "del"}}, [&vm, close](const core::Rec&) {
                                     vm.say(QStringLiteral("Канал удалён"));
                                     if (close) close();
                                   });
                                 }}});
  if (c->delPost)
    screen = ZStack({screen, shell::ConfirmDialog{QStringLiteral("Удалить этот пост?"), QStringLiteral("Удалить"),
                                                  [c] { c.set(&State::delPost, std::nullopt); },
                                                  [c, &vm, self = *this] {
                                                    const qint64 pid = c->delPost->i64(u"id");
                                                    c.set(&State::delPost, std::nullopt);
                                                    self.act(c, vm, {{"act", "delpost"}, {"id", pid}},
                                                             [c](const core::Rec&) { reload(c); });
                                                  }}});
  return present(screen, c, vm);
}

View ChannelScreen::postList(Cx& c, core::AppVm& vm) const {
  const auto& ch = c->feed.ch;
  std::vector<View> top;
  const QString key = cid;
  if (c->feed.more)
    top.push_back(Button(Text(QStringLiteral("Показать ранее"))
                             .font(Font::system(16, Weight::Semibold))
                             .foreground(P::blue())
                             .frame({.maxWidth = inf})
                             .padding(12)
                             .cardBG(14),
                         [c, &vm, key] {
                           const QString path =
                               base(c, key) + QStringLiteral("?before=") + QString::number(c->feed.oldestId());
                           // The post the reader was at stays in view: the
                           // older page goes in above it, out of sight.
                           const QString at =
                               c->feed.posts.isEmpty() ? QString() : c->feed.posts.first().str(u"id");
                           auto t = async::spawn([c, &vm, path, at]() -> async::Task<void> {
                             auto call = vm.call(path);
                             std::optional<core::Rec> r = co_await call;
                             if (!r) co_return;
                             c.update([&](State& s) { s.feed.applyOlder(*r); });
                             if (!at.isEmpty()) c->scroll.scrollTo(Key(QStringLiteral("p") + at), ScrollAnchor::Top);
                           });
                         }));
  if (ch && c->feed.posts.isEmpty())
    top.push_back(Text(ch->bool_(u"can") ? QStringLiteral("Напиши первый пост") : QStringLiteral("В канале пока нет постов"))
                      .font(Font::system(14))
                      .foreground(P::muted())
                      .padding(Top, 40));

  // Rows: the controls above, then each post.
  struct Row {
    QString id;
    int top = -1;  // index into `top`, or -1
    int post = -1;
  };
  QList<Row> rows;
  for (int i = 0; i < int(top.size()); ++i) rows.append(Row{QStringLiteral("t") + QString::number(i), i, -1});
  if (ch)
    for (int i = 0; i < c->feed.posts.size(); ++i)
      rows.append(Row{QStringLiteral("p") + c->feed.posts[i].str(u"id"), -1, i});

  const core::Rec doc = ch.value_or(core::Rec());
  const QList<core::Rec> posts = c->feed.posts;
  // A post's card is made from the channel and the post alone: a card whose
  // two are as they were is kept.
  auto card = [c](const PostRow& v) -> View {
    const core::Rec p = v.p;
    return PostCard{.ch = v.doc,
                    .p = p,
                    .onChanged = [c] { reload(c); },
                    .canManage = v.doc.bool_(u"can"),
                    .onEdit = [c, p] { c.set(&State::editPost, p); },
                    .onDelete = [c, p] { c.set(&State::delPost, p); }};
  };
  auto rowView = [top, posts, doc, card](const Row& r) -> View {
    if (r.top >= 0) return top[std::size_t(r.top)];
    return RowOf<PostRow>{{doc, posts[r.post]}, card};
  };
  // A post is a few hundred points tall: estimated as such, the list opened
  // at its end builds only the posts that show and their neighbours. No
  // marker row under the last post (the room under it is padding): a row of
  // 1 point would be the only height the list had measured when the posts
  // arrive, and every unmeasured post would be taken for that tall.
  return ScrollView(ScrollOpts{.ctl = c->scroll},
                    View(LazyVStack(LazyOpts{.spacing = 12, .estimate = 240}, rows, [](const Row& r) { return r.id; }, rowView))
                        .padding(Insets{8, 14, 21, 14}));
}

std::vector<MenuItem> ChannelScreen::menuItems(Cx c, core::AppVm& vm) const {
  std::vector<MenuItem> out;
  const auto& ch = c->feed.ch;
  if (!ch) return out;
  auto close = [c] { c.set(&State::menu, false); };
  auto open = [c, close](bool State::*flag) {
    return [c, close, flag] {
      close();
      c.set(flag, true);
    };
  };
  const bool mine = ch->bool_(u"mine");
  const ChannelScreen self = *this;
  if (ch->bool_(u"see_subs")) out.push_back({QStringLiteral("Подписчики"), open(&State::subs)});
  if (ch->bool_(u"can")) out.push_back({QStringLiteral("Добавить историю"), open(&State::addSt)});
  if (mine) {
    out.push_back({QStringLiteral("Изменить канал"), open(&State::edit)});
    out.push_back({ch->bool_(u"pinned") ? QStringLiteral("Открепить от профиля") : QStringLiteral("Закрепить в профиле"),
                   [c, &vm, self, close] {
                     close();
                     self.act(c, vm, {{"act", "pinprof"}}, [&vm](const core::Rec& r) {
                       const bool pinned = r.obj(u"ch").value_or(core::Rec()).bool_(u"pinned");
                       vm.say(pinned ? QStringLiteral("Канал закреплён в профиле") : QStringLiteral("Канал откреплён"));
                     });
                   }});
    if (!ch->bool_(u"ver")) out.push_back({QStringLiteral("Заявка на галочку"), open(&State::vreq)});
    out.push_back({QStringLiteral("Продвигать канал"), open(&State::promo)});
    out.push_back({QStringLiteral("Удалить канал"), open(&State::confirmDel), true});
  } else if (ch->bool_(u"coadm")) {
    out.push_back({QStringLiteral("Покинуть админство"), [c, &vm, self, close] {
                     close();
                     const QString pub = vm.me() ? vm.me()->pub : QString();
                     self.act(c, vm, {{"act", "rmadm"}, {"pub", pub}},
                              [&vm](const core::Rec&) { vm.say(QStringLiteral("Вы больше не админ канала")); });
                   }});
  } else if (ch->bool_(u"sub")) {
    out.push_back({QStringLiteral("Отписаться"), [c, &vm, self, close] {
                     close();
                     self.act(c, vm, {{"act", "unsub"}});
                   }});
  }
  return out;
}

}  // namespace channels
