#pragma once
// In-memory world of the stand-in service: people, conversations, messages,
// sessions and uploaded files. Everything here is plain data plus the rules
// that change it; the HTTP layer (Service) only translates requests into
// calls on State and its answers into JSON.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Bots.h"
#include "ChTalk.h"
#include "ChannelWorld.h"
#include "ChRun.h"
#include "Stories.h"
#include "MusicWorld.h"
#include "Safety.h"

namespace standin {

struct Person {
  QString pub, name, nick, handle, about, city;
  QString ava;        // avatar version; empty means no photo
  QByteArray photo;   // an uploaded photo (JPEG); generated when empty
  bool online = false, bot = false, official = false;
  qint64 seen = 0;    // last seen, Unix seconds; 0 when not told
  QString seenf;      // coarse last-seen class
  QJsonObject vac, fx, role, worn;
  int rating = 0, lvl = 1, marks = 0;
  bool ratingTeam = false;
  qint64 since = 0, reg = 0;
  QString country = QStringLiteral("RU");
  int modRating = 0;  // a staff member's rating in percent, shown on the profile instead of `rating` when set
  qint64 shiftSince = 0;  // when the shift under way began, Unix seconds
  QString channel;    // the id of the person's own channel; empty: none
  QJsonObject anon;   // the anonymous number on the profile; empty: none
  QJsonArray unames;  // collectible usernames
  bool hnft = false;  // the handle is a collectible username
  QString owner;      // bots: the owner's name
  QJsonArray cmds;    // bots: {"c","d"}
  QStringList replies;  // what this person answers now and then
  int replyAt = 0;
  // Own-account fields (meaningful for accounts that sign in).
  qint64 balance = 0;
  bool mod = false, admin = false, lite = false, cof = false, shift = false;
  QJsonObject features, velto;
  QSet<QString> blocked;

  QString display() const { return nick.isEmpty() ? name : nick; }
};

struct Message {
  qint64 id = 0, ts = 0, rev = 0;
  QString kind = QStringLiteral("text");
  QString author;     // public key; empty for service lines
  QString text;
  qint64 reply = 0;   // id of the quoted message
  bool edited = false, deleted = false;
  QJsonObject extra;  // kind-specific keys sent as they are (att, gift, kb ...)
  std::map<QString, QSet<QString>> rx;  // reaction key -> who reacted
  QSet<QString> playedBy;
};

struct Conv {
  QChar t;            // 'g', 'd' or 'p'
  QString id;         // group id, or the pair key of a direct chat
  QString name, owner;  // groups
  QStringList members;  // direct chats: both keys; groups: members
  QStringList bots;     // groups
  std::vector<Message> msgs;  // ascending id
  qint64 seq = 0;       // revision of the last change
  qint64 pin = 0;       // general chat: pinned message id
  int firstPoll = 300;  // messages a first poll (after=0) hands out at most: the newest
  QHash<QString, qint64> readUpTo;     // key -> last id read
  QHash<QString, qint64> typingUntil;  // key -> ms since epoch
  QString key() const { return QString(t) + u':' + id; }
  Message* find(qint64 mid);
  const Message* find(qint64 mid) const;
  qint64 lastId() const;
};

struct Upload {
  QByteArray data, mime;
  QString gen;        // seeded files are drawn on first request from this key
  QByteArray thumb;   // JPEG, may be empty
  int w = 0, h = 0, dur = 0;
  QString pk;
};

struct Session {
  QString pub;
  QHash<QString, qint64> cursor;  // conversation key -> last seq handed out
};

struct SignIn {
  QString via;
  qint64 createdMs = 0;
  bool confirmed = false;
  QString token;      // issued on confirmation, handed out once
  bool taken = false;
};

struct Notice {
  qint64 id = 0;
  QString kind, title, text, url;
};

// One movement of ЦЮ: between two accounts, or with a special account
// ("casna" the team's treasury, "deval", "gift"); an empty sender is the team.
struct Ledger {
  QString frm, to, note, by;
  qint64 amt = 0, ts = 0;
};

// A failure that maps to an HTTP status and an "error" text for the user.
struct Refusal {
  int status = 400;
  QString error;
};

class State {
 public:
  State();

  // Hooks the service installs: time, delayed work and change notices.
  std::function<qint64()> nowMs;
  std::function<void(int ms, std::function<void()>)> later;

  // --- people ---
  std::map<QString, Person> people;  // stable references while seeding
  QStringList order;  // people in the order lists show them
  QString mePub;      // the demo account
  Person* person(const QString& pub);
  const Person* person(const QString& pub) const;
  // The first official account among these keys (they are never added to groups).
  const Person* officialAmong(const QJsonArray& keys) const;
  Person* byHandle(QString handle);
  QJsonObject personRec(const Person& p, const QString& viewer) const;   // people lists
  QJsonObject peerRec(const Person& p, const QString& viewer) const;     // "peer" of a chat
  QJsonObject meRec(const Person& p) const;
  QJsonObject profileRec(const Person& p, const QString& viewer) const;
  std::optional<Refusal> checkHandle(const QString& handle, const QString& viewer) const;

  // --- conversations ---
  Conv general;
  std::map<QString, Conv> dms;     // pair key -> chat
  std::map<QString, Conv> groups;  // group id -> group
  static QString pairKey(const QString& a, const QString& b);
  Conv* dm(const QString& viewer, const QString& peer, bool create);
  Conv* group(const QString& id) { auto i = groups.find(id); return i == groups.end() ? nullptr : &i->second; }
  // The conversation named by a kind letter and an id as the client sends them.
  Conv* resolve(const QString& viewer, const QString& t, const QString& id, bool create);
  bool canSee(const Conv& c, const QString& viewer) const;

