// The short videos: "/api/mod/vorra" and everything under it.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <algorithm>

#include "Service.h"
#include "Vorra.h"

// The clips live in a static library's resources, which need this once.
static void initVorraResources() { Q_INIT_RESOURCE(vorra); }

namespace standin {

namespace {

// Reads a whole compiled-in file into memory. A name that doesn't exist gives an empty array
// instead of an error, so callers can't tell a missing file from an empty one.
QByteArray resource(const QString& name) {
  // The static's initialiser runs once, on the first call, and registers the resources before the
  // first open below. The comma expression only serves to give the flag a value.
  static const bool ready = (initVorraResources(), true);
  (void)ready;
  QFile f(QStringLiteral(":/standin-vorra/") + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Unix seconds divided by this give the keys of viewsByDay, so a day starts at midnight UTC.
constexpr qint64 kDaySec = 86400;
constexpr int kFeedMax = 20;
constexpr int kCommentMax = 500;
// Base delay for the videos that seed() leaves unfinished; it staggers them by another 5 seconds
// each.
constexpr qint64 kProcessingMs = 90'000;
// 50 shifted left by 20 is 52,428,800 bytes. The check is "greater than", so an upload of exactly
// that size passes.
constexpr qint64 kMaxVideo = 50ll << 20;

// seed() cycles through these by index modulo the array size, so video 14 gets the caption of
// video 0 again. The empty entry yields videos without a caption.
const char* const kCaps[] = {
    "Утро на Неве #питер #рассвет",
    "Пробую новый рецепт сырников 🥞",
    "Кот против пылесоса, раунд 3",
    "Закат с крыши #москва",
    "Как я учусь играть на гитаре — день 12",
    "Осенний лес за минуту #природа",
    "",
    "Мини-обзор кофемолки ☕",
    "Тренировка дома без инвентаря",
    "Байкал зимой — лёд как стекло",
    "Рисую скетч за 60 секунд ✏️",
    "Самый быстрый пирог на свете",
    "Прогулка по Казани #казань",
    "Ответ на вопрос из комментариев",
};
const char* const kComments[] = {
    "Огонь 🔥", "Где это снято?", "Залипла на полчаса", "Ещё такого!", "Музыка какая классная",
    "Повторил — получилось!", "Ахах, кот победил", "Красота невероятная", "Подписался 👍", "А продолжение будет?",
};

// The nick wins over the name. An unknown key gives an empty string, so records can still be built
// for an author who isn't among the people.
QString display(const State& s, const QString& pub) {
  const Person* p = s.person(pub);
  if (!p) return {};
  return !p->nick.isEmpty() ? p->nick : p->name;
}

QByteArray jpeg(const QImage& img) {
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "JPEG", 80);
  return out;
}

// A poster for an uploaded video: its colours from the id, its caption on it.
QByteArray drawnPoster(qint64 id, const QString& cap) {
  // The pixels start out uninitialised; the gradient has to fill the whole rectangle before the
  // text is drawn.
  QImage img(216, 384, QImage::Format_RGB32);
  QPainter g(&img);
  QLinearGradient lg(0, 0, 216, 384);
  // Neighbouring ids land 47 degrees apart on the colour wheel, and the lower colour is 60 degrees
  // further, wrapped at 360. For id 7 the hue is 329 at the top and 389 % 360 = 29 at the bottom.
  lg.setColorAt(0, QColor::fromHsv(int(id * 47 % 360), 160, 200));
  lg.setColorAt(1, QColor::fromHsv(int(id * 47 % 360 + 60) % 360, 200, 90));
  g.fillRect(img.rect(), lg);
  g.setPen(Qt::white);
  QFont f = g.font();
  f.setPixelSize(22);
  f.setBold(true);
  g.setFont(f);
  g.drawText(img.rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, cap.isEmpty() ? QStringLiteral("Vorra") : cap);
  // Painting must be finished before the image is encoded.
  g.end();
  return jpeg(img);
}

// The known people who liked the video plus an anonymous count. Only the first part can be undone
// by "unlike"; tick() raises the second.
qint64 likes(const VorraVideo& v) { return qint64(v.likers.size()) + v.otherLikes; }

}  // namespace

// The number is padded to two digits: 7 becomes "vorra-07.mp4". clipPoster() uses the same number,
// which keeps clip and picture together.
QByteArray VorraWorld::clip(int n) { return resource(QStringLiteral("vorra-%1.mp4").arg(n, 2, 10, QLatin1Char('0'))); }

QByteArray VorraWorld::clipPoster(int n) { return resource(QStringLiteral("vorra-%1.jpg").arg(n, 2, 10, QLatin1Char('0'))); }

// Fills the world once; later calls return at the flag. Service::vorra() calls it before anything
// else, so the videos come into being with the first request.
void VorraWorld::seed(State& s) {
  if (seeded_) return;
  seeded_ = true;
  const qint64 now = s.nowS();
  // Starts the clock of tick() here, so that the first tick counts only the time since seeding.
  lastTickMs_ = s.nowMs();
  // The authors: the demo account and the first people of the world.
  QStringList authors;
  for (const QString& k : s.order) {
    const Person* p = s.person(k);
    if (p && !p->bot && !p->official && k != s.mePub) authors << k;
    if (authors.size() == 6) break;
  }
  // Keeps the list from being empty, since the loops below take indices modulo its size.
  if (authors.isEmpty()) authors << s.mePub;
  constexpr int kSeeded = 44;
  for (int i = 0; i < kSeeded; ++i) {
    VorraVideo v;
    v.id = newId();
    // Every ninth belongs to the demo account, so its profile has videos and statistics.
    v.author = (i % 9 == 4 && !s.mePub.isEmpty()) ? s.mePub : authors[i % authors.size()];
    v.cap = QString::fromUtf8(kCaps[i % std::size(kCaps)]);
    // Runs from 1 to 40 and never gives 0, because the file route takes a nonzero clip as
    // "bundled". Videos 40 to 43 reuse clips 1 to 4.
    v.clip = i % 40 + 1;
    v.dur = 4 + v.clip % 5;
    v.w = 216;
    v.h = 384;
    // One video every 90 minutes: the first is 66 hours old, the last 90 minutes.
    v.ts = now - qint64(kSeeded - i) * 5400;
    // Normally 40 to 3039 views; every seventh video has the random part multiplied by 400.
    v.views = 40 + qint64(next() % 3000) * (i % 7 == 0 ? 400 : 1);  // a few very popular ones
    // The divisor is 5 to 24, so likes stay at or below a fifth of the views.
    v.otherLikes = qint64(v.views / (5 + next() % 20));
    v.wp = 35 + int(next() % 60);
    const int ncm = int(next() % 6);
    for (int c = 0; c < ncm; ++c) {
      VorraComment cm{newCommentId(), authors[(i + c + 1) % authors.size()], QString::fromUtf8(kComments[(i * 3 + c) % std::size(kComments)]),
                      v.ts + 60 * (c + 1), {}};
      // The video's own author likes the first comment on every even-numbered video that has one.
      if (c == 0 && i % 2 == 0) cm.likers.insert(v.author);
      v.comments.push_back(cm);
    }
    // Thirty buckets, from today back to 29 days ago, with the latest seven doubled. They are
    // drawn independently of v.views, so their sum doesn't equal the total.
    for (int d = 0; d < 30; ++d) v.viewsByDay[now / kDaySec - d] = qint64(next() % 40) * (d < 7 ? 2 : 1);
    // The last three are still being processed when the world starts.
    if (i >= kSeeded - 3) {
      v.processing = true;
      // With i at 41, 42 and 43 the videos become ready 90, 95 and 100 seconds after seeding, one
      // after another.
      v.readyAtMs = s.nowMs() + kProcessingMs + (i - (kSeeded - 3)) * 5000;
    }
    videos_[v.id] = v;
  }
}

// Advances the world to the present. Service::vorra() calls it on each request, so time that
// passed between requests is made up here, first for processing and then for views.
void VorraWorld::tick(State& s) {
  const qint64 nowMs = s.nowMs();
  for (auto& [id, v] : videos_)
    if (v.processing && nowMs >= v.readyAtMs) {
      v.processing = false;
      // The video is dated from the moment it became ready. It therefore comes to the top of the
      // feed and is found by a client asking for videos "since" an earlier time.
      v.ts = nowMs / 1000;
    }
  // Every two seconds someone somewhere watches a video; every fourth view likes it.
  int steps = int(std::min<qint64>(50, (nowMs - lastTickMs_) / 2000));
  // Under two seconds the clock is left alone, so that short gaps between requests add up.
  if (steps <= 0) return;
  // Moves on by whole steps only and keeps the remainder: after 5000 ms two steps run and 1000 ms
  // carry over. After a long pause the cap of 50 steps advances the clock by 100 seconds, and
  // later calls catch up.
  lastTickMs_ += qint64(steps) * 2000;
  std::vector<VorraVideo*> ready;
  for (auto& [id, v] : videos_)
    if (!v.processing) ready.push_back(&v);
  // Without this the modulo below would divide by zero.
  if (ready.empty()) return;
  for (int i = 0; i < steps; ++i) {
    VorraVideo& v = *ready[next() % ready.size()];
    ++v.views;
    // Indexing creates the bucket, starting at zero, on the first view of a new day.
    ++v.viewsByDay[nowMs / 1000 / kDaySec];
    if (next() % 4 == 0) ++v.otherLikes;
  }
}

// Gives null for an unknown id. The pointer leads into the map itself, so changes through it
// persist, and it must not be used after the entry is erased.
VorraVideo* VorraWorld::video(qint64 id) {
  auto it = videos_.find(id);
  return it == videos_.end() ? nullptr : &it->second;
}

// The record depends on who asks: "me" and "mine" compare against the viewer. The bytes are not in
// it, just paths to the file and poster routes. For an unknown author "au" has only the key and an
// empty name.
QJsonObject VorraWorld::rec(const State& s, const VorraVideo& v, const QString& viewer) const {
  QJsonObject au{{"pub", v.author}, {"name", display(s, v.author)}};
  if (const Person* p = s.person(v.author)) {
    au.insert("avatar", p->ava);
    if (!p->fx.isEmpty()) au.insert("fx", p->fx);
    if (!p->role.isEmpty()) au.insert("role", p->role);
    if (!p->worn.isEmpty()) au.insert("worn", p->worn);
  }
  return {{"id", v.id},
          {"ts", v.ts},
          {"src", QStringLiteral("/api/mod/vorra/file/%1").arg(v.id)},
          {"poster", QStringLiteral("/api/mod/vorra/poster/%1").arg(v.id)},
          {"w", v.w},
          {"h", v.h},
          {"dur", v.dur},
          {"cap", v.cap},
          {"vw", v.views},
          {"lk", likes(v)},
          {"cm", v.comments.size()},
          {"me", v.likers.count(viewer) > 0},
          {"mine", v.author == viewer},
          {"processing", v.processing},
          {"au", au}};
}

// "can_del" follows the same rule as the delete action in Service::vorra(); change both together.
QJsonObject VorraWorld::commentRec(const State& s, const VorraVideo& v, const VorraComment& c, const QString& viewer) const {
  const Person* p = s.person(c.by);
  return {{"id", c.id},
          {"apub", c.by},
          {"avatar", p ? p->ava : QString()},
          {"by", display(s, c.by)},
          {"text", c.text},
          {"ts", c.ts},
          {"author", c.by == v.author},
          {"can_del", c.by == viewer || v.author == viewer},
          {"me", c.likers.count(viewer) > 0},
          {"lk", qint64(c.likers.size())}};
}

// Dispatches on the path segments after the prefix. The fixed words are tried first, and whatever
// is left is read as a video id. Methods other than POST are treated as reads.
Reply Service::vorra(Req& r, const QStringList& rest) {
  VorraWorld& w = vorra_;
  w.seed(state_);
  w.tick(state_);
  const bool post = r.method == u"POST";
  const QString& me = r.viewer;
  const QString head = rest.value(0);

  // Publishing: the video's bytes, its length, size and caption in the query.
  if (rest.isEmpty() && post) {
    // An empty or oversized body is answered with an HTTP error, while the type and length checks
    // below answer with an "error" field in JSON.
    if (r.body.isEmpty()) return Reply::error(400, QStringLiteral("Пустой файл"));
    if (r.body.size() > kMaxVideo) return Reply::error(413, QStringLiteral("Видео больше 50 МБ"));
    // Drops parameters and case: "Video/MP4; codecs=x" becomes "video/mp4".
    const QByteArray mime = r.contentType.split(';').value(0).trimmed().toLower();
    if (!mime.startsWith("video/")) return Reply::json({{"error", "Нужен видеофайл"}});
    // toInt() gives 0 for a missing or unreadable value, so an absent length is caught by the next
    // check.
    const int dur = r.q("dur").toInt(), wd = r.q("w").toInt(), ht = r.q("h").toInt();
    if (dur < 1) return Reply::json({{"error", "Не удалось определить длину ролика"}});
    if (dur > 60) return Reply::json({{"error", "Ролик длиннее минуты"}});
    const QString cap = r.q("cap").trimmed().left(300);
    VorraVideo v;
    v.id = w.newId();
    v.author = me;
    v.cap = cap;
    v.data = r.body;
    v.mime = mime;
    v.dur = dur;
    v.w = std::max(0, wd);
    v.h = std::max(0, ht);
    v.ts = state_.nowS();
    v.wp = 100;
    // Needs the id assigned above, because the colours are derived from it.
    v.poster = drawnPoster(v.id, cap);
    w.videos()[v.id] = v;
    return Reply::json({{"ok", true}, {"item", w.rec(state_, w.videos()[v.id], me)}});
  }

  if (head == u"feed" && !post) {
    // Eight by default, otherwise held within 1 to 20: "100" gives 20, while "0" or unreadable
    // text gives 1.
    const int lim = std::clamp(r.q("lim").isEmpty() ? 8 : r.q("lim").toInt(), 1, kFeedMax);
    // Pointers are sorted here because a video can carry its uploaded bytes, which would be costly
    // to move around.
    std::vector<const VorraVideo*> ready;
    for (const auto& [id, v] : w.videos())
      if (!v.processing) ready.push_back(&v);
    // The id breaks ties between equal timestamps, which keeps the order the same from one request
    // to the next.
    std::sort(ready.begin(), ready.end(), [](auto* a, auto* b) { return a->ts != b->ts ? a->ts > b->ts : a->id > b->id; });
    QJsonArray items;
    // Polling for news: strictly later than the given second, newest first, ignoring "ex" and
    // without a "more" flag.
    if (!r.q("since").isEmpty()) {
      const qint64 since = r.q("since").toLongLong();
      for (auto* v : ready)
        if (v->ts > since && items.size() < lim) items.append(w.rec(state_, *v, me));
      return Reply::json({{"items", items}});
    }
    // Paging works by naming the videos to leave out, so new arrivals don't shift the pages. With
    // 12 ready, 3 excluded and a limit of 8, one is left over and "more" is true.
    std::set<qint64> ex;
    for (const QString& part : r.q("ex").split(u',', Qt::SkipEmptyParts)) ex.insert(part.toLongLong());
    int left = 0;
    for (auto* v : ready) {
      if (ex.count(v->id)) continue;
      if (items.size() < lim) items.append(w.rec(state_, *v, me));
      else ++left;
    }
    return Reply::json({{"items", items}, {"more", left > 0}});
  }

  if ((head == u"file" || head == u"poster") && !post) {
    VorraVideo* v = w.video(rest.value(1).toLongLong());
    if (!v) return Reply::error(404, QStringLiteral("Ролик не найден"));
    // Bundled videos are served from the resources by clip number, uploads from the bytes kept in
    // the record.
    if (head == u"poster") return Reply::data(v->clip ? VorraWorld::clipPoster(v->clip) : v->poster, "image/jpeg");
    return Reply::data(v->clip ? VorraWorld::clip(v->clip) : v->data, v->clip ? QByteArray("video/mp4") : v->mime);
  }

  if (head == u"user" && !post) {
    const QString key = rest.value(1);
    const Person* p = state_.person(key);
    // The exact key is tried first; the scan over all people runs only when that misses.
    if (!p) {
      // Keys are matched without regard to case, as the app compares them.
      for (const auto& [k, person] : state_.people)
        if (k.compare(key, Qt::CaseInsensitive) == 0) p = &person;
    }
    if (!p) return Reply::error(404, QStringLiteral("Автор не найден"));
    QJsonArray items;
    qint64 vw = 0, lk = 0;
    std::vector<const VorraVideo*> mine;
    // Videos in processing are left out, so they don't count in the totals either.
    for (const auto& [id, v] : w.videos())
      if (v.author == p->pub && !v.processing) mine.push_back(&v);
    std::sort(mine.begin(), mine.end(), [](auto* a, auto* b) { return a->ts > b->ts; });
    for (auto* v : mine) {
      items.append(w.rec(state_, *v, me));
      vw += v->views;
      lk += likes(*v);
    }
    return Reply::json({{"items", items}, {"n", items.size()}, {"vw", vw}, {"lk", lk}});
  }

  if (head == u"stats" && !post) {
    const qint64 today = state_.nowS() / kDaySec;
    qint64 vw7 = 0, vw30 = 0, wpSum = 0, n = 0;
    QJsonArray items;
    std::vector<const VorraVideo*> mine;
    // Unlike the public profile above, the author's own statistics include videos still in
    // processing.
    for (const auto& [id, v] : w.videos())
      if (v.author == me) mine.push_back(&v);
    std::sort(mine.begin(), mine.end(), [](auto* a, auto* b) { return a->ts > b->ts; });
    for (auto* v : mine) {
      for (const auto& [day, c] : v->viewsByDay) {
        // Counts today and the six days before: with today at 100, days 94 to 100 pass. The next
        // line takes 71 to 100 in the same way.
        if (day > today - 7) vw7 += c;
        if (day > today - 30) vw30 += c;
      }
      wpSum += v->wp;
      ++n;
      items.append(QJsonObject{{"id", v->id},
                               {"poster", QStringLiteral("/api/mod/vorra/poster/%1").arg(v->id)},
                               {"cap", v->cap},
                               {"vw", v->views},
                               {"lk", likes(*v)},
                               {"cm", v->comments.size()},
                               {"wp", v->wp}});
    }
    // The average is a whole number, rounded down: 80 and 95 give 87. Without videos it is 0,
    // which also avoids dividing by zero.
    return Reply::json({{"tot", QJsonObject{{"vw7", vw7}, {"vw30", vw30}, {"wp", n ? wpSum / n : 0}}}, {"items", items}});
  }

  // One video: "<id>/act" and "<id>/cm".
  bool ok = false;
  const qint64 id = head.toLongLong(&ok);
  VorraVideo* v = ok ? w.video(id) : nullptr;
  const QString sub = rest.value(1);
  // A video in processing is answered as if it didn't exist, so it can be neither watched, liked,
  // commented on nor deleted through these routes.
  if (!v || v->processing) return Reply::error(404, QStringLiteral("Ролик не найден"));

  if (sub == u"act" && post) {
    const QString act = r.str("act");
    if (act == u"view") {
      // Each request counts, even repeated ones from the same viewer.
      ++v->views;
      ++v->viewsByDay[state_.nowS() / kDaySec];
    } else if (act == u"like") {
      v->likers.insert(me);
    } else if (act == u"unlike") {
      v->likers.erase(me);
    } else if (act == u"del") {
      if (v->author != me) return Reply::json({{"error", "Удалить можно только свой ролик"}});
      // This leaves v dangling, so the branch has to return at once and not fall through to the
      // reply below, which reads it.
      w.videos().erase(id);
      return Reply::json({{"ok", true}});
    } else {
      return Reply::json({{"error", "Неизвестное действие"}});
    }
    return Reply::json({{"ok", true}, {"lk", likes(*v)}, {"me", v->likers.count(me) > 0}, {"vw", v->views}});
  }

  if (sub == u"cm" && !post) {
    QJsonArray items;
    for (const VorraComment& c : v->comments) items.append(w.commentRec(state_, *v, c, me));
    return Reply::json({{"items", items}, {"n", items.size()}});
  }
  if (sub == u"cm" && post) {
    const QString act = r.str("act");
    // No action means a new comment; the actions below all need the id of an existing one.
    if (act.isEmpty()) {
      const QString text = r.str("text").trimmed();
      if (text.isEmpty()) return Reply::json({{"error", "Пустой комментарий"}});
      // Too long a comment is refused, whereas a caption is silently cut.
      if (text.size() > kCommentMax) return Reply::json({{"error", "Слишком длинный комментарий"}});
      v->comments.push_back(VorraComment{w.newCommentId(), me, text, state_.nowS(), {}});
      return Reply::json({{"ok", true}, {"id", v->comments.back().id}});
    }
    const qint64 cid = r.num("id");
    auto it = std::find_if(v->comments.begin(), v->comments.end(), [cid](const VorraComment& c) { return c.id == cid; });
    if (it == v->comments.end()) return Reply::error(404, QStringLiteral("Комментарий не найден"));
    if (act == u"like") it->likers.insert(me);
    else if (act == u"unlike") it->likers.erase(me);
    else if (act == u"del") {
      // Both the comment's writer and the owner of the video may delete it.
      if (it->by != me && v->author != me) return Reply::json({{"error", "Нельзя удалить чужой комментарий"}});
      // The iterator is invalid from here on; the shared reply below doesn't touch it.
      v->comments.erase(it);
    } else return Reply::json({{"error", "Неизвестное действие"}});
    return Reply::json({{"ok", true}});
  }
  return Reply::error(404, QStringLiteral("Не найдено"));
}

}  // namespace standin
