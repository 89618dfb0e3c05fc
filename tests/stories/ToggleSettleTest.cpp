// Toggles the service flips on each request (a post's reaction, a message's
// reaction, a track's like and dislike, a story's like, a channel pinned to
// the profile), against the stand-in over real loopback HTTP.
//
// With the answer spoilt after the service acted (lost, cut short, a
// gateway's 502) the service acts once, and the app comes to show what it
// holds without "no connection" or a server error; refused by every host
// (503), nothing happens until a later try gets through, once. When nothing
// could settle a lost answer, the same tap again is the same request and
// never undoes the first; and once the app shows the first choice, the
// opposite one is acted on, never answered from the memory of the first.
#include <QJsonArray>

#include "async/Bus.h"
#include "channels/ChannelScreen.h"
#include "channels/ChannelsScreen.h"
#include "core/Intent.h"
#include "core/Pct.h"
#include "core/Palette.h"
#include "music/FakeMusicOut.h"
#include "music/MusicPlayer.h"
#include "shell/SvgView.h"
#include "standin/ScreenFixture.h"
#include "stories/StoryPick.h"
#include "standin/Spoils.h"
#include "stories/StoryDoc.h"
#include "stories/StoryViewer.h"

namespace {

enum class Toggle { PostReaction, ChatReaction, TrackLike, TrackDislike, StoryLike, ProfilePin };
constexpr Toggle kToggles[] = {Toggle::PostReaction, Toggle::ChatReaction, Toggle::TrackLike,
                               Toggle::TrackDislike, Toggle::StoryLike,    Toggle::ProfilePin};
const char* nameOf(Toggle t) {
  switch (t) {
    case Toggle::PostReaction: return "PostReaction";
    case Toggle::ChatReaction: return "ChatReaction";
    case Toggle::TrackLike: return "TrackLike";
    case Toggle::TrackDislike: return "TrackDislike";
    case Toggle::StoryLike: return "StoryLike";
    case Toggle::ProfilePin: return "ProfilePin";
  }
  return "?";
}

using standin::testing::Spoil;

// One toggle as the user works it. The service starts with it off.
struct Row {
  QString post;          // the POST, as a pattern of the stand-in's log
  QStringList reads;     // the GETs that bring it up to date after a lost answer
  std::function<void()> open;  // shows it as the service holds it now
  std::function<void()> tap;   // the user's tap, on what the app shows
  std::function<bool()> on;    // whether the service holds it on
  // Whether the app shows it on (or off), as far as it has come by now.
  std::function<bool(bool)> shows;
  // How often the service acted; without it, once when it holds it on.
  std::function<int()> acts = nullptr;
};

class ToggleSettle : public standin::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    signInAndBoot();
    ASSERT_FALSE(HasFatalFailure());
    hearToasts();
    vm->visible = false;  // no polling loop: the app shows only what the test lets it load
    show(ui::View(ui::Rectangle()));
  }
  void TearDown() override {
    if (mp) mp->setVm(nullptr);
    mp.reset();
    ScreenTest::TearDown();
  }
  standin::State& st() { return svc->state(); }
  QString me() { return st().mePub; }
  // Until the user was told something and what that started has ended.
  bool told() {
    const bool any = until([&] { return !toasts.isEmpty(); }, 20000);
    quiet();
    h->settle();
    return any;
  }
  // A tap that may say nothing (a settled reaction): until its requests ended.
  void calm() {
    quiet();
    h->settle();
  }
  void spoil(const Row& r, Spoil s) { svc->addFault(standin::testing::spoilt(r.post, s)); }
  // The answer is lost and nothing the app reads can settle it, once.
  void loseUnsettled(const Row& r) {
    spoil(r, Spoil::Lost);
    for (const QString& p : r.reads) svc->addFault({.path = p, .method = "GET", .status = 500, .times = 1});
  }
  int acts(const Row& r) { return r.acts ? r.acts() : int(r.on()); }
  bool heardWrong() {
    for (const QString& t : toasts)
      for (const char* wrong : {"Нет связи", "Ошибка сервера", "Не получилось прочитать", "Сервис временно недоступен"})
        if (t.contains(QString::fromUtf8(wrong))) return true;
    return false;
  }
  Row row(Toggle t);


  // Post reaction: the newest post of a channel the user reads, in the feed,
  // with the user's heart on it; the tap is on its fire.
  const QString newsText = QStringLiteral("Новогодние подарки уже в магазине 🎄");
  standin::ChPost& newsPost() { return st().chan("chNews01")->posts.back(); }
  qint64 fireStart = 0;
  bool chipShows(const QString& key, qint64 n) {
    const ui::Found chip = below(newsText, QStringLiteral("rx:") + key);
    if (!chip) return false;
    for (const auto& f : h->findAll(QString::number(n)))
      if (chip.frame.contains(f.frame.center())) return true;
    return false;
  }
  // Chat reaction: a message of the direct chat with Anna.
  core::Conv chat = core::Conv::dm(anna);
  qint64 msgId = 0;
  bool chatHeld() {
    const standin::Conv* dm = st().dm(me(), anna, false);
    if (!dm) return false;
    for (const auto& m : dm->msgs)
      if (m.id == msgId) {
        auto it = m.rx.find(QStringLiteral("fire"));
        return it != m.rx.end() && it->second.contains(me());
      }
    return false;
  }
  bool chatShows() {
    for (const core::Msg& m : vm->st(chat)->msgs())
      if (m.id == msgId)
        for (const auto& [key, rx] : m.rx)
          if (key == u"fire") return rx.me;
    return false;
  }
  // Track rating: a track of the wave the user has not rated, playing.
  async::Bus bus;
  std::unique_ptr<music::MusicPlayer> mp;
  QString trackId, trackKey;
  int rating() { return st().music.rating[me()][trackId]; }
  int trackActs(const char* act) {
    int n = 0;
    for (const auto& r : st().music.reports) n += r.id == trackId && r.act == QLatin1String(act);
    return n;
  }
  std::optional<music::MTrack> queued() {
    for (const music::MTrack& t : mp->queue())
      if (t.id == trackId) return t;
    return std::nullopt;
  }
  void openTrack() {
    if (!mp) {
      mp = std::make_unique<music::MusicPlayer>(net, bus, std::make_unique<musictest::FakeMusicOut>(),
                                                std::make_unique<musictest::FakeNowPlaying>());
      mp->setVm(vm.get());
    }
    QList<music::MTrack> q;
    int at = -1;
    for (const core::Rec& r : answer(QStringLiteral("/api/mod/music/wave?n=12&seen=")).arr(u"items")) {
      const music::MTrack t(r);
      if (at < 0 && (trackId.isEmpty() ? (t.me == 0 && !t.mine && !t.key.isEmpty()) : t.id == trackId)) at = int(q.size());
      q << t;
    }
    if (at < 0 && !trackId.isEmpty()) {
      // Rated since, and so out of the wave: its artist's page has it.
      for (const core::Rec& r : answer(QStringLiteral("/api/mod/music/artist?k=") + core::pct(trackKey)).arr(u"items"))
        if (r.str(u"id") == trackId) {
          at = int(q.size());
          q << music::MTrack(r);
        }
    }
    ASSERT_GE(at, 0);
    trackId = q[at].id;
    trackKey = q[at].key;
    mp->play(q, at, QStringLiteral("wave"), QStringLiteral("Волна"));
    ASSERT_TRUE(until([&] { return mp->current() && mp->current()->id == trackId; }));
  }
  // Story like: the first story of another person's group.
  QString storyId;
  bool storyLiked() {
    for (const auto& it : st().st.items)
      if (it.id == storyId) return it.likedBy.contains(me());
    return false;
  }
  QColor starColor() { return icoColor(QStringLiteral("star"), h->findId(ui::Key(QStringLiteral("like"))).frame); }
  void openStory() {
    // The first one not liked yet, and then that same one.
    const core::Rec one = storytest::oneStory(answer("/api/mod/st"), [&](const core::Rec& s) {
      return storyId.isEmpty() ? !s.bool_(u"lk") : s.str(u"id") == storyId;
    });
    storyId = storytest::storyIdOf(one);
    ASSERT_FALSE(storyId.isEmpty());
    show(stories::StoryViewer{{one}, 0, [] {}});
    ASSERT_TRUE(until([&] { return h->findId(ui::Key(QStringLiteral("like"))).visible; }));
  }
  // Profile pin: the user's own channel, through the screen's menu.
  const QString ownChannel = QStringLiteral("chTrips03");
  bool menuShows(const char* item) {
    if (!h->tap(h->findId(ui::Key(QStringLiteral("dots"))))) return false;
    h->settle();
    const bool there = bool(h->find(QString::fromUtf8(item)));
    h->tap("Отмена");
    h->settle();
    return there;
  }
};

