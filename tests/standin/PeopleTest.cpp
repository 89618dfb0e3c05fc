// Profiles, handles, avatars, blocks, groups, payments and first contact.
#include <QBuffer>
#include <QImage>

#include "Fixture.h"

namespace standin::testing {
namespace {

using People = StandinTest;

// Encodes a plain picture of the given size in memory, so the upload tests need no image files.
QByteArray jpeg(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::darkRed);
  QByteArray out;
  // The buffer writes straight into `out`, so the bytes are there as soon as save returns, without
  // closing it first.
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "JPEG");
  return out;
}

TEST_F(People, ProfileByKeyOrHandle) {
  const Answer byKey = me->get(QStringLiteral("/api/mod/profile/") + anna);
  ASSERT_EQ(byKey.status, 200);
  EXPECT_EQ(byKey.rec.str(u"nick"), QStringLiteral("Анна Кузнецова"));
  EXPECT_EQ(byKey.rec.str(u"handle"), QStringLiteral("anya_kuz"));
  EXPECT_TRUE(byKey.rec.value(u"unames").isArray());
  // %40 is an encoded "@". Together with the capitals it shows that a handle is found with its
  // leading "@" and whatever its letter case.
  const Answer byHandle = me->get(QStringLiteral("/api/mod/profile/%40ANYA_kuz"));
  EXPECT_EQ(byHandle.rec.str(u"pub"), anna);
  const Answer botProfile = me->get(QStringLiteral("/api/mod/profile/") + bot);
  EXPECT_TRUE(botProfile.rec.bool_(u"bot"));
  EXPECT_FALSE(botProfile.rec.arr(u"cmds").isEmpty());
  const Answer none = me->get(QStringLiteral("/api/mod/profile/nobody"));
  EXPECT_EQ(none.status, 404);
  // A refusal must bring a text as well as a status, so that there is something to show the user.
  EXPECT_FALSE(none.rec.str(u"error").isEmpty());

  // The absence note travels as a record with a date.
  const Answer katya = me->get(QStringLiteral("/api/mod/profile/kT9wE3yU6iOp"));
  ASSERT_TRUE(katya.rec.obj(u"vac"));
  EXPECT_FALSE(katya.rec.obj(u"vac")->str(u"date").isEmpty());
}

TEST_F(People, ResolveMentions) {
  const Answer a = me->get(QStringLiteral("/api/mod/resolve?h=misha_orlov"));
  // The match is wrapped in "person"; stop here if it is missing, since the next line reads
  // through it.
  ASSERT_TRUE(a.rec.obj(u"person"));
  EXPECT_EQ(a.rec.obj(u"person")->str(u"pub"), misha);
  const Answer none = me->get(QStringLiteral("/api/mod/resolve?h=nobody_here"));
  EXPECT_EQ(none.status, 404);
  EXPECT_FALSE(none.rec.str(u"error").isEmpty());
}

TEST_F(People, HandleCheckAndClaim) {
  struct Case {
    const char* h;
    bool ok;
  };
  // A name is refused when it is too short, starts with a digit, ends with an underscore, or
  // belongs to someone else in any letter case. "admin" is refused although its shape is as good
  // as that of "abcd". "dima_volkov" passes because it is the user's own current handle.
  const QList<Case> cases{{"ab", false},        {"1abc", false},      {"abc_", false},
                          {"anya_kuz", false},  {"ANYA_KUZ", false},  {"admin", false},
                          {"dima_volkov", true}, {"new_name1", true}, {"abcd", true}};
  for (const Case& k : cases) {
    const Answer a = me->get(QStringLiteral("/api/mod/handle/check?h=") + QLatin1String(k.h));
    EXPECT_EQ(a.rec.bool_(u"ok"), k.ok) << k.h;
    // An error text must be present exactly when the name is refused, so `ok` and the text cannot
    // contradict each other.
    EXPECT_EQ(a.rec.str(u"error").isEmpty(), k.ok) << k.h;
  }
  // Claiming applies the "taken" rule itself and does not rely on the client having asked the
  // check route first.
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/handle"), {{"handle", "anya_kuz"}}).status, 409);
  ASSERT_EQ(me->post(QStringLiteral("/api/mod/handle"), {{"handle", "new_name1"}}).status, 200);
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/me")).rec.str(u"handle"), QStringLiteral("new_name1"));
  // An empty handle is not an invalid name here: it gives the current one up.
  ASSERT_EQ(me->post(QStringLiteral("/api/mod/handle"), {{"handle", ""}}).status, 200);
  EXPECT_TRUE(me->get(QStringLiteral("/api/mod/me")).rec.str(u"handle").isEmpty());
}

