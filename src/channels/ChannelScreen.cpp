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
// What one post's card is made from.
struct PostRow {
  core::Rec doc, p;
  friend bool operator==(const PostRow& a, const PostRow& b) {
    return a.doc == b.doc && a.p == b.p;
  }
};
}  // namespace

View ChannelScreen::body(Cx& c) const {
  auto& vm = c.object<core::AppVm>();
  const QString key = cid;

  c.task(c->tick, [c, &vm, key] {
    return pollRevisions(
        vm, [c, key] { return base(c, key); }, [c] { return c->feed.rev; },
        [c](const core::Rec& r) { return c->feed.readable(r); },
        [c](const std::optional<core::Rec>& r) {
          if (r)
            c.update([&](State& s) {
              takePoll(s, *r);
              s.failed.clear();
            });
          return true;
        },
        pollFailure(vm, c, &State::failed, [c] { return c->feed.ch.has_value(); }));
  });

  const auto& ch = c->feed.info;
  std::vector<View> stack;
  stack.push_back(View(header(c, vm)).padding(Insets{8, 10, 8, 10}));
  if (ch && ch->mine && ch->pay) {
    stack.push_back(Button(HStack({.spacing = 10},
                                  {
                                      shell::Ico{QStringLiteral("wallet"), 20, P::orange()},
                                      Text(QStringLiteral("Доход канала: ") + core::Fmt::n(ch->bal) +
                                           QStringLiteral(" ЦЮ (всего ") + core::Fmt::n(ch->earned) +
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
                                 QStringLiteral("Удалить канал «") + ch->name +
                                     QStringLiteral("» вместе со всеми постами?"),
                                 QStringLiteral("Удалить"), [c] { c.set(&State::confirmDel, false); },
                                 [c, &vm, self = *this] {
                                   c.set(&State::confirmDel, false);
                                   self.removeChannel(c, vm);
                                 }}});
  if (c->delPost)
    screen = ZStack({screen, shell::ConfirmDialog{QStringLiteral("Удалить этот пост?"), QStringLiteral("Удалить"),
                                                  [c] { c.set(&State::delPost, std::nullopt); },
                                                  [c, &vm, self = *this] {
                                                    const qint64 pid = c->delPost->id;
                                                    c.set(&State::delPost, std::nullopt);
                                                    self.removePost(c, vm, pid);
                                                  }}});
  return present(screen, c, vm);
}

View ChannelScreen::postList(Cx& c, core::AppVm& vm) const {
  const auto& ch = c->feed.info;
  std::vector<View> top;
  const QString key = cid;
  if (c->feed.more)
    top.push_back(Button(Text(QStringLiteral("Показать ранее"))
                             .font(Font::system(16, Weight::Semibold))
                             .foreground(P::blue())
                             .frame({.maxWidth = inf})
                             .padding(12)
                             .cardBG(14),
                         [c, &vm, self = *this] { self.showEarlier(c, vm); }));
  // Nothing loaded and the last poll failed: that, with another try (the
  // poll goes on meanwhile).
  if (!c->feed.ch && !c->failed.isEmpty())
    top.push_back(shell::loadFailed(c->failed, [c] {
                    c.set(&State::failed, QString());
                    reload(c);
                  }).padding(Top, 40));
  if (ch && c->feed.posts.isEmpty())
    top.push_back(Text(ch->can ? QStringLiteral("Напиши первый пост") : QStringLiteral("В канале пока нет постов"))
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
      rows.append(Row{QStringLiteral("p") + c->feed.postKey(i), -1, i});

  const core::Rec doc = c->feed.ch.value_or(core::Rec());
  const bool manage = ch && ch->can;
  const QList<core::Rec> posts = c->feed.posts;
  // A post's card is made from the channel and the post alone: a card whose
  // two are as they were is kept.
  auto card = [c, manage](const PostRow& v) -> View {
    const core::Rec p = v.p;
    return PostCard{.ch = v.doc,
                    .p = p,
                    .onChanged = [c] { reload(c); },
                    .canManage = manage,
                    .onEdit = [c, p] { c.set(&State::editPost, Post::parse(p)); },
                    .onDelete = [c, p] { c.set(&State::delPost, Post::parse(p)); }};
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
  const auto& ch = c->feed.info;
  if (!ch) return out;
  auto close = [c] { c.set(&State::menu, false); };
  auto open = [c, close](bool State::*flag) {
    return [c, close, flag] {
      close();
      c.set(flag, true);
    };
  };
  const bool mine = ch->mine;
  const ChannelScreen self = *this;
  if (ch->seeSubs) out.push_back({QStringLiteral("Подписчики"), open(&State::subs)});
  if (ch->can) out.push_back({QStringLiteral("Добавить историю"), open(&State::addSt)});
  if (mine) {
    out.push_back({QStringLiteral("Изменить канал"), open(&State::edit)});
    out.push_back({ch->pinned ? QStringLiteral("Открепить от профиля") : QStringLiteral("Закрепить в профиле"),
                   [c, &vm, self, close] {
                     close();
                     self.togglePin(c, vm);
                   }});
    if (!ch->ver) out.push_back({QStringLiteral("Заявка на галочку"), open(&State::vreq)});
    out.push_back({QStringLiteral("Продвигать канал"), open(&State::promo)});
    out.push_back({QStringLiteral("Удалить канал"), open(&State::confirmDel), true});
  } else if (ch->coadm) {
    out.push_back({QStringLiteral("Покинуть админство"), [c, &vm, self, close] {
                     close();
                     self.leaveTeam(c, vm);
                   }});
  } else if (ch->sub) {
    out.push_back({QStringLiteral("Отписаться"), [c, &vm, self, close] {
                     close();
                     self.setSubscribed(c, vm, false);
                   }});
  }
  return out;
}

}  // namespace channels
