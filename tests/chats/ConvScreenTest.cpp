// The conversation screen as the chat list opens it, over the demo world of
// the stand-in (answered in-process, without sockets): rows, grouping, the
// header's back control, the menu, reactions, keyboard presses, the viewer,
// the mention hook, scrolling on new ticks and the send line. Writes the
// pictures of conversations with every bubble kind.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QDir>
#include "platform/AudioOut.h"
#include "platform/VoiceInput.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QUrlQuery>

#include "platform/TempFiles.h"
#include "chats/ConvBars.h"
#include "chats/ConvMenu.h"
#include "chats/ConvScreen.h"
#include "chats/MessageRow.h"
#include "async/Clock.h"
#include "core/Fmt.h"
#include "core/AppVm.h"
#include "core/FakeTransport.h"
#include "core/Palette.h"
#include "media/Pick.h"
#include "platform/VideoPlayer.h"
#include "shell/Assets.h"
#include "shell/ImgCache.h"
#include "shell/SvgView.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "standin/Service.h"
#include "support/Account.h"
#include "support/Screen.h"
#include "support/StandinRoute.h"
#include "ui/Frame.h"
#include "ui/Harness.h"
#include "ui/Ui.h"
#include "support/FakeMedia.h"

using chats::ConvScreen;
using chats::MessageRow;

namespace {

const QString kMe = QStringLiteral("k3VtQ9wLmA7d");
const QString kAnna = QStringLiteral("aN8xK2pQr5Lm");
const QString kBot = QStringLiteral("bW4eR7tY0uIo");

class Conv : public ::testing::Test, protected testsupport::Account, protected testsupport::Screen {
 protected:
  void SetUp() override {
    standin::Options o;
    o.lively = false;
    svc = std::make_unique<standin::Service>(o);
    fake->onRequest([this](const core::HttpRequest& q) { return route(q); });
    net.configure({"http://127.0.0.1:9"}, fake);
    // Round videos on screen play on fakes: no decoding, no frames.
    registry.services.videoPlayer = platform::FakeVideoPlayer::factory();

    token = testsupport::standinSignIn(*svc);
    ASSERT_FALSE(token.isEmpty());
    net.setToken(token);

    core::Me me;
    me.pub = kMe;
    me.name = QStringLiteral("Дмитрий Волков");
    vm->authed = true;
    vm->me = me;
    vm->booting = false;
  }
  void TearDown() override {
    // The view model's sleeping tasks (a toast's) hold the harness's clock:
    // they end first, while it is still there.
    vm.reset();
    h.reset();
  }

  // One request of the app, answered by the stand-in's handlers.
  core::HttpResponse route(const core::HttpRequest& q) { return testsupport::standinRoute(*svc, q); }
  QByteArray get(const QString& pathAndQuery) {
    core::HttpRequest q;
    q.url = QUrl("http://127.0.0.1:9" + pathAndQuery);
    if (!token.isEmpty()) q.add("Authorization", "Bearer " + token.toUtf8());
    return route(q).body;
  }

  ui::Harness& mount(const core::Conv& c, ui::Size size = {390, 844}) {
    vm->cur = c;
    ui::Harness::Options o = testsupport::phone({.size = size});
    o.env.setObject<core::AppVm>(vm.get());
    registry.putInto(o.env);
    o.env.openURL = [this](const QUrl& u) { opened.push_back(u); };
    return mountWith(
        ui::ZStack({ui::View(ui::Rectangle().fill(core::P::chatBg())).ignoresSafeArea(), ConvScreen{c, vm->st(c)}}),
        std::move(o));
  }
  // Opens the conversation as the chat list does and waits for its messages
  // and pictures.
  ui::Harness& open(const core::Conv& c, ui::Size size = {390, 844}) {
    mount(c, size);
    vm->open(c);
    settle();
    return *h;
  }
  void settle() {
    for (int i = 0; i < 6; ++i) {
      h->advance(20);
      shell::ImgCache::finishDecodes();
    }
    h->advance(20);
  }
  // The button at the trailing end of the bar that holds this text.
  ui::Found rightmostButtonBeside(const ui::Found& f) {
    ui::Found best;
    for (const auto& b : named("OnTap"))
      if (std::abs(b.frame.center().y() - f.frame.center().y()) < 22 && (!best || b.frame.x() > best.frame.x())) best = b;
    return best;
  }
  // What the composer holds (the last text input of the screen).
  QString composer() {
    auto all = named("TextField");
    return all.empty() ? QString() : all.back().node->elem->text();
  }
  // The newest own text message of a conversation (none: id 0).
  core::Msg lastOwnText(const core::Conv& c) {
    core::Msg own;
    for (const auto& m : vm->st(c)->msgs())
      if (m.mine && m.kind == u"text") own = m;
    return own;
  }
  static QString mid(qint64 id) { return QStringLiteral("m") + QString::number(id); }
  std::vector<const MessageRow*> rows() {
    std::vector<const MessageRow*> out;
    for (const auto& f : named("MessageRow"))
      if (auto* c = dynamic_cast<const ui::Composite<MessageRow>*>(f.node->elem.get())) out.push_back(&c->value());
    return out;
  }
  const MessageRow* rowOf(qint64 id) {
    for (auto* r : rows())
      if (r->m.id == id) return r;
    return nullptr;
  }
  bool requested(const QString& pathPart) {
    for (const auto& q : fake->requests())
      if (q.url.toString().contains(pathPart)) return true;
    return false;
  }
  // A conversation state of n plain messages from two people, in a group.
  std::shared_ptr<core::ConvState> plain(const core::Conv& c, int n) {
    auto s = vm->st(c);
    QList<core::Rec> items;
    for (int i = 1; i <= n; ++i)
      items << core::Rec(QJsonObject{{"id", i}, {"ts", 1700000000 + i * 60}, {"kind", "text"},
                                     {"text", QStringLiteral("Сообщение номер %1").arg(i)},
                                     {"by", i % 3 ? "Анна" : "Дмитрий"}, {"apub", i % 3 ? kAnna : kMe},
                                     {"mine", i % 3 == 0}});
    s->merge(items);
    return s;
  }

  // The icons drawn inside a frame, by name, with their colours.
  std::vector<std::pair<QString, QColor>> iconsIn(const QRectF& r) {
    std::vector<std::pair<QString, QColor>> out;
    for (const auto& f : named("Ico"))
      if (auto* c = dynamic_cast<const ui::Composite<shell::Ico>*>(f.node->elem.get()); c && r.contains(f.frame))
        out.emplace_back(c->value().name, c->value().color);
    return out;
  }
  // The mention suggestions on screen (none: nullptr).
  const chats::MentionList* mentions() {
    for (const auto& f : named("MentionList"))
      if (auto* c = dynamic_cast<const ui::Composite<chats::MentionList>*>(f.node->elem.get())) return &c->value();
    return nullptr;
  }
  // Everyone the stand-in knows, as the app's contacts.
  void withContacts() {
    QList<core::Person> people;
    for (const auto& r : core::parseRec(get("/api/mod/dm/people"))->arr(u"items")) people << core::Person::parse(r);
    vm->people = people;
  }
  // The composer's sticker button: the field box's last 40 x 44 button
  // while text is typed.
  ui::Found smileButton() {
    ui::Found btn;
    for (const auto& f : named("OnTap"))
      if (std::abs(f.frame.width() - 40) < 0.5 && std::abs(f.frame.height() - 44) < 0.5) btn = f;
    return btn;
  }
  int posts(const QString& path) {
    int n = 0;
    for (const auto& q : fake->requests()) n += q.method == "POST" && q.url.path() == path;
    return n;
  }

