// JSON to models: a 600-message conversation reply and the chat-list replies
// of 500 entries, as the polling loop and the chat list receive them.
#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "async/Clock.h"
#include "core/Fmt.h"
#include "core/Models.h"
#include "core/Pct.h"

namespace {

using namespace core;

// Shared by people, message authors and reactions. Indexes into these two tables are taken modulo
// 8, so a table cut below eight entries would be read past its end.
const char* const kNames[] = {"Аня", "Борис", "Вика", "Глеб", "Дарья", "Егор", "Жанна", "Зоя"};
const char* const kRx[] = {"heart", "fire", "ok", "laugh", "wow", "sad", "👍", "🎉"};
// Preview texts from one word to several sentences, with Cyrillic, links and an emoji, so string
// work is not measured on one length alone. Indexed modulo 5, which has to follow the number of
// entries.
const char* const kTexts[] = {
    "Привет! Как дела?",
    "Смотри, что нашёл: https://example.ru/статья?id=42 — очень интересно",
    "Завтра в 19:00 у входа, не опаздывай 🙂",
    "Ок",
    "Это длинное сообщение с несколькими предложениями. Оно нужно, чтобы проверить, как разбираются "
    "тексты побольше. Здесь есть @упоминание и ссылка https://x.ru, а ещё жирный текст.",
};

// Everything derives from i, so each run builds the same bytes. The moduli spread the variants:
// every fifth person has an empty name, every third is online, avatars repeat after twelve. Person
// 0 is nameless, online and a bot at once; person 1 has a name and is neither.
QJsonObject person(int i) {
  return QJsonObject{{"pub", QStringLiteral("k%1abcdef0123456789").arg(i)},
                     {"name", i % 5 == 0 ? QString() : QString::fromUtf8(kNames[i % 8])},
                     {"nick", QStringLiteral("user%1").arg(i)},
                     {"online", i % 3 == 0},
                     {"handle", QStringLiteral("handle_%1").arg(i)},
                     {"avatar", QStringLiteral("a:%1").arg(i % 12)},
                     {"bot", i % 17 == 0}};
}

// Builds message i in two steps: the last digit of i picks the kind and its payload, then the
// checks after the switch add extras whatever the kind is. The author is i % 8, with the same pub
// pattern as person(), so the peer in convReply is also the author of messages 1, 9, 17 and so on.
// As 4 divides 8, the messages marked mine belong to authors 0 and 4 only.
QJsonObject message(int i) {
  const qint64 ts = 1'760'000'000 + i * 45;
  // Ids start at 10^12, beyond 32 bits, yet below 2^53, so a JSON number held as a double still
  // keeps them exact.
  QJsonObject m{{"id", 1'000'000'000'000LL + i},
                {"ts", ts},
                {"by", QString::fromUtf8(kNames[i % 8])},
                {"apub", QStringLiteral("k%1abcdef0123456789").arg(i % 8)},
                {"avatar", QStringLiteral("a:%1").arg(i % 8)},
                {"mine", i % 4 == 0}};
  // In 600 messages this gives 240 texts, from the digits 0 to 3, and 60 messages for each digit
  // from 4 to 9.
  switch (i % 10) {
    case 0:
    case 1:
    case 2:
    case 3: {
      const QString text = QString::fromUtf8(kTexts[i % 5]);
      m["kind"] = "text";
      m["text"] = text;
      if (i % 5 == 1 || i % 5 == 4)
        m["ents"] = QJsonArray{QJsonObject{{"t", "link"}, {"o", 20}, {"l", 26}, {"u", "https://example.ru"}},
                               QJsonObject{{"t", "bold"}, {"o", 0}, {"l", 6}}};
      if (i % 5 == 1)
        m["preview"] = QJsonObject{{"url", "https://example.ru"}, {"title", "Статья"}, {"site", "example.ru"},
                                   {"desc", "Описание страницы"}};
      break;
    }
    case 4:
      m["kind"] = "media";
      m["text"] = i % 2 ? "подпись к фото" : "";
      m["att"] = QJsonObject{{"id", QStringLiteral("f%1").arg(i)}, {"t", "image/jpeg"}, {"w", 1280}, {"h", 960}, {"th", true}};
      break;
    case 5:
      m["kind"] = "voice";
      m["att"] = QJsonObject{{"id", QStringLiteral("v%1").arg(i)}, {"t", "audio/mp4"}, {"dur", 14}};
      m["wave"] = QJsonArray{1, 5, 9, 12, 7, 3, 2, 8, 11, 6};
      break;
    case 6:
      m["kind"] = i % 2 ? "sticker" : "ustk";
      m["sticker"] = "cat_love";
      m["stk"] = QJsonObject{{"id", QStringLiteral("s%1").arg(i)}};
      break;
    case 7:
      m["kind"] = "card";
      m["card"] = QJsonObject{{"pub", "k99"}, {"marks", 4}, {"online", i % 2 == 0}};
      break;
    case 8:
      m["kind"] = i % 2 ? "gift" : "tsyu";
      m["text"] = "Подарок";
      m["gift"] = QJsonObject{{"gid", "rose"}, {"u", QJsonObject{{"bg", "#223344"}, {"pat", "star"}, {"n", 17}}}};
      m["amt"] = 150;
      break;
    default:
      m["kind"] = "system";
      m["text"] = "Аня присоединилась к группе";
  }
  // A quote points three messages back: message 14 quotes 11. Message 0 gets an id below the first
  // one, so its quoted message is not in the reply.
  if (i % 7 == 0) m["rep"] = QJsonObject{{"id", 1'000'000'000'000LL + i - 3}, {"by", "Вика"}, {"text", "о чём это?"}};
  if (i % 11 == 0) m["fwd"] = QJsonObject{{"by", "Глеб"}};
  if (i % 9 == 0) m["edited"] = true;
  // Two messages in three carry one to four reactions. Message 7 starts at kRx[7] and wraps round:
  // 🎉, heart, fire, ok with counts 1, 2, 3, 4, the first marked as one's own. At most four steps
  // through eight entries never repeat a key, so no reaction overwrites another.
  if (i % 3 != 0) {
    QJsonObject rx;
    for (int k = 0; k < 1 + i % 4; ++k) rx[QString::fromUtf8(kRx[(i + k) % 8])] = QJsonObject{{"n", 1 + k}, {"me", k == 0}};
    m["rx"] = rx;
  }
  if (i % 13 == 0) {
    m["role"] = QJsonObject{{"t", "mod"}, {"label", "Модератор"}, {"short", "мод"}, {"verified", true}};
    m["fx"] = QJsonObject{{"c", "#ff8800"}, {"c2", "#8800ff"}, {"st", "grad"}, {"glow", true}, {"ic", "star"}};
  }
  // One row of two buttons and one row of a single button; a button carries either "d" or "u", so
  // both shapes get parsed.
  if (i % 25 == 0) {
    m["bot"] = true;
    m["kb"] = QJsonArray{QJsonArray{QJsonObject{{"t", "Да"}, {"d", "yes"}}, QJsonObject{{"t", "Нет"}, {"d", "no"}}},
                         QJsonArray{QJsonObject{{"t", "Сайт"}, {"u", "https://example.ru"}}}};
  }
  return m;
}

// Items go in with rising ids and times, and seq equals their number. The compact form keeps
// indentation out of the byte count that BM_ConvReply600_JsonOnly reports.
QByteArray convReply(int n) {
  QJsonArray items;
  for (int i = 0; i < n; ++i) items.append(message(i));
  QJsonObject peer = person(1);
  peer["seen"] = 1'760'000'000;
  return QJsonDocument(QJsonObject{{"items", items}, {"seq", n}, {"typing", QJsonArray{}}, {"peer", peer}})
      .toJson(QJsonDocument::Compact);
}

// Rows run from newest to oldest, ten minutes apart. Unread counts cycle through 0 to 3, so a
// quarter of the rows have none.
QByteArray threadsReply(int n) {
  QJsonArray items;
  for (int i = 0; i < n; ++i)
    items.append(QJsonObject{{"peer", person(i)},
                             {"ts", 1'760'000'000 - i * 600},
                             {"last", QString::fromUtf8(kTexts[i % 5])},
                             {"kind", i % 6 == 0 ? "voice" : "text"},
                             {"unread", i % 4},
                             {"mine", i % 2 == 0}});
  return QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
}

// Same layout as threadsReply, with rows 15 minutes apart and member counts from 3 to 42.
QByteArray groupsReply(int n) {
  QJsonArray items;
  for (int i = 0; i < n; ++i)
    items.append(QJsonObject{{"id", QStringLiteral("g%1").arg(i)},
                             {"name", QStringLiteral("Группа %1").arg(i)},
                             {"count", 3 + i % 40},
                             {"last", QString::fromUtf8(kTexts[i % 5])},
                             {"kind", "text"},
                             {"ts", 1'760'000'000 - i * 900},
                             {"unread", i % 3}});
  return QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
}

QByteArray peopleReply(int n) {
  QJsonArray items;
  for (int i = 0; i < n; ++i) items.append(person(i));
  return QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
}

// The whole path from bytes to models: one JSON parse, then T::parse for each entry of "items".
// Bytes that fail to parse give an empty list and no error, which is why callers that care compare
// the size with what they put in.
template <typename T>
QList<T> build(const QByteArray& bytes) {
  QList<T> out;
  if (auto r = parseRec(bytes)) {
    const QList<Rec> items = r->arr(u"items");
    out.reserve(items.size());
    for (const Rec& it : items) out.push_back(T::parse(it));
  }
  return out;
}

// The baseline for BM_ConvReply600_ToMsgs: both read the same bytes, so the difference between
// them is roughly the cost of making the models.
void BM_ConvReply600_JsonOnly(benchmark::State& st) {
  const QByteArray bytes = convReply(600);
  for (auto _ : st) benchmark::DoNotOptimize(parseRec(bytes));
  st.SetBytesProcessed(st.iterations() * bytes.size());
  st.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ConvReply600_JsonOnly)->Unit(benchmark::kMillisecond);

void BM_ConvReply600_ToMsgs(benchmark::State& st) {
  const QByteArray bytes = convReply(600);
  for (auto _ : st) {
    auto msgs = build<Msg>(bytes);
    // A parse that failed or lost rows would look very fast; this turns it into a reported error.
    // The list is local to the loop body, so freeing it counts in the time too.
    if (msgs.size() != 600) st.SkipWithError("wrong message count");
    benchmark::DoNotOptimize(msgs);
  }
  st.SetItemsProcessed(st.iterations() * 600);
}
BENCHMARK(BM_ConvReply600_ToMsgs)->Unit(benchmark::kMillisecond);

// Only the models, from records already parsed: what a poll of known
// messages costs beyond the JSON reader.
void BM_Msgs600_FromRecords(benchmark::State& st) {
  // Parsed once before the loop, so the timed part holds only the list allocation, Msg::parse and
  // the release of the models.
  const QList<Rec> items = parseRec(convReply(600))->arr(u"items");
  for (auto _ : st) {
    QList<Msg> msgs;
    msgs.reserve(items.size());
    for (const Rec& r : items) msgs.push_back(Msg::parse(r));
    benchmark::DoNotOptimize(msgs);
  }
  st.SetItemsProcessed(st.iterations() * items.size());
}
BENCHMARK(BM_Msgs600_FromRecords)->Unit(benchmark::kMillisecond);

// One iteration turns all three replies into models, hence 1500 items. The replies are made before
// the loop, so writing the JSON is not timed.
void BM_ChatList500(benchmark::State& st) {
  const QByteArray dm = threadsReply(500), grp = groupsReply(500), people = peopleReply(500);
  for (auto _ : st) {
    auto t = build<DmThread>(dm);
    auto g = build<Grp>(grp);
    auto p = build<Person>(people);
    if (t.size() != 500 || g.size() != 500 || p.size() != 500) st.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(t);
    benchmark::DoNotOptimize(g);
    benchmark::DoNotOptimize(p);
  }
  st.SetItemsProcessed(st.iterations() * 1500);
}
BENCHMARK(BM_ChatList500)->Unit(benchmark::kMillisecond);

// The direct-message part of BM_ChatList500 alone, to tell which of the three lists a change in
// that figure comes from.
void BM_DmThreads500(benchmark::State& st) {
  const QByteArray dm = threadsReply(500);
  for (auto _ : st) benchmark::DoNotOptimize(build<DmThread>(dm));
  st.SetItemsProcessed(st.iterations() * 500);
}
BENCHMARK(BM_DmThreads500)->Unit(benchmark::kMillisecond);

// The change key's share of building a message: canonical text of each record.
void BM_Canonical600(benchmark::State& st) {
  // Records are parsed ahead of the loop. One iteration covers all of them, so the item rate is
  // per record and the printed time is for the full set.
  const QList<Rec> items = parseRec(convReply(600))->arr(u"items");
  for (auto _ : st)
    for (const Rec& r : items) benchmark::DoNotOptimize(canonical(r.raw()));
  st.SetItemsProcessed(st.iterations() * items.size());
}
BENCHMARK(BM_Canonical600)->Unit(benchmark::kMillisecond);

// The time column of 500 chat rows, redrawn on every change of the list.
void BM_FmtTime500(benchmark::State& st) {
  // The clock takes milliseconds: this is the 1'760'000'000 s of row 0, times 1000. With a fixed
  // now, the mix of recent and old rows does not depend on the day of the run. Rows step back two
  // hours each, so the last one, 499 * 7200 s, is about 41 days old. The clock has to outlive the
  // loop.
  async::ScopedVirtualClock vc(1'760'000'000'000LL);
  for (auto _ : st)
    for (int i = 0; i < 500; ++i) benchmark::DoNotOptimize(Fmt::time(1'760'000'000 - i * 7200));
  st.SetItemsProcessed(st.iterations() * 500);
}
BENCHMARK(BM_FmtTime500)->Unit(benchmark::kMicrosecond);

void BM_Pct(benchmark::State& st) {
  // One id with Cyrillic, spaces, a slash, an emoji that takes two UTF-16 units, and plain ASCII,
  // so a single call meets characters of one to four UTF-8 bytes.
  const QString id = QStringLiteral("Группа друзей / 2026 😀 k1abcdef0123456789");
  for (auto _ : st) benchmark::DoNotOptimize(pct(id));
}
BENCHMARK(BM_Pct);

}  // namespace

// Defines main(), so it stays outside the unnamed namespace and may appear only once in the linked
// program.
BENCHMARK_MAIN();
