// Files, profiles, handles, blocks, groups, payments and the notification feed.
#include <QImage>
#include <QRegularExpression>

#include "Media.h"
#include "Pictures.h"
#include "Service.h"

namespace standin {

namespace {

constexpr qint64 kMaxUpload = 64LL * 1024 * 1024;

// Judges by the leading bytes, since a stored photo has no type of its own beside it.
QByteArray sniff(const QByteArray& b) {
  if (b.startsWith("\x89PNG")) return "image/png";
  if (b.startsWith("\xFF\xD8")) return "image/jpeg";
  if (b.startsWith("GIF8")) return "image/gif";
  // RIFF is a container that other formats use too, so the name at offset 8 has to match as well.
  if (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") return "image/webp";
  return "application/octet-stream";
}

// An unknown person becomes «Кто-то», so callers may pass null.
QString says(const Person* p, const char* verb) {
  return (p ? p->display() : QStringLiteral("Кто-то")) + u' ' + QString::fromUtf8(verb);
}

}  // namespace

// A direct chat wins over a group, and with neither named the general chat is meant. A group the
// viewer cannot see gives null, the same as a missing one.
Conv* Service::target(Req& r, bool create) {
  const QString to = r.q("to"), g = r.q("g");
  if (!to.isEmpty()) return state_.dm(r.viewer, to, create);
  if (!g.isEmpty()) {
    Conv* c = state_.group(g);
    return c && state_.canSee(*c, r.viewer) ? c : nullptr;
  }
  return &state_.general;
}

// Takes one of two paths: an attachment for a channel post is tied to that post and returns early,
// while everything else becomes a new message in a chat.
Reply Service::upload(Req& r, const QString& what) {
  if (r.body.isEmpty()) return Reply::error(400, QStringLiteral("Пустой файл"));
  if (r.body.size() > kMaxUpload) return Reply::error(413, QStringLiteral("Файл слишком большой: не больше 64 МБ"));
  // Drops parameters: "audio/ogg; codecs=opus" becomes "audio/ogg".
  const QByteArray mime = r.contentType.split(';').value(0).trimmed().toLower();

  // Attachments of a new channel post name the channel and the post.
  if (what == u"att" && !r.q("ch").isEmpty()) {
    if (!mime.startsWith("image/") && !mime.startsWith("video/"))
      return Reply::error(415, QStringLiteral("Такой файл не поддерживается"));
    Upload u{r.body, mime, {}, {}, int(r.q("w").toInt()), int(r.q("h").toInt()), int(r.q("dur").toInt()), {}};
    const bool photo = mime.startsWith("image/");
    if (photo) {
      QImage img;
      if (!img.loadFromData(r.body)) return Reply::error(400, QStringLiteral("Не удалось прочитать картинку"));
      // The size found by decoding replaces the one in the query; for a video the sender's numbers
      // stand.
      u.w = img.width();
      u.h = img.height();
      u.thumb = pictures::thumbnail(img, 480);
    }
    const QString id = state_.newId("a");
    const QJsonObject att{{"id", id}, {"t", photo ? "photo" : "video"}, {"w", u.w}, {"h", u.h},
                          {"th", !u.thumb.isEmpty()}};
    // Asked before the file is stored, so a refused attachment leaves no bytes behind.
    if (auto refused = attachToPost(state_, r.viewer, r.q("ch"), r.q("post").toLongLong(), r.q("n").toInt(), att))
      return Reply::error(403, *refused);
    state_.atts.insert(id, u);
    return Reply::json({{"ok", true}, {"id", id}});
  }

  // The true lets a first file open a direct chat that does not exist yet.
  Conv* c = target(r, true);
  if (!c) return Reply::error(404, QStringLiteral("Чат не найден"));
  if (c->t == u'd') {
    // The peer is whichever of the two members is not the sender; value() gives an empty key where
    // there is no such member.
    const QString peerKey = c->members.value(0) == r.viewer ? c->members.value(1) : c->members.value(0);
    const Person* peer = state_.person(peerKey);
    if (peer && peer->blocked.contains(r.viewer))
      return Reply::error(403, QStringLiteral("Пользователь ограничил круг тех, кто может ему писать"));
  }
  const int dur = qBound(0, r.q("dur").toInt(), 3600);
  // Must be read before post(), as sentReply() needs the position the chat had without this
  // message.
  const qint64 before = c->seq;
  QJsonObject extra;
  QString kind, text;

  if (what == u"att") {
    Upload u;
    u.data = r.body;
    u.mime = mime;
    u.dur = dur;
    QString t;
    if (mime.startsWith("image/")) {
      QImage img;
      if (!img.loadFromData(r.body)) return Reply::error(400, QStringLiteral("Не удалось прочитать картинку"));
      u.w = img.width();
      u.h = img.height();
      u.thumb = pictures::thumbnail(img, 480);
      t = QStringLiteral("photo");
    } else if (mime.startsWith("video/")) {
      // Videos are not decoded here, so the sizes are the sender's word, with negative ones raised
      // to 0.
      u.w = qMax(0, r.q("w").toInt());
      u.h = qMax(0, r.q("h").toInt());
      t = QStringLiteral("video");
    } else {
      return Reply::error(415, QStringLiteral("Такой файл не поддерживается"));
    }
    // The id comes first because the poster of a video is made from it.
    const QString id = state_.newId("a");
    if (t == u"video") u.thumb = pictures::poster(id, 480);
    extra.insert("att", QJsonObject{{"id", id}, {"t", t}, {"w", u.w}, {"h", u.h}, {"th", !u.thumb.isEmpty()},
                                    {"dur", u.dur}});
    state_.atts.insert(id, u);
    kind = QStringLiteral("media");
    // A long caption is cut to 1024 characters, not refused.
    text = r.q("cap").trimmed().left(1024);
  } else if (what == u"voice") {
    if (!mime.startsWith("audio/")) return Reply::error(415, QStringLiteral("Это не похоже на голосовое"));
    static const QRegularExpression peaks(QStringLiteral("^[0-9a-z]{0,40}$"));
    QString pk = r.q("pk");
    // A malformed pk is dropped and the voice message still goes through.
    if (!peaks.match(pk).hasMatch()) pk.clear();
    const QString id = state_.newId("v");
    state_.voices.insert(id, Upload{r.body, mime, {}, {}, 0, 0, qMax(1, dur), pk});
    extra.insert("voice", QJsonObject{{"id", id}, {"dur", qMax(1, dur)}, {"pk", pk}});
    kind = QStringLiteral("voice");
  } else {
    // Whatever is neither "att" nor "voice" lands here and must be a video.
    if (!mime.startsWith("video/")) return Reply::error(415, QStringLiteral("Это не похоже на видео"));
    const QString id = state_.newId("c");
    // A poster is made for each one, which is why the record can say so outright. The length is at
    // least one second.
    state_.videos.insert(id, Upload{r.body, mime, {}, pictures::poster(id, 480), 0, 0, qMax(1, dur), {}});
    extra.insert("video", QJsonObject{{"id", id}, {"dur", qMax(1, dur)}, {"poster", true}});
    kind = QStringLiteral("video");
  }
  // Held by value, so it stays as sent whatever is posted to the chat afterwards.
  const Message copy = state_.post(*c, r.viewer, kind, text, extra);
  Reply out = sentReply(r, *c, before, copy);
  // Runs after the answer is built, so the answer describes the chat as it was right after this
  // message.
  state_.reactToSend(*c, copy, r.viewer);
  return out;
}

// The kind picks the table, and the second path part asks for a preview instead of the file
// itself. Stickers are drawn from their id and need no table.
Reply Service::file(Req& r, const QString& what, const QStringList& rest) {
  const QString id = rest.value(0);
  const QString sub = rest.value(1);
  if (what == u"stk") return Reply::data(pictures::sticker(id), "image/png");
  auto& table = what == u"att" ? state_.atts : what == u"voice" ? state_.voices : state_.videos;
  auto it = table.find(id);
  if (it == table.end()) return Reply::error(404, QStringLiteral("Файл не найден"));
  // A reference into the table: what is drawn below stays there, so later requests reuse it.
  Upload& u = *it;
  // Seeded files are drawn on their first request.
  const bool seededVideo = !u.gen.isEmpty() && (what == u"video" || u.mime.startsWith("video/"));
  if (what == u"att") {
    // One clip supplies both the film and its poster, so both are filled when either is missing.
    // The second argument is true for a picture taller than wide.
    if (seededVideo && (u.data.isEmpty() || u.thumb.isEmpty())) {
      media::Clip clip = media::video(u.gen, u.h > u.w);
      u.data = clip.mp4;
      u.mime = "video/mp4";
      u.thumb = clip.poster;
    }
    // A seeded photo is drawn in the size its record already promises, and the thumbnail is made
    // from the same bytes.
    if (!seededVideo && u.data.isEmpty() && !u.gen.isEmpty()) {
      u.data = pictures::photo(u.gen, u.w, u.h);
      u.mime = "image/jpeg";
      u.thumb = pictures::thumbnail(QImage::fromData(u.data), 480);
    }
    // Comes after the drawing, so a thumbnail may be the first thing asked for.
    if (sub == u"th") {
      if (u.thumb.isEmpty()) return Reply::error(404, QStringLiteral("Превью нет"));
      return Reply::data(u.thumb, "image/jpeg");
    }
    if (u.data.isEmpty()) return Reply::error(404, QStringLiteral("Файл недоступен"));
    return Reply::data(u.data, u.mime);
  }
  if (what == u"voice") {
    // An uploaded message has data already and keeps the type it was sent with.
    if (u.data.isEmpty() && !u.gen.isEmpty()) {
      u.data = pictures::voice(u.gen, u.dur);
      u.mime = "audio/wav";
    }
    return Reply::data(u.data, u.mime);
  }
  if (seededVideo && u.data.isEmpty()) {
    media::Clip clip = media::circle(u.gen);
    u.data = clip.mp4;
    u.mime = "video/mp4";
    u.thumb = clip.poster;
  }
  if (sub == u"poster") {
    // Drawn from the seed, or from the id when there is none, and kept for the next request.
    if (u.thumb.isEmpty()) u.thumb = pictures::poster(u.gen.isEmpty() ? id : u.gen, 480);
    return Reply::data(u.thumb, "image/jpeg");
  }
  if (u.data.isEmpty()) return Reply::error(404, QStringLiteral("Видео недоступно"));
  return Reply::data(u.data, u.mime);
}

// POST sets or deletes the viewer's own photo; GET serves anyone's by their key.
Reply Service::avatar(Req& r, const QStringList& rest) {
  const bool post = r.method == u"POST";
  Person* me = state_.person(r.viewer);
  if (post && rest.isEmpty()) {
    QImage img;
    if (r.body.isEmpty() || !img.loadFromData(r.body))
      return Reply::error(400, QStringLiteral("Не удалось прочитать фото"));
    if (r.body.size() > kMaxUpload) return Reply::error(413, QStringLiteral("Фото слишком большое"));
    const int side = qMin(img.width(), img.height());
    // Cuts the middle square: a 1000 by 600 picture loses 200 pixels on the left and on the right.
    const QImage square = img.copy((img.width() - side) / 2, (img.height() - side) / 2, side, side);
    me->photo = pictures::thumbnail(square, 640);
    // The time serves as the version of the photo, and a value that is not empty is what marks a
    // person as having one.
    me->ava = QString::number(state_.nowMs());
    return Reply::json({{"ok", true}, {"avatar", me->ava}});
  }
  if (post && rest.value(0) == u"del") {
    // Both go together: with ava left in place, a GET would draw a picture instead of answering
    // that there is none.
    me->photo.clear();
    me->ava.clear();
    return Reply::json({{"ok", true}});
  }
  if (!post && rest.size() == 1) {
    const Person* p = state_.person(rest.value(0));
    if (!p || p->ava.isEmpty()) return Reply::error(404, QStringLiteral("Фото нет"));
    if (!p->photo.isEmpty()) return Reply::data(p->photo, sniff(p->photo));
    // A person with ava but no stored photo gets a drawn one. The key and ava go into it, so it
    // depends on more than the name.
    return Reply::data(pictures::avatar(p->display(), p->pub + p->ava), "image/png");
  }
  return Reply::error(404, QStringLiteral("Нет такого метода"));
}

// GET reads any profile by key or "@" handle. POST changes the viewer's own: nickc and shift are
// each handled alone, while nick and about may come together.
Reply Service::profile(Req& r, const QStringList& rest) {
  if (r.method == u"GET") {
    const QString key = rest.value(0);
    const Person* p = key.startsWith(u'@') ? state_.byHandle(key) : state_.person(key);
    if (!p) return Reply::error(404, QStringLiteral("Профиль не найден"));
    return Reply::json(state_.profileRec(*p, r.viewer));
  }
  Person* me = state_.person(r.viewer);
  if (r.json.contains("nickc")) {
    if (!me->velto.value("on").toBool())
      return Reply::error(403, QStringLiteral("Стиль ника доступен с подпиской Velto"));
    const QJsonObject n = r.json.value("nickc").toObject();
    static const QRegularExpression hex(QStringLiteral("^#?[0-9A-Fa-f]{6}$"));
    const QString c = n.value("c").toString(), c2 = n.value("c2").toString();
    // The first colour is required and the second may be empty; each is six hex digits with or
    // without "#".
    if (!hex.match(c).hasMatch() || (!c2.isEmpty() && !hex.match(c2).hasMatch()))
      return Reply::error(400, QStringLiteral("Неверный цвет"));
    me->fx = QJsonObject{{"c", c}, {"c2", c2}, {"st", n.value("st").toString().left(16)},
                         {"glow", n.value("glow").toBool()}, {"ic", n.value("ic").toString().left(16)}};
    return Reply::json({{"ok", true}});
  }
  if (r.json.contains("shift")) {
    if (!me->mod && !me->admin) return Reply::error(403, QStringLiteral("Смены только для модераторов"));
    me->shift = r.flag("shift");
    // Zero while off duty, so a start time is there only during a shift.
    me->shiftSince = me->shift ? state_.nowS() : 0;
    return Reply::json({{"ok", true}});
  }
  if (r.json.contains("nick")) {
    const QString nick = r.str("nick").trimmed();
    if (nick.isEmpty() || nick.size() > 32) return Reply::error(400, QStringLiteral("Ник: от 1 до 32 знаков"));
    me->nick = nick;
  }
  if (r.json.contains("about")) {
    const QString about = r.str("about").trimmed();
    if (about.size() > 300) return Reply::error(400, QStringLiteral("Описание длиннее 300 знаков"));
    me->about = about;
  }
  return Reply::json({{"ok", true}});
}

Reply Service::resolveHandle(Req& r) {
  QString h = r.q("h").trimmed();
  // Takes off one leading "@", so a handle may be sent either way.
  if (h.startsWith(u'@')) h.remove(0, 1);
  if (const Person* p = state_.byHandle(h)) return Reply::json({{"person", state_.personRec(*p, r.viewer)}});
  return Reply::error(404, QStringLiteral("Никого не нашли по @%1").arg(h));
}

Reply Service::handleName(Req& r, const QStringList& rest) {
  // Only asks and changes nothing. A refusal comes as ok set to false with its text, not as an
  // error status.
  if (rest.value(0) == u"check") {
    const QString h = r.q("h");
    const auto refusal = state_.checkHandle(h, r.viewer);
    return Reply::json({{"ok", !refusal}, {"error", refusal ? refusal->error : QString()}});
  }
  if (r.method != u"POST") return Reply::error(404, QStringLiteral("Нет такого метода"));
  Person* me = state_.person(r.viewer);
  const QString h = r.str("handle").trimmed();
  // An empty handle is a request to give the current one up.
  if (h.isEmpty()) {
    me->handle.clear();
    return Reply::json({{"ok", true}, {"handle", QString()}});
  }
  // Checked again on saving, since another account may have taken the handle after the "check"
  // call.
  if (const auto refusal = state_.checkHandle(h, r.viewer)) return Reply::error(refusal->status, refusal->error);
  me->handle = h;
  return Reply::json({{"ok", true}, {"handle", h}});
}

// The set belongs to the one who blocks; upload() looks into the peer's set before it lets a file
// through to a direct chat.
Reply Service::block(Req& r) {
  const QString pub = r.str("pub");
  if (!state_.person(pub) || pub == r.viewer) return Reply::error(404, QStringLiteral("Пользователь не найден"));
  Person* me = state_.person(r.viewer);
  if (r.flag("on")) me->blocked.insert(pub);
  else me->blocked.remove(pub);
  // Reports what the set now holds, so repeating the same request gives the same answer.
  return Reply::json({{"ok", true}, {"on", me->blocked.contains(pub)}});
}

Reply Service::groupNew(Req& r) {
  const QString name = r.str("name").trimmed();
  if (name.isEmpty() || name.size() > 64) return Reply::error(400, QStringLiteral("Название группы: от 1 до 64 знаков"));
  // One official account among the keys refuses the whole request, before a group exists.
  if (const Person* o = state_.officialAmong(r.json.value("pubs").toArray()))
    return Reply::json({{"error", o->display() + QStringLiteral(" нельзя добавить в группу")}});
  Conv g;
  g.t = u'p';
  g.id = state_.newId("g");
  g.name = name;
  g.owner = r.viewer;
  // The owner is the first member, which also keeps the loop below from adding them twice.
  g.members << r.viewer;
  for (const QJsonValue v : r.json.value("pubs").toArray()) {
    const QString k = v.toString();
    const Person* p = state_.person(k);
    // Unknown keys, bots and repeats are passed over in silence; bots join through groupBot().
    if (p && !p->bot && !g.members.contains(k)) g.members << k;
  }
  // Copied because g is moved from on the next line, and the answer still needs the id.
  const QString id = g.id;
  // The group now lives in the table, so the system message has to go to this reference and not to
  // g.
  Conv& added = state_.groups.emplace(id, std::move(g)).first->second;
  state_.post(added, QString(), QStringLiteral("system"),
              says(state_.person(r.viewer), "создал(а) группу «") + name + u'»');
  return Reply::json({{"ok", true}, {"id", id}});
}

Reply Service::groupAct(Req& r) {
  Conv* g = state_.group(r.str("id"));
  // Outsiders get the same answer as for a group that does not exist.
  if (!g || !g->members.contains(r.viewer)) return Reply::error(404, QStringLiteral("Группа не найдена"));
  const QString what = r.str("act");
  const Person* me = state_.person(r.viewer);
  if (what == u"rename") {
    const QString name = r.str("name").trimmed();
    if (name.isEmpty() || name.size() > 64) return Reply::error(400, QStringLiteral("Название группы: от 1 до 64 знаков"));
    g->name = name;
    state_.post(*g, QString(), QStringLiteral("system"), says(me, "переименовал(а) группу в «") + name + u'»');
    return Reply::json({{"ok", true}});
  }
  if (what == u"add") {
    if (const Person* o = state_.officialAmong(r.json.value("pubs").toArray()))
      return Reply::json({{"error", o->display() + QStringLiteral(" нельзя добавить в группу")}});
    // Collects the names of those really added, for the system message. If nobody was, the request
    // fails and nothing is posted.
    QStringList added;
    for (const QJsonValue v : r.json.value("pubs").toArray()) {
      const QString k = v.toString();
      const Person* p = state_.person(k);
      if (p && !p->bot && !g->members.contains(k)) {
        g->members << k;
        added << p->display();
      }
    }
    if (added.isEmpty()) return Reply::error(400, QStringLiteral("Некого добавить"));
    state_.post(*g, QString(), QStringLiteral("system"), says(me, "добавил(а): ") + added.join(QStringLiteral(", ")));
    return Reply::json({{"ok", true}});
  }
  if (what == u"remove") {
    if (g->owner != r.viewer) return Reply::error(403, QStringLiteral("Удалять участников может только владелец"));
    const QString k = r.str("pub");
    // The owner cannot remove themselves here; that is what "leave" is for, as it also hands the
    // group over.
    if (k == r.viewer || !g->members.contains(k)) return Reply::error(400, QStringLiteral("Такого участника нет"));
    g->members.removeAll(k);
    const Person* p = state_.person(k);
    state_.post(*g, QString(), QStringLiteral("system"),
                says(me, "удалил(а) из группы: ") + (p ? p->display() : QString()));
    return Reply::json({{"ok", true}});
  }
  if (what == u"leave") {
    g->members.removeAll(r.viewer);
    // The last member takes the group with them. The pointer g is dead after the erase, so the
    // branch returns at once.
    if (g->members.isEmpty()) {
      const QString id = g->id;  // the key must outlive the node it names
      state_.groups.erase(id);
      return Reply::json({{"ok", true}});
    }
    // New members are appended, so the group passes to the one who has been in it longest: of a, b
    // and c, when a leaves, b owns it.
    if (g->owner == r.viewer) g->owner = g->members.first();
    state_.post(*g, QString(), QStringLiteral("system"), says(me, "покинул(а) группу"));
    return Reply::json({{"ok", true}});
  }
  return Reply::error(400, QStringLiteral("Неизвестное действие"));
}

// Any member may add or remove a bot. Bots are kept in a list apart from members, so they do not
// keep a group alive once the last person leaves.
Reply Service::groupBot(Req& r) {
  Conv* g = state_.group(r.str("id"));
  if (!g || !g->members.contains(r.viewer)) return Reply::error(404, QStringLiteral("Группа не найдена"));
  // The app sends the bot as the user typed it (with or without "@") or its handle.
  const QString typed = r.str("bot").trimmed();
  // Tried as a key first, then as a handle.
  const Person* bot = state_.person(typed);
  if (!bot) bot = state_.byHandle(typed);
  if (!bot || !bot->bot) return Reply::error(404, QStringLiteral("Бот не найден"));
  const QString key = bot->pub;
  const Person* me = state_.person(r.viewer);
  if (r.str("act") == u"add") {
    if (g->bots.contains(key)) return Reply::error(409, QStringLiteral("Бот уже в группе"));
    g->bots << key;
    state_.post(*g, QString(), QStringLiteral("system"), says(me, "добавил(а) бота ") + bot->display());
  } else {
    // removeAll() returns how many it removed, so 0 means the bot was not there. Any act other
    // than "add" ends up in this branch.
    if (!g->bots.removeAll(key)) return Reply::error(404, QStringLiteral("Этого бота нет в группе"));
    state_.post(*g, QString(), QStringLiteral("system"), says(me, "убрал(а) бота ") + bot->display());
  }
  return Reply::json({{"ok", true}});
}

Reply Service::veltoPay(Req& r) {
  const QString plan = r.q("plan"), pack = r.q("pack");
  if (plan.isEmpty() && pack.isEmpty()) return Reply::error(400, QStringLiteral("Не выбран тариф"));
  QImage img;
  // Decoding shows only that the body is a picture; what is on it is not looked at.
  if (r.body.isEmpty() || !img.loadFromData(r.body))
    return Reply::error(400, QStringLiteral("Нужен скриншот оплаты"));
  const QString viewer = r.viewer;
  // The amount without a subscription serves here just to test that the pack exists.
  if (!pack.isEmpty() && packAmount(pack, false) <= 0) return Reply::error(400, QStringLiteral("Такого пакета нет"));
  // Stays pending until the delayed step below confirms it, and that step is scheduled only when
  // lively is set.
  state_.person(viewer)->velto.insert("pay", QJsonObject{{"status", "pending"}});
  state_.payClaims.push_back({viewer, plan, pack, state_.nowS()});
  // Staff look at the screenshot a little later; in the demo they always agree.
  if (state_.lively)
    state_.later(state_.replyDelayMs * 3, [this, viewer, plan, pack] {
      // Looked up again by key, because a pointer taken now might not hold later. The lambda
      // copies its strings for the same reason: the request is gone by then.
      Person* me = state_.person(viewer);
      if (!me) return;
      me->velto.insert("pay", QJsonObject{{"status", ""}});
      QString what;
      // If both a plan and a pack were sent, the plan is what gets confirmed.
      if (!plan.isEmpty()) {
        me->velto.insert("on", true);
        what = QStringLiteral("Подписка Velto продлена");
      } else {
        // Whether the subscription is on is read at the moment of confirmation, so a pack paid for
        // just before subscribing may be counted at the subscriber's amount.
        const qint64 amount = packAmount(pack, me->velto.value("on").toBool());
        me->balance += amount;
        what = QStringLiteral("Зачислено %1 ЦЮ").arg(amount);
      }
      state_.notify(viewer, QStringLiteral("notice"), QStringLiteral("Оплата подтверждена"), what, QString());
    });
  return Reply::json({{"ok", true}});
}

Reply Service::notices(Req& r) {
  const auto& items = state_.feed[r.viewer];
  // Relies on the feed being in rising order of id, with the newest at the back.
  const qint64 last = items.empty() ? 0 : items.back().id;
  // A first call without "after" gets no old notices, only the position to continue from.
  if (!r.query.hasQueryItem("after")) return Reply::json({{"last", last}, {"items", QJsonArray{}}});
  const qint64 after = r.q("after").toLongLong();
  // The client is ahead of the feed, as with after of 40 when last is 12, so its position means
  // nothing here and it is told to start over.
  if (after > last) return Reply::json({{"last", last}, {"reset", true}, {"items", QJsonArray{}}});
  QJsonArray out;
  // When more than 50 are new, the oldest are dropped: of 70 the first 20 go. The answer still
  // carries the newest id as last.
  for (const Notice& n : items)
    if (n.id > after)
      out.append(QJsonObject{{"id", n.id}, {"kind", n.kind}, {"title", n.title}, {"text", n.text}, {"url", n.url}});
  while (out.size() > 50) out.removeFirst();
  return Reply::json({{"last", last}, {"items", out}});
}

}  // namespace standin