TEST_F(People, OwnProfileEdits) {
  ASSERT_EQ(me->post(QStringLiteral("/api/mod/profile"), {{"nick", "Димон"}, {"about", "Новое описание"}}).status, 200);
  Answer m = me->get(QStringLiteral("/api/mod/me"));
  EXPECT_EQ(m.rec.str(u"nick"), QStringLiteral("Димон"));
  EXPECT_EQ(m.rec.str(u"about"), QStringLiteral("Новое описание"));
  // Each overlong field is sent alone, so the 400 can only be about that field.
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/profile"), {{"nick", QString(40, u'я')}}).status, 400);
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/profile"), {{"about", QString(301, u'я')}}).status, 400);

  ASSERT_EQ(me->post(QStringLiteral("/api/mod/profile"), {{"shift", true}}).status, 200);
  EXPECT_TRUE(me->get(QStringLiteral("/api/mod/me")).rec.bool_(u"shift"));

  // The style is sent as "nickc" but read back as "fx".
  const QJsonObject style{{"c", "#FF0000"}, {"c2", "#00FF00"}, {"st", "grad"}, {"glow", false}, {"ic", "star"}};
  ASSERT_EQ(me->post(QStringLiteral("/api/mod/profile"), {{"nickc", style}}).status, 200);
  const auto fx = me->get(QStringLiteral("/api/mod/me")).rec.obj(u"fx");
  ASSERT_TRUE(fx);
  EXPECT_EQ(fx->str(u"c"), QStringLiteral("#FF0000"));
  // Checks the type and not the value: false has to come back as a real JSON boolean, and reading
  // it as a bool would not tell it from a missing field.
  EXPECT_TRUE(fx->value(u"glow").isBool());
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/profile"), {{"nickc", QJsonObject{{"c", "red"}}}}).status, 400);
}

TEST_F(People, AvatarUploadReplacesThePicture) {
  const QString before = me->get(QStringLiteral("/api/mod/me")).rec.str(u"avatar");
  // Wider than tall on purpose: a square picture would pass the width and height check below even
  // if nothing were cut.
  const Answer up = me->upload(QStringLiteral("/api/mod/avatar"), jpeg(900, 600), "image/jpeg");
  ASSERT_EQ(up.status, 200);
  const Answer m = me->get(QStringLiteral("/api/mod/me"));
  const QString ver = m.rec.str(u"avatar");
  // "avatar" holds a version that also goes into the picture's URL, so a new picture must change
  // it or a cached copy could keep being shown.
  EXPECT_NE(ver, before);
  const QImage pic = QImage::fromData(
      me->get(QStringLiteral("/api/mod/avatar/") + m.rec.str(u"pub") + QStringLiteral("?v=") + ver).body);
  // fromData gives a null image for bytes it cannot decode; that has to be ruled out first,
  // because a null image is 0 by 0 and would count as square.
  ASSERT_FALSE(pic.isNull());
  EXPECT_EQ(pic.width(), pic.height());  // cut to a square
  // The declared type says JPEG, so the refusal has to come from the bytes themselves.
  EXPECT_EQ(me->upload(QStringLiteral("/api/mod/avatar"), "not an image", "image/jpeg").status, 400);

  ASSERT_EQ(me->post(QStringLiteral("/api/mod/avatar/del"), {}).status, 200);
  // An empty version means that there is no picture.
  EXPECT_TRUE(me->get(QStringLiteral("/api/mod/me")).rec.str(u"avatar").isEmpty());
}

TEST_F(People, BlockStopsSendingAndShowsInTheFirstContactCard) {
  const QString vika = QStringLiteral("vK9zX6cV3bNm");
  // Nobody has written yet: the first-contact card comes with the poll.
  Answer first = me->get(QStringLiteral("/api/mod/dm/") + vika + QStringLiteral("?after=0"));
  ASSERT_EQ(first.status, 200);
  ASSERT_TRUE(first.rec.obj(u"intro"));
  EXPECT_FALSE(first.rec.obj(u"intro")->bool_(u"blocked"));
  EXPECT_GE(first.rec.obj(u"intro")->int_(u"groups"), 1);

  ASSERT_EQ(me->post(QStringLiteral("/api/mod/block"), {{"pub", vika}, {"on", true}}).status, 200);
  // A block does not stop reading: the poll still brings the card, now marked as blocked, while
  // sending is answered 403.
  EXPECT_TRUE(me->get(QStringLiteral("/api/mod/dm/") + vika + QStringLiteral("?after=0")).rec.obj(u"intro")->bool_(u"blocked"));
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/dm/") + vika, {{"text", "привет"}}).status, 403);
  // The block has to be lifted before the next send, which would otherwise be refused as well.
  ASSERT_EQ(me->post(QStringLiteral("/api/mod/block"), {{"pub", vika}, {"on", false}}).status, 200);
  ASSERT_EQ(me->post(QStringLiteral("/api/mod/dm/") + vika, {{"text", "привет"}}).status, 200);
  // Once the user has written, the card is gone.
  EXPECT_FALSE(me->get(QStringLiteral("/api/mod/dm/") + vika + QStringLiteral("?after=0")).rec.has(u"intro"));
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/block"), {{"pub", "nobody"}, {"on", true}}).status, 404);
}

