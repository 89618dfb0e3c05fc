#pragma once
// What the channel views read of the server's records, read once. Every
// field has the value the lenient readers give for a missing key or a value
// of the wrong kind (core/Json.h): nothing here fails on what the server
// sends. The views draw from these; the records themselves go on only to
// the parts that keep or send them whole.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/Json.h"

namespace channels {

// One reaction on a post: its key, how many gave it, whether the user did.
struct RxChip {
  QString key;
  qint64 n = 0;
  bool me = false;
  friend bool operator==(const RxChip&, const RxChip&) = default;
};
// The chips of a post's "rx", most given first; equal counts by key.
QList<RxChip> rxChips(const core::Rec& post);

// A channel document ("ch" of a channel's answer, a row of a channel list,
// the channel of a feed item).
struct Channel {
  QString id, name, handle, ava;
  bool ver = false;    // verified
  bool sub = false;    // the user subscribed
  bool mine = false;   // the user's own channel
  bool can = false;    // the user may post (owner or co-administrator)
  bool coadm = false;  // the user is one of its administrators
  bool pay = false;    // it takes tips and paid posts
  bool cmOff = false;  // comments are off
  bool seeSubs = false, pinned = false;
  bool boss = false;   // the user may add and remove its bots
  qint64 subs = 0;               // subscribers
  qint64 bal = 0, earned = 0;    // the owner's income: now and in all
  qint64 stories = 0, unseen = 0;  // its stories, and those the user has not seen
  qint64 unread = 0;               // posts the user has not read (channel lists)
  QString last;                    // the newest post's preview line (channel lists)
  // What its information card shows.
  QString about, ownerName;
  QStringList adms;      // the administrators' names
  bool dup = false;      // its address is the owner's profile name
  QString vtxt;          // the verification pill's text
  QString vst, vrsn;     // the verification request's state and why it was refused

  static Channel parse(const core::Rec& ch);
  // Whether a record names a channel at all: its id and name as texts.
  // Without them a card would show a channel of no name, or open nothing.
  static bool named(const core::Rec& ch);
  // Whether it can be shown where its subscribers are counted (a header, a
  // row of a list): named, and its subscribers a number, never "0
  // подписчиков" for a count that was not sent.
  static bool readable(const core::Rec& ch);
};

// The ad of a promoted post or of an ad card.
struct Ad {
  QString id;
  QString head, text;

  static Ad parse(const core::Rec& ad);
};

// The channel a repost came from.
struct PostOrigin {
  QString cid, name;
  bool ver = false;
};

// A paid post the user has not opened.
struct PostLock {
  qint64 n = 0;      // attachments behind the lock
  qint64 price = 0;  // in ЦЮ
};

// A face in a post's comments row.
struct Commenter {
  QString pub, avatar, name;
};

// A channel's income as its owner sees it: the account, the rules the
// audience reward follows ("mon" of the document), today, all time and the
// last days.
struct Income {
  qint64 bal = 0, earned = 0;
  qint64 wdmin = 0;  // the smallest withdrawal
  struct Rules {
    double rate = 0;  // ЦЮ per reader
    qint64 cap = 0, min = 0, age = 0, fee = 0;
    qint64 pmax = 0;  // the highest price of a paid post; below 1: the default
  } rules;
  qint64 readers = 0, active = 0, est = 0, tips = 0, sales = 0;  // today
  qint64 withdrawn = 0, reward = 0;                                // in all
  struct Day {
    QString d;  // "YYYY-MM-DD"
    qint64 reach = 0, reward = 0, tips = 0, sales = 0;
  };
  QList<Day> hist;

  static Income parse(const core::Rec& ch);
  static Rules parseRules(const core::Rec& mon);
};

// One campaign of the ad cabinet.
struct Campaign {
  QString id;
  QString cid, ava, name;  // the channel it promotes
  QString st;              // "pending", "on", "pause", "done", ...
  QString stt;             // the state as the service words it
  QString head, text;
  QString why;             // why it was refused
  qint64 shows = 0, clk = 0, subs = 0;
  double spent = 0;
  qint64 bud = 0, cpm = 0;

