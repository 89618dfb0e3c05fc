// The post, ad and giveaway cards over a scripted service: buying a paid
// post, reactions by chip and picker (the reloaded post's counts are what
// shows), joining and leaving a giveaway, the ad events, and which parts
// show for whom.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include "channels/AdCard.h"
#include "channels/PostCard.h"
#include "core/Fmt.h"
#include "core/Tabs.h"
#include "shell/ShellFixture.h"
#include "support/Rid.h"
#include "ui/Ui.h"

namespace channels {
namespace {

class PostCardTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    signedIn();
    fake->onRequest([this](const core::HttpRequest& r) {
      const QString path = r.url.path();
      QJsonObject out{{"ok", true}};
      if (answers.count(path)) out = answers[path];
      return core::HttpResponse{.status = 200, .body = QJsonDocument(out).toJson(QJsonDocument::Compact)};
    });
  }
  void TearDown() override {
    if (h) h->advance(3000);
    ShellTest::TearDown();
  }
  PostCard card() {
    return PostCard{.ch = ch, .p = p, .showHead = head, .rec = rec, .onOpen = [this] { ++opens; },
                    .onChanged = [this] { ++changes; }, .canManage = manage, .onEdit = edit, .onDelete = del, .ad = ad};
  }
  void show() {
    mount(ui::View(card()).frame({.maxWidth = ui::inf, .maxHeight = ui::inf, .alignment = ui::align::top}).padding(10));
    h->settle();
  }
  void reshow() {
    h->setRoot(ui::View(card()).frame({.maxWidth = ui::inf, .maxHeight = ui::inf, .alignment = ui::align::top}).padding(10));
    h->settle();
  }
  std::vector<std::pair<QString, QJsonObject>> posts() {
    std::vector<std::pair<QString, QJsonObject>> out;
    for (const auto& r : fake->requests())
      if (r.method == "POST") out.emplace_back(r.url.path(), QJsonDocument::fromJson(r.body).object());
    return out;
  }
  bool asked(const QString& path) {
    for (const auto& r : fake->requests())
      if (r.url.path() == path) return true;
    return false;
  }
  ui::Found id(const QString& key) { return h->findId(ui::Key(key)); }
  QString toast() { return vm->toast.get().value_or(QString()); }
  void shot(const QString& name) {
    QDir().mkpath(KELVO_TEST_OUT);
    h->png(QStringLiteral(KELVO_TEST_OUT "/") + name);
  }

