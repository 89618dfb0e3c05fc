// The demo world's channels: ones the demo account owns (a free one and a
// paid one with income), one it helps to run, ones it reads, and public ones
// it does not read; posts with every kind of attachment, paid posts, and a
// long history that takes several pages.
#include "State.h"

namespace standin {

namespace {

// Spans in seconds, to match the `now` they are subtracted from.
constexpr qint64 kMin = 60, kHour = 60 * kMin, kDay = 24 * kHour;

// Registers the attachment through seedAtt() and builds the record a post carries under the id it
// gave. The duration goes to seedAtt() alone and is not in the record; "pr" is left out unless
// asked for.
QJsonObject att(State& s, const QString& t, int w, int h, int dur = 0, bool pr = false) {
  const QString id = s.seedAtt(t, w, h, dur);
  QJsonObject a{{"id", id}, {"t", t}, {"w", w}, {"h", h}, {"th", true}};
  if (pr) a.insert("pr", 1);
  return a;
}

// Appends a post under the channel's next id. Nothing is sorted here, and ChData::posts is kept
// oldest first, so callers must add posts in rising order of `ts`.
ChPost& add(ChData& c, qint64 ts, const QString& text, QJsonArray atts = {}, qint64 price = 0,
            const QString& teaser = {}) {
  ChPost p;
  p.id = c.nextPost++;
  p.ts = ts;
  p.text = text;
  p.atts = std::move(atts);
  p.price = price;
  p.teaser = teaser;
  // A made-up view count that depends on the id alone, so it is the same on every start and lies
  // between 40 and 939: post 1 gets 40 + 37 = 77, post 25 gets 40 + 925 % 900 = 65.
  p.vw = int(40 + (p.id * 37) % 900);
  c.posts.append(p);
  // The stored post, not the local copy, so that a caller can add reactions or buyers to it. The
  // next add() to the same channel may move the list's items, so the reference must be used before
  // that.
  return c.posts.last();
}

}  // namespace

// Tries the text as a channel id first, exactly as given, and only then as a handle, without
// regard to case and with one leading "@" dropped. Null when neither fits.
ChData* State::chan(const QString& idOrHandle) {
  if (idOrHandle.isEmpty()) return nullptr;
  auto it = chans.find(idOrHandle);
  // A deleted channel found by its id ends the search at once; the text is not tried as a handle
  // after that.
  if (it != chans.end()) return it->second.deleted ? nullptr : &it->second;
  QString h = idOrHandle;
  if (h.startsWith(u'@')) h.remove(0, 1);
  for (auto& [id, c] : chans)
    if (!c.deleted && c.handle.compare(h, Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

// Fills s.chans from the rows of s.channels and from rows written out below, so mePub and the
// starting rows must be there already. It is meant for a fresh world: a second run would find the
// same channels and append their posts once more.
void seedChannelPosts(State& s) {
  // Read once, so that all offsets below count from the same moment and the order of posts holds.
  const qint64 now = s.nowS();
  const QString ME = s.mePub;
  // Makes the channel, or finds it, under the row's id and copies what the row tells. Keys the row
  // lacks come out as empty, false or 0. The row's "subs" goes to extraSubs, apart from the people
  // in `readers`.
  auto base = [&](const QJsonObject& o) -> ChData& {
    ChData& c = s.chans[o.value("id").toString()];
    c.id = o.value("id").toString();
    c.name = o.value("name").toString();
    c.handle = o.value("handle").toString();
    c.about = o.value("about").toString();
    c.ava = o.value("ava").toString();
    c.ver = o.value("ver").toBool();
    c.extraSubs = o.value("subs").toInteger();
    return c;
  };
  // An id that is not listed gives an empty object, from which base() would make a channel with an
  // empty id; the ids asked for below must therefore be among the starting rows.
  auto listed = [&](const QString& id) -> QJsonObject {
    for (const auto& o : s.channels)
      if (o.value("id").toString() == id) return o;
    return {};
  };

  // Read and verified: a long history, paid posts, every attachment kind.
  {
    ChData& c = base(listed("chNews01"));
    c.owner = QStringLiteral("kelvoTeam");
    c.ownerName = QStringLiteral("Команда Kelvo");
    c.readers << ME;
    c.pay = true;
    c.cov = {"#2A62D8", "#68A9FF"};
    c.stories = 2;
    const QStringList lines = {
        QStringLiteral("Обновление 2.%1: быстрее лента и новые реакции"),
        QStringLiteral("Конкурс недели №%1: покажите свой лучший кадр"),
        QStringLiteral("Советы: как закрепить чат (%1)"),
        QStringLiteral("Неделя %1: что нового в подарках"),
    };
    // One post every six hours: the first is 130 * 6 hours (32.5 days) old, the last 6 hours. That
    // leaves the hand-written posts after the loop, from 5 hours ago on, as the newer ones.
    for (int i = 0; i < 130; ++i) {
      const qint64 ts = now - (130 - i) * 6 * kHour;
      QJsonArray atts;
      // Photos fall on every ninth post and videos on every seventeenth. Only the first post gets
      // both, since the next common multiple, 153, is past the end.
      if (i % 9 == 0) atts.append(att(s, "photo", 1280, 853));
      if (i % 17 == 0) atts.append(att(s, "video", 640, 360, 12));
      // The four texts take turns, and the number put into them equals the post's id, as ids start
      // from 1 too: post 2 is the contest text with number 2.
      add(c, ts, lines[i % lines.size()].arg(i + 1), atts);
    }
    add(c, now - 5 * kHour,
        QStringLiteral("Подробности обновления — на сайте https://kelvo.example/news, вопросы пишите на "
                       "mailto:help@kelvo.example"));
    add(c, now - 3 * kHour, QStringLiteral("Фотографии с нашей встречи в Москве"),
        QJsonArray{att(s, "photo", 1280, 960), att(s, "photo", 960, 1280), att(s, "photo", 1200, 1200)});
    // Priced at 25 with no buyers, so the demo account reads the channel but has not bought this
    // post.
    add(c, now - 2 * kHour, QStringLiteral("Полный разбор новых подарков: цены, редкость и секреты"),
        QJsonArray{att(s, "photo", 1280, 720)}, 25, QStringLiteral("Что скрывают новогодние подарки?"));
    // A post without text, and the only one with an attachment marked "pr".
    add(c, now - 80 * kMin, QString(), QJsonArray{att(s, "video", 720, 1280, 20), att(s, "video", 640, 360, 8, true)});
    ChPost& last = add(c, now - 35 * kMin, QStringLiteral("Новогодние подарки уже в магазине 🎄"),
                       QJsonArray{att(s, "photo", 1080, 1350)});
    // The demo account is among those who chose "heart" but not "fire", which gives one reaction
    // of its own and one of somebody else's.
    last.rx["heart"] = {ME, "aN8xK2pQr5Lm"};
    last.rx["fire"] = {"mK4tR7vB2nHs"};
  }
  // Run together with its owner.
  {
    ChData& c = base(listed("chSpbPh02"));
    c.owner = QStringLiteral("aN8xK2pQr5Lm");
    c.ownerName = QStringLiteral("Анна Кузнецова");
    c.readers << ME;
    // Being in `admins` while `owner` is another person is what makes this a channel the demo
    // account only helps to run.
    c.admins << ME;
    c.cov = {"#FF8FB1", "#8E5AF7"};
    add(c, now - 2 * kDay, QStringLiteral("Разводные мосты этой ночью"), QJsonArray{att(s, "photo", 1280, 853)});
    add(c, now - 5 * kHour, QStringLiteral("Утренний туман над Невой"),
        QJsonArray{att(s, "photo", 1280, 853), att(s, "photo", 853, 1280)});
  }
  // Owned and free.
  {
    // Gets no posts here, so it also serves as the owned channel with an empty feed.
    ChData& c = base(listed("chTrips03"));
    c.owner = ME;
    c.ownerName = QStringLiteral("Алексей Смирнов");
    c.readers << ME;
  }
  // Owned and paid, with income.
  {
    // This channel is not taken from the starting rows, so its row is written here and added to
    // the list as well. "ts" and "last" repeat the time and text of the newest post added below;
    // change them together.
    QJsonObject item{{"id", "chCoffee10"}, {"name", "Кофейные заметки"}, {"handle", "coffee_notes"},
                     {"ava", "2"}, {"ver", false}, {"subs", 412}, {"unread", 0}, {"ts", now - 20 * kHour},
                     {"last", "Как я обжариваю зерно дома"}, {"about", "Рецепты, обжарка и кофейни"},
                     {"can", true}};
    s.channels.append(item);
    ChData& c = base(item);
    c.owner = ME;
    c.ownerName = QStringLiteral("Алексей Смирнов");
    c.readers << ME;
    c.pay = true;
    c.bal = 1240;
    c.earned = 5630;
    // The price limit and the fee differ from the defaults of ChData (5000 and 5), so a screen
    // showing fixed numbers would stand out.
    c.pmax = 3000;
    c.fee = 7;
    c.stories = 1;
    add(c, now - 3 * kDay, QStringLiteral("Первый выпуск: воронка или аэропресс?"));
    ChPost& paid = add(c, now - 2 * kDay, QStringLiteral("Мой профиль обжарки для эфиопии: температура по минутам"),
                       QJsonArray{att(s, "photo", 1280, 960)}, 150, QStringLiteral("Секретный профиль обжарки"));
    // Filled in before the next add(), which may move the post that `paid` refers to.
    paid.buyers << "aN8xK2pQr5Lm" << "mK4tR7vB2nHs";
    add(c, now - 20 * kHour, QStringLiteral("Как я обжариваю зерно дома"), QJsonArray{att(s, "photo", 1280, 853)});
  }
  // Read, without anything special.
  for (const char* id : {"chTips04", "chMusic05"}) {
    ChData& c = base(listed(QString::fromLatin1(id)));
    c.owner = QStringLiteral("kelvoTeam");
    c.ownerName = QStringLiteral("Команда Kelvo");
    c.readers << ME;
    // Only the music channel gets posts, twelve of them 50 minutes apart, from 10 hours ago to 50
    // minutes ago; the other one stays empty.
    if (c.id == u"chMusic05")
      for (int i = 0; i < 12; ++i)
        add(c, now - (12 - i) * 50 * kMin, QStringLiteral("Трек дня №%1").arg(i + 1));
  }
  // Public, not read by the demo account.
  const QList<QJsonObject> others = {
      QJsonObject{{"id", "chCook06"}, {"name", "Готовим дома"}, {"handle", "gotovim"}, {"subs", 1200}, {"ava", "1"}},
      QJsonObject{{"id", "chSpace07"}, {"name", "Космос сегодня"}, {"handle", "kosmos_today"}, {"subs", 25400},
                  {"ava", "3"}, {"ver", true}},
      QJsonObject{{"id", "chCity08"}, {"name", "Петербург сегодня"}, {"handle", "spb_today"}, {"subs", 1},
                  {"ava", ""}},
      QJsonObject{{"id", "chIvan09"}, {"name", "Иван-чай и травы"}, {"handle", "ivan_tea"}, {"subs", 870},
                  {"ava", "1"}},
  };
  // These rows are not added to s.channels and the demo account is not put among the readers, so
  // the channels exist in s.chans alone.
  for (const auto& o : others) {
    ChData& c = base(o);
    c.owner = QStringLiteral("aN8xK2pQr5Lm");
    c.ownerName = QStringLiteral("Анна Кузнецова");
    c.pay = c.id == u"chSpace07";
    add(c, now - 2 * kDay, QStringLiteral("Добро пожаловать в «%1»!").arg(c.name));
    add(c, now - 6 * kHour, QStringLiteral("Свежий пост канала «%1»").arg(c.name),
        QJsonArray{att(s, "photo", 1280, 853)});
    // Follows the posts of 2 days and 6 hours ago, so the list stays oldest first.
    if (c.pay)
      add(c, now - kHour, QStringLiteral("Снимки кометы в полном разрешении"),
          QJsonArray{att(s, "photo", 1280, 960), att(s, "photo", 1280, 960)}, 40,
          QStringLiteral("Комета над Алтаем"));
  }
}

}  // namespace standin
