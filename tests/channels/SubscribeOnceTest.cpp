// Subscribing to a channel and unsubscribing, against the stand-in over real
// loopback HTTP, with the answer spoilt on its way back after the service
// acted. The choice is made once whatever came back: the app reloads the
// channel and shows what the service holds before it offers another try, a
// retry of the same choice is the same request, and the other choice made
// meanwhile is a request of its own, never answered from the first one's
// memory. A subscription from an ad is reported once. The owner's pin, which
// the service flips on each request, flips once the same way.
#include "channels/AdCard.h"
#include "channels/CardActs.h"
#include "channels/ChannelScreen.h"
#include "core/Intent.h"
#include "standin/ChRun.h"
#include "standin/Troubles.h"
#include "ui/Ui.h"

namespace channels {
namespace {

// Where the choice is made: the ad card's capsule and the channel header's
// (subscribe, to a channel the user does not read), the channel's bottom
// bar (unsubscribe, from one the user reads).
enum class Way { Card, Header, Bar };
enum class Spoil { Lost, CutShort, Gateway502 };
const char* nameOf(Way w) {
  switch (w) {
    case Way::Card: return "Card";
    case Way::Header: return "Header";
    case Way::Bar: return "Bar";
  }
  return "?";
}
const char* nameOf(Spoil s) {
  switch (s) {
    case Spoil::Lost: return "Lost";
    case Spoil::CutShort: return "CutShort";
    case Spoil::Gateway502: return "Gateway502";
  }
  return "?";
}

const QString kSubscribed = QStringLiteral("Вы подписались");
const QString kSpace = QStringLiteral("chSpace07");  // not read by the demo account
const QString kNews = QStringLiteral("chNews01");    // read by it

class SubscribeOnce : public standin::testing::LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    // Every text shown, also one shown again over the same text.
    heardSub = vm->toast.onChange.connect([this] {
      if (vm->toast() && !vm->toast()->isEmpty()) heard << *vm->toast();
    });
    show(ui::View(ui::Rectangle()));  // choices made without a screen of their own
  }
  QString me() { return svc->state().mePub; }
  bool reads(const QString& cid) { return svc->state().chan(cid)->readers.contains(me()); }
  static QString act(const QString& cid) { return QStringLiteral("/api/mod/ch/") + cid + QStringLiteral("/act"); }
  // The request id kept for a choice that has not been seen through.
  QString kept(const QString& cid, bool on) {
    return vm->intents.kept(act(cid), {{"act", on ? "sub" : "unsub"}});
  }
  // The answers to the POSTs of the channel's actions are spoilt once, after the service acted.
  void spoilNextAct(const QString& cid, Spoil s) {
    standin::Fault f{.path = "^" + act(cid) + "$", .method = "POST", .times = 1};
    if (s == Spoil::Lost) f.lose = true;
    if (s == Spoil::CutShort) f.truncate = true;
    if (s == Spoil::Gateway502) f.status = 502, f.html = true, f.serve = true;
    svc->addFault(f);
  }
  // The channel cannot be reloaded once.
  void failNextReload(const QString& cid) {
    svc->addFault({.path = "^/api/mod/ch/" + cid + "$", .method = "GET", .status = 500, .times = 1});
  }
  // The channel's full loads (from revision 0): the screen's first, and each reload after a spoilt answer.
  int fullLoads(const QString& cid) {
    int n = 0;
    for (const auto& l : svc->logged("^/api/mod/ch/" + cid + "$")) n += l.method == u"GET" && l.path.endsWith("?rev=0");
    return n;
  }
  int adHits() { return int(svc->logged("^/api/mod/ads/hit$").size()); }
  // The ad card of the feed's first ad (a channel the user does not read).
  void showAd() {
    const auto ads = standin::adFeedItems(svc->state(), me());
    ASSERT_FALSE(ads.empty());
    const QJsonObject item = ads[0];
    ASSERT_EQ(item.value("ch").toObject().value("id").toString(), kSpace);
    show(ui::View(AdCard{item.value("ch").toObject(), item.value("ad").toObject(), [] {}, [this] { ++changed; }})
             .frame({.maxWidth = ui::inf, .maxHeight = ui::inf, .alignment = ui::align::top})
             .padding(10));
    h->settle();
  }
  void screen(const QString& cid, const QString& shown) {
    show(ChannelScreen{cid, [] {}});
    ASSERT_TRUE(until([&] { return shows(shown); }));
  }
  // A choice made from the view model, outside any screen; `done` counts what went through.
  void choose(const QString& cid, bool on) {
    setSubscription(*vm, cid, on, {.done = [this](const std::optional<core::Rec>&) { ++through; }});
  }
  // Until the user was told something, and what they were told then started has ended.
  bool told() {
    const bool any = until([&] { return !heard.isEmpty(); }, 20000);
    quiet();
    return any;
  }

