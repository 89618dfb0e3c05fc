// Channels: the user's list (GET /api/mod/ch), the search, pictures, and the
// channel protocol of one channel under /api/mod/ch/<id or address>: the
// poll with its revision mark, older pages, the actions of "/act", new posts
// (their attachments arrive through /api/mod/att?ch=), and the stories list
// (GET /api/mod/st) as far as the channel header needs it.
#include <QJsonArray>
#include <cmath>

#include "ChMake.h"
#include "ChRun.h"
#include "Pictures.h"
#include "Service.h"

namespace standin {

namespace {

constexpr qint64 kMin = 60, kHour = 60 * kMin;
constexpr int kPage = 30;

// extraSubs is a plain number with no people behind it, and readers are the actual subscribers:
// 9000 extra and 3 readers show as 9003.
qint64 subsOf(const ChData& c) { return c.extraSubs + c.readers.size(); }
bool mine(const ChData& c, const QString& v) { return !v.isEmpty() && c.owner == v; }
// Owner or admin. Posting, editing and seeing paid posts ask this, while money, deletion and the
// profile pin ask mine().
bool can(const ChData& c, const QString& v) { return mine(c, v) || c.admins.contains(v); }

// The channel header as one viewer sees it. Balance, earnings and the state of the request go to
// the owner only; others get 0 or an empty string under the same keys, so the shape of the
// document does not change.
QJsonObject docFor(const ChData& c, const QString& v, const State& s) {
  QJsonArray cov;
  for (const auto& x : c.cov) cov.append(x);
  QJsonArray adms;
  // Admins whose person is not found are skipped, so this list can be shorter than c.admins.
  for (const auto& k : c.admins)
    if (const Person* p = s.person(k)) adms.append(p->name);
  const bool m = mine(c, v);
  QJsonObject doc{
      {"id", c.id},          {"name", c.name},
      {"handle", c.handle},  {"about", c.about},
      {"ava", c.ava},        {"ver", c.ver},
      {"subs", subsOf(c)},   {"sub", c.readers.contains(v)},
      {"mine", m},           {"coadm", !m && c.admins.contains(v)},
      {"can", can(c, v)},    {"see_subs", can(c, v)},
      {"pinned", c.pinnedBy.contains(v)},
      {"pay", c.pay},        {"bal", m ? c.bal : 0},
      {"earned", m ? c.earned : 0},
      {"wdmin", c.wdmin},    {"mon", QJsonObject{{"pmax", c.pmax}, {"fee", c.fee}}},
      {"cm_off", c.cmOff},   {"cov", cov},
      {"st", channelStories(s, c.id, v).first}, {"stu", channelStories(s, c.id, v).second},
      {"vst", m ? c.vst : QString()},
      {"adms", adms},        {"owner_name", c.ownerName},
  };
  // Runs last, on the finished document, so it can add keys or replace those set above.
  chRunKeys(doc, c, v, s);
  return doc;
}

QJsonObject postFor(const ChData& c, const ChPost& p, const QString& v) {
  QJsonObject rx;
  // "react" empties a set but leaves its key in the map, so empty ones are dropped here; otherwise
  // reactions with a count of 0 would show.
  for (const auto& [key, who] : p.rx)
    if (!who.isEmpty()) rx.insert(key, QJsonObject{{"n", who.size()}, {"me", who.contains(v)}});
  QJsonObject o{{"id", p.id}, {"ts", p.ts}, {"ed", p.ed}, {"vw", p.vw}, {"cn", p.cn}, {"rx", rx}};
  if (!p.fwd.isEmpty()) o.insert("fwd", p.fwd);
  if (p.gw) o.insert("gw", gwFor(c, *p.gw, v));
  // The same rule that lockedFor() in ApiChTalk.cpp applies to comments and reposts; a change to
  // one needs the other.
  const bool locked = p.price > 0 && !can(c, v) && !p.buyers.contains(v);
  if (locked) {
    // A reader sees the teaser until the post is paid for.
    o.insert("text", p.teaser);
    o.insert("atts", QJsonArray());
    // The number of attachments is told even though the list itself is withheld.
    o.insert("lock", QJsonObject{{"n", p.atts.size()}, {"price", p.price}});
  } else {
    o.insert("text", p.text);
    o.insert("atts", p.atts);
  }
  if (p.price > 0) o.insert("price", p.price);
  if (p.price > 0 && mine(c, v)) {
    o.insert("sold", p.buyers.size());
    // Multiplied before the division, as these are whole numbers: 3 buyers at 50 with a fee of 10
    // give 3 * 50 * 90 / 100 = 135, while 90 / 100 on its own would be 0.
    o.insert("inc", p.buyers.size() * p.price * (100 - c.fee) / 100);
  }
  return o;
}

// Takes the half-open range from..to and clamps both ends, so callers may pass a negative start:
// with 12 posts, -18..12 gives all twelve.
QJsonArray postsPage(const ChData& c, const QString& v, qsizetype from, qsizetype to) {
  QJsonArray out;
  for (qsizetype i = qMax<qsizetype>(0, from); i < to && i < c.posts.size(); ++i) out.append(postFor(c, c.posts[i], v));
  return out;
}

QJsonObject listItem(const ChData& c, const QString& v) {
  const QString last = c.posts.isEmpty() ? QString() : c.posts.last().text;
  return QJsonObject{{"id", c.id},     {"name", c.name}, {"handle", c.handle},         {"ava", c.ava},
                     {"ver", c.ver},   {"subs", subsOf(c)}, {"last", last},           {"unread", 0},
                     {"sub", c.readers.contains(v)}, {"mine", mine(c, v)}, {"can", can(c, v)},
                     {"about", c.about}, {"ts", c.posts.isEmpty() ? 0 : c.posts.last().ts}};
}

// The user's channel list follows subscribing and unsubscribing.
void relist(State& s, const ChData& c, const QString& v) {
  // An existing row is replaced in place and keeps its position; only a channel that is new to the
  // list goes to the end. A row goes away when the channel is deleted or when v neither reads nor
  // runs it.
  for (qsizetype i = 0; i < s.channels.size(); ++i)
    if (s.channels[i].value("id").toString() == c.id) {
      if (c.deleted || (!c.readers.contains(v) && !can(c, v)))
        s.channels.removeAt(i);
      else
        s.channels[i] = listItem(c, v);
      return;
    }
  if (!c.deleted && (c.readers.contains(v) || can(c, v))) s.channels.append(listItem(c, v));
}

// Null when there is no such post. The pointer leads into c.posts and is good only until that list
// grows or shrinks.
ChPost* postById(ChData& c, qint64 id) {
  for (auto& p : c.posts)
    if (p.id == id) return &p;
  return nullptr;
}

}  // namespace

// These three pass calls on to the helpers in the unnamed namespace, which other source files
// cannot reach.
QJsonObject channelDoc(const ChData& c, const QString& v, const State& s) { return docFor(c, v, s); }
QJsonObject channelPostRec(const ChData& c, const ChPost& p, const QString& v) { return postFor(c, p, v); }
void channelRelist(State& s, const ChData& c, const QString& v) { relist(s, c, v); }

void seedChannelPosts(State& s);

void seedChannels(State& s) {
  const qint64 now = s.nowS();
  // One channel with nothing but its handle to show, and one with many
  // unread posts, beside the ones the demo world starts with.
  const QList<QJsonObject> more = {
      QJsonObject{{"id", "chTips04"}, {"name", "Советы Kelvo"}, {"handle", "kelvo_tips"}, {"ava", "2"},
                  {"ver", true}, {"subs", 15300}, {"unread", 0}, {"ts", now - 26 * kHour}, {"last", ""},
                  {"about", ""}},
      QJsonObject{{"id", "chMusic05"}, {"name", "Музыка недели"}, {"handle", "music_week"}, {"ava", "1"},
                  {"ver", false}, {"subs", 9040}, {"unread", 12}, {"ts", now - 50 * kMin},
                  {"last", "Плейлист на выходные 🎧"}, {"about", "Новые альбомы каждую пятницу"}},
  };
  for (const auto& c : more) {
    // Rows are matched by id, so a channel already listed keeps its own row and running this twice
    // adds nothing.
    bool have = false;
    for (const auto& o : s.channels) have = have || o.value("id") == c.value("id");
    if (!have) s.channels.append(c);
  }
  // Channels that are already there are kept; posts and extras are seeded only into an empty
  // world, the posts first.
  if (s.chans.empty()) {
    seedChannelPosts(s);
    seedChannelExtras(s);
  }
}

Reply Service::channels(Req& r, const QStringList& rest) {
  if (rest.isEmpty()) {
    QJsonArray items;
    // Each row is copied, so the keys set for this viewer go into the reply and not into the
    // stored list.
    for (QJsonObject o : state_.channels) {
      // Seeded rows were written before the channels behind them; who owns,
      // reads and counts them comes from the channel itself.
      if (const ChData* c = state_.chan(o.value("id").toString())) {
        o.insert("sub", c->readers.contains(r.viewer));
        o.insert("mine", mine(*c, r.viewer));
        o.insert("subs", subsOf(*c));
      }
      items.append(o);
    }
    return Reply::json({{"items", items}});
  }
  // Tested before the channel lookup, so the word "search" on its own is never taken for a
  // channel.
  if (rest.value(0) == u"search" && rest.size() == 1) {
    QString q = r.q("q").trimmed();
    if (q.startsWith(u'@')) q.remove(0, 1);
    QJsonArray items;
    // An empty search gives an empty list. Without this test every channel would match, as
    // contains() is true for an empty string. "@kelvo" loses its first character and then finds
    // the handle kelvo_tips.
    if (!q.isEmpty())
      for (const auto& [id, c] : state_.chans)
        if (!c.deleted && (c.name.contains(q, Qt::CaseInsensitive) || c.handle.contains(q, Qt::CaseInsensitive)))
          items.append(QJsonObject{{"id", c.id}, {"name", c.name}, {"handle", c.handle}, {"subs", subsOf(c)},
                                   {"ava", c.ava}, {"ver", c.ver}});
    return Reply::json({{"items", items}});
  }
  ChData* c = state_.chan(rest.value(0));
  // Comes before the general check for a missing channel, so an unknown channel and one without a
  // picture give the same 404 here.
  if (rest.size() == 2 && rest.value(1) == u"ava") {
    if (c && !c->ava.isEmpty()) {
      // The picture changes with its version, as an uploaded one would.
      return Reply::data(pictures::avatar(c->name, c->id + u'/' + c->ava), "image/png");
    }
    return Reply::error(404, QStringLiteral("У канала нет картинки"));
  }
  if (!c) return Reply::error(404, QStringLiteral("Канал не найден"));
  return channelGet(r, *c, rest.mid(1));
}

Reply Service::channelGet(Req& r, ChData& c, const QStringList& rest) {
  if (!rest.isEmpty()) return Reply::error(404, QStringLiteral("Этот раздел канала демо-сервер пока не знает"));
  const QString v = r.viewer;
  if (r.query.hasQueryItem("before")) {
    const qint64 before = r.q("before").toLongLong();
    // Relies on ids rising along the list, which holds as new posts take nextPost++ and are
    // appended. With ids 1 to 50 and before=41, end is 40 and the page is ids 11 to 40, with more
    // set. With before=21, end is 20, the page is ids 1 to 20 and nothing is left.
    qsizetype end = 0;
    while (end < c.posts.size() && c.posts[end].id < before) ++end;
    return Reply::json({{"posts", postsPage(c, v, end - kPage, end)}, {"more", end - kPage > 0}});
  }
  // The header goes out even when the posts have not changed. That is why subscribing, pinning or
  // a tip need not raise c.rev: the mark guards only the posts.
  QJsonObject out{{"ch", docFor(c, v, state_)}};
  if (r.q("rev").toLongLong() == c.rev) {
    out.insert("same", true);
    return Reply::json(out);
  }
  const qsizetype n = c.posts.size();
  out.insert("posts", postsPage(c, v, n - kPage, n));
  out.insert("rev", c.rev);
  // Exactly 30 posts fit on one page, so "more" starts with the 31st.
  out.insert("more", n > kPage);
  return Reply::json(out);
}

Reply Service::channelPost(Req& r, const QStringList& rest) {
  ChData* c = state_.chan(rest.value(0));
  if (!c) return Reply::error(404, QStringLiteral("Канал не найден"));
  const QString sub = rest.value(1);
  if (rest.size() == 2 && sub == u"act") return channelAct(r, *c);
  if (rest.size() == 2 && sub == u"post") return newPost(r, *c);
  if (rest.size() == 2 && sub == u"gw") return giveawayAct(state_, r, *c);
  return Reply::error(404, QStringLiteral("Этот раздел канала демо-сервер пока не знает"));
}

Reply Service::newPost(Req& r, ChData& c) {
  const QString v = r.viewer;
  if (!can(c, v)) return Reply::error(403, QStringLiteral("Публиковать в этом канале нельзя"));
  const QString text = r.str("text").trimmed();
  // The post is made before its files arrive. A positive media count lets it have no text, and the
  // client then uses the returned id to attach the files, which end up in attachToPost().
  const qint64 media = r.num("media");
  if (text.isEmpty() && media <= 0) return Reply::error(400, QStringLiteral("Пустой пост"));
  if (text.size() > 4000) return Reply::error(400, QStringLiteral("Слишком длинный пост"));
  const auto price = amountOf(r.json.value("price"));
  // A missing price means a free post, but one that is present and unreadable is an error, so that
  // a post meant to be paid is not published for free.
  if (r.json.contains("price") && !price) return Reply::error(400, QStringLiteral("Цена не читается как число"));
  const qint64 p = price.value_or(0);
  if (p != 0 && !c.pay) return Reply::error(400, QStringLiteral("Платные посты в канале выключены"));
  if (p < 0 || p > c.pmax) return Reply::error(400, QStringLiteral("Цена должна быть от 1 до %1 ЦЮ").arg(c.pmax));
  ChPost post;
  post.id = c.nextPost++;
  post.ts = state_.nowS();
  post.text = text;
  post.price = p;
  post.teaser = r.str("teaser").trimmed().left(140);
  c.posts.append(post);
  ++c.rev;
  // Done after the append, since the list row takes its last text and time from the newest post.
  relist(state_, c, v);
  return Reply::json({{"id", post.id}});
}

Reply Service::channelAct(Req& r, ChData& c) {
  const QString v = r.viewer;
  const QString a = r.str("act");
  // Builds the header when called, so it has to come after the change it is meant to report.
  auto withDoc = [&](QJsonObject extra = {}) {
    extra.insert("ch", docFor(c, v, state_));
    return Reply::json(extra);
  };
  auto owner = [&] { return mine(c, v); };
  if (a == u"sub") {
    // readers is a set, so subscribing twice counts once.
    c.readers << v;
    relist(state_, c, v);
    return withDoc();
  }
  if (a == u"unsub") {
    c.readers.remove(v);
    relist(state_, c, v);
    return withDoc();
  }
  if (a == u"pinprof") {
    if (!owner()) return Reply::error(403, QStringLiteral("Закрепить может только владелец"));
    // A toggle: remove() returns false when the owner had not pinned the channel, and only then is
    // the pin added.
    if (!c.pinnedBy.remove(v)) c.pinnedBy << v;
    return withDoc();
  }
  if (a == u"rmadm") {
    const QString who = r.str("pub");
    // Admins may step down by themselves; removing somebody else takes the owner.
    if (who != v && !owner()) return Reply::error(403, QStringLiteral("Снять админа может только владелец"));
    if (!c.admins.remove(who)) return Reply::error(400, QStringLiteral("Это не админ канала"));
    // Losing the role can lock paid posts for that person, so the posts must be sent again and not
    // just the header.
    ++c.rev;
    relist(state_, c, v);
    return withDoc();
  }
  if (a == u"del") {
    if (!owner()) return Reply::error(403, QStringLiteral("Удалить канал может только владелец"));
    // Only a mark: the data stays in chans, and search and relist() pass over it. It has to be set
    // before relist(), which drops the row because of it.
    c.deleted = true;
    relist(state_, c, v);
    return Reply::json({{"ok", true}});
  }
  if (a == u"cwd") {
    if (!owner()) return Reply::error(403, QStringLiteral("Выводить доход может только владелец"));
    const auto amt = amountOf(r.json.value("amt"));
    if (!amt || *amt < c.wdmin) return Reply::error(400, QStringLiteral("Минимум для вывода — %1 ЦЮ").arg(c.wdmin));
    if (*amt > c.bal) return Reply::error(400, QStringLiteral("На балансе канала столько нет"));
    c.bal -= *amt;
    if (Person* p = state_.person(v)) p->balance += *amt;
    // The ledger names the payer first and the receiver second, with channels written as "ch:" and
    // their id. "unlock" and "pay" below use the same order the other way round.
    state_.ledger.push_back({QStringLiteral("ch:") + c.id, v, QStringLiteral("Доход канала «%1»").arg(c.name), {}, *amt,
                             state_.nowS()});
    return withDoc();
  }
  if (a == u"vreq") {
    if (!owner()) return Reply::error(403, QStringLiteral("Заявку подаёт владелец"));
    c.vst = QStringLiteral("pending");
    return withDoc();
  }
  // May be null here, for instance when an unknown action comes without an id, so each action
  // below checks it after its own tests.
  ChPost* p = postById(c, r.num("id"));
  if (a == u"editpost" || a == u"delpost") {
    // Rights come before existence, so someone without them gets 403 whether or not the post is
    // there.
    if (!can(c, v)) return Reply::error(403, QStringLiteral("Нет прав на этот пост"));
    if (!p) return Reply::error(404, QStringLiteral("Пост не найден"));
    if (a == u"editpost") {
      const QString text = r.str("text").trimmed();
      if (text.isEmpty() && p->atts.isEmpty()) return Reply::error(400, QStringLiteral("Пустой пост"));
      // A longer text is cut here, while newPost() refuses it.
      p->text = text.left(4000);
      p->ed = state_.nowS();
    } else {
      // The pointer's distance from the start of the list is the post's index. After this, p must
      // not be used.
      c.posts.removeAt(p - c.posts.data());
    }
    ++c.rev;
    return Reply::json({{"ok", true}});
  }
  if (a == u"react") {
    if (!p) return Reply::error(404, QStringLiteral("Пост не найден"));
    const QString key = r.str("r");
    if (key.isEmpty() || key.size() > 32) return Reply::error(400, QStringLiteral("Нет такой реакции"));
    // One reaction per person: the viewer is first taken out of all the others. Choosing the same
    // one again then removes it, and choosing a different one moves the viewer over.
    for (auto& [k, who] : p->rx)
      if (k != key) who.remove(v);
    auto& who = p->rx[key];
    if (!who.remove(v)) who << v;
    ++c.rev;
    return Reply::json({{"ok", true}});
  }
  if (a == u"unlock") {
    if (!p) return Reply::error(404, QStringLiteral("Пост не найден"));
    // Repeating the request succeeds without a second charge, as it does for free posts and for
    // those who run the channel.
    if (p->price <= 0 || p->buyers.contains(v) || can(c, v)) return Reply::json({{"ok", true}});
    Person* me = state_.person(v);
    if (!me || me->balance < p->price) return Reply::error(402, QStringLiteral("Не хватает ЦЮ на балансе"));
    me->balance -= p->price;
    p->buyers << v;
    state_.ledger.push_back({v, QStringLiteral("ch:") + c.id, QStringLiteral("Платный пост в «%1»").arg(c.name), {},
                             p->price, state_.nowS()});
    // The fee is taken from each sale and rounded down: a price of 55 with a fee of 10 gives 4950
    // / 100 = 49. The buyer still pays the full 55.
    const qint64 income = p->price * (100 - c.fee) / 100;
    c.bal += income;
    c.earned += income;
    ++c.rev;
    return Reply::json({{"ok", true}});
  }
  if (a == u"pay") {
    if (!p) return Reply::error(404, QStringLiteral("Пост не найден"));
    const auto amt = amountOf(r.json.value("amt"));
    if (!amt || *amt < 1 || *amt > 1000) return Reply::error(400, QStringLiteral("Чаевые — от 1 до 1000 ЦЮ"));
    Person* me = state_.person(v);
    if (!me || me->balance < *amt) return Reply::error(402, QStringLiteral("Не хватает ЦЮ на балансе"));
    me->balance -= *amt;
    state_.ledger.push_back({v, QStringLiteral("ch:") + c.id, QStringLiteral("Чаевые каналу «%1»").arg(c.name), {}, *amt,
                             state_.nowS()});
    // Tips reach the channel whole, with no fee taken off.
    c.bal += *amt;
    c.earned += *amt;
    return Reply::json({{"ok", true}});
  }
  return Reply::error(400, QStringLiteral("Неизвестное действие"));
}

// Publishes without a viewer, so no rights are checked, and the photos are made on the spot and
// attached before the post joins the list. A count of 0 or less gives a post with text alone.
Outcome Service::channelPostAs(const QString& channel, const QString& text, int photos) {
  ChData* c = state_.chan(channel);
  if (!c) return Outcome::fail(QStringLiteral("no such channel: ") + channel);
  ChPost p;
  p.id = c->nextPost++;
  p.ts = state_.nowS();
  p.text = text;
  for (int i = 0; i < photos; ++i) {
    const QString id = state_.seedAtt(QStringLiteral("photo"), 1280, 853);
    p.atts.append(QJsonObject{{"id", id}, {"t", "photo"}, {"w", 1280}, {"h", 853}, {"th", true}});
  }
  c->posts.append(p);
  ++c->rev;
  return {{}, p.id};
}

// An attachment of a new post: the post's owner channel must let the viewer
// post, and the post must be there.
std::optional<QString> attachToPost(State& s, const QString& viewer, const QString& channel, qint64 post, int n,
                                    const QJsonObject& att) {
  // Returns nothing on success and otherwise the message for the user. Each accepted file raises
  // c.rev, so pollers see the post fill up step by step.
  ChData* c = s.chan(channel);
  if (!c) return QStringLiteral("Канал не найден");
  if (!can(*c, viewer)) return QStringLiteral("Публиковать в этом канале нельзя");
  ChPost* p = postById(*c, post);
  if (!p) return QStringLiteral("Пост не найден");
  // n only has to lie between 0 and 3; the order within the post is the order in which files
  // arrive. The size check is what stops a fifth one.
  if (n < 0 || n > 3 || p->atts.size() >= 4) return QStringLiteral("Не больше 4 вложений");
  p->atts.append(att);
  ++c->rev;
  return std::nullopt;
}


}  // namespace standin