  QJsonObject ch{{"id", "c1"}, {"name", "Новости Kelvo"}, {"ava", "1"}, {"ver", true}, {"sub", true}};
  QJsonObject p{{"id", 5}, {"text", "Пост"}, {"ts", 1'760'000'000}, {"vw", 1260}};
  bool head = false, rec = false, manage = false;
  std::function<void()> edit, del;
  std::optional<core::Rec> ad;
  std::map<QString, QJsonObject> answers;
  int opens = 0, changes = 0;
};

TEST_F(PostCardTest, APaidPostUnlocksOnceAndReloadsOrStaysLockedWithTheServersText) {
  p.insert("lock", QJsonObject{{"n", 3}, {"price", 25}});
  p.insert("text", "Что скрывают новогодние подарки?");
  p.insert("cn", 4);
  show();
  EXPECT_TRUE(h->find("Платный пост · вложений: 3"));
  EXPECT_FALSE(h->find("4 комментария"));  // no comments row under the lock
  EXPECT_TRUE(id("rx+"));                  // reactions and actions stay
  EXPECT_TRUE(id("share"));
  shot("post-card-locked.png");

  // Refused: the server's text, the button usable again, nothing reloaded.
  answers["/api/mod/ch/c1/act"] = {{"error", "Не хватает ЦЮ на балансе"}};
  ASSERT_TRUE(h->tap("Открыть за 25 ЦЮ"));
  h->settle();
  EXPECT_EQ(toast(), "Не хватает ЦЮ на балансе");
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(asked("/api/mod/me"));

  // Bought: one request however often it is pressed while it runs.
  answers.erase("/api/mod/ch/c1/act");
  fake->clear();
  fake->setDelayMs(500);
  ASSERT_TRUE(h->tap("Открыть за 25 ЦЮ"));
  h->advance(10);
  EXPECT_FALSE(h->find("Открыть за 25 ЦЮ").enabled);
  h->tap("Открыть за 25 ЦЮ");
  h->advance(600);
  ASSERT_EQ(posts().size(), 1u);
  EXPECT_EQ(posts()[0].first, "/api/mod/ch/c1/act");
  EXPECT_EQ(testsupport::withoutRid(posts()[0].second), (QJsonObject{{"act", "unlock"}, {"id", 5}}));
  EXPECT_EQ(toast(), "Пост открыт");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(asked("/api/mod/me"));
  EXPECT_TRUE(h->find("Открыть за 25 ЦЮ").enabled);
}

TEST_F(PostCardTest, ReactionsGoToTheServerAndTheReloadedCountsAreWhatShows) {
  p.insert("rx", QJsonObject{{"🔥", QJsonObject{{"n", 3}}},
                             {"ok", QJsonObject{{"n", 3}, {"me", true}}},
                             {"😂", QJsonObject{{"n", 1500}}}});
  show();
  const auto fire = id("rx:🔥"), ok = id("rx:ok"), laugh = id("rx:😂");
  ASSERT_TRUE(fire && ok && laugh);
  EXPECT_LT(laugh.frame.left(), ok.frame.left());  // most given first, equal counts by key
  EXPECT_LT(ok.frame.left(), fire.frame.left());
  EXPECT_TRUE(h->find("1.5K"));
  EXPECT_TRUE(h->find("👍"));  // the named reaction shows its glyph
  shot("post-card-reactions.png");

  // A chip sends its key; the card does not count by itself.
  ASSERT_TRUE(h->tap(fire));
  h->settle();
  ASSERT_EQ(posts().size(), 1u);
  EXPECT_EQ(testsupport::withoutRid(posts()[0].second), (QJsonObject{{"act", "react"}, {"id", 5}, {"r", "🔥"}}));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(h->find("1.5K"));
  EXPECT_FALSE(h->find("4"));

  // The picker closes at once, before the answer, and sends the emoji.
  fake->clear();
  fake->setDelayMs(400);
  ASSERT_TRUE(h->tap(id("rx+")));
  h->advance(400);
  ASSERT_TRUE(id("pick:🤯"));
  shot("post-card-picker.png");
  ASSERT_TRUE(h->tap(id("pick:🤯")));
  h->advance(10);
  EXPECT_FALSE(id("pick:🤯"));
  EXPECT_EQ(changes, 1);
  h->advance(500);
  ASSERT_EQ(posts().size(), 1u);
  EXPECT_EQ(posts()[0].second.value("r").toString(), "🤯");
  EXPECT_EQ(changes, 2);

  // What the server says after the reload wins over anything counted here.
  p.insert("rx", QJsonObject{{"🤯", QJsonObject{{"n", 1}, {"me", true}}}, {"🔥", QJsonObject{{"n", 40}}}});
  reshow();
  EXPECT_TRUE(id("rx:🤯"));
  EXPECT_FALSE(id("rx:😂"));
  EXPECT_TRUE(h->find("40"));

  // A refused reaction: a toast, the chips as they were, no reload.
  fake->setDelayMs(0);
  answers["/api/mod/ch/c1/act"] = {{"error", "Реакции в канале выключены"}};
  ASSERT_TRUE(h->tap(id("rx:🔥")));
  h->settle();
  EXPECT_EQ(toast(), "Реакции в канале выключены");
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(h->find("40"));
}

TEST_F(PostCardTest, JoiningAndLeavingAGiveawayShowsTheAnswerUntilTheOwnerHandsInANewerPost) {
  const QJsonObject live{{"prize", "Годовая подписка"}, {"sub", true}, {"parts", 10}, {"joined", false}};
  p.insert("gw", live);
  show();
  EXPECT_TRUE(h->find("Розыгрыш · для подписчиков"));
  EXPECT_TRUE(h->find("Участников: 10"));
  shot("post-card-giveaway.png");

  answers["/api/mod/ch/c1/gw"] = {{"gw", QJsonObject{{"prize", "Годовая подписка"}, {"parts", 11}, {"joined", true}}}};
  fake->setDelayMs(300);
  ASSERT_TRUE(h->tap("Участвовать"));
  h->advance(10);
  EXPECT_FALSE(h->find("Участвовать").enabled);
  h->tap("Участвовать");
  h->advance(400);
  ASSERT_EQ(posts().size(), 1u);
  EXPECT_EQ(posts()[0].first, "/api/mod/ch/c1/gw");
  EXPECT_EQ(testsupport::withoutRid(posts()[0].second), (QJsonObject{{"id", 5}, {"act", "join"}}));
  EXPECT_EQ(toast(), "Ты участвуешь в розыгрыше");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(h->find("Выйти из розыгрыша"));
  EXPECT_TRUE(h->find("Участников: 11"));

  // The reloaded post is what shows from now on, even when it says otherwise.
  p.insert("gw", QJsonObject{{"prize", "Годовая подписка"}, {"parts", 12}, {"joined", false}});
  reshow();
  EXPECT_TRUE(h->find("Участвовать"));
  EXPECT_TRUE(h->find("Участников: 12"));

  // A failed leave keeps what showed and reloads nothing.
  p.insert("gw", QJsonObject{{"prize", "Годовая подписка"}, {"parts", 12}, {"joined", true}});
  reshow();
  fake->setDelayMs(0);
  answers["/api/mod/ch/c1/gw"] = {{"error", "Розыгрыш уже завершён"}};
  ASSERT_TRUE(h->tap("Выйти из розыгрыша"));
  h->settle();
  EXPECT_EQ(toast(), "Розыгрыш уже завершён");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(h->find("Выйти из розыгрыша").enabled);

  // Leaving names the other act.
  answers["/api/mod/ch/c1/gw"] = {{"ok", true}};  // no record: the card keeps what it showed
  fake->clear();
  ASSERT_TRUE(h->tap("Выйти из розыгрыша"));
  h->settle();
  EXPECT_EQ(posts().back().second.value("act").toString(), "leave");
  EXPECT_EQ(toast(), "Ты вышел из розыгрыша");
  EXPECT_TRUE(h->find("Выйти из розыгрыша"));
}

TEST_F(PostCardTest, FinishedAndOrganisedGiveawaysOfferNoButton) {
  struct Case {
    QJsonObject gw;
    QString line;
  };
  const std::vector<Case> cases = {
      {{{"done", true}, {"parts", 3}, {"win", QJsonArray{QJsonObject{{"name", "Анна"}}, QJsonObject{{"name", 7}}}}},
       "Победители: Анна, 7"},
      {{{"done", true}, {"parts", 0}}, "Победителей нет"},
      {{{"org", true}, {"parts", 2}, {"prize", ""}}, "Приз"},
  };
  for (const auto& c : cases) {
    p.insert("gw", c.gw);
    show();
    EXPECT_TRUE(h->find(c.line)) << c.line.toStdString();
    EXPECT_FALSE(h->find("Участвовать"));
    EXPECT_FALSE(h->find("Выйти из розыгрыша"));
  }
  shot("post-card-giveaway-org.png");
}

TEST_F(PostCardTest, APromotedPostReportsItsSubscriptionOnlyOnceItWentThrough) {
  head = true;
  ch.insert("sub", false);
  ad = core::Rec(QJsonObject{{"id", 42}, {"head", "Рецепты на каждый день"}});
  show();
  EXPECT_TRUE(h->find("Реклама"));
  EXPECT_TRUE(h->find("Рецепты на каждый день"));
  EXPECT_FALSE(id("share"));
  shot("post-card-promoted.png");

  // A refused subscription is not reported to the campaign.
  answers["/api/mod/ch/c1/act"] = {{"error", "Канал закрыт"}};
  ASSERT_TRUE(h->tap("Подписаться"));
  h->settle();
  EXPECT_EQ(toast(), "Канал закрыт");
  EXPECT_FALSE(asked("/api/mod/ads/hit"));
  EXPECT_EQ(changes, 0);

  answers.erase("/api/mod/ch/c1/act");
  fake->clear();
  ASSERT_TRUE(h->tap("Подписаться"));
  h->settle();
  const auto sent = posts();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, "/api/mod/ch/c1/act");
  EXPECT_EQ(sent[0].second.value("act"), "sub");
  EXPECT_FALSE(sent[0].second.value("rid").toString().isEmpty());  // sent once, with its request id
  EXPECT_EQ(sent[1].first, "/api/mod/ads/hit");
  EXPECT_EQ(sent[1].second, (QJsonObject{{"id", "42"}, {"k", "sub"}}));
  EXPECT_EQ(toast(), "Вы подписались");
  EXPECT_EQ(changes, 1);

  // The head opens the channel; the card itself reports nothing for it.
  fake->clear();
  ASSERT_TRUE(h->tap(id("head")));
  h->settle();
  EXPECT_EQ(opens, 1);
  EXPECT_TRUE(posts().empty());
}

TEST_F(PostCardTest, TheAdCardSubscribesReportsAfterwardsAndOpens) {
  ch.insert("sub", false);
  ch.insert("subs", 12500);
  QJsonObject adRec{{"id", "ad7"}, {"head", "Космос каждый день: снимки телескопов, запуски и новости науки"}, {"text", ""}};
  mount(ui::View(AdCard{ch, adRec, [this] { ++opens; }, [this] { ++changes; }})
            .frame({.maxWidth = ui::inf, .maxHeight = ui::inf, .alignment = ui::align::top})
            .padding(10));
  h->settle();
  EXPECT_TRUE(h->find("12 500 подписчиков"));
  EXPECT_EQ(named("Text").size(), 6u);  // label, name, count, headline, two buttons: no empty body line
  shot("ad-card.png");
  ASSERT_TRUE(h->tap("Подписаться"));
  h->settle();
  auto sent = posts();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].second, (QJsonObject{{"id", "ad7"}, {"k", "sub"}}));
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(h->tap("Открыть"));
  EXPECT_EQ(opens, 1);

  // Without a campaign id the subscription still goes, unreported; a
  // subscribed channel offers only "Открыть".
  fake->clear();
  adRec.remove("id");
  h->setRoot(AdCard{ch, adRec, [] {}, [this] { ++changes; }});
  h->settle();
  ASSERT_TRUE(h->tap("Подписаться"));
  h->settle();
  ASSERT_EQ(posts().size(), 1u);
  EXPECT_EQ(changes, 2);
  ch.insert("sub", true);
  h->setRoot(AdCard{ch, adRec, [] {}, [] {}});
  h->settle();
  EXPECT_FALSE(h->find("Подписаться"));
  EXPECT_TRUE(h->find("Открыть"));
}