  QStringList heard;
  async::Subscription heardSub;
  int changed = 0, through = 0;
};

class SpoiltAnswer : public SubscribeOnce, public ::testing::WithParamInterface<std::tuple<Way, Spoil>> {};

TEST_P(SpoiltAnswer, TheReloadedChannelShowsTheChoiceWentThrough) {
  const auto [way, spoil] = GetParam();
  const QString cid = way == Way::Bar ? kNews : kSpace;
  if (way == Way::Card) showAd();
  if (way == Way::Header) screen(cid, "Космос сегодня");
  if (way == Way::Bar) screen(cid, "Новости Kelvo");
  ASSERT_FALSE(HasFatalFailure());
  const bool on = way != Way::Bar;
  ASSERT_NE(reads(cid), on);
  const int reloadsBefore = fullLoads(cid);

  spoilNextAct(cid, spoil);
  ASSERT_TRUE(h->tap(h->findAll(on ? "Подписаться" : "Отписаться").at(0)));
  if (on) {
    ASSERT_TRUE(told());
    EXPECT_EQ(heard, QStringList{kSubscribed}) << "settled by the reload, never the lost-answer text";
  } else {
    ASSERT_TRUE(until([&] { return h->findAll("Подписаться").size() == 2; }, 20000));  // capsule and bar
    quiet();
    EXPECT_TRUE(heard.isEmpty()) << heard.join(" | ").toStdString();
  }
  EXPECT_EQ(reads(cid), on);
  EXPECT_GT(fullLoads(cid), reloadsBefore) << "the channel was reloaded";
  EXPECT_TRUE(kept(cid, on).isEmpty()) << "the choice is seen through: the next one is new";
  switch (way) {
    case Way::Card:
      EXPECT_EQ(adHits(), 1);
      EXPECT_GE(changed, 1) << "the card's owner reloads";
      break;
    case Way::Header:
      EXPECT_TRUE(until([&] { return !h->find("Подписаться") && h->find("Отписаться"); }));
      break;
    case Way::Bar: break;
  }
}

INSTANTIATE_TEST_SUITE_P(Channels, SpoiltAnswer,
                         ::testing::Combine(::testing::Values(Way::Card, Way::Header, Way::Bar),
                                            ::testing::Values(Spoil::Lost, Spoil::CutShort, Spoil::Gateway502)),
                         [](const ::testing::TestParamInfo<std::tuple<Way, Spoil>>& i) {
                           return std::string(nameOf(std::get<0>(i.param))) + "_" + nameOf(std::get<1>(i.param));
                         });

// The answer is lost and the reload fails too: nothing shows whether it went
// through, so the user hears it may have, and taps again. The second tap is
// the same request, answered from the service's memory: one subscription,
// one report of it.
TEST_F(SubscribeOnce, ASecondTapAfterAnUnsettledAnswerIsTheSameSubscription) {
  showAd();
  ASSERT_FALSE(HasFatalFailure());
  spoilNextAct(kSpace, Spoil::Lost);
  failNextReload(kSpace);
  ASSERT_TRUE(h->tap("Подписаться"));
  ASSERT_TRUE(told());
  EXPECT_EQ(heard, QStringList{core::lostAnswerText()});
  EXPECT_TRUE(reads(kSpace)) << "the service acted";
  EXPECT_EQ(adHits(), 0) << "not reported before it is known";
  const QString first = kept(kSpace, true);
  EXPECT_FALSE(first.isEmpty()) << "its id is kept for the retry";

  heard.clear();
  ASSERT_TRUE(h->tap("Подписаться"));
  ASSERT_TRUE(told());
  EXPECT_EQ(heard, QStringList{kSubscribed});
  EXPECT_TRUE(reads(kSpace));
  EXPECT_EQ(adHits(), 1);
  EXPECT_TRUE(kept(kSpace, true).isEmpty());
  int posts = 0;
  for (const auto& l : svc->logged("^" + act(kSpace) + "$")) posts += l.method == u"POST";
  EXPECT_GE(posts, 2);
}

