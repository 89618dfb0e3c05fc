#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonParseError>
#include <functional>

#include "core/Json.h"
#include "core/JsonLater.h"

using core::Rec;

namespace {
Rec rec(const char* json) { return Rec(QJsonDocument::fromJson(json).object()); }
}  // namespace

TEST(JsonTest, IntegerReaders) {
  struct Case {
    const char* json;
    qint64 want;
  } cases[] = {
      {R"({"v":12.9})", 12},          {R"({"v":-3.7})", -3},
      {R"({"v":true})", 1},           {R"({"v":false})", 0},
      {R"({"v":"42"})", 42},          {R"({"v":"+7"})", 7},
      {R"({"v":"-7"})", -7},          {R"({"v":"12.5"})", 0},
      {R"({"v":" 7"})", 0},           {R"({"v":"+"})", 0},
      {R"({"v":""})", 0},             {R"({"v":"12345678901234567890"})", 0},
      {R"({"v":null})", 0},           {R"({"v":[1]})", 0},
      {R"({})", 0},                   {R"({"v":"9223372036854775807"})", 9223372036854775807LL},
      {R"({"v":"-9223372036854775808"})", std::numeric_limits<qint64>::min()},
      {R"({"v":1700000000123})", 1700000000123LL},  // ids and times exceed 32 bits
      {R"({"v":1e300})", std::numeric_limits<qint64>::max()},
      {R"({"v":"٤٢"})", 0},  // digits of other scripts are not decimal here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rec(c.json).int_(u"v"), c.want) << c.json;
    EXPECT_EQ(rec(c.json).i64(u"v"), c.want) << c.json;
  }
}