Row ToggleSettle::row(Toggle t) {
  switch (t) {
    case Toggle::PostReaction:
      return {"^/api/mod/ch/chNews01/act$",
              {"^/api/mod/ch/chNews01$", "^/api/mod/ch/feed$"},
              [this] {
                if (!fireStart) fireStart = qint64(newsPost().rx["fire"].size());
                show(channels::ChannelsScreen{});
                ASSERT_TRUE(until([&] { return bool(h->find(newsText)); }));
                ASSERT_TRUE(h->scrollTo(newsText, QPointF(200, 400), -200, 40));
                // Down to its reactions, under the text.
                for (int i = 0; i < 12 && !below(newsText, "rx:fire").visible; ++i) {
                  h->scroll(QPointF(200, 400), -80);
                  h->settle();
                }
                ASSERT_TRUE(below(newsText, "rx:fire").visible);
              },
              [this] { ASSERT_TRUE(h->tap(below(newsText, "rx:fire"))); },
              [this] { return newsPost().rx["fire"].contains(me()) && !newsPost().rx["heart"].contains(me()); },
              [this](bool on) { return chipShows("fire", fireStart + (on ? 1 : 0)); }};
    case Toggle::ChatReaction:
      return {"^/api/mod/dm/[^/]+/act$",
              {"^/api/mod/dm/[^/]+$"},
              [this] {
                vm->open(chat);
                auto s = vm->st(chat);
                ASSERT_TRUE(until([&] { return s->loaded && !s->msgs().isEmpty(); }));
                if (!msgId) msgId = s->msgs().first().id;
                // Brought up to date by a poll, as the conversation would be.
                auto t = async::spawn([this]() -> async::Task<void> {
                  auto p = vm->pollConv(chat);
                  co_await p;
                });
                ASSERT_TRUE(until([&] { return t.done(); }));
              },
              [this] { vm->react(msgId, QStringLiteral("fire")); },
              [this] { return chatHeld(); },
              [this](bool on) { return chatShows() == on; }};
    case Toggle::TrackLike:
    case Toggle::TrackDislike: {
      const bool like = t == Toggle::TrackLike;
      const char* act = like ? "like" : "dislike";
      return {"^/api/mod/music/act$",
              {"^/api/mod/music/artist$"},
              [this] { openTrack(); },
              [this, act] {
                // The player's own button acts on the track playing.
                if (mp->current() && mp->current()->id == trackId) mp->rate(QString::fromLatin1(act));
              },
              [this, like] { return rating() == (like ? 1 : -1); },
              [this, like](bool on) {
                const auto q = queued();
                return q && q->me == (on ? (like ? 1 : -1) : 0);
              },
              [this, act] { return trackActs(act); }};
    }
    case Toggle::StoryLike:
      return {"^/api/mod/st/[^/]+/act$",
              {"^/api/mod/st$"},
              [this] { openStory(); },
              [this] { h->tap(h->findId(ui::Key(QStringLiteral("like")))); },
              [this] { return storyLiked(); },
              [this](bool on) { return starColor() == (on ? core::P::orange() : QColor(Qt::white)); }};
    case Toggle::ProfilePin:
      return {"^/api/mod/ch/chTrips03/act$",
              {"^/api/mod/ch/chTrips03$"},
              [this] {
                show(channels::ChannelScreen{ownChannel, [] {}});
                ASSERT_TRUE(until([&] { return shows("Походы и путешествия"); }));
              },
              [this] {
                ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("dots")))));
                h->settle();
                const bool pinned = bool(h->find("Открепить от профиля"));
                ASSERT_TRUE(h->tap(pinned ? "Открепить от профиля" : "Закрепить в профиле"));
              },
              [this] { return st().chan(ownChannel)->pinnedBy.contains(me()); },
              [this](bool on) { return menuShows(on ? "Открепить от профиля" : "Закрепить в профиле"); }};
  }
  return {};
}

