// The message row: bubble sizes and shapes per kind, where the footer sits,
// the avatar column, read marks, and the gestures the row forwards.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "chats/Bodies.h"
#include "chats/MessageRow.h"
#include "shell/RichText.h"
#include "shell/Assets.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "platform/VideoPlayer.h"
#include "shell/Assets.h"
#include "shell/RemoteImage.h"
#include "shell/SvgView.h"
#include "support/Screen.h"
#include "ui/Harness.h"
#include "ui/Ui.h"
#include "shell/Registry.h"
#include "support/FakeMedia.h"

using chats::Meta;
using chats::MessageRow;

namespace {

// Parses one message from JSON and fills in a time, an author name and an author id where the JSON
// has none, so a case states just the fields it is about. JSON that does not parse raises no error
// here: Qt returns an empty object, and the result is a message made of the three defaults.
core::Msg msg(const QByteArray& json) {
  QJsonObject o = QJsonDocument::fromJson(json).object();
  // The same moment is passed to Fmt::hm where tests look for the time in a footer, so the two
  // have to change together.
  if (!o.contains("ts")) o.insert("ts", 1700000000);
  if (!o.contains("by")) o.insert("by", "Анна Кузнецова");
  if (!o.contains("apub")) o.insert("apub", "aN8xK2pQr5Lm");
  return core::Msg::parse(core::Rec(o));
}

// Gives typed access to the view behind a tree node, so a test can read its fields. The result is
// null for a null node or for a node that holds another type. It points into the node's element,
// so it must not be used after that tree is gone.
template <class T>
const T* viewOf(const ui::Node* n) {
  auto* c = n ? dynamic_cast<const ui::Composite<T>*>(n->elem.get()) : nullptr;
  return c ? &c->value() : nullptr;
}

// What the row handed to the screen.
struct Calls {
  // Message ids in the order the callbacks fired; jumps holds the id of the quoted message instead
  // of the row's own.
  std::vector<qint64> longs, avatars, gifts, jumps;
  std::vector<QString> images;
  std::vector<std::pair<qint64, QString>> reacts;
  // Message id, then the button's row and column in the keyboard, both counted from zero.
  std::vector<std::tuple<qint64, int, int>> kbs;
};

// Fixture for tests that lay rows out in a window: row() builds a row with recording callbacks,
// mount() shows it, and the test then reads the frames or sends gestures. Mounting does not clear
// calls or opened, so within one test they add up over several mounts, and later checks either
// list the earlier entries too or look at back().
class Row : public ::testing::Test, protected testsupport::Screen {
 protected:
  void SetUp() override {
    // Round videos play on fakes: no decoding, no frames, no network.
    registry.services.videoPlayer = platform::FakeVideoPlayer::factory();
  }
  // The harness has to go first. The mounted rows hold a pointer to calls, and the openURL hook
  // holds this, while the members of Row are destroyed before the base that owns h.
  void TearDown() override {
    h.reset();
  }

  // With the default arguments this is a row of a group chat without name or avatar, whose partner
  // has read nothing. The side comes from the message's mine field and is not a parameter.
  MessageRow row(core::Msg m, bool isDm = false, bool showName = false, bool showAvatar = false, qint64 peerRead = 0) {
    MessageRow r;
    r.m = std::move(m);
    r.isDm = isDm;
    r.showName = showName;
    r.showAvatar = showAvatar;
    r.peerRead = peerRead;
    // The callbacks capture this pointer by value, so they stay valid when the row is returned,
    // copied into a table or moved into the tree.
    Calls* k = &calls;
    r.onLong = [k](const core::Msg& m) { k->longs.push_back(m.id); };
    r.onAvatar = [k](const core::Msg& m) { k->avatars.push_back(m.id); };
    r.onImage = [k](const QString& p) { k->images.push_back(p); };
    r.onReact = [k](const core::Msg& m, const QString& key) { k->reacts.emplace_back(m.id, key); };
    r.onReplyJump = [k](qint64 id) { k->jumps.push_back(id); };
    r.onGiftOpen = [k](const core::Msg& m) { k->gifts.push_back(m.id); };
    r.onKb = [k](const core::Msg& m, int row, int col) { k->kbs.emplace_back(m.id, row, col); };
    return r;
  }
  // Stacks the rows from the top without gaps and shows them in a window 390 points wide unless
  // told otherwise; the expected coordinates in the tests are derived from that width. Anything
  // found in an earlier mount belongs to the earlier tree and has to be looked up again.
  ui::Harness& mount(std::vector<ui::View> rows, ui::Size size = {390, 844}) {
    ui::Harness::Options o = testsupport::window({size, 2});
    // Links are recorded here instead of being handed to the system.
    o.env.openURL = [this](const QUrl& u) { opened.push_back(u); };
    // The registry goes into the environment at this point, so a test that replaces a service or
    // the assets must do it before mounting.
    registry.putInto(o.env);
    // The spacer takes the height that is left over, so the rows keep their own height at the top
    // of the window.
    rows.push_back(ui::Spacer());
    return mountWith(ui::VStack({.spacing = 0}, std::move(rows)), std::move(o));
  }
  ui::Harness& mount(const MessageRow& r, ui::Size size = {390, 844}) { return mount(std::vector<ui::View>{r}, size); }
  // Returns the first match, or an empty Found that tests as false, so a missing view can be
  // caught with ASSERT_TRUE before its frame is read.
  ui::Found one(const char* name) {
    auto all = named(name);
    return all.empty() ? ui::Found{} : all.front();
  }
  // Collects the icon names in tree order. A row without icons gives an empty list, which is how
  // the tests show that no read mark is drawn.
  QStringList icons() {
    QStringList out;
    for (const auto& f : named("Ico")) out << viewOf<shell::Ico>(f.node)->name;
    return out;
  }

