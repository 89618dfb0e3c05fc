#pragma once
// Running channels beyond posting: the advertising campaigns of every user,
// the bots working in channels and the reasons given with refused
// verification requests. The routes (ApiChRun.cpp) answer the subscriber
// list, administrator appointments, verification checks, channel bots and
// the advertising cabinet; the feed's reads count the running ads' shows.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace standin {

struct AdCamp {
  qint64 id = 0;
  QString owner, cid;
  qint64 pid = 0;
  QString head, text, why;
  QString st = QStringLiteral("pending");
  qint64 bud = 0, cpm = 0;
  qint64 shows = 0, clk = 0, subs = 0;
  double spent = 0;
  qint64 madeMs = 0;  // moderation takes a few seconds from here
};

struct ChRun {
  std::vector<AdCamp> ads;  // oldest first
  qint64 nextAd = 1;
  std::map<QString, QStringList> bots;  // channel id -> bot keys, in the order added
  std::map<QString, QString> vrsn;      // channel id -> reason of the last refusal
  std::map<QString, QJsonObject> vreqs; // channel id -> the last request, as staff read it
  qint64 minBud = 50, minCpm = 10, maxCpm = 500;
  int moderationMs = 5000;
};

class State;
struct Req;
struct Reply;
struct ChData;

// A whole number of ЦЮ from a JSON body: a number that is whole and fits in
// 64 bits, or a text of digits that does; anything else is refused.
std::optional<qint64> amountOf(const QJsonValue& v);

// The routes of this file, tried before the channel routes: an answer, or
// nothing when the request belongs to another route (a feed read is counted
// and then left to the feed's own route).
std::optional<Reply> chRunRoute(State& s, Req& r);
// Keys the channel document carries for running it: "boss", "vrsn", "dup".
void chRunKeys(QJsonObject& doc, const ChData& c, const QString& viewer, const State& s);
// The running campaigns as `viewer` sees them in the feed: {"ch", "ad"},
// and "p" for a promoted post. A viewer's own campaigns are not shown.
std::vector<QJsonObject> adFeedItems(State& s, const QString& viewer);
// Bots, refusals, campaigns and more readers of the demo world.
void seedChRun(State& s);

}  // namespace standin
