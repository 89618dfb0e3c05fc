#include "stories/StoryViewer.h"

#include <QPainter>
#include <QPainterPath>

#include "async/Clock.h"
#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Tabs.h"
#include "media/PhotoRead.h"
#include "media/Viewers.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/Client.h"
#include "shell/ImgCache.h"
#include "shell/SvgView.h"
#include "stories/LikeSettle.h"
#include "stories/StoryDoc.h"
#include "stories/StoryViews.h"
#include "ui/Keys.h"
#include "ui/Ui.h"

namespace stories {

using namespace ui;
namespace P = core::P;

// Lines of a story's caption at most: 200 characters of 16-point text.
constexpr int kCaptionLines = 8;

// ---- the walk

core::Rec Walk::g() const { return gi >= 0 && gi < groups.size() ? groups[gi] : core::Rec(); }

core::Rec Walk::cur() const {
  const auto items = g().arr(u"items");
  return ii >= 0 && ii < items.size() ? items[ii] : core::Rec();
}

void Walk::begin(int start) {
  gi = start;
  ii = firstUnseen(g());
  prog = 0;
  ended = false;
}

bool Walk::next() {
  if (ended) return false;
  if (ii + 1 < count()) {
    ++ii;
  } else if (gi + 1 >= groups.size()) {
    ended = true;
    return false;
  } else {
    ++gi;
    ii = firstUnseen(g());
  }
  prog = 0;
  return true;
}

void Walk::prev() {
  if (ii >= 1) {
    --ii;
  } else if (gi > 0) {
    --gi;
    ii = 0;
  }
  prog = 0;
}

bool Walk::tick(double dt) {
  if (ended || count() == 0) return false;
  prog += dt / itemSeconds(cur());
  // Sums of twentieths fall a hair short of whole seconds: the story ends
  // on its last tick, not one later.
  if (prog < 1 - 1e-9) return false;
  return !next();
}

void Walk::setItem(const QString& key, const QJsonValue& v) { setAt(gi, ii, key, v); }

void Walk::setStory(const QString& id, const QString& key, const QJsonValue& v) {
  for (int g = 0; g < groups.size(); ++g) {
    const auto items = groups[g].arr(u"items");
    for (int i = 0; i < items.size(); ++i)
      if (items[i].str(u"id") == id) setAt(g, i, key, v);
  }
}

void Walk::setAt(int gIdx, int iIdx, const QString& key, const QJsonValue& v) {
  if (gIdx < 0 || gIdx >= groups.size()) return;
  QJsonObject g = groups[gIdx].raw();
  QJsonArray items = g.value(u"items").toArray();
  if (iIdx < 0 || iIdx >= items.size() || !items[iIdx].isObject()) return;
  QJsonObject it = items[iIdx].toObject();
  it.insert(key, v);
  items[iIdx] = it;
  g.insert(QStringLiteral("items"), items);
  groups[gIdx] = g;
}

// ---- the viewer

namespace {

using S = StoryViewer::State;
using Cx = Ctx<S>;

const QColor kBlack40(0, 0, 0, 102), kBlack55(0, 0, 0, 140), kBlack60(0, 0, 0, 153);

void closeOnce(Cx c, const std::function<void()>& onClose) {
  if (c->closed) return;
  c.set(&S::closed, true);
  if (onClose) onClose();
}

// The seen mark of the story now shown, once per story: only other people's
// stories and those of channels the user does not run, only unseen ones. The
// local mark stays whatever the service answers; a failure says nothing.
void markSeen(Cx c, core::AppVm& vm) {
  const Walk& w = c->w;
  const QString id = w.curId();
  if (id == c->marked) return;
  c.set(&S::marked, id);
  if (id.isEmpty() || ownedBy(w.g()) || w.cur().bool_(u"seen")) return;
  c.update([](S& s) { s.w.setItem(QStringLiteral("seen"), true); });
  const QString path = stPath(id, QStringLiteral("view"));
  if (path.isEmpty()) return;
  (void)async::spawn([&vm, path]() -> async::Task<void> {
    auto t = vm.call(path, QJsonObject{}, [](const QString&) {});
    co_await t;
  });
}

void step(Cx c, core::AppVm& vm, const std::function<void()>& onClose, bool forward) {
  if (c->closed) return;
  bool end = false;
  c.update([&](S& s) {
    // Moving on leaves the reply to the story left behind; a picture that
    // could not be had is tried again when its story shows again.
    s.reply.clear();
    s.typing = false;
    s.broken.clear();
    s.retrying.clear();
    if (forward)
      end = !s.w.next();
    else
      s.w.prev();
  });
  if (end)
    closeOnce(c, onClose);
  else
    markSeen(c, vm);
}

// The story's picture, or the black ground while it has none: a picture is
// drawn only under its own story (never the last story's while the next one
// loads or after it failed), and only whole. One that cannot be had is told
// to `onFail`, one that came to `onLoad`; a new `attempt` loads it again.
struct StoryPicture {
  QString path;
  int attempt = 0;
  std::function<void()> onFail, onLoad;
  struct State {
    QImage img;
    QString of;  // the path img belongs to
  };
  View body(Ctx<State>& c) const {
    const QString p = path;
    c.task(std::make_pair(p, attempt), [c, net = shell::net(c), p, onFail = onFail, onLoad = onLoad]() -> async::Task<void> {
      if (p.isEmpty() || c->of == p) co_return;
      QImage img = shell::ImgCache::c().object(p);
      if (img.isNull() && net) {
        auto fetch = net->bytes(p, core::Net::Download::Picture);
        std::optional<QByteArray> bytes = co_await fetch;
        const bool gone = co_await async::cancelled();
        if (gone || !c.alive()) co_return;
        if (bytes && media::wholePicture(*bytes)) {
          auto decoding = shell::ImgCache::decodeAsync(std::move(*bytes), 1600);
          img = co_await decoding;
          if (!c.alive()) co_return;
        }
        if (img.isNull()) {
          if (onFail) onFail();
          co_return;
        }
        shell::ImgCache::put(p, img);
      }
      if (img.isNull()) co_return;
      c.update([&](State& s) {
        s.img = img;
        s.of = p;
      });
      if (onLoad) onLoad();
    });
    // One already in the cache shows in the story's very first drawing.
    const QImage img = c->of == p ? c->img : shell::ImgCache::c().object(p);
    if (img.isNull()) return Rectangle().fill(QColor(Qt::transparent));
    return Image(img).resizable().scaledToFit();
  }
};

View progressBars(const Walk& w) {
  const int n = std::max(1, w.count());
  std::vector<double> fill(n);
  for (int i = 0; i < n; ++i) fill[i] = w.bar(i);
  return Canvas([fill](QPainter& p, Size s) {
           const int n = int(fill.size());
           const double gap = 4, bw = (s.w - gap * (n - 1)) / n;
           p.setRenderHint(QPainter::Antialiasing);
           p.setPen(Qt::NoPen);
           for (int i = 0; i < n; ++i) {
             const double x = i * (bw + gap);
             QPainterPath back;
             back.addRoundedRect(QRectF(x, 0, bw, s.h), s.h / 2, s.h / 2);
             p.fillPath(back, QColor(255, 255, 255, 77));
             if (fill[i] <= 0) continue;
             QPainterPath front;
             front.addRoundedRect(QRectF(x, 0, bw * std::min(1.0, fill[i]), s.h), s.h / 2, s.h / 2);
             p.fillPath(front, Qt::white);
           }
         })
      .frame({.maxWidth = inf, .height = 3})
      .id(QStringLiteral("bars"))
      .padding(Insets{8, 10, 0, 10});
}

// ---- what the viewer does

// The clock: 20 ticks a second, standing still while paused or while the
// window is hidden or minimised, and asking to close once after the last story.
async::Task<void> runClock(Cx c, core::AppVm& vm, std::function<void()> onClose) {
  for (;;) {
    const bool ok = co_await async::sleep(qint64(Walk::kTick * 1000));
    if (!ok || !c.alive()) co_return;
    if (!c->ready || c->closed || StoryViewer::paused(*c) || !vm.visible) continue;
    if (c->w.count() == 0) continue;
    bool end = false;
    const QString was = c->w.curId();
    c.update([&](S& s) { end = s.w.tick(); });
    if (end) {
      closeOnce(c, onClose);
      co_return;
    }
    if (c->w.curId() != was) markSeen(c, vm);
  }
}

// The channel the story came from, in the channels tab.
void openChannel(Cx c, core::AppVm& vm, const std::function<void()>& onClose, const QString& chid) {
  if (chid.isEmpty()) return;
  vm.tab = core::tabs::channels;
  vm.openChannel = chid;
  closeOnce(c, onClose);
}

// The like mark of the story `id` as the stories document holds it; none
// when the document no longer holds the story.
std::optional<LikeHeld> storyLikeIn(const core::Rec& doc, const QString& id) {
  for (const core::Rec& g : doc.arr(u"items"))
    for (const core::Rec& it : g.arr(u"items"))
      if (it.str(u"id") == id) return LikeHeld{it.bool_(u"lk")};
  return std::nullopt;
}

// Likes the story `id`, or takes the like back: the service flips its mark
// for each "like", so one is on its way at a time (a tap meanwhile does
// nothing) and a retry after a lost answer carries the same request id.
// Liking and taking it back send the same body: the star the tap asks for
// tells the two apart, so taking back a like whose answer was lost is acted
// on rather than answered from the memory of the like. A refused like is
// told and the star goes back; after a lost answer the star shows what the
// stories document holds.
void like(Cx c, core::AppVm& vm, const QString& id) {
  const QString path = stPath(id, QStringLiteral("act"));
  const QJsonObject body{{"act", "like"}};
  if (path.isEmpty() || likeFlying(vm, path, body)) return;
  const bool was = c->w.cur().bool_(u"lk");
  c.update([was](S& s) { s.w.setItem(QStringLiteral("lk"), !was); });
  LikeSend s{.path = path, .body = body, .slot = path, .wanted = !was};
  s.choice = likeChoice(!was);
  s.read = readLike(vm, QStringLiteral("/api/mod/st"), [id](const core::Rec& doc) { return storyLikeIn(doc, id); });
  s.answer = [](const core::Rec& got) -> std::optional<LikeHeld> {
    if (!got.has(u"lk")) return std::nullopt;
    return LikeHeld{got.bool_(u"lk")};
  };
  (void)async::spawn([c, &vm, s, id, was]() -> async::Task<void> {
    auto t = sendLike(vm, s);
    const LikeSent r = co_await t;
    if (r.busy || !c.alive()) co_return;
    const bool mark = r.mark(was);
    c.update([&](S& st) { st.w.setStory(id, QStringLiteral("lk"), mark); });
  });
}

// Sends the typed reply to the story `id`, once. A reply that does not
// arrive comes back into the field (if the story still shows and nothing
// new was typed) with the reason as a toast.
void sendReply(Cx c, core::AppVm& vm, const QString& id) {
  const QString text = c->reply.trimmed();
  if (text.isEmpty()) return;
  const QString path = stPath(id, QStringLiteral("act"));
  // Sent, the reply is done with: the field lets the focus go, so the story
  // goes on playing rather than waiting for more.
  c.update([](S& s) {
    s.reply.clear();
    s.typing = false;
  });
  if (path.isEmpty()) return;
  (void)async::spawn([c, &vm, path, id, text]() -> async::Task<void> {
    QString why;
    auto t = vm.callOnce(path, QJsonObject{{"act", "reply"}, {"text", text}}, [&why](const QString& e) { why = e; });
    const core::Once r = co_await t;
    if (r.busy) co_return;
    if (r.ok()) {
      vm.say(QStringLiteral("Ответ отправлен"));
      co_return;
    }
    if (!why.isEmpty()) vm.say(why);
    if (c.alive() && !c->closed && c->w.curId() == id && c->reply.isEmpty()) c.set(&S::reply, text);
  });
}

// Deletes the own story `id`, once; the viewer closes once it is gone.
// After a lost answer the stories are read again: without this one, it is
// gone; another try is the same delete.
void deleteStory(Cx c, core::AppVm& vm, std::function<void()> onClose, const QString& id) {
  const QString path = stPath(id, QStringLiteral("act"));
  if (path.isEmpty()) return;
  std::function<async::Task<bool>()> gone = [&vm, id]() -> async::Task<bool> {
    auto t = vm.call(QStringLiteral("/api/mod/st"), std::nullopt, [](const QString&) {});
    const std::optional<core::Rec> doc = co_await t;
    co_return doc && !storyLikeIn(*doc, id);
  };
  (void)async::spawn([c, &vm, onClose, path, gone]() -> async::Task<void> {
    auto t = vm.removeOnce(path, QJsonObject{{"act", "del"}}, gone);
    const bool done = co_await t;
    if (!done) co_return;
    vm.say(QStringLiteral("История удалена"));
    if (c.alive()) closeOnce(c, onClose);
  });
}

}  // namespace

StoryShown StoryShown::of(const core::Rec& g, const core::Rec& cur) {
  StoryShown s;
  s.id = cur.str(u"id");
  s.caption = cur.str(u"cap");
  s.ts = cur.i64(u"ts");
  if (const auto att = cur.obj(u"att")) {
    s.attached = true;
    s.attId = att->str(u"id");
    s.video = att->str(u"t") == u"video";
  }
  s.mine = g.bool_(u"mine");
  s.verified = g.bool_(u"ver");
  s.name = g.str(u"name");
  s.chid = g.str(u"chid");
  return s;
}

View StoryViewer::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto onClose = this->onClose;
  const QList<core::Rec> given = groups;
  const int first = start;