  std::shared_ptr<core::FakeTransport> fake = std::make_shared<core::FakeTransport>();
  std::unique_ptr<standin::Service> svc;
  QString token;
  // This test's screens and services.
  shell::Registry registry;
  std::vector<QUrl> opened;
};

TEST(ConvRows, DaySeparatorsAndRunsOfOneAuthor) {
  // Days are told by the process clock: pinned, the test holds across midnight.
  async::ScopedVirtualClock vc{QDateTime(QDate(2026, 3, 15), QTime(12, 0)).toMSecsSinceEpoch()};
  const qint64 today = QDateTime(QDate(2026, 3, 15), QTime(12, 0)).toSecsSinceEpoch();
  const qint64 yesterday = today - 86400;
  auto m = [](qint64 id, qint64 ts, const char* by, bool mine = false, const char* kind = "text") {
    return core::Msg::parse(core::Rec(QJsonObject{{"id", id}, {"ts", ts}, {"kind", kind}, {"by", by}, {"mine", mine}}));
  };
  const QList<core::Msg> msgs{
      m(1, yesterday, "a"),           // a day of its own
      m(2, today, "a"),               // 299 s later joins
      m(3, today + 299, "a"),         //
      m(4, today + 599, "a"),         // exactly 300 s: a new run
      m(5, today + 600, "a", true),   // own message with the same name: never joined
      m(6, today + 601, "b"),         // another person, same name rule
      m(7, today + 602, "", false, "system"),
      m(8, today + 603, "b"),         // a system line breaks the run on both sides
      m(-1, today + 604, "b"),        // a pending copy still runs on
      m(1234567890123, today + 605, "b"),
  };
  const auto rows = chats::buildRows(msgs);
  QStringList got;
  for (const auto& r : rows)
    got << (r.day ? r.id + "=" + r.label : r.id + (r.joinedPrev ? "<" : "") + (r.joinedNext ? ">" : ""));
  EXPECT_EQ(got, (QStringList{"d1=Вчера", "m1", "d2=Сегодня", "m2>", "m3<", "m4", "m5", "m6", "m7", "m8>", "m-1<>", "m1234567890123<"}));
  EXPECT_TRUE(chats::buildRows({}).isEmpty());
  // A date of another year carries its year.
  EXPECT_TRUE(core::Fmt::day(QDateTime(QDate(2001, 3, 5), QTime(12, 0)).toSecsSinceEpoch()).endsWith("2001"));
}

// The rows kept for a conversation grow with the messages that arrive after
// those shown, and are always the rows made afresh from what is shown.
TEST(ConvRows, RowsKeptAcrossChangesAreTheRowsMadeAfresh) {
  // Days are told by the process clock: pinned, the test holds across midnight.
  async::ScopedVirtualClock vc{QDateTime(QDate(2026, 3, 15), QTime(12, 0)).toMSecsSinceEpoch()};
  const qint64 today = QDateTime(QDate(2026, 3, 15), QTime(12, 0)).toSecsSinceEpoch();
  const qint64 yesterday = today - 86400;
  auto rec = [](qint64 id, qint64 ts, const char* by, const char* text = "привет", const char* kind = "text",
                QJsonObject more = {}) {
    more.insert("id", id);
    more.insert("ts", ts);
    more.insert("kind", kind);
    more.insert("by", by);
    more.insert("text", text);
    return core::Rec(more);
  };
  auto deleted = [](qint64 ref) { return core::Rec(QJsonObject{{"id", 9000 + ref}, {"ref", ref}, {"kind", "deleted"}}); };
  const QJsonObject hearts{{"rx", QJsonObject{{"heart", QJsonObject{{"n", 2}}}}}};
  auto shape = [](const QList<chats::Row2>& rows) {
    QStringList out;
    for (const auto& r : rows)
      out << (r.day ? r.id + "=" + r.label
                    : r.id + ":" + r.msg->text + (r.joinedPrev ? "<" : "") + (r.joinedNext ? ">" : ""));
    return out;
  };
  struct Step {
    const char* name;
    QList<core::Rec> merged;
  };
  const Step steps[] = {
      {"first", {rec(1, yesterday, "a"), rec(2, yesterday + 10, "a")}},
      {"the run goes on", {rec(3, yesterday + 20, "a")}},
      {"another author", {rec(4, yesterday + 30, "b")}},
      {"a new day", {rec(5, today, "b"), rec(6, today + 5, "b")}},
      {"a system line", {rec(7, today + 6, "", "x", "system")}},
      {"an older message edited while a new one comes", {rec(2, yesterday + 10, "a", "правка"), rec(8, today + 7, "a")}},
      {"only an edit", {rec(8, today + 7, "a", "снова")}},
      {"a message between those shown", {rec(9, today + 1, "b")}},
      {"a message that starts a day", {rec(10, today + 86400, "b")}},
      {"one more on that day", {rec(11, today + 86400 + 5, "b")}},
      {"a reaction to the newest", {rec(11, today + 86400 + 5, "b", "привет", "text", hearts)}},
      {"a reaction to an older one", {rec(6, today + 5, "b", "привет", "text", hearts)}},
      {"the newest again, unchanged", {rec(11, today + 86400 + 5, "b", "привет", "text", hearts)}},
      {"a new one arriving twice in one batch", {rec(12, today + 86400 + 9, "b"), rec(12, today + 86400 + 9, "b")}},
      {"the same new one once more", {rec(12, today + 86400 + 9, "b")}},
      {"two new ones, the later first", {rec(14, today + 86400 + 30, "a"), rec(13, today + 86400 + 20, "a")}},
      {"the newest deleted", {deleted(14)}},
      {"one in the middle deleted", {deleted(6)}},
      {"the oldest deleted", {deleted(1)}},
      {"a new one with an older one edited", {rec(15, today + 86400 + 40, "a"), rec(2, yesterday + 10, "a", "ещё")}},
  };
  core::ConvState s;
  chats::RowsMemo memo;
  // Rows handed out before a change still show what they showed: they may
  // share their messages with the state's list, which changes in place.
  std::shared_ptr<const QList<chats::Row2>> before;
  QStringList beforeShape;
  auto check = [&](const char* name) {
    if (before) EXPECT_EQ(shape(*before), beforeShape) << name << ": the rows shown before changed";
    const auto kept = memo.rows(s);
    EXPECT_EQ(shape(*kept), shape(chats::buildRows(s.display()))) << name;
    EXPECT_EQ(memo.rows(s), kept) << name << ": made again with nothing changed";
    chats::RowsMemo fresh;  // made whole, pending copies and all
    EXPECT_EQ(shape(*fresh.rows(s)), shape(*kept)) << name << ": made whole";
    before = kept;
    beforeShape = shape(*kept);
  };
  for (const Step& st : steps) {
    s.merge(st.merged);
    check(st.name);
  }
  // A message taken out of the list in place (as a failed delete's rollback
  // does), and a pending copy shown after the messages.
  s.msgs.mutate([](QList<core::Msg>& l) { l.removeIf([](const core::Msg& m) { return m.id == 12; }); });
  check("taken out in place");
  s.pend.set({core::Msg::parse(rec(-1, today + 86400 + 50, "me"))});
  check("a pending copy");
  s.merge({rec(16, today + 86400 + 60, "a")});
  check("a new one while a copy is pending");
  s.pend.set({});
  check("the pending copy gone");
  // A full conversation lets its oldest go as new ones arrive: the first
  // message kept then starts its day.
  QList<core::Rec> many;
  for (int i = 0; i < core::ConvState::kMaxMsgs; ++i) many << rec(100 + i, yesterday - 2000 + i * 60, i % 7 < 3 ? "a" : "b");
  s.merge(many);
  check("a full conversation");
  for (int i = 0; i < 40; ++i) {
    s.merge({rec(1000 + i, today + 86400 * 2 + i * 100, i % 3 ? "a" : "b")});
    check("an arrival in a full conversation");
  }
}

TEST_F(Conv, DirectChatOpensAtTheEndAndGoesBack) {
  open(core::Conv::dm(kAnna));
  EXPECT_TRUE(h->find("Анна Кузнецова"));
  auto all = rows();
  ASSERT_FALSE(all.empty());
  const auto& msgs = vm->st(core::Conv::dm(kAnna))->display();
  ASSERT_GE(msgs.size(), 8);
  EXPECT_LT(all.size(), size_t(msgs.size()) + 1);
  // The newest message (the voice note) is on screen, just above the send line.
  auto last = h->findId(mid(msgs.last().id));
  ASSERT_TRUE(last);
  EXPECT_TRUE(last.visible);
  EXPECT_LT(last.frame.bottom(), h->find("Сообщение").frame.top());
  for (auto* r : all) {
    EXPECT_TRUE(r->isDm);
    EXPECT_EQ(r->peerRead, vm->st(core::Conv::dm(kAnna))->peerRead());
  }
  EXPECT_EQ(named("Avatar").size(), 1u) << "the header's only: a direct chat's rows have none";
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-conversation-dm.png");

  ASSERT_TRUE(h->tap(named("RoundBtn").front()));
  EXPECT_FALSE(vm->cur().has_value());
}

TEST_F(Conv, GroupShowsNamesAndAvatarsByRun) {
  const auto c = core::Conv::grp("gKarelia01");
  open(c);
  EXPECT_TRUE(h->find(QStringLiteral("Походы по Карелии 🏕")));
  int names = 0, avatars = 0;
  for (auto* r : rows()) {
    EXPECT_FALSE(r->isDm);
    names += r->showName;
    avatars += r->showAvatar;
  }
  EXPECT_GT(names, 0);
  EXPECT_GT(avatars, 0);
  EXPECT_FALSE(named("Avatar").empty());
  // A tap on an avatar opens that person.
  ASSERT_TRUE(h->tap(named("Avatar").back()));
  EXPECT_TRUE(vm->profilePub().has_value());
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-conversation-group.png");
}

// The screen builds again on every message that arrives; the header and the
// composer are kept as they were unless what they show changed (the build
// under them is left alone), and a change that is theirs still shows.
TEST_F(Conv, AnArrivalLeavesTheHeaderAndTheComposerAsTheyWere) {
  const auto c = core::Conv::dm(kAnna);
  open(c);
  auto st = vm->st(c);
  // How many times the element under a bar was built into its node.
  auto builds = [&](const char* bar) -> unsigned {
    auto all = named(bar);
    EXPECT_EQ(all.size(), 1u) << bar;
    return all.size() == 1 && all.front().node->kid(0) ? all.front().node->kid(0)->gen : 0;
  };
  qint64 next = 900000;
  struct Case {
    const char* what;
    std::function<void()> act;
    std::function<bool()> shows;
    bool header, composer;  // built again
  };
  auto onScreen = [&](const QString& text) {
    return [this, text] {
      auto f = h->find(text);
      return f && f.visible;
    };
  };
  // A message from Анна arrives, numbered after the last one.
  auto arrive = [&] {
    ++next;
    st->merge({core::Rec(QJsonObject{{"id", next}, {"ts", 1900000000 + next}, {"kind", "text"},
                                     {"text", QStringLiteral("Новое %1").arg(next)}, {"by", "Анна"},
                                     {"apub", kAnna}, {"mine", false}})});
    st->bumpScroll();
  };
  const Case cases[] = {
      {"a message arrives", arrive, onScreen(QStringLiteral("Новое 900001")), false, false},
      {"the partner types", [&] { st->typing.set({QStringLiteral("Анна")}); }, onScreen(QStringLiteral("печатает…")), true,
       false},
      {"another message arrives while she types", arrive, onScreen(QStringLiteral("Новое 900002")), false, false},
      {"a character typed",
       [&] {
         ASSERT_TRUE(h->tap(h->find("Сообщение")));
         settle();
         h->type(QStringLiteral("Ж"));
       },
       [&] { return composer() == QStringLiteral("Ж") && !h->find(QStringLiteral("Сообщение")); }, false, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const unsigned header = builds("ConvHeaderBar"), composer = builds("ConvComposerBar");
    k.act();
    settle();
    EXPECT_TRUE(k.shows());
    EXPECT_EQ(builds("ConvHeaderBar") != header, k.header);
    EXPECT_EQ(builds("ConvComposerBar") != composer, k.composer);
  }
}

TEST_F(Conv, AMentionTappedInTheConversationOpensTheProfileThroughTheViewModel) {
  const auto c = core::Conv::general();
  open(c);
  const QString text = QStringLiteral("@anya_kuz, ты с нами?");
  vm->st(c)->merge({core::Rec(QJsonObject{{"id", 900000}, {"ts", 1900000000}, {"kind", "text"}, {"text", text},
                                          {"by", "Дмитрий"}, {"apub", kMe}, {"mine", true}})});
  settle();
  h->advance(400);
  auto said = h->find(text);
  ASSERT_TRUE(said && said.visible);
  ASSERT_TRUE(h->tap(QPointF(said.frame.left() + 12, said.frame.center().y())));
  settle();
  EXPECT_TRUE(requested("/api/mod/resolve?h=anya_kuz"));
  EXPECT_EQ(vm->profilePub(), std::optional<QString>(kAnna));
}

TEST_F(Conv, DoubleTapReactsThroughTheViewModel) {
  const auto c = core::Conv::dm(kAnna);
  open(c);
  const qint64 id = vm->st(c)->display().last().id;
  auto b = h->findAll([](const ui::Node& n) { return n.name() == "MsgBubble"; });
  ASSERT_FALSE(b.empty());
  ASSERT_TRUE(h->doubleTap(b.back()));
  settle();
  EXPECT_TRUE(requested("/act"));
  const core::Msg m = vm->st(c)->display().last();
  ASSERT_EQ(m.id, id);
  ASSERT_FALSE(m.rx.isEmpty());
  EXPECT_EQ(m.rx.first().first, "heart");
  EXPECT_TRUE(m.rx.first().second.me);
  EXPECT_TRUE(h->find(shell::RxGlyph::glyph("heart")));
}

TEST_F(Conv, LongPressMenuOnlyForConfirmedMessages) {
  const auto c = core::Conv::dm(kAnna);
  open(c);
  ASSERT_TRUE(h->longPress(h->find(QStringLiteral("Во сколько встречаемся?")), 500));
  settle();
  ASSERT_TRUE(h->find("Копировать"));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-conversation-menu.png");
  // A reaction from the menu closes it and reacts.
  ASSERT_TRUE(h->tap(h->findAll(shell::RxGlyph::glyph("fire")).back()));
  settle();
  EXPECT_FALSE(h->find("Копировать"));
  EXPECT_TRUE(requested("/act"));

  // A pending copy (held by a slow answer) shows at once, unread, and has no menu.
  fake->setDelayMs(5000);
  ASSERT_TRUE(h->tap(h->find("Сообщение")));
  h->type(QStringLiteral("Уже выхожу"));
  h->key(Qt::Key_Return);
  h->advance(50);
  ASSERT_EQ(vm->st(c)->pend().size(), 1);
  const qint64 tmp = vm->st(c)->pend().first().id;
  EXPECT_LT(tmp, 0);
  auto pending = h->findId(mid(tmp));
  ASSERT_TRUE(pending && pending.visible);
  const MessageRow* pr = rowOf(tmp);
  ASSERT_TRUE(pr);
  EXPECT_EQ(chats::Meta::tickIcon(pr->m.id, pr->peerRead), "clock");
  ASSERT_TRUE(h->longPress(h->find("Уже выхожу"), 500));
  h->advance(50);
  EXPECT_FALSE(h->find("Копировать"));
  // Once the service answers, the confirmed message takes its place.
  h->advance(11000);
  fake->setDelayMs(0);
  settle();
  EXPECT_TRUE(vm->st(c)->pend().isEmpty());
  EXPECT_EQ(vm->st(c)->msgs().last().text, "Уже выхожу");
  EXPECT_TRUE(h->find("Уже выхожу").visible);
}

// An own message the server does not have yet shows a clock in its time row,
// in the bubble's meta colour, in every kind of conversation; the server's
// copy shows no clock (and in a direct chat its read mark).
struct PendingCase {
  const char* what;
  core::Conv c;
  QStringList after;  // the marks of the confirmed copy
};
void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.what; }
class ConvPending : public Conv, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(ConvPending, ShowsAClockUntilTheServerHasIt) {
  const auto& k = GetParam();
  open(k.c);
  ASSERT_TRUE(h->tap(h->find("Сообщение")));
  fake->setDelayMs(5000);
  const QString text = QStringLiteral("Ещё в пути");
  h->type(text);
  h->key(Qt::Key_Return);
  h->advance(50);
  ASSERT_EQ(vm->st(k.c)->pend().size(), 1);
  const auto row = h->findId(mid(vm->st(k.c)->pend().first().id));
  ASSERT_TRUE(row);
  const auto pendingIcons = iconsIn(row.frame);
  ASSERT_EQ(pendingIcons.size(), 1u);
  EXPECT_EQ(pendingIcons[0].first, "clock");
  EXPECT_EQ(pendingIcons[0].second, ui::withAlpha(Qt::white, 0.7));
  h->advance(11000);
  fake->setDelayMs(0);
  settle();
  ASSERT_TRUE(vm->st(k.c)->pend().isEmpty());
  const auto sent = h->findId(mid(vm->st(k.c)->msgs().last().id));
  ASSERT_TRUE(sent);
  QStringList marks;
  for (const auto& [name, color] : iconsIn(sent.frame)) marks << name;
  EXPECT_EQ(marks, k.after);
}

INSTANTIATE_TEST_SUITE_P(Conversations, ConvPending,
                         ::testing::Values(PendingCase{"direct", core::Conv::dm(kAnna), {"tick1"}},
                                           PendingCase{"group", core::Conv::grp("gKarelia01"), {}}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(Conv, KeyboardPressesReachTheBotAndLinksOpen) {
  const auto c = core::Conv::dm(kBot);
  open(c);
  auto refresh = h->findAll(QStringLiteral("🔄 Обновить"));
  ASSERT_FALSE(refresh.empty());
  ASSERT_TRUE(h->tap(refresh.back()));
  settle();
  bool pressed = false;
  for (const auto& q : fake->requests())
    if (q.url.path().endsWith("/cb")) {
      const auto body = QJsonDocument::fromJson(q.body).object();
      pressed = body.value("r").toInt() == 0 && body.value("c").toInt() == 0;
    }
  EXPECT_TRUE(pressed);
  ASSERT_TRUE(h->tap(h->findAll(QStringLiteral("Карта осадков")).back()));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl("https://example.org/radar"));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-conversation-bot.png");
}

TEST_F(Conv, ReplyJumpScrollsToTheQuotedMessage) {
  const auto c = core::Conv::grp("gLong");
  auto s = plain(c, 60);
  s->merge({core::Rec(QJsonObject{{"id", 61}, {"ts", 1700010000}, {"kind", "text"}, {"text", "Ответ на первое"},
                                  {"by", "Анна"}, {"apub", kAnna}, {"rep", QJsonObject{{"id", 1}, {"by", "Анна"},
                                                                                        {"text", "Сообщение номер 1"}}}})});
  mount(c);
  h->advance(300);  // past the second scroll to the end after opening
  EXPECT_FALSE(h->findId(mid(1))) << "far above, not built yet";
  ASSERT_TRUE(h->tap(h->find("Сообщение номер 1")));
  h->advance(400);
  auto first = h->findId(mid(1));
  ASSERT_TRUE(first);
  EXPECT_TRUE(first.visible);
}

TEST_F(Conv, NewTicksScrollOnlyWhenAtTheEndOrOnTheFirstLoad) {
  const auto c = core::Conv::grp("gLong");
  auto s = plain(c, 60);
  mount(c);
  h->settle();
  ASSERT_TRUE(h->findId(mid(60)).visible);

  // At the end: a new message and a tick keep the end in view.
  s->merge({core::Rec(QJsonObject{{"id", 61}, {"kind", "text"}, {"text", "Новое"}, {"by", "Анна"}, {"apub", kAnna}})});
  s->bumpScroll();
  s->bumpScroll();
  h->advance(400);
  ASSERT_TRUE(h->findId(mid(61)).visible);

  // Scrolled away: a tick leaves the reader where they are.
  for (int i = 0; i < 4; ++i) h->scroll(QPointF(195, 400), 600);
  h->advance(400);
  ASSERT_FALSE(h->findId(mid(61)).visible);
  s->merge({core::Rec(QJsonObject{{"id", 62}, {"kind", "text"}, {"text", "Ещё"}, {"by", "Анна"}, {"apub", kAnna}})});
  s->bumpScroll();
  h->advance(400);
  EXPECT_FALSE(h->findId(mid(62)).visible);

  // The first load's tick (1) always goes to the end.
  s->scrollTick = 1;
  h->advance(400);
  auto last = h->findId(mid(62));
  ASSERT_TRUE(last);
  EXPECT_TRUE(last.visible);
}

TEST_F(Conv, MediaOpensTheViewerAndEscCloses) {
  const auto c = core::Conv::dm(kAnna);
  open(c);
  const MessageRow* media = nullptr;
  for (auto* r : rows())
    if (r->m.kind == u"media") media = r;
  ASSERT_TRUE(media);
  ASSERT_TRUE(media->onImage);
  media->onImage("/api/mod/att/" + media->m.att->id);
  settle();
  ASSERT_EQ(named("ImageViewer").size(), 1u);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-conversation-viewer.png");
  h->dismiss();
  h->advance(500);
  EXPECT_TRUE(named("ImageViewer").empty());
}

// Every bubble kind and variant of the demo world in one direct chat, drawn
// whole on a tall screen and, at phone size, screen by screen from the top.
TEST_F(Conv, EveryBubbleKindPictures) {
  QStringList bases{QStringLiteral("/api/mod/chat")};
  for (const auto& t : core::parseRec(get("/api/mod/dm"))->arr(u"items"))
    bases << QStringLiteral("/api/mod/dm/") + t.obj(u"peer")->str(u"pub");
  for (const auto& g : core::parseRec(get("/api/mod/grp"))->arr(u"items"))
    bases << QStringLiteral("/api/mod/grp/") + g.str(u"id");
  // One message of each look: kind, plus what changes the bubble.
  QSet<QString> seen;
  QList<core::Rec> picked;
  qint64 id = 0;
  for (const QString& base : bases)
    for (const auto& m : core::parseRec(get(base + "?after=0"))->arr(u"items")) {
      QString look = m.str(u"kind") + (m.bool_(u"mine") ? "+mine" : "");
      if (m.has(u"rep")) look += "+rep";
      if (m.has(u"fwd")) look += "+fwd";
      if (m.has(u"rx")) look += "+rx";
      if (!m.value(u"kb").toArray().isEmpty()) look += "+kb";
      if (m.bool_(u"tome")) look += "+tome";
      if (m.bool_(u"edited")) look += "+edited";
      if (!m.value(u"ents").toArray().isEmpty()) look += "+ents" + QString::number(m.value(u"ents").toArray().size());
      if (auto p = m.obj(u"preview")) look += p->str(u"url").isEmpty() ? "+nourl" : m.str(u"text").isEmpty() ? "+bare" : "+link";
      if (auto a = m.obj(u"att")) look += "+" + a->str(u"t") + (a->bool_(u"th") ? "" : "-noth");
      if (m.str(u"kind") == u"text" && m.str(u"text").size() < 25 && look == "text") look += "+short";
      if (seen.contains(look)) continue;
      seen << look;
      QJsonObject o = m.raw();
      o.insert("id", ++id);
      if (o.contains("rep")) {
        QJsonObject r = o.value("rep").toObject();
        r.insert("id", 1);
        o.insert("rep", r);
      }
      picked << core::Rec(o);
    }
  // The demo world has one message of every kind the client draws.
  QSet<QString> kinds;
  for (const auto& m : picked) kinds << m.str(u"kind");
  EXPECT_EQ(kinds, (QSet<QString>{"text", "system", "sticker", "ustk", "media", "voice", "video", "card", "gift",
                                  "tsyu", "remind"}));

  const auto c = core::Conv::dm(kAnna);
  auto s = vm->st(c);
  s->merge(picked);
  s->peerRead = id - 3;
  core::Peer anna;
  anna.pub = kAnna;
  anna.name = QStringLiteral("Анна Кузнецова");
  s->peer = anna;
  mount(c, {390, 844});
  // Load the pictures of every row, screen by screen from the top.
  h->advance(300);
  for (int i = 0; i < 40; ++i) h->scroll(QPointF(195, 400), 800);
  settle();
  int shot = 0;
  for (int i = 0; i < 30; ++i) {
    settle();
    settle();  // pictures of rows that came into view start loading only now
    h->png(QStringLiteral(KELVO_TEST_OUT) + QStringLiteral("/chats-conversation-%1.png").arg(++shot, 2, 10, QChar('0')));
    if (h->findId(mid(id)) && h->findId(mid(id)).visible) break;
    h->scroll(QPointF(195, 400), -560);  // a screen less a little overlap
  }
  EXPECT_GT(shot, 2);
}


// ---- The real screen: composer, banners, header, keys

TEST_F(Conv, EnterSendsShiftEnterBreaksTheLineEmptyEnterDoesNothing) {
  const auto c = core::Conv::dm(kAnna);
  open(c);
  ASSERT_TRUE(h->tap(h->find("Сообщение")));
  h->key(Qt::Key_Return);
  settle();
  EXPECT_TRUE(vm->st(c)->pend().isEmpty());
  EXPECT_FALSE(vm->toast().has_value()) << "no recording starts from the keyboard";
  h->type(QStringLiteral("Первая"));
  h->key(Qt::Key_Return, Qt::ShiftModifier);
  h->type(QStringLiteral("вторая"));
  fake->clear();
  h->key(Qt::Key_Return);
  settle();
  QString sent;
  for (const auto& q : fake->requests())
    if (q.method == "POST" && q.url.path() == "/api/mod/dm/" + kAnna)
      sent = QJsonDocument::fromJson(q.body).object().value("text").toString();
  EXPECT_EQ(sent, QStringLiteral("Первая\nвторая"));
  EXPECT_TRUE(h->find("Сообщение")) << "the field is empty again";
  EXPECT_EQ(vm->st(c)->msgs().last().text, QStringLiteral("Первая\nвторая"));
}

TEST_F(Conv, ReplyBannerSendsTheReplyAndClosingKeepsTheText) {
  const auto c = core::Conv::dm(kAnna);
  open(c);
  core::Msg q;
  for (const auto& m : vm->st(c)->msgs())
    if (!m.mine && m.kind == u"text" && !m.text.isEmpty() && !m.text.contains(u'\n')) q = m;
  const QString quoted = q.text;
  const qint64 qid = q.id;
  ASSERT_GT(qid, 0);
  const QString banner = QStringLiteral("Ответ · ") + q.by;
  ASSERT_TRUE(h->longPress(h->findAll(quoted).back(), 500));
  settle();
  ASSERT_TRUE(h->tap(h->find("Ответить")));
  settle();
  EXPECT_TRUE(h->find(banner));
  h->type(QStringLiteral("В семь"));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/conv-reply-banner.png");
  // Closing the reply keeps what is typed; a new reply then sends with it.
  ASSERT_TRUE(h->tap(rightmostButtonBeside(h->find(banner))));
  settle();
  EXPECT_FALSE(h->find(banner));
  EXPECT_EQ(composer(), QStringLiteral("В семь"));
  ASSERT_TRUE(h->longPress(h->findAll(quoted).back(), 500));
  settle();
  ASSERT_TRUE(h->tap(h->find("Ответить")));
  settle();
  fake->clear();
  h->key(Qt::Key_Return);
  settle();
  qint64 reply = -1;
  for (const auto& q : fake->requests())
    if (q.method == "POST" && q.url.path() == "/api/mod/dm/" + kAnna)
      reply = QJsonDocument::fromJson(q.body).object().value("reply").toInteger();
  EXPECT_EQ(reply, qid);
  EXPECT_FALSE(h->find(banner));
}

TEST_F(Conv, EditKeepsBannerAndTextUntilTheServiceTookIt) {
  const auto c = core::Conv::dm(kAnna);
  open(c);
  const core::Msg own = lastOwnText(c);
  ASSERT_GT(own.id, 0);
  ASSERT_FALSE(h->findAll(own.text).empty());
  ASSERT_TRUE(h->longPress(h->findAll(own.text).back(), 500));
  settle();
  ASSERT_TRUE(h->tap(h->find("Изменить")));
  settle();
  EXPECT_TRUE(h->find(QStringLiteral("Изменить сообщение")));
  h->key(Qt::Key_End);
  h->type(QStringLiteral("!"));
  // The service refuses once: banner and text stay as they were.
  fake->push(core::HttpResponse::answer(500, R"({"error":"Сервис временно недоступен"})"));
  h->key(Qt::Key_Return);
  settle();
  EXPECT_TRUE(h->find(QStringLiteral("Изменить сообщение")));
  EXPECT_EQ(composer(), own.text + "!");
  h->key(Qt::Key_Return);
  settle();
  EXPECT_FALSE(h->find(QStringLiteral("Изменить сообщение")));
  EXPECT_TRUE(h->find("Сообщение"));
  bool edited = false;
  for (const auto& m : vm->st(c)->msgs())
    if (m.id == own.id) edited = m.text == own.text + "!" && m.edited;
  EXPECT_TRUE(edited);
}

TEST_F(Conv, MenuCopiesAndDeletes) {
  const auto c = core::Conv::dm(kAnna);
  open(c);
  const core::Msg own = lastOwnText(c);
  ASSERT_GT(own.id, 0);
  ASSERT_FALSE(h->findAll(own.text).empty());
  ASSERT_TRUE(h->rightClick(h->findAll(own.text).back()));
  settle();
  ASSERT_TRUE(h->tap(h->find("Копировать")));
  settle();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), own.text);
  EXPECT_EQ(vm->toast(), std::optional<QString>(QStringLiteral("Скопировано")));
  ASSERT_TRUE(h->rightClick(h->findAll(own.text).back()));
  settle();
  ASSERT_TRUE(h->tap(h->find("Удалить")));
  settle();
  for (const auto& m : vm->st(c)->msgs()) EXPECT_NE(m.id, own.id);
  EXPECT_FALSE(h->find("Удалить")) << "the menu closed";
}

