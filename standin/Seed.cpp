// The demo world: the signed-in account, the people around it, their direct
// chats, groups and the general chat, written so every kind of message the
// client draws appears at least once.
#include <QFile>

#include "State.h"

namespace standin {

namespace {

// Seconds, the unit of `base` and of the `ago` arguments. They are qint64, so a product such as
// 1500 * kDay, 129,600,000, is worked out in 64 bits before it is taken off a timestamp.
constexpr qint64 kMin = 60, kHour = 3600, kDay = 86400;

// Writes demo content into a State, dated from one fixed moment. `base` is read once by the
// caller, so the gaps between messages are exact however long seeding takes. The State is held by
// reference and must outlive the helper. Methods that post return a reference to the new message,
// so a caller can adjust it at once; where a later reply needs the message, its id is copied out
// first.
struct Seeder {
  State& s;
  qint64 base;

  Person& add(const char* pub, const char* name, const char* handle) {
    Person p;
    // The key and handle are plain ASCII and can be read as Latin-1. Names hold Cyrillic, which
    // read that way would turn into two wrong characters per letter, so they go through UTF-8.
    p.pub = QString::fromLatin1(pub);
    p.name = QString::fromUtf8(name);
    p.handle = QString::fromLatin1(handle);
    // Both dates start at 400 days before `base`. Callers overwrite them for older or newer
    // accounts.
    p.since = base - 400 * kDay;
    p.reg = p.since;
    // `order` records the sequence in which people were added, and State::ambient walks it to find
    // its talkers. Adding the same key again would replace the person but leave a second entry
    // here, so a key is added once.
    s.order << p.pub;
    // seed keeps the returned references while it adds further people and reads them at the end,
    // so the container must not move its elements when it grows.
    return s.people.insert_or_assign(p.pub, p).first->second;
  }

