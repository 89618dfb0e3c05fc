// Giveaways of channel posts (POST /api/mod/ch/<id>/gw) and the seeded
// giveaways and reactions of many readers.
#include "ChGiveaway.h"
#include "Service.h"

namespace standin {

namespace {
bool organises(const ChData& c, const QString& v) { return !v.isEmpty() && (c.owner == v || c.admins.contains(v)); }
}  // namespace

// The participant total adds extraParts, a bare number, to the size of the parts set, so 317 extra
// and one joined key give 318. Whether the viewer has joined is read from the set alone.
QJsonObject gwFor(const ChData& c, const ChGw& g, const QString& v) {
  QJsonArray win;
  for (const auto& w : g.win) win.append(QJsonObject{{"name", w}});
  QJsonObject o{{"sub", g.sub},
                {"prize", g.prize},
                {"done", g.done},
                {"end", g.end},
                {"parts", g.extraParts + g.parts.size()},
                {"org", organises(c, v)},
                {"joined", g.parts.contains(v)}};
  // Winners go out only once the giveaway is done; a running one carries no "win" key at all.
  if (g.done) o.insert("win", win);
  return o;
}

Reply giveawayAct(State& s, Req& r, ChData& c) {
  const QString v = r.viewer;
  const qint64 id = r.num("id");
  // The pointer leads into c.posts, so no post may be added or removed before the reply is built.
  ChPost* p = nullptr;
  for (auto& x : c.posts)
    if (x.id == id) p = &x;
  if (!p || !p->gw) return Reply::error(404, QStringLiteral("Розыгрыш не найден"));
  ChGw& g = *p->gw;
  const QString a = r.str("act");
  if (a != u"join" && a != u"leave") return Reply::error(400, QStringLiteral("Неизвестное действие"));
  // An end of zero or less means no deadline, and then only the done flag closes the giveaway.
  // With a deadline, the second it falls on already counts as over.
  if (g.done || (g.end > 0 && g.end <= s.nowS())) return Reply::error(400, QStringLiteral("Розыгрыш уже завершён"));
  if (organises(c, v)) return Reply::error(403, QStringLiteral("Организаторы не участвуют"));
  if (a == u"join") {
    if (g.sub && !c.readers.contains(v))
      return Reply::error(403, QStringLiteral("Участвовать могут только подписчики"));
    // The participants are a set, so joining twice leaves one entry, and leaving without having
    // joined changes nothing. Both still raise the revision below.
    g.parts << v;
  } else {
    g.parts.remove(v);
  }
  ++c.rev;
  return Reply::json({{"gw", gwFor(c, g, v)}});
}

void seedChannelExtras(State& s) {
  const qint64 now = s.nowS();
  const QStringList crowd = {"aN8xK2pQr5Lm", "mK4tR7vB2nHs"};
  auto name = [&](const QString& pub) {
    const Person* p = s.person(pub);
    return p ? p->name : pub;
  };
  // The guard asks for seven posts because the furthest one reached from the end below is size -
  // 7.
  if (ChData* c = s.chan(QStringLiteral("chNews01")); c && c->posts.size() > 6) {
    // Reactions from many readers: the demo account's own among them.
    const QStringList keys = {"👍", "🔥", "❤️", "😂", "🎉", "👀", "heart", "bolt"};
    // The newest post keeps the few reactions it was seeded with.
    for (qsizetype i = c->posts.size() - 12; i < c->posts.size() - 1; ++i) {
      // With fewer than twelve posts the start is negative: eight posts begin at -4, and the loop
      // fills indexes 0 to 6.
      if (i < 0) continue;
      ChPost& p = c->posts[i];
      // The counts come from the index, so each run seeds the same ones. Post 7 gets three
      // reactions, keys 7, 0 and 1, from 12, 25 and 38 readers.
      for (int k = 0; k < 1 + int(i % 5); ++k) {
        auto& who = p.rx[keys[(i + k) % keys.size()]];
        for (int n = 0; n < 3 + int((i * 7 + k * 13) % 40); ++n) who << QStringLiteral("reader%1").arg(n);
      }
    }
    ChPost& live = c->posts[c->posts.size() - 4];
    live.gw = ChGw{.sub = true, .prize = "Годовая подписка и 500 ЦЮ", .end = now + 2 * 86400 + 5 * 3600,
                   .parts = {crowd[0]}, .extraParts = 317};
    ChPost& drawn = c->posts[c->posts.size() - 6];
    drawn.gw = ChGw{.prize = "Подарок «Ёлка» трём читателям", .done = true, .end = now - 86400,
                    .parts = {crowd[0], crowd[1]}, .extraParts = 1021, .win = {name(crowd[0]), name(crowd[1]), "Ольга"}};
    // A finished giveaway with no prize text, participants or winners; gwFor then sends an empty
    // "win" list.
    ChPost& empty = c->posts[c->posts.size() - 7];
    empty.gw = ChGw{.prize = "", .done = true, .end = now - 3 * 86400};
    ++c->rev;
  }
  if (ChData* c = s.chan(QStringLiteral("chCoffee10")); c && !c->posts.isEmpty()) {
    // Posts run from oldest to newest, so first() is the channel's oldest post.
    c->posts.first().gw = ChGw{.prize = "Пачка эфиопии", .end = now + 50 * 60, .parts = {crowd[1]}, .extraParts = 41};
    ++c->rev;
  }
  if (ChData* c = s.chan(QStringLiteral("chSpace07")); c && !c->posts.isEmpty()) {
    c->posts.first().gw = ChGw{.prize = "Телескоп для начинающих", .end = now + 3 * 3600 + 20 * 60, .extraParts = 96};
    ++c->rev;
  }
}

}  // namespace standin