  // This test's devices: round videos play on fakes.
  shell::Registry registry;
  std::vector<QUrl> opened;
  Calls calls;
};

// Checks the rule alone, without layout; FooterInlineOrOnItsOwnLine checks that the mounted row
// follows it.
TEST(InlineMeta, FooterSharesTheLineOnlyForShortPlainTexts) {
  struct Case {
    QByteArray json;
    bool inl;
  };
  // The limit counts characters as a reader sees them. One family emoji is three emoji and two
  // joiners, which makes 8 UTF-16 units, so 24 of them are 192 units and still pass, while 25
  // digits do not. A preview rules out the shared line even when its url is empty, although such a
  // preview draws no link card.
  const Case cases[] = {
      {R"({"kind":"text","text":"Привет, как дела?"})", true},
      {R"({"kind":"text","text":"123456789012345678901234"})", true},      // 24 characters
      {R"({"kind":"text","text":"1234567890123456789012345"})", false},    // exactly 25
      {R"({"kind":"text","text":"абвгдеёжзийклмнопрстуфхц"})", true},      // 24 Cyrillic letters, 48 UTF-8 bytes
      // 24 family emoji of several code points each: 24 characters, far more UTF-16 units.
      {"{\"kind\":\"text\",\"text\":\"" + QByteArray("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7").repeated(24) + "\"}", true},
      {R"({"kind":"text","text":"два\nстроки"})", false},
      {R"({"kind":"text","text":"ок","rep":{"id":3,"by":"Анна","text":"а"}})", false},
      {R"({"kind":"text","text":"ок","fwd":{"by":"Анна"}})", false},
      {R"({"kind":"text","text":"ок","preview":{"url":"","title":"t"}})", false},
      {R"({"kind":"remind","text":"Созвон в 15:00"})", true},
      {R"({"kind":"media","text":"кадр"})", false},
      {R"({"kind":"card","text":"Держи"})", false},
      {R"({"kind":"weird","text":"ок"})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageRow::inlineMeta(msg(c.json)), c.inl) << c.json.constData();
}

TEST(ReadMark, TurnsReadWhenThePartnerReachesTheMessage) {
  // The second argument is the last message id the partner has read. The comparison includes the
  // message itself: 10 against 9 is unread, 10 against 10 is read.
  EXPECT_EQ(Meta::tickIcon(10, 9), "tick1");
  EXPECT_EQ(Meta::tickIcon(10, 10), "tick");
  EXPECT_EQ(Meta::tickIcon(10, 11), "tick");
  // A pending copy's temporary id is negative: it is never shown as read.
  EXPECT_EQ(Meta::tickIcon(-3, 0), "clock");
  // By comparison alone -3 would be below 50 and count as read, so the sign of the id has to be
  // decided before the read position is looked at.
  EXPECT_EQ(Meta::tickIcon(-3, 50), "clock");
}

// The lists are compared position by position, so moving a key in the table fails this test as
// much as adding or dropping one.
TEST(RxGlyphs, TheTableInItsOrderAndKeysWithoutAGlyph) {
  QStringList keys;
  for (const auto& [k, g] : shell::RxGlyph::legacy()) keys << k;
  EXPECT_EQ(keys, QStringList({"heart", "fire", "ok", "down", "laugh", "clap", "party", "eyes", "sad", "bolt"}));
  EXPECT_EQ(shell::RxGlyph::glyph("ok"), QString::fromUtf8("👍"));
  EXPECT_EQ(shell::RxGlyph::glyph("bolt"), QString::fromUtf8("⚡"));
  // Without a glyph the key itself comes back, so a reaction chip still has something to show.
  EXPECT_EQ(shell::RxGlyph::glyph("star"), "star");
}

TEST_F(Row, BubbleWidthIsCappedForTextAndMedia) {
  const QByteArray longText = "Очень длинное сообщение, которое точно не поместится в одну строку пузыря и будет "
                              "перенесено на несколько строк, чтобы проверить ограничение ширины.";
  struct Case {
    QByteArray json;
    bool isDm;
    double max;  // 300 of content plus the padding
  };
  // The text limit is 300 plus 12 points of padding on both sides, 324; media has 4 on both sides,
  // which gives 308.
  const Case cases[] = {
      {R"({"id":1,"kind":"text","mine":true,"text":")" + longText + "\"}", true, 324},
      {R"({"id":1,"kind":"text","mine":false,"text":")" + longText + "\"}", true, 324},
      {R"({"id":1,"kind":"media","mine":true,"att":{"id":"a1","t":"photo","w":4000,"h":3000},"text":")" + longText + "\"}", true, 308},
  };
  for (const auto& c : cases) {
    mount(row(msg(c.json), c.isDm));
    auto b = one("MsgBubble");
    ASSERT_TRUE(b) << c.json.constData();
    EXPECT_LE(b.frame.width(), c.max) << c.json.constData();
    // Lines break between words, so the bubble may end short of the cap. Text has to land above
    // 284 and media above 268; without this lower bound a bubble that is far too narrow would
    // pass.
    EXPECT_GT(b.frame.width(), c.max - 40) << "a long text comes near the cap: " << c.json.constData();
    auto cap = one("CapWidth");
    EXPECT_LE(cap.frame.width(), 300);
  }
  // A narrow window: the bubble keeps inside the column.
  mount(row(msg(R"({"id":1,"kind":"text","mine":false,"text":")" + longText + "\"}"), true), {240, 600});
  auto b = one("MsgBubble");
  EXPECT_GE(b.frame.left(), 10);
  // The limit comes to 184. With the left edge at 10 that leaves at most 174 points, so here the
  // column decides the width and not the 300-point cap.
  EXPECT_LE(b.frame.right(), 240 - 10 - 40 - 6 + 0.01);
}