  // Posts through State::post, then replaces the time with base - ago. With an `ago` of 2 * kHour
  // the message is dated 7,200 seconds before the seeding. Nothing here sorts by time afterwards,
  // so the order of the calls matters as well as the value of `ago`. `extra` is moved into the
  // post; a `reply` of 0 means the message answers nothing.
  Message& say(Conv& c, const QString& who, qint64 ago, const QString& text, QJsonObject extra = {},
               qint64 reply = 0, const QString& kind = QStringLiteral("text")) {
    Message& m = s.post(c, who, kind, text, std::move(extra), reply);
    m.ts = base - ago;
    return m;
  }
  // A system line is an ordinary post with an empty author and the kind "system", so code that
  // looks up a message's author must cope with an empty key.
  Message& sys(Conv& c, qint64 ago, const QString& text) {
    return say(c, QString(), ago, text, {}, 0, QStringLiteral("system"));
  }
  // Serves photos and videos alike: `t` names the attachment type and the message kind is "media"
  // for both. The size, type and length go to seedAtt and again into the message's own record, so
  // both are filled from the same arguments here. `dur` stays 0 for a still, and `th` set to false
  // gives an attachment without a thumbnail.
  Message& photo(Conv& c, const QString& who, qint64 ago, int w, int h, const QString& cap,
                 const QString& t = QStringLiteral("photo"), int dur = 0, bool th = true) {
    const QString id = s.seedAtt(t, w, h, dur);
    return say(c, who, ago, cap,
               {{"att", QJsonObject{{"id", id}, {"t", t}, {"w", w}, {"h", h}, {"th", th}, {"dur", dur}}}}, 0,
               QStringLiteral("media"));
  }
  // The upload is stored under a new id and the message carries only that id with the length and
  // `pk`. Both sides get the same `dur` and `pk`, since the message record is not derived from the
  // upload.
  Message& voice(Conv& c, const QString& who, qint64 ago, int dur, const QString& pk) {
    const QString id = s.newId("v");
    Upload u;
    u.gen = id;
    u.dur = dur;
    u.pk = pk;
    // Real AAC notes made by scripts/gen-media; other lengths are made up
    // as WAV when asked for.
    static const QHash<int, QString> kNotes{{9, "a"}, {6, "b"}, {14, "c"}, {5, "d"}};
    // Only four lengths have a recording: 9 seconds loads voice-a.m4a, 14 loads voice-c.m4a. With
    // another length, or when the resource does not open, `data` stays empty and the upload keeps
    // just `gen`, `dur` and `pk` to be made up from.
    if (kNotes.contains(dur)) {
      QFile f(QStringLiteral(":/standin-media/voice-%1.m4a").arg(kNotes.value(dur)));
      if (f.open(QIODevice::ReadOnly)) {
        u.data = f.readAll();
        u.mime = "audio/mp4";
      }
    }
    s.voices.insert(id, u);
    return say(c, who, ago, QString(), {{"voice", QJsonObject{{"id", id}, {"dur", dur}, {"pk", pk}}}}, 0,
               QStringLiteral("voice"));
  }
  // Stores no video bytes, only the id as `gen` and the length. The message nevertheless announces
  // a poster, so whatever serves this id has to supply both the clip and its still.
  Message& circle(Conv& c, const QString& who, qint64 ago, int dur) {
    const QString id = s.newId("c");
    Upload u;
    u.gen = id;
    u.dur = dur;
    s.videos.insert(id, u);
    return say(c, who, ago, QString(), {{"video", QJsonObject{{"id", id}, {"dur", dur}, {"poster", true}}}}, 0,
               QStringLiteral("video"));
  }
  // The reaction's entry is created on first use, and later calls with the same key add people to
  // it. A message can therefore gather several reactions through several calls, as Anna's photo
  // does with "heart" and "fire".
  void react(Message& m, const char* key, const QStringList& who) {
    for (const auto& k : who) m.rx[QString::fromLatin1(key)].insert(k);
  }
  // Marks everything up to `m` read by `who`.
  void readTo(Conv& c, const QString& who, const Message& m) { c.readUpTo.insert(who, m.id); }
};

// Writes all five keys even when a value was not given, so readers find an empty string or false
// instead of a missing key. The arguments come in a different order from the keys: fx("#7CFFB2",
// "bolt") sets `c` and `ic` and leaves `c2` and `st` empty.
QJsonObject fx(const char* c, const char* ic = "", bool glow = false, const char* c2 = "", const char* st = "") {
  return {{"c", c}, {"c2", c2}, {"st", st}, {"glow", glow}, {"ic", ic}};
}

// `short` may stay empty, as for the service team, which passes only the long label and
// `verified`. The key is still written.
QJsonObject role(const char* t, const QString& label, const QString& shortLabel = {}, bool verified = false) {
  return {{"t", t}, {"label", label}, {"short", shortLabel}, {"verified", verified}};
}

// Collects the marked ranges of one text. Empty objects are left out, so a range that produced
// nothing does not become a blank entry in the message.
QJsonArray ents(std::initializer_list<QJsonObject> list) {
  QJsonArray a;
  for (const auto& e : list)
    if (!e.isEmpty()) a.append(e);
  return a;
}

}  // namespace

// Fills a State in dependency order: the signed-in account and the other people first, then direct
// chats, groups, channels and the general chat, which refer to people by key. Keys, channel ids
// and gift records are repeated by hand in several places, so a change to one has to be carried to
// the others. It assumes a fresh State.
void seed(State& s) {
  Seeder z{s, s.nowS()};
  // The same instant as the messages use, so a last-seen time and a message age can be compared
  // directly.
  const qint64 now = z.base;

  // --- the account the demo signs in as ---
  Person& me = z.add("k3VtQ9wLmA7d", "Дмитрий Волков", "dima_volkov");
  me.ava = QStringLiteral("1");
  me.about = QStringLiteral("Люблю походы, кофе и хорошие книги");
  me.city = QStringLiteral("Москва");
  me.online = true;
  me.balance = 12450;
  me.lvl = 7;
  me.rating = 1840;
  me.mod = true;
  me.since = now - 730 * kDay;
  me.features = {{"vfeed", true}};
  // The end date is counted from the seeding, 21 days ahead, so it still lies in the future
  // whenever the demo is started.
  me.velto = {{"on", true}, {"until", now + 21 * kDay}};
  me.fx = fx("#6CB0FF", "", false);
  // ambient and seedLongChat read mePub to know whose world this is, so it has to be set before
  // either of them runs.
  s.mePub = me.pub;
  const QString ME = me.pub;

  // --- people ---
  Person& anna = z.add("aN8xK2pQr5Lm", "Анна Кузнецова", "anya_kuz");
  anna.online = true; anna.ava = "1"; anna.city = QStringLiteral("Санкт-Петербург");
  anna.about = QStringLiteral("Фотографирую Петербург 📷"); anna.lvl = 12; anna.rating = 3120; anna.marks = 5;
  anna.fx = fx("#FF8FB1", "heart", true);
  // Must equal the id of a record in s.channels further down, here the Petersburg photo channel,
  // which names Anna in its description.
  anna.channel = QStringLiteral("chSpbPh02");
  anna.worn = {{"gid", "heart"}, {"name", "Сердце"},
               {"u", QJsonObject{{"n", 214}, {"model", QJsonObject{{"name", "Закат"}, {"f", "hue-rotate(-25deg) saturate(1.3)"}}},
                                 {"bd", QJsonObject{{"id", "rosewater"}, {"name", "Розовая вода"}, {"c1", "#e0708f"}, {"c2", "#3a0f24"}}},
                                 {"sym", QJsonObject{{"id", "heart"}, {"name", "Сердце"}}}}}};
  anna.replies = {QStringLiteral("Ой, здорово! 😊"), QStringLiteral("Давай в субботу созвонимся?"),
                  QStringLiteral("Сейчас скину фотки"), QStringLiteral("Ахах, ты как всегда 😄")};

  Person& misha = z.add("mK4tR7vB2nHs", "Михаил Орлов", "misha_orlov");
  // An exact last-seen time, 25 minutes back. Natasha and Lev get one too, while others below get
  // a word in `seenf` instead.
  misha.seen = now - 25 * kMin; misha.ava = "1"; misha.city = QStringLiteral("Москва"); misha.lvl = 5; misha.marks = 2;
  misha.replies = {QStringLiteral("Принял, займусь"), QStringLiteral("Ок, вечером отпишусь"),
                   QStringLiteral("Да, всё в силе 👍")};

  Person& katya = z.add("kT9wE3yU6iOp", "Екатерина Белова", "katya_belova");
  // A coarse presence word in place of a time. The people here cover "recently", "week", "month"
  // and "long" between them, so a screen that words presence can be tried with each.
  katya.seenf = QStringLiteral("week"); katya.ava = "1"; katya.city = QStringLiteral("Калининград");
  katya.vac = {{"date", "28 декабря"}, {"by", "по срочному — @misha_orlov"}}; katya.lvl = 4;

  Person& sergey = z.add("sG2hJ5kL8zXc", "Сергей Павлов", "serg_pavlov");
  sergey.seenf = QStringLiteral("recently"); sergey.lvl = 3; sergey.marks = 4;
  sergey.replies = {QStringLiteral("Здорово!"), QStringLiteral("Го в зал завтра?"), QStringLiteral("👍")};

  Person& olga = z.add("oL7vB1nM4qWe", "Ольга Соколова", "olga_sokol");
  olga.online = true; olga.ava = "1"; olga.lvl = 9; olga.rating = 2210;
  olga.role = role("mod", QStringLiteral("модератор"), QStringLiteral("мод"));
  olga.fx = fx("#B388FF", "shield");
  olga.modRating = 86; olga.city = QStringLiteral("Казань"); olga.since = now - 400 * kDay;
  // The shift began 2 hours 15 minutes before the seeding, so the demo shows a shift already in
  // progress.
  olga.shift = true; olga.shiftSince = now - 2 * kHour - 15 * kMin;
  olga.replies = {QStringLiteral("Привет-привет!"), QStringLiteral("Слушай, отличная идея"),
                  QStringLiteral("Сейчас занята, отвечу чуть позже 🙏")};

  Person& ivan = z.add("iV3rT6yU9pAs", "Иван Петров", "ivan_petrov");
  ivan.seenf = QStringLiteral("month"); ivan.lvl = 2;

  Person& natasha = z.add("nT5dF8gH1jKl", "Наталья Морозова", "nataly_moroz");
  natasha.seen = now - 2 * kHour - 10 * kMin; natasha.ava = "1"; natasha.lvl = 6;
  natasha.replies = {QStringLiteral("Хорошо, жду"), QStringLiteral("Спасибо!")};

  Person& artem = z.add("aR6tY9uI2oPz", "Артём Лебедев", "artem_leb");
  artem.seenf = QStringLiteral("recently"); artem.ava = "1"; artem.lvl = 8; artem.fx = fx("#7CFFB2", "bolt");
  // Refers to the hiking channel in s.channels by its id, in the same way as Anna's.
  artem.channel = QStringLiteral("chTrips03");

  Person& polina = z.add("pL1kJ4hG7fDs", "Полина Егорова", "polina_eg");
  polina.online = true; polina.ava = "1"; polina.lvl = 11; polina.rating = 2950;
  // The one person given all five values, so this is the case that exercises the second colour and
  // the "grad" style.
  polina.fx = fx("#FFD36B", "star", true, "#FF7A59", "grad");
  polina.replies = {QStringLiteral("Ура! 🎉"), QStringLiteral("Ты лучший!"), QStringLiteral("Обнимаю 🤗")};

  Person& grisha = z.add("gR8fD5sA2qWx", "Григорий Васильев", "grisha_vas");
  grisha.seenf = QStringLiteral("long"); grisha.lvl = 1;

  Person& bot = z.add("bW4eR7tY0uIo", "Погодный бот", "pogoda_bot");
  bot.bot = true; bot.online = true; bot.ava = "1";
  bot.role = role("bot", QStringLiteral("бот"), QStringLiteral("бот"));
  // A bot's owner is a display name held as text, not a key. Groups below do the opposite and
  // store the owner's key.
  bot.owner = QStringLiteral("Артём Лебедев");
  bot.about = QStringLiteral("Погода в твоём городе по кнопке");
  bot.cmds = QJsonArray{QJsonObject{{"c", "start"}, {"d", "Начать"}},
                        QJsonObject{{"c", "pogoda"}, {"d", "Погода сейчас"}},
                        QJsonObject{{"c", "help"}, {"d", "Справка"}}};

  // Bots the user can add to a group: one with everything a bot's profile
  // shows, one with nothing but a name.
  Person& remind = z.add("rM7nD2kP5sTq", "Напоминалка", "napomni_bot");
  remind.bot = true; remind.ava = "1"; remind.since = now - 90 * kDay;
  remind.role = role("bot", QStringLiteral("бот"), QStringLiteral("бот"));
  remind.owner = QStringLiteral("Дмитрий Волков");
  remind.about = QStringLiteral("Напомню о встрече, дедлайне или дне рождения");
  remind.cmds = QJsonArray{QJsonObject{{"c", "start"}, {"d", "Начать"}},
                           QJsonObject{{"c", "remind"}, {"d", "Новое напоминание"}},
                           QJsonObject{{"c", "list"}, {"d", "Мои напоминания"}}};
  Person& echo = z.add("eC3hO8bT1xYz", "Эхо", "echo_min_bot");
  echo.bot = true;

  Person& team = z.add("tM2nB5vC8xZa", "Команда Kelvo", "kelvo_team");
  team.online = true; team.ava = "1"; team.official = true;
  team.role = role("admin", QStringLiteral("команда Kelvo"), {}, true);
  team.replies = {QStringLiteral("Спасибо за сообщение! Мы ответим в течение дня."),
                  QStringLiteral("Передали вопрос специалистам 🙌")};

  Person& vika = z.add("vK9zX6cV3bNm", "Виктория Зайцева", "vika_zay");
  // Both dates are overwritten, so this account is 12 days old throughout. Setting only one would
  // leave the other at the default of 400 days.
  vika.online = true; vika.ava = "1"; vika.lvl = 3; vika.reg = now - 12 * kDay; vika.since = vika.reg;
  vika.fx = fx("#6BE3FF", "gem");
  vika.replies = {QStringLiteral("Привет! Мы знакомы? 🙂"), QStringLiteral("Приятно познакомиться!")};

  Person& lev = z.add("lV5bN2mQ8wEr", "Лев Соловьёв", "lev_sol");
  lev.seen = now - 40 * kMin; lev.ava = "1"; lev.lvl = 15; lev.cof = true; lev.rating = 5400;
  lev.role = role("cof", QStringLiteral("сооснователь"), QStringLiteral("сооснователь"));
  lev.fx = fx("#FFC95C", "crown", true);
  lev.modRating = 55; lev.ratingTeam = true; lev.since = now - 1500 * kDay;
  lev.hnft = true; lev.unames = QJsonArray{QJsonObject{{"name", "lev"}, {"tier", "rare"}, {"ts", now - 60 * kDay}}};
  lev.anon = {{"num", "88800012345"}, {"fmt", "+888 0001 2345"}, {"tier", "rare"}};
  lev.worn = {{"gid", "xmas_tree"}, {"name", "Новогодняя ёлка"},
              {"u", QJsonObject{{"n", 17}, {"model", QJsonObject{{"name", "Серебро"}, {"f", "none"}}},
                                {"bd", QJsonObject{{"id", "midnight"}, {"name", "Полночь"}, {"c1", "#3a4d8f"}, {"c2", "#0b1030"}}},
                                {"sym", QJsonObject{{"id", "snowflake"}, {"name", "Снежинка"}}}}}};

  const QString A = anna.pub, M = misha.pub, K = katya.pub, S = sergey.pub, O = olga.pub, I = ivan.pub,
                N = natasha.pub, R = artem.pub, P = polina.pub, G = grisha.pub, B = bot.pub, T = team.pub,
                V = vika.pub, L = lev.pub;

  // --- direct chats ---
  {  // Anna: plans, a link preview, a photo, a reply, reactions, entities and a fresh voice note
    Conv& c = *s.dm(ME, A, true);
    z.say(c, A, 2 * kDay, QStringLiteral("Привет! Ты в субботу свободен? Хочу позвать на выставку 🙂"));
    z.say(c, ME, 2 * kDay - 5 * kMin, QStringLiteral("Привет! Вроде да. Что за выставка?"));
    const QString t = QStringLiteral("Вот, фотовыставка «Город и люди» в Манеже: https://manege.spb.ru/exhibitions");
    Message& link = z.say(c, A, 2 * kDay - 7 * kMin, t,
                          {{"preview", QJsonObject{{"url", "https://manege.spb.ru/exhibitions"},
                                                   {"site", "manege.spb.ru"},
                                                   {"title", "Город и люди — фотовыставка"},
                                                   {"desc", "Более 200 работ петербургских фотографов. До 15 января."}}}});
    // The id is copied before the next message is posted, so the reply does not depend on the
    // reference surviving another post. The same step is repeated wherever a message is answered
    // later.
    const qint64 linkId = link.id;
    z.say(c, ME, 2 * kDay - 9 * kMin, QStringLiteral("Звучит здорово, я за!"), {}, linkId);
    Message& ph = z.photo(c, A, 2 * kDay - 12 * kMin, 1600, 1067, QStringLiteral("Кстати, вот мой кадр оттуда"));
    z.react(ph, "heart", {ME});
    z.react(ph, "fire", {A});
    z.say(c, ME, 2 * kDay - 13 * kMin, QString(), {{"sticker", "love"}}, 0, QStringLiteral("sticker"));
    Message& seen = z.say(c, ME, kDay, QStringLiteral("Во сколько встречаемся?"));
    seen.edited = true;
    // Both sides have read up to this message. Anna's two messages after it, the text and the
    // voice note, lie beyond the account's mark, so this chat opens with something new.
    z.readTo(c, A, seen);
    z.readTo(c, ME, seen);
    const QString when = QStringLiteral("Встречаемся в 12:00 у входа. Не опаздывай, пожалуйста 😉");
    // The message and its ranges are built from one string, because a marked fragment has to occur
    // in the text exactly as written. Changing the meeting time means changing the fragment too.
    z.say(c, A, 50 * kMin, when,
          {{"ents", ents({ent(when, QStringLiteral("12:00"), "b"), ent(when, QStringLiteral("пожалуйста"), "i")})}});
    z.voice(c, A, 48 * kMin, 9, QStringLiteral("3579bdfhjlnprtvxzxvtrpnljhfdb97531357bdf"));
  }
  {  // Misha: a contact card, a forwarded line, a reminder and a user sticker
    Conv& c = *s.dm(ME, M, true);
    z.say(c, ME, 5 * kHour, QStringLiteral("Миш, скинь контакт Сергея, пожалуйста"));
    // The card repeats Sergey's mark count and his being offline by hand. They agree with his
    // person record above and are not updated from it.
    z.say(c, M, 5 * kHour - 3 * kMin, QStringLiteral("Держи"),
          {{"card", QJsonObject{{"pub", S}, {"marks", 4}, {"online", false}}}}, 0, QStringLiteral("card"));
    // The author stays Misha while `fwd` carries Natasha's display name, so a forwarded line has
    // two people attached to it.
    z.say(c, M, 5 * kHour - 4 * kMin, QStringLiteral("Завтра в 10:00 планёрка по проекту «Север», всем быть"),
          {{"fwd", QJsonObject{{"by", natasha.display()}}}});
    z.say(c, ME, 5 * kHour - 6 * kMin, QStringLiteral("Понял, спасибо!"));
    z.say(c, M, 3 * kHour, QStringLiteral("Созвон с заказчиком в 15:00"), {}, 0, QStringLiteral("remind"));
    // Stickers come in two forms: kind "ustk" with an id inside a `stk` object, as here, and kind
    // "sticker" with a bare name. Both appear in the demo because a reader has to tell them apart
    // by kind.
    Message& last = z.say(c, M, 3 * kHour - kMin, QString(), {{"stk", QJsonObject{{"id", "bear_ok"}}}}, 0,
                          QStringLiteral("ustk"));
    // The last message is marked as read for both people, so this chat starts with nothing
    // outstanding on either side.
    z.readTo(c, ME, last);
    z.readTo(c, M, last);
  }
  {  // Katya is on holiday
    Conv& c = *s.dm(ME, K, true);
    z.say(c, K, 6 * kDay, QStringLiteral("Я на две недели улетаю в Калининград 🌊"));
    z.say(c, ME, 6 * kDay - 20 * kMin, QStringLiteral("Хорошего отдыха! Привези янтарь 😄"));
    z.photo(c, K, 5 * kDay + 30 * kMin, 1440, 1080, QString(), QStringLiteral("photo"), 0, false);  // no thumbnail
    Message& last = z.photo(c, K, 5 * kDay, 1080, 1440, QStringLiteral("Балтика сегодня"));
    z.readTo(c, ME, last);
    z.readTo(c, K, last);
  }
  {  // Sergey: a video attachment, code and a spoiler
    Conv& c = *s.dm(ME, S, true);
    z.photo(c, S, 3 * kDay, 1920, 1080, QStringLiteral("Глянь видео с тренировки"), QStringLiteral("video"), 34);
    z.say(c, ME, 3 * kDay - 30 * kMin, QStringLiteral("Мощно! 💪"));
    // Together with the previous video this gives both orientations: 1920 by 1080 with a
    // thumbnail, and 720 by 1280 without one.
    z.photo(c, ME, 3 * kDay - 32 * kMin, 720, 1280, QStringLiteral("А это мой подход"), QStringLiteral("video"), 8, false);
    const QString wifi = QStringLiteral("Пароль от вайфая в зале: sport2024! А ответ на загадку — котлета");
    Message& last = z.say(c, S, 3 * kDay - 40 * kMin, wifi,
                          {{"ents", ents({ent(wifi, QStringLiteral("sport2024!"), "c"),
                                          ent(wifi, QStringLiteral("котлета"), "sp")})}});
    z.readTo(c, ME, last);
    z.readTo(c, S, last);
  }
  {  // Olga: a round video, voice notes both ways, a reply
    Conv& c = *s.dm(ME, O, true);
    z.circle(c, O, 7 * kHour, 12);
    Message& v = z.voice(c, ME, 7 * kHour - 4 * kMin, 6, QStringLiteral("01234567899876543210123456789abcba987654"));
    // Having played a voice note is recorded on the message itself, apart from the reading mark,
    // which belongs to the conversation.
    v.playedBy.insert(O);
    const qint64 vid = v.id;
    z.say(c, O, 7 * kHour - 6 * kMin, QStringLiteral("Ахаха, узнаю тебя 😂"), {}, vid);
    Message& last = z.say(c, ME, 6 * kHour, QStringLiteral("Завтра в общем чате розыгрыш, не пропусти"));
    z.readTo(c, ME, last);
    z.readTo(c, O, last);
  }
  {  // The weather bot with its keyboards
    Conv& c = *s.dm(ME, B, true);
    z.say(c, ME, 26 * kHour, QStringLiteral("/start"));
    const QString hi = QStringLiteral("Привет, Дмитрий! Я Погодный бот ☀️\nПокажу погоду в твоём городе. Жми кнопки ниже.");
    // An array of rows, each an array of buttons. The last button has an address in `u` and an
    // empty `d`; the other three have only `d`. Both messages from the bot share this value.
    const QJsonArray kb{
        QJsonArray{QJsonObject{{"t", "🔄 Обновить"}, {"d", "refresh"}}, QJsonObject{{"t", "📅 На неделю"}, {"d", "week"}}},
        QJsonArray{QJsonObject{{"t", "🏙 Сменить город"}, {"d", "city"}},
                   QJsonObject{{"t", "Карта осадков"}, {"d", ""}, {"u", "https://example.org/radar"}}}};
    // Rows here hold plain strings, not the button objects used in `kb`, so the two keyboards
    // cannot be read by the same code.
    const QJsonObject rk{{"rows", QJsonArray{QJsonArray{"Погода", "На неделю"}, QJsonArray{"Помощь"}}},
                         {"once", false},
                         {"ph", "Спроси про погоду"}};
    // One second after the /start above: 26 hours are 93,600 seconds, and this message lies 93,599
    // back.
    z.say(c, B, 26 * kHour - 1, hi, {{"kb", kb}, {"rk", rk}});
    z.say(c, ME, 26 * kHour - kMin, QStringLiteral("погода"));
    const QString w = QStringLiteral("Москва сейчас: −7°C, 🌨 снег\nВетер 4 м/с, влажность 81%");
    Message& last = z.say(c, B, 26 * kHour - kMin + 1, w,
                          {{"kb", kb}, {"rk", rk}, {"ents", ents({ent(w, QStringLiteral("Москва"), "b")})}});
    z.readTo(c, ME, last);
    z.readTo(c, B, last);
  }
  {  // The service team: a welcome, a guide link, a gift, a bonus and a new gift
    Conv& c = *s.dm(ME, T, true);
    z.sys(c, 30 * kDay, QStringLiteral("Добро пожаловать в Kelvo! 👋"));
    const QString guide = QStringLiteral("Мы подготовили гид по Kelvo: что умеет мессенджер, как работают ЦЮ и подарки. Читать гид");
    z.say(c, T, 30 * kDay - kMin, guide,
          {{"ents", ents({ent(guide, QStringLiteral("гид по Kelvo"), "b"),
                          ent(guide, QStringLiteral("Читать гид"), "a", QStringLiteral("https://kelvo.example/guide"))})}});
    // `ev` says what happened to the gift. The seeded chats use "send", "new", "transfer" and
    // "upgrade", and the fields beside it differ with the event, for instance a limit and a price
    // for "new".
    z.say(c, T, 30 * kDay - 2 * kMin, QString(),
          {{"ev", "send"}, {"note", "Спасибо, что ты с нами!"},
           {"gift", QJsonObject{{"name", "Плюшевый мишка"}, {"gid", "bear"}, {"limited", true}}}},
          0, QStringLiteral("gift"));
    Message& bonus = z.say(c, T, 30 * kDay - 3 * kMin, QString(),
                           {{"amt", 500}, {"cur", "ЦЮ"}, {"note", "Бонус за регистрацию"}}, 0, QStringLiteral("tsyu"));
    // The mark stops at the bonus from a month ago, so the gift announced two hours before the
    // seeding counts as unread.
    z.readTo(c, ME, bonus);
    z.say(c, T, 2 * kHour, QString(),
          {{"ev", "new"}, {"gift", QJsonObject{{"name", "Новогодняя ёлка"}, {"gid", "xmas_tree"}, {"limit", 10000}, {"price", 250}}}},
          0, QStringLiteral("gift"));
  }
  {  // Polina: a birthday with a gift, a transfer back and a sticker
    Conv& c = *s.dm(ME, P, true);
    z.say(c, P, 4 * kDay, QStringLiteral("С днём рождения!!! 🎉🎂"));
    z.say(c, P, 4 * kDay - kMin, QString(),
          {{"ev", "send"}, {"note", "Это тебе ❤️"}, {"gift", QJsonObject{{"name", "Роза"}, {"gid", "rose"}, {"prepaid", true}}}},
          0, QStringLiteral("gift"));
    // The money goes the other way, from the signed-in account to Polina. The message only shows
    // the amount; no balance is changed here.
    z.say(c, ME, 4 * kDay - 30 * kMin, QString(), {{"amt", 150}, {"cur", "ЦЮ"}, {"note", "На кофе ☕️"}}, 0,
          QStringLiteral("tsyu"));
    Message& thanks = z.say(c, ME, 4 * kDay - 31 * kMin, QStringLiteral("Спасибо огромное! 🥰"));
    z.react(thanks, "heart", {P});
    // The `u` object makes this an upgraded gift, unlike the plain rose above, so the demo has a
    // passed-on gift with its own number and look.
    z.say(c, ME, 4 * kDay - 33 * kMin, QString(),
          {{"ev", "transfer"},
           {"gift", QJsonObject{{"name", "Звезда"}, {"gid", "star"},
                                {"u", QJsonObject{{"n", 42},
                                                  {"model", QJsonObject{{"name", "Радуга"}, {"f", "rainbow"}}},
                                                  {"bd", QJsonObject{{"id", "aurora"}, {"c1", "#2fb38f"}, {"c2", "#06281f"}}},
                                                  {"sym", QJsonObject{{"id", "star"}}}}}}}},
          0, QStringLiteral("gift"));
    Message& last = z.say(c, P, 4 * kDay - 35 * kMin, QString(), {{"sticker", "wave"}}, 0, QStringLiteral("sticker"));
    z.readTo(c, ME, last);
    z.readTo(c, P, last);
  }
  {  // Natasha: work
    Conv& c = *s.dm(ME, N, true);
    z.say(c, N, 9 * kHour, QStringLiteral("Отчёт по проекту отправила на почту, посмотри до пятницы"));
    Message& last = z.say(c, ME, 8 * kHour, QStringLiteral("Ок, посмотрю"));
    z.readTo(c, N, last);
  }

  // --- groups ---
  auto group = [&](const char* id, const QString& name, const QString& owner, QStringList members) -> Conv& {
    // Builds the conversation locally, then moves it into s.groups and returns the stored one.
    // Passing g.id beside the moved g works because std::move is only a cast and the key is taken
    // before the value is constructed. An id already present would return the existing group and
    // drop the new one, so ids must differ.
    Conv g;
    g.t = u'p';
    g.id = QString::fromLatin1(id);
    g.name = name;
    g.owner = owner;
    g.members = std::move(members);
    return s.groups.emplace(g.id, std::move(g)).first->second;
  };
  {
    Conv& c = group("gKarelia01", QStringLiteral("Походы по Карелии 🏕"), A, {A, ME, M, O, R, P});
    // The bot is listed in `bots` and not among the members, although it posts here. Code that
    // checks membership has to look at both lists.
    c.bots << B;
    z.sys(c, 10 * kDay, QStringLiteral("Анна Кузнецова создал(а) группу «Походы по Карелии 🏕»"));
    z.say(c, A, 10 * kDay - kMin, QStringLiteral("Всем привет! Планируем поход на Рускеалу в феврале. Кто с нами?"));
    z.say(c, R, 10 * kDay - 20 * kMin, QStringLiteral("Я в деле! Беру палатку и горелку"));
    Message& ph = z.photo(c, O, 9 * kDay, 1600, 900, QStringLiteral("Вот так там было в прошлом году ❄️"));
    z.react(ph, "fire", {R, A, ME});
    z.react(ph, "heart", {P});
    Message& ask = z.say(c, P, 9 * kDay - 10 * kMin, QStringLiteral("@dima_volkov, ты с нами? 🙂"),
                         {{"ents", ents({ent(QStringLiteral("@dima_volkov, ты с нами? 🙂"), QStringLiteral("@dima_volkov"), "b")})}});
    // Copied out before the reply is posted, as in Anna's chat.
    const qint64 askId = ask.id;
    z.say(c, ME, 9 * kDay - 15 * kMin, QStringLiteral("Конечно! Только отпрошусь с работы"), {}, askId);
    z.voice(c, M, 8 * kDay, 14, QStringLiteral("2468ace02468ace02468ace02468ace02468ace0"));
    Message& w = z.say(c, B, 2 * kDay, QStringLiteral("Прогноз для Рускеалы на выходные: −12°C, снег 🌨"));
    // The account has read as far as the bot's forecast from two days ago. Four messages follow
    // it, two from Artem and one each from Olga and Anna, and remain unread.
    z.readTo(c, ME, w);
    z.say(c, R, 3 * kHour, QStringLiteral("Список вещей скину позже"));
    z.say(c, O, 2 * kHour + 30 * kMin, QString(),
          {{"preview", QJsonObject{{"url", "https://ruskeala.example/park"}, {"site", "ruskeala.example"},
                                   {"title", "Горный парк «Рускеала»"},
                                   {"desc", "Мраморный каньон, подземные озёра и ретропоезд из Сортавалы."}}}});
    // A preview the server could not fill: no address, so the client shows none.
    z.say(c, R, 2 * kHour + 20 * kMin, QStringLiteral("Маршрут выложил в общий документ"),
          {{"preview", QJsonObject{{"url", ""}, {"site", ""}, {"title", "Документ"}, {"desc", ""}}}});
    z.say(c, A, 2 * kHour, QStringLiteral("Билеты на поезд уже продают, берём на 14-е?"));
  }
  {
    Conv& c = group("gSever0002", QStringLiteral("Проект «Север»"), ME, {ME, M, N, S, I});
    z.sys(c, 20 * kDay, QStringLiteral("Дмитрий Волков создал(а) группу «Проект «Север»»"));
    const QString dl = QStringLiteral("Напоминаю: дедлайн по макетам — пятница");
    z.say(c, N, 3 * kDay, dl, {{"ents", ents({ent(dl, QStringLiteral("пятница"), "b"), ent(dl, QStringLiteral("дедлайн"), "u")})}});
    z.photo(c, S, 2 * kDay, 1200, 800, QStringLiteral("Черновик главного экрана"));
    // The reference serves only to read the id on the next line; the answer that follows quotes
    // that id.
    Message& font = z.say(c, I, 2 * kDay - 30 * kMin, QStringLiteral("Выглядит отлично, но шрифт мелковат"));
    const qint64 fontId = font.id;
    z.say(c, ME, 2 * kDay - 35 * kMin, QStringLiteral("Согласен, увеличим"), {}, fontId);
    z.say(c, M, kDay, QStringLiteral("Демо заказчику в четверг в 11:00"), {}, 0, QStringLiteral("remind"));
    const QString build = QStringLiteral("Сборка падает на шаге\nnpm run build -- --prod\nКто-нибудь смотрел?");
    z.say(c, I, 22 * kHour, build, {{"ents", ents({ent(build, QStringLiteral("npm run build -- --prod"), "pre")})}});
    const QString moved = QStringLiteral("Созвон переносится: 15:00 16:30");
    // Only the old time, 15:00, is marked. The new one, 16:30, stays plain, so the fragments must
    // remain distinct within the line.
    z.say(c, M, 21 * kHour, moved, {{"ents", ents({ent(moved, QStringLiteral("15:00"), "s")})}});
    const QString fig = QStringLiteral("Макеты лежат тут: https://www.figma.com/file/sever");
    Message& last = z.say(c, N, 20 * kHour, fig,
                          {{"preview", QJsonObject{{"url", "https://www.figma.com/file/sever"}, {"site", "figma.com"},
                                                   {"title", "Север — макеты v3"}, {"desc", "Главный экран, профиль, чат"}}}});
    // The newest message here, so the project group opens fully read for the account.
    z.readTo(c, ME, last);
  }
  {
    Conv& c = group("gBooks0003", QStringLiteral("Книжный клуб 📚"), K, {K, ME, N, V, L, G});
    z.sys(c, 40 * kDay, QStringLiteral("Екатерина Белова создал(а) группу «Книжный клуб 📚»"));
    z.say(c, K, 7 * kDay, QStringLiteral("В январе читаем «Мастер и Маргарита». Обсуждение 20-го"));
    z.say(c, V, 7 * kDay - 5 * kMin, QStringLiteral("Ура, давно хотела перечитать!"));
    const QString q = QStringLiteral("Любимая цитата: «Рукописи не горят»");
    // The guillemets belong to the marked fragment. Leaving them out would mark a shorter range,
    // with the quotation marks standing outside it.
    z.say(c, L, 7 * kDay - 9 * kMin, q, {{"ents", ents({ent(q, QStringLiteral("«Рукописи не горят»"), "q")})}});
    z.say(c, N, 7 * kDay - 12 * kMin, QString(), {{"sticker", "thanks"}}, 0, QStringLiteral("sticker"));
    Message& last = z.say(c, ME, 6 * kDay, QStringLiteral("Я в деле 👍"));
    z.readTo(c, ME, last);
  }

  // --- channels in the chat list ---
  s.channels = {
      QJsonObject{{"id", "chNews01"}, {"name", "Новости Kelvo"}, {"handle", "kelvo_news"}, {"ava", "1"},
                  {"ver", true}, {"subs", 48210}, {"unread", 2}, {"ts", now - 35 * kMin},
                  {"last", "Новогодние подарки уже в магазине 🎄"},
                  {"about", "Официальный канал: обновления, конкурсы и новые подарки"}},
      QJsonObject{{"id", "chSpbPh02"}, {"name", "Фото Петербурга"}, {"handle", "spb_photo"}, {"ava", "1"},
                  {"ver", false}, {"subs", 3120}, {"unread", 0}, {"ts", now - 5 * kHour},
                  {"last", "Утренний туман над Невой"}, {"about", "Город глазами Анны Кузнецовой"}, {"can", "1"}},
      QJsonObject{{"id", "chTrips03"}, {"name", "Походы и путешествия"}, {"handle", "pohody"}, {"ava", ""},
                  {"ver", false}, {"subs", 870}, {"unread", 0}, {"ts", now - 3 * kDay},
                  {"last", ""}, {"about", "Маршруты по Карелии, Алтаю и Кавказу"}, {"can", true}},
  };

  // --- the general chat ---
  {
    Conv& c = s.general;
    // A month of older talk, more than one poll hands out, so a search in
    // the general chat finds messages beyond what the app has loaded.
    {
      // Eight authors against seven lines: the counts share no factor, so the same person does not
      // keep repeating the same sentence.
      const QStringList who{A, M, K, S, O, I, V, L};
      const QStringList lines{
          QStringLiteral("Доброе утро, чат!"),
          QStringLiteral("Подскажите, как сменить ник?"),
          QStringLiteral("Сегодня отличная погода для прогулки"),
          QStringLiteral("Кто идёт на встречу в субботу?"),
          QStringLiteral("Спасибо всем за тёплый приём 🙌"),
          QStringLiteral("А где посмотреть свой рейтинг?"),
          QStringLiteral("Вечером будет стрим, заходите"),
      };
      const int n = 400;
      for (int i = 0; i < n; ++i)
        z.say(c, who[i % who.size()], 34 * kDay - i * (30 * kDay / n),
              i == 0 ? QStringLiteral("Кто был в Карелии летом? Посоветуйте маршрут") : lines[(i * 5 + i / 7) % lines.size()]);
    }
    z.sys(c, 3 * kDay, QStringLiteral("Добро пожаловать в общий чат Kelvo! Будьте вежливы 🤝"));
    const QString rules = QStringLiteral("Правила общего чата: без спама, рекламы и оскорблений. Нарушителей отправляем в бан 🚫");
    Message& pin = z.say(c, T, 3 * kDay - kMin, rules,
                         {{"ents", ents({ent(rules, QStringLiteral("без спама, рекламы и оскорблений"), "b")})}});
    // The pin is held as a message id on the conversation, so the rules have to be posted before
    // they can be pinned.
    c.pin = pin.id;
    z.say(c, L, 5 * kHour, QStringLiteral("Всем доброе утро! ☕️"));
    z.say(c, P, 5 * kHour - 2 * kMin, QStringLiteral("Доброе! Кто уже пробовал новые подарки?"));
    z.say(c, R, 5 * kHour - 4 * kMin, QStringLiteral("Я себе ёлку взял и улучшил до уникальной 🎄"));
    const QString prize = QStringLiteral("Напоминаю: сегодня в 18:00 розыгрыш 1000 ЦЮ среди активных участников!");
    Message& pz = z.say(c, O, 4 * kHour, prize, {{"ents", ents({ent(prize, QStringLiteral("1000 ЦЮ"), "b")})}});
    z.react(pz, "party", {A, P, R, ME});
    z.react(pz, "fire", {L});
    z.say(c, A, 4 * kHour - kMin, QStringLiteral("Ура! 🎉"));
    Message& how = z.say(c, G, 4 * kHour - 3 * kMin, QStringLiteral("А как участвовать?"));
    const qint64 howId = how.id;
    z.say(c, O, 4 * kHour - 5 * kMin, QStringLiteral("Просто пиши в чат до 18:00, бот выберет случайного участника"), {}, howId);
    z.photo(c, I, 3 * kHour, 1440, 1080, QStringLiteral("Мой рабочий стол сегодня"));
    Message& hi = z.say(c, M, 2 * kHour, QStringLiteral("@dima_volkov привет, видел твой пост про Карелию, круто!"));
    const qint64 hiId = hi.id;
    z.say(c, ME, 2 * kHour - 2 * kMin, QStringLiteral("Спасибо! Присоединяйся 🙂"), {}, hiId);
    z.say(c, V, 2 * kHour - 3 * kMin, QString(), {{"sticker", "grin"}}, 0, QStringLiteral("sticker"));
    // Repeats the number 17, the background and the symbol of the gift Lev wears in his profile.
    // The two records describe one gift and are not linked, so they need to change together.
    z.say(c, L, 90 * kMin, QString(),
          {{"ev", "upgrade"},
           {"gift", QJsonObject{{"name", "Новогодняя ёлка"}, {"gid", "xmas_tree"},
                                {"u", QJsonObject{{"n", 17},
                                                  {"bd", QJsonObject{{"id", "midnight"}, {"c1", "#3a4d8f"}, {"c2", "#0b1030"}}},
                                                  {"sym", QJsonObject{{"id", "snowflake"}}}}}}}},
          0, QStringLiteral("gift"));
    const QString wiki = QStringLiteral("Кстати, про Карелию: https://ru.wikipedia.org/wiki/Карелия");
    z.say(c, S, 80 * kMin, wiki,
          {{"preview", QJsonObject{{"url", "https://ru.wikipedia.org/wiki/Карелия"}, {"site", "ru.wikipedia.org"},
                                   {"title", "Карелия — Википедия"},
                                   {"desc", "Историческая область на северо-западе России: озёра, леса и водопады."}}}});
    z.say(c, P, 60 * kMin, QStringLiteral("Кто-нибудь знает хороший сериал на вечер?"));
    z.say(c, N, 58 * kMin, QStringLiteral("«Метод», если не смотрела"));
    z.voice(c, R, 40 * kMin, 5, QStringLiteral("13579bdfhj13579bdfhj13579bdfhj13579bdfhj"));
    z.say(c, K, 20 * kMin, QStringLiteral("Всем привет из Калининграда 🌊"));
    // Everything posted so far counts as read. This comes last because lastId() moves with each
    // post.
    c.readUpTo.insert(ME, c.lastId());
  }
}

// One beat of background life: a line in the general chat, a change of somebody's presence and, on
// every third turn, a private message. The choices come from the counter ambientAt and not from
// chance, so a run can be repeated. Does nothing unless `lively` is set.
void State::ambient() {
  if (!lively) return;
  static const QStringList lines{
      QStringLiteral("Кто сегодня на розыгрыш? 🎁"),
      QStringLiteral("Какая погода у вас? У нас снег валит ❄️"),
      QStringLiteral("Посоветуйте кофейню в центре ☕️"),
      QStringLiteral("Наконец-то пятница!"),
      QStringLiteral("Кто играет в шахматы? Ищу соперника ♟"),
      QStringLiteral("Только что улучшил подарок, выпал редкий фон 😍"),
      QStringLiteral("Всем хорошего вечера 🌙"),
  };
  QStringList talkers;
  // Leaves out the account itself, bots, official accounts and people who are offline. Straight
  // after seeding this gives Anna, Olga, Polina and Vika. The presence change further down adds or
  // removes people, so the list is rebuilt on each call.
  for (const auto& k : order)
    if (const Person* p = person(k); p && k != mePub && !p->bot && !p->official && p->online) talkers << k;
  // Also guards the modulo below, which would divide by zero on an empty list.
  if (talkers.isEmpty()) return;
  const QString who = talkers.at(ambientAt % talkers.size());
  const QString line = lines.at(ambientAt % lines.size());
  // Raised before presence and private messages are chosen, so those see the new value. Starting
  // from 0, the general line uses index 0 while the presence change uses index 1, Artem.
  ++ambientAt;
  setTyping(general, who, true);
  // The speaker shows as typing first and the text follows after a delay. `who` and `line` are
  // captured by value because the callback runs after this call has returned.
  later(2000, [this, who, line] { post(general, who, QStringLiteral("text"), line); });

  // Presence drifts: someone who was around a while ago comes and goes.
  static const QStringList drifters{"mK4tR7vB2nHs", "aR6tY9uI2oPz", "sG2hJ5kL8zXc", "nT5dF8gH1jKl"};
  // The keys are those of Misha, Artem, Sergey and Natasha in seed, all offline at the start. A
  // key that is not found is skipped.
  if (Person* p = person(drifters.at(ambientAt % drifters.size()))) {
    // The old state is tested before it is flipped, so the last-seen time is written on leaving
    // and not on arriving.
    if (p->online) p->seen = nowS();
    p->online = !p->online;
  }

  // Now and then a friend writes first, which also feeds the notifications.
  static const QList<std::pair<const char*, QString>> pings{
      {"pL1kJ4hG7fDs", QStringLiteral("Ты тут? Есть минутка?")},
      {"aN8xK2pQr5Lm", QStringLiteral("Смотри, какой закат сегодня 🌅")},
      {"oL7vB1nM4qWe", QStringLiteral("Не забудь про розыгрыш в 18:00!")},
      {"mK4tR7vB2nHs", QStringLiteral("Созвонимся завтра утром?")},
  };
  // With a counter that starts at 0, the third call raises it to 3 and picks 3 / 3 = 1, Anna's
  // line. Polina's, at index 0, first comes at 12, since 12 / 3 = 4 wraps to 0.
  if (ambientAt % 3 == 0) {
    const QString key = QString::fromLatin1(pings.at((ambientAt / 3) % pings.size()).first);
    const QString text = pings.at((ambientAt / 3) % pings.size()).second;
    // Nothing is scheduled when there is no chat, when the friend is unknown or when the account
    // has blocked them.
    if (Conv* c = dm(mePub, key, true); c && person(key) && !person(mePub)->blocked.contains(key)) {
      setTyping(*c, key, true);
      // The callback keeps the chat's key, not the pointer, and looks the chat up again when it
      // runs. If it has gone by then, the message is dropped.
      const QString cKey = c->id;
      later(2500, [this, cKey, key, text] {
        auto it = dms.find(cKey);
        if (it != dms.end()) post(it->second, key, QStringLiteral("text"), text);
      });
    }
  }
}

}  // namespace standin