TEST(ConvMenuEntries, WhatEachMessageOffers) {
  auto m = [](const char* kind, const char* text, bool mine) {
    return core::Msg::parse(core::Rec(QJsonObject{{"id", 5}, {"kind", kind}, {"text", text}, {"mine", mine}}));
  };
  const auto dm = core::Conv::dm("x"), g = core::Conv::general();
  struct Case {
    core::Msg m;
    core::Conv c;
    bool del;
    QStringList want;
  } cases[] = {
      {m("text", "hi", false), dm, false, {"Ответить", "Копировать", "Переслать"}},
      {m("text", "hi", true), dm, true, {"Ответить", "Копировать", "Переслать", "Изменить", "Удалить"}},
      {m("text", "hi", true), g, true, {"Ответить", "Копировать", "Переслать", "Изменить", "Закрепить", "Удалить"}},
      {m("text", "", false), dm, false, {"Ответить", "Копировать"}},
      {m("voice", "", true), dm, true, {"Ответить", "Переслать", "Удалить"}},
      {m("gift", "", false), dm, false, {"Ответить"}},
      {m("ustk", "", false), g, false, {"Ответить", "Переслать"}},
      {m("media", "подпись", false), dm, false, {"Ответить", "Копировать", "Переслать"}},
  };
  for (const auto& k : cases) EXPECT_EQ(chats::menuEntries(k.m, k.c, k.del), k.want) << k.m.kind.toStdString();
  core::GrpInfo owner;
  owner.owner = true;
  core::Me admin;
  admin.admin = true;
  EXPECT_TRUE(chats::mayDelete(m("text", "x", false), core::Conv::grp("p"), std::nullopt, owner));
  EXPECT_FALSE(chats::mayDelete(m("text", "x", false), core::Conv::grp("p"), admin, std::nullopt));
  EXPECT_TRUE(chats::mayDelete(m("text", "x", false), g, admin, std::nullopt));
  EXPECT_FALSE(chats::mayDelete(m("text", "x", false), dm, admin, owner));
}

