// Sending a text with its pending copy, taking in what was sent, and the
// message actions: sticker, edit, delete, react, inline buttons, typing,
// the general chat's pin, forwarding and played marks.
//
// Every operation reads the open conversation once, when it is called, and
// keeps it: the user may open another one before the server answers.
#include <QUuid>

#include "async/Clock.h"
#include "core/AppVm.h"
#include "core/Settle.h"

namespace core {

QString AppVm::actPath(const Conv& c) {
  if (c.isGeneral()) return QStringLiteral("/api/mod/chat/act");
  return c.base() + QStringLiteral("/act");
}

void AppVm::send(const QString& text, qint64 reply, std::function<void()> done,
                 std::function<void(const QString&)> fail) {
  if (!cur()) return;
  const Conv c = *cur();
  const QString t = text.trimmed();
  if (t.isEmpty()) return;
  ++pendSeq;
  const qint64 tmp = -pendSeq;
  auto s = st(c);
  QJsonObject o{
      {"id", tmp},
      {"ts", async::clock().wallSecs()},
      {"kind", "text"},
      {"text", t},
      {"mine", true},
      {"by", me() ? me()->display() : QString()},
      {"pending", true},
  };
  Msg m = Msg::parse(Rec(o));
  s->pend.mutate([&](QList<Msg>& l) { l.append(std::move(m)); });
  s->bumpScroll();
  if (done) done();
  run([this, c, s, t, reply, tmp, fail = std::move(fail)] { return sendTask(c, s, t, reply, tmp, fail); });
}

void AppVm::removePending(const std::shared_ptr<ConvState>& s, qint64 tmp) {
  bool held = false;
  for (const Msg& m : s->pend())
    if (m.id == tmp) held = true;
  if (!held) return;
  s->pend.mutate([tmp](QList<Msg>& l) { l.removeIf([tmp](const Msg& m) { return m.id == tmp; }); });
}

async::Task<void> AppVm::sendTask(Conv c, std::shared_ptr<ConvState> s, QString text, qint64 reply, qint64 tmp,
                                  std::function<void(const QString&)> fail) {
  auto life = life_;
  const quint64 epoch = life->epoch;
  const QString owner = me() ? me()->pub : QString();
  const qint64 before = s->lastId();
  QJsonObject body{{"kind", "text"}, {"text", text}};
  if (reply >= 1) body.insert("reply", reply);
  // The text handed back after a failure and sent again is the same message:
  // it carries the same request id, so the service stores it once. Another
  // text sent in the conversation meanwhile ends that (the slot), so an old
  // id never comes back with a later message of the same words.
  Intents::Ticket ticket = intents.begin(c.base(), body, QStringLiteral("send\n") + c.base());
  // The same words sent again while the first are still on their way are a
  // message of their own.
  if (!ticket) ticket = intents.beginKey(QUuid::createUuid().toString());
  body.insert(QStringLiteral("rid"), ticket.rid());

  enum class End { Answer, Auth, Quiet, Failed, Lost } end = End::Answer;
  QString why;
  Rec r;
  try {
    auto t = ask(c.base(), body);
    r = co_await t;
  } catch (const AuthError&) {
    end = End::Auth;
  } catch (const async::Cancelled&) {
    end = End::Quiet;
  } catch (const ApiError& e) {
    // The service may have stored the text and only the answer went missing
    // (cut off, or a gateway's failure after it passed the request on).
    end = e.lost ? End::Lost : End::Failed;
    why = e.message;
  } catch (...) {
    end = End::Failed;
    why = QStringLiteral("Не отправилось");
  }
  if (life->dead) co_return;
  auto handBack = [&] {
    if (fail && life->epoch == epoch)
      fail(text);
    else
      giveBack(c, owner, epoch, text);
  };
  if (end == End::Lost) {
    std::optional<bool> sent;
    try {
      auto v = sentMeanwhile(c, s, text, before);
      sent = co_await v;
    } catch (const AuthError&) {
      end = End::Auth;
    } catch (...) {
    }
    if (life->dead) co_return;
    if (sent.value_or(false)) {
      ticket.succeeded();
      removePending(s, tmp);
      co_return;
    }
    // Unless a poll showed the text is not there, it may well be: the user
    // hears so, and sending it again is the same message.
    if (end == End::Lost && !sent) why = lostAnswerText();
  }
  switch (end) {
    case End::Answer: {
      const QString err = r.str(u"error");
      if (err.isEmpty() || r.has(u"msg")) {
        ticket.succeeded();
        applySent(c, r);
        removePending(s, tmp);
      } else {
        removePending(s, tmp);
        say(err);
        handBack();
      }
      break;
    }
    case End::Auth:
      removePending(s, tmp);
      // The text outlives the session: the same account finds it again
      // after it signs in.
      giveBack(c, owner, epoch, text);
      if (life->epoch == epoch) dropSession();
      break;
    case End::Quiet:
      // The session ended meanwhile: the copy goes, the text is kept for
      // the account that typed it.
      removePending(s, tmp);
      giveBack(c, owner, epoch, text);
      break;
    case End::Failed:
    case End::Lost:
      removePending(s, tmp);
      if (life->epoch == epoch) say(why);
      handBack();
      break;
  }
}

async::Task<std::optional<bool>> AppVm::sentMeanwhile(Conv c, std::shared_ptr<ConvState> s, QString text,
                                                      qint64 after) {
  auto life = life_;
  const quint64 epoch = life->epoch;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (attempt > 0) {
      bool slept = co_await async::sleep(2500);
      if (!slept || life->dead || life->epoch != epoch) co_return std::nullopt;
    }
    try {
      auto p = pollConv(c);
      co_await p;
    } catch (const AuthError&) {
      throw;
    } catch (const async::Cancelled&) {
      co_return std::nullopt;
    } catch (...) {
      continue;  // still no connection: the next try decides
    }
    for (const Msg& m : s->msgs())
      if (m.id > after && m.mine && m.text == text) co_return true;
    co_return false;
  }
  co_return std::nullopt;
}

