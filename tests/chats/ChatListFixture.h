/*
 * Chat-list test inputs come in two forms: structs filled directly by the makers, and JSON that a
 * fake server returns over HTTP. The fixture's request handler picks an answer by URL path and
 * reads the fixture's members at that moment, so a test can change them after SetUp and the next
 * request sees the new values. Paths it does not know get an empty JSON object with status 200.
 */
#pragma once
// A signed-in view model whose server answers the chat list's requests from
// documents the test sets, and small makers of chat-list sources.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <map>

#include "chats/ChatList.h"
#include "shell/ShellFixture.h"

namespace chatstest {

inline core::Rec rec(const QJsonObject& o) { return core::Rec(o); }

inline core::Grp grp(const QString& id, const QString& name, qint64 ts, const QString& last = {}, qint64 unread = 0,
                     qint64 count = 3, const QString& kind = QStringLiteral("text")) {
  core::Grp g;
  g.id = id;
  g.name = name;
  g.ts = ts;
  g.last = last;
  g.unread = unread;
  g.count = count;
  g.kind = kind;
  return g;
}

inline core::DmThread dm(const QString& pub, const QString& name, qint64 ts, const QString& last = {},
                         qint64 unread = 0, bool mine = false, const QString& handle = {}) {
  core::DmThread t;
  t.peer.pub = pub;
  t.peer.name = name;
  t.peer.handle = handle;
  t.ts = ts;
  t.last = last;
  // Fixed to text, unlike grp and msg, which take the kind as an argument.
  t.kind = QStringLiteral("text");
  t.unread = unread;
  t.mine = mine;
  return t;
}

inline core::Msg msg(qint64 id, qint64 ts, const QString& by, const QString& text, bool mine = false,
                     const QString& kind = QStringLiteral("text")) {
  core::Msg m;
  m.id = id;
  m.ts = ts;
  m.by = by;
  m.text = text;
  m.mine = mine;
  m.kind = kind;
  return m;
}

// Returns the server's JSON form rather than a parsed struct, ready to append to myChannels or
// foundChannels.
inline QJsonObject channel(const QString& id, const QString& name, qint64 ts, int unread = 0,
                           const QString& last = {}, const QString& handle = {}, bool ver = false,
                           const QString& ava = {}) {
  return QJsonObject{{"id", id},         {"name", name}, {"ts", ts},   {"unread", unread}, {"last", last},
                     {"handle", handle}, {"ver", ver},   {"ava", ava}, {"about", ""}};
}

class ChatListTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    fake->onRequest([this](const core::HttpRequest& r) {
      const QString path = r.url.path();
      auto doc = [](const QJsonObject& o) {
        return core::HttpResponse{.status = 200, .body = QJsonDocument(o).toJson(QJsonDocument::Compact)};
      };
      if (path == u"/api/mod/ch") {
        // Checked before myChannels is used, so a set flag hides the channels a test has filled
        // in.
        if (chFails) return core::HttpResponse{.status = 400, .body = R"({"error":"Каналы недоступны"})"};
        return doc({{"items", myChannels}});
      }
      if (path == u"/api/mod/ch/search") return doc({{"items", foundChannels}});
      if (path == u"/api/mod/dm/people") {
        const QString q = QUrlQuery(r.url).queryItemValue("q", QUrl::FullyDecoded);
        // An entry holding an empty array still wins over foundPeople, so one query can find
        // nobody while others find people. Keys are compared with the decoded query text.
        return doc({{"items", peopleFor.contains(q) ? peopleFor[q] : foundPeople}});
      }
      return core::HttpResponse{.status = 200, .body = "{}"};
    });
    // Runs after the handler is installed, so requests set off by signing in already get these
    // answers.
    signedIn();
  }

  // Requests whose path (without the query) is `path`, with their queries.
  QStringList sent(const QString& path) const {
    QStringList out;
    // Queries stay percent-encoded: a search for "a b" is listed as q=a%20b. A request without a
    // query adds an empty string, so the list's size equals the number of matching requests.
    for (const auto& r : fake->requests())
      if (r.url.path() == path) out << r.url.query(QUrl::FullyEncoded);
    return out;
  }

  QJsonArray myChannels, foundChannels, foundPeople;
  std::map<QString, QJsonArray> peopleFor;  // people search answers by query, before foundPeople
  bool chFails = false;
};

}  // namespace chatstest