  // The starting position, once: a later appearance (after the video
  // closes) keeps where the viewer stands.
  c.onAppear([c, &vm, given, first] {
    if (c->ready) return;
    c.update([&](S& s) {
      s.ready = true;
      s.w.groups = given;
      s.w.begin(first);
    });
    markSeen(c, vm);
  });

  // The clock: 20 ticks a second, standing still while paused or while the
  // window is hidden or minimised, and asking to close once after the last story.
  c.task([c, &vm, onClose] { return runClock(c, vm, onClose); });

  const Walk& w = c->w;
  const core::Rec g = w.g();
  const core::Rec cur = w.cur();
  const StoryShown st = StoryShown::of(g, cur);

  std::vector<View> layers;
  layers.push_back(Rectangle().fill(QColor(Qt::black)).ignoresSafeArea());
  // A photo that cannot be had is told (a video's still is only its cover:
  // the video itself plays from its button).
  const QString shownId = st.id;
  if (st.attached) {
    const QString path = attPath(st.attId, st.video);
    std::function<void()> failed, came;
    if (!st.video) {
      failed = [c, shownId] {
        c.update([&](S& s) {
          s.broken = shownId;
          s.retrying.clear();
        });
      };
      came = [c, shownId] {
        if (c->retrying == shownId) c.set(&S::retrying, QString());
      };
    }
    if (!path.isEmpty())
      layers.push_back(View(StoryPicture{path, c->attempt, failed, came})
                           .frame({.maxWidth = inf, .maxHeight = inf})
                           .id(QStringLiteral("picture")));
  }