std::string nameOfCase(Toggle t, const char* what) { return std::string(nameOf(t)) + "_" + what; }

class SpoiltToggle : public ToggleSettle, public ::testing::WithParamInterface<std::tuple<Toggle, Spoil>> {};

TEST_P(SpoiltToggle, ActsOnceAndShowsWhatTheServiceHolds) {
  const auto [toggle, how] = GetParam();
  const Row r = row(toggle);
  r.open();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(r.on());
  ASSERT_TRUE(until([&] { return r.shows(false); }));

  spoil(r, how);
  r.tap();
  ASSERT_FALSE(HasFatalFailure());
  calm();
  if (how == Spoil::Refused) {
    ASSERT_TRUE(told());
    EXPECT_EQ(acts(r), 0) << "nothing was passed on";
    EXPECT_TRUE(until([&] { return r.shows(false); })) << "the app shows what the service holds";
    // The user tries again while the service is still out of reach, then
    // once more when it is back.
    r.tap();
    calm();
    EXPECT_EQ(acts(r), 0);
    svc->clearFaults();
    toasts.clear();
    ASSERT_TRUE(until([&] { return r.shows(false); }));
    r.tap();
    calm();
  }
  EXPECT_TRUE(r.on());
  EXPECT_EQ(acts(r), 1) << "acted once, although its answer was spoilt";
  EXPECT_TRUE(until([&] { return r.shows(true); }, 20000)) << "the app shows what the service holds";
  EXPECT_FALSE(toasts.contains(core::lostAnswerText())) << "settled by what the app read again";
  EXPECT_FALSE(heardWrong()) << toasts.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Toggles, SpoiltToggle,
                         ::testing::Combine(::testing::ValuesIn(kToggles),
                                            ::testing::Values(Spoil::Lost, Spoil::CutShort, Spoil::Gateway502,
                                                              Spoil::Refused)),
                         [](const ::testing::TestParamInfo<std::tuple<Toggle, Spoil>>& i) {
                           return nameOfCase(std::get<0>(i.param), nameOf(std::get<1>(i.param)));
                         });

