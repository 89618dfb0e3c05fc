// The channels tab over a scripted service: the feed and its pages (the
// offset counts only items that are not promoted), items that are not
// drawn, "Мои каналы" with its rows and its loading text, the search with
// its pause, its empty first request and the late answer that must not win
// over what was typed, and reloads that return the feed to its first page.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <map>

#include "channels/AdCard.h"
#include "channels/ChannelScreen.h"
#include "channels/ChannelsScreen.h"
#include "channels/PostCard.h"
#include "core/Tabs.h"
#include "shell/ShellFixture.h"

namespace channels {
namespace {

// Answers by a handler, each after a delay chosen per request.
class SlowTransport final : public core::Transport {
 public:
  std::function<core::HttpResponse(const core::HttpRequest&)> handler;
  std::function<qint64(const core::HttpRequest&)> delay = [](const core::HttpRequest&) { return 0; };
  std::vector<core::HttpRequest> requests;
  async::Task<core::HttpResponse> send(core::HttpRequest req) override {
    requests.push_back(req);
    core::HttpResponse res = handler(req);
    const qint64 ms = delay(req);
    if (ms > 0) {
      bool ok = co_await async::sleep(ms);
      if (!ok) co_return core::HttpResponse::lost("aborted");
    } else {
      co_await async::yield();
    }
    co_return res;
  }
};

QJsonObject postItem(const QString& text, bool rec = false) {
  QJsonObject o{{"ch", QJsonObject{{"id", "c1"}, {"name", "Канал"}, {"handle", "kanal"}}},
                {"p", QJsonObject{{"id", 1}, {"text", text}, {"ts", 1}}}};
  if (rec) o.insert("rec", true);
  return o;
}

QJsonObject row(const QString& id, const QString& name, QJsonObject extra = {}) {
  QJsonObject o{{"id", id}, {"name", name}, {"handle", id + "_h"}, {"subs", 12}, {"last", "Последний пост"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

class ChannelsTabTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    net->handler = [this](const core::HttpRequest& r) { return answer(r); };
    ShellTest::net.configure({"http://127.0.0.1:9"}, net);
    signedIn();
    QDir().mkpath(KELVO_TEST_OUT);
  }
  void TearDown() override {
    if (h) h->advance(3000);
    ShellTest::TearDown();
  }
  core::HttpResponse answer(const core::HttpRequest& r) {
    const QString path = r.url.path();
    const QUrlQuery q(r.url);
    QJsonObject out;
    if (path == u"/api/mod/ch") {
      if (mineFails) return core::HttpResponse::answer(200, R"({"error":"Сервер устал"})");
      out = {{"items", mine}};
    } else if (path == u"/api/mod/ch/feed") {
      if (feedFails) return core::HttpResponse::answer(500, "{}");
      const int off = q.queryItemValue("off").toInt();
      auto it = pages.find(off);
      out = it == pages.end() ? QJsonObject{{"items", QJsonArray()}} : it->second;
    } else if (path == u"/api/mod/ch/search") {
      if (searchFails) return *searchFails;
      const QString text = q.queryItemValue("q", QUrl::FullyDecoded);
      out = {{"items", found.count(text) ? found[text] : QJsonArray()}};
    }
    return core::HttpResponse::answer(200, QJsonDocument(out).toJson(QJsonDocument::Compact));
  }
  void open() {
    mount(ChannelsScreen{});
    h->settle();
    h->advance(50);
  }
  std::vector<QString> asked(const QString& path) {
    std::vector<QString> out;
    for (const auto& r : net->requests)
      if (r.url.path() == path) out.push_back(r.url.query(QUrl::FullyEncoded));
    return out;
  }
  // The header's round buttons: search, then create.
  std::vector<ui::Found> roundBtns() {
    return h->findAll([](const ui::Node& n) { return n.name().endsWith(QLatin1String("RoundBtn")); });
  }
  ui::Found field() {
    auto all = named("TextField");
    return all.empty() ? ui::Found{} : all.front();
  }

  std::shared_ptr<SlowTransport> net = std::make_shared<SlowTransport>();
  QJsonArray mine;
  bool mineFails = false;
  bool feedFails = false;
  std::optional<core::HttpResponse> searchFails;
  std::map<int, QJsonObject> pages;
  std::map<QString, QJsonArray> found;
};

TEST_F(ChannelsTabTest, AnEmptyFirstPageShowsTheEmptyFeedWithoutAMoreButton) {
  pages[0] = {{"items", QJsonArray()}, {"more", false}};
  vm->tab = core::tabs::channels;  // the shell mounts the tab once it is chosen
  open();
  EXPECT_TRUE(shows("Лента пока пуста"));
  EXPECT_TRUE(shows("Подпишись на каналы или найди новые через поиск, и их посты появятся здесь."));
  EXPECT_FALSE(h->find("Показать ещё"));
  EXPECT_TRUE(h->find("Мои каналы"));
  // The user's channels first, then the first page.
  ASSERT_GE(net->requests.size(), 2u);
  EXPECT_EQ(net->requests[0].url.path(), QStringLiteral("/api/mod/ch"));
  EXPECT_EQ(asked("/api/mod/ch/feed"), std::vector<QString>{"off=0&lim=25"});
  h->png(KELVO_TEST_OUT "/channels-tab-empty.png");

  // Coming back to the tab (which stayed mounted while hidden) reloads it.
  vm->tab = core::tabs::chats;
  h->settle();
  EXPECT_EQ(asked("/api/mod/ch/feed").size(), 1u);
  vm->tab = core::tabs::channels;
  h->advance(50);
  EXPECT_EQ(asked("/api/mod/ch/feed").size(), 2u);
}

TEST_F(ChannelsTabTest, TheNextPageSkipsPromotedItemsInItsOffsetAndUndrawnItemsLeaveNoGap) {
  QJsonArray first;
  for (int i = 0; i < 23; ++i) first.append(postItem(QStringLiteral("Пост %1").arg(i)));
  // Two promoted items: a post and a channel.
  first.insert(2, QJsonObject{{"ch", QJsonObject{{"id", "c2"}, {"name", "Второй"}}},
                              {"p", QJsonObject{{"id", 9}, {"text", "Промо-пост"}, {"ts", 1}}},
                              {"ad", QJsonObject{{"id", "ad1"}, {"head", "Реклама поста"}}}});
  first.insert(5, QJsonObject{{"ch", QJsonObject{{"id", "c3"}, {"name", "Третий"}}},
                              {"ad", QJsonObject{{"id", "ad2"}, {"head", "Канал в рекламе"}, {"text", "Подпишись"}}}});
  pages[0] = {{"items", first}, {"more", true}};
  QJsonArray second{QJsonObject{{"p", QJsonObject{{"id", 5}, {"text", "Без канала"}}}},  // no "ch": not drawn
                    QJsonObject{{"ch", "c1"}, {"p", QJsonObject{{"id", 6}, {"text", "Канал текстом"}}}},
                    QJsonObject{{"ch", QJsonObject{{"id", "c1"}}}},  // neither post nor ad
                    postItem("Со второй страницы")};
  pages[23] = {{"items", second}, {"more", false}};
  open();
  ASSERT_TRUE(shows("Пост 0"));
  EXPECT_TRUE(h->find("Реклама поста") || h->find("Промо-пост"));
  EXPECT_TRUE(h->scrollTo("Канал в рекламе", QPointF(200, 500), -300));
  ASSERT_TRUE(h->scrollTo("Показать ещё", QPointF(200, 500), -300));
  ASSERT_TRUE(h->tap("Показать ещё"));
  h->advance(50);
  EXPECT_EQ(asked("/api/mod/ch/feed"), (std::vector<QString>{"off=0&lim=25", "off=23&lim=25"}));
  ASSERT_TRUE(h->scrollTo("Со второй страницы", QPointF(200, 500), -300));
  EXPECT_FALSE(h->find("Без канала"));
  EXPECT_FALSE(h->find("Канал текстом"));
  EXPECT_FALSE(h->find("Показать ещё"));
  // The undrawn items take no room: the last drawn card follows the one
  // before it as closely as two neighbouring cards of the first page do.
  const auto last = h->find("Со второй страницы");
  const auto before = h->find("Пост 22");
  const auto earlier = h->find("Пост 21");
  ASSERT_TRUE(last && before && earlier);
  EXPECT_NEAR(last.frame.top() - before.frame.top(), before.frame.top() - earlier.frame.top(), 1.0);

  // Closing a channel reloads: the feed is back to its first page.
  vm->openChannel = QStringLiteral("c1");
  h->settle();
  ASSERT_TRUE(h->dismiss());
  h->advance(50);
  EXPECT_EQ(asked("/api/mod/ch/feed").back(), QStringLiteral("off=0&lim=25"));
  EXPECT_FALSE(h->find("Со второй страницы"));
  EXPECT_FALSE(vm->openChannel());
}

TEST_F(ChannelsTabTest, MyChannelsRowsShowTheirAccessoryAndPreview) {
  mine = {row("a", "Непрочитанный", {{"unread", 3}, {"sub", true}}), row("b", "Чужой"),
          row("c", "Подписан", {{"sub", true}}), row("d", "Свой", {{"mine", true}, {"last", ""}})};
  open();
  ASSERT_TRUE(h->tap("Мои каналы"));
  h->settle();
  ASSERT_TRUE(shows("Непрочитанный"));
  struct Case {
    const char* name;
    const char* accessory;  // nullptr: nothing beside the row
  };
  for (const Case& c : {Case{"Непрочитанный", "3"}, Case{"Чужой", "Открыть"}, Case{"Подписан", nullptr},
                        Case{"Свой", nullptr}}) {
    const auto name = h->find(c.name);
    ASSERT_TRUE(name) << c.name;
    int inRow = 0;
    for (const QString& acc : {QStringLiteral("3"), QStringLiteral("Открыть")})
      for (const auto& f : h->findAll(acc))
        if (std::abs(f.frame.center().y() - name.frame.bottom()) < 30) {
          ++inRow;
          EXPECT_EQ(acc, QString::fromUtf8(c.accessory ? c.accessory : "")) << c.name;
        }
    EXPECT_EQ(inRow, c.accessory ? 1 : 0) << c.name;
  }
  // An empty preview gives the address on both lines.
  EXPECT_TRUE(h->find("@d_h"));
  EXPECT_TRUE(h->find("@d_h · 12 подписчиков"));
  EXPECT_TRUE(h->find("@b_h · 12 подписчиков"));
  h->png(KELVO_TEST_OUT "/channels-tab-mine.png");

  // A tap opens the channel over the tab.
  ASSERT_TRUE(h->tap("Чужой"));
  h->settle();
  EXPECT_FALSE(h->findAll([](const ui::Node& n) { return n.name().endsWith(QLatin1String("ChannelScreen")); }).empty());
}

TEST_F(ChannelsTabTest, AFailingChannelListIsShownAsAFailureWhileTheFeedStillLoads) {
  mineFails = true;
  pages[0] = {{"items", QJsonArray{postItem("Пост ленты")}}, {"more", false}};
  open();
  EXPECT_TRUE(shows("Пост ленты"));
  ASSERT_TRUE(h->tap("Мои каналы"));
  h->settle();
  // The failure, never "no channels" nor a load that never ends.
  EXPECT_TRUE(shows("Сервер устал"));
  EXPECT_TRUE(shows("Повторить"));
  EXPECT_FALSE(shows("Загрузка…"));
  EXPECT_FALSE(h->find("Ты пока не подписан ни на один канал. Найди каналы через поиск или создай свой."));
  // The next load (the channel opened and closed) tries again: an empty
  // list, once it arrives, says so.
  mineFails = false;
  vm->openChannel = QStringLiteral("c1");
  h->settle();
  ASSERT_TRUE(h->dismiss());
  h->advance(50);
  EXPECT_TRUE(shows("Ты пока не подписан ни на один канал. Найди каналы через поиск или создай свой."));
  EXPECT_FALSE(h->find("Повторить"));
}

TEST_F(ChannelsTabTest, AnotherTryAfterAFailedFeedAsksOnceAndShowsThePage) {
  feedFails = true;
  open();
  EXPECT_FALSE(shows("Лента пока пуста"));
  ASSERT_TRUE(shows("Повторить"));
  const auto feedAsks = asked("/api/mod/ch/feed").size();
  EXPECT_EQ(feedAsks, 1u);
  feedFails = false;
  pages[0] = {{"items", QJsonArray{postItem("Пост ленты")}}, {"more", false}};
  ASSERT_TRUE(h->tap("Повторить"));
  h->settle();
  EXPECT_TRUE(shows("Пост ленты"));
  EXPECT_EQ(asked("/api/mod/ch/feed").size(), feedAsks + 1);
}

TEST_F(ChannelsTabTest, SearchAsksAtOnceWhenOpenedThenOnceAfterThePause) {
  found[""] = QJsonArray{row("p1", "Популярный")};
  found["коф"] = QJsonArray{row("k1", "Кофейные заметки")};
  net->delay = [](const core::HttpRequest& r) { return r.url.path() == u"/api/mod/ch/search" ? 10 : 0; };
  open();
  const auto before = asked("/api/mod/ch/search").size();
  EXPECT_EQ(before, 0u);
  ASSERT_TRUE(h->tap(roundBtns().at(0)));
  h->settle();
  EXPECT_TRUE(shows("Ничего не нашлось"));  // before the first answer
  h->advance(20);
  EXPECT_EQ(asked("/api/mod/ch/search"), std::vector<QString>{"q="});
  EXPECT_TRUE(shows("Популярный"));
  EXPECT_TRUE(shows("Название, адрес или описание"));
  EXPECT_FALSE(h->find("Мои каналы"));

  ASSERT_TRUE(h->tap(field()));
  for (const char* ch : {"к", "о", "ф"}) {
    h->type(QString::fromUtf8(ch));
    h->advance(200);
  }
  EXPECT_EQ(asked("/api/mod/ch/search").size(), 1u);
  h->advance(130);
  EXPECT_EQ(asked("/api/mod/ch/search").back(), QStringLiteral("q=%D0%BA%D0%BE%D1%84"));
  EXPECT_EQ(asked("/api/mod/ch/search").size(), 2u);
  EXPECT_TRUE(shows("Кофейные заметки"));
  h->png(KELVO_TEST_OUT "/channels-tab-search.png");

  // Spaces only are sent as the empty text.
  for (int i = 0; i < 3; ++i) h->key(Qt::Key_Backspace);
  h->type("   ");
  h->advance(320);
  EXPECT_EQ(asked("/api/mod/ch/search").back(), QStringLiteral("q="));

  // Closing clears the text and keeps the results; reopening shows them.
  ASSERT_EQ(roundBtns().size(), 2u);
  ASSERT_TRUE(h->tap(roundBtns()[0]));
  h->settle();
  EXPECT_TRUE(h->find("Мои каналы"));
  ASSERT_TRUE(h->tap(roundBtns().at(0)));
  h->settle();
  EXPECT_TRUE(shows("Популярный"));
  EXPECT_EQ(field().node->elem->text(), QString());
}

// A search that fails is said in the list's place with another try: never
// "nothing found", and an earlier text's results stay under it as they were.
TEST_F(ChannelsTabTest, AFailedSearchSaysWhyWithAnotherTry) {
  struct Case {
    const char* name;
    core::HttpResponse answer;
    QString why;
  };
  const Case cases[] = {
      {"500", core::HttpResponse::answer(500, "{}"), QStringLiteral("Ошибка сервера (500)")},
      {"refused", core::HttpResponse::answer(200, R"({"error":"Поиск отдыхает"})"), QStringLiteral("Поиск отдыхает")},
      {"gateway page", core::HttpResponse::answer(502, "<html>Bad Gateway</html>"), QString()},
      {"lost", core::HttpResponse::lost("closed"), QStringLiteral("Нет связи с сервером")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    found.clear();
    found[""] = QJsonArray{row("p1", "Популярный")};
    found["коф"] = QJsonArray{row("k1", "Кофейные заметки")};
    searchFails = k.answer;
    open();
    ASSERT_TRUE(h->tap(roundBtns().at(0)));
    h->advance(50);
    // Opening the search failed: the failure, not "nothing found", and no toast.
    EXPECT_FALSE(shows("Ничего не нашлось"));
    ASSERT_TRUE(h->find("Повторить"));
    if (!k.why.isEmpty()) EXPECT_TRUE(shows(k.why));
    EXPECT_FALSE(vm->toast().has_value());
    if (QString(k.name) == "500") h->png(KELVO_TEST_OUT "/channels-tab-search-failed.png");
    searchFails.reset();
    ASSERT_TRUE(h->tap("Повторить"));
    h->advance(400);
    EXPECT_TRUE(shows("Популярный"));
    EXPECT_FALSE(h->find("Повторить"));

    // A typed text whose search fails: the earlier results stay under the
    // failure, and what was typed stays in the field.
    searchFails = k.answer;
    ASSERT_TRUE(h->tap(field()));
    h->type("коф");
    h->advance(400);
    ASSERT_TRUE(h->find("Повторить"));
    EXPECT_TRUE(shows("Популярный"));
    EXPECT_EQ(field().node->elem->text(), QStringLiteral("коф"));
    const auto asks = asked("/api/mod/ch/search").size();
    searchFails.reset();
    ASSERT_TRUE(h->tap("Повторить"));
    h->advance(400);
    EXPECT_EQ(asked("/api/mod/ch/search").size(), asks + 1);
    EXPECT_EQ(asked("/api/mod/ch/search").back(), QStringLiteral("q=%D0%BA%D0%BE%D1%84"));
    EXPECT_TRUE(shows("Кофейные заметки"));
    EXPECT_FALSE(h->find("Повторить"));
    h.reset();
  }
}

TEST_F(ChannelsTabTest, TheLateAnswerOfOpeningTheSearchLosesToWhatWasTyped) {
  found[""] = QJsonArray{row("p1", "Популярный")};
  found["x"] = QJsonArray{row("x1", "Икс-канал")};
  net->delay = [](const core::HttpRequest& r) {
    return QUrlQuery(r.url).queryItemValue("q").isEmpty() && r.url.path() == u"/api/mod/ch/search" ? 2000 : 0;
  };
  open();
  ASSERT_TRUE(h->tap(roundBtns().at(0)));
  h->settle();
  ASSERT_TRUE(h->tap(field()));
  h->type("x");
  h->advance(400);
  ASSERT_TRUE(shows("Икс-канал"));
  h->advance(2000);  // the empty search's answer arrives now
  EXPECT_TRUE(shows("Икс-канал"));
  EXPECT_FALSE(h->find("Популярный"));
}

// The cards' own callbacks, as the feed built them.
template <class Card>
std::vector<Card> cards(ui::Harness& h) {
  std::vector<Card> out;
  for (const auto& f : h.findAll([](const ui::Node& n) { return n.elem && n.elem->type() == &typeid(Card); }))
    out.push_back(static_cast<const ui::Composite<Card>&>(*f.node->elem).value());
  return out;
}

TEST_F(ChannelsTabTest, OpeningFromAnAdReportsTheAdFirstAndAPlainPostReportsNothing) {
  pages[0] = {{"items",
               QJsonArray{postItem("Обычный пост", true),
                          QJsonObject{{"ch", QJsonObject{{"id", "c2"}, {"name", "Второй"}}},
                                      {"p", QJsonObject{{"id", 9}, {"text", "Промо-пост"}, {"ts", 1}}},
                                      {"ad", QJsonObject{{"id", 41}, {"head", "Реклама поста"}}}},
                          QJsonObject{{"ch", QJsonObject{{"id", "c3"}, {"name", "Третий"}}},
                                      {"ad", QJsonObject{{"id", "ad2"}, {"head", "Канал в рекламе"}}}}}},
              {"more", false}};
  open();
  const auto posts = cards<PostCard>(*h);
  const auto ads = cards<AdCard>(*h);
  ASSERT_EQ(posts.size(), 2u);
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_TRUE(posts[0].showHead);
  EXPECT_TRUE(posts[0].rec);
  EXPECT_FALSE(posts[0].ad);
  ASSERT_TRUE(posts[1].ad);
  EXPECT_FALSE(posts[1].rec);

  auto hits = [&] {
    std::vector<QJsonObject> out;
    for (const auto& r : net->requests)
      if (r.url.path() == u"/api/mod/ads/hit") out.push_back(QJsonDocument::fromJson(r.body).object());
    return out;
  };
  auto shown = [&] {
    auto s = h->findAll([](const ui::Node& n) { return n.elem && n.elem->type() == &typeid(ChannelScreen); });
    return s.empty() ? QString() : static_cast<const ui::Composite<ChannelScreen>&>(*s[0].node->elem).value().cid;
  };
  posts[0].onOpen();
  h->advance(20);
  EXPECT_TRUE(hits().empty());
  EXPECT_EQ(shown(), QStringLiteral("c1"));
  // A numeric campaign id goes as its text.
  posts[1].onOpen();
  h->advance(20);
  ASSERT_EQ(hits().size(), 1u);
  EXPECT_EQ(hits()[0], (QJsonObject{{"id", "41"}, {"k", "open"}}));
  EXPECT_EQ(shown(), QStringLiteral("c2"));
  ads[0].onOpen();
  h->advance(20);
  ASSERT_EQ(hits().size(), 2u);
  EXPECT_EQ(hits()[1], (QJsonObject{{"id", "ad2"}, {"k", "open"}}));
  EXPECT_EQ(shown(), QStringLiteral("c3"));
  // The report went out before the channel was asked for.
  qsizetype hitAt = -1, chAt = -1;
  for (qsizetype i = 0; i < qsizetype(net->requests.size()); ++i) {
    if (net->requests[i].url.path() == u"/api/mod/ads/hit") hitAt = i;
    if (net->requests[i].url.path() == u"/api/mod/ch/c3" && chAt < 0) chAt = i;
  }
  EXPECT_LT(hitAt, chAt);

  // A link that arrives while a channel is open replaces it.
  vm->openChannel = QStringLiteral("kelvo_news");
  h->advance(20);
  EXPECT_EQ(shown(), QStringLiteral("kelvo_news"));
  EXPECT_FALSE(vm->openChannel());
}

TEST_F(ChannelsTabTest, RowsOfEveryLengthStayInsideTheScreen) {
  const QStringList names = {"", "К", "Кофе", QString(60, u'Ш'), "🎧🎧🎧", QString("Канал о городе ").repeated(3).left(40)};
  for (int i = 0; i < names.size(); ++i)
    mine.append(row(QStringLiteral("s%1").arg(i), names[i],
                    {{"last", i % 2 ? QString(200, u'ы') : names[i]}, {"handle", QString(24, u'h')}, {"subs", 999999999},
                     {"unread", i == 3 ? 99999 : 0}, {"ver", true}}));
  open();
  ASSERT_TRUE(h->tap("Мои каналы"));
  h->settle();
  for (const auto& n : names) {
    if (n.isEmpty()) continue;
    const auto f = h->find(n);
    ASSERT_TRUE(f) << n.toStdString();
    EXPECT_LE(f.frame.right(), 390 - 13.9) << n.toStdString();
  }
  const auto badge = h->find("99999");
  ASSERT_TRUE(badge);
  EXPECT_LE(badge.frame.right(), 390 - 13.9);
  for (const auto& f : h->findAll(QStringLiteral("@") + QString(24, u'h') + " · 999999999 подписчиков"))
    EXPECT_LE(f.frame.right(), 390);
  h->png(KELVO_TEST_OUT "/channels-tab-sweep.png");
}

// A page answer longer than the page asked for (a server gone wrong) is
// cut to the page, "more" or not: the rest comes as the next pages, asked
// from where the page ends.
TEST_F(ChannelsTabTest, AnAnswerLongerThanThePageKeepsThePageAndAsksTheRestNext) {
  QJsonArray items;
  for (int i = 0; i < 40; ++i) items.append(postItem(QStringLiteral("Пост %1").arg(i)));
  pages[0] = {{"items", items}, {"more", false}};
  pages[25] = {{"items", QJsonArray{postItem("Со второй страницы")}}, {"more", false}};
  open();
  ASSERT_TRUE(shows("Пост 0"));
  ASSERT_TRUE(h->scrollTo("Показать ещё", QPointF(200, 500), -300));
  EXPECT_TRUE(h->find("Пост 24"));
  EXPECT_FALSE(h->find("Пост 25"));
  ASSERT_TRUE(h->tap("Показать ещё"));
  h->advance(50);
  EXPECT_EQ(asked("/api/mod/ch/feed"), (std::vector<QString>{"off=0&lim=25", "off=25&lim=25"}));
  EXPECT_TRUE(h->scrollTo("Со второй страницы", QPointF(200, 500), -300));
}

// The feed opens building the cards in view and their neighbours: a first
// page of 25 costs about what one of 8 costs. Cards taken for much shorter
// than they are would all be built at once and most thrown away.
TEST_F(ChannelsTabTest, TheFirstPageBuildsOnlyTheCardsNearTheTop) {
  int builds[2] = {};
  const int sizes[2] = {8, 25};
  for (int j = 0; j < 2; ++j) {
    QJsonArray items;
    for (int i = 0; i < sizes[j]; ++i)
      items.append(postItem(QStringLiteral("Пост %1: немного текста, чтобы карточка была как настоящая").arg(i)));
    pages[0] = {{"items", items}, {"more", false}};
    open();
    ASSERT_TRUE(h->find(QStringLiteral("Пост 0: немного текста, чтобы карточка была как настоящая")));
    builds[j] = h->tree().builds;
  }
  EXPECT_LE(builds[1], builds[0] * 6 / 5) << "8 cards " << builds[0] << ", 25 cards " << builds[1];
}

}  // namespace
}  // namespace channels
