// The bots store's rules without a service: reading bot records and bots
// documents, the typed command list, the photo squaring, the documentation
// address and the photo path's encoding.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "bots/BotDetail.h"
#include "bots/BotNewSheet.h"
#include "bots/BotsVm.h"
#include "support/Images.h"

namespace bots {
namespace {

// Text that doesn't parse gives an empty record, not an error, so a slip in a test's JSON shows up
// as missing fields.
core::Rec rec(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

TEST(BotItem, ReadsFieldsLeniently) {
  // The types are mixed on purpose: a numeric id becomes text, a count sent as text becomes a
  // number, and 5.9 loses its fraction.
  const BotItem b = BotItem::parse(rec(R"({"id":7,"pub":"p1","username":"w_bot","name":"W","about":"a",
      "avatar":"3","token":"t:1","webhook":"","pending":"2","msgs":5.9,
      "cmds":[{"c":"start","d":"Начать"},{"c":"help"},5,{"c":12,"d":null}]})"));
  EXPECT_EQ(b.id, "7");
  EXPECT_EQ(b.avatar, "3");
  EXPECT_EQ(b.pending, 2);
  EXPECT_EQ(b.msgs, 5);
  // Each command object becomes one "c - d" line. A missing or null description still leaves the
  // dash and its blank, the bare 5 is skipped because it is no object, and the number 12 is read
  // as text.
  EXPECT_EQ(b.cmds, QStringLiteral("start - Начать\nhelp - \n12 - "));
  EXPECT_EQ(BotItem::parse(rec(R"({"cmds":"start"})")).cmds, QString());
}

TEST(BotsVm, AppliesDocuments) {
  BotsVm b;
  // A new store allows 3 bots before it has taken any document.
  EXPECT_EQ(b.left(), 3);
  EXPECT_FALSE(b.loaded());
  EXPECT_TRUE(b.apply(rec(R"({"items":[{"id":"a","name":"A","username":"a_bot"},1,"x",
      {"id":"b","name":"B","username":"b_bot"}],"left":"2","max":5,"base":"http://h/bot","docs":"http://h/d"})")));
  // Four entries came in; 1 and "x" are not objects and are dropped, which leaves two.
  EXPECT_EQ(b.items().size(), 2);
  EXPECT_EQ(b.left(), 2);
  EXPECT_EQ(b.max(), 5);
  EXPECT_TRUE(b.loaded());
  // Missing, null or wrong-typed limits and empty addresses keep what was
  // there; an empty list empties it.
  EXPECT_TRUE(b.apply(rec(R"({"left":null,"max":"много","base":"","docs":7,"items":[]})")));
  EXPECT_TRUE(b.items().isEmpty());
  EXPECT_EQ(b.left(), 2);
  EXPECT_EQ(b.max(), 5);
  EXPECT_EQ(b.base(), "http://h/bot");
  EXPECT_EQ(b.docs(), "http://h/d");
}

// A document without its list is not taken: the bots shown stay. A bot
// without its id, or with a name or username that is no text, is left out
// rather than listed as a row naming nobody.
TEST(BotsVm, AnUnreadableDocumentOrBotIsNotTaken) {
  BotsVm b;
  ASSERT_TRUE(b.apply(rec(R"({"items":[{"id":"a","name":"A","username":"a_bot"}],"left":1})")));
  // The list is null, text, an object or absent. Where left is 0, the 1 from the first document
  // must survive, so a refused document may not be applied in part.
  for (const char* bad : {R"({"items":null,"left":0})", R"({"items":"нет","left":0})", R"({"items":{"id":"c"}})",
                          R"({"left":0})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(b.apply(rec(bad)));
    ASSERT_EQ(b.items().size(), 1);
    EXPECT_EQ(b.items().front().id, "a");
    EXPECT_EQ(b.left(), 1);
  }
  EXPECT_TRUE(b.apply(rec(R"({"items":[
      {"id":"a","name":"A","username":"a_bot"},
      {"id":null,"name":"Без id","username":"x_bot"},
      {"name":"Нет id","username":"y_bot"},
      {"id":"c","name":12345,"username":"c_bot"},
      {"id":"d","name":"D","username":null},
      {"id":"","name":"E","username":"e_bot"},
      {"id":9,"name":"F","username":"f_bot"}]})")));
  // The document as a whole is taken even though most of its entries fall out. A numeric id is
  // accepted and becomes "9", while a numeric name is not; an empty id counts as none.
  QStringList ids;
  for (const BotItem& x : b.items()) ids << x.id;
  EXPECT_EQ(ids, (QStringList{"a", "9"}));
}

TEST(ParseCmds, Lines) {
  struct Case {
    QString text;
    QList<std::pair<QString, QString>> want;
  };
  // In the third case "-x" has no command before its dash and is dropped, blank lines vanish, and
  // "//x" loses just one slash. In "ping - - pong -" the run of dashes is one separator and the
  // trailing dash goes. A tab before the separator stays in the command.
  const QList<Case> cases{
      {QStringLiteral("start - Начать\n/help: Помощь"), {{"start", "Начать"}, {"help", "Помощь"}}},
      {QStringLiteral("settings"), {{"settings", ""}}},
      {QStringLiteral("-x\n   \n\n//x"), {{"/x", ""}}},
      {QStringLiteral("a—b"), {{"a", "b"}}},
      {QStringLiteral("ping - - pong -"), {{"ping", "pong"}}},
      {QStringLiteral("start\t - Начать"), {{"start\t", "Начать"}}},
      {QStringLiteral("a - 1\r\nb - 2\r\n"), {{"a", "1"}, {"b", "2"}}},
      {QStringLiteral("a - 1\u2028b – 2"), {{"a", "1"}, {"b", "2"}}},
      {QString(), {}},
  };
  for (const Case& c : cases) {
    const QJsonArray got = parseCmds(c.text);
    // The loop below indexes the wanted list by the position in the result, so unequal sizes must
    // end the test here.
    ASSERT_EQ(got.size(), c.want.size()) << c.text.toStdString();
    for (qsizetype i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].toObject().value("c").toString(), c.want[i].first) << c.text.toStdString();
      EXPECT_EQ(got[i].toObject().value("d").toString(), c.want[i].second) << c.text.toStdString();
    }
  }
}

// Bytes that can't be read give a null image, whose size fails the size checks in the callers.
QImage decode(const QByteArray& jpg) {
  QBuffer b;
  b.setData(jpg);
  b.open(QIODevice::ReadOnly);
  QImageReader r(&b, "jpeg");
  return r.read();
}

TEST(BotSquareJpeg, CutsTheCentredSquare) {
  // Left third red, middle green, right third blue: the square is the middle.
  QImage wide(900, 300, QImage::Format_RGB32);
  wide.fill(Qt::red);
  for (int x = 300; x < 600; ++x)
    for (int y = 0; y < 300; ++y) wide.setPixelColor(x, y, x < 600 ? Qt::green : Qt::blue);
  for (int x = 600; x < 900; ++x)
    for (int y = 0; y < 300; ++y) wide.setPixelColor(x, y, Qt::blue);
  // The side is the shorter edge, 300, and the cut starts at (900 - 300) / 2 = 300, so exactly the
  // green third remains.
  auto out = botSquareJpeg(testimg::pngOf(wide));
  ASSERT_TRUE(out);
  const QImage sq = decode(*out);
  EXPECT_EQ(sq.size(), QSize(300, 300));  // never enlarged
  EXPECT_GT(sq.pixelColor(150, 150).green(), 200);
  // Column 5 of the square is column 305 of the source. A cut taken from the left edge would be
  // red here; the loose bounds allow for JPEG loss.
  EXPECT_LT(sq.pixelColor(5, 150).red(), 60);

  // The centred 3000 square is scaled down to 512, while the 300 wide picture below is under that
  // limit and keeps its size.
  auto big = botSquareJpeg(testimg::png(4000, 3000, Qt::white));
  ASSERT_TRUE(big);
  EXPECT_EQ(decode(*big).size(), QSize(512, 512));
  auto tall = botSquareJpeg(testimg::png(300, 800, Qt::white));
  ASSERT_TRUE(tall);
  EXPECT_EQ(decode(*tall).size(), QSize(300, 300));
  // A real large photo (past Qt's own 128 MB decoding limit) is taken too.
  auto huge = botSquareJpeg(testimg::png(8000, 8000, Qt::white));
  ASSERT_TRUE(huge);
  EXPECT_EQ(decode(*huge).size(), QSize(512, 512));

  EXPECT_FALSE(botSquareJpeg(QByteArray("not a picture")));
  EXPECT_FALSE(botSquareJpeg(QByteArray()));
}

TEST(BotSquareJpeg, TransparencyBecomesOpaque) {
  QImage clear(40, 40, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  auto out = botSquareJpeg(testimg::pngOf(clear));
  ASSERT_TRUE(out);
  // This looks at the pixel format alone; the colour that the transparent area takes is not
  // pinned.
  EXPECT_FALSE(decode(*out).hasAlphaChannel());
}

TEST(DocsUrl, OnlyWebAddresses) {
  // With no address of its own, the documentation link is built from the second argument; a given
  // address wins over it.
  EXPECT_EQ(docsUrl(QString(), QStringLiteral("https://kelvo.example"))->toString(), "https://kelvo.example/botapi/docs");
  EXPECT_EQ(docsUrl(QStringLiteral("http://127.0.0.1:8080/botapi/docs"), "https://w")->toString(),
            "http://127.0.0.1:8080/botapi/docs");
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "ftp://h/x", "kelvo://x", "https://", "not a url"})
    EXPECT_FALSE(docsUrl(QString::fromUtf8(bad), "https://w")) << bad;
}

TEST(BotPaths, IdsAreEncoded) {
  // A raw & or # would end the id early in the query, so reserved characters are escaped; the
  // Cyrillic letter is expected as it stands.
  EXPECT_EQ(BotsVm::avatarPath(QStringLiteral("a b/c?d&e#ф")), "/api/mod/bot/avatar?id=a%20b%2Fc%3Fd%26e%23ф");
  EXPECT_EQ(BotsVm::avatarPath(QStringLiteral("bot-1.x_~")), "/api/mod/bot/avatar?id=bot-1.x_~");
}

TEST(BotForms, CleaningAndBodies) {
  EXPECT_EQ(cleanUser(QStringLiteral(" @my_bot\t")), "my_bot");
  // The @ goes wherever it is, but a blank inside the name stays.
  EXPECT_EQ(cleanUser(QStringLiteral("my @bot")), "my bot");
  EXPECT_FALSE(nameReady(QStringLiteral(" x ")));
  EXPECT_FALSE(nameReady(QStringLiteral("   ")));
  // Three emoji joined into one family are 8 UTF-16 units yet count as a single character, and a
  // name needs two.
  EXPECT_FALSE(nameReady(QStringLiteral("👨‍👩‍👧")));
  EXPECT_TRUE(nameReady(QStringLiteral("ab")));

  BotDetail::State s;
  s.name = QStringLiteral(" Имя\n");
  s.about = QStringLiteral("\n\n Что-то \n");
  s.cmds = QStringLiteral("\nstart - Начать\n\n");
  s.hook = QStringLiteral(" https://x.ru/hook ");
  // Each field has its own trimming: the name loses its leading blank but keeps the line break at
  // its end, about and the webhook are trimmed at both ends, and the commands go as typed.
  const QJsonObject body = BotDetail::editBody(QStringLiteral("b1"), s);
  EXPECT_EQ(body.value("name").toString(), "Имя\n");
  EXPECT_EQ(body.value("about").toString(), "Что-то");
  EXPECT_EQ(body.value("cmds").toString(), s.cmds);
  EXPECT_EQ(body.value("webhook").toString(), "https://x.ru/hook");

  // The mask takes no token, so its 28 bullets can't give away the real length.
  EXPECT_EQ(maskedToken(), QString(28, QChar(0x2022)));
  EXPECT_EQ(BotDetail::shownAddress(QString()), "<токен>/метод");
  EXPECT_EQ(BotDetail::copiedAddress(QString(), "T"), "T/");
  EXPECT_EQ(BotDetail::copiedAddress("http://h/bot", "T"), "http://h/botT/");
}

}  // namespace
}  // namespace bots