TEST_F(PostCardTest, WhatEachRoleSeesInTheActionRowAndTheHeaders) {
  ch.insert("pay", true);
  p.insert("fwd", QJsonObject{{"cid", "chSpace07"}, {"name", "Космос сегодня"}, {"ver", true}});
  p.insert("sold", 0);
  p.insert("price", 1500);
  p.insert("inc", 1400);
  p.insert("cn", 3);
  p.insert("ed", 1'760'000'600);
  show();
  EXPECT_TRUE(h->find("Поддержать"));
  EXPECT_TRUE(h->find("Платный пост · 1 500 ЦЮ · открыли 0 · +1 400 ЦЮ"));
  EXPECT_TRUE(h->find("3 комментария"));
  EXPECT_TRUE(h->find("изменено " + core::Fmt::hm(1'760'000'600)));
  EXPECT_TRUE(h->find("1.3K"));
  EXPECT_FALSE(id("trash"));
  shot("post-card-reader.png");
  ASSERT_TRUE(h->tap(id("fwd")));
  EXPECT_EQ(vm->tab.get(), core::tabs::channels);
  EXPECT_EQ(vm->openChannel.get(), QString("chSpace07"));

  // The team: no tip; with only a delete callback only the trash shows.
  ch.insert("can", true);
  manage = true;
  del = [] {};
  reshow();
  EXPECT_FALSE(h->find("Поддержать"));
  EXPECT_TRUE(id("trash"));
  EXPECT_FALSE(id("edit"));
  ch.insert("cm_off", true);
  reshow();
  EXPECT_FALSE(h->find("3 комментария"));
}

// Parts the server sends in the wrong shape draw as absent, and the rest of
// the card still shows.
TEST_F(PostCardTest, PartsOfTheWrongShapeAreLeftOutAndTheRestShows) {
  const std::vector<std::pair<const char*, QJsonObject>> cases = {
      {"fwd", {{"fwd", "chSpace07"}}},
      {"lock", {{"lock", QJsonArray{3, 25}}}},
      {"gw", {{"gw", true}}},
      {"rx", {{"rx", QJsonArray{"🔥"}}}},
      {"cav", {{"cn", 2}, {"cav", QJsonObject{{"pub", "k1"}}}}},
      {"atts", {{"atts", "a1"}}},
      {"numbers", {{"id", 1e300}, {"ts", "soon"}, {"vw", -1e300}, {"ed", 1e300}}},
  };
  head = true;
  for (const auto& [what, odd] : cases) {
    SCOPED_TRACE(what);
    QJsonObject post = p;
    for (auto it = odd.begin(); it != odd.end(); ++it) post.insert(it.key(), it.value());
    std::swap(p, post);
    if (h) reshow(); else show();
    std::swap(p, post);
    EXPECT_TRUE(h->find("Пост"));
    EXPECT_FALSE(id("fwd"));
    EXPECT_FALSE(h->find("Розыгрыш"));
    EXPECT_FALSE(h->find("Платный пост"));
    EXPECT_TRUE(id("rx+"));
    EXPECT_TRUE(id("comments"));
  }
}

TEST_F(PostCardTest, SheetsOpenFullScreenAndCloseIntoAReload) {
  ch.insert("pay", true);
  p.insert("atts", QJsonArray{QJsonObject{{"id", "p1"}, {"t", "photo"}, {"w", 800}, {"h", 600}},
                              QJsonObject{{"id", "v1"}, {"t", "video"}, {"w", 640}, {"h", 360}, {"pr", 1}}});
  show();
  EXPECT_TRUE(h->find("Видео обрабатывается…"));
  ASSERT_TRUE(h->tap("Видео обрабатывается…"));  // still processing: nothing opens
  h->settle();
  EXPECT_TRUE(named("ImageViewer").empty());
  EXPECT_TRUE(named("VideoViewer").empty());

  ASSERT_TRUE(h->tap(id("att:p1")));
  h->advance(400);
  ASSERT_FALSE(named("ImageViewer").empty());
  h->dismiss();
  h->advance(400);
  EXPECT_TRUE(named("ImageViewer").empty());

  ASSERT_TRUE(h->tap("Комментировать"));
  h->advance(400);
  ASSERT_TRUE(h->find("Комментарии"));
  h->dismiss();
  h->advance(400);
  EXPECT_FALSE(h->find("Комментарии"));
  EXPECT_EQ(changes, 1);

  ASSERT_TRUE(h->tap("Поддержать"));
  h->advance(400);
  EXPECT_FALSE(named("PaySheet").empty());
  h->dismiss();
  h->advance(400);
  ASSERT_TRUE(h->tap(id("share")));
  h->advance(400);
  EXPECT_FALSE(named("RepostSheet").empty());
}

}  // namespace
}  // namespace channels

namespace channels {
namespace {

// Texts of every length stay inside the card: a long unbroken word wraps,
// emoji-only text and the longest post (4000 characters) lay out.
TEST_F(PostCardTest, TextsOfEveryLengthStayInsideTheCard) {
  head = true;
  const std::vector<QString> texts = {"", "a", "Привет", QString(300, u'Ж'), "🎄🎁🎉", QString(4000, u'ы')};
  for (const auto& t : texts) {
    p.insert("text", t);
    ch.insert("name", t.isEmpty() ? "К" : t.left(120));
    p.insert("gw", QJsonObject{{"prize", t.left(200)}, {"parts", 1}});
    show();
    for (const auto& f : h->findAll([](const ui::Node& n) { return n.name() == "Text"; }))
      EXPECT_LE(f.frame.right(), 390.5) << f.text.left(20).toStdString();
    if (t.size() == 300) shot("post-card-sweep-long-word.png");
  }
}

}  // namespace
}  // namespace channels