void AppVm::giveBack(const Conv& c, const QString& owner, quint64 epoch, const QString& text) {
  if (life_->epoch == epoch) {
    st(c)->giveBack(text);
    return;
  }
  if (owner.isEmpty()) return;  // no account to keep it for
  QString& slot = kept_[owner][c];
  slot = ConvState::joinDraft(text, slot);
  // The account may already be back.
  if (authed() && me() && me()->pub == owner) restoreDrafts();
}

void AppVm::restoreDrafts() {
  if (!me()) return;
  auto it = kept_.find(me()->pub);
  if (it == kept_.end()) return;
  auto drafts = std::move(it->second);
  kept_.erase(it);
  for (const auto& [c, text] : drafts) st(c)->giveBack(text);
}

void AppVm::applySent(const Conv& c, const Rec& answer) {
  auto s = st(c);
  if (auto m = answer.obj(u"msg")) s->merge({*m});
  s->seq = std::max(s->seq, answer.int_(u"seq"));
  s->bumpScroll();
  if (c.isGeneral()) markSeenG();
  run([this]() -> async::Task<void> {
    try {
      auto t = loadThreads();
      co_await t;
    } catch (...) {
    }
  });
}

namespace {

// The message as the conversation holds it now; none once it is gone.
const Msg* held(const ConvState& s, qint64 id) {
  for (const Msg& m : s.msgs())
    if (m.id == id) return &m;
  return nullptr;
}

}  // namespace

// A sticker is a message of its own: sent once, with the same request id
// as a text would be (another message in the conversation ends it), and
// after a lost answer settled by polling the conversation for it.
void AppVm::sendSticker(const QString& name) {
  if (!cur()) return;
  const Conv c = *cur();
  auto s = st(c);
  const qint64 before = s->lastId();
  act([this, c, s, name, before]() -> async::Task<void> {
    auto sent = [this, c, s, name, before]() -> async::Task<bool> {
      auto p = pollConv(c);
      co_await p;
      for (const Msg& m : s->msgs())
        if (m.id > before && m.mine && m.kind == u"sticker" && m.sticker == name) co_return true;
      co_return false;
    };
    auto t = callOnce(c.base(), QJsonObject{{"kind", "sticker"}, {"sticker", name}}, nullptr, sent,
                      QStringLiteral("send\n") + c.base());
    const Once o = co_await t;
    if (o.rec) applySent(c, *o.rec);
  });
}

