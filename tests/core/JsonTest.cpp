#include <gtest/gtest.h>

#include <QJsonDocument>

#include "core/Json.h"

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