TEST_F(Row, SidesAvatarSlotAndNameLine) {
  // Both messages have the same text, so a difference in position comes from the side and the
  // flags.
  const auto other = msg(R"({"id":7,"kind":"text","text":"Привет"})");
  const auto own = msg(R"({"id":8,"kind":"text","mine":true,"text":"Привет"})");

  // A group: the avatar's column is kept even without the avatar.
  mount({row(other, false, true, true), row(other, false, false, false), row(own, false, true, true)});
  auto bubbles = named("MsgBubble");
  ASSERT_EQ(bubbles.size(), 3u);
  // 10 of margin, 30 for the avatar and 6 of gap put the bubble at 46.
  EXPECT_DOUBLE_EQ(bubbles[0].frame.left(), 10 + 30 + 6);
  EXPECT_DOUBLE_EQ(bubbles[1].frame.left(), 10 + 30 + 6) << "a 30-point gap without the avatar";
  EXPECT_DOUBLE_EQ(bubbles[2].frame.right(), 390 - 10) << "own messages sit at the trailing edge";
  // Two of the three rows ask for an avatar, but one of them is the user's own message, which gets
  // none.
  EXPECT_EQ(named("Avatar").size(), 1u);
  auto names = named("NameRow");
  ASSERT_EQ(names.size(), 1u) << "no name over own messages nor without showName";
  // The name starts 6 points further in than the bubble's edge, at 52.
  EXPECT_DOUBLE_EQ(names[0].frame.left(), 10 + 30 + 6 + 6);
  EXPECT_LT(names[0].frame.bottom(), bubbles[0].frame.top() + 0.01);
  // The avatar sits at the bottom of the row, beside the bubble's last line.
  auto ava = one("Avatar");
  EXPECT_NEAR(ava.frame.bottom(), bubbles[0].frame.bottom(), 0.01);

  // Avatar and name open the author.
  ASSERT_TRUE(h->tap(ava));
  ASSERT_TRUE(h->tap(names[0]));
  // Both taps report message 7: the callback passes the message, and the screen takes the author
  // from it.
  EXPECT_EQ(calls.avatars, (std::vector<qint64>{7, 7}));

  // A direct chat: no slot, no name, whatever the flags say.
  mount({row(other, true, true, true), row(own, true, true, true)});
  // The earlier frames belong to the group layout that has just been replaced.
  bubbles = named("MsgBubble");
  // The bubble moves from 46 to 10, so the avatar's 30 points and the gap are given back, not just
  // left blank.
  EXPECT_DOUBLE_EQ(bubbles[0].frame.left(), 10);
  EXPECT_TRUE(named("Avatar").empty());
  EXPECT_TRUE(named("NameRow").empty());
}

TEST_F(Row, FooterInlineOrOnItsOwnLine) {
  struct Case {
    QByteArray json;
    bool inl;
  };
  const Case cases[] = {
      {R"({"id":1,"kind":"text","text":"Привет, как дела?"})", true},
      {R"({"id":1,"kind":"text","text":"1234567890123456789012345"})", false},
      {R"({"id":1,"kind":"text","text":"строка\nещё"})", false},
      {R"({"id":1,"kind":"text","text":"ок","rep":{"id":3,"by":"Анна","text":"вопрос"}})", false},
      {R"({"id":1,"kind":"text","text":"ок","fwd":{"by":"Наталья"}})", false},
      {R"({"id":1,"kind":"remind","text":"Созвон в 15:00"})", true},
  };
  // Walks the cases through a mounted row of a group chat, incoming and without a read mark, so
  // the footer holds little more than the time.
  for (const auto& c : cases) {
    mount(row(msg(c.json)));
    auto meta = one("Meta");
    auto text = named("MsgText").back();
    auto b = one("MsgBubble");
    ASSERT_TRUE(meta && text && b) << c.json.constData();
    if (c.inl) {
      // Sharing a line takes two checks: the footer starts at least 10 points to the right of the
      // text, and its top lies above the text's bottom.
      EXPECT_GE(meta.frame.left(), text.frame.right() + 10 - 0.01) << c.json.constData();
      EXPECT_LT(meta.frame.top(), text.frame.bottom()) << "on the text's last line: " << c.json.constData();
    } else {
      EXPECT_GE(meta.frame.top(), text.frame.bottom() - 0.01) << c.json.constData();
      // 12 is the side padding of a text bubble, so the footer ends where the content area ends.
      EXPECT_NEAR(meta.frame.right(), b.frame.right() - 12, 0.01) << "at the trailing edge: " << c.json.constData();
    }
  }
  // A short reminder: the title over the text, the footer on the text's line.
  mount(row(msg(R"({"id":1,"kind":"remind","text":"Созвон в 15:00"})")));
  // The title does not come from the message's JSON; the row adds it for this kind.
  auto title = h->find("Напоминание");
  ASSERT_TRUE(title);
  EXPECT_LT(title.frame.bottom(), one("MsgText").frame.top() + 0.01);
}