TEST_F(Conv, OwnSendGlidesToTheEndFromAnywhere) {
  const auto c = core::Conv::grp("gLong");
  plain(c, 60);
  mount(c);
  h->advance(300);
  for (int i = 0; i < 4; ++i) h->scroll(QPointF(195, 400), 600);
  h->advance(100);
  ASSERT_FALSE(h->findId(mid(60)).visible);
  fake->setDelayMs(5000);  // the pending copy is what the list glides to
  ASSERT_TRUE(h->tap(h->find("Сообщение")));
  h->type(QStringLiteral("Догоняю"));
  h->key(Qt::Key_Return);
  h->advance(100);
  EXPECT_FALSE(h->find(QStringLiteral("Догоняю")).visible) << "halfway through the glide";
  h->advance(150);
  auto mine = h->find(QStringLiteral("Догоняю"));
  ASSERT_TRUE(mine);
  EXPECT_TRUE(mine.visible);
  fake->setDelayMs(0);
  h->advance(6000);
}

TEST_F(Conv, HeaderTitlesTypingAndEmptyStates) {
  struct Case {
    core::Conv c;
    QString title, sub, empty;
  } cases[] = {
      {core::Conv::general(), "Общий чат", "Вся команда", "Здесь пока тихо"},
      {core::Conv::grp("gNone"), "Группа", "0 участн.", "В группе пока тихо"},
      {core::Conv::dm("nobody"), "Диалог", core::seenText(std::optional<core::Peer>()), "Начни диалог"},
  };
  for (const auto& k : cases) {
    vm->general->msgs = {};
    auto st = vm->st(k.c);
    st->loaded = false;
    mount(k.c);
    h->settle();
    EXPECT_TRUE(h->find(k.title)) << k.title.toStdString();
    EXPECT_TRUE(h->find(k.sub)) << k.sub.toStdString();
    // Nothing invites a first message while the messages are still coming.
    EXPECT_FALSE(h->find(k.empty)) << k.empty.toStdString();
    st->loaded = true;
    st->bumpScroll();
    h->settle();
    EXPECT_TRUE(h->find(k.empty)) << k.empty.toStdString();
  }
  // A bot partner: "бот", and its own empty note.
  core::Peer bot;
  bot.pub = "b1";
  bot.name = "Погодный бот";
  bot.bot = true;
  vm->st(core::Conv::dm("b1"))->peer = bot;
  vm->st(core::Conv::dm("b1"))->loaded = true;
  mount(core::Conv::dm("b1"));
  h->settle();
  EXPECT_TRUE(h->find("бот"));
  EXPECT_TRUE(h->find("Напиши боту"));
  EXPECT_TRUE(h->find(QStringLiteral("Команды бота — через «/», например /start")));
  // Who types: every name in a group, one word in a direct chat.
  auto g = vm->st(core::Conv::grp("gNone"));
  g->typing = QStringList{"Анна", "Миша"};
  mount(core::Conv::grp("gNone"));
  h->settle();
  EXPECT_TRUE(h->find(QStringLiteral("Анна, Миша печатает…")));
  vm->st(core::Conv::dm("b1"))->typing = QStringList{"Погодный бот"};
  mount(core::Conv::dm("b1"));
  h->settle();
  EXPECT_TRUE(h->find(QStringLiteral("печатает…")));
}

