// One chat row: its avatar, tick, time, mute mark, preview with the author,
// the trailing badge, pin or edit switches, and what its taps open.
#include "ChatListFixture.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Tabs.h"
#include "shell/ChAvatar.h"
#include "shell/Common.h"
#include "shell/SvgView.h"
#include "ui/Frame.h"
#include "ui/Ui.h"

using namespace chatstest;
using chats::ChatItem;
using chats::ChatRow;
namespace P = core::P;

namespace {

// Mounts a single chat row, drives it through the fixture's harness and view model, and checks
// what it draws and what its taps change. Builder functions make one entry of each kind, and
// ChatRowView::show replaces the harness with one holding just that row. Tests set pins and mutes
// on vm before calling show, then read the result through icons, fills, capsules or the text dump
// of the tree. Most tests are tables of cases run in a loop, so the failure messages carry the
// case's key or values. Expected positions rely on the row standing at the top, with a Spacer
// below it.
constexpr qint64 kNow = 1'760'000'000;

// Gives #RRGGBB for an opaque colour and #AARRGGBB otherwise, in upper case, because the results
// are searched for as plain substrings of the dump and of fills().
QString hex(const QColor& c) { return (c.alpha() == 255 ? c.name() : c.name(QColor::HexArgb)).toUpper(); }

// The key "d:k1" is what tests put into vm->pins and vm->mutes to pin or mute this row, so it has
// to stay in step with them. The peer repeats the name and is online, which is what brings out the
// green dot.
ChatItem dmItem(qint64 unread = 0, bool mine = false, qint64 ts = kNow - 60) {
  ChatItem it;
  it.key = "d:k1";
  it.cat = "d";
  it.name = "Иван";
  it.pub = "k1";
  it.ts = ts;
  it.unread = unread;
  it.mine = mine;
  it.preview = "как дела";
  it.conv = core::Conv::dm("k1");
  it.peer = core::Peer{};
  it.peer->pub = "k1";
  it.peer->name = "Иван";
  it.peer->online = true;
  return it;
}

// Sets neither time, preview nor conversation, so those fields keep their defaults.
ChatItem generalItem() {
  ChatItem it;
  it.key = "g:";
  it.cat = "g";
  it.name = "Общий чат";
  return it;
}

// Carries no conversation, so it serves the tests of looks; the tap test builds its own group with
// one.
ChatItem groupItem() {
  ChatItem it;
  it.key = "p:g1";
  it.cat = "p";
  it.name = "Клуб";
  return it;
}

// An empty id is allowed and gives the key "c:" with an empty chId, which the tap test uses for
// its fallback case.
ChatItem channelItem(const QString& id) {
  ChatItem it;
  it.key = "c:" + id;
  it.cat = "c";
  it.name = "Новости";
  it.ts = kNow - 60;
  it.preview = "пост";
  it.chId = id;
  it.chAva = "1";
  it.ver = true;
  return it;
}

// Plain values copied out of an Ico element, so they stay usable after the next show() has dropped
// the tree they came from.
struct Icon {
  QString name;
  QColor color;
  double size;
  QRectF frame;
};

class ChatRowView : public ChatListTest {
 protected:
  void show(const ChatItem& it, bool edit = false) {
    item = it;
    h.reset();  // the old harness goes first, taking its clock with it
    mount(ui::VStack({.spacing = 0}, {ChatRow{it, edit}, ui::Spacer()}));
  }
  // Takes the nodes named "Ico" and reads each one's value through a cast to its concrete element
  // type; a node that fails the cast is left out.
  std::vector<Icon> icons() {
    std::vector<Icon> out;
    for (const auto& f : named("Ico"))
      if (auto* c = dynamic_cast<const ui::Composite<shell::Ico>*>(f.node->elem.get()))
        out.push_back({c->value().name, c->value().color, c->value().size, f.frame});
    return out;
  }
  // The kept fills shown, as "Capsule fill #3E8EF7 @330,88 22x22" (the
  // shape, its style and its frame in window points).
  QStringList fills() {
    // Rounds to two decimals and drops trailing zeros, so 14.001 prints as "14" and layout noise
    // doesn't break the exact string matches.
    auto num = [](double v) { return QString::number(std::round(v * 100) / 100); };
    QStringList out;
    for (const auto& f : named("KeptFill"))
      if (auto* c = dynamic_cast<const ui::Composite<shell::KeptFill>*>(f.node->elem.get()))
        out << c->value().shape.name() + QStringLiteral(" fill ") + c->value().style.describe() + QStringLiteral(" @") +
                   num(f.frame.x()) + ',' + num(f.frame.y()) + ' ' + num(f.frame.width()) + 'x' + num(f.frame.height());
    return out;
  }
  // Circles are KeptFills too (the avatar disc, the online dot), so the shape comparison is what
  // singles out the unread badge.
  std::vector<ui::Found> capsules() {
    std::vector<ui::Found> out;
    for (const auto& f : named("KeptFill"))
      if (auto* c = dynamic_cast<const ui::Composite<shell::KeptFill>*>(f.node->elem.get());
          c && c->value().shape.sameAs(ui::Capsule()))
        out.push_back(f);
    return out;
  }
  // Returns the first icon of that name, or nullopt. A muted row in edit mode has two "mute"
  // icons, so count over icons() when the number matters.
  std::optional<Icon> icon(const QString& name) {
    for (const auto& i : icons())
      if (i.name == name) return i;
    return std::nullopt;
  }
  ChatItem item;
};

TEST_F(ChatRowView, UnreadBadgeCountsToNinetyNineAndDimsWhenMuted) {
  struct Case {
    qint64 unread;
    bool muted;
    QString text;  // empty: no badge
  };
  // 99 and 100 sit on either side of the cap: 99 is still written out, 100 becomes "99+", and so
  // does 5000.
  const Case cases[] = {{1, false, "1"}, {99, false, "99"}, {100, false, "99+"}, {5000, true, "99+"}, {0, false, ""},
                        {7, true, "7"}};
  for (const auto& c : cases) {
    vm->mutes = c.muted ? QSet<QString>{"d:k1"} : QSet<QString>{};
    show(dmItem(c.unread));
    const QString dump = h->dumpTree();
    // With nothing unread there is no label to look up, so the absence of a capsule is checked
    // instead and the rest of the case is skipped.
    if (c.text.isEmpty()) {
      EXPECT_TRUE(capsules().empty()) << c.unread;
      continue;
    }
    auto badge = h->find(c.text);
    ASSERT_TRUE(badge) << c.unread;
    EXPECT_TRUE(dump.contains("Text \"" + c.text + "\" 13 bold #FFFFFF")) << qPrintable(dump);
    auto capsule = capsules();
    ASSERT_EQ(capsule.size(), 1u);
    EXPECT_TRUE(fills().join('\n').contains("Capsule fill " + hex(c.muted ? P::dim() : P::blue()))) << c.unread;
    EXPECT_TRUE(capsule[0].frame.contains(badge.frame)) << c.unread;
    // 22 is a minimum width equal to the fixed height: a single digit never gets a capsule
    // narrower than it is tall, while "99+" may widen it.
    EXPECT_GE(capsule[0].frame.width(), 22) << c.unread;
    EXPECT_DOUBLE_EQ(capsule[0].frame.height(), 22) << c.unread;
    // The mute mark sits in the title line.
    EXPECT_EQ(icon("mute").has_value(), c.muted);
    if (c.muted) EXPECT_EQ(icon("mute")->color, P::muted());
  }
}

TEST_F(ChatRowView, TickOnlyForOwnReadLastMessagesAndTimeOnlyWithActivity) {
  struct Case {
    bool mine;
    qint64 unread, ts;
    bool tick, time;
  };
  // The tick needs all three: an own message, nothing unread and a time above zero. A ts of 0
  // means no activity and hides the time as well, while a ts of 1 already counts.
  const Case cases[] = {
      {true, 0, kNow - 60, true, true},   {true, 2, kNow - 60, false, true},  {false, 0, kNow - 60, false, true},
      {true, 0, 0, false, false},         {true, 0, 1, true, true},
  };
  for (const auto& c : cases) {
    show(dmItem(c.unread, c.mine, c.ts));
    auto tick = icon("tick1");
    EXPECT_EQ(tick.has_value(), c.tick) << c.mine << c.unread << c.ts;
    if (tick) {
      EXPECT_EQ(tick->color, P::blue());
      EXPECT_EQ(tick->size, 16);
    }
    // The expected text comes from the formatter itself, so the check doesn't depend on the time
    // zone. An empty result counts as no time shown rather than being searched for.
    const QString time = core::Fmt::time(c.ts);
    EXPECT_EQ(!time.isEmpty() && bool(h->find(time)), c.time) << c.ts;
    if (c.time && tick) EXPECT_LT(tick->frame.right(), h->find(time).frame.left());
  }
}

TEST_F(ChatRowView, TrailingElementByEditPinAndUnread) {
  struct Case {
    bool edit, pinned, muted;
    qint64 unread;
    bool greyPin, badge;
  };
  // Outside edit mode the badge wins over the pin: pinned with 3 unread shows only the badge,
  // pinned with 0 shows the grey pin. In edit mode the switches replace both, even with 3 unread.
  const Case cases[] = {
      {false, true, false, 0, true, false},  {false, true, false, 3, false, true}, {false, false, false, 0, false, false},
      {true, true, false, 3, false, false},  {true, false, true, 0, false, false},
  };
  for (const auto& c : cases) {
    vm->pins = c.pinned ? QSet<QString>{"d:k1"} : QSet<QString>{};
    vm->mutes = c.muted ? QSet<QString>{"d:k1"} : QSet<QString>{};
    show(dmItem(c.unread), c.edit);
    const QString what = QString("edit=%1 pinned=%2 unread=%3").arg(c.edit).arg(c.pinned).arg(c.unread);
    auto pin = icon("pin");
    EXPECT_EQ(bool(h->find("3")), c.badge) << qPrintable(what);
    if (c.edit) {
      ASSERT_TRUE(pin) << qPrintable(what);
      EXPECT_EQ(pin->color, P::text());
      EXPECT_EQ(pin->size, 17);
      const QString dump = h->dumpTree();
      // Both switches: the pin one blue while pinned, the mute one while muted.
      EXPECT_EQ(dump.count("Shape Circle fill " + hex(P::blue()) + " "), int(c.pinned) + int(c.muted)) << qPrintable(what);
      // The two switches share out between the colours: pinned but not muted gives 1 blue and 2 -
      // 1 - 0 = 1 card2. The space after the colour keeps a longer value with the same first
      // digits from matching.
      EXPECT_EQ(dump.count("Shape Circle fill " + hex(P::card2()) + " "), 2 - int(c.pinned) - int(c.muted))
          << qPrintable(what);
      auto mutes = icons();
      // One mute icon belongs to the switch and is there in either state; the second is the mark
      // in the title line, present only while muted.
      EXPECT_EQ(std::count_if(mutes.begin(), mutes.end(), [](const Icon& i) { return i.name == "mute"; }),
                c.muted ? 2 : 1);
    } else {
      EXPECT_EQ(pin.has_value(), c.greyPin) << qPrintable(what);
      if (pin) EXPECT_EQ(pin->color, P::muted());
    }
  }
}

TEST_F(ChatRowView, EditSwitchesToggleWithoutOpeningTheChat) {
  show(dmItem(2), true);
  // The switches are found by how they describe themselves, as filled circles, and then by their
  // width of 34, which drops any circles of other sizes.
  auto circles = h->findAll([](const ui::Node& n) {
    QString d;
    if (n.elem) n.elem->describe(n, d);
    return d.startsWith(" Circle fill") && n.name() == "Shape";
  });
  std::erase_if(circles, [](const ui::Found& f) { return f.frame.width() != 34; });
  ASSERT_EQ(circles.size(), 2u);
  // The taps below rely on this order: the left circle is the pin switch, the right one the mute
  // switch.
  ASSERT_LT(circles[0].frame.left(), circles[1].frame.left());
  EXPECT_TRUE(h->tap(circles[0]));
  EXPECT_TRUE(vm->pins().contains("d:k1"));
  EXPECT_TRUE(h->tap(circles[1]));
  EXPECT_TRUE(vm->mutes().contains("d:k1"));
  EXPECT_FALSE(vm->cur()) << "a switch only toggles";
  h->settle();
  EXPECT_TRUE(h->dumpTree().contains("Shape Circle fill " + hex(P::blue())));
  EXPECT_TRUE(h->tap(circles[0]));
  EXPECT_FALSE(vm->pins().contains("d:k1"));
  // The rest of the row still opens the chat in edit mode.
  EXPECT_TRUE(h->tap(h->find("Иван")));
  EXPECT_EQ(vm->cur(), core::Conv::dm("k1"));
}

TEST_F(ChatRowView, TapsOpenTheConversationOrTheChannel) {
  struct Case {
    ChatItem it;
    bool edit;
    std::optional<core::Conv> cur;
    int tab;
    std::optional<QString> channel;
  };
  ChatItem group;
  group.key = "p:g1";
  group.cat = "p";
  group.name = "Клуб";
  group.conv = core::Conv::grp("g1");
  ChatItem general;
  general.key = "g:";
  general.cat = "g";
  general.name = "Общий чат";
  const Case cases[] = {
      {dmItem(), false, core::Conv::dm("k1"), 0, std::nullopt},
      {group, false, core::Conv::grp("g1"), 0, std::nullopt},
      {general, false, core::Conv::general(), 0, std::nullopt},
      {channelItem("ch1"), false, std::nullopt, core::tabs::channels, QString("ch1")},
      {channelItem("ch1"), true, std::nullopt, core::tabs::channels, QString("ch1")},
      // Without an id a channel entry opens its placeholder, the general chat.
      {channelItem(""), false, core::Conv::general(), 0, std::nullopt},
  };
  for (const auto& c : cases) {
    // The view model starts at a conversation no case expects, so a tap that did nothing can't
    // pass. openChannel is cleared because an earlier case may have left "ch1" in it.
    vm->cur = core::Conv::grp("elsewhere");
    vm->tab = core::tabs::settings;
    vm->openChannel = std::nullopt;
    show(c.it, c.edit);
    ASSERT_TRUE(h->tap(h->find(c.it.name))) << qPrintable(c.it.key);
    // Opening a channel also clears the current conversation, which is why its cases expect
    // nullopt here. The general entry never sets conv, yet is expected to open the general chat.
    EXPECT_EQ(vm->cur(), c.cur) << qPrintable(c.it.key);
    EXPECT_EQ(vm->tab(), c.tab) << qPrintable(c.it.key);
    EXPECT_EQ(vm->openChannel(), c.channel) << qPrintable(c.it.key);
  }
}

TEST_F(ChatRowView, PreviewNamesItsAuthorUnlessThePrefixIsBlank) {
  struct Case {
    QString prefix, shown;
  };
  // Only the test for blankness ignores spaces. A prefix with other content is shown untrimmed, so
  // " Ты " gives " Ты : как дела".
  const Case cases[] = {{"Анна", "Анна: как дела"}, {"  \t ", "как дела"}, {"", "как дела"}, {" Ты ", " Ты : как дела"}};
  for (const auto& c : cases) {
    ChatItem it = dmItem();
    it.prefix = c.prefix;
    show(it);
    auto t = h->find(c.shown);
    ASSERT_TRUE(t) << qPrintable(c.prefix) << "\n" << qPrintable(h->dumpTree());
    const QString dump = h->dumpTree();
    EXPECT_TRUE(dump.contains("Text \"" + c.shown + "\" 15 regular lines<=2")) << qPrintable(dump);
  }
}

// A row's avatar disc, online dot and unread capsule are put back from
// what was drawn before at the same place: rows of other kinds, counts and
// colours shown there in turn each look as drawn without keeping anything.
TEST_F(ChatRowView, KeptFillsLookAsDrawnAfreshWhateverWasShownThereBefore) {
  const ChatItem general = generalItem(), group = groupItem();
  ChatItem offline = dmItem(3);
  offline.peer->online = false;
  struct Step {
    const char* what;
    ChatItem it;
    bool muted;
  };
  // The order matters, since each step draws over what the previous one left. Neighbours differ in
  // count, colour, dot or kind, and the repeated step covers reuse of an identical row.
  const Step steps[] = {{"three unread", dmItem(3), false},   {"three unread again", dmItem(3), false},
                        {"muted: a dim count", dmItem(3), true}, {"99+", dmItem(120), false},
                        {"muted 99+", dmItem(120), true},       {"read", dmItem(0), false},
                        {"offline", offline, false},           {"the general chat", general, false},
                        {"a group", group, false},             {"three unread once more", dmItem(3), false}};
  for (const Step& st : steps) {
    vm->mutes = st.muted ? QSet<QString>{st.it.key} : QSet<QString>{};
    show(st.it);
    h->image();  // drawn, then put back from what was kept
    const QImage kept = h->image();
    // This switch is global, so it must be turned back on before the next step; otherwise later
    // drawings would keep nothing and the comparison would prove nothing.
    ui::setKeepRasters(false);
    // The size must match that of h->image(), because QImages of different sizes compare unequal.
    const QImage plain = h->tree().render(2);
    ui::setKeepRasters(true);
    EXPECT_TRUE(kept == plain) << st.what;
  }
}

TEST_F(ChatRowView, AvatarsByKind) {
  const ChatItem general = generalItem(), group = groupItem();
  struct Case {
    ChatItem it;
    QString want;
  };
  // The strings include place and size, so they also pin the disc to 52x52 at 14,56. The general
  // chat and the channel share a gradient; the icons checked below tell them apart.
  const Case cases[] = {
      {general, "Circle fill linear(#68A9FF,#2A62D8) @14,56 52x52"},
      {group, "Circle fill linear(#30B0C7,#1A6A86) @14,56 52x52"},
      {channelItem("ch1"), "Circle fill linear(#68A9FF,#2A62D8) @14,56 52x52"},
      {dmItem(), "Circle fill linear(#1A5FD0,#282828) @14,56 52x52"},
  };
  for (const auto& c : cases) {
    show(c.it);
    EXPECT_TRUE(fills().contains(c.want)) << qPrintable(c.it.key) << "\n" << qPrintable(fills().join('\n'));
  }
  show(general);
  EXPECT_EQ(icon("group")->color, QColor(Qt::white));
  show(group);
  EXPECT_TRUE(icon("team"));
  show(channelItem("ch1"));
  EXPECT_TRUE(icon("bubble"));
  EXPECT_EQ(named("ChAvatar").size(), 1u);
  // The id is percent-encoded as a path segment, so the space becomes %20, and the second argument
  // becomes the v query value.
  EXPECT_EQ(shell::ChAvatar::path("c 1", "2"), "/api/mod/ch/c%201/ava?v=2");
  // An empty id or a dot segment would make the URL name a different path, so these ids yield no
  // path at all.
  for (const char* id : {"", ".", ".."}) EXPECT_EQ(shell::ChAvatar::path(id, "2"), "") << id;
  EXPECT_EQ(named("VerifiedBadge").size(), 1u);
  EXPECT_EQ(named("VerifiedBadge")[0].frame.width(), 14);
  show(dmItem());
  EXPECT_EQ(named("NameRow").size(), 1u);
  // The partner's online dot.
  EXPECT_TRUE(fills().join('\n').contains("Circle fill " + hex(P::green())));
}

}  // namespace