  QJsonObject msgRec(const Conv& c, const Message& m, const QString& viewer) const;
  QJsonArray itemsAfter(Conv& c, qint64 after, const QString& viewer) const;
  QStringList typingNames(const Conv& c, const QString& viewer) const;
  int unread(const Conv& c, const QString& viewer) const;

  // Adds a message; returns it. Scripted answers and notices follow.
  Message& post(Conv& c, const QString& author, const QString& kind, const QString& text,
                QJsonObject extra = {}, qint64 reply = 0);
  void touch(Conv& c, Message& m);  // marks a message changed
  void markRead(Conv& c, const QString& viewer);
  void setTyping(Conv& c, const QString& who, bool on);

  QJsonObject dmList(const QString& viewer) const;
  QJsonObject grpList(const QString& viewer) const;
  QJsonObject grpInfo(const Conv& c, const QString& viewer) const;

  // --- channels the user reads (only what the chat list shows of them) ---
  QList<QJsonObject> channels;
  // --- what the channel screens read and change, by channel id ---
  std::map<QString, ChData> chans;
  ChData* chan(const QString& idOrHandle);
  // --- comments, sticker packs and reposts (ApiChTalk.cpp) ---
  ChTalk talk;
  ChRun run;  // campaigns, channel bots, verification refusals
  // --- stories (ApiStories.cpp) ---
  StWorld st;
  MusicWorld music;  // the catalogue, ratings, the wave, reports (ApiMusic.cpp)
  SafetyWorld safety;  // privacy choices, abuse and bug reports (ApiSafety.cpp)
  BotWorld bots;     // users' own bots: tokens, webhooks, queues (ApiBots.cpp)
  // Anonymous numbers, collectible usernames and the markets (ApiMarket.cpp);
  // made on the first market request from the people's own collectibles.
  std::shared_ptr<struct MarketWorld> market;
  // The shop, the gifts people hold and the gift market's lots (ApiGifts.cpp).
  std::shared_ptr<struct GiftWorld> giftWorld;

  // --- the wallet (ApiWallet.cpp) ---
  std::vector<Ledger> ledger;  // oldest first
  qint64 treasury = 0;
  // Payment screenshots sent for the staff to check, oldest first.
  struct PayClaim {
    QString who, plan, pack;
    qint64 ts = 0;
  };
  std::vector<PayClaim> payClaims;

  // --- files ---
  QHash<QString, Upload> atts, voices, videos;
  QString newId(const char* prefix);
  // A picture or video clip drawn on its first request; its new id.
  QString seedAtt(const QString& t, int w, int h, int dur = 0);

  // --- sessions and sign-in ---
  QHash<QString, Session> sessions;  // token -> session
  QHash<QString, SignIn> signIns;    // nonce -> state
  QString issueToken(const QString& pub);

  // --- notification feed ---
  QHash<QString, std::vector<Notice>> feed;  // owner key -> items
  qint64 noticeSeq = 0;
  void notify(const QString& to, const QString& kind, const QString& title, const QString& text,
              const QString& url);

  // --- behaviour ---
  bool lively = true;    // peers answer, read and type
  int replyDelayMs = 3500;
  int turnGroup = 0, turnGeneral = 0, ambientAt = 0;
  void ambient();        // a line in the general chat from someone online
  void reactToSend(Conv& c, const Message& m, const QString& sender);
  void botAnswer(Conv& c, const Person& bot, const QString& sender, const QString& text);
  std::optional<QString> botCallback(Conv& c, const Message& m, const QString& data,
                                     const QString& viewer);  // toast text

  qint64 nextSeq() { return ++seqCounter_; }
  qint64 nowS() const { return nowMs() / 1000; }

 private:
  qint64 seqCounter_ = 1000;
  qint64 idCounter_ = 0;
};

// Fills a fresh state with the demo world.
void seed(State& s);
// Adds the group «Длинная переписка»: 600 messages of every kind, the newest
// a minute old (it heads the chat list), all handed out by the first poll.
// For measuring the app with a long conversation open.
void seedLongChat(State& s);
// Adds the chat list's demo channels that the world does not hold yet.
void seedChannels(State& s);
// Adds an uploaded attachment to a channel's new post; the refusal's text
// when the viewer may not post there or the post is not there.
std::optional<QString> attachToPost(State& s, const QString& viewer, const QString& channel, qint64 post, int n,
                                    const QJsonObject& att);
// Fills the wallets: a long history for the demo account, the treasury.
void seedWallet(State& s);
// Comments on a few demo posts, the sticker packs; comments off in one channel.
void seedTalk(State& s);
// Stories of a few people, two channels and the demo account.
void seedStories(State& s);
// Live stories of a channel for a viewer: how many, and how many unseen.
std::pair<int, int> channelStories(const State& s, const QString& chid, const QString& viewer);
// A channel post shared to the sharer's own stories.
void repostToStory(State& s, const QString& by, const ChData& c, const ChPost& p);

// Text entity helper: the UTF-16 range of `part` inside `text`.
QJsonObject ent(const QString& text, const QString& part, const char* kind, const QString& url = {});

}  // namespace standin