// Texts shorter than their footer: the text keeps every letter on one line,
// the footer stays whole inside the bubble, on the text's baseline (not the
// read mark's bottom).
TEST_F(Row, ShortTextsKeepTheirLineAndTheFooterInside) {
  // From a single letter up to six characters. Here the footer is wider than the text, so the
  // footer sets the bubble's width.
  const QStringList texts = {"А", "Да", "Жду", "Нет", "Иду", "Ого", "Окей", "Пока", "Круто", "/start", "Привет"};
  struct Side {
    bool mine, isDm;
  };
  // Own and incoming, direct and group: own direct messages carry a read mark, and incoming group
  // messages carry a name and an avatar.
  const Side sides[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  // Taken from Fmt::hm and not written out, so the test does not depend on how the hour is shown
  // on the machine it runs on.
  const QString time = core::Fmt::hm(1700000000);
  std::vector<ui::View> table;
  for (const Side& sd : sides) {
    for (const QString& t : texts) {
      QJsonObject o{{"id", 5}, {"kind", "text"}, {"mine", sd.mine}, {"text", t}};
      // Name and avatar are asked for on incoming group messages. A partner position of 9 is past
      // message id 5, so own direct messages show the mark as read.
      const MessageRow r = row(msg(QJsonDocument(o).toJson()), sd.isDm, !sd.isDm && !sd.mine, !sd.isDm && !sd.mine, 9);
      table.push_back(r);
      mount(r);
      const QString what = t + (sd.mine ? " own" : " incoming") + (sd.isDm ? " direct" : " group");
      // The message's own text (a group's avatar shows a letter too).
      ui::Found text;
      // Climbs from each match to its ancestors and accepts the first one that sits inside a
      // MsgText. For the text "А" the avatar of "Анна" may hold the same letter, and its frame
      // would make the position checks meaningless.
      for (const auto& f : h->findAll(t))
        for (const ui::Node* up = f.node; up && !text; up = up->parent)
          if (up->name() == "MsgText") text = f;
      auto clock = h->find(time);
      auto meta = one("Meta");
      auto b = one("MsgBubble");
      ASSERT_TRUE(text && clock && meta && b) << qPrintable(what) << "\n" << qPrintable(h->dumpTree());
      EXPECT_EQ(text.text, t) << qPrintable(what);
      EXPECT_EQ(clock.text, time) << qPrintable(what);
      const double first = text.node->guide(ui::VGuide::FirstBaseline, text.node->placedWith);
      const double last = text.node->guide(ui::VGuide::LastBaseline, text.node->placedWith);
      // A text that had wrapped would have its last baseline at least one line below the first, so
      // equal values prove a single line.
      EXPECT_DOUBLE_EQ(first, last) << "one line: " << qPrintable(what);
      // The whole footer and the text inside the bubble's padding.
      const QRectF inner = b.frame.adjusted(12, 7, -12, -7);
      // The frame was shrunk by the text bubble's padding, 12 at the sides and 7 above and below;
      // 0.01 allows for floating-point error.
      for (const auto& f : {text, meta}) {
        EXPECT_GE(f.frame.left(), inner.left() - 0.01) << qPrintable(what);
        EXPECT_LE(f.frame.right(), inner.right() + 0.01) << qPrintable(what);
        EXPECT_GE(f.frame.top(), inner.top() - 0.01) << qPrintable(what);
        EXPECT_LE(f.frame.bottom(), inner.bottom() + 0.01) << qPrintable(what);
      }
      EXPECT_GE(meta.frame.left(), text.frame.right() + 10 - 0.01) << "beside the text: " << qPrintable(what);
      const double textBase = text.frame.top() + last;
      // A guide is measured from the top of its own node, so the frame's top is added before the
      // two baselines can be compared.
      const double timeBase = clock.frame.top() + clock.node->guide(ui::VGuide::LastBaseline, clock.node->placedWith);
      EXPECT_NEAR(timeBase, textBase, 0.01) << "the time on the text's baseline: " << qPrintable(what);
    }
  }
  // On the conversation's own background, as the screen shows them.
  mount({ui::VStack({.spacing = 0}, table).background(ui::Rectangle().fill(core::P::void_()))}, {390, 2400});
  double bottom = 0;
  for (const auto& b : named("MsgBubble")) bottom = std::max(bottom, b.frame.bottom());
  // The 44 rows, 4 sides by 11 texts, are first laid out in a window tall enough to hold them; the
  // window is then cut to 8 points below the lowest bubble, so the picture has no empty tail.
  h->resize({390, bottom + 8});
  // Creates the output folder with any missing parents, since writing an image does not do that.
  QDir().mkpath(KELVO_TEST_OUT);
  EXPECT_TRUE(h->png(QString(KELVO_TEST_OUT) + "/chats-short-messages.png"));
  // One own message close up, for the footer's baseline.
  mount({ui::View(table[2]).background(ui::Rectangle().fill(core::P::void_()))}, {390, 44});
  // Entry 2 is the third text of the first side, "Жду" as an own direct message, so the picture
  // holds both the time and the read mark.
  EXPECT_TRUE(h->png(QString(KELVO_TEST_OUT) + "/chats-footer-baseline.png"));
}

TEST_F(Row, ReadMarkOnlyOnOwnMessagesOfDirectChats) {
  const auto own = msg(R"({"id":10,"kind":"text","mine":true,"text":"Во сколько?"})");
  mount(row(own, true, false, false, 9));
  // Comparing the whole list also shows that the row draws no other icon.
  EXPECT_EQ(icons(), QStringList{"tick1"});
  mount(row(own, true, false, false, 10));
  EXPECT_EQ(icons(), QStringList{"tick"});
  // The same message and read position as just before, with only the kind of chat changed, so the
  // missing mark is due to the group.
  mount(row(own, false, false, false, 10));
  EXPECT_TRUE(icons().isEmpty()) << "no read marks in groups";
  mount(row(msg(R"({"id":10,"kind":"text","text":"Привет"})"), true, false, false, 10));
  EXPECT_TRUE(icons().isEmpty()) << "nor on the partner's messages";
  // Edited mark and time.
  mount(row(msg(R"({"id":10,"kind":"text","text":"Привет","edited":true,"ts":1700000000})")));
  EXPECT_TRUE(h->find("изм."));
  EXPECT_TRUE(h->find(core::Fmt::hm(1700000000)));
}

TEST_F(Row, SystemLineIsCentredAndAlone) {
  // The message is loaded with things a system line must ignore: it is marked as the user's own,
  // has a reaction and a keyboard, and the row is asked for a name and an avatar.
  mount(row(msg(R"({"id":3,"kind":"system","mine":true,"text":"Анна создал(а) группу","rx":{"heart":{"n":2,"me":true}},
                   "kb":[[{"t":"Кнопка","d":"x"}]]})"),
            false, true, true));
  auto t = h->find("Анна создал(а) группу");
  ASSERT_TRUE(t);
  // Half of the 390-point window.
  EXPECT_NEAR(t.frame.center().x(), 195, 0.01);
  EXPECT_DOUBLE_EQ(t.frame.top(), 6);
  for (const char* n : {"MsgBubble", "Meta", "Avatar", "NameRow"}) EXPECT_TRUE(named(n).empty()) << n;
  EXPECT_FALSE(h->find("Кнопка"));
  EXPECT_FALSE(h->find(shell::RxGlyph::glyph("heart")));
}