// The text a message holds is one choice: the same text saved again after
// a lost answer keeps its request id, another text is another edit. A lost
// answer, or a refusal of what is already so, is settled by polling the
// conversation. A refused edit keeps the composer as it is (`done` is not
// called), and so does one whose answer was lost and the poll does not
// show applied: the user may save it again, the same edit.
void AppVm::edit(qint64 id, const QString& text, std::function<void()> done) {
  if (!cur()) return;
  const Conv c = *cur();
  const QString path = actPath(c);
  const QString t = text.trimmed();
  const QString slot = QStringLiteral("edit\n") + path + u'\n' + QString::number(id);
  act([this, c, id, t, path, slot, done = std::move(done)]() -> async::Task<void> {
    const Guard g = guard();
    auto applied = [this, c, id, t]() -> async::Task<bool> {
      auto p = pollConv(c);
      co_await p;
      const Msg* m = held(*st(c), id);
      co_return m && m->text == t;
    };
    auto call = changeOnce(*this, path, QJsonObject{{"act", "edit"}, {"id", id}, {"text", t}}, applied, nullptr, slot);
    const Once o = co_await call;
    if (!o.ok() || !g.ok()) co_return;
    if (o.rec)
      if (auto m = o.rec->obj(u"msg")) st(c)->merge({*m});
    if (done) done();
  });
}

// A delete goes once. It is done when the service answered, when a poll
// after a lost answer (or after a refusal) no longer shows the message,
// and when the service itself says there is no such message: a second try
// of a delete it no longer remembers serving. A gateway's 404 says nothing
// of the message, and a refused delete must not hide it.
void AppVm::delete_(qint64 id) {
  if (!cur()) return;
  const Conv c = *cur();
  const QString path = actPath(c);
  act([this, c, id, path]() -> async::Task<void> {
    const Guard g = guard();
    auto gone = [this, c, id]() -> async::Task<bool> {
      auto p = pollConv(c);
      co_await p;
      co_return !held(*st(c), id);
    };
    QString why;
    auto call = changeOnce(*this, path, QJsonObject{{"act", "del"}, {"id", id}}, gone,
                           [&why](const QString& e) { why = e; });
    const Once o = co_await call;
    if (!g.ok()) co_return;
    if (!o.ok() && !o.missing) {
      if (!why.isEmpty()) say(why);
      co_return;
    }
    auto s = st(c);
    if (held(*s, id)) s->msgs.mutate([id](QList<Msg>& l) { l.removeIf([id](const Msg& m) { return m.id == id; }); });
  });
}

namespace {

// Whether the conversation holds the user's reaction `r` on the message.
bool reacted(const ConvState& s, qint64 id, const QString& r) {
  for (const Msg& m : s.msgs())
    if (m.id == id)
      for (const auto& [key, rx] : m.rx)
        if (key == r) return rx.me;
  return false;
}

}  // namespace

// The service flips the user's reaction: the tap is sent once, the mark it
// asks for (from what the conversation shows) telling a reaction from
// taking it back, which send the same body. A lost answer is settled by
// polling the conversation, which then shows what the service holds.
void AppVm::react(qint64 id, const QString& r) {
  if (!cur()) return;
  const Conv c = *cur();
  const bool wanted = !reacted(*st(c), id, r);
  const QString path = actPath(c);
  const QJsonObject body{{"act", "react"}, {"id", id}, {"r", r}};
  // Each reaction of a message is a thing of its own: another one stays.
  const QString slot = QStringLiteral("rx\n") + path + u'\n' + QString::number(id) + u'\n' + r;
  act([this, c, id, r, wanted, path, body, slot]() -> async::Task<void> {
    auto settle = [this, c, id, r, wanted]() -> async::Task<bool> {
      auto p = pollConv(c);
      co_await p;
      co_return reacted(*st(c), id, r) == wanted;
    };
    auto t = callOnce(path, body, nullptr, settle, slot, wanted ? QStringLiteral("on") : QStringLiteral("off"));
    const Once o = co_await t;
    if (!o.rec) co_return;
    auto p = pollConv(c);
    co_await p;
  });
}

