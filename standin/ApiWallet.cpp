// The wallet: the wallet document, transfers (which reach the other person's
// chat as currency cards) and the rating with its levels.
#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

#include "Service.h"

namespace standin {

namespace {

constexpr qint64 kDay = 86400;
const QString kCur = QStringLiteral("ЦЮ");

// Levels bring a lower fee and a higher daily limit.
int feeOff(int lvl) { return lvl < 2 ? 0 : lvl <= 4 ? 1 : lvl <= 7 ? 2 : lvl <= 10 ? 3 : 4; }
// A percentage on top of the base limit: 0 below level 2, then five per level, so level 4 gives
// 20.
int dayUp(int lvl) { return lvl < 2 ? 0 : lvl * 5; }
bool velto(const Person& p) { return p.velto.value("on").toBool(); }
// The base runs from 5 percent down to 1 as the level rises. At level 5 it is 3, which the
// subscription turns into 1.8, rounded to 2. The lower bound of 1 keeps the percentage from
// reaching zero.
int feePct(const Person& p) {
  const int base = 5 - feeOff(p.lvl);
  // The subscription takes the fee down to six tenths.
  return velto(p) ? std::max(1, int(std::lround(base * 0.6))) : base;
}
constexpr int kMinFee = 1;
// Multiplies before dividing, so nothing is lost to integer division: level 3 gives 50000 + 50000
// * 15 / 100 = 57500.
qint64 dayLimit(const Person& p) { return 50000 + 50000 * dayUp(p.lvl) / 100; }
bool staff(const Person& p) { return p.mod || p.admin; }

// Level L begins at 50·L² points.
qint64 levelStart(int lvl) { return 50LL * lvl * lvl; }

// Derives the number from the key alone, so nobody's card has to be stored. transfer() relies on
// this when it recomputes each card to find the recipient; a change here changes the number of
// every person.
QString cardOf(const QString& pub) {
  quint64 h = 1469598103934665603ULL;
  // Unsigned overflow wraps by definition, and the cast to quint8 makes the result independent of
  // whether char is signed.
  for (char ch : pub.toUtf8()) h = (h ^ quint8(ch)) * 1099511628211ULL;
  QString digits = QStringLiteral("2200");
  // Takes decimal digits from the low end, which with the fixed prefix makes 16. Once h runs out,
  // the rest are zeros.
  for (int i = 0; i < 12; ++i) {
    digits += QChar(u'0' + int(h % 10));
    h /= 10;
  }
  return digits;
}

// "by" is left out when empty, so its presence tells the client that a third party is involved.
QJsonObject entry(const Ledger& l) {
  QJsonObject o{{"frm", l.frm}, {"to", l.to}, {"note", l.note}, {"amt", l.amt}, {"ts", l.ts}};
  if (!l.by.isEmpty()) o.insert("by", l.by);
  return o;
}

}  // namespace

// Sets the treasury and replaces the whole ledger with invented history. Balances are not derived
// from it. With no other people around, just the treasury is set.
void seedWallet(State& s) {
  const qint64 now = s.nowS();
  const QString me = s.mePub;
  s.treasury = 1250000;
  QStringList others;
  for (const QString& pub : s.order) {
    const Person* p = s.person(pub);
    if (pub != me && p && !p->bot && !p->official) others << pub;
  }
  if (others.isEmpty()) return;
  // Ten notes against twelve kinds of row, so a pairing comes back only after 60 rows. Empty and
  // blank notes are among them.
  static const char* notes[] = {"перевод", "За обед 🍜", "", "Спасибо!", "На подарок Ане", "долг за кино",
                                "  ", "Скинулись на пиццу", "перевод", "За билеты в Манеж"};
  // Every kind of row, again and again, further back the older: a history
  // longer than the screen shows.
  std::vector<Ledger> out;
  for (int i = 0; i < 240; ++i) {
    // Rows are eight hours apart, from about 80 days ago to about eight hours ago. The jitter
    // stays below an hour, so the timestamps keep rising, and walletDoc() depends on that when it
    // reads the ledger backwards.
    const qint64 ts = now - (240 - i) * (kDay / 3) - (i * 977) % 3600;
    const QString who = others[i % others.size()];
    const QString note = QString::fromUtf8(notes[i % 10]);
    // Spreads the amounts over 50 to 2449: for i = 20, 2740 % 2400 + 50 gives 390.
    const qint64 amt = 50 + (i * 137) % 2400;
    switch (i % 12) {
      case 0: out.push_back({QStringLiteral("casna"), me, QStringLiteral("Зарплата за неделю"), {}, 1500, ts}); break;
      case 1: out.push_back({who, me, note, {}, amt, ts}); break;
      case 2: out.push_back({me, who, note, {}, amt, ts}); break;
      case 3: out.push_back({me, QStringLiteral("gift"), QString::fromUtf8(i % 2 ? "Роза" : ""), {}, 250, ts}); break;
      case 4: out.push_back({{}, me, QString(), {}, 300, ts}); break;
      case 5: out.push_back({me, QStringLiteral("casna"), QStringLiteral("комиссия"), {}, 5, ts}); break;
      // The demo account is neither side here, so this row appears in its log only if it is staff.
      case 6: out.push_back({{}, QStringLiteral("casna"), QStringLiteral("перевод"), who, 10000, ts}); break;
      // A transfer between other people, which walletDoc() must keep out of the demo account's
      // log.
      case 7: out.push_back({who, others[(i + 3) % others.size()], note, {}, amt, ts}); break;
      case 8: out.push_back({me, QStringLiteral("deval"), QString(), {}, 120, ts}); break;
      case 9: out.push_back({QStringLiteral("gift"), me, QStringLiteral("Продажа подарка"), {}, 400, ts}); break;
      case 10: out.push_back({who, me, QString(), {}, amt, ts}); break;
      default: out.push_back({me, who, QStringLiteral("перевод"), {}, amt, ts}); break;
    }
  }
  s.ledger = std::move(out);
}

// A known name with the wrong method ends in the same 404 as an unknown one.
Reply Service::econ(Req& r) {
  const QString what = r.seg.value(2);
  if (what == u"me" && r.method == u"GET") return walletDoc(r);
  if (what == u"send" && r.method == u"POST") return transfer(r);
  return Reply::error(404, QStringLiteral("Нет такого метода"));
}

// Builds everything the wallet screen needs in one document. The viewer must be a known person, as
// the lookup is dereferenced directly.
Reply Service::walletDoc(Req& r) {
  const Person& me = *state_.person(r.viewer);
  QJsonArray log;
  // Newest first; staff also see what happens to the treasury.
  for (auto it = state_.ledger.rbegin(); it != state_.ledger.rend() && log.size() < 250; ++it) {
    // Being named in "by" is enough for a row to belong to the viewer. The cap of 250 above counts
    // the rows that pass this filter, not the ones looked at.
    const bool mine = it->frm == me.pub || it->to == me.pub || it->by == me.pub;
    const bool treasury = staff(me) && (it->to == u"casna" || it->frm == u"casna");
    if (mine || treasury) log.append(entry(*it));
  }
  QJsonArray people, recipients;
  // Collected from the entire ledger, so a recipient stays listed after the payment has dropped
  // out of the log. Names such as "casna" get in too, but the loop below picks out only people.
  QSet<QString> sentTo;
  for (const Ledger& l : state_.ledger)
    if (l.frm == me.pub) sentTo.insert(l.to);
  for (const QString& pub : state_.order) {
    const Person* p = state_.person(pub);
    // Bots are left out because transfer() refuses them.
    if (!p || pub == me.pub || p->bot) continue;
    people.append(QJsonObject{{"pub", p->pub}, {"nick", p->display()}, {"username", p->handle}, {"city", p->city}});
    if (sentTo.contains(pub)) recipients.append(QJsonObject{{"pub", p->pub}, {"nick", p->display()}});
  }
  // Inside "earn", "next" grows with the marks already made: 5 at none, 8 after three, and 0 once
  // ten are reached.
  QJsonObject doc{{"cur", kCur},
                  {"me_pub", me.pub},
                  {"balance", me.balance},
                  {"holder", me.name},
                  {"card", cardOf(me.pub)},
                  {"earn", QJsonObject{{"on", true}, {"wait", 10}, {"base", 5}, {"n", me.marks}, {"max", 10},
                                       {"next", me.marks < 10 ? 5 + me.marks : 0}}},
                  {"log", log},
                  {"people", people},
                  {"recipients", recipients},
                  {"fee", feePct(me)},
                  {"min", kMinFee},
                  {"lite", me.lite}};
  if (staff(me)) {
    doc.insert("treasury", state_.treasury);
    // Paid on Mondays at noon.
    QDateTime next = QDateTime::fromSecsSinceEpoch(state_.nowS());
    // The time is set before stepping, so the days added below keep it at noon.
    next.setTime(QTime(12, 0));
    // At least one day is always added, so on a Monday, even before noon, the date is the Monday
    // after. From a Wednesday it is five days ahead.
    do next = next.addDays(1);
    while (next.date().dayOfWeek() != 1);
    doc.insert("salary", QJsonObject{{"weekly", 1500}, {"auto", true}, {"next", next.toSecsSinceEpoch()}});
  }
  return Reply::json(doc);
}

// All checks come before the first change, so a refused transfer leaves balances, ledger and chat
// untouched. Keep new checks above the point where the balance is reduced.
Reply Service::transfer(Req& r) {
  Person& me = *state_.person(r.viewer);
  const QString to = r.str("to").trimmed();
  const qint64 amt = r.num("amt");
  const QString note = r.str("note").trimmed().left(120);
  if (to.isEmpty()) return Reply::error(400, QStringLiteral("Укажи, кому отправить"));
  if (amt <= 0) return Reply::error(400, QStringLiteral("Сумма больше нуля"));

  // A key, @handle, handle, nick or name, or the card number with or without blanks.
  Person* dst = to.startsWith(u'@') ? state_.byHandle(to) : state_.person(to);
  if (!dst) {
    // Blanks are removed for the card comparison alone; names are compared as typed, since they
    // may contain blanks.
    QString digits = to;
    digits.remove(u' ');
    // The first match in the world's order wins, so of two people with the same nick the earlier
    // one gets the money.
    for (const QString& pub : state_.order) {
      Person* p = state_.person(pub);
      if (p && (p->handle.compare(to, Qt::CaseInsensitive) == 0 || p->display().compare(to, Qt::CaseInsensitive) == 0 ||
                p->name.compare(to, Qt::CaseInsensitive) == 0 || cardOf(pub) == digits)) {
        dst = p;
        break;
      }
    }
  }
  if (!dst) return Reply::error(404, QStringLiteral("Получатель не найден"));
  // Checked on the resolved person, which also catches someone entering their own handle or card
  // number.
  if (dst->pub == me.pub) return Reply::error(400, QStringLiteral("Нельзя перевести самому себе"));
  if (dst->bot) return Reply::error(400, QStringLiteral("Ботам ЦЮ не переводятся"));
  if (dst->blocked.contains(me.pub))
    return Reply::error(403, QStringLiteral("Пользователь ограничил круг тех, кто может ему писать"));

  // Rounds up to a whole unit: 101 at 5 percent is (505 + 99) / 100 = 6. The fee comes on top of
  // the amount, so this transfer needs 107.
  const qint64 fee = std::max<qint64>(kMinFee, (amt * feePct(me) + 99) / 100);
  if (me.balance < amt + fee)
    return Reply::error(400, QStringLiteral("Не хватает: с комиссией нужно %1 %2").arg(amt + fee).arg(kCur));
  // The limit covers a sliding 24 hours, not a calendar day. Fees, gifts and "deval" rows don't
  // count towards it, and reaching the limit exactly is allowed.
  qint64 today = 0;
  const qint64 dayStart = state_.nowS() - kDay;
  for (const Ledger& l : state_.ledger)
    if (l.frm == me.pub && l.ts > dayStart && l.to != u"casna" && l.to != u"gift" && l.to != u"deval") today += l.amt;
  if (today + amt > dayLimit(me))
    return Reply::error(400, QStringLiteral("Дневной лимит переводов — %1 %2").arg(dayLimit(me)).arg(kCur));

  // What leaves the sender equals what the recipient and the treasury receive, so the three lines
  // must stay in step.
  me.balance -= amt + fee;
  dst->balance += amt;
  state_.treasury += fee;
  // One point for each unit sent, not counting the fee. The level itself is not recalculated here.
  me.rating += int(amt);
  const qint64 now = state_.nowS();
  // Two rows with the same time: the transfer and its fee. Appending keeps the ledger in order of
  // time, and the "casna" target keeps the fee out of the daily sum.
  state_.ledger.push_back({me.pub, dst->pub, note, {}, amt, now});
  state_.ledger.push_back({me.pub, QStringLiteral("casna"), QStringLiteral("комиссия"), {}, fee, now});
  Conv* c = state_.dm(me.pub, dst->pub, true);
  // The message has no text; amount, currency and note travel in the extra data.
  state_.post(*c, me.pub, QStringLiteral("tsyu"), QString(), {{"amt", amt}, {"cur", kCur}, {"note", note}});
  return Reply::json({{"ok", true}, {"to_nick", dst->display()}, {"balance", me.balance}, {"fee", fee}});
}

Reply Service::rating(Req& r) {
  const Person& me = *state_.person(r.viewer);
  // Admins are shown at level 0, whatever level they have stored.
  const int lvl = me.admin ? 0 : me.lvl;
  // The upper bound is exclusive: level 3 runs from 450 to below 800. A rating outside that is
  // replaced by a point three fifths of the way, here 450 + 350 * 3 / 5 = 660.
  const qint64 from = levelStart(lvl), to = levelStart(lvl + 1);
  // The demo's ratings predate the level table: keep the points inside the level.
  const qint64 pts = me.rating >= from && me.rating < to ? me.rating : from + (to - from) * 3 / 5;
  QJsonArray rules{
      QJsonObject{{"t", "plus"}, {"h", "Переводы ЦЮ"}, {"d", "Каждый отправленный ЦЮ добавляет очко рейтинга."}},
      QJsonObject{{"t", "plus"}, {"h", "Подарки"}, {"d", "Покупка и улучшение подарков, в том числе себе."}},
      QJsonObject{{"t", "plus"}, {"h", "Маркет"}, {"d", "Покупки на маркете подарков, номеров и юзернеймов."}},
      QJsonObject{{"t", "minus"}, {"h", "Пополнение за рубли"}, {"d", "Купленные ЦЮ сами по себе рейтинг не дают."}},
      QJsonObject{{"h", "Начисления от команды"}, {"d", "Зарплата, бонусы и награды за метки не считаются."}},
  };
  // "pct" is a fraction from 0 to below 1, not a percentage, and stays 0 at level 0.
  return Reply::json({{"lvl", lvl},
                      {"pts", pts},
                      {"to", to},
                      {"pct", lvl > 0 ? double(pts - from) / double(to - from) : 0.0},
                      {"cur", kCur},
                      {"fee_off", feeOff(lvl)},
                      {"day_up", dayUp(lvl)},
                      {"rules", rules}});
}

}  // namespace standin