TEST_F(Row, MentionOutlineOnBubblesOnly) {
  // The outline is looked up in the tree dump by its stroke colour, so this text must match the
  // way the dump writes a stroke.
  const QString warn = "stroke " + ui::colorName(core::P::warn());
  mount(row(msg(R"({"id":1,"kind":"text","tome":true,"text":"@dima_volkov, ты с нами?"})")));
  EXPECT_TRUE(h->dumpTree().contains(warn));
  mount(row(msg(R"({"id":1,"kind":"text","tome":true,"mine":true,"text":"@dima_volkov привет"})")));
  EXPECT_TRUE(h->dumpTree().contains(warn)) << "own messages that mention the user get it too";
  mount(row(msg(R"({"id":1,"kind":"text","text":"Привет"})")));
  // This also shows that nothing else in a plain row is stroked in the warning colour; otherwise
  // the two positive checks above would prove nothing.
  EXPECT_FALSE(h->dumpTree().contains(warn));
  // The sticker carries the mention flag too, so a missing outline is due to its kind.
  mount(row(msg(R"({"id":1,"kind":"sticker","tome":true,"sticker":"love"})")));
  EXPECT_FALSE(h->dumpTree().contains(warn)) << "a sticker has no bubble and no outline";
}

TEST_F(Row, BubblelessKindsCarryTheirFooterUnderneath) {
  struct Case {
    QByteArray json;
    const char* view;  // what draws it
  };
  const Case cases[] = {
      {R"({"id":4,"kind":"sticker","sticker":"love"})", "StickerView"},
      {R"({"id":4,"kind":"ustk","stk":{"id":"bear_ok"}})", "RemoteImage"},
      {R"({"id":4,"kind":"video","video":{"id":"c1","dur":12}})", "VideoCircle"},
  };
  // Each kind is shown on both sides, in a direct chat so that no avatar slot shifts the left
  // edge.
  for (bool mine : {false, true})
    for (const auto& c : cases) {
      core::Msg m = msg(c.json);
      m.mine = mine;
      mount(row(m, true));
      auto b = one("MsgBubble");
      auto meta = one("Meta");
      ASSERT_TRUE(b && meta) << c.json.constData();
      EXPECT_TRUE(one(c.view)) << c.json.constData();
      // The MsgBubble node is still there and gives the content's frame, but the rounded shape
      // that draws a bubble is absent.
      EXPECT_FALSE(h->dumpTree().contains("UnevenRoundedRectangle")) << "no bubble: " << c.json.constData();
      EXPECT_GE(meta.frame.top(), b.frame.bottom() - 0.01) << c.json.constData();
      // The footer is set 6 points in from the row's margin on its own side: it ends at 374 for
      // own messages and starts at 16 for incoming ones.
      if (mine)
        EXPECT_NEAR(meta.frame.right(), 390 - 10 - 6, 0.01) << c.json.constData();
      else
        EXPECT_NEAR(meta.frame.left(), 10 + 6, 0.01) << c.json.constData();
    }
}

