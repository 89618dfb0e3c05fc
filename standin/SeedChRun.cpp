// The demo world's running of channels: readers and an administrator in the
// channels the demo account owns, a bot in one of them, an earlier refused
// verification request, and advertising campaigns in every state the
// cabinet shows.
#include "ChRun.h"
#include "State.h"

namespace standin {

void seedChRun(State& s) {
  const QString me = s.mePub;
  const QStringList readers = {"aN8xK2pQr5Lm", "mK4tR7vB2nHs", "kT9wE3yU6iOp", "sG2hJ5kL8zXc", "oL7vB1nM4qWe",
                               "iV3rT6yU9pAs", "nT5dF8gH1jKl", "aR6tY9uI2oPz", "pL1kJ4hG7fDs", "vK9zX6cV3bNm"};
  if (ChData* c = s.chan(QStringLiteral("chCoffee10"))) {
    for (const auto& k : readers)
      if (s.person(k)) c->readers << k;
    c->admins << QStringLiteral("mK4tR7vB2nHs");
    c->vst = QStringLiteral("rejected");
    s.run.vrsn[c->id] = QStringLiteral("Мало подписчиков для галочки");
    s.run.bots[c->id] << QStringLiteral("bW4eR7tY0uIo");
  }
  if (ChData* c = s.chan(QStringLiteral("chTrips03")))
    for (const auto& k : readers.mid(0, 4))
      if (s.person(k)) c->readers << k;

  const qint64 now = s.nowMs();
  auto camp = [&](const char* cid, const QString& st, const QString& head, const QString& text, qint64 bud,
                  qint64 cpm, qint64 shows) -> AdCamp& {
    AdCamp a;
    a.id = s.run.nextAd++;
    a.owner = me;
    a.cid = QString::fromLatin1(cid);
    a.st = st;
    a.head = head;
    a.text = text;
    a.bud = bud;
    a.cpm = cpm;
    a.shows = shows;
    a.clk = shows / 40;
    a.subs = shows / 160;
    a.spent = std::min(double(bud), double(shows) * double(cpm) / 1000.0);
    a.madeMs = now - 86400000;
    s.run.ads.push_back(a);
    return s.run.ads.back();
  };
  camp("chTrips03", QStringLiteral("done"), QStringLiteral("Путешествия без туроператоров"), QString(), 100, 20, 5000);
  camp("chCoffee10", QStringLiteral("rejected"), QStringLiteral("Кофейное казино"), QStringLiteral("Выиграй пачку зерна"),
       200, 30, 0)
      .why = QStringLiteral("Азартные игры рекламировать нельзя");
  camp("chCoffee10", QStringLiteral("on"), QStringLiteral("Кофе, который вы сварите сами"),
       QStringLiteral("Рецепты, обжарка и лучшие кофейни города"), 1500, 25, 12717);
  // Campaigns of other people, so that the demo's feed carries a promoted
  // channel and a promoted post.
  camp("chSpace07", QStringLiteral("on"), QStringLiteral("Космос каждый день"),
       QStringLiteral("Снимки телескопов, запуски ракет и новости науки — коротко и понятно. Подпишитесь, чтобы не "
                      "пропустить затмение."),
       5000, 20, 3120)
      .owner = QStringLiteral("kT9wE3yU6iOp");
  if (const ChData* c = s.chan(QStringLiteral("chCook06")); c && !c->posts.isEmpty()) {
    AdCamp& a = camp("chCook06", QStringLiteral("on"), QStringLiteral("Рецепты на каждый день"), QString(), 3000, 30, 880);
    a.owner = QStringLiteral("sG2hJ5kL8zXc");
    a.pid = c->posts.last().id;
  }
}

}  // namespace standin
