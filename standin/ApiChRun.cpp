// Running a channel: its subscribers and administrators
// (GET /api/mod/ch/<id>/subs, the "addadm" action), the checks of a
// verification request before the channel action takes it, the channel's
// bots (POST /api/mod/ch/<id>/bots) and the advertising cabinet
// (GET and POST /api/mod/ads, POST /api/mod/ads/hit). Shows of running ads
// are counted as the channels feed is read.
#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "ChMake.h"
#include "ChRun.h"
#include "Service.h"

namespace standin {

// Accepts a whole JSON number or a string holding one: 12.0 and " 40 " pass, 12.5, "4.5" and a
// missing value give nothing. Signs and limits are left to the callers, since zero and negative
// numbers pass.
std::optional<qint64> amountOf(const QJsonValue& v) {
  if (v.isDouble()) {
    const double d = v.toDouble();
    // The range test has to precede the cast, because converting a double outside the range of
    // qint64 is undefined. The bound lies a little under 2^63, about 9.22e18.
    if (d != std::floor(d) || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
    return qint64(d);
  }
  if (v.isString()) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

namespace {

// The empty viewer is ruled out first, so that it cannot match a channel with an empty owner.
bool owns(const ChData& c, const QString& v) { return !v.isEmpty() && c.owner == v; }
bool runs(const ChData& c, const QString& v) { return owns(c, v) || c.admins.contains(v); }
// Strips spaces and tabs only. Line breaks at the ends stay and count toward the length limits,
// unlike with QString::trimmed.
QString trimmed(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
  return s.mid(a, b - a);
}

// ---- subscribers and administrators

QJsonObject subRow(const State& s, const ChData& c, const QString& key) {
  const Person* p = s.person(key);
  QJsonObject o{{"pub", key}, {"owner", c.owner == key}, {"adm", c.admins.contains(key)}};
  // A key without a known person still gives a row, with only the key and the two flags.
  if (p) {
    o.insert("name", p->display());
    o.insert("avatar", p->ava);
    o.insert("online", p->online);
    o.insert("handle", p->handle);
  }
  return o;
}

Reply subs(State& s, Req& r, ChData& c) {
  const QString v = r.viewer;
  // Administrators may read the list; can_adm in the reply tells them apart from the owner, who
  // alone may appoint others.
  if (!runs(c, v)) return Reply::error(403, QStringLiteral("Подписчиков видят только владелец и админы"));
  // The owner first, then the administrators, then readers by name.
  QStringList keys{c.owner};
  QStringList rest;
  for (const auto& k : c.readers)
    if (k != c.owner) rest << k;
  // Administrators sort before the other readers, and names decide within each group. A reader
  // without a known person is ordered by key, so the comparison always has a text to use.
  std::sort(rest.begin(), rest.end(), [&](const QString& a, const QString& b) {
    const bool aa = c.admins.contains(a), ba = c.admins.contains(b);
    if (aa != ba) return aa;
    const Person *pa = s.person(a), *pb = s.person(b);
    return (pa ? pa->display() : a).localeAwareCompare(pb ? pb->display() : b) < 0;
  });
  // Administrators who are not readers are missing from the sorted list, so they are put at its
  // front, still behind the owner.
  for (const auto& k : c.admins)
    if (!rest.contains(k) && k != c.owner) rest.prepend(k);
  keys << rest;
  const QString q = r.q("q").trimmed();
  QJsonArray items;
  for (const auto& k : keys) {
    const Person* p = s.person(k);
    if (!q.isEmpty()) {
      // The leading @ is dropped for matching keys and handles, but display names are compared
      // with the query as typed. "@ann" therefore finds the handle "ann", yet not a display name
      // "Ann".
      const QString h = q.startsWith(u'@') ? q.mid(1) : q;
      const bool hit = k.contains(h, Qt::CaseInsensitive) ||
                       (p && (p->display().contains(q, Qt::CaseInsensitive) || p->handle.contains(h, Qt::CaseInsensitive)));
      if (!hit) continue;
    }
    items.append(subRow(s, c, k));
  }
  // The total covers all subscribers, including those known only as a number, so neither the
  // search nor the length of the list changes it.
  return Reply::json({{"items", items}, {"can_adm", owns(c, v)}, {"total", c.extraSubs + c.readers.size()}});
}

Reply addAdmin(State& s, Req& r, ChData& c) {
  if (!owns(c, r.viewer)) return Reply::error(403, QStringLiteral("Назначать админов может только владелец"));
  const QString who = r.str("pub");
  if (who == c.owner) return Reply::error(400, QStringLiteral("Владелец и так управляет каналом"));
  // The key must belong to a known person who also reads the channel. The owner was turned away
  // before this, with a message of its own.
  if (!s.person(who) || !c.readers.contains(who))
    return Reply::error(400, QStringLiteral("Админом можно сделать только подписчика"));
  if (c.admins.contains(who)) return Reply::error(409, QStringLiteral("Уже админ канала"));
  c.admins << who;
  ++c.rev;
  return Reply::json({{"ok", true}});
}

// Checks the request the channel action then takes; nothing when it passes.
std::optional<Reply> checkVreq(State& s, Req& r, ChData& c) {
  // The checks run from who may ask, through the channel's state, to the text. Nothing is stored
  // until the last one has passed.
  if (!owns(c, r.viewer)) return Reply::error(403, QStringLiteral("Заявку подаёт владелец"));
  if (c.ver) return Reply::error(400, QStringLiteral("У канала уже есть галочка"));
  if (c.vst == u"pending") return Reply::error(409, QStringLiteral("Заявка уже на проверке"));
  if (trimmed(r.str("who")).isEmpty()) return Reply::error(400, QStringLiteral("Напиши, кто ты"));
  // The minimum is measured without the outer spaces and tabs, so padding does not help to reach
  // 20. The maximums below are measured on the text as sent.
  if (trimmed(r.str("why")).size() < 20)
    return Reply::error(400, QStringLiteral("Объясни подробнее, зачем каналу галочка"));
  if (r.str("why").size() > 2000 || r.str("who").size() > 400 || r.str("link").size() > 1000)
    return Reply::error(400, QStringLiteral("Слишком длинная заявка"));
  // Drops the vrsn text of an earlier request, so chRunKeys stops sending it to the owner once a
  // new request is in.
  s.run.vrsn.erase(c.id);
  // Kept under the channel id, so a later request replaces the earlier one.
  s.run.vreqs[c.id] = QJsonObject{{"who", r.str("who")}, {"why", r.str("why")}, {"link", r.json.value("link")}};
  return std::nullopt;
}

// ---- bots

Reply bots(State& s, Req& r, ChData& c) {
  const QString v = r.viewer;
  if (!runs(c, v)) return Reply::error(403, QStringLiteral("Ботов канала видят только владелец и админы"));
  // Indexing creates an empty list for a channel that had none, so even "list" may add an entry.
  // The reference lets "add" and "del" change the stored list directly.
  QStringList& list = s.run.bots[c.id];
  const QString act = r.str("act");
  if (act == u"list") {
    QJsonArray out;
    // Only keys are stored, and names and pictures are looked up on each request. A key whose
    // person is no longer known is left out of the reply but stays in the list.
    for (const auto& k : list)
      if (const Person* p = s.person(k))
        out.append(QJsonObject{{"pub", p->pub}, {"avatar", p->ava}, {"name", p->display()}, {"handle", p->handle}});
    return Reply::json({{"bots", out}});
  }
  if (act != u"add" && act != u"del") return Reply::error(400, QStringLiteral("Неизвестное действие"));
  // Placed after "list", so administrators may see the bots while only the owner changes them.
  if (!owns(c, v)) return Reply::error(403, QStringLiteral("Ботов добавляет и убирает владелец"));
  const QString typed = r.str("bot").trimmed();
  const Person* bot = s.byHandle(typed);
  // A handle that belongs to an ordinary person gets the same answer as an unknown one.
  if (!bot || !bot->bot) return Reply::error(404, QStringLiteral("Бот не найден"));
  if (act == u"add") {
    if (list.contains(bot->pub)) return Reply::error(409, QStringLiteral("Бот уже в канале"));
    if (list.size() >= 10) return Reply::error(400, QStringLiteral("В канале не больше 10 ботов"));
    list << bot->pub;
  } else if (!list.removeAll(bot->pub)) {
    // removeAll returns how many entries it removed, and zero means the bot was not in this
    // channel.
    return Reply::error(404, QStringLiteral("Этого бота нет в канале"));
  }
  return Reply::json({{"ok", true}});
}

// ---- advertising

QString statusText(const QString& st) {
  if (st == u"pending") return QStringLiteral("На проверке");
  if (st == u"on") return QStringLiteral("Идёт");
  if (st == u"pause") return QStringLiteral("На паузе");
  if (st == u"done") return QStringLiteral("Бюджет израсходован");
  if (st == u"rejected") return QStringLiteral("Отклонена");
  if (st == u"stop") return QStringLiteral("Остановлена");
  // A state without a text of its own is shown by its code.
  return st;
}

// The moderator looks at a campaign a few seconds after it was sent.
void moderate(State& s) {
  // No timer drives this. The cabinet, the campaign actions and the feed call it before they look
  // at states, so a decision takes effect with the first such request after the delay.
  const qint64 now = s.nowMs();
  for (auto& a : s.run.ads) {
    if (a.st != u"pending" || now - a.madeMs < s.run.moderationMs) continue;
    // The space between heading and text keeps the end of one and the start of the other from
    // forming the word together. Letter case is ignored.
    if ((a.head + u' ' + a.text).contains(QStringLiteral("казино"), Qt::CaseInsensitive)) {
      a.st = QStringLiteral("rejected");
      a.why = QStringLiteral("Азартные игры рекламировать нельзя");
      // The whole budget goes back, because a pending campaign has had no charged shows and cannot
      // be topped up. Leaving the pending state ensures that the refund happens once.
      if (Person* p = s.person(a.owner)) p->balance += a.bud;
      s.ledger.push_back({QStringLiteral("ads"), a.owner, QStringLiteral("Возврат: реклама отклонена"), {}, a.bud, s.nowS()});
    } else {
      a.st = QStringLiteral("on");
    }
  }
}

// The id goes out as text, the form campOf and adHit compare with. If the channel is gone, its
// name and picture are empty and the campaign's own figures remain.
QJsonObject campRec(const State& s, const AdCamp& a) {
  const auto it = s.chans.find(a.cid);
  const ChData* c = it == s.chans.end() ? nullptr : &it->second;
  return QJsonObject{{"id", QString::number(a.id)},
                     {"cid", a.cid},
                     {"ava", c ? c->ava : QString()},
                     {"name", c ? c->name : QString()},
                     {"st", a.st},
                     {"stt", statusText(a.st)},
                     {"head", a.head},
                     {"text", a.text},
                     {"why", a.why},
                     {"shows", a.shows},
                     {"clk", a.clk},
                     {"subs", a.subs},
                     {"spent", a.spent},
                     {"bud", a.bud},
                     {"cpm", a.cpm}};
}

Reply cabinet(State& s, const QString& v) {
  // Runs before the balance is read below, so a refund made by this very request is already
  // included.
  moderate(s);
  QJsonArray items;
  // Campaigns are appended as they are made, so walking backwards lists the newest first.
  for (auto it = s.run.ads.rbegin(); it != s.run.ads.rend(); ++it)
    if (it->owner == v) items.append(campRec(s, *it));
  QJsonArray chs;
  for (const auto& [id, c] : s.chans) {
    if (c.deleted || !runs(c, v)) continue;
    QJsonArray posts;
    // Offers up to 20 of the newest posts that carry no price. Skipped paid posts do not use up
    // the 20.
    for (auto p = c.posts.rbegin(); p != c.posts.rend() && posts.size() < 20; ++p)
      if (p->price <= 0) posts.append(QJsonObject{{"id", p->id}, {"t", p->text.left(40)}});
    chs.append(QJsonObject{{"id", c.id}, {"name", c.name}, {"posts", posts}});
  }
  const Person* me = s.person(v);
  return Reply::json({{"items", items},
                      {"bal", me ? me->balance : 0},
                      {"cur", QStringLiteral("ЦЮ")},
                      {"chs", chs},
                      {"min_bud", s.run.minBud},
                      {"min_cpm", s.run.minCpm},
                      {"max_cpm", s.run.maxCpm}});
}

// The id and the owner must both match, so another person's campaign is answered like one that
// does not exist. The pointer leads into the stored list and must not be kept across an append to
// it.
AdCamp* campOf(State& s, const Req& r) {
  const QString id = r.str("id");
  for (auto& a : s.run.ads)
    if (QString::number(a.id) == id && a.owner == r.viewer) return &a;
  return nullptr;
}

// Moves ЦЮ between the user and the advertising account; false when the
// balance does not cover it.
bool charge(State& s, const QString& who, qint64 amt, const QString& note) {
  Person* p = s.person(who);
  // Callers have to check the lower limit of amt first, since a negative amount would pass this
  // test and raise the balance. On failure neither the balance nor the ledger changes.
  if (!p || p->balance < amt) return false;
  p->balance -= amt;
  s.ledger.push_back({who, QStringLiteral("ads"), note, {}, amt, s.nowS()});
  return true;
}

Reply newCampaign(State& s, Req& r) {
  const QString v = r.viewer;
  ChData* c = s.chan(r.str("cid"));
  if (!c || !runs(*c, v)) return Reply::error(403, QStringLiteral("Продвигать можно только свой канал"));
  // A pid of 0 promotes the channel without a particular post, but the field has to be present: a
  // missing one is refused.
  const auto pid = amountOf(r.json.value("pid"));
  if (!pid || *pid < 0) return Reply::error(400, QStringLiteral("Пост не найден"));
  if (*pid > 0 && std::none_of(c->posts.begin(), c->posts.end(), [&](const ChPost& p) { return p.id == *pid; }))
    return Reply::error(404, QStringLiteral("Пост не найден"));
  const QString head = trimmed(r.str("head"));
  const QString text = trimmed(r.str("text"));
  if (head.size() < 3 || head.size() > 60) return Reply::error(400, QStringLiteral("Заголовок — от 3 до 60 знаков"));
  if (text.size() > 160) return Reply::error(400, QStringLiteral("Описание — не больше 160 знаков"));
  const auto bud = amountOf(r.json.value("bud"));
  const auto cpm = amountOf(r.json.value("cpm"));
  if (!bud || !cpm) return Reply::error(400, QStringLiteral("Бюджет и цену нужно указать целыми числами"));
  if (*bud < s.run.minBud) return Reply::error(400, QStringLiteral("Бюджет — от %1 ЦЮ").arg(s.run.minBud));
  if (*cpm < s.run.minCpm || *cpm > s.run.maxCpm)
    return Reply::error(400, QStringLiteral("Цена за 1000 показов — от %1 до %2 ЦЮ").arg(s.run.minCpm).arg(s.run.maxCpm));
  // Charging comes after all the other checks, so a refused campaign costs nothing. The full
  // budget is taken now, and later shows only move spent toward it.
  if (!charge(s, v, *bud, QStringLiteral("Реклама канала «%1»").arg(c->name)))
    return Reply::error(402, QStringLiteral("Не хватает ЦЮ на балансе"));
  AdCamp a;
  a.id = s.run.nextAd++;
  a.owner = v;
  a.cid = c->id;
  a.pid = *pid;
  a.head = head;
  a.text = text;
  a.bud = *bud;
  a.cpm = *cpm;
  // The moderation delay is measured from this moment, in milliseconds.
  a.madeMs = s.nowMs();
  s.run.ads.push_back(a);
  return Reply::json({{"ok", true}, {"id", QString::number(a.id)}});
}

Reply adsAct(State& s, Req& r) {
  moderate(s);
  const QString act = r.str("act");
  // Handled before the lookup because a new campaign has no id to find yet.
  if (act == u"new") return newCampaign(s, r);
  AdCamp* a = campOf(s, r);
  if (!a) return Reply::error(404, QStringLiteral("Кампания не найдена"));
  if (act == u"pause") {
    if (a->st != u"on") return Reply::error(400, QStringLiteral("Поставить на паузу можно только идущую кампанию"));
    a->st = QStringLiteral("pause");
  } else if (act == u"resume") {
    if (a->st != u"pause") return Reply::error(400, QStringLiteral("Кампания не на паузе"));
    a->st = QStringLiteral("on");
  } else if (act == u"stop") {
    if (a->st != u"pending" && a->st != u"on" && a->st != u"pause")
      return Reply::error(400, QStringLiteral("Кампания уже завершена"));
    // The spent part is rounded up to a whole unit: with a budget of 100 and 12.3 spent, 13 are
    // kept and 87 go back. The lower bound of 0 keeps the refund from turning into a charge.
    const qint64 back = std::max<qint64>(0, a->bud - qint64(std::ceil(a->spent)));
    a->st = QStringLiteral("stop");
    if (Person* p = s.person(a->owner)) p->balance += back;
    s.ledger.push_back({QStringLiteral("ads"), a->owner, QStringLiteral("Остаток рекламного бюджета"), {}, back, s.nowS()});
  } else if (act == u"topup") {
    const auto amt = amountOf(r.json.value("amt"));
    if (!amt) return Reply::error(400, QStringLiteral("Сумма должна быть целым числом ЦЮ"));
    if (*amt < 10) return Reply::error(400, QStringLiteral("Пополнить можно от 10 ЦЮ"));
    // A finished campaign may be topped up, but a pending, rejected or stopped one may not. For
    // the rejected and stopped ones the money has already been returned.
    if (a->st != u"on" && a->st != u"pause" && a->st != u"done")
      return Reply::error(400, QStringLiteral("Эту кампанию пополнить нельзя"));
    // Subtracting from the maximum tests for overflow without causing it, and it has to come
    // before the charge so that a refusal takes no money.
    if (*amt > std::numeric_limits<qint64>::max() - a->bud) return Reply::error(400, QStringLiteral("Слишком большой бюджет"));
    if (!charge(s, a->owner, *amt, QStringLiteral("Пополнение рекламы"))) return Reply::error(402, QStringLiteral("Не хватает ЦЮ на балансе"));
    a->bud += *amt;
    // Fresh budget sets a finished campaign running again, while a paused one stays paused until
    // "resume".
    if (a->st == u"done") a->st = QStringLiteral("on");
  } else {
    return Reply::error(400, QStringLiteral("Неизвестное действие"));
  }
  return Reply::json({{"ok", true}});
}

Reply adHit(State& s, Req& r) {
  const QString id = r.str("id"), k = r.str("k");
  for (auto& a : s.run.ads)
    if (QString::number(a.id) == id) {
      // Opens and subscriptions have separate counters. Another kind of hit changes neither, and
      // the reply is the same.
      if (k == u"open") ++a.clk;
      if (k == u"sub") ++a.subs;
    }
  return Reply::json({{"ok", true}});
}

// One read of the feed shows every running ad once and charges its price.
void feedRead(State& s) {
  // Comes first so that a campaign approved by this read already gets a show from it.
  moderate(s);
  for (auto& a : s.run.ads) {
    if (a.st != u"on") continue;
    ++a.shows;
    // cpm is the price of a thousand shows, so a cpm of 50 adds 0.05 per read and a budget of 100
    // lasts about 2000 reads. The cap keeps spent from passing the budget, and reaching it ends
    // the campaign below.
    a.spent = std::min(double(a.bud), a.spent + double(a.cpm) / 1000.0);
    if (a.spent >= double(a.bud)) a.st = QStringLiteral("done");
  }
}

}  // namespace

// Returns a reply for the requests it answers in full and nothing for the others. Nothing can also
// follow work already done here, such as counted shows or a stored verification request.
std::optional<Reply> chRunRoute(State& s, Req& r) {
  const QString what = r.seg.value(2);
  const QStringList rest = r.seg.mid(3);
  const bool post = r.method == u"POST";
  if (what == u"ads") {
    if (rest.isEmpty()) return post ? adsAct(s, r) : cabinet(s, r.viewer);
    if (rest == QStringList{QStringLiteral("hit")} && post) return adHit(s, r);
    return std::nullopt;
  }
  if (what != u"ch") return std::nullopt;
  if (!post && rest == QStringList{QStringLiteral("feed")}) {
    // Only the counting and charging happen here; the feed itself is built in Service::channelRun.
    feedRead(s);
    return std::nullopt;
  }
  if (rest.size() != 2) return std::nullopt;
  ChData* c = s.chan(rest.value(0));
  if (!c) return std::nullopt;
  const QString sub = rest.value(1);
  if (!post && sub == u"subs") return subs(s, r, *c);
  if (post && sub == u"bots") return bots(s, r, *c);
  if (post && sub == u"act") {
    const QString act = r.str("act");
    if (act == u"addadm") return addAdmin(s, r, *c);
    // A failed check gives the error reply, and a passed one gives nothing, so the request remains
    // for the channel action to carry out.
    if (act == u"vreq") return checkVreq(s, r, *c);
  }
  return std::nullopt;
}

void chRunKeys(QJsonObject& doc, const ChData& c, const QString& v, const State& s) {
  const bool m = owns(c, v);
  doc.insert("boss", m);
  const auto why = s.run.vrsn.find(c.id);
  // Only the owner receives the text; others get an empty string, so the key is present either
  // way.
  doc.insert("vrsn", m && why != s.run.vrsn.end() ? why->second : QString());
  bool dup = false;
  // Tells the owner that a person has the same address as the channel, ignoring case. For other
  // viewers the people are not searched and dup stays false.
  if (m && !c.handle.isEmpty())
    for (const auto& [k, p] : s.people) dup = dup || p.handle.compare(c.handle, Qt::CaseInsensitive) == 0;
  doc.insert("dup", dup);
}

std::vector<QJsonObject> adFeedItems(State& s, const QString& viewer) {
  moderate(s);
  std::vector<QJsonObject> out;
  for (const auto& a : s.run.ads) {
    // Advertisers do not see their own campaigns in their feed.
    if (a.st != u"on" || a.owner == viewer) continue;
    const ChData* c = s.chan(a.cid);
    // The campaign outlives its channel, so a missing or deleted channel only drops the item and
    // leaves the campaign's state alone.
    if (!c || c->deleted) continue;
    QJsonObject item{{"ch", channelDoc(*c, viewer, s)},
                     {"ad", QJsonObject{{"id", QString::number(a.id)}, {"head", a.head}, {"text", a.text}}}};
    // Without a post number, or when that post is no longer there, the item has no "p" and
    // advertises the channel alone.
    if (a.pid > 0)
      for (const auto& p : c->posts)
        if (p.id == a.pid) item.insert("p", channelPostRec(*c, p, viewer));
    out.push_back(item);
  }
  return out;
}

}  // namespace standin