TEST_F(Row, KindBodies) {
  // A built-in sticker at 120 points; an unknown one as a word.
  mount(row(msg(R"({"id":1,"kind":"sticker","sticker":"love"})")));
  EXPECT_EQ(one("StickerView").frame.size(), QSizeF(120, 120));
  mount(row(msg(R"({"id":1,"kind":"sticker","sticker":"no_such"})")));
  EXPECT_TRUE(h->find("Стикер"));

  // A server sticker: 130 points, fitted, its id percent-encoded into the path.
  mount(row(msg(R"({"id":1,"kind":"ustk","stk":{"id":"../me x"}})")));
  auto img = one("RemoteImage");
  ASSERT_TRUE(img);
  EXPECT_EQ(img.frame.size(), QSizeF(130, 130));
  auto* ri = viewOf<shell::RemoteImage>(img.node);
  // The slash becomes %2F, so the id stays a single path segment, and the space becomes %20. Dots
  // are left as they are by the encoding.
  EXPECT_EQ(ri->path, "/api/mod/stk/..%2Fme%20x");
  EXPECT_TRUE(ri->fit);
  EXPECT_EQ(ri->maxPx, 400);
  // Since encoding leaves dots alone, "." and ".." would still act as steps in a path, and an
  // empty id would leave the last segment blank. The row has to recognise these ids itself.
  for (const char* id : {"..", ".", ""}) {
    mount(row(msg(QByteArray(R"({"id":1,"kind":"ustk","stk":{"id":")") + id + R"("}})")));
    EXPECT_TRUE(named("RemoteImage").empty()) << "an id that names no file loads nothing: " << id;
    // The sticker's height is kept although nothing is loaded, so the row does not collapse.
    EXPECT_EQ(named("MsgBubble").front().frame.height(), 130) << id;
  }

  // The round video: side 200, opening through the row.
  mount(row(msg(R"({"id":1,"kind":"video","video":{"id":"c1"}})")));
  auto* vc = viewOf<chats::VideoCircle>(one("VideoCircle").node);
  ASSERT_TRUE(vc);
  EXPECT_EQ(vc->side, 200);
  ASSERT_TRUE(vc->open);
  // Calls the view's callback directly, which checks the row's wiring to onImage without a tap on
  // the player; the string must arrive unchanged.
  vc->open("video:/api/mod/att/x");
  EXPECT_EQ(calls.images, std::vector<QString>{"video:/api/mod/att/x"});

  struct Case {
    QByteArray json;
    QStringList has, hasNot;
  };
  // View names that must or must not appear for a message. An empty text or caption draws no
  // MsgText, a preview without an address draws no LinkCard, and an unknown kind falls back to its
  // text.
  const Case cases[] = {
      {R"({"id":1,"kind":"media","att":{"id":"a","t":"photo","w":10,"h":10}})", {"MediaBlock"}, {"MsgText"}},
      {R"({"id":1,"kind":"media","att":{"id":"a","t":"photo","w":10,"h":10},"text":"Подпись"})", {"MediaBlock", "MsgText"}, {}},
      {R"({"id":1,"kind":"voice","voice":{"id":"v","dur":3}})", {"VoiceBubble"}, {"MsgText"}},
      {R"({"id":1,"kind":"card","text":"Держи","card":{"pub":"x"}})", {"CardBlock"}, {}},
      {R"({"id":1,"kind":"gift","gift":{"name":"Роза"}})", {"GiftMessageCard"}, {}},
      {R"({"id":1,"kind":"tsyu","amt":5})", {"TsyuMessageCard"}, {}},
      {R"({"id":1,"kind":"text","text":"","preview":{"url":"https://a.ru","title":"A"}})", {"LinkCard"}, {"MsgText"}},
      {R"({"id":1,"kind":"text","text":"см.","preview":{"url":"","title":"A"}})", {"MsgText"}, {"LinkCard"}},
      {R"({"id":1,"kind":"hologram","text":"из будущего"})", {"MsgText"}, {"LinkCard"}},
  };
  for (const auto& c : cases) {
    mount(row(msg(c.json)));
    for (const auto& n : c.has) EXPECT_FALSE(named(n.toLatin1()).empty()) << qPrintable(n) << " in " << c.json.constData();
    for (const auto& n : c.hasNot) EXPECT_TRUE(named(n.toLatin1()).empty()) << qPrintable(n) << " in " << c.json.constData();
  }
  // Media: 4 points of padding all round.
  mount(row(msg(R"({"id":1,"kind":"media","att":{"id":"a","t":"photo","w":10,"h":10}})")));
  // CapWidth wraps the content inside the padding, so the distance between the two left edges is
  // the padding itself.
  EXPECT_NEAR(one("CapWidth").frame.left() - one("MsgBubble").frame.left(), 4, 0.01);

  // Forwarded line and quote, in that order above the body.
  mount(row(msg(R"({"id":1,"kind":"text","text":"Планёрка","fwd":{"by":"Наталья"},"rep":{"id":3,"by":"Миша","text":"вопрос"}})")));
  auto fwd = h->find("Переслано от Наталья");
  auto quote = h->find("Миша");
  ASSERT_TRUE(fwd && quote);
  EXPECT_LT(fwd.frame.bottom(), quote.frame.top());
  EXPECT_LT(quote.frame.bottom(), one("MsgText").frame.top());
  ASSERT_TRUE(h->tap(h->find("вопрос")));
  // The jump carries 3, the id of the quoted message, and not 1, the id of the row that was
  // tapped.
  EXPECT_EQ(calls.jumps, std::vector<qint64>{3});
  EXPECT_TRUE(calls.reacts.empty());
}

TEST_F(Row, Gestures) {
  const auto text = msg(R"({"id":5,"kind":"text","text":"Привет"})");
  const auto gift = msg(R"({"id":6,"kind":"gift","gift":{"name":"Роза"}})");
  mount({row(text), row(gift)});
  auto bubbles = named("MsgBubble");
  ASSERT_EQ(bubbles.size(), 2u);

  // A single tap does nothing on a text bubble and opens a gift.
  h->tap(bubbles[0]);
  // The results of these two taps are not asserted, because a tap on the text bubble has nothing
  // to trigger; what counts is which callbacks were recorded.
  h->tap(bubbles[1]);
  EXPECT_TRUE(calls.reacts.empty());
  EXPECT_EQ(calls.gifts, std::vector<qint64>{6});

  // A double tap reacts with the first offered reaction, and does not open the gift.
  ASSERT_TRUE(h->doubleTap(bubbles[0]));
  ASSERT_TRUE(h->doubleTap(bubbles[1]));
  // Lets time run on, so a single-tap action still waiting behind the double tap would fire before
  // the gift list is checked.
  h->advance(400);
  EXPECT_EQ(calls.reacts, (std::vector<std::pair<qint64, QString>>{{5, "heart"}, {6, "heart"}}));
  // The one entry is from the single tap earlier; a second 6 would mean that the double tap had
  // opened the gift as well.
  EXPECT_EQ(calls.gifts, std::vector<qint64>{6});

  // Long press: 0.35 s.
  h->longPress(bubbles[0], 300);
  EXPECT_TRUE(calls.longs.empty());
  h->longPress(bubbles[0], 400);
  EXPECT_EQ(calls.longs, std::vector<qint64>{5});

  // Bubble-less kinds take double taps and long presses over their whole rectangle.
  mount(row(msg(R"({"id":9,"kind":"sticker","sticker":"love"})")));
  auto st = one("MsgBubble");
  // Aims 3 points in from the corner, where the sticker's drawing may be empty, so the gesture has
  // to work on the rectangle and not on the painted shape.
  ASSERT_TRUE(h->doubleTap(QPointF(st.frame.left() + 3, st.frame.top() + 3)));
  h->longPress(st, 400);
  EXPECT_EQ(calls.reacts.back(), (std::pair<qint64, QString>{9, "heart"}));
  EXPECT_EQ(calls.longs.back(), 9);
}

TEST_F(Row, InlineKeyboard) {
  // The raw string needs its own delimiter: the script address contains a closing parenthesis
  // followed by a quote, which would end a plain raw string in the middle of the JSON.
  const auto m = msg(R"J({"id":20,"kind":"text","text":"Погода","kb":[
      [{"t":"Обновить","d":"r"},{"t":"Неделя","d":"w"},{"t":"Город","d":"c"}],
      [{"t":"Карта","u":"https://example.org/radar"},{"t":"Скрипт","u":"javascript:alert(1)"},
       {"t":"Файл","u":"file:///etc/passwd"},{"t":"Битая","u":"http://exa mple.org"}],
      [{"t":"Очень длинное название кнопки, которое никак не помещается в две строки текста и будет обрезано","d":"x"}]]})J");
  // In a direct chat the column is wide enough for the whole 300 points.
  mount(row(m, true));
  auto b1 = h->find("Обновить"), b2 = h->find("Неделя"), b3 = h->find("Город");
  ASSERT_TRUE(b1 && b2 && b3);
  auto bubble = one("MsgBubble");
  EXPECT_GT(b1.frame.top(), bubble.frame.bottom());
  auto links = icons();
  // The four buttons of the second row. The icon depends on an address being given, not on whether
  // it can be opened, so the script, file and malformed ones count too.
  EXPECT_EQ(links.count("link"), 4) << "a link icon on each button with an address";

  ASSERT_TRUE(h->tap(b1));
  ASSERT_TRUE(h->tap(b3));
  // The second tap hit the third button of the first row, hence column 2.
  EXPECT_EQ(calls.kbs, (std::vector<std::tuple<qint64, int, int>>{{20, 0, 0}, {20, 0, 2}}));
  ASSERT_TRUE(h->tap(h->find("Карта")));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl("https://example.org/radar"));
  // Other schemes never reach the system, nor the bot.
  h->tap(h->find("Скрипт"));
  h->tap(h->find("Файл"));
  EXPECT_EQ(opened.size(), 1u);
  // Still the two callback taps from before, so a refused address is not passed on as a button
  // press either.
  EXPECT_EQ(calls.kbs.size(), 2u);
  // An address that does not parse behaves as a callback button.
  ASSERT_TRUE(h->tap(h->find("Битая")));
  // Second row, fourth button.
  EXPECT_EQ(calls.kbs.back(), (std::tuple<qint64, int, int>{20, 1, 3}));
  // A long title is cut after two lines.
  auto longTitle = h->findAll([](const ui::Node& n) {
    return n.name() == "Text" && n.elem->text().startsWith("Очень длинное");
  });
  ASSERT_EQ(longTitle.size(), 1u);
  // With lines of about 15 points, a height between 22.5 and 45 means two lines: one would be too
  // low and three too high.
  EXPECT_LT(longTitle[0].frame.height(), 3 * 15);
  EXPECT_GT(longTitle[0].frame.height(), 15 * 1.5);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-keyboard.png");
}

