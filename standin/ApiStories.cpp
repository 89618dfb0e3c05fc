// Stories: the document of "/api/mod/st" with the viewer's own group, other
// people's and channels'; seen marks, likes, replies (they arrive in the
// author's conversation with the viewer), deletions, who has seen an own
// story, and publishing with "/api/mod/att?st=1" (and "cst" for a channel).
#include <QImage>
#include <QJsonArray>

#include "Pictures.h"
#include "Service.h"
#include "State.h"

namespace standin {

namespace {

constexpr qint64 kHour = 3600;

// The empty check keeps a blank viewer from matching a channel whose owner is blank.
bool runs(const ChData& c, const QString& v) { return !v.isEmpty() && (c.owner == v || c.admins.contains(v)); }

// Expiry is worked out on each read and nothing is removed from the list. The comparison is
// strict, so a story aged exactly kLife is already over.
bool live(const State& s, const StItem& it) { return !it.gone && s.nowS() - it.ts < StWorld::kLife; }

// Deleted and expired stories are not found, so callers treat them just like an unknown id.
StItem* find(State& s, const QString& id) {
  for (auto& it : s.st.items)
    if (it.id == id && live(s, it)) return &it;
  return nullptr;
}

// Appends without checking anything; callers validate first. A non-empty chid makes it a channel's
// story, with by still naming a person. Ids come from a running counter, and deletion only sets
// gone, so an id isn't handed out twice while the counter keeps going up. seedStories finishes
// with each returned reference before it adds the next story.
StItem& add(State& s, const QString& by, const QString& chid, const QString& att, const QString& t, int dur,
            const QString& cap, qint64 ts) {
  StItem it;
  it.id = QStringLiteral("s") + QString::number(s.st.next++);
  it.by = by;
  it.chid = chid;
  it.att = att;
  it.t = t;
  it.dur = dur;
  it.cap = cap;
  it.ts = ts;
  s.st.items.push_back(it);
  return s.st.items.back();
}

// seenBy answers "has this person seen it" and seenOrder keeps the order of first views for the
// viewers list. Both must change together, so record views through here; a repeat view changes
// neither.
void see(StItem& it, const QString& who) {
  if (it.seenBy.contains(who)) return;
  it.seenBy.insert(who);
  it.seenOrder << who;
}

// Whether the viewer owns the story: their own, or their channel's.
bool owns(const State& s, const StItem& it, const QString& v) {
  // For a channel story only the channel's owner and admins count. The person in by gets no rights
  // from having posted it, and a story whose channel is missing from chans belongs to nobody.
  if (!it.chid.isEmpty()) {
    auto c = s.chans.find(it.chid);
    return c != s.chans.end() && runs(c->second, v);
  }
  return it.by == v;
}

// The JSON for one story as this viewer sees it. seen and lk are about the viewer; the totals nv
// and nl go out only when the caller passes owner as true, so other people don't receive them.
QJsonObject itemRec(const StItem& it, const QString& v, bool owner) {
  QJsonObject o{{"id", it.id}, {"seen", it.seenBy.contains(v)}, {"cap", it.cap}, {"ts", it.ts},
                {"lk", it.likedBy.contains(v)}};
  // A story without an attachment, such as a repost of a text-only post, has no att key at all.
  if (!it.att.isEmpty()) {
    QJsonObject a{{"id", it.att}, {"t", it.t}};
    if (it.t == u"video") a.insert("dur", it.dur);
    o.insert("att", a);
  }
  if (owner) {
    o.insert("nv", int(it.seenBy.size()));
    o.insert("nl", int(it.likedBy.size()));
  }
  return o;
}

}  // namespace

// Returns the channel's live stories first, then how many of them the viewer hasn't seen. With
// three live stories and one seen the result is {3, 2}.
std::pair<int, int> channelStories(const State& s, const QString& chid, const QString& viewer) {
  int n = 0, unseen = 0;
  for (const auto& it : s.st.items)
    if (it.chid == chid && live(s, it)) {
      ++n;
      if (!it.seenBy.contains(viewer)) ++unseen;
    }
  return {n, unseen};
}

// Turns a channel post into a personal story of the given user. Only the first photo is taken;
// with none, att and t stay empty and the story is just its caption.
void repostToStory(State& s, const QString& by, const ChData& c, const ChPost& p) {
  QString att, t;
  for (const auto& a : p.atts) {
    const QJsonObject o = a.toObject();
    if (o.value("t").toString() == u"photo") {
      att = o.value("id").toString();
      t = QStringLiteral("photo");
      break;
    }
  }
  // The 200 limit covers the channel name and the separator too, so a long name leaves less room
  // for the post's text.
  const QString cap = (c.name + QStringLiteral(": ") + p.text).left(200);
  // The empty chid puts the story in the user's own group and not in the channel's.
  add(s, by, {}, att, t, 0, cap, s.nowS());
}

void seedStories(State& s) {
  const qint64 now = s.nowS();
  const QString me = s.mePub;
  // A few people with photos and videos, some already seen by the demo account.
  QStringList authors;
  // Takes the first four ordinary people in s.order, leaving out bots, official accounts and the
  // demo account. Fewer than four is fine, since the loops below go by authors.size().
  for (const auto& pub : s.order) {
    const Person* p = s.person(pub);
    if (!p || p->bot || p->official || pub == me) continue;
    authors << pub;
    if (authors.size() == 4) break;
  }
  const char* caps[] = {"Утро на набережной", "", "Новый рецепт — попробуйте!", "Выходные за городом", ""};
  for (int i = 0; i < authors.size(); ++i) {
    const QString who = authors[i];
    // Gives 1, 2, 3 and 1 stories for four authors.
    const int n = 1 + (i % 3);
    for (int k = 0; k < n; ++k) {
      // With four authors, the second one's first story and the third one's last are videos and
      // the rest are photos.
      const bool video = (i + k) % 3 == 1;
      const QString att = video ? s.seedAtt(QStringLiteral("video"), 360, 640, 8) : s.seedAtt(QStringLiteral("photo"), 1080, 1920);
      // Times go from oldest to newest: an author with three stories gets them 6, 4 and 2 hours
      // ago. Stories are later listed in the order they were added, so this keeps each group
      // chronological.
      StItem& it = add(s, who, {}, att, video ? QStringLiteral("video") : QStringLiteral("photo"), video ? 8 : 0,
                       QString::fromUtf8(caps[(i + k) % 5]), now - (n - k) * 2 * kHour);
      // With four authors, the second is left half seen: the first story is seen and the second is
      // not.
      if (i == authors.size() - 1 || (i == 1 && k == 0)) see(it, me);  // the last person's were all seen
    }
  }
  // The demo account's own stories with viewers and likes.
  {
    StItem& a = add(s, me, {}, s.seedAtt(QStringLiteral("photo"), 1080, 1920), QStringLiteral("photo"), 0,
                    QStringLiteral("Мой кофе сегодня"), now - 5 * kHour);
    for (int i = 0; i < authors.size(); ++i) {
      see(a, authors[i]);
      // Every other viewer also likes the story, so four viewers give two likes.
      if (i % 2 == 0) a.likedBy.insert(authors[i]);
    }
    StItem& b = add(s, me, {}, s.seedAtt(QStringLiteral("video"), 640, 360, 34), QStringLiteral("video"), 34, {},
                    now - 1 * kHour);
    if (!authors.isEmpty()) see(b, authors.first());
  }
  // Two channels: one the demo account reads, one it runs.
  for (auto& [id, c] : s.chans) {
    // Here c.stories says how many stories to create for the channel.
    if (c.deleted || c.stories <= 0) continue;
    // Three stories land 9, 6 and 3 hours ago; the first carries the caption and the second is the
    // video.
    for (int k = 0; k < c.stories; ++k) {
      const bool video = k == 1;
      add(s, c.owner, c.id, video ? s.seedAtt(QStringLiteral("video"), 640, 360, 34) : s.seedAtt(QStringLiteral("photo"), 1280, 853),
          video ? QStringLiteral("video") : QStringLiteral("photo"), video ? 34 : 0,
          k == 0 ? c.name + QStringLiteral(" — главное за день") : QString(), now - (c.stories - k) * 3 * kHour);
    }
  }
}

// rest is the path after the stories prefix. Empty, it asks for the whole document; otherwise it
// holds a story id and an action, and the story must still be live before the action is looked at.
Reply Service::stories(Req& r, const QStringList& rest, bool post) {
  const QString v = r.viewer;
  State& s = state_;
  if (rest.isEmpty()) {
    if (post) return Reply::error(405, QStringLiteral("Только чтение"));
    // Groups: the own one, then people and channels by their newest story.
    struct G {
      QJsonObject head;
      QJsonArray items;
      int unseen = 0;
      qint64 newest = 0;
    };
    // The map holds the groups by key while order keeps the sequence to be sorted, because a
    // std::map can't be reordered.
    std::map<QString, G> groups;
    QStringList order;
    for (const auto& it : s.st.items) {
      if (!live(s, it)) continue;
      // The prefixes keep a person and a channel apart even if their ids were equal.
      const QString key = it.chid.isEmpty() ? QStringLiteral("u:") + it.by : QStringLiteral("c:") + it.chid;
      // fresh is true only for a group's first live story, so the head is filled once and later
      // stories just add to items, unseen and newest.
      auto [g, fresh] = groups.try_emplace(key);
      G& gr = g->second;
      const bool owner = owns(s, it, v);
      if (fresh) {
        order << key;
        gr.head = {{"key", key}};
        if (!it.chid.isEmpty()) {
          // at() throws on an unknown id, so a channel must stay in chans as long as it has live
          // stories.
          const ChData& c = s.chans.at(it.chid);
          gr.head.insert("chid", c.id);
          gr.head.insert("chava", c.ava);
          gr.head.insert("name", c.name);
          gr.head.insert("ver", c.ver);
          gr.head.insert("cmine", owner);
        } else {
          const Person* p = s.person(it.by);
          gr.head.insert("pub", it.by);
          gr.head.insert("avatar", p ? p->ava : QString());
          gr.head.insert("name", p ? p->display() : QString());
          gr.head.insert("ver", p && p->official);
          gr.head.insert("mine", it.by == v);
        }
      }
      gr.items.append(itemRec(it, v, owner));
      // Own stories never count as unseen, since the view action doesn't record an owner's view
      // either.
      if (!it.seenBy.contains(v) && !owner) ++gr.unseen;
      gr.newest = std::max(gr.newest, it.ts);
    }
    // The viewer's personal group comes first, then groups with something unseen, then the newest.
    // A group with an unseen story from 4 hours ago goes above a fully seen one from 1 hour ago.
    // Channels the viewer runs carry cmine, not mine, so they sort like the others.
    std::stable_sort(order.begin(), order.end(), [&](const QString& a, const QString& b) {
      const bool am = groups[a].head.value("mine").toBool(), bm = groups[b].head.value("mine").toBool();
      if (am != bm) return am;
      const bool au = groups[a].unseen > 0, bu = groups[b].unseen > 0;
      if (au != bu) return au;
      return groups[a].newest > groups[b].newest;
    });
    QJsonArray items;
    for (const auto& k : order) {
      G& g = groups[k];
      QJsonObject o = g.head;
      o.insert("unseen", g.unseen);
      o.insert("items", g.items);
      items.append(o);
    }
    return Reply::json({{"items", items}, {"off", s.st.off}});
  }

  // Runs before any action, so an expired or deleted story answers 404 whatever was asked of it.
  StItem* it = find(s, rest.value(0));
  if (!it) return Reply::error(404, QStringLiteral("История уже исчезла"));
  const QString what = rest.value(1);
  if (what == u"view" && post && rest.size() == 2) {
    // An owner's own view is left out of the counts but still gets an ok.
    if (!owns(s, *it, v)) see(*it, v);
    return Reply::json({{"ok", true}});
  }
  if (what == u"views" && !post && rest.size() == 2) {
    if (!owns(s, *it, v)) return Reply::error(403, QStringLiteral("Просмотры видит только автор"));
    QJsonArray rows;
    // Rows go out in order of first view; people who no longer resolve are skipped.
    for (const auto& who : it->seenOrder) {
      const Person* p = s.person(who);
      if (!p) continue;
      rows.append(QJsonObject{{"pub", p->pub}, {"avatar", p->ava}, {"name", p->display()}, {"lk", it->likedBy.contains(who)}});
    }
    return Reply::json({{"items", rows}});
  }
  if (what == u"act" && post && rest.size() == 2) {
    const QString act = r.str("act");
    if (act == u"like") {
      // Like is a toggle: a second request takes it back, and lk in the reply is the state after
      // the change.
      if (it->likedBy.contains(v))
        it->likedBy.remove(v);
      else
        it->likedBy.insert(v);
      return Reply::json({{"ok", true}, {"lk", it->likedBy.contains(v)}});
    }
    if (act == u"del") {
      if (!owns(s, *it, v)) return Reply::error(403, QStringLiteral("Удалить можно только свою историю"));
      // Only marks the story; live() then hides it from every lookup and list here.
      it->gone = true;
      return Reply::json({{"ok", true}});
    }
    if (act == u"reply") {
      const QString text = r.str("text").trimmed();
      if (text.isEmpty()) return Reply::error(400, QStringLiteral("Напишите ответ"));
      if (text.size() > 4000) return Reply::error(400, QStringLiteral("Слишком длинный ответ"));
      QString to = it->by;
      // A reply to a channel's story goes to the channel's owner, not to whoever published it.
      if (!it->chid.isEmpty()) to = s.chans.at(it->chid).owner;
      // owns() also stops a channel's admins from replying to its stories, although the message
      // would go to someone else.
      if (to == v || owns(s, *it, v)) return Reply::error(400, QStringLiteral("Нельзя ответить на свою историю"));
      const Person* author = s.person(to);
      if (!author) return Reply::error(404, QStringLiteral("Автор истории не найден"));
      // Checked before the conversation is opened, so a blocked viewer's reply doesn't reach dm()
      // or post().
      if (author->blocked.contains(v))
        return Reply::error(403, QStringLiteral("Пользователь ограничил круг тех, кто может ему писать"));
      Conv* c = s.dm(v, to, true);
      if (!c) return Reply::error(404, QStringLiteral("Чат не найден"));
      s.post(*c, v, QStringLiteral("text"), QStringLiteral("Ответ на историю: ") + text);
      return Reply::json({{"ok", true}});
    }
    return Reply::error(400, QStringLiteral("Неизвестное действие"));
  }
  return Reply::error(404, QStringLiteral("Этот раздел демо-сервер пока не знает"));
}

Reply Service::storyUpload(Req& r) {
  const QString v = r.viewer;
  if (r.body.isEmpty()) return Reply::error(400, QStringLiteral("Пустой файл"));
  // Drops parameters and case, so "Image/JPEG; q=1" is compared as "image/jpeg".
  const QByteArray mime = r.contentType.split(';').value(0).trimmed().toLower();
  const bool photo = mime.startsWith("image/");
  if (!photo && !mime.startsWith("video/")) return Reply::json({{"error", "Для истории нужно фото или видео"}});
  const QString cap = r.q("cap");
  if (cap.size() > 400) return Reply::json({{"error", "Подпись слишком длинная"}});
  QString chid;
  // With cst the story belongs to that channel, and the viewer must run it; without it chid stays
  // empty and the story is personal.
  if (r.query.hasQueryItem(QStringLiteral("cst"))) {
    ChData* c = state_.chan(r.q("cst"));
    if (!c || c->deleted) return Reply::error(404, QStringLiteral("Канал не найден"));
    if (!runs(*c, v)) return Reply::error(403, QStringLiteral("Публиковать истории в этом канале нельзя"));
    chid = c->id;
  }
  // Size and duration start from the query, where a missing or non-numeric value becomes 0. A
  // video keeps them because it isn't decoded here.
  Upload u{r.body, mime, {}, {}, int(r.q("w").toInt()), int(r.q("h").toInt()), int(r.q("dur").toInt()), {}};
  if (photo) {
    QImage img;
    if (!img.loadFromData(r.body)) return Reply::error(400, QStringLiteral("Не удалось прочитать картинку"));
    // The decoded size replaces whatever the client claimed for a photo.
    u.w = img.width();
    u.h = img.height();
    u.thumb = pictures::thumbnail(img, 480);
  }
  const QString id = state_.newId("a");
  // The bytes are stored under the same id the story refers to, and only after every check has
  // passed, so a refused upload leaves nothing behind.
  state_.atts.insert(id, u);
  // The story's duration is held between 0 and 3600, so 5000 becomes 3600 and a negative value
  // becomes 0.
  StItem& it = add(state_, v, chid, id, photo ? QStringLiteral("photo") : QStringLiteral("video"),
                   std::clamp(u.dur, 0, 3600), cap, state_.nowS());
  return Reply::json({{"ok", true}, {"id", it.id}});
}

}  // namespace standin