namespace {

// Someone else's name and message: a name of Arabic letters, an override
// and 500 emoji keeps to its line; a message of several lines previews as
// one flowing text, an override in it reorders nothing.
TEST_F(ChatRowView, AHostileNameAndAPreviewWithBreaksKeepTheRowsShape) {
  // An ordinary row is measured first, so the limits below follow the font in use instead of fixed
  // numbers.
  show(dmItem());
  const double rowH = h->find("Иван").frame.height();
  const double previewH = h->find("как дела").frame.height();
  QString hostile = QStringLiteral("محمد") + QChar(0x202E);
  // This emoji lies outside the 16-bit range and takes a surrogate pair, so it is built from UCS-4
  // rather than from one QChar.
  for (int i = 0; i < 500; ++i) hostile += QString::fromUcs4(U"😀", 1);
  ChatItem it = dmItem();
  it.name = hostile;
  it.peer->name = hostile;
  // Uses both a newline and U+2028, the Unicode line separator; each must come out as a single
  // space.
  it.preview = QStringLiteral("раз\nдва") + QChar(0x2028) + QStringLiteral("три");
  show(it);
  const auto name = h->find(hostile);
  ASSERT_TRUE(name);
  // The slack of half a line allows for taller glyphs from another font, while a name wrapped onto
  // a second line would still exceed it.
  EXPECT_LT(name.frame.height(), 1.5 * rowH);
  EXPECT_LE(name.frame.right(), 390);
  const auto preview = h->find(QStringLiteral("раз два три"));
  ASSERT_TRUE(preview) << qPrintable(h->dumpTree());
  EXPECT_DOUBLE_EQ(preview.frame.height(), previewH) << "the breaks showed as breaks";
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chat-row-hostile.png");
}

}  // namespace
