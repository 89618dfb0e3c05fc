#pragma once
// Giveaways attached to channel posts, the ad event reports, and the ads the
// channels feed mixes in.
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace standin {

struct ChGw {
  bool sub = false;        // only subscribers may take part
  QString prize;
  bool done = false;
  qint64 end = 0;          // Unix seconds; 0: no end time
  QSet<QString> parts;     // participants the demo models one by one
  qint64 extraParts = 0;   // and the others
  QStringList win;         // winners' names once drawn
};

struct ChData;
struct ChPost;
class State;
struct Req;
struct Reply;

// The giveaway record of a post as `viewer` sees it.
QJsonObject gwFor(const ChData& c, const ChGw& g, const QString& viewer);
// POST /api/mod/ch/<id>/gw: "join" or "leave" the giveaway of post "id".
Reply giveawayAct(State& s, Req& r, ChData& c);
// Giveaways and the reactions of many readers on the demo channels.
void seedChannelExtras(State& s);

}  // namespace standin
