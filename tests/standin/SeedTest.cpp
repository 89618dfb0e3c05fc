// The seeded demo world reads the way the client reads it: every message,
// chat row, person and file has the keys and value kinds the parsers expect.
#include <QFile>
#include <QtEndian>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include "Fixture.h"

namespace standin::testing {
namespace {

using Seed = StandinTest;

// This set is the whitelist for a single record in checkMessage and also the exact total expected
// by EXPECT_EQ(kinds, kKinds). A kind added here must therefore occur both in the ordinary seeded
// chats and in the long chat, or those tests fail.
const QSet<QString> kKinds{"text", "system", "sticker", "ustk", "media", "voice",
                           "video", "card",  "gift",    "tsyu", "remind"};

// Checks one message record; returns its kind.
QString checkMessage(const core::Rec& m, const QSet<qint64>& ids, const QSet<QString>& people) {
  // Hundreds of records pass through here in one run, so the id goes into the failure texts to
  // tell which record broke.
  const QString where = QStringLiteral("message %1").arg(m.i64(u"id"));
  const std::string w = where.toStdString();
  // The checks here are EXPECT, not ASSERT, because ASSERT needs a void function and this one
  // returns the kind. A failed check doesn't stop the function, so optionals are tested again
  // before they are read.
  EXPECT_GT(m.i64(u"id"), 0) << w;
  EXPECT_GT(m.i64(u"ts"), 1600000000) << w;
  const QString kind = m.str(u"kind");
  EXPECT_TRUE(kKinds.contains(kind)) << w << " kind " << kind.toStdString();
  // These three must be present as strings even when they are empty. Whether empty is allowed
  // depends on the kind, as the branch on system below shows.
  for (const char16_t* k : {u"by", u"apub", u"text"}) EXPECT_TRUE(m.value(k).isString()) << w;
  EXPECT_TRUE(m.value(u"mine").isBool()) << w;
  EXPECT_TRUE(m.value(u"tome").isBool()) << w;
  if (kind == u"system") {
    EXPECT_FALSE(m.str(u"text").isEmpty()) << w;
  } else {
    // The author must be in the set the caller built from the people list plus the signed-in
    // account. System lines are exempt, as they need only a text.
    EXPECT_TRUE(people.contains(m.str(u"apub"))) << w;
    EXPECT_FALSE(m.str(u"by").isEmpty()) << w;
  }
  // Optional keys: one that is absent passes, one that is present must hold an object. Which of
  // them a kind can't do without is decided in the chain on kind further down.
  for (const char16_t* k : {u"role", u"fx", u"rep", u"fwd", u"att", u"preview", u"card", u"rx", u"rk", u"stk"})
    if (m.has(k)) EXPECT_TRUE(m.value(k).isObject()) << w << " " << QString::fromUtf16(k).toStdString();
  if (const auto fx = m.obj(u"fx")) {
    // The pattern is static, so it is built once for all records. The anchors demand the whole
    // form: "#1a2B3c" passes, "#fff" and "red" do not.
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    EXPECT_TRUE(hex.match(fx->str(u"c")).hasMatch()) << w;
  }
  if (const auto rep = m.obj(u"rep")) {
    // A quoted message has to be in the same answer as its reply, since ids holds only that
    // answer's messages. A reply to something older than the first poll fails here.
    EXPECT_TRUE(ids.contains(rep->i64(u"id"))) << w;
    EXPECT_FALSE(rep->str(u"text").isEmpty()) << w;
  }
  if (const auto rx = m.obj(u"rx"))
    for (const QString& key : rx->raw().keys()) {
      // Each key of rx names one reaction and its value holds the count n and the flag me. A
      // reaction nobody holds must be left out rather than sent with n = 0.
      const auto r = rx->obj(key);
      EXPECT_TRUE(r) << w;
      // EXPECT_TRUE records the failure but goes on, so this line keeps an empty optional from
      // being read below.
      if (!r) continue;
      EXPECT_GE(r->int_(u"n"), 1) << w;
      EXPECT_TRUE(r->value(u"me").isBool()) << w;
    }
  // Entities stay inside the text, counted in UTF-16 units as the client counts.
  const qsizetype n = m.str(u"text").size();
  // A record without ents yields an empty array here, so the loop simply doesn't run.
  for (const QJsonValue& v : m.value(u"ents").toArray()) {
    const core::Rec e(v.toObject());
    EXPECT_GE(e.int_(u"o"), 0) << w;
    EXPECT_GE(e.int_(u"l"), 1) << w;
    // The end may touch the end of the text but not pass it. With a text of 5 units, o = 2 and l =
    // 3 gives 5 and passes, l = 4 gives 6 and fails. An emoji outside the basic plane takes two
    // units.
    EXPECT_LE(e.int_(u"o") + e.int_(u"l"), n) << w;
    EXPECT_FALSE(e.str(u"t").isEmpty()) << w;
    // Only entities of type "a" carry an address, and a plain http one is refused.
    if (e.str(u"t") == u"a") EXPECT_TRUE(e.str(u"u").startsWith(QStringLiteral("https://"))) << w;
  }
  // The keyboard is an array of rows and each row an array of buttons. An empty row fails, as does
  // a button without a label in t.
  for (const QJsonValue& row : m.value(u"kb").toArray()) {
    EXPECT_TRUE(row.isArray()) << w;
    EXPECT_FALSE(row.toArray().isEmpty()) << w;
    for (const QJsonValue& b : row.toArray()) EXPECT_FALSE(core::Rec(b.toObject()).str(u"t").isEmpty()) << w;
  }
  if (const auto p = m.obj(u"preview")) EXPECT_TRUE(p->value(u"url").isString()) << w;  // empty: not shown

  // From here the kind decides which payload must be there. System has no branch, because its one
  // demand was checked above.
  if (kind == u"media") {
    const auto att = m.obj(u"att");
    EXPECT_TRUE(att) << w;
    if (att) {
      EXPECT_FALSE(att->str(u"id").isEmpty()) << w;
      EXPECT_TRUE(att->str(u"t") == u"photo" || att->str(u"t") == u"video") << w;
      EXPECT_GT(att->int_(u"w"), 0) << w;
      EXPECT_GT(att->int_(u"h"), 0) << w;
      // The flag must be sent explicitly as a boolean; the test below sorts attachments by it into
      // those with and those without a thumbnail.
      EXPECT_TRUE(att->value(u"th").isBool()) << w;
    }
  } else if (kind == u"voice") {
    const auto v = m.obj(u"voice");
    EXPECT_TRUE(v) << w;
    // Peaks are either absent as an empty string or exactly 40 characters from 0-9 and a-z; 39 or
    // 41 characters fail.
    static const QRegularExpression peaks(QStringLiteral("^([0-9a-z]{40})?$"));
    if (v) {
      EXPECT_GT(v->int_(u"dur"), 0) << w;
      EXPECT_TRUE(peaks.match(v->str(u"pk")).hasMatch()) << w;
    }
    EXPECT_TRUE(m.value(u"pl").isBool()) << w;
  } else if (kind == u"video") {
    const auto v = m.obj(u"video");
    // The && stops at an empty optional, so v is never read without a value. The same form serves
    // card, gift and ustk below.
    EXPECT_TRUE(v && !v->str(u"id").isEmpty() && v->value(u"poster").isBool()) << w;
    EXPECT_TRUE(m.value(u"pl").isBool()) << w;
  } else if (kind == u"card") {
    const auto c = m.obj(u"card");
    EXPECT_TRUE(c && people.contains(c->str(u"pub"))) << w;
  } else if (kind == u"gift") {
    const auto g = m.obj(u"gift");
    EXPECT_TRUE(g && !g->str(u"name").isEmpty()) << w;
  } else if (kind == u"tsyu") {
    EXPECT_GT(m.i64(u"amt"), 0) << w;
    EXPECT_EQ(m.str(u"cur"), QStringLiteral("ЦЮ")) << w;
  } else if (kind == u"sticker") {
    EXPECT_FALSE(m.str(u"sticker").isEmpty()) << w;
  } else if (kind == u"ustk") {
    const auto s = m.obj(u"stk");
    EXPECT_TRUE(s && !s->str(u"id").isEmpty()) << w;
  } else if (kind == u"remind" || kind == u"text") {
    // An empty text is accepted only when a preview takes its place, the case the next test counts
    // as bareUrl.
    EXPECT_TRUE(!m.str(u"text").isEmpty() || m.has(u"preview")) << w;
  }
  return kind;
}

// Each record's own rules are left to checkMessage, while this test checks what spans records:
// order of ids, the data around the list, and whether all chats together show every variant.
TEST_F(Seed, EveryMessageReadsAsTheClientExpects) {
  QSet<QString> people;
  for (const auto& p : me->get(QStringLiteral("/api/mod/dm/people")).rec.arr(u"items")) people << p.str(u"pub");
  // The signed-in account is added separately because it writes messages too, and checkMessage
  // would otherwise reject it as an unknown author.
  people << me->get(QStringLiteral("/api/mod/me")).rec.str(u"pub");
  ASSERT_GE(people.size(), 13);

  QStringList bases{QStringLiteral("/api/mod/chat")};
  for (const auto& t : me->get(QStringLiteral("/api/mod/dm")).rec.arr(u"items"))
    bases << QStringLiteral("/api/mod/dm/") + t.obj(u"peer")->str(u"pub");
  for (const auto& g : me->get(QStringLiteral("/api/mod/grp")).rec.arr(u"items"))
    bases << QStringLiteral("/api/mod/grp/") + g.str(u"id");
  // One general chat, at least 8 direct ones and 3 groups. Without this floor a short list would
  // let the loop below pass with little checked.
  ASSERT_GE(bases.size(), 1 + 8 + 3);

  QSet<QString> kinds, ents;
  // The flags are only ever raised, across all chats, and judged after the loop, so it doesn't
  // matter which chat holds a variant.
  bool reply = false, fwd = false, reactions = false, kb = false, rk = false, preview = false, tome = false,
       role = false, fx = false, edited = false, noThumb = false, thumb = false, bareUrl = false, noUrl = false,
       linkKb = false, ownRx = false;
  QSet<QString> authorsOfGeneral;
  for (const QString& base : bases) {
    SCOPED_TRACE(base.toStdString());
    const Answer a = me->get(base + QStringLiteral("?after=0"));
    ASSERT_EQ(a.status, 200);
    EXPECT_GT(a.rec.i64(u"seq"), 0);
    EXPECT_TRUE(a.rec.value(u"typing").isArray());
    const QList<core::Rec> items = a.rec.arr(u"items");
    ASSERT_FALSE(items.isEmpty());
    QSet<qint64> ids;
    qint64 prev = 0;
    // This first pass fills ids completely before any record is checked, because checkMessage
    // looks up quoted ids in it. Starting from prev = 0 also makes the first id positive.
    for (const auto& m : items) {
      EXPECT_GT(m.i64(u"id"), prev);  // ascending, unique
      prev = m.i64(u"id");
      ids << prev;
    }
    EXPECT_LE(prev, a.rec.i64(u"seq"));  // ids and the cursor share one number space
    for (const auto& m : items) {
      kinds << checkMessage(m, ids, people);
      for (const QJsonValue& e : m.value(u"ents").toArray()) ents << e.toObject().value("t").toString();
      reply |= m.has(u"rep");
      fwd |= m.has(u"fwd");
      reactions |= m.has(u"rx");
      kb |= !m.value(u"kb").toArray().isEmpty();
      rk |= m.has(u"rk");
      preview |= m.has(u"preview");
      if (const auto p = m.obj(u"preview")) {
        // A preview with an empty url raises noUrl. One with a url in a message without text
        // raises bareUrl. One with both a url and a text raises neither.
        noUrl |= p->str(u"url").isEmpty();
        bareUrl |= !p->str(u"url").isEmpty() && m.str(u"text").isEmpty();
      }
      edited |= m.bool_(u"edited");
      // The conditional picks which of the two variables is assigned, so each attachment raises
      // exactly one of them.
      if (const auto att = m.obj(u"att")) (att->bool_(u"th") ? thumb : noThumb) = true;
      for (const QJsonValue& row : m.value(u"kb").toArray())
        for (const QJsonValue& b : row.toArray()) linkKb |= !b.toObject().value("u").toString().isEmpty();
      if (const auto rx = m.obj(u"rx"))
        for (const QString& key : rx->raw().keys()) ownRx |= rx->obj(key) && rx->obj(key)->bool_(u"me");
      tome |= m.bool_(u"tome");
      role |= m.has(u"role");
      fx |= m.has(u"fx");
      // System lines are left out because they need not name an author, and an empty apub would
      // count as one more person.
      if (base.endsWith(u"/chat") && m.str(u"kind") != u"system") authorsOfGeneral << m.str(u"apub");
    }
    if (base.contains(u"/dm/")) {
      // ASSERT ends the test here, so the reads of peer below can't meet an empty optional.
      ASSERT_TRUE(a.rec.obj(u"peer"));
      EXPECT_FALSE(a.rec.obj(u"peer")->str(u"name").isEmpty());
      // Qt reports any JSON number as a double, so this accepts whole numbers and refuses a string
      // or a missing key.
      EXPECT_TRUE(a.rec.value(u"peer_read").isDouble());
    }
    if (base.contains(u"/grp/")) {
      const auto info = a.rec.obj(u"info");
      ASSERT_TRUE(info);
      EXPECT_FALSE(info->str(u"name").isEmpty());
      EXPECT_GE(info->arr(u"members").size(), 3);
    }
  }
  // Equality works both ways: a kind the seed no longer contains fails just as an unknown one
  // does.
  EXPECT_EQ(kinds, kKinds);
  for (const char* t : {"b", "i", "a", "c", "pre", "sp", "q", "u", "s"}) EXPECT_TRUE(ents.contains(QLatin1String(t))) << t;
  EXPECT_TRUE(reply && fwd && reactions && kb && rk && preview && tome && role && fx);
  // The demo shows every bubble variant: edited, media with and without a
  // thumbnail, a preview alone and one without an address, link buttons,
  // the user's own reactions.
  EXPECT_TRUE(edited && thumb && noThumb && bareUrl && noUrl && linkKb && ownRx);
  EXPECT_GE(authorsOfGeneral.size(), 10);
}

TEST_F(Seed, ChatListRowsAndPeople) {
  const QList<core::Rec> dms = me->get(QStringLiteral("/api/mod/dm")).rec.arr(u"items");
  ASSERT_GE(dms.size(), 8);
  // Starting from the largest value lets the first row pass whatever its time is. Later rows may
  // share a time with the one before, but may not be newer.
  qint64 prevTs = std::numeric_limits<qint64>::max();
  bool someUnread = false;
  for (const auto& t : dms) {
    const auto peer = t.obj(u"peer");
    ASSERT_TRUE(peer);
    EXPECT_FALSE(peer->str(u"pub").isEmpty());
    EXPECT_FALSE(peer->str(u"name").isEmpty());
    EXPECT_TRUE(kKinds.contains(t.str(u"kind")));
    EXPECT_LE(t.i64(u"ts"), prevTs);  // newest first
    prevTs = t.i64(u"ts");
    someUnread |= t.int_(u"unread") > 0;
    // A partner is shown online, or with a moment or a class of last seen.
    EXPECT_TRUE(peer->bool_(u"online") || peer->i64(u"seen") > 0 || !peer->str(u"seenf").isEmpty() ||
                peer->has(u"vac"))
        << peer->str(u"name").toStdString();
  }
  EXPECT_TRUE(someUnread);

  const QList<core::Rec> groups = me->get(QStringLiteral("/api/mod/grp")).rec.arr(u"items");
  ASSERT_EQ(groups.size(), 3);
  for (const auto& g : groups) {
    EXPECT_FALSE(g.str(u"id").isEmpty());
    EXPECT_FALSE(g.str(u"name").isEmpty());
    EXPECT_GE(g.int_(u"count"), 3);
    EXPECT_FALSE(g.str(u"last").isEmpty());
  }

  const QList<core::Rec> people = me->get(QStringLiteral("/api/mod/dm/people")).rec.arr(u"items");
  int online = 0, bots = 0;
  for (const auto& p : people) {
    // A bool adds 0 or 1, so the sums count the people with the flag set.
    online += p.bool_(u"online");
    bots += p.bool_(u"bot");
  }
  EXPECT_GE(online, 4);
  EXPECT_EQ(bots, 3);  // the weather bot, and two more to add to groups

  // The people search matches names and handles, and honours the limit.
  const QList<core::Rec> found = me->get(QStringLiteral("/api/mod/dm/people?lim=20&q=%D0%B0%D0%BD%D0%BD%D0%B0")).rec.arr(u"items");
  // The query is percent-encoded and not Latin, while the handle found is plain Latin, so the
  // single hit must come from the name.
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].str(u"handle"), QStringLiteral("anya_kuz"));
  // Exactly two rows are expected, so the seeded people must keep at least two matches for "a", or
  // the limit isn't what is being tested.
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/dm/people?lim=2&q=a")).rec.arr(u"items").size(), 2);
}