namespace standin {

// Adds one group of 600 messages that mixes the kinds a chat can hold, for trying out long
// conversations. It needs seed to have run: it reads mePub and uses the keys of Anna, Misha, Olga
// and Polina as written there. Content depends only on the message index, so two runs differ in
// nothing but their times.
void seedLongChat(State& s) {
  Seeder z{s, s.nowS()};
  const QString ME = s.mePub;
  const QStringList who{QStringLiteral("aN8xK2pQr5Lm"), QStringLiteral("mK4tR7vB2nHs"), QStringLiteral("oL7vB1nM4qWe"),
                        QStringLiteral("pL1kJ4hG7fDs"), ME};
  static const QStringList words{
      QStringLiteral("привет"), QStringLiteral("как"),      QStringLiteral("дела"),   QStringLiteral("сегодня"),
      QStringLiteral("вечером"), QStringLiteral("созвонимся"), QStringLiteral("музыка"), QStringLiteral("подарок"),
      QStringLiteral("канал"),  QStringLiteral("новости"),  QStringLiteral("🙂"),     QStringLiteral("отлично"),
      QStringLiteral("посмотри"), QStringLiteral("это"),    QStringLiteral("ссылку"), QStringLiteral("завтра")};
  // Steps through the 16 words by 13, which shares no factor with 16, so the first 16 words of a
  // sentence are all different. sentence(0, 3) takes words 0, 13 and 10. Longer sentences start
  // repeating the same sequence.
  auto sentence = [](int seed, int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << words.at((seed * 7 + i * 13) % words.size());
    return out.join(u' ');
  };
  Conv g;
  g.t = u'p';
  g.id = QStringLiteral("gLong00600");
  g.name = QStringLiteral("Длинная переписка");
  g.owner = who.at(0);
  g.members = who;
  // The key is taken from g.id before g is moved into the map, and from here on only the stored
  // conversation `c` is used.
  Conv& c = s.groups.emplace(g.id, std::move(g)).first->second;
  // Mostly texts in runs of three by one author, every kind now and then;
  // a message every 97 s, the newest a minute ago.
  constexpr int kCount = 600;
  for (int i = 0; i < kCount; ++i) {
    // Messages 0 to 2 are Anna's, 3 to 5 Misha's and 12 to 14 the account's own; with 15 the round
    // of five authors starts again.
    const QString& by = who.at((i / 3) % who.size());
    // The last message, i = 599, is 60 seconds old. The first is 60 + 599 * 97 = 58,163 seconds
    // old, about 16 hours.
    const qint64 ago = 60 + qint64(kCount - 1 - i) * 97;
    // Gives 2 to 24 words: i = 0 has 2, i = 4 has 22 and i = 5 drops back to 4, so bubble heights
    // vary from one message to the next.
    const QString text = sentence(i, 2 + (i * 5) % 23);
    // Each remainder comes up 30 times in 600 messages. 0, 11 and 19 have no case of their own and
    // fall to the plain text at the end. Each branch posts exactly one message, which keeps the
    // total equal to kCount.
    switch (i % 20) {
      case 1: {
        // Answers the fourth message from the end. The size is unsigned, so it is raised to at
        // least 4 before 4 is taken off: with one message the index is 0, not a huge number. With
        // 21 messages it is 17.
        const qint64 to = c.msgs.empty() ? 0 : c.msgs.at(std::max<std::size_t>(c.msgs.size(), 4) - 4).id;
        z.say(c, by, ago, text, {}, to);
        break;
      }
      case 2: z.react(z.say(c, by, ago, text), "heart", {ME, who.at(0), who.at(1)}); break;
      case 3: z.say(c, by, ago, QString(), {{"sticker", "love"}}, 0, QStringLiteral("sticker")); break;
      case 4: z.photo(c, by, ago, 1600, 1067, QString()); break;
      case 5: z.say(c, by, ago, text, {{"ents", ents({ent(text, text.section(u' ', 0, 0), "b")})}}); break;
      // The marked fragment is the text's first word, cut from the text itself, so it is certain
      // to occur in it.
      case 6: z.voice(c, by, ago, 9, QStringLiteral("3579bdfhjlnprtvxzxvtrpnljhfdb97531357bdf")); break;
      case 7: z.say(c, by, ago, text, {{"fwd", QJsonObject{{"by", QStringLiteral("Наталья Морозова")}}}}); break;
      case 8: z.circle(c, by, ago, 12); break;
      case 9: {
        // The index goes into the address and the title, so no two previews in the chat are the
        // same.
        const QString url = QStringLiteral("https://example.org/%1").arg(i);
        z.say(c, by, ago, QStringLiteral("Смотри ") + url,
              {{"preview", QJsonObject{{"url", url}, {"site", "example.org"}, {"title", QStringLiteral("Страница %1").arg(i)},
                                       {"desc", sentence(i, 12)}}}});
        break;
      }
      case 10: z.say(c, by, ago, QStringLiteral("Созвон в 15:00"), {}, 0, QStringLiteral("remind")); break;
      case 12: z.say(c, by, ago, QString(), {{"stk", QJsonObject{{"id", "bear_ok"}}}}, 0, QStringLiteral("ustk")); break;
      case 13:
        z.say(c, by, ago, QString(), {{"card", QJsonObject{{"pub", who.at(2)}, {"marks", 2}, {"online", true}}}}, 0,
              QStringLiteral("card"));
        break;
      case 14:
        z.say(c, by, ago, QString(), {{"ev", "send"}, {"gift", QJsonObject{{"name", "Роза"}, {"gid", "rose"}}}}, 0,
              QStringLiteral("gift"));
        break;
      case 15:
        z.say(c, by, ago, QString(), {{"amt", 150}, {"cur", "ЦЮ"}}, 0, QStringLiteral("tsyu"));
        break;
      case 16: z.sys(c, ago, QStringLiteral("Анна Кузнецова закрепил(а) сообщение")); break;
      case 17: z.say(c, by, ago, QStringLiteral("@dima_volkov ") + text); break;
      // Works because say returns the stored message and not a copy.
      case 18: z.say(c, by, ago, text).edited = true; break;
      default: z.say(c, by, ago, text); break;
    }
  }
  c.readUpTo.insert(ME, c.lastId());
  // Set from the same constant as the loop, so it stays equal to the number of messages posted
  // here when kCount is changed.
  c.firstPoll = kCount;
}

}  // namespace standin