// Whether a field holds a number at all, for one a record cannot be shown
// without: a neutral 0 read from anything else must not pass for data.
TEST(JsonTest, IsIntTellsANumberFromWhatOnlyReadsAsZero) {
  struct Case {
    const char* json;
    bool whole;
  } cases[] = {
      {R"({"v":0})", true},    {R"({"v":12.9})", true},  {R"({"v":"42"})", true},  {R"({"v":"-7"})", true},
      {R"({})", false},        {R"({"v":null})", false}, {R"({"v":true})", false}, {R"({"v":"много"})", false},
      {R"({"v":""})", false},  {R"({"v":"12.5"})", false}, {R"({"v":[1]})", false}, {R"({"v":{"x":1}})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rec(c.json).isInt(u"v"), c.whole) << c.json;
}

TEST(JsonTest, DoubleReader) {
  struct Case {
    const char* json;
    double want;
  } cases[] = {
      {R"({"v":"2.5"})", 2.5},  {R"({"v":"1e3"})", 1000}, {R"({"v":"2.5abc"})", 0},
      {R"({"v":"2.5 "})", 0},   {R"({"v":" 2.5"})", 0},   {R"({"v":"-0.5"})", -0.5},
      {R"({"v":true})", 1},     {R"({"v":7})", 7},        {R"({"v":{}})", 0},
      {R"({"v":"1e999"})", 0},  {R"({"v":"nan"})", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(rec(c.json).dbl(u"v"), c.want) << c.json;
}

TEST(JsonTest, TextAndBooleanReaders) {
  EXPECT_EQ(rec(R"({"v":null})").str(u"v"), "");
  EXPECT_EQ(rec(R"({"v":5})").str(u"v"), "5");
  EXPECT_EQ(rec(R"({"v":17})").str(u"v"), "17");
  EXPECT_EQ(rec(R"({"v":2.5})").str(u"v"), "2.5");
  EXPECT_EQ(rec(R"({"v":true})").str(u"v"), "1");
  EXPECT_EQ(rec(R"({"v":[1]})").str(u"v"), "");
  EXPECT_EQ(rec(R"({"v":"привет"})").str(u"v"), "привет");

  struct Case {
    const char* json;
    bool want;
  } cases[] = {
      {R"({"v":"yes"})", false}, {R"({"v":"True"})", false}, {R"({"v":"TRUE"})", false},
      {R"({"v":"0"})", false},   {R"({"v":"true"})", true},  {R"({"v":"1"})", true},
      {R"({"v":2})", true},      {R"({"v":-1})", true},      {R"({"v":0.4})", false},
      {R"({"v":" 1"})", false},  {R"({"v":{}})", false},     {R"({})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rec(c.json).bool_(u"v"), c.want) << c.json;
}

TEST(JsonTest, PresenceAndContainers) {
  auto r = rec(R"({"n":null,"f":false,"z":0,"e":"","a":[3,{"x":1},"t",{"y":2}],"o":{"k":"v"},"s":["a",1,"b",null]})");
  EXPECT_FALSE(r.has(u"n"));
  EXPECT_FALSE(r.has(u"missing"));
  EXPECT_TRUE(r.has(u"f"));
  EXPECT_TRUE(r.has(u"z"));
  EXPECT_TRUE(r.has(u"e"));
  ASSERT_EQ(r.arr(u"a").size(), 2);
  EXPECT_EQ(r.arr(u"a")[1].int_(u"y"), 2);
  EXPECT_TRUE(r.arr(u"o").isEmpty());
  EXPECT_EQ(r.strs(u"s"), (QStringList{"a", "b"}));
  ASSERT_TRUE(r.obj(u"o"));
  EXPECT_EQ(r.obj(u"o")->str(u"k"), "v");
  EXPECT_FALSE(r.obj(u"a"));
  EXPECT_FALSE(r.obj(u"n"));
}

TEST(JsonTest, ParseRecAcceptsOnlyObjects) {
  EXPECT_TRUE(core::parseRec("{}"));
  EXPECT_FALSE(core::parseRec("[]"));
  EXPECT_FALSE(core::parseRec("5"));
  EXPECT_FALSE(core::parseRec("<html>404</html>"));
  EXPECT_FALSE(core::parseRec("{\"a\":"));
  EXPECT_FALSE(core::parseRec("\xff\xfe{}"));
}

TEST(JsonTest, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* name;
    QByteArray json;
    QString text;  // of "t"
  } cases[] = {
      {"valid text untouched", "{\"t\":\"\xd0\xaf \xf0\x9f\x98\x80\"}", u"Я 😀"_qs},
      {"one stray byte", "{\"t\":\"a\xff" "b\"}", u"a\ufffdb"_qs},
      {"cut-off sequence", "{\"t\":\"a\xd0\"}", u"a\ufffd"_qs},
      {"overlong encoding", "{\"t\":\"\xc0\x80\"}", u"\ufffd\ufffd"_qs},
      {"encoded surrogate", "{\"t\":\"\xed\xa0\x80!\"}", u"\ufffd\ufffd\ufffd!"_qs},
      {"in a key", "{\"t\":\"x\",\"k\xfe\":1}", u"x"_qs},
      {"lone continuation byte", "{\"t\":\"\x80z\"}", u"\ufffdz"_qs},
      {"beyond the last code point", "{\"t\":\"\xf4\x90\x80\x80\"}", u"\ufffd\ufffd\ufffd\ufffd"_qs},
      {"after an escape", "{\"t\":\"\\n\xe2\x82\"}", u"\n\ufffd\ufffd"_qs},
  };
  for (const auto& c : cases) {
    auto r = core::parseRec(c.json);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->str(u"t"), c.text) << c.name;
  }
}

TEST(JsonTest, CanonicalTextIgnoresKeyOrder) {
  auto a = QJsonDocument::fromJson(R"({"b":1,"a":{"y":[1,2.5,"x"],"x":null},"c":true})").object();
  auto b = QJsonDocument::fromJson(R"({"c":true,"a":{"x":null,"y":[1,2.5,"x"]},"b":1})").object();
  EXPECT_EQ(core::canonical(a), core::canonical(b));
  EXPECT_EQ(core::canonical(QJsonObject{}), "{}");
  EXPECT_EQ(core::canonical(QJsonDocument::fromJson(R"({"k":"я\"q"})").object()), "{\"k\":\"я\\\"q\"}");
  // Escapes, numbers and literals come out in one fixed form.
  auto odd = QJsonDocument::fromJson(R"({"t":"a\nb\u0001\\","n":[1.0,-0.5,1e300,9007199254740993],"b":[true,false,null]})").object();
  EXPECT_EQ(core::canonical(odd),
            R"({"b":[true,false,null],"n":[1,-0.5,1e+300,9007199254740992],"t":"a\nb\u0001\\"})");
}

// A record is compared with the one before by its change key: read back
// from that key, it must give the same key again, or it would look changed on
// every poll. Keys that were different invalid UTF-8 read as the same text.
TEST(JsonTest, TheChangeKeyReadsBackToItself) {
  const QByteArray cases[] = {
      QByteArray("{\"\xff\":1,\"\xfe\":2}"),
      QByteArray("{\"a\xc3\":{\"\x80\":1,\"\xbf\":[2]},\"a\xff\":3,\"b\":4}"),
      QByteArray("{\"\\ufffd\":1,\"\xff\":2}"),
      QByteArray("{\"\xe0\x80\":1,\"\xf0\":2,\"z\":[{\"\xff\":1,\"\xfe\":1}]}"),
  };
  for (const QByteArray& bytes : cases) {
    SCOPED_TRACE(bytes.toHex().toStdString());
    auto r = core::parseRec(bytes);
    ASSERT_TRUE(r);
    const QByteArray key = core::canonical(r->raw());
    auto again = core::parseRec(key);
    ASSERT_TRUE(again);
    EXPECT_EQ(core::canonical(again->raw()), key);
  }
}

namespace {

// What reading a reply whole gives (invalid UTF-8 read as U+FFFD).
std::optional<QJsonObject> readWhole(const QByteArray& bytes) {
  QJsonParseError err{};
  auto doc = QJsonDocument::fromJson(bytes, &err);
  if (err.error != QJsonParseError::NoError) doc = QJsonDocument::fromJson(core::validUtf8(bytes), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

// A reply large enough to have its lists' records left as text.
QByteArray bigReply(const QByteArray& members) {
  return "{" + members + ",\"pad\":\"" + QByteArray(20 * 1024, 'x') + "\"}";
}

// Read with its records left as text where it can be, as a memo reads it.
std::optional<Rec> readLater(const QByteArray& bytes) {
  if (std::optional<Rec> r = core::RecLater::read(bytes)) return r;
  return core::parseRec(bytes);
}

}  // namespace

// A large reply gives, reader by reader, what reading it whole gives: the
// values its records' text answers before they are read, the records once
// read, and the reply itself; whatever is unusual in it.
TEST(JsonTest, LargeRepliesReadAsWhole) {
  const QByteArray post = R"({"id":7,"text":"Привет 🎄","n":-12,"z":0,"f":2.5,"b":true,"nul":null,"s":"42"})";
  struct Case {
    const char* name;
    QByteArray reply;
    bool later = false;  // its records left as text
  } cases[] = {
      {"plain records", bigReply("\"posts\":[" + post + "," + post + "],\"rev\":3,\"ch\":{\"id\":\"c\"}"), true},
      {"blanks everywhere", bigReply("\"posts\" : [ " + post + " ,\n\t" + post + " ] , \"rev\" : 3"), true},
      {"a key twice in a record: the last counts", bigReply(R"("posts":[{"id":1,"x":"a","id":2}])"), true},
      {"a key twice in the reply", bigReply("\"posts\":[" + post + "],\"posts\":[{\"id\":9}]")},
      {"a list key also given as a value", bigReply("\"posts\":[" + post + "],\"posts\":5")},
      {"escapes in texts and keys", bigReply(R"("posts":[{"id":"a\"b\\","t\u0065xt":"\n\u00e9\/","x":"\u0041"}])"), true},
      {"escaped surrogates", bigReply(R"("posts":[{"id":1,"text":"\ud83c\udf84 \ud800"}])")},
      {"numbers that fit a double",
       bigReply(R"("posts":[{"id":123456789012345,"n":1234567890123456789,"z":-0,"f":1.5e-7,"e":2E+3,"g":0.000001}])"), true},
      {"numbers of every form",
       bigReply(R"("posts":[{"id":123456789012345,"n":1234567890123456789,"z":-0,"f":1.5e-7,"e":2E+3,"g":0.000001,"h":1e300,"i":12345678901234567890123}])")},
      {"numbers Qt alone reads", bigReply(R"("posts":[{"id":1.,"n":-,"z":01}])")},
      {"a number too large for a double", bigReply(R"("posts":[{"id":1e999}])")},
      {"nested lists and records", bigReply(R"("posts":[{"id":1,"atts":[{"t":"photo","w":[1,{"a":[]}]}],"o":{"id":5}}])"), true},
      {"lists that are not all records", bigReply(R"("posts":[{"id":1},2],"more":[],"s":["a","b"],"q":[{"id":3}])"), true},
      {"a list key with an escape", bigReply(R"("p\u006fsts":[{"id":1}])")},
      {"an empty key", bigReply(R"("":[{"id":1}])")},
      {"bad UTF-8 in a record", bigReply("\"posts\":[{\"id\":1,\"text\":\"a\xff\"}]")},
      {"noncharacters", bigReply("\"posts\":[{\"id\":1,\"text\":\"\xef\xbf\xbe\xef\xb7\x90\xf0\x9f\xbf\xbf\"}]")},
      {"a raw control character", bigReply("\"posts\":[{\"id\":1,\"text\":\"a\x01\"}]")},
      {"a byte-order mark", "\xef\xbb\xbf" + bigReply("\"posts\":[" + post + "]")},
      {"a trailing comma", bigReply("\"posts\":[" + post + ",]")},
      {"text after the object", bigReply("\"posts\":[" + post + "]") + "x"},
      {"cut short", bigReply("\"posts\":[" + post + "]").chopped(3)},
      {"nested as deep as a reply may be",
       bigReply("\"posts\":[{\"a\":" + QByteArray(1021, '[') + QByteArray(1021, ']') + "}]")},
      {"nested too deep", bigReply("\"posts\":[{\"a\":" + QByteArray(1023, '[') + QByteArray(1023, ']') + "}]")},
  };
  const QStringList keys = {"id", "text", "n", "z", "f", "b", "nul", "s", "x", "e", "o", "atts", "missing", "тест"};
  for (const auto& c : cases) {
    const std::optional<QJsonObject> whole = readWhole(c.reply);
    const std::optional<Rec> read = readLater(c.reply);
    ASSERT_EQ(bool(read), bool(whole)) << c.name;
    if (!whole) continue;
    const Rec want(*whole);
    EXPECT_EQ(read->size(), want.size()) << c.name;
    EXPECT_EQ(read->int_(u"rev"), want.int_(u"rev")) << c.name;
    EXPECT_EQ(read->has(u"posts"), want.has(u"posts")) << c.name;
    EXPECT_EQ(read->type(u"posts"), want.value(u"posts").type()) << c.name;
    EXPECT_EQ(read->type(u"ch"), want.value(u"ch").type()) << c.name;
    EXPECT_EQ(read->str(u"posts"), want.str(u"posts")) << c.name;
    EXPECT_EQ(read->strs(u"posts"), want.strs(u"posts")) << c.name;
    EXPECT_EQ(read->value(u"ch"), want.value(u"ch")) << c.name;
    EXPECT_EQ(bool(core::RecLater::read(c.reply)), c.later) << c.name;
    for (const QString& list : {u"posts"_qs, u"more"_qs, u"s"_qs, u"q"_qs, u""_qs}) {
      const QList<Rec> got = read->arr(list), wanted = want.arr(list);
      ASSERT_EQ(got.size(), wanted.size()) << c.name;
      for (qsizetype i = 0; i < got.size(); ++i) {
        // Every reader on a record not read yet (answered from its text
        // where it can be), then on the record once read.
        auto check = [&](const std::function<Rec()>& fresh, const char* when) {
          for (const QString& k : keys) {
            const std::string at = std::string(c.name) + " " + when + " " + k.toStdString();
            EXPECT_EQ(fresh().str(k), wanted[i].str(k)) << at;
            EXPECT_EQ(fresh().int_(k), wanted[i].int_(k)) << at;
            EXPECT_EQ(fresh().dbl(k), wanted[i].dbl(k)) << at;
            EXPECT_EQ(fresh().bool_(k), wanted[i].bool_(k)) << at;
            EXPECT_EQ(fresh().has(k), wanted[i].has(k)) << at;
            EXPECT_EQ(fresh().type(k), wanted[i].value(k).type()) << at;
          }
        };
        check([&] { return readLater(c.reply)->arr(list)[i]; }, "unread");
        EXPECT_EQ(got[i].raw(), wanted[i].raw()) << c.name;
        check([&] { return got[i]; }, "read");
      }
    }
    EXPECT_EQ(read->value(u"posts"), want.value(u"posts")) << c.name;
    EXPECT_EQ(read->raw(), *whole) << c.name;
    EXPECT_EQ(core::canonical(read->raw()), core::canonical(*whole)) << c.name;
  }
}

// Each reader on a record not yet read gives what the read record gives,
// whichever reader comes first.
TEST(JsonTest, LargeReplyRecordsAnswerAnyReaderFirst) {
  const QByteArray reply =
      bigReply(R"("posts":[{"id":"0012","v":7,"o":{"k":1},"a":[{"x":1}],"s":["q"],"t":"т"}],"rev":1)");
  const Rec want(*readWhole(reply));
  const Rec wanted = want.arr(u"posts")[0];
  using Reader = std::function<QString(const Rec&)>;
  const std::vector<Reader> readers = {
      [](const Rec& r) { return r.str(u"id"); },
      [](const Rec& r) { return QString::number(r.int_(u"id")); },
      [](const Rec& r) { return r.obj(u"o") ? r.obj(u"o")->str(u"k") : u"-"_qs; },
      [](const Rec& r) { return QString::number(r.arr(u"a").size()); },
      [](const Rec& r) { return r.strs(u"s").join(','); },
      [](const Rec& r) { return r.value(u"t").toString(); },
      [](const Rec& r) { return QString::number(r.size()); },
      [](const Rec& r) { return r.isEmpty() ? u"empty"_qs : u"not"_qs; },
      [](const Rec& r) { return QString::number(int(r.type(u"o"))) + QString::number(int(r.type(u"no"))); },
  };
  for (std::size_t first = 0; first < readers.size(); ++first) {
    const Rec got = readLater(reply)->arr(u"posts")[0];
    EXPECT_EQ(readers[first](got), readers[first](wanted)) << first;
    for (const Reader& r : readers) EXPECT_EQ(r(got), r(wanted)) << first;
  }
}

// Records of large replies are equal when their text is, without being
// read, and otherwise when what they hold is.
TEST(JsonTest, LargeReplyRecordsCompareByWhatTheyHold) {
  const QByteArray a = bigReply(R"("posts":[{"id":1,"t":"a"},{"id":1,"t":"a"},{ "id":1, "t":"a" },{"id":2}])");
  const QList<Rec> p = readLater(a)->arr(u"posts");
  const QList<Rec> q = readLater(a)->arr(u"posts");
  ASSERT_EQ(p.size(), 4);
  EXPECT_TRUE(p[0] == p[0]);
  EXPECT_TRUE(p[0] == q[0]);
  EXPECT_TRUE(p[0] == p[1]);
  EXPECT_TRUE(p[0] == p[2]);  // blanks differ
  EXPECT_FALSE(p[0] == p[3]);
  EXPECT_TRUE(p[3] == Rec(QJsonObject{{"id", 2}}));
  EXPECT_FALSE(Rec(QJsonObject{{"id", 1}}) == p[3]);
}

// A pass over every record of a long reply (a list checked as it arrives,
// rows made of it) reads each value from the record's text and keeps none
// of them read whole: a reply of 20 000 records stays as small as its text.
// Only raw(), a look at the whole record, reads it whole and keeps it.
TEST(JsonTest, LargeReplyRecordsStayTextUnderEveryReaderButRaw) {
  const QByteArray reply = bigReply(
      R"("posts":[{"id":"p1","n":"12","f":2.5,"e":"a\nb","o":{"k":1,"in":{"z":[1]}},"a":[{"x":1},2,{"y":"т"}],"s":["q"]}],"rev":1)");
  const Rec top = *readLater(reply);
  const Rec r = top.arr(u"posts")[0];
  for (const QString& k : {u"id"_qs, u"n"_qs, u"f"_qs, u"e"_qs, u"o"_qs, u"a"_qs, u"s"_qs, u"none"_qs}) {
    (void)r.str(k), (void)r.int_(k), (void)r.dbl(k), (void)r.bool_(k), (void)r.has(k), (void)r.type(k);
    (void)r.value(k), (void)r.isInt(k), (void)r.strs(k);
  }
  const std::optional<Rec> o = r.obj(u"o");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->obj(u"in")->value(u"z"), QJsonValue(QJsonArray{1}));
  const QList<Rec> a = r.arr(u"a");
  ASSERT_EQ(a.size(), 2);
  EXPECT_EQ(a[1].str(u"y"), u"т"_qs);
  EXPECT_FALSE(r.isEmpty());
  EXPECT_EQ(r.size(), 7);
  EXPECT_TRUE(r == readLater(reply)->arr(u"posts")[0]);
  for (const Rec& still : {r, *o, a[0], a[1]}) EXPECT_TRUE(core::RecLater::unread(still));
  // What the reply as a whole is compared by leaves its records as text too.
  EXPECT_TRUE(top == *readLater(reply));
  EXPECT_FALSE(top == *readLater(bigReply(R"("posts":[{"id":"p2"}],"rev":1)")));
  EXPECT_TRUE(core::RecLater::unread(r));
  (void)r.raw();
  EXPECT_FALSE(core::RecLater::unread(r));
}

// A page cut from a long reply keeps its records, each on its own: none of
// them holds the reply's text, so the rest of the reply goes with it.
TEST(JsonTest, APageCutFromALongReplyKeepsItsRecordsApart) {
  QByteArray items;
  for (int i = 0; i < 40; ++i) items += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i) + R"(,"t":"п"})";
  const Rec reply = *readLater(bigReply("\"items\":[" + items + "]"));
  const QList<Rec> all = reply.arr(u"items");
  const QList<Rec> page = core::firstApart(all, 25);
  ASSERT_EQ(page.size(), 25);
  for (qsizetype i = 0; i < page.size(); ++i) {
    EXPECT_TRUE(page[i] == all[i]) << i;
    EXPECT_FALSE(core::RecLater::unread(page[i])) << i;
  }
  EXPECT_EQ(core::firstApart(all.mid(0, 3), 25).size(), 3);
}