// An MPEG-4 file that starts with its header ("ftyp", then the index for
// fast start); decoding it is tested through the real player.
void checkClip(const QByteArray& mp4, int) {
  // ASSERT returns from this helper only, and the calling test goes on with its next file.
  ASSERT_GT(mp4.size(), 1000);
  // An MPEG-4 box starts with a four-byte size followed by its four-byte type, hence the offset of
  // 4.
  EXPECT_EQ(mp4.mid(4, 4), QByteArray("ftyp"));
  EXPECT_LT(mp4.indexOf("moov"), mp4.indexOf("mdat")) << "the index comes first";
}

// Follows the ids found in messages to the routes that serve them and decodes what comes back. The
// general chat and the direct ones are walked, the groups are not. The counters at the end make
// sure there was something to fetch.
TEST_F(Seed, FilesOfSeededMessagesAndAvatarsAreServed) {
  int pictures = 0, sounds = 0, aac = 0, posters = 0;
  QStringList bases{QStringLiteral("/api/mod/chat")};
  for (const auto& t : me->get(QStringLiteral("/api/mod/dm")).rec.arr(u"items"))
    bases << QStringLiteral("/api/mod/dm/") + t.obj(u"peer")->str(u"pub");
  for (const QString& base : bases)
    for (const auto& m : me->get(base + QStringLiteral("?after=0")).rec.arr(u"items")) {
      if (const auto att = m.obj(u"att")) {
        const QString path = QStringLiteral("/api/mod/att/") + att->str(u"id");
        // The thumbnail is requested whatever the flag th says, so an attachment marked as having
        // none must still answer here with an image that decodes.
        EXPECT_FALSE(QImage::fromData(me->get(path + QStringLiteral("/th")).body).isNull()) << path.toStdString();
        if (att->str(u"t") == u"photo") {
          // The declared w and h must equal the pixels of the picture itself. Only photos are
          // decoded this way; attached videos go through checkClip further down.
          const QImage full = QImage::fromData(me->get(path).body);
          EXPECT_EQ(full.width(), att->int_(u"w"));
          EXPECT_EQ(full.height(), att->int_(u"h"));
        }
        ++pictures;
      }
      if (const auto v = m.obj(u"voice")) {
        const Answer a = me->get(QStringLiteral("/api/mod/voice/") + v->str(u"id"));
        EXPECT_EQ(a.status, 200);
        // Real AAC notes from scripts/gen-media ("ftyp" box), or made-up WAV.
        EXPECT_TRUE(a.body.mid(4, 4) == "ftyp" || a.body.startsWith("RIFF"));
        // Voice notes with an ftyp box are counted apart from the total, because made-up WAV notes
        // alone would satisfy the format check above.
        if (a.body.mid(4, 4) == "ftyp") ++aac;
        ++sounds;
      }
      if (const auto v = m.obj(u"video")) {
        // The poster has its own route below that of the clip, so both are fetched for each round
        // of this loop that has a video.
        EXPECT_FALSE(QImage::fromData(me->get(QStringLiteral("/api/mod/video/") + v->str(u"id") + QStringLiteral("/poster")).body).isNull());
        checkClip(me->get(QStringLiteral("/api/mod/video/") + v->str(u"id")).body, v->int_(u"dur"));
        ++posters;
      }
      if (const auto att = m.obj(u"att"); att && att->str(u"t") == u"video")
        checkClip(me->get(QStringLiteral("/api/mod/att/") + att->str(u"id")).body, att->int_(u"dur"));
      if (const auto s = m.obj(u"stk"))
        EXPECT_FALSE(QImage::fromData(me->get(QStringLiteral("/api/mod/stk/") + s->str(u"id")).body).isNull());
    }
  EXPECT_GE(pictures, 4);
  EXPECT_GE(sounds, 2);
  EXPECT_GE(aac, 2) << "the demo world plays real voice notes";
  EXPECT_GE(posters, 1);

  int photos = 0;
  for (const auto& p : me->get(QStringLiteral("/api/mod/dm/people")).rec.arr(u"items")) {
    const QString path = QStringLiteral("/api/mod/avatar/") + p.str(u"pub") + QStringLiteral("?v=") + p.str(u"avatar");
    const Answer a = me->get(path);
    // An empty avatar string means the person has no picture, and the service must then answer 404
    // rather than send a substitute.
    if (p.str(u"avatar").isEmpty()) {
      EXPECT_EQ(a.status, 404);
    } else {
      EXPECT_FALSE(QImage::fromData(a.body).isNull()) << path.toStdString();
      ++photos;
    }
  }
  EXPECT_GE(photos, 8);
}

}  // namespace
}  // namespace standin::testing

