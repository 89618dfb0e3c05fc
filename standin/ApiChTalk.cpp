// Comments of channel posts (GET and POST /api/mod/ch/<id>/cm/<post>), their
// photos (POST /api/mod/ch/<id>/cmimg, GET /api/mod/cmimg/<name>), the
// sticker packs (GET /api/mod/stkpacks) and reposts (POST
// /api/mod/ch/<id>/repost) to the own story, another channel or a direct
// chat. In a lively world other readers keep commenting on a post while
// someone watches its comments.
#include <QImage>
#include <QRandomGenerator>

#include "Pictures.h"
#include "Service.h"

namespace standin {

namespace {

// In seconds, like the nowS() stamps they are subtracted from; kChatEveryMs below is in
// milliseconds and is compared with nowMs().
constexpr qint64 kMin = 60, kHour = 60 * kMin;
// Compared with QString::size(), which counts UTF-16 units, so most emoji use up two of the 1000.
constexpr int kMaxText = 1000;
constexpr int kMaxPhoto = 10 * 1024 * 1024;
constexpr qint64 kChatEveryMs = 20000;

// The empty viewer is ruled out first, because an empty name would otherwise equal the owner of a
// channel that has none.
bool canRun(const ChData& c, const QString& v) { return !v.isEmpty() && (c.owner == v || c.admins.contains(v)); }

// The pointer leads into c.posts itself, so callers can change the post through it. It must not be
// used after something is appended to or removed from that list. An unknown id gives null.
ChPost* findPost(ChData& c, qint64 id) {
  for (auto& p : c.posts)
    if (p.id == id) return &p;
  return nullptr;
}

// A post with price 0 is open to everyone. A priced one is open to the owner, the admins and those
// in buyers, which the "unlock" action fills.
bool lockedFor(const ChData& c, const ChPost& p, const QString& v) {
  return p.price > 0 && !canRun(c, v) && !p.buyers.contains(v);
}

QJsonObject commentRec(const State& s, const ChData& c, const ChComment& m, const QString& v) {
  const Person* a = s.person(m.by);
  QJsonObject o{{"id", m.id},
                {"text", m.text},
                {"ts", m.ts},
                {"by", a ? a->display() : QStringLiteral("Гость")},
                {"apub", m.by},
                {"avatar", a ? a->ava : QString()},
                {"can_del", m.by != v && canRun(c, v)}};
  // The optional parts are left out when empty, so a plain text comment carries none of these
  // three keys.
  if (!m.img.isEmpty()) o.insert("img", m.img);
  if (!m.st.isEmpty()) o.insert("st", m.st);
  if (!m.stk.isEmpty()) o.insert("stk", m.stk);
  return o;
}

// Both halves must fit together: a sticker id counts only inside the pack it was sent with, so
// "kotiki" with "kosmos-1" is refused although both exist.
bool packHas(const QJsonArray& packs, const QString& p, const QString& id) {
  for (const auto& x : packs) {
    const QJsonObject o = x.toObject();
    if (o.value("id").toString() == p && o.value("items").toArray().contains(id)) return true;
  }
  return false;
}

// The thread changed: its mark moves and the post's count follows, so the
// channel's own poll shows the new number.
void changed(ChData& c, ChPost& p, ChThread& t) {
  ++t.rev;
  // Taken from the list's size rather than counted up or down, so one helper serves both adding
  // and deleting.
  p.cn = int(t.items.size());
  ++c.rev;
}

const QStringList kLines = {
    QStringLiteral("Спасибо, очень полезно!"),
    QStringLiteral("А когда следующий выпуск?"),
    QStringLiteral("Согласна на все сто 👍"),
    QStringLiteral("Сохранил себе"),
    QStringLiteral("Интересно, а как это работает на телефоне?"),
    QStringLiteral("Ждём продолжения 🔥"),
    QStringLiteral("Отличная новость"),
};

// Someone online who is not the viewer writes a line.
void chatter(State& s, ChData& c, ChPost& p, ChThread& t, const QString& viewer) {
  QStringList who;
  for (const auto& k : s.order)
    if (const Person* x = s.person(k); x && k != viewer && !x->bot && !x->official && x->online) who << k;
  // With nobody to speak the thread stays as it is, marks included. The return also keeps the
  // random pick below from indexing an empty list.
  if (who.isEmpty()) return;
  auto* rnd = QRandomGenerator::global();
  ChComment m;
  // One counter serves all threads, so a comment id is unique across posts and channels, not just
  // within its thread.
  m.id = s.talk.nextId++;
  m.ts = s.nowS();
  m.by = who[rnd->bounded(int(who.size()))];
  m.text = kLines[rnd->bounded(int(kLines.size()))];
  t.items.append(m);
  changed(c, p, t);
}

}  // namespace

// The channels and their posts must be seeded before this runs: threads are hung on posts that are
// looked up here, and a thread whose channel or post is not found is left out without an error.
void seedTalk(State& s) {
  ChTalk& k = s.talk;
  k.packs = QJsonArray{
      QJsonObject{{"id", "kotiki"}, {"items", QJsonArray{"kot-1", "kot-2", "kot-3", "kot-4", "kot-5"}}},
      QJsonObject{{"id", "kosmos"}, {"items", QJsonArray{"kosmos-1", "kosmos-2", "kosmos-3"}}},
  };
  const qint64 now = s.nowS();
  auto photo = [&](const QString& gen, int w, int h) {
    const QString name = s.newId("cm");
    // The bytes and their type sit in two maps under the same name, and both have to be filled;
    // the name is what a comment keeps in img.
    k.photos.insert(name, pictures::photo(gen, w, h));
    k.photoTypes.insert(name, "image/jpeg");
    return name;
  };
  // Finds a post by its distance from one end of the list. With 5 posts, last and back 0 give
  // index 4, last and back 1 give index 3, and without last, back 1 gives index 1. A list too
  // short for back gives two nulls.
  auto thread = [&](const QString& cid, bool last, int back) -> std::pair<ChData*, ChPost*> {
    ChData* c = s.chan(cid);
    if (!c || c->posts.size() <= back) return {nullptr, nullptr};
    ChPost& p = c->posts[last ? c->posts.size() - 1 - back : back];
    return {c, &p};
  };
  // Works on the thread directly instead of through changed(): it sets the post's count but leaves
  // the revision marks of thread and channel alone.
  auto add = [&](ChData* c, ChPost* p, const QString& by, qint64 ts, const QString& text, const QString& img = {},
                 const QString& st = {}, const QJsonObject& stk = {}) {
    ChThread& t = k.threads[ChTalk::key(c->id, p->id)];
    ChComment m;
    m.id = k.nextId++;
    m.ts = ts;
    m.by = by;
    m.text = text;
    m.img = img;
    m.st = st;
    m.stk = stk;
    t.items.append(m);
    p->cn = int(t.items.size());
  };

  // The newest post of the news channel: a lively thread of every kind.
  if (auto [c, p] = thread(QStringLiteral("chNews01"), true, 0); c) {
    add(c, p, QStringLiteral("aN8xK2pQr5Lm"), now - 30 * kMin, QStringLiteral("Уже купила ёлочку в подарок маме 🎄"));
    add(c, p, QStringLiteral("mK4tR7vB2nHs"), now - 28 * kMin, QStringLiteral("А сколько стоит самый редкий?"));
    add(c, p, s.mePub, now - 25 * kMin, QStringLiteral("Говорят, около 500 ЦЮ"));
    add(c, p, QStringLiteral("kT9wE3yU6iOp"), now - 20 * kMin, QStringLiteral("Мой улов за утро"),
        photo(QStringLiteral("cm-tree"), 900, 1200));
    add(c, p, QStringLiteral("sG2hJ5kL8zXc"), now - 15 * kMin, QString(), {}, QStringLiteral("party"));
    add(c, p, QStringLiteral("oL7vB1nM4qWe"), now - 9 * kMin, QString(), {}, {},
        QJsonObject{{"p", "kotiki"}, {"id", "kot-2"}});
    add(c, p, QStringLiteral("iV3rT6yU9pAs"), now - 4 * kMin,
        QStringLiteral("Подробности тут: https://kelvo.example/news — и да, подарки можно дарить друзьям"));
  }
  // The owner's channel: readers comment, the owner may remove any comment.
  if (auto [c, p] = thread(QStringLiteral("chCoffee10"), true, 0); c) {
    add(c, p, QStringLiteral("aN8xK2pQr5Lm"), now - 18 * kHour, QStringLiteral("Какую обжарку посоветуешь для эспрессо?"));
    add(c, p, QStringLiteral("mK4tR7vB2nHs"), now - 17 * kHour, QStringLiteral("Спам-ссылка, не открывайте"));
  }
  // Comments are switched off here, after some were written.
  if (auto [c, p] = thread(QStringLiteral("chMusic05"), true, 0); c) {
    add(c, p, QStringLiteral("aN8xK2pQr5Lm"), now - 40 * kMin, QStringLiteral("Отличный трек!"));
    // Set after the comment is in place. The switch stops new comments in chTalk, while those
    // already written are still listed.
    c->cmOff = true;
  }
}

// An empty optional means the path is not one of these routes, which is different from a 404
// reply, given when the route fits but the thing it names is missing. For "ch", rest holds the
// channel, the section and, for comments, the post id.
std::optional<Reply> Service::chTalk(Req& r, const QString& what, const QStringList& rest) {
  const bool post = r.method == u"POST";
  if (what == u"stkpacks" && !post && rest.isEmpty()) return Reply::json({{"items", state_.talk.packs}});
  if (what == u"cmimg" && !post && rest.size() == 1) {
    const auto it = state_.talk.photos.find(rest.value(0));
    if (it == state_.talk.photos.end()) return Reply::error(404, QStringLiteral("Фото не найдено"));
    return Reply::data(*it, state_.talk.photoTypes.value(rest.value(0), "image/jpeg"));
  }
  if (what != u"ch") return std::nullopt;
  // value() gives an empty string past the end of the list, so short paths need no check of their
  // own before the sizes are compared below.
  const QString sub = rest.value(1);
  const bool cm = sub == u"cm" && rest.size() == 3;
  const bool img = sub == u"cmimg" && rest.size() == 2 && post;
  const bool rp = sub == u"repost" && rest.size() == 2 && post;
  if (!cm && !img && !rp) return std::nullopt;
  ChData* c = state_.chan(rest.value(0));
  if (!c || c->deleted) return Reply::error(404, QStringLiteral("Канал не найден"));
  if (img) return commentPhoto(r, *c);
  if (rp) return repost(r, *c);
  // The flag tells a malformed number from a real id; without it, text that is no number would be
  // looked up as post 0.
  bool ok = false;
  const qint64 pid = rest.value(2).toLongLong(&ok);
  ChPost* p = ok ? findPost(*c, pid) : nullptr;
  if (!p) return Reply::error(404, QStringLiteral("Пост не найден"));
  // operator[] creates an empty thread on first use, so a post nobody has commented on needs no
  // special case, for reading or for writing.
  ChThread& t = state_.talk.threads[ChTalk::key(c->id, p->id)];
  const QString v = r.viewer;
  if (!post) {
    if (state_.lively) {
      const qint64 now = state_.nowMs();
      // The first poll only starts the clock. With polls at 0, 15 and 21 seconds, the third adds
      // one line and restarts the count. A long pause still brings a single line, since each poll
      // adds one at most.
      if (t.chattedMs == 0) t.chattedMs = now;
      if (now - t.chattedMs >= kChatEveryMs) {
        t.chattedMs = now;
        chatter(state_, *c, *p, t, v);
      }
    }
    QJsonObject out{{"off", c->cmOff}};
    // Compared after chatter() has had its turn, so a line it just wrote moves the mark and goes
    // out in this same reply. The "off" flag is sent in both cases.
    if (r.q("rev").toLongLong() == t.rev) {
      out.insert("same", true);
      return Reply::json(out);
    }
    QJsonArray items;
    for (const auto& m : t.items) items.append(commentRec(state_, *c, m, v));
    out.insert("items", items);
    out.insert("rev", t.rev);
    return Reply::json(out);
  }
  // Deleting is handled before the checks on cmOff and on the paid lock, so old comments can still
  // be removed once commenting is switched off.
  if (r.str("act") == u"del") {
    const qint64 id = r.num("id");
    for (qsizetype i = 0; i < t.items.size(); ++i)
      if (t.items[i].id == id) {
        if (t.items[i].by != v && !canRun(*c, v))
          return Reply::error(403, QStringLiteral("Удалить можно только свой комментарий"));
        // The return right after this is needed, as the loop's index no longer fits the shortened
        // list.
        t.items.removeAt(i);
        changed(*c, *p, t);
        return Reply::json({{"ok", true}});
      }
    return Reply::error(404, QStringLiteral("Комментарий не найден"));
  }
  if (c->cmOff) return Reply::error(403, QStringLiteral("Комментарии к постам этого канала отключены"));
  if (lockedFor(*c, *p, v)) return Reply::error(403, QStringLiteral("Сначала откройте платный пост"));
  ChComment m;
  m.text = r.str("text").trimmed();
  m.img = r.str("img");
  m.st = r.str("st");
  m.stk = r.json.value("stk").toObject();
  if (m.text.size() > kMaxText) return Reply::error(400, QStringLiteral("Слишком длинный комментарий"));
  if (!m.img.isEmpty() && !state_.talk.photos.contains(m.img)) return Reply::error(400, QStringLiteral("Фото не найдено"));
  if (!m.st.isEmpty() && m.st.size() > 64) return Reply::error(400, QStringLiteral("Нет такого стикера"));
  if (!m.stk.isEmpty() &&
      !packHas(state_.talk.packs, m.stk.value("p").toString(), m.stk.value("id").toString()))
    return Reply::error(400, QStringLiteral("Нет такого стикера"));
  if (m.text.isEmpty() && m.img.isEmpty() && m.st.isEmpty() && m.stk.isEmpty())
    return Reply::error(400, QStringLiteral("Пустой комментарий"));
  // Rebuilt from the two checked keys, so whatever else the client put into the object is not
  // stored or sent to other readers.
  if (!m.stk.isEmpty()) m.stk = QJsonObject{{"p", m.stk.value("p")}, {"id", m.stk.value("id")}};
  // The id is taken only after every check has passed, so refused comments use up no numbers.
  m.id = state_.talk.nextId++;
  m.ts = state_.nowS();
  m.by = v;
  t.items.append(m);
  changed(*c, *p, t);
  return Reply::json({{"ok", true}, {"id", m.id}});
}

// Stores a photo ahead of the comment: the client gets a name back and sends it as img in a later
// POST, where chTalk looks it up.
Reply Service::commentPhoto(Req& r, ChData& c) {
  if (c.cmOff) return Reply::error(403, QStringLiteral("Комментарии к постам этого канала отключены"));
  // Cuts off parameters, so "Image/PNG; q=1" becomes "image/png".
  const QByteArray mime = r.contentType.split(';').value(0).trimmed().toLower();
  if (!mime.startsWith("image/")) return Reply::error(415, QStringLiteral("Это не похоже на фото"));
  if (r.body.size() > kMaxPhoto) return Reply::error(413, QStringLiteral("Фото слишком большое"));
  // Decoding serves only as a check; the bytes are stored as they came, not encoded again.
  if (QImage::fromData(r.body).isNull()) return Reply::error(400, QStringLiteral("Фото не читается"));
  const QString name = state_.newId("cm");
  state_.talk.photos.insert(name, r.body);
  state_.talk.photoTypes.insert(name, mime);
  return Reply::json({{"img", name}});
}

Reply Service::repost(Req& r, ChData& c) {
  const QString v = r.viewer;
  ChPost* p = findPost(c, r.num("pid"));
  if (!p) return Reply::error(404, QStringLiteral("Пост не найден"));
  // A reader must have opened a paid post before passing it on, whichever target is chosen below.
  if (lockedFor(c, *p, v)) return Reply::error(403, QStringLiteral("Сначала откройте платный пост"));
  const QString to = r.str("to");
  if (to == u"story") {
    state_.talk.stories.append({v, c.id, p->id, state_.nowS()});
    repostToStory(state_, v, c, *p);
    return Reply::json({{"ok", true}});
  }
  if (to == u"ch") {
    ChData* d = state_.chan(r.str("dst"));
    if (!d || d->deleted) return Reply::error(404, QStringLiteral("Канал не найден"));
    // Besides refusing a pointless copy, this guarantees that d is another channel, so the append
    // to d->posts below cannot invalidate p, which points into c.posts.
    if (d->id == c.id) return Reply::error(400, QStringLiteral("Пост уже в этом канале"));
    if (!canRun(*d, v)) return Reply::error(403, QStringLiteral("Публиковать в этом канале нельзя"));
    ChPost n;
    n.id = d->nextPost++;
    n.ts = state_.nowS();
    n.text = p->text;
    n.atts = p->atts;
    // The source's name and mark are copied as they are now, so a later change in the source
    // channel does not alter the repost.
    n.fwd = QJsonObject{{"cid", c.id}, {"name", c.name}, {"ver", c.ver}};
    d->posts.append(n);
    ++d->rev;
    return Reply::json({{"ok", true}, {"id", n.id}});
  }
  if (to == u"dm") {
    const QString peer = r.str("peer");
    const Person* who = state_.person(peer);
    if (!who || peer == v) return Reply::error(404, QStringLiteral("Пользователь не найден"));
    if (who->bot) return Reply::error(400, QStringLiteral("Боту пост не отправить"));
    if (who->blocked.contains(v)) return Reply::error(403, QStringLiteral("Пользователь ограничил сообщения"));
    Conv* d = state_.dm(v, peer, true);
    if (!d) return Reply::error(404, QStringLiteral("Пользователь не найден"));
    const QString body = p->text.isEmpty() ? QStringLiteral("Вложение") : p->text;
    const QString link = c.handle.isEmpty() ? c.id : c.handle;
    state_.post(*d, v, QStringLiteral("text"),
                QStringLiteral("Репост из канала «%1»\n%2\n#ch=%3").arg(c.name, body, link));
    return Reply::json({{"ok", true}});
  }
  return Reply::error(400, QStringLiteral("Неизвестно, куда репостнуть"));
}

// Writes a comment in another person's name, without a request. The viewer checks of chTalk
// (cmOff, the paid lock, the text length) are not applied, but changed() still runs, so open
// clients pick the comment up on their next poll.
Outcome Service::commentAs(const QString& who, const QString& channel, qint64 post, const QString& text) {
  ChData* c = state_.chan(channel);
  if (!c) return Outcome::fail(QStringLiteral("no such channel: ") + channel);
  ChPost* p = findPost(*c, post);
  if (!p) return Outcome::fail(QStringLiteral("no such post"));
  Person* by = whoOf(who);
  if (!by) return Outcome::fail(QStringLiteral("no such person: ") + who);
  ChThread& t = state_.talk.threads[ChTalk::key(c->id, p->id)];
  ChComment m;
  m.id = state_.talk.nextId++;
  m.ts = state_.nowS();
  m.by = by->pub;
  m.text = text;
  t.items.append(m);
  changed(*c, *p, t);
  return {{}, m.id};
}

}  // namespace standin