// Someone else's name in the header: Arabic letters, an override and 500
// emoji, or an override that turns "exe.jpg" around. The title keeps to
// one line beside the back button, and Esc still leaves the conversation.
TEST_F(Conv, AHostileNameKeepsTheHeaderToOneLine) {
  QString flood = QStringLiteral("محمد") + QChar(0x202E);
  for (int i = 0; i < 500; ++i) flood += QString::fromUcs4(U"😀", 1);
  const QString spoof = QString(QChar(0x202E)) + QStringLiteral("live gpj.exe");
  QString unbroken;  // 20 000 letters without a break
  while (unbroken.size() < 20'000) unbroken += QStringLiteral("Анна");
  const auto c = core::Conv::dm("h1");
  core::Peer p;
  p.pub = "h1";
  p.name = "Анна";
  vm->st(c)->peer = p;
  vm->st(c)->loaded = true;
  mount(c);
  settle();
  const auto plain = h->find("Анна");
  ASSERT_TRUE(plain);
  // The last one is opened through the view model (once: its polls run on
  // this harness's clock), so that Esc has a conversation to leave.
  for (const QString& name : {spoof, unbroken, flood}) {
    SCOPED_TRACE(name.left(8).toStdString() + ", " + std::to_string(name.size()));
    p.name = name;
    vm->st(c)->peer = p;
    if (name == flood)
      open(c);
    else
      mount(c);
    settle();
    const auto title = h->find(name);
    ASSERT_TRUE(title) << qPrintable(h->dumpTree());
    EXPECT_LT(title.frame.height(), 1.5 * plain.frame.height());
    EXPECT_LE(title.frame.right(), 390);
    EXPECT_LT(title.frame.bottom(), h->find("Сообщение").frame.top());
  }
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-conversation-hostile.png");
  ASSERT_TRUE(vm->cur());
  h->key(Qt::Key_Escape);
  settle();
  EXPECT_FALSE(vm->cur()) << "Esc leaves the conversation";
}

TEST_F(Conv, CtrlFOpensSearchAndEscClosesTheTopmostThing) {
  const auto c = core::Conv::dm(kAnna);
  open(c);
  ASSERT_TRUE(h->tap(h->find("Сообщение")));
  h->key(Qt::Key_F, Qt::ControlModifier);
  settle();
  ASSERT_TRUE(h->find(QStringLiteral("Поиск по сообщениям")));
  // A typed query goes first, then the panel.
  ASSERT_TRUE(h->tap(h->find(QStringLiteral("Поиск по сообщениям"))));
  h->type(QStringLiteral("маршрут"));
  settle();
  ASSERT_FALSE(h->find(QStringLiteral("Поиск по сообщениям")));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-conversation-search-typed.png");
  h->key(Qt::Key_Escape);
  settle();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-conversation-search-esc.png");
  EXPECT_TRUE(h->find(QStringLiteral("Поиск по сообщениям"))) << "Esc closed the panel with a query in it";
  h->key(Qt::Key_Escape);
  settle();
  EXPECT_FALSE(h->find(QStringLiteral("Поиск по сообщениям")));
  ASSERT_TRUE(vm->cur().has_value());
  // A reply banner goes next, then the menu over it, then the conversation.
  ASSERT_TRUE(h->longPress(h->find(QStringLiteral("Во сколько встречаемся?")), 500));
  settle();
  ASSERT_TRUE(h->tap(h->find("Ответить")));
  settle();
  ASSERT_TRUE(h->rightClick(h->find(QStringLiteral("Во сколько встречаемся?"))));
  settle();
  ASSERT_TRUE(h->find("Копировать"));
  h->key(Qt::Key_Escape);
  settle();
  EXPECT_FALSE(h->find("Копировать"));
  EXPECT_TRUE(h->find(QStringLiteral("Ответ · Дмитрий Волков")));
  h->key(Qt::Key_Escape);
  settle();
  EXPECT_FALSE(h->find(QStringLiteral("Ответ · Дмитрий Волков")));
  ASSERT_TRUE(vm->cur().has_value());
  h->key(Qt::Key_Escape);
  settle();
  EXPECT_FALSE(vm->cur().has_value());
}

// Esc closes what lies over the composer one thing at a time, the
// suggestions before the sticker panel, and never the typed text with them;
// only an Esc with nothing open leaves the conversation.
TEST_F(Conv, EscClosesSuggestionsAndStickersBeforeTheConversationKeepingTheText) {
  withContacts();
  open(core::Conv::general());
  ASSERT_TRUE(h->tap(h->find("Сообщение")));
  h->type(QStringLiteral("Привет @"));
  settle();
  ASSERT_TRUE(h->tap(smileButton()));
  settle();
  ASSERT_TRUE(mentions());
  const auto stickers = [&] { return named("StickerView").size(); };
  const std::size_t open = stickers();
  ASSERT_GT(open, 0u);

  h->key(Qt::Key_Escape);
  settle();
  EXPECT_FALSE(mentions());
  EXPECT_EQ(stickers(), open) << "the sticker panel stays for the next Esc";
  EXPECT_EQ(composer(), QStringLiteral("Привет @"));
  ASSERT_TRUE(vm->cur().has_value());

  h->key(Qt::Key_Escape);
  settle();
  EXPECT_LT(stickers(), open);
  EXPECT_EQ(composer(), QStringLiteral("Привет @"));
  ASSERT_TRUE(vm->cur().has_value());

  // A search under way when Esc closed the list does not bring it back;
  // typing on does.
  h->type(QStringLiteral("m"));
  h->advance(200);
  settle();
  ASSERT_TRUE(mentions()) << "the server's people for \"m\"";
  fake->setDelayMs(300);
  h->type(QStringLiteral("i"));
  h->advance(200);
  ASSERT_TRUE(requested("/api/mod/dm/people?lim=6&q=mi"));
  ASSERT_TRUE(mentions()) << "the last list stays while the search runs";
  h->key(Qt::Key_Escape);
  h->advance(400);
  fake->setDelayMs(0);
  settle();
  EXPECT_FALSE(mentions()) << "the answer came after Esc";
  EXPECT_EQ(composer(), QStringLiteral("Привет @mi"));
  ASSERT_TRUE(vm->cur().has_value());
  h->type(QStringLiteral("s"));
  h->advance(200);
  settle();
  EXPECT_TRUE(mentions());
  h->key(Qt::Key_Escape);
  settle();

  // Nothing left open: Esc leaves.
  h->key(Qt::Key_Escape);
  settle();
  EXPECT_FALSE(vm->cur().has_value());
}

TEST_F(Conv, ReturnedTextGoesInFrontOfWhatIsTyped) {
  const auto c = core::Conv::dm(kAnna);
  open(c);
  ASSERT_TRUE(h->tap(h->find("Сообщение")));
  h->type(QStringLiteral("новое"));
  vm->st(c)->giveBack(QStringLiteral("старое"));
  settle();
  EXPECT_EQ(composer(), QStringLiteral("старое\nновое"));
  EXPECT_TRUE(vm->st(c)->draft().isEmpty()) << "taken by the composer";
}


// ---- Mentions, the reply keyboard, search and forwarding

TEST(ConvMentions, TheFragmentRule) {
  const struct {
    QString text;
    std::optional<QString> frag;
  } cases[] = {
      {"@", QString()},
      {"привет @", QString()},
      {"(@an", QString("an")},
      {"строка\n@Ёж_-1", QString("Ёж_-1")},
      {"mail@host", std::nullopt},
      {"x,@a", std::nullopt},
      {"@a.b", std::nullopt},
      {"@a b", std::nullopt},
      {"@" + QString(20, 'a'), QString(20, 'a')},
      {"@" + QString(21, 'a'), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(chats::mnFrag(c.text), c.frag) << c.text.toStdString();
  core::Person p;
  p.pub = "KEY";
  EXPECT_EQ(chats::mnInsert("привет @ан", p), "привет @KEY ");
  p.handle = "anya";
  EXPECT_EQ(chats::mnInsert("@", p), "@anya ");
  EXPECT_EQ(chats::mnInsert("без", p), "без");
}

TEST(ConvMentions, LocalCandidatesPerConversation) {
  auto person = [](const char* pub, bool online) {
    core::Person p;
    p.pub = pub;
    p.name = pub;
    p.online = online;
    return p;
  };
  QList<core::Person> people;
  for (int i = 0; i < 8; ++i) people << person(qPrintable(QString("p%1").arg(i)), i % 3 == 2);
  auto pubs = [](const QList<core::Person>& l) {
    QStringList out;
    for (const auto& p : l) out << p.pub;
    return out;
  };
  EXPECT_EQ(pubs(chats::mnLocal(core::Conv::general(), std::nullopt, people)),
            (QStringList{"p2", "p5", "p0", "p1", "p3", "p4"}));
  EXPECT_EQ(pubs(chats::mnLocal(core::Conv::dm("p4"), std::nullopt, people)), QStringList{"p4"});
  EXPECT_TRUE(chats::mnLocal(core::Conv::dm("stranger"), std::nullopt, people).isEmpty());
  EXPECT_TRUE(chats::mnLocal(core::Conv::grp("g"), std::nullopt, people).isEmpty()) << "details not loaded";
  core::GrpInfo info;
  for (const char* m : {"p7", "p1", "zz"}) info.members << core::GrpMember{m, m, false, {}};
  info.bots << person("bot", true);
  EXPECT_EQ(pubs(chats::mnLocal(core::Conv::grp("g"), info, people)), (QStringList{"p1", "p7", "bot"}));
}

TEST_F(Conv, MentionListLocalThenFromTheServer) {
  QList<core::Person> people;
  for (const auto& r : core::parseRec(get("/api/mod/dm/people"))->arr(u"items")) people << core::Person::parse(r);
  vm->people = people;
  open(core::Conv::general());
  ASSERT_TRUE(h->tap(h->find("Сообщение")));
  h->type(QStringLiteral("Привет @"));
  settle();
  auto rows = named("MentionList");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(h->find(QStringLiteral("@anya_kuz")));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/conv-mention-list.png");
  fake->clear();
  h->type(QStringLiteral("mi"));
  h->advance(100);
  EXPECT_FALSE(requested("/api/mod/dm/people")) << "the server is asked after a pause";
  h->advance(100);
  settle();
  EXPECT_TRUE(requested("/api/mod/dm/people?lim=6&q=mi"));
  EXPECT_FALSE(requested("q=m&")) << "no request for the first letter alone";
  auto misha = h->find(QStringLiteral("@misha_orlov"));
  ASSERT_TRUE(misha) << h->dumpTree().toStdString();
  ASSERT_TRUE(h->tap(misha));
  settle();
  EXPECT_EQ(composer(), QStringLiteral("Привет @misha_orlov "));
  EXPECT_TRUE(named("MentionList").empty());
  // An "@" inside a word suggests nothing.
  h->type(QStringLiteral("mail@host"));
  h->advance(300);
  EXPECT_TRUE(named("MentionList").empty());
}

// The suggestions take the keys while they are open: the arrows move the
// highlight (round the ends), Return or Tab puts the highlighted person in,
// and Return sends nothing meanwhile; with the list closed Return sends.
TEST_F(Conv, MentionListTakesTheArrowsReturnAndTab) {
  withContacts();
  const auto c = core::Conv::general();
  open(c);
  ASSERT_TRUE(h->tap(h->find("Сообщение")));
  const auto people = chats::mnLocal(c, std::nullopt, vm->people());
  ASSERT_GE(people.size(), 3);
  auto handle = [](const core::Person& p) { return p.handle.isEmpty() ? p.pub : p.handle; };
  const struct {
    const char* what;
    std::vector<int> keys;
    int chosen;  // index in the list, -1: the last
  } cases[] = {
      {"Return on the first", {Qt::Key_Return}, 0},
      {"down twice, up once, Return", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, 1},
      {"Tab after a down", {Qt::Key_Down, Qt::Key_Tab}, 1},
      {"up from the first goes round", {Qt::Key_Up, Qt::Key_Enter}, -1},
  };
  fake->clear();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    h->key(Qt::Key_A, Qt::ControlModifier);
    h->key(Qt::Key_Backspace);
    h->type(QStringLiteral("Зовём @"));
    settle();
    ASSERT_TRUE(mentions());
    EXPECT_EQ(mentions()->sel, 0);
    for (int key : k.keys) {
      h->key(key);
      settle();
    }
    const auto& who = people[k.chosen < 0 ? people.size() - 1 : k.chosen];
    EXPECT_EQ(composer(), QStringLiteral("Зовём @") + handle(who) + u' ');
    EXPECT_FALSE(mentions());
  }
  EXPECT_EQ(posts("/api/mod/chat"), 0) << "Return chose; it sent nothing";
  EXPECT_TRUE(vm->st(c)->pend().isEmpty());
  // The highlight is drawn where the arrows put it.
  h->type(QStringLiteral("@"));
  settle();
  h->key(Qt::Key_Down);
  settle();
  ASSERT_TRUE(mentions());
  EXPECT_EQ(mentions()->sel, 1);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/conv-mention-list-keys.png");
  // Closed, Return sends again.
  h->key(Qt::Key_Escape);
  settle();
  h->key(Qt::Key_Return);
  settle();
  EXPECT_EQ(posts("/api/mod/chat"), 1);
}

TEST(ConvReplyKeyboard, WhichKeyboardApplies) {
  auto m = [](qint64 id, bool mine, std::optional<QJsonObject> rk) {
    QJsonObject o{{"id", id}, {"kind", "text"}, {"text", "x"}, {"mine", mine}};
    if (rk) o.insert("rk", *rk);
    return core::Msg::parse(core::Rec(o));
  };
  const QJsonObject kb{{"rows", QJsonArray{QJsonArray{"Да", "Нет"}}}, {"ph", "Выбери"}};
  QJsonObject once = kb;
  once.insert("once", true);
  const QJsonObject rm{{"rm", true}, {"rows", QJsonArray{QJsonArray{"Да"}}}};
  const QJsonObject empty{{"rows", QJsonArray{}}};
  struct Case {
    const char* what;
    QList<core::Msg> msgs;
    bool applies;
  } cases[] = {
      {"none", {m(1, false, std::nullopt)}, false},
      {"a keyboard", {m(1, false, kb), m(2, false, std::nullopt)}, true},
      {"stays after an answer", {m(1, false, kb), m(2, true, std::nullopt)}, true},
      {"single answer gone after an answer", {m(1, false, once), m(-1, true, std::nullopt)}, false},
      {"single answer, others wrote", {m(1, false, once), m(2, false, std::nullopt)}, true},
      {"a newer removal", {m(1, false, kb), m(2, false, rm)}, false},
      {"a newer empty one", {m(1, false, kb), m(2, false, empty)}, false},
      {"single answer, then own and others'", {m(1, false, once), m(-1, true, std::nullopt), m(-2, false, std::nullopt)}, false},
      {"single answer after an own one", {m(-1, true, std::nullopt), m(1, false, once)}, true},
      {"a newer removal after own", {m(1, false, kb), m(-1, true, std::nullopt), m(-2, false, rm)}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chats::rkState(c.msgs).has_value(), c.applies) << c.what;
    // Read from a conversation's messages and pending copies, split anywhere.
    for (qsizetype k = 0; k <= c.msgs.size(); ++k) {
      const auto got = chats::rkState(c.msgs.mid(0, k), c.msgs.mid(k));
      EXPECT_EQ(got.has_value(), c.applies) << c.what << ", " << k << " messages before the pending copies";
      if (got && c.applies) EXPECT_EQ(got->rows, chats::rkState(c.msgs)->rows) << c.what << ", " << k;
    }
  }
}

TEST_F(Conv, BotReplyKeyboardSendsItsTitle) {
  const auto c = core::Conv::dm(kBot);
  open(c);
  auto rk = named("RkPanel");
  ASSERT_EQ(rk.size(), 1u);
  const auto kb = chats::rkState(vm->st(c)->display());
  ASSERT_TRUE(kb);
  if (!kb->ph.isEmpty()) EXPECT_TRUE(h->find(kb->ph));
  EXPECT_TRUE(named("OnTap").size() > 0);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/conv-reply-keyboard.png");
  const QString title = kb->rows.first().first();
  fake->clear();
  auto btn = h->findAll(title);
  ASSERT_FALSE(btn.empty());
  ASSERT_TRUE(h->tap(btn.back()));
  settle();
  QString sent;
  for (const auto& q : fake->requests())
    if (q.method == "POST" && q.url.path() == "/api/mod/dm/" + kBot)
      sent = QJsonDocument::fromJson(q.body).object().value("text").toString();
  EXPECT_EQ(sent, title);
  // A bot chat has no attachment, gift or round-video button.
  std::vector<QString> icons;
  for (const auto& f : named("Ico"))
    if (auto* c = dynamic_cast<const ui::Composite<shell::Ico>*>(f.node->elem.get())) icons.push_back(c->value().name);
  ASSERT_FALSE(icons.empty());
  for (const char* icon : {"clip", "gift", "vcirc"}) EXPECT_EQ(std::count(icons.begin(), icons.end(), QString(icon)), 0) << icon;
}

// The search opens with the keyboard in its field, from Ctrl+F and from the
// header's button alike, also while the composer had it: what is typed next
// is the query, and the draft in the composer stays as it was.
TEST_F(Conv, TheSearchFieldTakesTheKeyboardAsItOpens) {
  const auto c = core::Conv::dm(kAnna);
  const std::function<void()> opens[] = {
      [&] { h->key(Qt::Key_F, Qt::ControlModifier); },
      [&] { ASSERT_TRUE(h->tap(named("RoundBtn")[1])); },
  };
  for (const auto& openSearch : opens) {
    open(c);
    ASSERT_TRUE(h->tap(h->find("Сообщение")));
    h->type(QStringLiteral("черновик"));
    const QString draft = composer();
    ASSERT_TRUE(draft.endsWith(QStringLiteral("черновик")));
    openSearch();
    settle();
    ASSERT_TRUE(h->find(QStringLiteral("Поиск по сообщениям")));
    h->type(QStringLiteral("маршрут"));
    settle();
    const auto fields = named("TextField");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].text, QStringLiteral("маршрут")) << "the query";
    EXPECT_EQ(composer(), draft) << "the composer's draft";
  }
}