namespace standin::testing {
namespace {

// A file that can't be opened, or that isn't valid JSON, gives a null document. Its array() and
// object() are empty, which the test below takes as a reason to skip.
QJsonDocument resource(const char* name) {
  QFile f(QStringLiteral(KELVO_RESOURCES "/") + QLatin1String(name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll());
}

TEST_F(Seed, StickersAndReactionsAreOnesTheAppDraws) {
  QSet<QString> stickers, reactions;
  // The two tables differ in shape: stickers are an array of objects with an id, reactions are one
  // object whose keys are the reactions.
  for (const QJsonValue& v : resource("stickers.json").array()) stickers << v.toObject().value("id").toString();
  for (const QString& k : resource("reactions.json").object().keys()) reactions << k;
  // Without the tables every seeded sticker and reaction would be reported as unknown, so the test
  // is skipped instead of failed.
  if (stickers.isEmpty() || reactions.isEmpty()) GTEST_SKIP() << "the app's sticker and reaction tables are not there";

  QStringList bases{QStringLiteral("/api/mod/chat")};
  for (const auto& t : me->get(QStringLiteral("/api/mod/dm")).rec.arr(u"items"))
    bases << QStringLiteral("/api/mod/dm/") + t.obj(u"peer")->str(u"pub");
  for (const auto& g : me->get(QStringLiteral("/api/mod/grp")).rec.arr(u"items"))
    bases << QStringLiteral("/api/mod/grp/") + g.str(u"id");
  // Counts the stickers and reactions compared, so that a world without either can't pass by
  // having nothing to compare.
  int seen = 0;
  for (const QString& base : bases)
    for (const auto& m : me->get(base + QStringLiteral("?after=0")).rec.arr(u"items")) {
      if (m.str(u"kind") == u"sticker") {
        EXPECT_TRUE(stickers.contains(m.str(u"sticker"))) << m.str(u"sticker").toStdString();
        ++seen;
      }
      if (const auto rx = m.obj(u"rx"))
        for (const QString& k : rx->raw().keys()) {
          EXPECT_TRUE(reactions.contains(k)) << k.toStdString();
          ++seen;
        }
    }
  EXPECT_GE(seen, 5);
}

}  // namespace
}  // namespace standin::testing

#include "core/Models.h"

namespace standin::testing {
namespace {

// The app's own parsers over everything the seeded world sends.
TEST_F(Seed, TheAppsModelsReadEverySeededRecord) {
  const core::Me m = core::Me::parse(me->get(QStringLiteral("/api/mod/me")).rec);
  EXPECT_EQ(m.display(), QStringLiteral("Дмитрий Волков"));
  EXPECT_TRUE(m.vorra);
  EXPECT_TRUE(m.velto);
  EXPECT_GT(m.balance, 0);
  EXPECT_GT(m.lvl, 0);

  QStringList bases{QStringLiteral("/api/mod/chat")};
  int vacs = 0;
  for (const auto& r : me->get(QStringLiteral("/api/mod/dm")).rec.arr(u"items")) {
    const core::DmThread t = core::DmThread::parse(r);
    EXPECT_FALSE(t.peer.pub.isEmpty());
    EXPECT_FALSE(t.peer.name.isEmpty());
    // The negated isEmpty() adds 1 for each partner whose vac is set; the seed must have exactly
    // one.
    vacs += !t.peer.vac.isEmpty();
    bases << QStringLiteral("/api/mod/dm/") + t.peer.pub;
  }
  EXPECT_EQ(vacs, 1);
  for (const auto& r : me->get(QStringLiteral("/api/mod/grp")).rec.arr(u"items")) {
    const core::Grp g = core::Grp::parse(r);
    EXPECT_GE(g.count, 3);
    bases << QStringLiteral("/api/mod/grp/") + g.id;
  }

  int media = 0, cards = 0, kbs = 0, rks = 0, quotes = 0, forwards = 0, previews = 0, stickers = 0;
  for (const QString& base : bases) {
    const Answer a = me->get(base + QStringLiteral("?after=0"));
    // The parsed info is itself tested, so chats whose answer carries none skip the member checks.
    if (const auto info = core::GrpInfo::parse(a.rec.obj(u"info"))) {
      EXPECT_FALSE(info->members.isEmpty());
      for (const auto& mm : info->members) EXPECT_FALSE(mm.name.isEmpty());
    }
    for (const auto& r : a.rec.arr(u"items")) {
      const core::Msg msg = core::Msg::parse(r);
      EXPECT_GT(msg.id, 0);
      EXPECT_FALSE(msg.rawKey.isEmpty());
      if (msg.kind == u"media") {
        EXPECT_TRUE(msg.att && !msg.att->id.isEmpty());
        ++media;
      }
      if (msg.kind == u"card") {
        EXPECT_FALSE(msg.cardPub.isEmpty());
        EXPECT_TRUE(msg.cardInfo.startsWith(QStringLiteral("меток: ")));
        ++cards;
      }
      // Counts messages, not buttons: a keyboard with three rows adds 1. The sums below work the
      // same way.
      kbs += !msg.kb.isEmpty();
      rks += msg.rk.has_value();
      quotes += msg.rep.has_value();
      forwards += !msg.fwdBy.isEmpty();
      previews += msg.link.has_value();
      // Both ways of carrying a sticker count, and a message having both would still add only 1.
      stickers += !msg.stkId.isEmpty() || !msg.sticker.isEmpty();
      // The bound checkMessage puts on the raw record is repeated on the parsed one, which would
      // show a parser that shortens the text or shifts the offsets.
      for (const auto& e : msg.ents) EXPECT_LE(e.o + e.l, msg.text.size());
    }
  }
  EXPECT_GE(media, 5);
  EXPECT_EQ(cards, 1);
  EXPECT_GE(kbs, 2);
  EXPECT_GE(rks, 2);
  EXPECT_GE(quotes, 4);
  EXPECT_GE(forwards, 1);
  EXPECT_GE(previews, 3);
  EXPECT_GE(stickers, 5);

  // The this-> is needed: the new local bot is already in scope in its own initializer, so a plain
  // bot would mean the unfinished Profile and not the fixture's member.
  const core::Profile bot = core::Profile::parse(me->get(QStringLiteral("/api/mod/profile/") + this->bot).rec);
  EXPECT_TRUE(bot.bot);
  EXPECT_EQ(bot.cmds.size(), 3);
}

}  // namespace
}  // namespace standin::testing

namespace standin::testing {
namespace {

TEST_F(Seed, ChannelsOfTheChatList) {
  const QList<core::Rec> chans = me->get(QStringLiteral("/api/mod/ch")).rec.arr(u"items");
  ASSERT_GE(chans.size(), 2);
  for (const auto& c : chans) {
    EXPECT_FALSE(c.str(u"id").isEmpty());
    EXPECT_FALSE(c.str(u"name").isEmpty());
    EXPECT_FALSE(c.str(u"handle").isEmpty());
    EXPECT_GT(c.i64(u"ts"), 0);
    // A channel may lack a picture, and then nothing is fetched; one that names a picture must
    // serve an image that decodes.
    if (!c.str(u"ava").isEmpty())
      EXPECT_FALSE(QImage::fromData(me->get(QStringLiteral("/api/mod/ch/") + c.str(u"id") + QStringLiteral("/ava?v=") +
                                            c.str(u"ava")).body)
                       .isNull());
  }
  const QList<core::Rec> found = me->get(QStringLiteral("/api/mod/ch/search?q=%D0%BD%D0%BE%D0%B2%D0%BE%D1%81%D1%82%D0%B8")).rec.arr(u"items");
  ASSERT_EQ(found.size(), 1);
  EXPECT_GT(found[0].int_(u"subs"), 0);
  // An empty query finds nothing, rather than listing every channel.
  EXPECT_TRUE(me->get(QStringLiteral("/api/mod/ch/search?q=")).rec.arr(u"items").isEmpty());
}


// The long conversation for measuring the app (--long-chat): 600 messages of
// every kind, all in the first poll, heading the groups; the other chats keep
// their first poll to the newest 300.
TEST_F(Seed, TheLongChatHandsOutAllItsMessagesAtOnce) {
  // Read before the restart below and kept, so that the last line can show that the switch leaves
  // the general chat's first poll alone.
  const int generalBefore = me->get(QStringLiteral("/api/mod/chat?after=0")).rec.arr(u"items").size();
  EXPECT_EQ(generalBefore, 300) << "the general chat holds more than one first poll";
  for (const auto& g : me->get(QStringLiteral("/api/mod/grp")).rec.arr(u"items"))
    EXPECT_NE(g.str(u"id"), QStringLiteral("gLong00600")) << "only with the switch";

  Options o;
  o.lively = false;
  o.longChat = true;
  start(o);
  // The restarted service needs a fresh sign-in before the requests below; ASSERT stops here, as
  // they would all be refused without a token.
  ASSERT_FALSE(me->signIn(*svc).isEmpty());
  const QList<core::Rec> groups = me->get(QStringLiteral("/api/mod/grp")).rec.arr(u"items");
  ASSERT_FALSE(groups.isEmpty());
  EXPECT_EQ(groups.front().str(u"id"), QStringLiteral("gLong00600")) << "not the newest group";
  EXPECT_EQ(groups.front().str(u"name"), QStringLiteral("Длинная переписка"));

  QSet<QString> people;
  for (const auto& p : me->get(QStringLiteral("/api/mod/dm/people")).rec.arr(u"items")) people << p.str(u"pub");
  people << me->get(QStringLiteral("/api/mod/me")).rec.str(u"pub");
  const Answer a = me->get(QStringLiteral("/api/mod/grp/gLong00600?after=0"));
  ASSERT_EQ(a.status, 200);
  const QList<core::Rec> items = a.rec.arr(u"items");
  ASSERT_EQ(items.size(), 600);
  QSet<qint64> ids;
  QSet<QString> kinds;
  // Two loops on purpose: ids must be complete before checkMessage looks up the first quoted id.
  for (const auto& m : items) ids << m.i64(u"id");
  for (const auto& m : items) kinds << checkMessage(m, ids, people);
  // The 600 messages have to cover every kind on their own, without help from the other chats.
  EXPECT_EQ(kinds, kKinds);
  // The general chat must still stop at 300 while the long one hands out 600, so the larger first
  // poll belongs to that one group.
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/chat?after=0")).rec.arr(u"items").size(), generalBefore);
}

}  // namespace
}  // namespace standin::testing