  // Clicks on the left third go back, elsewhere forward; a press resting
  // longer than a moment holds the clock instead and steps nowhere.
  layers.push_back(GeometryReader([c, &vm, onClose](Size s) {
                     const double width = s.w;
                     return View(Rectangle()
                                     .fill(QColor(0, 0, 0, 0))
                                     .contentShape(Rectangle())
                                     .onPressingChanged([c](bool down) {
                                       if (down) c.set(&S::downAt, async::clock().nowMs());
                                       c.set(&S::hold, down);
                                     })
                                     .onTapAt([c, &vm, onClose, width](TapInfo t) {
                                       const qint64 at = c->downAt;
                                       c.set(&S::hold, false);
                                       if (at >= 0 && async::clock().nowMs() - at >= kHoldMs) return;
                                       step(c, vm, onClose, t.local.x() >= width / 3);
                                     }));
                   })
                       .padding(Insets{110, 0, 130, 0})
                       .id(QStringLiteral("taps")));

  if (st.video && st.attached) {
    const QString path = attPath(st.attId);
    layers.push_back(Button(Circle()
                                .fill(kBlack60)
                                .frame(70, 70)
                                .overlay(shell::Ico{QStringLiteral("play"), 34, Qt::white}),
                            [c, path] {
                              if (!path.isEmpty()) c.set(&S::video, std::optional<QString>(path));
                            })
                         .id(QStringLiteral("play")));
  }