TEST_F(Conv, SearchJumpsToAHitOrSaysItLiesDeeper) {
  const auto c = core::Conv::general();
  open(c);
  h->key(Qt::Key_F, Qt::ControlModifier);
  settle();
  h->type(QStringLiteral("zzzz"));
  h->advance(400);
  settle();
  EXPECT_TRUE(requested("/api/mod/msearch?t=g&id=&q=zzzz"));
  EXPECT_TRUE(h->find(QStringLiteral("Ничего не нашлось")));
  for (int i = 0; i < 4; ++i) h->key(Qt::Key_Backspace);
  h->type(QStringLiteral("Карелии"));
  h->advance(400);
  settle();
  EXPECT_FALSE(h->find(QStringLiteral("Ничего не нашлось")));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/conv-search-panel.png");
  // The oldest hit lies beyond the loaded history.
  auto hits = h->findAll(QStringLiteral("Кто был в Карелии летом? Посоветуйте маршрут"));
  ASSERT_FALSE(hits.empty());
  ASSERT_TRUE(h->tap(hits.front()));
  settle();
  EXPECT_EQ(vm->toast(), std::optional<QString>(QStringLiteral("Это сообщение глубже загруженной истории")));
  EXPECT_FALSE(h->find(QStringLiteral("Поиск по сообщениям"))) << "a chosen hit closes the panel";
  // A loaded hit is scrolled into view.
  h->key(Qt::Key_F, Qt::ControlModifier);
  settle();
  h->type(QStringLiteral("Карелию"));
  h->advance(400);
  settle();
  auto loaded = h->findAll(QStringLiteral("Кстати, про Карелию: https://ru.wikipedia.org/wiki/Карелия"));
  ASSERT_FALSE(loaded.empty());
  for (int i = 0; i < 10; ++i) h->scroll(QPointF(195, 600), 800);
  h->advance(100);
  ASSERT_TRUE(h->tap(loaded.front()));
  h->advance(400);
  qint64 wiki = 0;
  for (const auto& m : vm->general->msgs())
    if (m.text.startsWith(QStringLiteral("Кстати, про Карелию"))) wiki = m.id;
  auto row = h->findId(mid(wiki));
  ASSERT_TRUE(row);
  EXPECT_TRUE(row.visible);
}

TEST_F(Conv, ForwardToAChatAndToAChannel) {
  vm->groups = [&] {
    QList<core::Grp> out;
    for (const auto& g : core::parseRec(get("/api/mod/grp"))->arr(u"items")) out << core::Grp::parse(g);
    return out;
  }();
  vm->threads = [&] {
    QList<core::DmThread> out;
    for (const auto& t : core::parseRec(get("/api/mod/dm"))->arr(u"items")) out << core::DmThread::parse(t);
    return out;
  }();
  const auto c = core::Conv::dm(kAnna);
  open(c);
  core::Msg src;
  for (const auto& m : vm->st(c)->msgs())
    if (m.kind == u"text" && !m.text.isEmpty() && !m.text.contains(u'\n')) src = m;
  ASSERT_TRUE(h->rightClick(h->findAll(src.text).back()));
  settle();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/conv-context-menu.png");
  ASSERT_TRUE(h->tap(h->find("Переслать")));
  settle();
  EXPECT_TRUE(h->find(QStringLiteral("Общий чат")));
  EXPECT_TRUE(h->find(QStringLiteral("в канал @pohody")));
  EXPECT_TRUE(h->find(QStringLiteral("Фото Петербурга"))) << "\"can\": \"1\" counts";
  EXPECT_FALSE(h->find(QStringLiteral("Новости Kelvo"))) << "no right to post there";
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/conv-forward-sheet.png");
  // The filter: any case, anywhere in the name.
  ASSERT_TRUE(h->tap(h->find(QStringLiteral("Поиск"))));
  h->type(QStringLiteral("КАРЕЛ"));
  settle();
  EXPECT_FALSE(h->find(QStringLiteral("Общий чат")));
  ASSERT_TRUE(h->find(QStringLiteral("Походы по Карелии 🏕")));
  fake->clear();
  ASSERT_TRUE(h->tap(h->find(QStringLiteral("Походы по Карелии 🏕"))));
  settle();
  QJsonObject body;
  for (const auto& q : fake->requests())
    if (q.url.path() == "/api/mod/fwd") body = QJsonDocument::fromJson(q.body).object();
  EXPECT_FALSE(body.take("rid").toString().isEmpty());
  EXPECT_EQ(body, (QJsonObject{{"st", "d"}, {"sid", kAnna}, {"mid", src.id}, {"dt", "p"}, {"did", "gKarelia01"}}));
  EXPECT_EQ(vm->toast(), std::optional<QString>(QStringLiteral("Переслано")));
  EXPECT_FALSE(h->find(QStringLiteral("в канал @pohody"))) << "the sheet closed";

  // Into a channel: only the source goes with it.
  ASSERT_TRUE(h->rightClick(h->findAll(src.text).back()));
  settle();
  ASSERT_TRUE(h->tap(h->find("Переслать")));
  settle();
  fake->clear();
  ASSERT_TRUE(h->tap(h->find(QStringLiteral("в канал @pohody"))));
  settle();
  body = {};
  for (const auto& q : fake->requests())
    if (q.url.path() == "/api/mod/ch/chTrips03/fwd") body = QJsonDocument::fromJson(q.body).object();
  EXPECT_FALSE(body.take("rid").toString().isEmpty()) << "a forward into a channel makes a post: it goes once";
  EXPECT_EQ(body, (QJsonObject{{"st", "d"}, {"sid", kAnna}, {"mid", src.id}}));
  EXPECT_EQ(vm->toast(), std::optional<QString>(QStringLiteral("Переслано в канал")));
  EXPECT_FALSE(h->find(QStringLiteral("в канал @pohody")));
}