namespace standin {

namespace {

// The subscriber's amount is stored, not calculated, because a tenth more isn't always whole: 525
// gives 577.5, listed as 578. When changing tsyu, adjust velto by hand.
struct Pack {
  const char* id;
  int rub, tsyu, velto;
};
// The bigger the pack, the bigger the bonus; subscribers get a tenth more.
constexpr Pack kPacks[] = {
    {"s", 100, 100, 110}, {"m", 500, 525, 578}, {"l", 1000, 1100, 1210}, {"xl", 3000, 3450, 3795}, {"xxl", 10000, 12500, 13750},
};

}  // namespace

// Returns the amount of currency a pack brings, not its price. 0 means there is no such pack, and
// callers have to check for it.
qint64 packAmount(const QString& id, bool velto) {
  for (const auto& p : kPacks)
    if (id == QLatin1String(p.id)) return velto ? p.velto : p.tsyu;
  return 0;
}

Reply Service::veltoDoc(Req& r) {
  const Person& me = *state_.person(r.viewer);
  QJsonArray packs;
  for (const auto& p : kPacks)
    packs.append(QJsonObject{{"id", p.id}, {"rub", p.rub}, {"tsyu", p.tsyu}, {"tsyu_velto", p.velto}});
  // Anchored at both ends and with the port required: "localhost:8080" matches, "localhost" alone
  // or "localhost.example:80" doesn't. Being static, it is compiled once.
  static const QRegularExpression loopback(QStringLiteral("^(127\\.0\\.0\\.1|localhost|\\[::1\\]):\\d{1,5}$"));
  // The request's own host goes into the link only when it is a loopback address; otherwise the
  // configured base is used, so an arbitrary Host header can't steer the donation link.
  const QString base = loopback.match(r.host).hasMatch() ? QStringLiteral("http://") + r.host : baseUrl();
  // Fields absent from the stored subscription read as false, so someone who never subscribed gets
  // a complete document as well.
  return Reply::json({{"on", me.velto.value("on").toBool()},
                      {"forever", me.velto.value("forever").toBool()},
                      {"until", me.velto.value("until")},
                      {"plans", QJsonObject{{"m", QJsonObject{{"rub", 199}}}, {"y", QJsonObject{{"rub", 1990}}}}},
                      {"pay", me.velto.value("pay").toObject()},
                      {"pub", me.pub},
                      {"donate_url", base + QStringLiteral("/donate")},
                      {"colors", QJsonArray{"#6CB0FF", "#FF8FB1", "#B388FF", "#7CFFB2", "#FFD36B", "#FF7A59", "#6BE3FF",
                                            "#E6E8EE", "#FF5F6B"}},
                      {"icons", QJsonArray{"star", "crown", "shield", "bolt", "gem", "rocket", "heart", "flame"}},
                      {"nc", me.fx},
                      {"cur", kCur},
                      {"balance", me.balance},
                      {"packs", packs}});
}

}  // namespace standin