  static Campaign parse(const core::Rec& a);
};

// The ad cabinet's document: the account, the campaigns, the limits of a
// new one and the channels it may promote with their recent posts.
struct AdCabinet {
  QString cur;  // the currency's name; empty: ЦЮ
  qint64 bal = 0;
  QList<core::Rec> items;  // the campaigns (Campaign)
  qint64 minBud = 0, minCpm = 0, maxCpm = 0;
  struct Promotable {
    QString id, name;
    struct PostLine {
      qint64 id = 0;
      QString t;  // its first words; empty: none
    };
    QList<PostLine> posts;
  };
  QList<Promotable> chs;

  static AdCabinet parse(const core::Rec& d);
};

// The giveaway a post carries.
struct Giveaway {
  QString prize;
  bool sub = false;     // for subscribers only
  qint64 parts = 0;     // participants
  qint64 end = 0;       // Unix seconds; below 1: no end told
  bool done = false;    // drawn
  bool org = false;     // the user runs it
  bool joined = false;  // the user takes part
  // The winners' names once drawn; a winner without a record is left out,
  // one whose name is no text or number shows as an empty name.
  QStringList winners;

  static Giveaway parse(const core::Rec& g);
};

// One bot working in a channel.
struct ChBot {
  QString pub, name, avatar, handle;

  static ChBot parse(const core::Rec& r);
};

// One subscriber of a channel's list.
struct Subscriber {
  QString pub, name, avatar, handle;
  bool online = false;
  bool owner = false, adm = false;

  static Subscriber parse(const core::Rec& r);
};

// One item of the subscriptions feed: a channel with a post (recommended or
// promoted) or with an ad of its own.
struct FeedEntry {
  core::Rec ch;  // the channel document
  std::optional<core::Rec> post, ad;
  bool rec = false;  // recommended
  QString cid;       // the channel's id
  QString adId;      // the ad's id, empty without one

  static FeedEntry parse(const core::Rec& item);
};

struct Post {
  qint64 id = 0;
  qint64 ts = 0;  // published, Unix seconds
  qint64 ed = 0;  // last edited; below 1: never
  qint64 views = 0;
  qint64 comments = 0;
  QString text;
  QList<core::Rec> atts;  // the attachments, in order (channels/Attachments.h reads them)
  std::optional<PostOrigin> fwd;
  std::optional<PostLock> lock;
  // The owner's sales line of a paid post: shown when the post says how
  // many bought it.
  bool sales = false;
  qint64 price = 0, sold = 0, income = 0;
  std::optional<core::Rec> gw;  // the giveaway it carries (channels/GwCard.h)
  QList<RxChip> rx;             // the reactions, most given first
  QList<Commenter> commenters;

  static Post parse(const core::Rec& p);
  // Whether a record can be shown as a post: its id, its date and its text
  // (empty for a post of attachments alone, but a text), and a price that
  // is a number wherever it says one (a locked post's, a paid post's).
  static bool readable(const core::Rec& p);
  // The id alone, for the sheets that only pass the post on.
  static qint64 idOf(const core::Rec& p);
};

// One comment under a post.
struct Comment {
  qint64 id = 0;
  qint64 ts = 0;
  QString apub;            // the author's key
  QString by, avatar;      // the author's name and picture
  QString text;
  QString img;             // the service's name of its photo
  std::optional<QString> stk;  // a pack sticker's id: set when "stk" is a record
  QString st;              // a built-in sticker's id
  bool canDel = false;     // the service lets the user delete it

  static Comment parse(const core::Rec& c);
  // Whether a record can be shown as a comment: its id, its date, its
  // author's name and its text as a text.
  static bool readable(const core::Rec& c);
  // The id alone, for keys of long lists.
  static qint64 idOf(const core::Rec& c);
};

// A sticker pack of the comments' sticker panel.
struct StickerPack {
  QString id;
  QStringList items;  // its stickers' ids
  static StickerPack parse(const core::Rec& p);
};

// The cover colours of a channel, as its owner's edit sheet offers them.
struct Covers {
  // The sets a verified channel may choose from: "covs" when it is a list of
  // lists of texts, else nothing.
  std::optional<QList<QStringList>> sets;
  // The chosen set: "covi" when it is a whole number, else -1.
  int chosen = -1;

  static Covers parse(const core::Rec& ch);
};

}  // namespace channels
