// Conversation endpoints: polls, sends, message actions, pins, typing marks,
// forwarding, played marks and the people list.
#include <QRegularExpression>
#include <QUrl>

#include "Service.h"

namespace standin {

namespace {

// Serves one conversation at a time for the signed-in viewer. convRoute picks poll, send, act or
// callback for a chat already looked up, while typing, forward and played resolve the chat
// themselves from the request and pin works on the general chat alone. Reads and changes go
// through state_, and a new message passes through state_.post and then state_.reactToSend. The
// poll cursor kept in the session ties poll to send: poll records the sequence number it handed
// out, and sentReply compares against it to decide whether the client may skip ahead.
constexpr int kMaxText = 4096;

// A link preview for the first web link of a text, as a real service would fetch.
QJsonObject previewFor(const QString& text) {
  // The pattern stops at whitespace, angle brackets and quotes, but it still swallows punctuation
  // that closes a sentence. The loop below chops that off one character at a time, so a link
  // followed by ")." loses both marks. A closing bracket that belongs to the link is trimmed as
  // well.
  static const QRegularExpression re(QStringLiteral("https?://[^\\s<>\"'«»]+"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return {};
  QString link = m.captured(0);
  while (!link.isEmpty() && QStringLiteral(".,!?;:)»").contains(link.back())) link.chop(1);
  const QUrl u(link);
  // An empty object means there is no preview. Callers test isEmpty() before they store it, so a
  // message without a usable link carries no "preview" key at all.
  if (!u.isValid() || u.host().isEmpty()) return {};
  QString host = u.host();
  if (host.startsWith(QLatin1String("www."))) host = host.mid(4);
  QString title = host, desc = QStringLiteral("Открыть страницу");
  if (host.contains(u"wikipedia")) {
    title = QStringLiteral("Википедия — свободная энциклопедия");
    desc = QStringLiteral("Статья из Википедии");
  } else if (host.contains(u"yandex")) {
    title = QStringLiteral("Яндекс");
    desc = QStringLiteral("Найдётся всё");
  }
  // Nothing is fetched: title and description come from the host name alone, with fixed wording
  // for two known sites and the bare host as title for the rest.
  return {{"url", link}, {"site", host}, {"title", title}, {"desc", desc}};
}

// Kinds that forward accepts. Kinds outside the list, such as the "gift" cards and "remind", are
// refused there with a 400.
const QStringList kForwardable{"text", "voice", "video", "media", "sticker", "ustk"};

}  // namespace

// A null chat is answered here, so the handlers can take the chat by reference. With no further
// path a POST sends and any other method polls; "act" and "cb" exist for POST only and otherwise
// fall through to the 404.
Reply Service::convRoute(Req& r, Conv* c, const QStringList& rest) {
  if (!c) return Reply::error(404, QStringLiteral("Чат не найден"));
  const bool post = r.method == u"POST";
  if (rest.isEmpty()) return post ? send(r, *c) : poll(r, *c);
  if (rest.value(0) == u"act" && post) return act(r, *c);
  if (rest.value(0) == u"cb" && post) return callback(r, *c);
  return Reply::error(404, QStringLiteral("Нет такого метода"));
}

// Polling also changes state: it marks the chat read for the viewer before the answer is built,
// and at the end it notes in the session how far this client has been served. An "after" that is
// not a number converts to 0.
Reply Service::poll(Req& r, Conv& c) {
  const qint64 after = r.q("after").toLongLong();
  state_.markRead(c, r.viewer);
  QJsonObject o{{"items", state_.itemsAfter(c, after, r.viewer)},
                {"seq", c.seq},
                {"typing", QJsonArray::fromStringList(state_.typingNames(c, r.viewer))}};
  if (c.t == u'd') {
    // A direct chat keeps its two people in no fixed order, so the peer is whichever member is not
    // the viewer.
    const QString peerKey = c.members.value(0) == r.viewer ? c.members.value(1) : c.members.value(0);
    const Person* peer = state_.person(peerKey);
    const Person* me = state_.person(r.viewer);
    if (peer) {
      o.insert("peer", state_.peerRec(*peer, r.viewer));
      o.insert("peer_read", c.readUpTo.value(peerKey, 0));
      // The first-contact card shows until the user has written here once.
      const bool wrote = std::any_of(c.msgs.begin(), c.msgs.end(),
                                     [&](const Message& m) { return m.author == r.viewer; });
      if (!wrote) {
        int common = 0;
        for (const auto& [id, g] : state_.groups)
          if (g.members.contains(r.viewer) && g.members.contains(peerKey)) ++common;
        o.insert("intro", QJsonObject{{"official", peer->official},
                                      {"blocked", me && me->blocked.contains(peerKey)},
                                      {"reg", peer->reg},
                                      {"country", peer->country},
                                      {"groups", common}});
      }
    }
  } else if (c.t == u'p') {
    o.insert("info", state_.grpInfo(c, r.viewer));
  } else if (c.pin) {
    // A pin whose message cannot be found or has been deleted is left out of the answer. A message
    // without text, a sticker for example, gets a generic label so the pin bar is not blank.
    if (const Message* m = c.find(c.pin); m && !m->deleted) {
      const Person* a = state_.person(m->author);
      QString text = m->text;
      if (text.isEmpty()) text = QStringLiteral("Вложение");
      o.insert("pin", QJsonObject{{"id", m->id}, {"by", a ? a->display() : QString()}, {"text", text}});
    }
  }
  // sentReply relies on this value. It has to be the same seq that went into the answer, or a
  // later send would misjudge what the client has seen.
  if (r.session) r.session->cursor.insert(c.key(), c.seq);
  return Reply::json(o);
}

Reply Service::sentReply(Req& r, Conv& c, qint64 seqBefore, const Message& m) {
  QJsonObject o{{"ok", true}, {"msg", state_.msgRec(c, m, r.viewer)}};
  // The client moves its poll cursor up to the "seq" we send. That is safe only
  // when it had already seen everything before this message; otherwise leave
  // "seq" out so its next poll still fetches what it has missed.
  const QString key = c.key();
  // With seqBefore 41 and a cursor of 41, the answer carries the new seq, say 42, and the cursor
  // follows. With a cursor of 39 it carries none, and the next poll picks up 40 to 42. A session
  // that has not polled this chat counts as -1 and so gets no seq.
  if (r.session && r.session->cursor.value(key, -1) >= seqBefore) {
    o.insert("seq", c.seq);
    r.session->cursor.insert(key, c.seq);
  }
  return Reply::json(o);
}

// Checks blocks in both directions for direct chats, then validates by kind before posting, so a
// refused request leaves the chat unchanged. Only "text" and "sticker" can be sent this way; a
// request without a kind is treated as text.
Reply Service::send(Req& r, Conv& c) {
  if (c.t == u'd') {
    const QString peerKey = c.members.value(0) == r.viewer ? c.members.value(1) : c.members.value(0);
    const Person* me = state_.person(r.viewer);
    const Person* peer = state_.person(peerKey);
    if (me && me->blocked.contains(peerKey))
      return Reply::error(403, QStringLiteral("Ты заблокировал этого человека"));
    if (peer && peer->blocked.contains(r.viewer))
      return Reply::error(403, QStringLiteral("Пользователь ограничил круг тех, кто может ему писать"));
  }
  const QString kind = r.str("kind").isEmpty() ? QStringLiteral("text") : r.str("kind");
  qint64 reply = r.num("reply");
  // A reply to a message that is not in this chat is sent as an ordinary message instead of being
  // refused.
  if (reply && !c.find(reply)) reply = 0;
  // Must be read before post adds the message, since sentReply needs the sequence number as it
  // stood beforehand.
  const qint64 before = c.seq;
  if (kind == u"text") {
    const QString text = r.str("text").trimmed();
    if (text.isEmpty()) return Reply::error(400, QStringLiteral("Пустое сообщение"));
    // The length is in UTF-16 units, as QString counts, so an emoji outside the basic plane uses
    // up two of the 4096.
    if (text.size() > kMaxText)
      return Reply::error(400, QStringLiteral("Слишком длинное сообщение: не больше %1 знаков").arg(kMaxText));
    QJsonObject extra;
    if (const QJsonObject p = previewFor(text); !p.isEmpty()) extra.insert("preview", p);
    Message& m = state_.post(c, r.viewer, kind, text, extra, reply);
    const Message copy = m;
    // The answer is built before reactToSend runs. If the reaction adds messages, they are then
    // not covered by the seq in this answer, and the client still fetches them on its next poll.
    // The copy keeps the message usable even if the chat's storage changes meanwhile.
    Reply out = sentReply(r, c, before, copy);
    state_.reactToSend(c, copy, r.viewer);
    return out;
  }
  if (kind == u"sticker") {
    const QString name = r.str("sticker").trimmed();
    // Only the length of the name is checked, not whether such a sticker exists.
    if (name.isEmpty() || name.size() > 64) return Reply::error(400, QStringLiteral("Нет такого стикера"));
    Message& m = state_.post(c, r.viewer, kind, QString(), {{"sticker", name}}, reply);
    const Message copy = m;
    Reply out = sentReply(r, c, before, copy);
    state_.reactToSend(c, copy, r.viewer);
    return out;
  }
  return Reply::error(400, QStringLiteral("Такие сообщения отправлять нельзя"));
}

// Edits, deletes or toggles a reaction on one message. Each branch validates first, changes the
// message in place and then calls state_.touch, so a new action should keep that order.
Reply Service::act(Req& r, Conv& c) {
  const QString what = r.str("act");
  Message* m = c.find(r.num("id"));
  if (!m || m->deleted) return Reply::error(404, QStringLiteral("Сообщение не найдено"));
  const Person* me = state_.person(r.viewer);
  if (what == u"edit") {
    if (m->author != r.viewer) return Reply::error(403, QStringLiteral("Изменить можно только своё сообщение"));
    if (m->kind != u"text" && m->kind != u"media" && m->kind != u"remind")
      return Reply::error(400, QStringLiteral("Это сообщение нельзя изменить"));
    const QString text = r.str("text").trimmed();
    // For "media" the text is a caption, which may be cleared; the other editable kinds must keep
    // some text.
    if (text.isEmpty() && m->kind != u"media") return Reply::error(400, QStringLiteral("Текст не может быть пустым"));
    if (text.size() > kMaxText) return Reply::error(400, QStringLiteral("Слишком длинное сообщение"));
    m->text = text;
    m->edited = true;
    m->extra.remove("ents");  // the old ranges no longer fit the new text
    // Dropped before a new one is worked out, so that an edit which removes the link also removes
    // its preview. Only "text" messages get a fresh one.
    m->extra.remove("preview");
    if (const QJsonObject p = previewFor(text); !p.isEmpty() && m->kind == u"text") m->extra.insert("preview", p);
    state_.touch(c, *m);
    return Reply::json({{"ok", true}, {"msg", state_.msgRec(c, *m, r.viewer)}});
  }
  if (what == u"del") {
    const bool moderator = me && (me->mod || me->admin);
    // Besides the author, moderators and admins may delete in chats of type 'g' and the owner in
    // chats of type 'p'. In a direct chat nobody can delete the other person's message.
    const bool allowed = m->author == r.viewer || (c.t == u'g' && moderator) ||
                         (c.t == u'p' && c.owner == r.viewer);
    if (!allowed) return Reply::error(403, QStringLiteral("Удалить можно только своё сообщение"));
    m->deleted = true;
    // Clears the pin along with the message, so the chat does not keep pointing at something
    // deleted.
    if (c.pin == m->id) c.pin = 0;
    state_.touch(c, *m);
    return Reply::json({{"ok", true}});
  }
  if (what == u"react") {
    const QString key = r.str("r").trimmed();
    if (key.isEmpty() || key.size() > 32) return Reply::error(400, QStringLiteral("Нет такой реакции"));
    // Indexing creates an empty set for a new reaction. The first call adds the viewer, the second
    // removes them, and a set left empty is erased so that no reaction with zero people remains.
    // The reference is dead after that erase.
    auto& who = m->rx[key];
    if (who.contains(r.viewer)) who.remove(r.viewer);
    else who.insert(r.viewer);
    if (who.isEmpty()) m->rx.erase(key);
    state_.touch(c, *m);
    return Reply::json({{"ok", true}});
  }
  return Reply::error(400, QStringLiteral("Неизвестное действие"));
}

Reply Service::callback(Req& r, Conv& c) {
  const Message* m = c.find(r.num("id"));
  if (!m || m->deleted) return Reply::error(404, QStringLiteral("Сообщение не найдено"));
  const QJsonArray rows = m->extra.value("kb").toArray();
  // Qt returns an undefined value for an index outside the array, which turns into an empty array
  // or object. A wrong row or column therefore ends as an empty button and is refused below.
  const QJsonArray row = rows.at(int(r.num("r"))).toArray();
  const QJsonObject btn = row.at(int(r.num("c"))).toObject();
  if (r.num("r") < 0 || r.num("c") < 0 || btn.isEmpty())
    return Reply::error(400, QStringLiteral("Кнопка не найдена"));
  // A link button is answered with its address alone, and the bot is not called.
  if (const QString u = btn.value("u").toString(); !u.isEmpty())
    return Reply::json({{"ok", true}, {"url", u}});
  const Message copy = *m;
  const auto toast = state_.botCallback(c, copy, btn.value("d").toString(), r.viewer);
  return Reply::json({{"ok", true}, {"text", toast.value_or(QString())}, {"url", QString()}});
}

Reply Service::pin(Req& r) {
  const Person* me = state_.person(r.viewer);
  if (!me || !(me->mod || me->admin))
    return Reply::error(403, QStringLiteral("Закреплять сообщения могут только модераторы"));
  const qint64 id = r.num("id");
  // An id of 0 removes the pin. Neither path calls touch, because poll reads the pin afresh for
  // each answer.
  if (id == 0) {
    state_.general.pin = 0;
    return Reply::json({{"ok", true}});
  }
  const Message* m = state_.general.find(id);
  if (!m || m->deleted) return Reply::error(404, QStringLiteral("Сообщение не найдено"));
  state_.general.pin = id;
  return Reply::json({{"ok", true}});
}

Reply Service::typing(Req& r) {
  const QString t = r.str("t");
  const QString id = t == u"d" ? r.str("pub") : r.str("id");
  // An unknown chat is ignored and still answered with ok, as a lost typing mark does no harm.
  if (Conv* c = state_.resolve(r.viewer, t, id, false)) state_.setTyping(*c, r.viewer, true);
  return Reply::json({{"ok", true}});
}

Reply Service::forward(Req& r) {
  Conv* from = state_.resolve(r.viewer, r.str("st"), r.str("sid"), false);
  if (!from) return Reply::error(404, QStringLiteral("Исходный чат не найден"));
  const Message* src = from->find(r.num("mid"));
  if (!src || src->deleted) return Reply::error(404, QStringLiteral("Сообщение не найдено"));
  if (!kForwardable.contains(src->kind)) return Reply::error(400, QStringLiteral("Это сообщение нельзя переслать"));
  const QString dt = r.str("dt");
  if (dt == u"d" && !state_.person(r.str("did"))) return Reply::error(404, QStringLiteral("Пользователь не найден"));
  Conv* to = state_.resolve(r.viewer, dt, r.str("did"), true);
  if (!to) return Reply::error(404, QStringLiteral("Чат не найден"));
  if (to->t == u'd') {
    const QString peerKey = to->members.value(0) == r.viewer ? to->members.value(1) : to->members.value(0);
    const Person* peer = state_.person(peerKey);
    if (peer && peer->blocked.contains(r.viewer))
      return Reply::error(403, QStringLiteral("Пользователь ограничил круг тех, кто может ему писать"));
  }
  QJsonObject extra = src->extra;
  extra.remove("kb");
  extra.remove("rk");
  // An existing "fwd" is kept, so a message passed from A to B to C still names A. The button data
  // under "kb" was taken off just before, so a forwarded copy has no keyboard to press.
  if (!extra.contains("fwd")) {
    const Person* a = state_.person(src->author);
    extra.insert("fwd", QJsonObject{{"by", a ? a->display() : QStringLiteral("Kelvo")}});
  }
  const Message copy = state_.post(*to, r.viewer, src->kind, src->text, extra);
  state_.reactToSend(*to, copy, r.viewer);
  return Reply::json({{"ok", true}, {"id", copy.id}});
}

Reply Service::played(Req& r) {
  const QString t = r.str("t");
  Conv* c = state_.resolve(r.viewer, t, r.str("id"), false);
  if (!c) return Reply::error(404, QStringLiteral("Чат не найден"));
  Message* m = c->find(r.num("mid"));
  if (!m || m->deleted) return Reply::error(404, QStringLiteral("Сообщение не найдено"));
  // Touches the message only the first time, so repeated reports from the same listener cause no
  // further change.
  if (!m->playedBy.contains(r.viewer)) {
    m->playedBy.insert(r.viewer);
    state_.touch(*c, *m);
  }
  return Reply::json({{"ok", true}});
}

Reply Service::people(Req& r) {
  const QString q = r.q("q").trimmed();
  qint64 lim = r.q("lim").toLongLong();
  // Zero, negative and unreadable limits become 100, which is also the ceiling; 20 stays 20 and
  // 500 becomes 100.
  if (lim <= 0) lim = 100;
  lim = qMin<qint64>(lim, 100);
  QJsonArray items;
  for (const QString& k : state_.order) {
    if (k == r.viewer) continue;
    const Person* p = state_.person(k);
    if (!p) continue;
    if (!q.isEmpty()) {
      QString needle = q;
      // One leading @ is dropped so a typed handle matches. A lone @ leaves an empty needle, which
      // every name contains, so it lists everyone just as an empty query does.
      if (needle.startsWith(u'@')) needle.remove(0, 1);
      const bool hit = p->name.contains(needle, Qt::CaseInsensitive) ||
                       p->nick.contains(needle, Qt::CaseInsensitive) ||
                       p->handle.contains(needle, Qt::CaseInsensitive);
      if (!hit) continue;
    }
    items.append(state_.personRec(*p, r.viewer));
    if (items.size() >= lim) break;
  }
  return Reply::json({{"items", items}});
}

}  // namespace standin