// The same for unsubscribing, made outside a screen.
TEST_F(SubscribeOnce, AnUnsubscribeRetriedAfterAnUnsettledAnswerIsTheSameRequest) {
  ASSERT_TRUE(reads(kNews));
  spoilNextAct(kNews, Spoil::Gateway502);
  failNextReload(kNews);
  choose(kNews, false);
  ASSERT_TRUE(told());
  EXPECT_EQ(heard, QStringList{core::lostAnswerText()});
  EXPECT_EQ(through, 0);
  EXPECT_FALSE(reads(kNews));
  EXPECT_FALSE(kept(kNews, false).isEmpty());
  choose(kNews, false);
  ASSERT_TRUE(until([&] { return through == 1; }));
  EXPECT_FALSE(reads(kNews));
  EXPECT_TRUE(kept(kNews, false).isEmpty());
}

// A subscription whose answer was lost and could not be settled, then an
// unsubscribe, then a subscription again: the last is a request of its own.
// Sent under the first one's id it would be answered from the service's
// memory of that one, and the user would stay unsubscribed.
TEST_F(SubscribeOnce, TheOtherChoiceAfterAnUnsettledAnswerIsNotTheFirstOneReplayed) {
  ASSERT_FALSE(reads(kSpace));
  spoilNextAct(kSpace, Spoil::Lost);
  failNextReload(kSpace);
  choose(kSpace, true);
  ASSERT_TRUE(told());
  EXPECT_EQ(heard, QStringList{core::lostAnswerText()});
  ASSERT_TRUE(reads(kSpace));
  EXPECT_FALSE(kept(kSpace, true).isEmpty());

  choose(kSpace, false);
  ASSERT_TRUE(until([&] { return through == 1; }));
  EXPECT_FALSE(reads(kSpace));
  EXPECT_TRUE(kept(kSpace, true).isEmpty()) << "the other choice forgot the first one's id";

  choose(kSpace, true);
  ASSERT_TRUE(until([&] { return through == 2; }));
  EXPECT_TRUE(reads(kSpace)) << "subscribed again, not answered from the first request's memory";
}

// The owner pins the channel to the profile: the service flips the pin on
// each request. A spoilt answer is settled by the reloaded channel's mark;
// one that could not be settled is tried again under the same id and
// answered from the service's memory. Either way the pin flips once, and
// the next choice (unpinning) acts.
class SpoiltPin : public SubscribeOnce, public ::testing::WithParamInterface<std::tuple<Spoil, bool>> {};

TEST_P(SpoiltPin, ThePinFlipsOnce) {
  const auto [spoil, reloadFails] = GetParam();
  const QString cid = QStringLiteral("chTrips03");  // the demo account's own
  auto pinned = [&] { return svc->state().chan(cid)->pinnedBy.contains(me()); };
  auto choose = [&](const QString& item) {
    ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("dots")))));
    h->settle();
    ASSERT_TRUE(h->tap(item));
  };
  screen(cid, "Походы и путешествия");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(pinned());
  spoilNextAct(cid, spoil);
  if (reloadFails) failNextReload(cid);
  choose("Закрепить в профиле");
  ASSERT_TRUE(told());
  EXPECT_TRUE(pinned()) << "the service acted";
  if (reloadFails) {
    EXPECT_EQ(heard, QStringList{core::lostAnswerText()});
    heard.clear();
    choose("Закрепить в профиле");  // the screen still shows it unpinned
    ASSERT_TRUE(told());
  }
  EXPECT_EQ(heard.value(0), QStringLiteral("Канал закреплён в профиле"));
  EXPECT_TRUE(pinned()) << "flipped back by a second request";

  heard.clear();
  choose("Открепить от профиля");
  ASSERT_TRUE(told());
  EXPECT_EQ(heard.value(0), QStringLiteral("Канал откреплён"));
  EXPECT_FALSE(pinned());
}

INSTANTIATE_TEST_SUITE_P(Channels, SpoiltPin,
                         ::testing::Combine(::testing::Values(Spoil::Lost, Spoil::CutShort, Spoil::Gateway502),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Spoil, bool>>& i) {
                           return std::string(nameOf(std::get<0>(i.param))) +
                                  (std::get<1>(i.param) ? "_ReloadFails" : "_Reloaded");
                         });

}  // namespace
}  // namespace channels