// A press of a bot's button may change what the bot holds: it goes once.
// After a lost answer the same press is asked again with its id, which the
// service answers from its memory of the first without acting twice.
async::Task<std::optional<QString>> AppVm::pressKb(Msg m, int row, int col) {
  if (!cur()) co_return std::nullopt;
  const Conv c = *cur();
  const Guard g = guard();
  const QString path = c.base() + QStringLiteral("/cb");
  const QJsonObject body{{"id", m.id}, {"r", row}, {"c", col}};
  auto answer = std::make_shared<std::optional<Rec>>();
  auto t = callOnce(path, body, nullptr, askAgain(path, body, [answer](const Rec& a) { *answer = a; }));
  const Once o = co_await t;
  if (o.rec) *answer = o.rec;
  const std::optional<Rec> r = *answer;
  if (!r || !g.ok()) co_return std::nullopt;
  const QString text = r->str(u"text");
  if (!text.isEmpty()) say(text);
  try {
    auto p = pollConv(c);
    co_await p;
  } catch (...) {
  }
  const QString url = r->str(u"url");
  if (url.isEmpty()) co_return std::nullopt;
  co_return url;
}

void AppVm::typing() {
  if (!cur()) return;
  const Conv c = *cur();
  const qint64 now = async::clock().nowMs();
  if (typAt && now - *typAt < 3000) return;
  typAt = now;
  QJsonObject body{
      {"t", QString(c.t)},
      {"pub", c.t == u'd' ? c.id : QString()},
      {"id", c.t == u'p' ? c.id : QString()},
  };
  run([body, n = &net_]() -> async::Task<void> {
    try {
      auto t = n->call(QStringLiteral("/api/mod/typing"), body);
      co_await t;
    } catch (...) {
    }
  });
}

// What the general chat has pinned is one choice (0: nothing): sent once,
// and after a lost answer settled by the pin a peek at the chat shows.
void AppVm::pinGeneral(qint64 id) {
  act([this, id]() -> async::Task<void> {
    auto settle = [this, id]() -> async::Task<bool> {
      auto g = peekGeneral();
      co_await g;
      const std::optional<Reply> pin = general->pin();
      co_return pin ? pin->id == id : id == 0;
    };
    auto t = callOnce(QStringLiteral("/api/mod/chat/pin"), QJsonObject{{"id", id}}, nullptr, settle,
                      QStringLiteral("chat/pin"));
    const Once o = co_await t;
    if (!o.rec) co_return;
    auto g = peekGeneral();
    co_await g;
  });
}

void AppVm::forward(const Conv& src, qint64 mid, const Conv& to, std::function<void()> done) {
  QJsonObject body{
      {"st", QString(src.t)},
      {"sid", src.isGeneral() ? QString() : src.id},
      {"mid", mid},
      {"dt", QString(to.t)},
      {"did", to.isGeneral() ? QString() : to.id},
  };
  // A forward makes a new message: it goes once, under a request id kept
  // for the user's next try. Nothing the chat list shows tells whether the
  // copy was made, so a lost answer is settled by asking the same forward
  // again with its id, which the service answers as it did the first.
  run([this, body, done = std::move(done)]() -> async::Task<void> {
    const Guard g = guard();
    const QString path = QStringLiteral("/api/mod/fwd");
    auto t = callOnce(path, body, nullptr, askAgain(path, body));
    const Once r = co_await t;
    if (!r.ok() || !g.ok()) co_return;
    say(QStringLiteral("Переслано"));
    try {
      auto l = loadThreads();
      co_await l;
    } catch (...) {
    }
    if (!g.ok()) co_return;
    if (done) done();
  });
}

void AppVm::markPlayed(const Msg& m) {
  if (!cur()) return;
  if (m.id <= 0 || m.mine) return;
  if (played().contains(m.id)) return;
  const Conv c = *cur();
  const qint64 mid = m.id;
  played.mutate([mid](QSet<qint64>& s) { s.insert(mid); });
  run([this, c, mid]() -> async::Task<void> {
    auto t = call(QStringLiteral("/api/mod/played"),
                  QJsonObject{{"t", QString(c.t)}, {"id", c.isGeneral() ? QString() : c.id}, {"mid", mid}},
                  [](const QString&) {});
    co_await t;
  });
}

bool AppVm::unplayed(const Msg& m) const {
  if (!m.raw.has(u"pl")) return false;
  if (m.raw.bool_(u"pl")) return false;
  return !played().contains(m.id);
}

}  // namespace core
