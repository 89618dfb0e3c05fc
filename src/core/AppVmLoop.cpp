// The 2.5-second polling loop, the polls of a conversation and of the general
// chat, the chat list and people loaders, visibility, unread count, pins and
// mutes.
#include <QJsonArray>
#include <algorithm>
#include <functional>

#include "async/Clock.h"
#include "core/AppVm.h"
#include "core/JsonLater.h"
#include "core/NotifierFetch.h"

namespace core {

// The poll cursor after a poll that asked from `asked` was answered with
// `answered`. Polls and sends overlap, and their answers can arrive in any
// order: a poll answered before a send but received after it must not take
// the cursor back, or the next poll fetches the sent message again and the
// send's own cursor is lost. Only a service that is behind what was asked (it
// started afresh) moves it back.
qint64 nextCursor(qint64 held, qint64 asked, qint64 answered) {
  if (answered < asked) return answered;
  return std::max(held, answered);
}

namespace {
// Reads a conversation's answer on the pool and keeps the message items that
// can still matter there (ConvState::kept): a history of 20 000 messages is
// cut to what a conversation keeps before the main thread parses a message.
// An answer with an "error" text is not made; its items are cut where read.
Net::Made keptItems(std::shared_ptr<std::optional<QList<Rec>>> out) {
  return [out](const Rec& r) {
    *out = ConvState::kept(r.arr(u"items"));
    return true;
  };
}

// Whether a conversation's poll can be taken: a list of items, and a cursor
// that is a number when sent (a word there would take the cursor back to
// the start).
bool readablePoll(const Rec& r) { return r.isList(u"items") && r.intOrAbsent(u"seq"); }

// What the start-up copy keeps of a chat list: its newest chats, a screenful
// and many more, in the order they came. The copy shows only until the list
// itself comes, and a list of 20 000 would keep megabytes of text in memory
// and write them to disk every few seconds.
constexpr qsizetype kKeptChats = 200;

Rec newestItems(const Rec& doc) {
  const QList<Rec> items = doc.arr(u"items");
  if (items.size() <= kKeptChats) return doc;
  std::vector<qint64> ts;
  ts.reserve(std::size_t(items.size()));
  for (const Rec& r : items) ts.push_back(r.i64(u"ts"));
  std::vector<qint64> sorted = ts;
  std::nth_element(sorted.begin(), sorted.begin() + (kKeptChats - 1), sorted.end(), std::greater<>());
  const qint64 least = sorted[std::size_t(kKeptChats - 1)];
  qsizetype above = 0;
  for (qint64 t : ts) above += t > least;
  qsizetype ties = kKeptChats - above;  // of those at the least time, the first ones
  QJsonArray kept;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const qint64 t = ts[std::size_t(i)];
    if (t > least || (t == least && ties-- > 0)) kept.append(items[i].object());
  }
  return Rec(QJsonObject{{QStringLiteral("items"), kept}});
}

}  // namespace

void AppVm::startLoop() {
  if (loop_) loop_->cancel();
  loop_ = run([this] { return loopTask(); });
}

bool AppVm::loopRunning() const { return loop_ && !loop_->cancelled(); }

async::Task<void> AppVm::loopTask() {
  auto life = life_;
  for (;;) {
    bool stop = co_await async::cancelled();
    if (stop || life->dead) co_return;
    if (visible && authed()) {
      bool sessionGone = false;
      try {
        auto r = round();
        co_await r;
      } catch (const AuthError&) {
        sessionGone = true;
      } catch (...) {
        // any other failure skips the rest of the round
      }
      if (life->dead) co_return;
      if (sessionGone) {
        dropSession();
        co_return;
      }
    }
    bool slept = co_await async::sleep(2500);
    if (!slept || life->dead) co_return;
  }
}

async::Task<void> AppVm::round() {
  tick += 1;
  if (cur()) {
    auto p = pollConv(*cur());
    co_await p;
  }
  if (tick % 2 == 0) {
    auto t = loadThreads();
    co_await t;
    if (!(cur() && cur()->isGeneral())) {
      auto g = peekGeneral();
      co_await g;
    }
    if (tick % 40 == 0) {
      auto m = loadMe();
      co_await m;
    }
  }
}

async::Task<void> AppVm::pollConv(Conv c) {
  if (!c.isGeneral() && c.base().isEmpty()) co_return;
  // A conversation that has never loaded keeps why, so that its screen
  // shows a failure rather than an empty history; the next poll tries again.
  const auto s = st(c);
  auto keep = [&s](const QString& why) {
    if (!s->loaded) s->failed.set(why);
  };
  try {
    auto p = c.isGeneral() ? peekGeneral() : pollThread(c);
    co_await p;
  } catch (const AuthError&) {
    throw;
  } catch (const async::Cancelled&) {
    throw;
  } catch (const ApiError& e) {
    keep(e.message);
    throw;
  } catch (...) {
    keep(QStringLiteral("Нет связи"));
    throw;
  }
}