TEST_F(Conv, PinFromTheMenuAndUnpinFromTheBanner) {
  const auto c = core::Conv::general();
  open(c);
  ASSERT_TRUE(vm->general->pin().has_value());
  core::Msg own;  // the newest text, on screen
  for (const auto& m : vm->general->msgs())
    if (m.kind == u"text") own = m;
  ASSERT_GT(own.id, 0);
  const QString label = QStringLiteral("Закреплено · ") + own.by;
  auto found = h->findAll(own.text);
  ASSERT_FALSE(found.empty());
  ASSERT_TRUE(h->rightClick(found.back()));
  settle();
  ASSERT_TRUE(h->tap(h->find("Закрепить")));
  settle();
  ASSERT_TRUE(vm->general->pin().has_value());
  EXPECT_EQ(vm->general->pin()->id, own.id);
  EXPECT_TRUE(h->find(label));
  // The banner's unpin control clears it on the service and on screen.
  ASSERT_TRUE(h->tap(rightmostButtonBeside(h->find(label))));
  settle();
  EXPECT_FALSE(vm->general->pin().has_value());
  EXPECT_FALSE(h->find(label));
}

TEST_F(Conv, StickerPanelSendsAndClosesTypingIsSignalledOnce) {
  const auto c = core::Conv::grp("gKarelia01");
  open(c);
  ASSERT_TRUE(h->tap(h->find("Сообщение")));
  fake->clear();
  h->type(QStringLiteral("абв"));
  settle();
  int typing = 0;
  for (const auto& q : fake->requests()) typing += q.url.path() == "/api/mod/typing";
  EXPECT_EQ(typing, 1) << "one signal per 3 seconds";
  // The sticker button opens the panel; a sticker goes and the panel closes.
  const int before = int(named("StickerView").size());
  // The smile button is the field box's last 40 x 44 button while text is typed.
  ui::Found btn;
  for (const auto& f : named("OnTap"))
    if (std::abs(f.frame.width() - 40) < 0.5 && std::abs(f.frame.height() - 44) < 0.5) btn = f;
  ASSERT_TRUE(btn);
  ASSERT_TRUE(h->tap(btn));
  settle();
  EXPECT_GT(int(named("StickerView").size()), before);
  fake->clear();
  ASSERT_TRUE(h->tap(h->findId(QStringLiteral("love"))));
  settle();
  QJsonObject body;
  for (const auto& q : fake->requests())
    if (q.method == "POST" && q.url.path() == "/api/mod/grp/gKarelia01") body = QJsonDocument::fromJson(q.body).object();
  EXPECT_FALSE(body.take("rid").toString().isEmpty()) << "a sticker is a message: it goes once";
  EXPECT_EQ(body, (QJsonObject{{"kind", "sticker"}, {"sticker", "love"}}));
  EXPECT_EQ(int(named("StickerView").size()), before + (vm->st(c)->msgs().last().kind == u"sticker" ? 1 : 0));
  EXPECT_EQ(composer(), QStringLiteral("абв")) << "a sticker leaves the typed text";
}


// The composer with what people type: it grows to six lines and then
// scrolls inside; the buttons stay on screen whatever the text.
TEST_F(Conv, ComposerSweepOfInputs) {
  const auto c = core::Conv::dm(kAnna);
  open(c);
  ASSERT_TRUE(h->tap(h->find("Сообщение")));
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"letter", "ы"},
      {"word", "привет"},
      {"unbroken", QString(300, u'ж')},
      {"emoji", QStringLiteral("😀🎉👍🏽👨‍👩‍👧")},
      {"longest", QString(4096, u'а').replace(QRegularExpression("(.{9})."), "\\1 ")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    h->key(Qt::Key_A, Qt::ControlModifier);
    h->key(Qt::Key_Backspace);
    h->input().inputMethod(k.text, "");
    settle();
    EXPECT_EQ(composer().size(), k.text.size());
    auto field = named("TextField").back();
    EXPECT_LE(field.frame.bottom(), 844);
    EXPECT_LE(field.frame.height(), 6 * 24 + 1) << "six lines at most";
    // The send button keeps its place at the bottom right.
    ui::Found send;
    for (const auto& f : named("OnTap"))
      if (std::abs(f.frame.width() - 46) < 0.5 && f.frame.x() > 300) send = f;
    ASSERT_TRUE(send);
    EXPECT_LE(send.frame.right(), 390);
    EXPECT_LE(send.frame.bottom(), 844);
    h->png(QStringLiteral(KELVO_TEST_OUT) + "/conv-composer-" + k.name + ".png");
  }
}


// Media go to the conversation they were picked in, with the typed text
// trimmed as their caption; a file that cannot be read is told and left out.
TEST_F(Conv, PickedMediaGoWhereTheyWerePicked) {
  QTemporaryDir dir;
  const QString good = dir.filePath("a.png"), bad = dir.filePath("b.jpg");
  QImage img(2400, 1200, QImage::Format_RGB32);
  img.fill(Qt::green);
  ASSERT_TRUE(img.save(good));
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture");
  f.close();
  std::function<void(QStringList)> later;
  registry.services.picker = platform::FakePicker::from([&](int max, std::function<void(QStringList)> done) {
    EXPECT_EQ(max, 10);
    later = std::move(done);
  });
  const auto c = core::Conv::dm(kAnna);
  open(c);
  ASSERT_TRUE(h->tap(h->find("Сообщение")));
  h->type(QStringLiteral("  подпись "));
  h->key(Qt::Key_Return, Qt::ShiftModifier);
  ui::Found clip;
  for (const auto& t : named("OnTap"))
    if (std::abs(t.frame.width() - 46) < 0.5 && t.frame.x() < 40) clip = t;
  ASSERT_TRUE(clip);
  ASSERT_TRUE(h->tap(clip));
  ASSERT_TRUE(later);
  vm->cur = core::Conv::general();  // the user moved on while choosing
  fake->clear();
  later({good, bad});
  ui::settleThreadPool();  // preparing runs on the pool
  QCoreApplication::processEvents();
  settle();
  QString upload;
  for (const auto& q : fake->requests())
    if (q.url.path() == "/api/mod/att") upload = q.url.query(QUrl::FullyDecoded);
  const qsizetype rid = upload.indexOf("&rid=");
  EXPECT_GT(rid, 0) << "a file makes a message: it goes once";
  EXPECT_EQ(upload.left(rid), "cap=подпись&w=1600&h=800&dur=0&to=" + kAnna);
  EXPECT_EQ(vm->toast(), std::optional<QString>(QStringLiteral("Не удалось прочитать фото")));
  EXPECT_EQ(composer(), QString()) << "sent: the caption went with it";
}


TEST_F(Conv, VoiceRecordingStopsIntoADraftThatPlaysAndSends) {
  QTemporaryDir tmp;
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", tmp.path().toLocal8Bit());
  registry.services.voiceInput = [] {
    auto f = std::make_unique<platform::FakeVoiceInput>();
    f->db = -25;
    return f;
  };
  platform::FakeAudioOut* out = nullptr;
  registry.services.audioOut = [&out] {
    auto o = std::make_unique<platform::FakeAudioOut>(std::make_shared<platform::FakeAudioOut::Log>(), 3);
    o->decodes = [](const QByteArray& b) { return !b.isEmpty(); };
    out = o.get();
    return o;
  };
  // Recordings go into the app's own private folder under the temporary directory.
  const QDir dir(platform::TempFiles::dir());
  ASSERT_TRUE(dir.path().startsWith(tmp.path()));
  open(core::Conv::dm(kAnna));
  ASSERT_TRUE(h->tap(rightmostButtonBeside(h->find("Сообщение"))));
  settle();
  ASSERT_TRUE(h->find("Отмена")) << "the recording bar replaced the composer";
  EXPECT_EQ(dir.entryList(QDir::Files).size(), 1);
  for (int i = 0; i < 32; ++i) h->advance(100);
  EXPECT_TRUE(h->find("0:03"));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-voice-recording.png");

  // Stop: the draft bar, its file kept.
  auto sized = [&](double w) {
    ui::Found f;
    for (const auto& t : named("OnTap"))
      if (std::abs(t.frame.width() - w) < 0.5) f = t;
    return f;
  };
  ASSERT_TRUE(h->tap(sized(34)));
  settle();
  ASSERT_FALSE(h->find("Отмена"));
  ASSERT_TRUE(h->find("0:03")) << "the draft's length";
  EXPECT_EQ(dir.entryList(QDir::Files).size(), 1);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-voice-draft.png");
  // Play it: the button turns to pause and the time counts.
  ASSERT_TRUE(h->tap(sized(36)));
  settle();
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->playing());
  out->seek(1.5);
  h->advance(100);
  EXPECT_TRUE(h->find("0:01"));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-voice-draft-playing.png");

  // Send: the bytes go up with their length and peaks, the file goes away.
  fake->clear();
  ASSERT_TRUE(h->tap(rightmostButtonBeside(h->find("0:01"))));
  settle();
  QString upload;
  for (const auto& q : fake->requests())
    if (q.url.path() == "/api/mod/voice") upload = q.url.query(QUrl::FullyDecoded);
  EXPECT_TRUE(upload.contains("dur=3")) << upload.toStdString();
  EXPECT_TRUE(upload.contains("pk=" + QString(40, '6'))) << upload.toStdString();
  EXPECT_TRUE(dir.entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(h->find("Сообщение")) << "the composer is back";

  // A recording cancelled leaves nothing behind.
  ASSERT_TRUE(h->tap(rightmostButtonBeside(h->find("Сообщение"))));
  settle();
  ASSERT_TRUE(h->tap("Отмена"));
  settle();
  EXPECT_TRUE(dir.entryList(QDir::Files).isEmpty());
  qputenv("TMPDIR", oldTmp);
}

