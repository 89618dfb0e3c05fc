#pragma once
// What the routes of running a channel (ApiChMake.cpp) borrow from the
// channel protocol's own file: the channel document and post record a
// viewer sees, and the user's channel list after a change.
#include <QJsonObject>
#include <QString>

#include "ChannelWorld.h"

namespace standin {

class State;

QJsonObject channelDoc(const ChData& c, const QString& viewer, const State& s);
QJsonObject channelPostRec(const ChData& c, const ChPost& p, const QString& viewer);
void channelRelist(State& s, const ChData& c, const QString& viewer);
// The demo's income figures for the channels the world starts with.
void seedChannelRun(State& s);

}  // namespace standin