async::Task<void> AppVm::pollThread(Conv c) {
  auto s = st(c);
  const qint64 asked = s->loaded ? s->seq : 0;
  const QString path = c.base() + QStringLiteral("?after=") + QString::number(asked);
  auto items = std::make_shared<std::optional<QList<Rec>>>();
  auto t = askMade(path, keptItems(items));
  Rec r = co_await t;
  if (r.has(u"error") && !r.has(u"items")) {
    if (!s->loaded) s->failed.set(r.str(u"error"));
    co_return;
  }
  // Without its list (or with a cursor that is no number) the answer says
  // nothing of the conversation: the messages shown stay.
  if (!readablePoll(r)) throw ApiError(0, unreadableText());

  const qint64 before = s->lastId();
  const bool wasLoaded = s->loaded;
  s->merge(items->has_value() ? **items : ConvState::kept(r.arr(u"items")));
  if (r.has(u"seq")) s->seq = nextCursor(s->seq, asked, r.int_(u"seq"));
  s->typing.set(r.strs(u"typing"));
  if (c.t == u'd') {
    if (auto p = r.obj(u"peer"); p && Peer::readable(*p)) s->peer.set(Peer::parse(*p));
    s->intro.set(Intro::parse(r.obj(u"intro")));
    s->peerRead.set(r.int_(u"peer_read"));
  } else if (auto info = GrpInfo::parse(r.obj(u"info"))) {
    s->info.set(std::move(info));
  }
  if (!wasLoaded || s->lastId() > before) s->bumpScroll();
  s->loaded = true;
  s->failed.set(QString());
}

async::Task<void> AppVm::peekGeneral() {
  auto g = general;
  const qint64 asked = g->loaded ? g->seq : 0;
  const QString path = QStringLiteral("/api/mod/chat?after=") + QString::number(asked);
  auto items = std::make_shared<std::optional<QList<Rec>>>();
  auto t = askMade(path, keptItems(items));
  Rec r = co_await t;
  if (!readablePoll(r)) throw ApiError(0, unreadableText());

  const qint64 before = g->lastId();
  const bool wasLoaded = g->loaded;
  g->merge(items->has_value() ? **items : ConvState::kept(r.arr(u"items")));
  if (!wasLoaded || g->lastId() > before) g->bumpScroll();
  if (r.has(u"seq")) g->seq = nextCursor(g->seq, asked, r.int_(u"seq"));
  if (auto p = r.obj(u"pin"))
    g->pin.set(Reply{p->int_(u"id"), p->str(u"by"), p->str(u"text")});
  else
    g->pin.set(std::nullopt);
  g->typing.set(r.strs(u"typing"));
  g->loaded = true;
  g->failed.set(QString());
  if (cur() && cur()->isGeneral() && visible) markSeenG();
}

namespace {

// A chat list's answer made into its rows where it is read (on the pool
// when it is large); an answer that came as the text of the one before
// (`was`, its digest) is only marked the same.
template <class T>
struct ListMade {
  std::optional<QList<T>> rows;
  std::optional<Rec> kept;  // what the start-up copy keeps of it, when asked
  QByteArray digest;
  bool same = false;
};

template <class T>
Net::Made makeList(std::shared_ptr<ListMade<T>> out, QByteArray was, std::optional<QList<T>> (*read)(const Rec&),
                   bool keep) {
  return [out, was = std::move(was), read, keep](const Rec& doc) {
    if (doc.isList(u"items"))
      if (std::optional<QByteArray> d = RecLater::digest(doc.arr(u"items"))) {
        if (!was.isEmpty() && *d == was) {
          out->same = true;
          return true;
        }
        out->digest = *d;
      }
    out->rows = read(doc);
    if (out->rows && keep) out->kept = newestItems(doc);
    return true;
  };
}

}  // namespace