  // A picture that could not be had says so over the black, with another
  // try; its story's time stands still meanwhile (see paused).
  if (!c->broken.isEmpty() && c->broken == shownId)
    layers.push_back(VStack({.spacing = 14},
                            {
                                Text(QStringLiteral("Не получилось загрузить историю"))
                                    .font(Font::system(15))
                                    .foreground(QColor(255, 255, 255, 204))
                                    .multilineTextAlignment(HGuide::Center),
                                Button(Text(QStringLiteral("Повторить"))
                                           .font(Font::system(15, Weight::Semibold))
                                           .foreground(QColor(Qt::white))
                                           .padding(Insets{10, 22, 10, 22})
                                           .background(Capsule().fill(QColor(255, 255, 255, 46))),
                                       [c] {
                                         c.update([](S& s) {
                                           s.retrying = s.broken;
                                           s.broken.clear();
                                           ++s.attempt;
                                         });
                                       })
                                    .id(QStringLiteral("picture.retry")),
                            })
                         .padding(Edge::Horizontal, 30)
                         .frame({.maxWidth = inf, .maxHeight = inf}));

  // The header: who, when, and the close button.
  View who = Button(HStack({.spacing = 10, .align = VGuide::Center},
                           {
                               shell::StoryAva{g, 38},
                               VStack({.spacing = 0, .align = HGuide::Leading},
                                      {
                                          HStack({.spacing = 5, .align = VGuide::Center},
                                                 {
                                                     Text(st.mine ? QStringLiteral("Вы") : st.name)
                                                         .font(Font::system(15, Weight::Bold))
                                                         .foreground(QColor(Qt::white))
                                                         .lineLimit(1),
                                                     when(st.verified, shell::VerifiedBadge{14}),
                                                 }),
                                          Text(core::Fmt::time(st.ts))
                                              .font(Font::system(12))
                                              .foreground(QColor(255, 255, 255, 204)),
                                      }),
                           }),
                    [c, &vm, onClose, chid = st.chid] { openChannel(c, vm, onClose, chid); })
                 .id(QStringLiteral("author"));
  View header = HStack({.spacing = 10, .align = VGuide::Center},
                       {
                           who,
                           Spacer(),
                           Button(Circle().fill(kBlack40).frame(42, 42).overlay(shell::Ico{QStringLiteral("close"), 20, Qt::white}),
                                  [c, onClose] { closeOnce(c, onClose); })
                               .id(QStringLiteral("close")),
                       })
                    .padding(Insets{8, 12, 0, 12});

