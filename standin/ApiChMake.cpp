// Running channels: the subscriptions feed (GET /api/mod/ch/feed) with
// recommendations and promoted items, the search by name, address or
// description, the address check (GET /api/mod/ch/check), creation (POST
// /api/mod/ch/new), the channel's photo (POST /api/mod/ch/<id>/ava), the
// actions "edit", "cover" and "delava", and the income figures that the
// owner's channel document carries under "mon".
#include <QDateTime>
#include <QTimeZone>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "ChMake.h"
#include "ChRun.h"
#include "Service.h"

namespace standin {

namespace {

constexpr qint64 kDay = 24 * 3600;
constexpr int kMaxOwned = 10;
constexpr qsizetype kMaxPhoto = 5 * 1024 * 1024;

// The cover sets a verified channel may choose from.
const QList<QStringList>& coverSets() {
  // The position in this list is what the "cover" action receives and stores in covi, and
  // withMoney sends the list in the same order. Reordering the sets would change the meaning of
  // indexes already stored.
  static const QList<QStringList> sets = {
      {"#3E8EF7", "#8E5CF7"}, {"#FF6B6B", "#FFB86B"}, {"#30D158", "#0A84FF"},
      {"#FF375F", "#BF5AF2"}, {"#1C1C1E", "#48484A", "#8E8E93"},
  };
  return sets;
}

// Counts characters as a reader sees them, not UTF-16 units: an emoji with a skin tone has size 4
// but counts as one. The finder returns -1 past the end, which stops the loop, and an empty string
// gives 0.
int graphemes(const QString& s) {
  QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, s);
  int n = 0;
  while (bf.toNextBoundary() > 0) ++n;
  return n;
}

// Why an address cannot be used as it stands; empty when it can.
QString handleRule(const QString& h) {
  // One letter plus 3 to 23 further characters makes the 4 to 24 of the message. Capitals do not
  // match, so callers lower the case first.
  static const QRegularExpression re(QStringLiteral("^[a-z][a-z0-9_]{3,23}$"));
  if (!re.match(h).hasMatch())
    return QStringLiteral("Адрес: от 4 до 24 знаков — латиница, цифры и _, первой буквой");
  // The comparison is with the whole address: "admin" is refused while "admin1" passes.
  static const QStringList reserved = {"admin", "kelvo", "support", "settings", "channels"};
  if (reserved.contains(h)) return QStringLiteral("Этот адрес зарезервирован");
  return {};
}

// A deleted channel gives its address back. The except id lets a channel keep its own address when
// it is edited or checked; creation passes an empty one.
bool handleTaken(const State& s, const QString& h, const QString& except) {
  for (const auto& [id, c] : s.chans)
    if (!c.deleted && id != except && c.handle.compare(h, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Expects a name that is already trimmed, or the spaces around it would count toward the limits.
// Both 2 and 40 are allowed.
QString nameRule(const QString& name) {
  const int n = graphemes(name);
  if (n < 2) return QStringLiteral("Название — хотя бы 2 символа");
  if (n > 40) return QStringLiteral("Название — не длиннее 40 символов");
  return {};
}

// A body that is not a JSON object comes back as an empty object, which patched then recognises by
// its missing "ch".
QJsonObject parsed(const Reply& r) { return QJsonDocument::fromJson(r.body).object(); }

// The owner's income figures go into "mon" beside what the protocol puts there.
QJsonObject withMoney(QJsonObject doc, const ChData& c, const QString& v) {
  // Anyone but the owner gets the document back unchanged, so the income figures never reach other
  // readers through this function.
  if (c.owner != v || v.isEmpty()) return doc;
  QJsonObject mon = doc.value("mon").toObject();
  // Stored figures replace the protocol's values under the same key. The defaults after them fill
  // only the keys that neither side supplied, so the order of the three steps matters.
  for (auto it = c.money.begin(); it != c.money.end(); ++it) mon.insert(it.key(), it.value());
  for (const char* k : {"v", "a", "est", "tips", "sales", "wd", "rw", "cap", "min", "age"})
    if (!mon.contains(QLatin1String(k))) mon.insert(QLatin1String(k), 0);
  if (!mon.contains("rate")) mon.insert("rate", 0.5);
  doc.insert("mon", mon);
  // The cover sets are offered only to a verified channel, matching the check in the "cover"
  // action.
  if (c.ver) {
    QJsonArray covs;
    for (const auto& set : coverSets()) covs.append(QJsonArray::fromStringList(set));
    doc.insert("covs", covs);
  }
  doc.insert("covi", c.covi);
  return doc;
}

Reply patched(Reply r, const ChData& c, const QString& v) {
  // Errors, and replies without a channel document, pass through untouched; otherwise only "ch" is
  // replaced and the other keys of the reply stay.
  if (r.status != 200) return r;
  QJsonObject o = parsed(r);
  if (!o.value("ch").isObject()) return r;
  o.insert("ch", withMoney(o.value("ch").toObject(), c, v));
  return Reply::json(o, r.status);
}

QJsonObject listRow(const ChData& c, const QString& v) {
  // A channel without posts has an empty last line; calling last() on an empty list is not
  // allowed.
  const QString last = c.posts.isEmpty() ? QString() : c.posts.last().text;
  return QJsonObject{{"id", c.id},     {"name", c.name},
                     {"handle", c.handle}, {"ava", c.ava},
                     {"ver", c.ver},   {"subs", c.extraSubs + c.readers.size()},
                     {"last", last},   {"unread", 0},
                     {"sub", c.readers.contains(v)}, {"mine", c.owner == v},
                     {"about", c.about}};
}

}  // namespace

void seedChannelRun(State& s) {
  // The integer division drops the time of day, leaving midnight UTC, so the history dates below
  // fall on whole UTC days.
  const qint64 today = s.nowS() / kDay * kDay;
  for (auto& [id, c] : s.chans) {
    if (c.owner != s.mePub) continue;
    QJsonArray hist;
    for (int i = 1; i <= 5; ++i) {
      // For a paying channel yesterday (i = 1) gets reach 830, rw 207, tips 20 and sales 25, and
      // the fifth day back gets 550, 137, 40 and 25. Other channels get a reach of 43 to 55 and
      // zeros.
      const qint64 reach = c.pay ? 900 - i * 70 : 40 + i * 3;
      hist.append(QJsonObject{{"d", QDateTime::fromSecsSinceEpoch(today - i * kDay, Qt::UTC).toString("yyyy-MM-dd")},
                              {"reach", reach},
                              {"rw", c.pay ? reach / 4 : 0},
                              {"tips", c.pay ? 20 * (i % 3) : 0},
                              {"sales", c.pay ? 25 * (i % 2) : 0}});
    }
    // This replaces the whole money object. The history is attached only for a paying channel, and
    // the explicit rate keeps withMoney from falling back to 0.5.
    c.money = QJsonObject{{"v", c.pay ? 812 : 37},  {"a", c.pay ? 96 : 4},   {"est", c.pay ? 203 : 0},
                          {"tips", c.pay ? 60 : 0}, {"sales", c.pay ? 50 : 0}, {"wd", c.pay ? 2400 : 0},
                          {"rw", c.pay ? 3100 : 0}, {"rate", 0.25},          {"cap", 5000},
                          {"min", 100},             {"age", 7},              {"fee", c.fee},
                          {"hist", c.pay ? hist : QJsonArray()}};
  }
}

// Handles the fixed words "feed", "search", "check" and "new" first, then reads the first segment
// as a channel id. Requests for a channel that are not answered here go to channels or
// channelPost, and the owner's figures are added to what they return. An empty result means the
// path was not handled.
std::optional<Reply> Service::channelRun(Req& r, const QStringList& rest, bool post) {
  const QString v = r.viewer;
  const QString first = rest.value(0);

  if (!post && rest.size() == 1 && first == u"feed") {
    // A missing or unreadable number converts to 0, so the offset starts at the beginning and the
    // limit becomes 1. The limit never exceeds 50.
    const qint64 off = std::max<qint64>(0, r.q("off").toLongLong());
    const qint64 lim = std::clamp<qint64>(r.q("lim").toLongLong(), 1, 50);
    struct Item {
      qint64 ts;
      const ChData* c;
      const ChPost* p;
    };
    // The items hold pointers into the stored channels and posts, so neither may be added or
    // removed until the page is built.
    QList<Item> subs, recs;
    for (const auto& [id, c] : state_.chans) {
      if (c.deleted || c.posts.isEmpty()) continue;
      if (c.readers.contains(v)) {
        for (const auto& p : c.posts) subs.append({p.ts, &c, &p});
      } else if (c.owner != v) {
        // A channel the viewer does not read offers only its newest post. The viewer's own channel
        // is never recommended, even when the viewer is not among its readers.
        recs.append({c.posts.last().ts, &c, &c.posts.last()});
      }
    }
    // Posts of the same second are ordered by id, so that paging does not depend on how the sort
    // leaves equal times.
    auto newest = [](const Item& a, const Item& b) { return a.ts > b.ts || (a.ts == b.ts && a.p->id > b.p->id); };
    std::sort(subs.begin(), subs.end(), newest);
    std::sort(recs.begin(), recs.end(), newest);
    // A recommendation after every five posts of the channels read.
    QList<std::pair<Item, bool>> all;
    // With 12 posts and 4 recommendations, two recommendations follow the 5th and 10th posts and
    // the other two close the list, 16 entries in all. A viewer who reads no channels gets
    // recommendations alone.
    qsizetype ri = 0;
    for (qsizetype i = 0; i < subs.size(); ++i) {
      all.append({subs[i], false});
      if ((i + 1) % 5 == 0 && ri < recs.size()) all.append({recs[ri++], true});
    }
    while (ri < recs.size()) all.append({recs[ri++], true});

    QJsonArray items;
    // The offset counts entries of the merged list, recommendations included. The list is rebuilt
    // on each request, so a post published between two pages shifts the positions.
    for (qsizetype i = off; i < all.size() && i < off + lim; ++i) {
      const auto& [it, rec] = all[i];
      QJsonObject o{{"ch", channelDoc(*it.c, v, state_)}, {"p", channelPostRec(*it.c, *it.p, v)}};
      if (rec) o.insert("rec", true);
      // The length test comes after the append, so ads enter at most once per page, and a page
      // with fewer than three entries gets none.
      items.append(o);
      // Running campaigns ride on every page (from the fourth item) and are
      // not counted by the offset.
      if (items.size() == 3)
        for (const QJsonObject& ad : adFeedItems(state_, v)) items.append(ad);
    }
    // Compared with the merged list and not with the items sent, which may include ads: offset 10
    // and limit 5 out of 16 entries still leave more.
    return Reply::json({{"items", items}, {"more", off + lim < all.size()}});
  }

  if (!post && rest.size() == 1 && first == u"search") {
    QString q = r.q("q").trimmed();
    if (q.startsWith(u'@')) q.remove(0, 1);
    // The empty search finds nothing, as the chat list's search expects.
    QList<const ChData*> hits;
    for (const auto& [id, c] : state_.chans)
      if (!c.deleted && !q.isEmpty() &&
          (c.name.contains(q, Qt::CaseInsensitive) || c.handle.contains(q, Qt::CaseInsensitive) ||
           c.about.contains(q, Qt::CaseInsensitive)))
        hits.append(&c);
    // The biggest channels first.
    std::sort(hits.begin(), hits.end(),
              [](const ChData* a, const ChData* b) { return a->extraSubs + a->readers.size() > b->extraSubs + b->readers.size(); });
    QJsonArray items;
    // No more than 30 rows are returned, and there is no paging, which is why the sort has to come
    // first.
    for (const ChData* c : hits.mid(0, 30)) items.append(listRow(*c, v));
    return Reply::json({{"items", items}});
  }

  if (!post && rest.size() == 1 && first == u"check") {
    // Cleaned the same way as in "new" and "edit", so an address is judged here in the form those
    // actions would store.
    const QString h = r.q("h").trimmed().remove(u'@').toLower();
    const QString id = r.q("id");
    // A bad address is a normal reply with ok false and the reason, while a taken one has ok false
    // and no reason. Neither is an HTTP error.
    if (const QString why = handleRule(h); !why.isEmpty()) return Reply::json({{"ok", false}, {"error", why}});
    return Reply::json({{"ok", !handleTaken(state_, h, id)}});
  }

  if (post && rest.size() == 1 && first == u"new") {
    const QString name = r.str("name").trimmed();
    const QString h = r.str("handle").trimmed().remove(u'@').toLower();
    const QString about = r.str("about").trimmed();
    // All refusals come before the channel is put into the state, so a rejected request leaves
    // nothing behind.
    if (const QString why = nameRule(name); !why.isEmpty()) return Reply::error(400, why);
    if (const QString why = handleRule(h); !why.isEmpty()) return Reply::error(400, why);
    if (handleTaken(state_, h, {})) return Reply::error(409, QStringLiteral("Адрес уже занят"));
    if (graphemes(about) > 200) return Reply::error(400, QStringLiteral("Описание — не длиннее 200 символов"));
    int owned = 0;
    // Each comparison adds 0 or 1. Deleted channels do not count toward the limit.
    for (const auto& [id, c] : state_.chans) owned += !c.deleted && c.owner == v;
    if (owned >= kMaxOwned) return Reply::error(400, QStringLiteral("Можно завести не больше %1 каналов").arg(kMaxOwned));
    QString id;
    // With 12 channels and a clock remainder of 345 the id is ch457. The channel count does not
    // change inside the loop, so a new attempt differs only once the clock has moved.
    do id = QStringLiteral("ch%1").arg(state_.chans.size() + 100 + (state_.nowMs() % 997)); while (state_.chans.count(id));
    // Indexing with the new id creates the channel; from here on it is part of the state.
    ChData& c = state_.chans[id];
    c.id = id;
    c.name = name;
    c.handle = h;
    c.about = about;
    c.owner = v;
    if (const Person* me = state_.person(v)) c.ownerName = me->name;
    // The owner becomes the first reader, and that is what brings the channel's posts into the
    // owner's own feed.
    c.readers << v;
    c.money = QJsonObject{{"rate", 0.25}, {"cap", 5000}, {"min", 100}, {"age", 7}, {"fee", c.fee}};
    channelRelist(state_, c, v);
    return Reply::json({{"id", id}, {"ch", withMoney(channelDoc(c, v, state_), c, v)}});
  }

  ChData* c = state_.chan(first);
  if (!c) return std::nullopt;

  if (!post && rest.size() == 2 && rest.value(1) == u"ava" && !c->photo.isEmpty())
    return Reply::data(c->photo, "image/jpeg");
  // The document comes from channels, and the owner's figures are added to it afterwards.
  if (!post && rest.size() == 1) return patched(channels(r, rest), *c, v);
  if (!post) return std::nullopt;

  const bool owner = !v.isEmpty() && c->owner == v;
  // Captures by reference and builds the document when called, so it must be called after the
  // changes it is to show.
  auto withDoc = [&] { return Reply::json({{"ch", withMoney(channelDoc(*c, v, state_), *c, v)}}); };

  if (rest.size() == 2 && rest.value(1) == u"ava") {
    if (!owner) return Reply::error(403, QStringLiteral("Фото меняет только владелец"));
    if (r.body.size() > kMaxPhoto) return Reply::error(413, QStringLiteral("Фото больше 5 МБ"));
    // The picture is decoded only to prove that it is one; the uploaded bytes are stored as they
    // came. The size limit is tested first, so an oversized body is never decoded.
    QImage img;
    if (r.body.isEmpty() || !img.loadFromData(r.body)) return Reply::error(400, QStringLiteral("Это не картинка"));
    c->photo = r.body;
    // ava is a number kept as text that grows with each upload: an empty value becomes "1" and "3"
    // becomes "4".
    c->ava = QString::number(c->ava.toLongLong() + 1);
    ++c->rev;
    channelRelist(state_, *c, v);
    return withDoc();
  }
  if (rest.size() != 2 || rest.value(1) != u"act") return std::nullopt;

  const QString a = r.str("act");
  if (a == u"edit") {
    if (!owner) return Reply::error(403, QStringLiteral("Менять канал может только владелец"));
    const QString name = r.str("name").trimmed();
    const QString h = r.str("handle").trimmed().remove(u'@').toLower();
    const QString about = r.str("about").trimmed();
    if (const QString why = nameRule(name); !why.isEmpty()) return Reply::error(400, why);
    if (graphemes(about) > 200) return Reply::error(400, QStringLiteral("Описание — не длиннее 200 символов"));
    // An unchanged address skips the rule, the lookup and the daily limit, so name and description
    // can be edited at any time. The checks here also precede the first assignment, and a refused
    // address leaves the name and description as they were.
    if (h != c->handle) {
      if (const QString why = handleRule(h); !why.isEmpty()) return Reply::error(400, why);
      if (handleTaken(state_, h, c->id)) return Reply::error(409, QStringLiteral("Адрес уже занят"));
      // A handleAt of zero means there is no earlier change to wait for, so the limit does not
      // apply.
      if (c->handleAt > 0 && state_.nowS() - c->handleAt < kDay)
        return Reply::error(429, QStringLiteral("Адрес можно менять раз в сутки"));
      c->handle = h;
      c->handleAt = state_.nowS();
    }
    c->name = name;
    c->about = about;
    c->cmOff = r.flag("cm_off");
    ++c->rev;
    channelRelist(state_, *c, v);
    return withDoc();
  }
  if (a == u"cover") {
    if (!owner) return Reply::error(403, QStringLiteral("Обложку меняет только владелец"));
    if (!c->ver) return Reply::error(403, QStringLiteral("Цвет обложки доступен каналам с галочкой"));
    const qint64 i = r.num("cov");
    // -1 removes the cover and 0 to 4 pick one of the five sets.
    if (i < -1 || i >= coverSets().size()) return Reply::error(400, QStringLiteral("Нет такой обложки"));
    c->covi = int(i);
    // The colours are stored beside the index, and both must change together.
    c->cov = i < 0 ? QStringList() : coverSets()[i];
    ++c->rev;
    return withDoc();
  }
  if (a == u"delava") {
    if (!owner) return Reply::error(403, QStringLiteral("Фото меняет только владелец"));
    c->ava.clear();
    c->photo.clear();
    ++c->rev;
    channelRelist(state_, *c, v);
    return withDoc();
  }
  // The protocol's own actions; a withdrawal also counts toward "выведено".
  const qint64 before = c->bal;
  Reply out = channelPost(r, rest);
  if (a == u"cwd" && out.status == 200 && c->bal < before)
    c->money.insert("wd", c->money.value("wd").toInteger() + (before - c->bal));
  return patched(out, *c, v);
}

}  // namespace standin