async::Task<void> AppVm::loadThreads() {
  std::optional<Rec> dm, grp;
  // A list 20 000 long comes every few seconds, mostly as it was: made
  // again each time, it took tens of MB for a moment and the main thread's
  // time. Unchanged, it is left as it is.
  auto dmMade = std::make_shared<ListMade<DmThread>>();
  auto grpMade = std::make_shared<ListMade<Grp>>();
  const QByteArray dmAsked = dmDigest_, grpAsked = grpDigest_;
  try {
    auto t = askMade(QStringLiteral("/api/mod/dm"), makeList(dmMade, dmAsked, &readThreads, bool(snap_)));
    dm = co_await t;
  } catch (const AuthError&) {
    throw;
  } catch (const async::Cancelled&) {
    throw;
  } catch (...) {
  }
  try {
    auto t = askMade(QStringLiteral("/api/mod/grp"), makeList(grpMade, grpAsked, &readGroups, bool(snap_)));
    grp = co_await t;
  } catch (const AuthError&) {
    throw;
  } catch (const async::Cancelled&) {
    throw;
  } catch (...) {
  }
  // Come again as it was, while the list shown is still the one it made;
  // when a change meanwhile, or another load's answer, moved the digest,
  // the answer is made here after all.
  const bool dmSame = dm && dmMade->same && dmDigest_ == dmAsked;
  const bool grpSame = grp && grpMade->same && grpDigest_ == grpAsked;
  if (dm && dmMade->same && !dmSame) {
    dmMade = std::make_shared<ListMade<DmThread>>();
    makeList(dmMade, QByteArray(), &readThreads, bool(snap_))(*dm);
  }
  if (grp && grpMade->same && !grpSame) {
    grpMade = std::make_shared<ListMade<Grp>>();
    makeList(grpMade, QByteArray(), &readGroups, bool(snap_))(*grp);
  }
  // A list that cannot be read counts as one that did not come: the chats
  // shown stay, and the file keeps the last good copy.
  std::optional<QList<DmThread>> dmRows = dm ? std::move(dmMade->rows) : std::nullopt;
  std::optional<QList<Grp>> grpRows = grp ? std::move(grpMade->rows) : std::nullopt;
  if (dmRows && dmMade->kept && (!snapDm_ || !(*snapDm_ == *dmMade->kept)))
    snapDm_ = std::move(dmMade->kept), snapDirty_ = true;
  if (grpRows && grpMade->kept && (!snapGrp_ || !(*snapGrp_ == *grpMade->kept)))
    snapGrp_ = std::move(grpMade->kept), snapDirty_ = true;
  if (!booting()) keepSnapshot(false);
  if (dmRows) {
    threads.set(std::move(*dmRows));
    dmDigest_ = dmMade->digest;
  }
  if (grpRows) {
    groups.set(std::move(*grpRows));
    grpDigest_ = grpMade->digest;
  }
  const bool dmRead = dmRows || dmSame, grpRead = grpRows || grpSame;
  offline.set(!dmRead && !grpRead);
  // A list that did not come leaves the list as it was, silently (the
  // client is offline, or it comes with the next round); one that came and
  // could not be read is said, until both lists are read again.
  if ((dm && !dmRead) || (grp && !grpRead))
    threadsFailed.set(unreadableText());
  else if (dmRead && grpRead)
    threadsFailed.set(QString());
}

void AppVm::reloadThreads() {
  run([this]() -> async::Task<void> {
    try {
      auto t = loadThreads();
      co_await t;
    } catch (...) {
      // a session that ended is the loop's to drop; the failure is kept
    }
  });
}

async::Task<void> AppVm::loadPeople() {
  // The boot goes on without the people; the failure is kept for the
  // pickers, which show it and ask again.
  QString why;
  try {
    auto t = ask(QStringLiteral("/api/mod/dm/people"));
    Rec r = co_await t;
    why = r.str(u"error");
    if (why.isEmpty() && !r.isList(u"items")) why = unreadableText();
    if (why.isEmpty()) {
      QList<Person> out;
      for (const Rec& p : r.arr(u"items"))
        if (auto person = Person::read(p)) out.append(std::move(*person));
      people.set(std::move(out));
      peopleFailed.set(QString());
      co_return;
    }
  } catch (...) {
    why = failureText(std::current_exception());
  }
  if (!why.isEmpty()) peopleFailed.set(why);
}

void AppVm::onVisible(bool on) {
  visible = on;
  if (!on || !authed()) return;
  const Guard g = guard();
  run([this, g]() -> async::Task<void> {
    try {
      auto t = loadThreads();
      co_await t;
    } catch (...) {
    }
    if (!g.ok()) co_return;
    if (cur()) {
      try {
        auto p = pollConv(*cur());
        co_await p;
      } catch (...) {
      }
    }
  });
}

int AppVm::generalUnread() const {
  int n = 0;
  const qint64 mark = seenG();
  for (const Msg& m : general->msgs())
    if (m.id > mark && !m.mine && m.kind != u"system") ++n;
  return n;
}

void AppVm::markSeenG() {
  if (seenG() >= general->seq) return;
  seenG.set(general->seq);
  prefs_.setSeenG(general->seq);
}

void AppVm::togglePin(const QString& key) {
  pins.mutate([&](QSet<QString>& s) {
    if (!s.remove(key)) s.insert(key);
  });
  prefs_.setTextSet(QStringLiteral("pins"), pins());
}

void AppVm::toggleMute(const QString& key) {
  mutes.mutate([&](QSet<QString>& s) {
    if (!s.remove(key)) s.insert(key);
  });
  prefs_.setTextSet(QStringLiteral("mutes"), mutes());
}

}  // namespace core
