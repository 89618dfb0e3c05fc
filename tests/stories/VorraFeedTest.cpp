// The feed store against a scripted service: pages with their exclusion
// list, the fresh check, removals, a profile's videos, the rebuild after a
// minute away; and the small rules of the short-video models.
#include <limits>

#include "stories/VorraFeed.h"
#include "stories/VorraFixture.h"

namespace stories {
namespace {

using vorratest::video;

TEST(VorraCount, ShortFormsAndTheStepToMillions) {
  const std::vector<std::pair<qint64, QString>> cases = {
      {-5, "-5"},          {0, "0"},           {999, "999"},        {1000, "1,0 тыс"},
      {1500, "1,5 тыс"},   {999949, "999,9 тыс"}, {999950, "1,0 млн"}, {999999, "1,0 млн"},
      {1000000, "1,0 млн"}, {2340000, "2,3 млн"}, {1500000000, "1500,0 млн"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(vorraCount(n), want) << n;
}

TEST(VorraModels, ExclusionListIsAscendingAndKeepsTheLargest300) {
  EXPECT_EQ(exclusion({}), "");
  EXPECT_EQ(exclusion({30, 4, 12}), "4,12,30");
  std::set<qint64> many;
  for (qint64 i = 1; i <= 301; ++i) many.insert(i);
  const QStringList parts = exclusion(many).split(',');
  EXPECT_EQ(parts.size(), 300);
  EXPECT_EQ(parts.first(), "2");
  EXPECT_EQ(parts.last(), "301");
}

TEST(VorraModels, PathsEncodeEveryPartOverAsciiOnly) {
  EXPECT_EQ(VorraPath::user("Ab-9._~"), "/api/mod/vorra/user/Ab-9._~");
  EXPECT_EQ(VorraPath::user("a/b?c"), "/api/mod/vorra/user/a%2Fb%3Fc");
  EXPECT_EQ(VorraPath::user("ж"), "/api/mod/vorra/user/%D0%B6");
  EXPECT_EQ(VorraPath::act(12), "/api/mod/vorra/12/act");
  EXPECT_EQ(VorraPath::comments(7), "/api/mod/vorra/7/cm");
  EXPECT_EQ(VorraPath::fresh(1700), "/api/mod/vorra/feed?since=1700&lim=10");
  const std::vector<std::tuple<qint64, QString, QString>> pub = {
      {0, "", "/api/mod/vorra?dur=1&w=360&h=640"},
      {37, "   ", "/api/mod/vorra?dur=37&w=360&h=640"},
      {5, "  Мой #день 2 & ok\n", "/api/mod/vorra?dur=5&w=360&h=640&cap=%D0%9C%D0%BE%D0%B9%20%23%D0%B4%D0%B5%D0%BD%D1%8C%202%20%26%20ok"},
  };
  for (const auto& [dur, cap, want] : pub) EXPECT_EQ(VorraPath::publish(dur, 360, 640, cap), want) << cap.toStdString();
}

// A video is one only with its id and the file to play; a comment only with
// its id and its text as a text.
TEST(VorraModels, WhatCanBeShownAsAVideoOrAComment) {
  struct Case {
    const char* what;
    QJsonObject rec;
    bool video, comment;
  } cases[] = {
      {"a whole video", video(5), true, false},
      {"an id sent as text", video(5, 0, {{"id", "5"}}), true, false},
      {"no id", video(5, 0, {{"id", QJsonValue::Null}}), false, false},
      {"an id of words", video(5, 0, {{"id", "пять"}}), false, false},
      {"no file", video(5, 0, {{"src", QJsonValue::Null}}), false, false},
      {"a file named by a number", video(5, 0, {{"src", 12345}}), false, false},
      {"a whole comment", {{"id", 3}, {"text", "Класс"}, {"by", "Анна"}}, false, true},
      {"a comment of no text", {{"id", 3}, {"text", QJsonValue::Null}}, false, false},
      {"a comment of a number", {{"id", 3}, {"text", 12345}}, false, false},
      {"a comment without its id", {{"text", "Класс"}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto v = VorraItem::read(core::Rec(c.rec));
    EXPECT_EQ(v.has_value(), c.video);
    if (v) EXPECT_EQ(v->id, 5);
    EXPECT_EQ(VorraComment::readable(core::Rec(c.rec)), c.comment);
  }
}

TEST(VorraModels, FitOnlyForClearlyLandscapeVideos) {
  const std::vector<std::tuple<qint64, qint64, bool>> cases = {
      {1150, 1000, false}, {1151, 1000, true}, {1920, 1080, true}, {1080, 1920, false}, {0, 0, false}, {500, 500, false}};
  for (const auto& [w, h, fit] : cases) EXPECT_EQ(vorraFit(w, h), fit) << w << "x" << h;
}

TEST(VorraModels, LikeMarkToggleAndUndoNeverGoBelowZero) {
  struct Case {
    LikeMark start;
    LikeMark toggled;
  };
  const std::vector<Case> cases = {
      {{false, 0}, {true, 1}}, {{true, 0}, {false, 0}}, {{true, 5}, {false, 4}}, {{false, 9}, {true, 10}}};
  for (const auto& c : cases) {
    LikeMark m = c.start;
    const bool was = m.toggle();
    EXPECT_EQ(m, c.toggled);
    m.undo(was);
    // Undone on the count as it is: a refused unlike of 0 comes back as 1.
    EXPECT_EQ(m.liked, c.start.liked);
    EXPECT_EQ(m.likes, c.start.liked && c.start.likes == 0 ? 1 : c.start.likes);
  }
  // Counts at the ends of the range (a count told past 64 bits reads as the
  // largest one) are held there instead of wrapping.
  constexpr qint64 kMax = std::numeric_limits<qint64>::max(), kMin = std::numeric_limits<qint64>::min();
  LikeMark big{false, kMax};
  EXPECT_FALSE(big.toggle());
  EXPECT_EQ(big, (LikeMark{true, kMax}));
  big.undo(true);
  EXPECT_EQ(big, (LikeMark{true, kMax}));
  LikeMark negative{true, kMin};
  EXPECT_TRUE(negative.toggle());
  EXPECT_EQ(negative, (LikeMark{false, 0}));
  LikeMark low{false, kMin};
  low.toggle();
  EXPECT_EQ(low, (LikeMark{true, 0}));
  EXPECT_EQ(vorraDur(75), "1:15");
  EXPECT_EQ(vorraDur(0), "0:00");
  EXPECT_EQ(vorraDur(3600), "60:00");
  EXPECT_EQ(capCut(QString(400, 'a')).size(), 300);
  EXPECT_EQ(capCut(QString(299, 'a') + QStringLiteral("👍🏽")), QString(299, 'a') + QStringLiteral("👍🏽"));
}

class VorraFeedTest : public vorratest::VorraTest {
 protected:
  void SetUp() override {
    VorraTest::SetUp();
    route("GET /api/mod/vorra/feed", [this](const core::HttpRequest& r) {
      if (!query(r, "since").isEmpty()) return fresh;
      QJsonObject page = pages.empty() ? QJsonObject{{"items", QJsonArray()}, {"more", false}} : pages.front();
      if (!pages.empty()) pages.erase(pages.begin());
      return page;
    });
    idle();
  }
  static QJsonObject page(qint64 from, int n, bool more, qint64 ts = 100) {
    QJsonArray a;
    for (int i = 0; i < n; ++i) a.append(video(from + i, ts + i));
    return {{"items", a}, {"more", more}};
  }
  std::vector<QString> feedExes() const {
    std::vector<QString> out;
    for (const auto& r : sent("GET", "/api/mod/vorra/feed"))
      if (query(r, "since").isEmpty()) out.push_back(r.url.query(QUrl::FullyEncoded));
    return out;
  }
  QList<qint64> ids(const VorraFeed& f) const {
    QList<qint64> out;
    for (const auto& it : f.items()) out << it.id;
    return out;
  }

  std::vector<QJsonObject> pages;
  QJsonObject fresh{{"items", QJsonArray()}};
};

TEST_F(VorraFeedTest, PagesOfEightWithTheirExclusionListAndTheEndOfPaging) {
  VorraFeed f(*vm);
  pages = {page(1, 8, true), page(9, 8, true), page(9, 3, true)};
  f.appear();
  idle();
  ASSERT_EQ(feedExes().size(), 1u);
  EXPECT_EQ(feedExes()[0], "lim=8&ex=");
  EXPECT_EQ(f.items().size(), 8);
  EXPECT_EQ(f.cur(), 1);
  // The 5th video is not among the last three; the 6th is.
  f.setCur(5);
  idle();
  EXPECT_EQ(feedExes().size(), 1u);
  f.setCur(6);
  idle();
  ASSERT_EQ(feedExes().size(), 2u);
  EXPECT_EQ(feedExes()[1], "lim=8&ex=1,2,3,4,5,6,7,8");
  EXPECT_EQ(f.items().size(), 16);
  EXPECT_TRUE(f.more());
  // A page of known ids only ends paging, "more" or not.
  f.setCur(14);
  idle();
  EXPECT_EQ(f.items().size(), 16);
  EXPECT_FALSE(f.more());
  f.setCur(16);
  idle();
  EXPECT_EQ(feedExes().size(), 3u);
}

// An answer with more videos than a page asks for (a server gone wrong) is
// cut to the page's count of videos that can be shown, "more" or not; the next page excludes what was kept and
// brings the rest. The fresh check is cut to its own page the same way.
TEST_F(VorraFeedTest, AnAnswerLongerThanThePageKeepsThePage) {
  VorraFeed f(*vm);
  pages = {page(1, 30, false), page(9, 8, false)};
  f.appear();
  idle();
  EXPECT_EQ(ids(f), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(f.more());
  f.setCur(6);
  idle();
  ASSERT_EQ(feedExes().size(), 2u);
  EXPECT_EQ(feedExes()[1], "lim=8&ex=1,2,3,4,5,6,7,8");
  EXPECT_EQ(f.items().size(), 16);

  fresh = page(100, 25, false, 1000);
  auto t = f.loadFresh();
  idle();
  EXPECT_EQ(f.items().size(), 16 + 10);
}

TEST_F(VorraFeedTest, RecordsWithoutAnIdOrAFileOrSeenTwiceAreLeftOut) {
  VorraFeed f(*vm);
  pages = {QJsonObject{{"items", QJsonArray{video(0), QJsonObject{{"x", 1}}, video(-3), video(4), video(4), video(2),
                                            video(6, 0, {{"src", QJsonValue::Null}}), video(7, 0, {{"src", 12345}}),
                                            video(8, 0, {{"id", "восемь"}}), video(9, 0, {{"id", "9"}})}},
                       {"more", true}}};
  f.appear();
  idle();
  EXPECT_EQ(ids(f), (QList<qint64>{4, 2, 9}));
  // A page of nothing new ends paging.
  pages = {QJsonObject{{"items", QJsonArray{video(4)}}, {"more", true}}};
  f.setCur(9);
  idle();
  EXPECT_FALSE(f.more());
}

// A page without its list is no end of the feed: before anything shows it
// is a failure in the feed's place, with another try; over videos shown,
// a toast, and they stay.
TEST_F(VorraFeedTest, APageWithoutItsListIsUnreadable) {
  const QString unreadable = QStringLiteral("Не получилось прочитать ответ сервера");
  for (const QJsonValue& bad : {QJsonValue(QJsonValue::Null), QJsonValue("нет"), QJsonValue(QJsonObject{}), QJsonValue()}) {
    SCOPED_TRACE(QJsonDocument(QJsonObject{{"items", bad}}).toJson().toStdString());
    VorraFeed f(*vm);
    QJsonObject spoilt{{"more", true}};
    if (!bad.isUndefined()) spoilt.insert("items", bad);
    pages = {spoilt};
    f.appear();
    idle();
    EXPECT_TRUE(f.items().isEmpty());
    EXPECT_EQ(f.failed(), unreadable);
    EXPECT_TRUE(f.more()) << "the feed has not ended";
    EXPECT_EQ(vm->toast().value_or(""), "") << "said in the feed's place";

    pages = {page(1, 8, true), spoilt};
    f.appear();
    idle();
    ASSERT_EQ(f.items().size(), 8);
    EXPECT_TRUE(f.failed().isEmpty());
    f.setCur(7);
    idle();
    EXPECT_EQ(f.items().size(), 8);
    EXPECT_TRUE(f.more());
    EXPECT_EQ(vm->toast(), unreadable);
    vm->say(QString());
  }
}

TEST_F(VorraFeedTest, AFailedPageKeepsWhatShowsAndTriesAgainLater) {
  VorraFeed f(*vm);
  route("GET /api/mod/vorra/feed", [](const core::HttpRequest&) { return QJsonObject{{"_status", 500}, {"error", "Сбой"}}; });
  f.appear();
  idle();
  EXPECT_TRUE(f.items().isEmpty());
  EXPECT_FALSE(f.loading());
  EXPECT_TRUE(f.more());
  // Nothing shown yet: the screen says it in place of the feed, with another try.
  EXPECT_EQ(f.failed(), "Сбой");
  EXPECT_FALSE(vm->toast());

  // With videos shown, a failed reload keeps them and says so in a toast.
  route("GET /api/mod/vorra/feed", [](const core::HttpRequest&) { return QJsonObject{{"items", QJsonArray{video(5)}}}; });
  f.appear();
  idle();
  ASSERT_EQ(ids(f), (QList<qint64>{5}));
  EXPECT_TRUE(f.failed().isEmpty());
  route("GET /api/mod/vorra/feed", [](const core::HttpRequest&) { return QJsonObject{{"_status", 500}, {"error", "Сбой"}}; });
  auto r = async::spawn([&f]() -> async::Task<void> {
    auto t = f.reload();
    co_await t;
  });
  idle();
  EXPECT_TRUE(r.done());
  EXPECT_EQ(ids(f), (QList<qint64>{5})) << "a failed reload is no empty feed";
  EXPECT_EQ(vm->toast(), "Сбой");
  EXPECT_EQ(f.cur(), std::optional<qint64>(5));
}

TEST_F(VorraFeedTest, TheExclusionListHoldsTheLargest300Ids) {
  VorraFeed f(*vm);
  // 301 videos seen, a page of eight at a time.
  for (int i = 0; i < 37; ++i) pages.push_back(page(1 + 8 * i, 8, true));
  pages.push_back(page(297, 5, true));
  pages.push_back(page(1000, 1, false));
  f.appear();
  idle();
  while (f.items().size() < 301 && feedExes().size() < 40) {
    f.setCur(f.items().last().id);
    idle();
  }
  ASSERT_EQ(f.items().size(), 301);
  f.setCur(301);
  idle();
  ASSERT_EQ(feedExes().size(), 39u);
  const QStringList ex = QUrlQuery(feedExes()[38]).queryItemValue("ex", QUrl::FullyDecoded).split(',');
  EXPECT_EQ(ex.size(), 300);
  EXPECT_EQ(ex.first(), "2");
}

TEST_F(VorraFeedTest, TheFreshCheckPutsNewVideosOnTopAndKeepsTheCurrentOne) {
  VorraFeed f(*vm);
  // Nothing accepted yet: nothing to ask after.
  auto t0 = f.loadFresh();
  idle();
  EXPECT_TRUE(sent("GET", "/api/mod/vorra/feed").empty());
  pages = {page(1, 3, false, 100)};
  f.appear();
  idle();
  f.setCur(2);
  fresh = {{"items", QJsonArray{video(50, 300), video(51, 200), video(2, 400)}}};
  auto loop = f.freshLoop();
  h->advance(44000);
  EXPECT_EQ(f.items().size(), 3);
  h->advance(1500);
  const auto fr = sent("GET", "/api/mod/vorra/feed");
  ASSERT_EQ(fr.size(), 2u);
  EXPECT_EQ(fr[1].url.query(), "since=102&lim=10");
  EXPECT_EQ(ids(f), (QList<qint64>{50, 51, 1, 2, 3}));
  EXPECT_EQ(f.cur(), 2);
  EXPECT_EQ(f.since(), 300);
  // Away from the tab the loop asks nothing.
  f.disappear();
  h->advance(46000);
  EXPECT_EQ(sent("GET", "/api/mod/vorra/feed").size(), 2u);
}

TEST_F(VorraFeedTest, AProfilesVideosStopPagingAndFreshChecksUntilTheRebuild) {
  VorraFeed f(*vm);
  pages = {page(1, 2, true)};
  f.appear();
  idle();
  f.watch({core::Rec(video(70, 900)), core::Rec(video(71, 800)), core::Rec(video(72, 700))}, 71);
  EXPECT_EQ(ids(f), (QList<qint64>{70, 71, 72}));
  EXPECT_EQ(f.cur(), 71);
  EXPECT_TRUE(f.fromProfile());
  EXPECT_EQ(f.since(), 900);
  auto loop = f.freshLoop();
  f.setCur(72);
  h->advance(46000);
  EXPECT_EQ(sent("GET", "/api/mod/vorra/feed").size(), 1u);
  // Back on the tab after more than a minute: the feed starts afresh.
  f.disappear();
  pages = {page(1, 2, false)};
  h->advance(20000);
  f.appear();
  idle();
  EXPECT_EQ(ids(f), (QList<qint64>{1, 2}));
  EXPECT_FALSE(f.fromProfile());
}

TEST_F(VorraFeedTest, ComingBackWithinAMinuteKeepsTheFeedAndTheCurrentVideo) {
  VorraFeed f(*vm);
  pages = {page(1, 4, false)};
  f.appear();
  idle();
  f.setCur(3);
  f.disappear();
  h->advance(59000);
  f.appear();
  idle();
  EXPECT_EQ(sent("GET", "/api/mod/vorra/feed").size(), 1u);
  EXPECT_EQ(f.cur(), 3);
  f.disappear();
  h->advance(61000);
  pages = {page(10, 2, false)};
  f.appear();
  idle();
  EXPECT_EQ(ids(f), (QList<qint64>{10, 11}));
  EXPECT_EQ(f.cur(), 10);
}

TEST_F(VorraFeedTest, RemovedAndPublishedVideos) {
  VorraFeed f(*vm);
  pages = {page(1, 3, true), page(1, 3, false)};
  f.appear();
  idle();
  f.remove(2);
  EXPECT_EQ(ids(f), (QList<qint64>{1, 3}));
  f.setCur(3);
  idle();
  // The removed id stays excluded.
  EXPECT_EQ(feedExes().back(), "lim=8&ex=1,2,3");
  EXPECT_FALSE(f.published(std::nullopt));
  EXPECT_FALSE(f.published(core::Rec(video(3))));
  EXPECT_FALSE(f.published(core::Rec(QJsonObject{{"id", 0}})));
  EXPECT_TRUE(f.published(core::Rec(video(9, 5000))));
  EXPECT_EQ(ids(f).first(), 9);
  EXPECT_EQ(f.cur(), 9);
  EXPECT_EQ(f.since(), 5000);
  // A comment count reported by the sheet wins over the record's.
  const VorraItem it{9, core::Rec(video(9, 0, {{"cm", 4}}))};
  EXPECT_EQ(f.cmCount(it), 4);
  f.setCmCount(9, 6);
  EXPECT_EQ(f.cmCount(it), 6);
}

}  // namespace
}  // namespace stories
