// Search in one conversation (GET /api/mod/msearch?t=&id=&q=) and forwarding
// a message into a channel the user may post in (POST /api/mod/ch/<id>/fwd).
#include <QJsonArray>

#include "Service.h"

namespace standin {

namespace {

constexpr int kMaxHits = 50;
const QStringList kForwardable{"text", "voice", "video", "media", "sticker", "ustk"};

}  // namespace

Reply Service::msearch(Req& r) {
  Conv* c = state_.resolve(r.viewer, r.q("t"), r.q("id"), false);
  if (!c) return Reply::error(404, QStringLiteral("Чат не найден"));
  const QString q = r.q("q").trimmed();
  if (q.size() < 2) return Reply::json({{"items", QJsonArray()}});
  QJsonArray items;
  // Newest first, as a search list reads.
  for (auto it = c->msgs.rbegin(); it != c->msgs.rend() && items.size() < kMaxHits; ++it) {
    const Message& m = *it;
    if (m.deleted || m.kind == u"system" || !m.text.contains(q, Qt::CaseInsensitive)) continue;
    const Person* a = state_.person(m.author);
    items.append(QJsonObject{{"id", m.id}, {"by", a ? a->display() : QString()}, {"ts", m.ts}, {"text", m.text}});
  }
  return Reply::json({{"items", items}});
}

Reply Service::channelForward(Req& r, const QString& id) {
  QJsonObject* ch = nullptr;
  for (auto& c : state_.channels)
    if (c.value("id").toString() == id) ch = &c;
  if (!ch) return Reply::error(404, QStringLiteral("Канал не найден"));
  const QJsonValue can = ch->value("can");
  if (!(can.toBool() || can.toString() == u"1" || can.toString() == u"true" || can.toInt() != 0))
    return Reply::error(403, QStringLiteral("Публиковать в этом канале нельзя"));
  Conv* from = state_.resolve(r.viewer, r.str("st"), r.str("sid"), false);
  if (!from) return Reply::error(404, QStringLiteral("Исходный чат не найден"));
  const Message* src = from->find(r.num("mid"));
  if (!src || src->deleted) return Reply::error(404, QStringLiteral("Сообщение не найдено"));
  if (!kForwardable.contains(src->kind)) return Reply::error(400, QStringLiteral("Это сообщение нельзя переслать"));
  // Channels exist here only as far as the chat list shows them: the post
  // becomes the channel's last line.
  ch->insert("last", src->text.isEmpty() ? QStringLiteral("Вложение") : src->text);
  ch->insert("ts", state_.nowS());
  return Reply::json({{"ok", true}});
}

}  // namespace standin
