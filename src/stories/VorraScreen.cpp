/*
 * Shows the feed of short videos as a stack of full-screen pages, and takes a new video from
 * choice to publication. A chosen or dropped file is prepared on a pool thread and lands in the
 * state as the picked video, which opens the publishing sheet; publishing uploads it, then clears
 * it and hands the new item to the feed. The feed object holds the items and the current video,
 * while the screen's state holds the open sheet, the picked video and the busy flag. Visibility
 * drives the feed: it runs its fresh check while on screen and gives up idle players when hidden.
 */
#include "stories/VorraScreen.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent>

#include "async/Clock.h"
#include "core/Net.h"
#include "core/Palette.h"
#include "media/Pick.h"
#include "platform/Picker.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "shell/SvgView.h"
#include "stories/VorraComments.h"
#include "stories/VorraPage.h"
#include "stories/VorraProfile.h"
#include "ui/Paint.h"

namespace stories {

using namespace ui;
namespace P = core::P;
using Cx = Ctx<VorraScreen::State>;

namespace {

// Shared by the chooser and by dropped files, so both are held to the same terms: one video, no
// pictures.
platform::Picker::Request videoRequest() {
  return platform::Picker::Request{.images = false, .videos = true, .max = 1, .title = QStringLiteral("Видео для Vorra")};
}

// Prepares the picked file on a pool thread; the last preparation to end
// decides what the publishing sheet shows.
void preparePicked(Cx c, core::AppVm& vm, const VorraScreen::Prepare& prepare, const QStringList& paths) {
  // An empty list leaves the state as it was, including a video picked earlier.
  if (paths.isEmpty()) return;
  // A counter, not a flag, because preparations may overlap: with two running, the end of the
  // first leaves 1 and the empty feed still reads as waiting.
  c.set(&VorraScreen::State::prep, c->prep + 1);
  QPointer<QCoreApplication> app(QCoreApplication::instance());
  // The preparation calls this from its pool thread, so the message is queued to the application's
  // thread and the view model is reached there.
  auto say = [app, &vm](const QString& t) { QMetaObject::invokeMethod(app, [&vm, t] { vm.say(t); }, Qt::QueuedConnection); };
  // Only a video of a length the feed takes is prepared; anything else is
  // refused before it is copied or re-encoded.
  VorraScreen::Prepare prep = prepare ? prepare : VorraScreen::Prepare([](const QStringList& p, const std::function<void(const QString&)>& say) {
    return media::MediaPrep::prepare(p, say, media::MediaPrep::shortVideo());
  });
  // The job owns copies of the function and the path, as the references passed in may be gone
  // before the pool gets to it. Just the first path is prepared.
  QFuture<QList<core::Outgoing>> job = QtConcurrent::run([prep, paths = paths.mid(0, 1), say] { return prep(paths, say); });
  // Naming the application as context brings the result back to its thread, where the state may be
  // changed. The screen can have closed meanwhile, hence the check that comes first.
  job.then(app, [c](const QList<core::Outgoing>& got) {
    if (!c.alive()) return;
    c.set(&VorraScreen::State::prep, std::max(0, c->prep - 1));
    if (got.isEmpty()) return;  // the preparation said why
    // One update, so the sheet opens with an empty caption. The fresh NewIds belongs to this
    // video: its later tries share it, while the next pick starts with another.
    c.update([&](VorraScreen::State& s) {
      s.cap.clear();
      s.picked = got.first();
      s.made = std::make_shared<core::NewIds>();
    });
  });
}

void pickVideo(Cx c, core::AppVm& vm, const VorraScreen::Prepare& prepare, const shell::Registry* reg) {
  // The chooser as the registry holds it when the user asks.
  const std::shared_ptr<platform::Picker> picker = reg->services.picker;
  // Without a chooser the tap does nothing.
  if (!picker) return;
  picker->pick(videoRequest(), [c, &vm, prepare](QStringList paths) {
    if (c.alive()) preparePicked(c, vm, prepare, paths);
  });
}

// The ids of the own short videos; none when they could not be had.
async::Task<std::optional<QSet<QString>>> ownVideos(core::AppVm& vm) {
  if (!vm.me()) co_return std::nullopt;
  // The error handler is empty on purpose: this is a background question, and its failure is told
  // by the empty result instead of a message.
  auto call = vm.call(VorraPath::user(vm.me()->pub), std::nullopt, [](const QString&) {});
  const std::optional<core::Rec> doc = co_await call;
  // A list that could not be read tells nothing of what is there.
  if (!doc || !doc->isList(u"items")) co_return std::nullopt;
  QSet<QString> ids;
  for (const core::Rec& v : doc->arr(u"items")) ids.insert(v.str(u"id"));
  co_return ids;
}

void publish(Cx c, core::AppVm& vm) {
  // Needs a picked video and no upload under way; busy is raised before the task is spawned, so a
  // second tap stops here.
  if (!c->picked || c->busy) return;
  // A copy, because the upload outlasts this call and the state's own video may be cleared or
  // replaced.
  const core::Outgoing o = *c->picked;
  c.set(&VorraScreen::State::busy, true);
  const QString path = VorraPath::publish(o.dur, int(o.w), int(o.h), c->cap);
  auto feed = c->feed;
  // Remembered so that an answer coming after the epoch has changed is dropped without touching
  // the state or the feed.
  const quint64 epoch = vm.epoch();
  const std::shared_ptr<core::NewIds> made = c->made;
  auto t = async::spawn([c, &vm, o, path, feed, epoch, made]() -> async::Task<void> {
    // One video sent is one video published, however often the user
    // retries. After a lost answer the feed reloads first, so a video that
    // arrived shows, and the own videos tell whether it did: one that was
    // not there before is this one. The kept request id makes another try
    // safe.
    if (!made->before) {
      // Asked once per picked video and kept over retries. Asked again after a lost answer, the
      // list could already hold the video that arrived, and it would no longer look new. If the
      // list could not be had, the next try asks again.
      auto was = ownVideos(vm);
      made->before = co_await was;
    }
    // Handed to the upload to settle whether the video arrived. The own list is read after the
    // feed's reload and compared with the one kept from before.
    auto reload = [feed, &vm, made]() -> async::Task<bool> {
      if (feed) {
        auto r = feed->reload();
        co_await r;
      }
      auto now = ownVideos(vm);
      co_return made->take(co_await now);
    };
    auto up = vm.uploadOnce(path, o.data, o.mime, QStringLiteral("Не получилось загрузить видео"),
                            [&vm](const QString& t) { vm.say(t); }, reload);
    const core::Once got = co_await up;
    if (vm.epoch() != epoch) co_return;
    if (got.busy) co_return;
    if (got.ok()) {
      // Emptying picked is what closes the publishing sheet, since its binding reads just that.
      c.set(&VorraScreen::State::picked, std::nullopt);
      vm.say(QStringLiteral("Видео опубликовано"));
      if (feed && got.rec) feed->published(got.rec->obj(u"item"));
    }
    // After a failure only this flag changes: the video, caption and NewIds stay, so the open
    // sheet offers another try under the same ids.
    c.set(&VorraScreen::State::busy, false);
  });
}

View pickerLabel() {
  return HStack({.spacing = 6},
                {
                    View(shell::Ico{.name = "plus", .size = 18, .color = Qt::white}),
                    Text("Видео").font(Font::system(14, Weight::Semibold)).foreground(QColor(Qt::white)),
                })
      .padding(Insets{9, 14, 9, 14})
      .background(Capsule().fill(withAlpha(Qt::black, 0.4)));
}

View publishSheet(Cx c, core::AppVm& vm) {
  const bool busy = c->busy;
  // The sheet stays open while an upload runs; closing it otherwise discards the picked video.
  auto close = [c] {
    if (!c->busy) c.set(&VorraScreen::State::picked, std::nullopt);
  };
  // The field writes to the state through a cap of kCapMax, so publishing reads a caption already
  // limited.
  Binding<QString> cap(shell::capped(c.bind(&VorraScreen::State::cap), kCapMax));
  return View(shell::FullSheet{
      QStringLiteral("Новое видео в Vorra"), close, View(),
      VStack({.spacing = 10, .align = HGuide::Leading},
             {
                 Text("До минуты. Лучше всего смотрится вертикальное видео, сервер сожмёт ролик сам.")
                     .font(Font::system(13))
                     .foreground(P::muted()),
                 View(shell::Field{.text = cap, .hint = "Подпись и #теги", .multiline = true}),
                 View(shell::PrimaryBtn{.text = busy ? QStringLiteral("Загружаю…") : QStringLiteral("Опубликовать"),
                                        .enabled = !busy,
                                        .color = P::blue(),
                                        .action = [c, &vm] { publish(c, vm); }}),
                 Spacer(),
             })
          .padding(Edge::Horizontal, 14)});
}

}  // namespace

View VorraScreen::body(Cx& c) const {
  auto& vm = c.object<core::AppVm>();
  // Made on the first pass and kept in the state, so later passes find the same feed with its
  // items and position.
  if (!c->feed) c.set(&State::feed, std::make_shared<VorraFeed>(vm));
  auto feed = c->feed;
  if (!feed) return EmptyView();
  c.observe(*feed);
  // On screen: mounted, and its tab selected. The fresh check runs while so.
  const bool onScreen = !tab || vm.tab() == *tab;
  auto players = c->players;
  // Out of sight the feed keeps no idle player either.
  c.onDisappear([feed, players] {
    feed->disappear();
    players->clear();
  });
  // Tied to onScreen, so a tab switch restarts it. Hidden, it tells the feed and drops the idle
  // players, then ends; visible, it announces the feed first and then stays in the fresh loop.
  // Unmounting is handled separately above.
  c.task(onScreen, [feed, players, onScreen]() -> async::Task<void> {
    if (!onScreen) {
      feed->disappear();
      players->clear();
      co_return;
    }
    feed->appear();
    auto l = feed->freshLoop();
    co_await l;
  });
  const Prepare prepare = this->prepare;
  const shell::Registry* picker = &shell::registry(c);

  const QList<VorraItem>& items = feed->items();
  View content;
  if (items.isEmpty()) {
    // A feed that could not be loaded says so, with another try: it is no
    // empty feed; one never answered yet is still loading.
    const QString failed = feed->loading() ? QString() : feed->failed();
    // Waiting also covers a video being prepared, so a user who has just picked one isn't told the
    // feed is empty. A feed that has answered with no items, with prep at 1, still shows the
    // loading text; at 0 it offers the upload button.
    const bool waiting = feed->loading() || c->prep > 0 || (!feed->answered() && failed.isEmpty());
    std::vector<View> col{Spacer(),
                          Text(waiting             ? QStringLiteral("Загрузка…")
                               : !failed.isEmpty() ? failed
                                                   : QStringLiteral("Пока нет роликов"))
                              .font(Font::system(20, Weight::Bold))
                              .foreground(P::text())
                              .multilineTextAlignment(HGuide::Center)};
    if (!waiting && !failed.isEmpty()) {
      col.push_back(PlainButton(Text("Повторить")
                                    .font(Font::system(16, Weight::Bold))
                                    .foreground(QColor(Qt::white))
                                    .padding(Edge::Vertical, 14)
                                    .frame({.width = 240})
                                    .background(RoundedRectangle(14).fill(P::blue())),
                                [feed] { (void)async::spawn([feed]() -> async::Task<void> {
                                  // A tap handler can't await, so the reload gets a task of its
                                  // own, which holds the feed until it ends.
                                  auto r = feed->reload();
                                  co_await r;
                                }); })
                        .padding(Edge::Top, 8)
                        .id(QStringLiteral("vorra.retry")));
    } else if (!waiting) {
      col.push_back(Text("Загрузи первое видео, до минуты").font(Font::system(15)).foreground(P::muted()));
      col.push_back(PlainButton(Text("Загрузить видео")
                                    .font(Font::system(16, Weight::Bold))
                                    .foreground(QColor(Qt::white))
                                    .padding(Edge::Vertical, 14)
                                    .frame({.width = 240})
                                    .background(RoundedRectangle(14).fill(P::blue())),
                                [c, &vm, prepare, picker] { pickVideo(c, vm, prepare, picker); })
                        .padding(Edge::Top, 8)
                        .id(QStringLiteral("vorra.upload")));
    }
    col.push_back(Spacer());
    content = VStack({.spacing = 10}, std::move(col)).frame({.maxWidth = inf, .maxHeight = inf});
  } else {
    // Read once, so all pages built in this pass agree on which is current. A page is active only
    // if the feed is also shown, so nothing plays in a hidden one.
    const bool shown = feed->shown();
    const std::optional<qint64> cur = feed->cur();
    Binding<bool> muted = c.bind(&State::muted);
    // Pages are keyed by video id, not by position, so a page keeps its own state when items are
    // added or removed around it.
    LazyRows rows = lazyRows(
        items, [](const VorraItem& it) { return QStringLiteral("vorra.page.%1").arg(it.id); },
        [c, feed, shown, cur, muted, players](const VorraItem& it) {
          // The callbacks keep the id, not the item, whose reference may not outlast the list.
          const qint64 id = it.id;
          return View(VorraPage{
              .item = it,
              .active = shown && cur == id,
              .shown = shown,
              .muted = muted,
              .cmCount = feed->cmCount(it),
              .players = players,
              .onComments = [c, id] { c.set(&State::sheet, VorraSheet{VorraSheet::Comments, id, {}}); },
              .onAuthor = [c](QString pub) { c.set(&State::sheet, VorraSheet{VorraSheet::Profile, 0, pub}); },
              .onDeleted =
                  [feed, id] {
                    // The page that takes the removed one's place becomes current.
                    const QList<VorraItem>& l = feed->items();
                    // The place is noted before the removal, since the item can't be found after
                    // it. With ids 5, 8, 9, removing 8 gives place 1, now held by 9; removing 9
                    // gives place 2, cut to 1, which is 8. An emptied feed has no current video.
                    int at = -1;
                    for (int i = 0; i < l.size(); ++i)
                      if (l[i].id == id) at = i;
                    feed->remove(id);
                    const QList<VorraItem>& after = feed->items();
                    if (feed->cur() == id)
                      feed->setCur(after.isEmpty() ? std::nullopt
                                                   : std::optional<qint64>(after[std::min(at, int(after.size()) - 1)].id));
                  },
              .onLiked = [feed, id](bool me, qint64 lk) { feed->setLike(id, me, lk); },
          });
        });
    // The stack counts pages while the feed remembers a video id, so this translates both ways. An
    // index outside the list, as when it has just shrunk, is ignored.
    Binding<int> sel([feed] { return feed->curIndex(); },
                     [feed](int i) {
                       const QList<VorraItem>& l = feed->items();
                       if (i >= 0 && i < l.size()) feed->setCur(l[i].id);
                     });
    content = PageStack(sel, std::move(rows)).ignoresSafeArea(Edge::Top);
  }

  View header = HStack({.spacing = 0},
                       {
                           Text("Vorra · бета").font(Font::system(14, Weight::Semibold)).foreground(withAlpha(Qt::white, 0.8)),
                           Spacer(),
                           PlainButton(pickerLabel(), [c, &vm, prepare, picker] { pickVideo(c, vm, prepare, picker); }).id(QStringLiteral("vorra.pick")),
                       })
                    .padding(Insets{8, 14, 0, 14});

  Binding<std::optional<VorraSheet>> sheet = c.bind(&State::sheet);
  // The sheet is open exactly while a video is picked. A dismissal during an upload is refused, as
  // in the sheet's own close.
  Binding<bool> publishing([c] { return c->picked.has_value(); },
                           [c](bool on) {
                             if (!on && !c->busy) c.set(&State::picked, std::nullopt);
                           });
  // Drawn from back to front: black reaching under the safe areas, the pages, then the header,
  // which the spacer holds at the top.
  return ZStack(align::top,
                {
                    Rectangle().fill(QColor(Qt::black)).ignoresSafeArea(),
                    content,
                    VStack({.spacing = 0}, {header, Spacer()}),
                })
      .onDropFiles([c, &vm, prepare](QStringList paths) {
        // Every file is taken in, so that a wrong one is told rather than ignored.
        preparePicked(c, vm, prepare, media::Picker::dropped(videoRequest(), paths, [&vm](const QString& t) { vm.say(t); }));
      })
      .fullScreenCover<VorraSheet>(
          sheet,
          [c, feed](const VorraSheet& s) -> View {
            if (s.kind == VorraSheet::Comments)
              return View(VorraCommentsSheet{
                  .aid = s.id,
                  .onClose = [c] { c.set(&State::sheet, std::nullopt); },
                  .onCount = [feed, id = s.id](qint64 n) { feed->setCmCount(id, n); },
                  .onAuthor =
                      [c](QString pub) {
                        // One cover leaves before the next comes.
                        c.set(&State::sheet, std::nullopt);
                        // The profile is set only after the delay, and by then the screen itself
                        // may have gone, so it is checked again.
                        async::clock().schedule(kSheetSwapMs, [c, pub] {
                          if (c.alive()) c.set(&State::sheet, VorraSheet{VorraSheet::Profile, 0, pub});
                        });
                      },
              }).id(s.ident());
            return View(VorraProfileSheet{
                .pub = s.pub,
                .onClose = [c] { c.set(&State::sheet, std::nullopt); },
                .onWatch =
                    [c, feed](QList<core::Rec> vids, qint64 id) {
                      // The sheet goes first, so that the feed, now given the author's list, is in
                      // view at the tapped video.
                      c.set(&State::sheet, std::nullopt);
                      feed->watch(vids, id);
                    },
            }).id(s.ident());
          })
      .fullScreenCover(publishing, [c, &vm] { return publishSheet(c, vm); });
}

}  // namespace stories