  const QString cap = st.caption;
  // A caption is at most 200 characters as written here; one from elsewhere
  // may be any length, and is cut short rather than covering the story.
  View caption = when(!cap.isEmpty(), Text(cap)
                                          .font(Font::system(16))
                                          .foreground(QColor(Qt::white))
                                          .lineLimit(kCaptionLines)
                                          .frame({.maxWidth = inf, .alignment = align::leading})
                                          .padding(12)
                                          .background(RoundedRectangle(14).fill(kBlack55))
                                          .padding(Insets{0, 14, 6, 14}));

  // The bottom bar's actions.
  const QString id = st.id;
  auto views = [c] { c.set(&S::views, true); };
  auto askDelete = [c] { c.set(&S::confirmDel, true); };
  auto likeIt = [c, &vm, id] { like(c, vm, id); };
  auto send = [c, &vm, id] { sendReply(c, vm, id); };

  View bar = StoryBottomBar{g, cur, c.bind(&S::reply), c.bind(&S::typing), views, askDelete, likeIt, send};

  View overlay = VStack({.spacing = 0},
                        {
                            progressBars(w),
                            header,
                            Spacer(),
                            caption,
                            bar,
                        });
  layers.push_back(overlay);

  View screen = ZStack(std::move(layers));
  if (c->confirmDel) {
    screen = ZStack({screen, shell::ConfirmDialog{QStringLiteral("Удалить эту историю?"), QStringLiteral("Удалить"),
                                                  [c] { c.set(&S::confirmDel, false); },
                                                  [c, &vm, onClose, id] {
                                                    c.set(&S::confirmDel, false);
                                                    deleteStory(c, vm, onClose, id);
                                                  }}});
  }