class UnsettledToggle : public ToggleSettle, public ::testing::WithParamInterface<Toggle> {};

// Nothing settles the lost answer: the app still shows the toggle off and
// says it may have gone through. The user taps again, on the same thing:
// the same request, answered from the service's memory, which the app then
// shows. It is never undone by the second tap.
TEST_P(UnsettledToggle, TheSameTapAgainNeverUndoesTheFirst) {
  const Row r = row(GetParam());
  r.open();
  ASSERT_FALSE(HasFatalFailure());
  loseUnsettled(r);
  r.tap();
  ASSERT_TRUE(told());
  EXPECT_TRUE(toasts.contains(core::lostAnswerText())) << toasts.join(" | ").toStdString();
  ASSERT_TRUE(r.on()) << "the service acted";
  ASSERT_TRUE(r.shows(false)) << "nothing showed whether it did";

  toasts.clear();
  r.tap();
  calm();
  EXPECT_TRUE(r.on()) << "not flipped back by the second tap";
  EXPECT_EQ(acts(r), 1);
  EXPECT_TRUE(until([&] { return r.shows(true); }, 20000));
  EXPECT_FALSE(toasts.contains(core::lostAnswerText()));
}

// Nothing settles the lost answer, and later the app shows the toggle on
// (it loaded what the service holds). The user turns it off: another
// intent with an id of its own, which the service acts on. Sent with the
// first tap's id it would be answered from the memory of that one, and the
// toggle would stay on.
TEST_P(UnsettledToggle, TheOppositeChoiceIsActedOn) {
  const Row r = row(GetParam());
  r.open();
  ASSERT_FALSE(HasFatalFailure());
  loseUnsettled(r);
  r.tap();
  ASSERT_TRUE(told());
  ASSERT_TRUE(r.on());

  r.open();  // shown again, as the service holds it now
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(until([&] { return r.shows(true); }));
  toasts.clear();
  r.tap();
  calm();
  EXPECT_FALSE(r.on()) << "turned off, not answered from the first tap's memory";
  if (r.acts) EXPECT_EQ(r.acts(), 2) << "the first tap and the opposite one, each acted on once";
  EXPECT_TRUE(until([&] { return r.shows(false); }, 20000));
  EXPECT_FALSE(toasts.contains(core::lostAnswerText()));
}

INSTANTIATE_TEST_SUITE_P(Toggles, UnsettledToggle, ::testing::ValuesIn(kToggles),
                         [](const ::testing::TestParamInfo<Toggle>& i) { return std::string(nameOf(i.param)); });

}  // namespace
