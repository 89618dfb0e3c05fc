// Channels as far as the chat list sees them: the channels the demo account
// reads (GET /api/mod/ch), the channel search (GET /api/mod/ch/search?q=)
// and channel pictures (GET /api/mod/ch/<id>/ava?v=). The channel screens
// add their own paths when they arrive.
#include <QJsonArray>

#include "Pictures.h"
#include "Service.h"

namespace standin {

namespace {

constexpr qint64 kMin = 60, kHour = 60 * kMin;

// Public channels the demo account does not read: only the search finds them.
const QList<QJsonObject>& catalogue() {
  static const QList<QJsonObject> list = {
      QJsonObject{{"id", "chCook06"}, {"name", "Готовим дома"}, {"handle", "gotovim"}, {"subs", 1200}, {"ava", "1"}},
      QJsonObject{{"id", "chSpace07"}, {"name", "Космос сегодня"}, {"handle", "kosmos_today"}, {"subs", 25400},
                  {"ava", "3"}},
      QJsonObject{{"id", "chCity08"}, {"name", "Петербург сегодня"}, {"handle", "spb_today"}, {"subs", 1},
                  {"ava", ""}},
      QJsonObject{{"id", "chIvan09"}, {"name", "Иван-чай и травы"}, {"handle", "ivan_tea"}, {"subs", 870},
                  {"ava", "1"}},
  };
  return list;
}

const QJsonObject* channelById(const State& s, const QString& id) {
  for (const auto& c : s.channels)
    if (c.value("id").toString() == id) return &c;
  for (const auto& c : catalogue())
    if (c.value("id").toString() == id) return &c;
  return nullptr;
}

}  // namespace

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
  for (const auto& c : more)
    if (!channelById(s, c.value("id").toString())) s.channels.append(c);
}

Reply Service::channels(Req& r, const QStringList& rest) {
  if (rest.isEmpty()) {
    QJsonArray items;
    for (const auto& c : state_.channels) items.append(c);
    return Reply::json({{"items", items}});
  }
  if (rest.value(0) == u"search" && rest.size() == 1) {
    QString q = r.q("q").trimmed();
    if (q.startsWith(u'@')) q.remove(0, 1);
    QJsonArray items;
    auto consider = [&](const QJsonObject& c) {
      if (c.value("name").toString().contains(q, Qt::CaseInsensitive) ||
          c.value("handle").toString().contains(q, Qt::CaseInsensitive))
        items.append(QJsonObject{{"id", c.value("id")}, {"name", c.value("name")}, {"handle", c.value("handle")},
                                 {"subs", c.value("subs")}, {"ava", c.value("ava")}});
    };
    if (!q.isEmpty()) {
      for (const auto& c : state_.channels) consider(c);
      for (const auto& c : catalogue()) consider(c);
    }
    return Reply::json({{"items", items}});
  }
  if (rest.size() == 2 && rest.value(1) == u"ava") {
    const QJsonObject* c = channelById(state_, rest.value(0));
    if (c && !c->value("ava").toString().isEmpty()) {
      // The picture changes with its version, as an uploaded one would.
      const QString key = c->value("id").toString() + u'/' + c->value("ava").toString();
      return Reply::data(pictures::avatar(c->value("name").toString(), key), "image/png");
    }
    return Reply::error(404, QStringLiteral("У канала нет картинки"));
  }
  return Reply::error(404, QStringLiteral("Каналы в демо пока только в списке чатов"));
}

}  // namespace standin