// A bot's reply keyboard makes way for a running recording and comes back
// with the draft; a draft whose file came out under 800 bytes is not sent
// and says so, one of 800 is sent.
TEST_F(Conv, RecordingHidesTheReplyKeyboardAndASpoiltDraftSaysSo) {
  QTemporaryDir tmp;
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", tmp.path().toLocal8Bit());
  registry.services.voiceInput = [] { return std::make_unique<platform::FakeVoiceInput>(); };
  registry.services.audioOut = [] {
    return std::make_unique<platform::FakeAudioOut>(std::make_shared<platform::FakeAudioOut::Log>(), 3);
  };
  // Recordings go into the app's own private folder under the temporary directory.
  const QDir dir(platform::TempFiles::dir());
  ASSERT_TRUE(dir.path().startsWith(tmp.path()));
  const auto c = core::Conv::grp("gKarelia01");
  open(c);
  // A member's bot left a keyboard in the group.
  const qint64 top = vm->st(c)->msgs().last().id + 1;
  vm->st(c)->merge({core::Rec(QJsonObject{
      {"id", top}, {"ts", async::clock().wallMs() / 1000}, {"kind", "text"}, {"text", "Куда идём?"},
      {"by", "Погодный бот"}, {"apub", kBot}, {"rk", QJsonObject{{"rows", QJsonArray{QJsonArray{"Ладога", "Рускеала"}}}}}})});
  settle();
  ASSERT_EQ(named("RkPanel").size(), 1u);

  const struct {
    qint64 bytes;
    bool sent;
  } cases[] = {{799, false}, {800, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.bytes);
    vm->toast = std::nullopt;
    ASSERT_TRUE(h->tap(rightmostButtonBeside(h->find("Сообщение"))));
    settle();
    ASSERT_TRUE(h->find("Отмена")) << "recording";
    EXPECT_TRUE(named("RkPanel").empty()) << "no keyboard while recording";
    for (int i = 0; i < 20; ++i) h->advance(100);
    ui::Found stop;
    for (const auto& t : named("OnTap"))
      if (std::abs(t.frame.width() - 34) < 0.5) stop = t;
    ASSERT_TRUE(h->tap(stop));
    settle();
    ASSERT_FALSE(h->find("Отмена"));
    EXPECT_EQ(named("RkPanel").size(), 1u) << "a draft keeps the keyboard";
    const auto files = dir.entryInfoList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    ASSERT_TRUE(QFile::resize(files[0].filePath(), k.bytes));
    fake->clear();
    ASSERT_TRUE(h->tap(rightmostButtonBeside(h->find("0:02"))));
    settle();
    EXPECT_EQ(requested("/api/mod/voice"), k.sent);
    EXPECT_EQ(vm->toast(), k.sent ? std::nullopt : std::optional<QString>(QStringLiteral("Запись не получилась")));
    EXPECT_TRUE(dir.entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(h->find("Сообщение")) << "the composer is back";
  }
  qputenv("TMPDIR", oldTmp);
}

// The microphone goes away under a recording (the sound server stopped):
// the bar ends by itself and says the recording failed; what came before is
// a draft to listen to when its file is whole and long enough, and nothing
// is kept otherwise. A send or stop tapped after the loss goes the same way,
// never straight to the chat. The next tap on the microphone records again.
TEST_F(Conv, AVoiceRecordingWhoseMicrophoneGoesEndsSaysSoAndKeepsOnlyAWholeDraft) {
  QTemporaryDir tmp;
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", tmp.path().toLocal8Bit());
  platform::FakeVoiceInput* mic = nullptr;
  bool whole = true;
  registry.services.voiceInput = [&] {
    auto f = std::make_unique<platform::FakeVoiceInput>();
    f->whole = whole;
    mic = f.get();
    return f;
  };
  registry.services.audioOut = [] {
    return std::make_unique<platform::FakeAudioOut>(std::make_shared<platform::FakeAudioOut::Log>(), 3);
  };
  const QDir dir(platform::TempFiles::dir());
  open(core::Conv::dm(kAnna));
  auto sized = [&](double w) {
    ui::Found f;
    for (const auto& t : named("OnTap"))
      if (std::abs(t.frame.width() - w) < 0.5) f = t;
    return f;
  };
  enum class Then { Wait, Send, Stop };
  const struct {
    const char* name;
    int tenths;  // recorded before the microphone went
    bool whole;  // the input ended the file whole
    Then then;
    bool draft;
  } cases[] = {
      {"lost after 2 s", 20, true, Then::Wait, true},
      {"send tapped after the loss", 20, true, Then::Send, true},
      {"stop tapped after the loss", 20, true, Then::Stop, true},
      {"a file the input cannot vouch for", 20, false, Then::Wait, false},
      {"lost within the first second", 5, true, Then::Wait, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    whole = k.whole;
    vm->toast = std::nullopt;
    ASSERT_TRUE(h->tap(rightmostButtonBeside(h->find("Сообщение"))));
    settle();
    ASSERT_TRUE(h->find("Отмена")) << "recording";
    ASSERT_TRUE(mic);  // alive while it records
    for (int i = 0; i < k.tenths; ++i) h->advance(100);
    fake->clear();
    mic->gone = true;
    if (k.then == Then::Send) {
      ASSERT_TRUE(h->tap(rightmostButtonBeside(h->find("Отмена"))));
    } else if (k.then == Then::Stop) {
      ASSERT_TRUE(h->tap(sized(34)));
    }
    h->advance(100);
    settle();
    EXPECT_FALSE(h->find("Отмена")) << "the recording bar stayed";
    EXPECT_EQ(vm->toast(), std::optional<QString>(QStringLiteral("Запись не получилась")));
    EXPECT_FALSE(requested("/api/mod/voice")) << "a cut recording went to the chat";
    if (k.draft) {
      EXPECT_TRUE(h->find("0:02")) << "the draft of what came before";
      EXPECT_EQ(dir.entryList(QDir::Files).size(), 1);
      // The draft is the user's to delete (or send) as any other: the
      // trash is the leftmost button of the bar.
      ui::Found trash;
      for (const auto& t : named("OnTap"))
        if (std::abs(t.frame.width() - 46) < 0.5 && (!trash || t.frame.x() < trash.frame.x())) trash = t;
      ASSERT_TRUE(h->tap(trash));
      settle();
      EXPECT_TRUE(dir.entryList(QDir::Files).isEmpty());
    } else {
      EXPECT_TRUE(dir.entryList(QDir::Files).isEmpty()) << "a file that cannot be trusted was kept";
    }
    ASSERT_TRUE(h->find("Сообщение")) << "the composer is back";
  }
  // The microphone is back: a new recording runs and sends.
  whole = true;
  ASSERT_TRUE(h->tap(rightmostButtonBeside(h->find("Сообщение"))));
  settle();
  ASSERT_TRUE(h->find("Отмена"));
  for (int i = 0; i < 15; ++i) h->advance(100);
  fake->clear();
  ASSERT_TRUE(h->tap(rightmostButtonBeside(h->find("Отмена"))));
  settle();
  EXPECT_TRUE(requested("/api/mod/voice"));
  qputenv("TMPDIR", oldTmp);
}

// The context menu's reactions go on past the card: the edge they go on
// beyond fades into the card, and the wheel scrolls the row sideways to
// the last of them (whose leading edge then fades instead).
TEST_F(Conv, MenuReactionRowFadesWhereItGoesOnAndTheWheelScrollsIt) {
  open(core::Conv::dm(kAnna));
  ASSERT_TRUE(h->longPress(h->find(QStringLiteral("Во сколько встречаемся?")), 500));
  settle();
  const auto rowF = named("HScrollView");  // the reactions' row
  ASSERT_EQ(rowF.size(), 1u);
  const QRectF row = rowF[0].frame;
  const auto& rx = shell::Assets::shipped().reactions;
  ASSERT_GE(rx.size(), 2);
  // The glyph buttons of the row, in table order.
  auto glyphs = [&] {
    std::vector<QRectF> out;
    auto inRow = [&](const ui::Node* n) {
      for (; n; n = n->parent)
        if (n == rowF[0].node) return true;
      return false;
    };
    for (const auto& r : rx)
      for (const auto& f : h->findAll(shell::RxGlyph::glyph(r.id)))
        if (inRow(f.node)) {
          out.push_back(f.frame);
          break;
        }
    return out;
  };
  // How far a point of the picture is from the card's own colour.
  auto offCard = [&](QPointF at) {
    const QImage img = h->image();
    const QColor px = img.pixelColor(int(at.x() * 2), int(at.y() * 2));
    const QColor card = core::P::card();
    return std::max({std::abs(px.red() - card.red()), std::abs(px.green() - card.green()), std::abs(px.blue() - card.blue())});
  };
  auto straddling = [&](double edge) {
    for (const auto& g : glyphs())
      if (g.left() < edge && g.right() > edge) return std::optional<QRectF>(g);
    return std::optional<QRectF>();
  };
  auto g0 = glyphs();
  ASSERT_EQ(g0.size(), std::size_t(rx.size()));
  EXPECT_GE(g0.front().left(), row.left()) << "the first reaction starts inside the card";
  auto cut = straddling(row.right());
  ASSERT_TRUE(cut) << "more reactions than the card is wide";
  EXPECT_LE(offCard({row.right() - 2, cut->center().y()}), 3) << "the cut reaction fades into the card";
  EXPECT_GT(offCard({g0.front().left() + 4, g0.front().center().y()}), 3) << "nothing fades at the start";
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/conv-menu-reactions.png");

  ASSERT_TRUE(h->scroll(row.center(), -600));
  settle();
  auto g1 = glyphs();
  ASSERT_EQ(g1.size(), std::size_t(rx.size()));
  EXPECT_LT(g1.front().left(), g0.front().left()) << "the wheel moved the row";
  EXPECT_LE(g1.back().right(), row.right()) << "the last reaction in full";
  auto lead = straddling(row.left());
  ASSERT_TRUE(lead);
  EXPECT_LE(offCard({row.left() + 2, lead->center().y()}), 3) << "the leading edge fades now";
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/conv-menu-reactions-scrolled.png");
  // A reaction scrolled into view still reacts.
  fake->clear();
  ASSERT_TRUE(h->tap(g1.back().center()));
  settle();
  EXPECT_TRUE(requested("/act"));
  EXPECT_FALSE(h->find("Копировать"));
}

TEST_F(Conv, HeaderOpensTheGroupOrThePersonAndTheBackKeyLeaves) {
  // The group's details are the people part's; a sheet that says which group
  // it was asked for stands in.
  QString asked;
  registry.screens.groupInfo = [&asked](const QString& id, std::function<void()> close) {
    asked = id;
    return ui::View(shell::FullSheet{"Группа", std::move(close), ui::View(), ui::View()});
  };
  open(core::Conv::grp("gKarelia01"));
  ASSERT_TRUE(h->tap(h->find(QStringLiteral("Походы по Карелии 🏕"))));
  settle();
  EXPECT_EQ(named("FullSheet").size(), 1u) << "the group's details";
  EXPECT_EQ(asked, QStringLiteral("gKarelia01"));
  h->dismiss();
  settle();
  EXPECT_TRUE(named("FullSheet").empty());
  registry.screens = shell::emptyScreens();
  open(core::Conv::dm(kAnna));
  ASSERT_TRUE(h->tap(named("Avatar").front()));
  settle();
  EXPECT_EQ(vm->profilePub(), std::optional<QString>(kAnna));
  vm->profilePub = std::nullopt;
  // The search button shows whether the panel is open, and closes it.
  auto search = named("RoundBtn")[1];
  ASSERT_TRUE(h->tap(search));
  settle();
  EXPECT_TRUE(h->find(QStringLiteral("Поиск по сообщениям")));
  ASSERT_TRUE(h->tap(named("RoundBtn")[1]));
  settle();
  EXPECT_FALSE(h->find(QStringLiteral("Поиск по сообщениям")));
  h->key(Qt::Key_Back);
  settle();
  EXPECT_FALSE(vm->cur().has_value());
}


TEST_F(Conv, AFailedSendPutsItsTextBackInFrontOfWhatWasTypedSince) {
  const auto c = core::Conv::dm(kAnna);
  open(c);
  ASSERT_TRUE(h->tap(h->find("Сообщение")));
  h->type(QStringLiteral("не пропаду"));
  fake->setDelayMs(300);
  fake->push(core::HttpResponse::answer(500, R"({"error":"Сервис временно недоступен"})"));
  h->key(Qt::Key_Return);
  h->advance(50);
  EXPECT_EQ(composer(), QString());
  h->type(QStringLiteral("новое"));
  h->advance(400);
  fake->setDelayMs(0);
  settle();
  EXPECT_EQ(composer(), QStringLiteral("не пропаду\nновое"));
  EXPECT_EQ(vm->toast(), std::optional<QString>(QStringLiteral("Сервис временно недоступен")));
  EXPECT_TRUE(vm->st(c)->pend().isEmpty());
}

}  // namespace