TEST_F(People, GroupLifecycle) {
  const Answer made = me->post(QStringLiteral("/api/mod/grpnew"),
                               {{"name", "Дача"}, {"pubs", QJsonArray{anna, misha, "nobody"}}});
  ASSERT_EQ(made.status, 200);
  const QString id = made.rec.str(u"id");
  ASSERT_FALSE(id.isEmpty());
  const QString base = QStringLiteral("/api/mod/grp/") + id;
  // Asks the service again on each call, so the checks see the group as it is now and not as it
  // was when created.
  auto info = [&] { return *me->get(base + QStringLiteral("?after=0")).rec.obj(u"info"); };
  EXPECT_TRUE(info().bool_(u"is_owner"));
  // Three are the user, Anna and Misha; "nobody" is dropped without failing the request.
  EXPECT_EQ(info().arr(u"members").size(), 3);  // unknown keys are skipped

  struct Step {
    QJsonObject body;
    int status;
    int members;
  };
  // The rows build on each other, so their order matters. The member count goes 3, 3, 4, 4, 3, 3:
  // adding one person makes it 4, adding Anna again is refused, and removing Misha brings it back
  // to 3.
  const QList<Step> steps{
      {{{"act", "rename"}, {"name", "Дача 2025"}}, 200, 3},
      {{{"act", "rename"}, {"name", "  "}}, 400, 3},
      {{{"act", "add"}, {"pubs", QJsonArray{QStringLiteral("oL7vB1nM4qWe")}}}, 200, 4},
      {{{"act", "add"}, {"pubs", QJsonArray{anna}}}, 400, 4},
      {{{"act", "remove"}, {"pub", misha}}, 200, 3},
      {{{"act", "fly"}}, 400, 3},
  };
  for (const Step& s : steps) {
    QJsonObject body = s.body;
    body.insert("id", id);
    EXPECT_EQ(me->post(QStringLiteral("/api/mod/grpact"), body).status, s.status) << s.body.value("act").toString().toStdString();
    // Checked after refused steps too, since a 400 must leave the members untouched.
    EXPECT_EQ(info().arr(u"members").size(), s.members);
  }
  EXPECT_EQ(info().str(u"name"), QStringLiteral("Дача 2025"));

  ASSERT_EQ(me->post(QStringLiteral("/api/mod/grpbot"), {{"id", id}, {"act", "add"}, {"bot", bot}}).status, 200);
  EXPECT_EQ(info().arr(u"bots").size(), 1);
  // Anna is a real person but not a bot, so as a bot she is not found.
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/grpbot"), {{"id", id}, {"act", "add"}, {"bot", anna}}).status, 404);
  ASSERT_EQ(me->post(QStringLiteral("/api/mod/grpbot"), {{"id", id}, {"act", "del"}, {"bot", bot}}).status, 200);
  EXPECT_TRUE(info().arr(u"bots").isEmpty());

  // Each change left a line in the group, and the chat list shows the group.
  int lines = 0;
  for (const auto& m : me->get(base + QStringLiteral("?after=0")).rec.arr(u"items")) lines += m.str(u"kind") == u"system";
  // Six lines: creation, rename, add, remove, bot added and bot removed. The refused steps leave
  // none, so a new successful step above changes this number.
  EXPECT_EQ(lines, 6);
  bool listed = false;
  for (const auto& g : me->get(QStringLiteral("/api/mod/grp")).rec.arr(u"items")) listed |= g.str(u"id") == id;
  EXPECT_TRUE(listed);

  ASSERT_EQ(me->post(QStringLiteral("/api/mod/grpact"), {{"id", id}, {"act", "leave"}}).status, 200);
  // The user is the owner here, and leaving still takes the group out of their list.
  for (const auto& g : me->get(QStringLiteral("/api/mod/grp")).rec.arr(u"items")) EXPECT_NE(g.str(u"id"), id);
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/grpnew"), {{"name", ""}}).status, 400);
}

TEST_F(People, ScreenshotPaymentNeedsAPictureAndAPlan) {
  // The body is the picture itself, so the plan travels in the query.
  EXPECT_EQ(me->upload(QStringLiteral("/api/mod/velto/pay?plan=month"), jpeg(300, 600), "image/jpeg").status, 200);
  EXPECT_EQ(me->upload(QStringLiteral("/api/mod/velto/pay?plan=month"), "junk", "image/jpeg").status, 400);
  // The picture can be decoded this time, so what is missing is the plan; the line above has a
  // plan but no readable picture.
  EXPECT_EQ(me->upload(QStringLiteral("/api/mod/velto/pay"), jpeg(10, 10), "image/jpeg").status, 400);
}

TEST_F(People, EncodedIdsStayInOneSegment) {
  // A "/" inside a key is part of the key, not a deeper path.
  const Answer a = me->get(QStringLiteral("/api/mod/dm/") + anna + QStringLiteral("%2Fact?after=0"));
  EXPECT_EQ(a.status, 404);
  EXPECT_FALSE(a.rec.str(u"error").isEmpty());
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/unknown")).status, 404);
}

}  // namespace
}  // namespace standin::testing