  screen = onKey(screen, [c, &vm, onClose](int k, Qt::KeyboardModifiers) {
    if (k == Qt::Key_Left || k == Qt::Key_Right) {
      step(c, vm, onClose, k == Qt::Key_Right);
      return true;
    }
    if (k == Qt::Key_Space) {
      c.set(&S::hold, !c->hold);
      return true;
    }
    return false;
  });

  return screen.onBack([c, onClose] {
                 closeOnce(c, onClose);
                 return true;
               })
      .sheet(c.bind(&S::views),
             [id] { return View(StoryViews{id}); })
      .fullScreenCover<QString>(c.bind(&S::video), [c](const QString& path) {
        return View(media::VideoViewer{path, [c] { c.set(&S::video, std::nullopt); }});
      });
}

// ---- the bottom bar

QString StoryBottomBar::sendable(const QString& reply) {
  int a = 0, b = int(reply.size());
  while (a < b && (reply[a] == u' ' || reply[a] == u'\t')) ++a;
  while (b > a && (reply[b - 1] == u' ' || reply[b - 1] == u'\t')) --b;
  return reply.mid(a, b - a);
}

View StoryBottomBar::body() const {
  const QColor black55(0, 0, 0, 140);
  View row;
  if (ownedBy(g)) {
    const QString counts = QStringLiteral("Просмотры: ") + QString::number(cur.int_(u"nv")) +
                           QStringLiteral("   Нравится: ") + QString::number(cur.int_(u"nl"));
    row = HStack({.spacing = 10, .align = VGuide::Center},
                 {
                     Button(Text(counts)
                                .font(Font::system(14, Weight::Semibold))
                                .foreground(QColor(Qt::white))
                                .padding(Insets{11, 16, 11, 16})
                                .frame({.maxWidth = inf, .alignment = align::leading})
                                .background(Capsule().fill(black55)),
                            onViews)
                         .id(QStringLiteral("counts")),
                     Button(Circle().fill(black55).frame(46, 46).overlay(shell::Ico{QStringLiteral("trash"), 22, P::red()}),
                            onDelete)
                         .id(QStringLiteral("delete")),
                 });
  } else {
    const bool typed = !sendable(reply()).isEmpty();
    View btn = typed ? Button(Circle().fill(P::blue()).frame(46, 46).overlay(shell::Ico{QStringLiteral("send"), 22, Qt::white}),
                              onSend)
                           .id(QStringLiteral("send"))
                     : Button(Circle().fill(black55).frame(46, 46).overlay(shell::Ico{
                                  QStringLiteral("star"), 24, cur.bool_(u"lk") ? P::orange() : QColor(Qt::white)}),
                              onLike)
                           .id(QStringLiteral("like"));
    row = HStack({.spacing = 8, .align = VGuide::Center},
                 {
                     // The whole pill takes the click, its hint and padding too.
                     View(shell::Field{.text = reply,
                                       .hint = QStringLiteral("Ответить…"),
                                       .onSubmit = onSend,
                                       .focused = typing})
                         .contentShape(RoundedRectangle(14))
                         .onTap([typing = typing] { typing.set(true); })
                         .id(QStringLiteral("reply")),
                     btn,
                 });
  }
  return row.padding(Insets{0, 12, 10, 12});
}

}  // namespace stories
