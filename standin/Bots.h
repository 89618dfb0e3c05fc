#pragma once
// Bots that users make: each is a person of the world (its chat, avatar and
// profile are a person's) plus what only its owner sees: the API token, the
// webhook and the counters of what it has received. The routes
// (ApiBots.cpp) list, check, create, edit, re-key, picture and delete them;
// every change answers with the owner's whole bots document.
#include <QString>
#include <optional>
#include <vector>

namespace standin {

struct OwnBot {
  QString id, pub, owner, token, webhook;
  qint64 pending = 0;  // updates waiting to be fetched
  qint64 msgs = 0;     // messages received
};

struct BotWorld {
  std::vector<OwnBot> bots;  // in the order they were made
  int max = 3;               // bots one person may have
  qint64 seq = 0;
  OwnBot* byId(const QString& id);
  OwnBot* byPub(const QString& pub);
};

class State;
struct Req;
struct Reply;
struct Message;
struct Person;

// The routes of this file ("/api/mod/bots", "/api/mod/bot/..."); nothing
// when the request is not theirs.
std::optional<Reply> botsRoute(State& s, Req& r);
// A message sent to a user's own bot: nobody's code answers it here, it
// waits in the bot's queue. True when `bot` is such a bot.
bool botTakes(State& s, const Person& bot, const Message& m);
// The bot-making account and one bot of the demo user.
void seedBots(State& s);
// The documentation page of the bot API (a plain HTML page).
QString botApiDocsPage();

}  // namespace standin
