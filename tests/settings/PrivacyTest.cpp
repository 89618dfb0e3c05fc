// The privacy screen against the stand-in: it loads, sends one choice at a
// time, shows what the service answers (also when answers come back out of
// order) and unblocks people.
#include "SettingsFixture.h"
#include "settings/PrivacyScreen.h"

namespace {

using namespace settingstest;
using settings::PrivacyScreen;

class Privacy : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    signedIn();
  }
  standin::SafetyWorld::Privacy stored() { return svc->state().safety.privacy.value(svc->state().mePub); }
  // The option of a group: the n-th row with this label from the top.
  bool tapOption(const QString& label, int nth) {
    const auto all = h->findAll(label);
    if (int(all.size()) <= nth) return false;
    return h->tap(all[nth]);
  }
  ui::Harness& open() {
    mount(PrivacyScreen{[this] { closed = true; }}, {390, 1400});
    settle();
    return *h;
  }
  bool closed = false;
};

TEST_F(Privacy, LoadsSendsEachChoiceAndShowsTheAnswer) {
  open();
  ASSERT_TRUE(shows("Кто видит, когда я был(а) в сети"));
  EXPECT_TRUE(shows("Пока никого"));
  h->png(shot("privacy"));

  // "Никто" of the first group; "Показывать" for stories (sent as text).
  ASSERT_TRUE(tapOption("Никто", 0));
  settle();
  ASSERT_TRUE(h->tap("Показывать"));
  settle();
  ASSERT_TRUE(tapOption("Только мои контакты", 0));
  settle();
  auto sent = posted("/api/mod/privacy");
  ASSERT_EQ(sent.size(), 3u);
  // Each change goes once, with a request id of its own.
  for (auto& b : sent) EXPECT_FALSE(b.take("rid").toString().isEmpty());
  EXPECT_EQ(sent[0], (QJsonObject{{"seen", "none"}}));
  EXPECT_EQ(sent[1], (QJsonObject{{"stories", "1"}}));
  EXPECT_EQ(sent[2], (QJsonObject{{"write", "contacts"}}));
  EXPECT_EQ(stored().seen, "none");
  EXPECT_EQ(stored().stories, "1");
  EXPECT_EQ(stored().write, "contacts");

  // The marked option sends nothing again.
  ASSERT_TRUE(tapOption("Никто", 0));
  ASSERT_TRUE(h->tap("Показывать"));
  settle();
  EXPECT_EQ(posted("/api/mod/privacy").size(), 3u);

  // A fresh screen shows what the service keeps.
  open();
  ASSERT_TRUE(h->tap("Скрыть"));
  settle();
  EXPECT_EQ(stored().stories, "0");
}

TEST_F(Privacy, AnAnswerThatComesBackLateNeverOverwritesANewerChoice) {
  open();
  // The first change's answer is slow; the second's comes back first.
  int n = 0;
  fake->delay = [&n](const core::HttpRequest& q) -> qint64 {
    if (q.url.path() != "/api/mod/privacy" || q.method != "POST") return 0;
    return ++n == 1 ? 500 : 20;
  };
  ASSERT_TRUE(tapOption("Мои контакты", 0));  // seen: contacts (slow)
  h->advance(5);
  ASSERT_TRUE(tapOption("Никто", 0));  // seen: none (fast)
  h->advance(100);
  EXPECT_EQ(stored().seen, "none") << "the service took both, in order";
  h->advance(600);  // the stale answer ("contacts") arrives last
  settle();
  // "Никто" is marked: tapping it sends nothing, tapping "Мои контакты" sends.
  fake->delay = nullptr;
  ASSERT_TRUE(tapOption("Никто", 0));
  settle();
  EXPECT_EQ(posted("/api/mod/privacy").size(), 2u) << "the newer choice is the one shown";
  ASSERT_TRUE(tapOption("Мои контакты", 0));
  settle();
  EXPECT_EQ(posted("/api/mod/privacy").size(), 3u);
}

TEST_F(Privacy, AFailedChangeShowsWhatTheServiceHoldsAndAFailedLoadSaysSo) {
  script["/api/mod/privacy"] = [](const core::HttpRequest& q) -> std::optional<core::HttpResponse> {
    if (q.method == "POST") return core::HttpResponse::answer(400, R"({"error":"Нельзя"})");
    return std::nullopt;
  };
  open();
  ASSERT_TRUE(tapOption("Никто", 0));
  settle();
  EXPECT_EQ(toast(), "Нельзя");
  ASSERT_TRUE(tapOption("Никто", 0));
  settle();
  EXPECT_EQ(posted("/api/mod/privacy").size(), 2u) << "still unmarked: it can be sent again";

  script["/api/mod/privacy"] = [](const core::HttpRequest&) -> std::optional<core::HttpResponse> {
    return core::HttpResponse::notSent();
  };
  open();
  EXPECT_FALSE(shows("Загрузка…"));
  EXPECT_TRUE(shows("Нет связи с сервером"));
  EXPECT_FALSE(h->find("Чёрный список")) << "no settings are shown that were never loaded";
  script.erase("/api/mod/privacy");
  ASSERT_TRUE(h->tap("Повторить"));
  settle();
  EXPECT_TRUE(shows("Чёрный список"));
}

TEST_F(Privacy, ReadsDocumentsLeniently) {
  const auto doc = [](const char* text) { return *core::parseRec(QByteArray(text)); };
  auto d = PrivacyScreen::parse(doc(R"({"seen":"","write":null,"blk":[{"pub":42,"name":""},{"pub":"a","name":7},3]})"));
  EXPECT_EQ(d.seen, "all");
  EXPECT_EQ(d.write, "all");
  EXPECT_EQ(d.pf, "all");
  EXPECT_EQ(d.stories, "0");
  // Someone whose key is no text could not be unblocked: left out.
  ASSERT_EQ(d.blk.size(), 1);
  EXPECT_EQ(d.blk[0].first, "a");
  EXPECT_EQ(d.blk[0].second, "7");
}

// A setting the screen cannot mark (another kind of value, a choice it does
// not offer) makes the document unreadable; a missing or empty one is the
// default, as long as the document tells at least one of them.
TEST(PrivacyRules, ADocumentIsReadableWhenEveryGivenSettingIsOffered) {
  struct Case {
    const char* doc;
    bool readable;
  } cases[] = {
      {R"({})", false},
      {R"({"seen":null,"write":null,"pf":null,"stories":null,"blk":null})", false},
      {R"({"seen":"all","blk":"нет"})", false},
      {R"({"seen":"all","blk":[]})", true},
      {R"({"seen":"","write":null,"pf":"none","stories":"1"})", true},
      {R"({"stories":true})", true},
      {R"({"seen":5})", false},
      {R"({"write":"none"})", false},
      {R"({"pf":["all"]})", false},
      {R"({"seen":{"v":"all"}})", false},
      {R"({"stories":"2"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    EXPECT_EQ(PrivacyScreen::readable(*core::parseRec(QByteArray(c.doc))), c.readable);
  }
}

TEST_F(Privacy, UnblockingReloadsTheList) {
  svc->state().person(svc->state().mePub)->blocked.insert(kVika);
  open();
  ASSERT_TRUE(shows("Виктория Зайцева"));
  ASSERT_TRUE(h->tap("Разблокировать"));
  settle(10);
  EXPECT_EQ(toast(), "Разблокирован");
  EXPECT_TRUE(shows("Пока никого"));
  EXPECT_FALSE(svc->state().person(svc->state().mePub)->blocked.contains(kVika));
}

}  // namespace