TEST_F(Row, KeyboardWidthFollowsTheColumn) {
  const auto m = msg(R"({"id":20,"kind":"text","text":"Да","kb":[[{"t":"А"},{"t":"Б"},{"t":"В"}],[{"t":"Г"}]]})");
  struct Case {
    bool isDm;
    double width;
  };
  // Direct chat: 300 (the cap). Group: what the column leaves, 370 - 36 - 46.
  for (const Case c : {Case{true, 300}, Case{false, 288}}) {
    // The message text is just "Да", so the keyboard is far wider than the text needs and cannot
    // be taking its width from it.
    mount(row(m, c.isDm));
    // The single button of the second row spans the keyboard.
    auto g = h->find("Г");
    // No avatar is requested here, so its letter cannot be mistaken for the button "А".
    auto a = h->find("А"), bb = h->find("Б"), v = h->find("В");
    ASSERT_TRUE(g && a && bb && v);
    // A group's keyboard starts after the avatar slot, 30 points and a gap of 6, at 46 instead of
    // 10.
    const double left = 10 + (c.isDm ? 0 : 36);
    // Button centres at 1/6, 3/6, 5/6 of the width: equal thirds with 4-point gaps.
    const double w3 = (c.width - 8) / 3;
    // In a direct chat a button is (300 - 8) / 3 = 97.33 wide, which puts the centres at 58.67,
    // 160 and 261.33. In a group it is 93.33, with centres at 92.67, 190 and 287.33.
    EXPECT_NEAR(a.frame.center().x(), left + w3 / 2, 0.6) << c.isDm;
    EXPECT_NEAR(bb.frame.center().x(), left + w3 + 4 + w3 / 2, 0.6) << c.isDm;
    EXPECT_NEAR(v.frame.center().x(), left + 2 * (w3 + 4) + w3 / 2, 0.6) << c.isDm;
    // The lone button is centred on the full width, at 160 or 190, the same as the middle button
    // above it.
    EXPECT_NEAR(g.frame.center().x(), left + c.width / 2, 0.6) << c.isDm;
  }
}

TEST_F(Row, ReactionsRow) {
  const auto m = msg(R"({"id":30,"kind":"text","text":"Розыгрыш","rx":{
      "party":{"n":4,"me":true},"fire":{"n":1,"me":false},"unicorn":{"n":9,"me":true}}})");
  mount(row(m));
  auto party = h->find(shell::RxGlyph::glyph("party"));
  auto fire = h->find(shell::RxGlyph::glyph("fire"));
  ASSERT_TRUE(party && fire);
  EXPECT_TRUE(h->find("4"));
  EXPECT_TRUE(h->find("1"));
  EXPECT_FALSE(h->find("unicorn")) << "a key the client does not offer is not shown, even when it is the user's";
  EXPECT_FALSE(h->find("9"));
  // The JSON lists party before fire, so the order on screen does not come from the message.
  EXPECT_LT(fire.frame.left(), party.frame.left()) << "in the model's order (code point order of keys)";
  EXPECT_GT(fire.frame.top(), one("MsgBubble").frame.bottom());
  const QString dump = h->dumpTree();
  // The user's own reaction, party, gets the translucent blue fill, and fire, which the user has
  // not chosen, gets the plain card colour.
  EXPECT_TRUE(dump.contains("Capsule fill " + ui::colorName(ui::withAlpha(core::P::blue(), 0.35))));
  EXPECT_TRUE(dump.contains("Capsule fill " + ui::colorName(core::P::card2())));
  ASSERT_TRUE(h->tap(party));
  ASSERT_TRUE(h->tap(fire));
  // The row passes on the key in both cases, whether or not the user has already reacted; adding
  // or removing is left to the receiver.
  EXPECT_EQ(calls.reacts, (std::vector<std::pair<qint64, QString>>{{30, "party"}, {30, "fire"}}));
}

// The reaction table decides the quick reaction and which keys show.
class RowOwnReactions : public Row {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing is written to a
    // folder that does not exist.
    ASSERT_TRUE(dir.isValid());
  }
  // Replaces the reaction table and reads the assets again from the folder. Call it before mount,
  // which is where the registry enters the environment; rows already shown are not touched by this
  // function.
  void write(const QByteArray& reactions) {
    QFile f(dir.filePath("reactions.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reactions);
    // The data may still sit in the file's buffer, so the file is closed before the assets are
    // read back from the same path.
    f.close();
    registry.assets = shell::Assets::read(dir.path());
  }
  // Deleted together with its contents when the fixture is destroyed, so tests do not see each
  // other's tables.
  QTemporaryDir dir;
};

TEST_F(RowOwnReactions, QuickReactionAndKeysWithoutGlyph) {
  write(R"({"star":{"svg":"<svg/>","c":"#FFCC00"},"fire":{"svg":"<svg/>"}})");
  // The answer is fire although star is written first, so the order in the file does not decide
  // the quick reaction.
  EXPECT_EQ(MessageRow::quickReaction(registry.assets), "fire");
  // One reaction is in the custom table and the other is not, which separates a key that merely
  // lacks a glyph from one that is not offered.
  mount(row(msg(R"({"id":2,"kind":"text","text":"Звезда","rx":{"star":{"n":2},"heart":{"n":5}}})")));
  EXPECT_TRUE(h->find("star")) << "a key without a glyph shows as its key";
  EXPECT_FALSE(h->find(shell::RxGlyph::glyph("heart"))) << "heart is not offered by this table";
  ASSERT_TRUE(h->doubleTap(one("MsgBubble")));
  EXPECT_EQ(calls.reacts, (std::vector<std::pair<qint64, QString>>{{2, "fire"}}));

  write("not json");
  // A table that cannot be parsed does not leave the row without a quick reaction: heart takes
  // over, the same one the Gestures test gets without a table.
  EXPECT_EQ(MessageRow::quickReaction(registry.assets), "heart");
  mount(row(msg(R"({"id":3,"kind":"text","text":"Пусто"})")));
  ASSERT_TRUE(h->doubleTap(one("MsgBubble")));
  // The earlier fire reaction is still in the list, so just the newest entry is checked.
  EXPECT_EQ(calls.reacts.back(), (std::pair<qint64, QString>{3, "heart"}));
}

}  // namespace
