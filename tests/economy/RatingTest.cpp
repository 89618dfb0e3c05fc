// The rating card and sheet over a scripted server, and the level badge.
#include "EconomyFixture.h"
#include "economy/Levels.h"

namespace {

using econtest::json;

class RatingTest : public econtest::EconomyTest {};

TEST_F(RatingTest, SheetByLevel) {
  // The third rule has no "t". It is labelled like the "minus" one, which is why the counts below
  // are one ПЛЮС and two НЕ СЧИТАЕТСЯ.
  answer("/api/mod/rating", json(R"({"lvl":7,"pts":2600,"to":3200,"pct":0.6,"fee_off":1,"day_up":5,"rules":[
      {"t":"plus","h":"Переводы ЦЮ","d":"Каждый отправленный ЦЮ"},{"t":"minus","h":"Пополнение","d":"Не считается"},
      {"h":"Без метки","d":"Тоже не считается"}]})"));
  auto& h = mount(economy::RatingSheet{});
  h.settle();
  EXPECT_TRUE(h.find("Рейтинг"));
  EXPECT_TRUE(h.find("Рейтинг растёт, когда ты тратишь ЦЮ"));
  // The document says level 7; the 8 is the next level, worked out as lvl + 1.
  EXPECT_TRUE(h.find("Уровень 8"));
  EXPECT_TRUE(h.find("2 600 / 3 200 ЦЮ"));
  EXPECT_TRUE(h.find("−1%"));
  EXPECT_TRUE(h.find("+5%"));
  EXPECT_EQ(h.findAll([](const ui::Node& n) { return n.elem && n.elem->text() == "ПЛЮС"; }).size(), 1u);
  EXPECT_EQ(h.findAll([](const ui::Node& n) { return n.elem && n.elem->text() == "НЕ СЧИТАЕТСЯ"; }).size(), 2u);
  h.png(shot("rating"));

  // One rating document with the texts its sheet must show and those it must not. The texts are
  // UTF-8 literals, so they go through fromUtf8 before the search.
  struct Case {
    const char* doc;
    std::vector<const char*> shown, hidden;
  };
  // Level 0 gets the text for staff, with the document's own currency in it. Level 5 with both
  // bonuses at 0 gets the hint about level 2, so the hint depends on the bonuses and not on the
  // level. At level 3 only day_up is given, so only its row appears. Level 10 has to name both
  // itself and level 11.
  const Case cases[] = {
      {R"({"lvl":0,"cur":"ЗВ"})", {"Без уровня", "У администрации уровня нет: ЗВ не тратятся, а уходят в казну."},
       {"Твои бонусы"}},
      {R"({"lvl":5,"pts":1300,"to":1800,"fee_off":0,"day_up":0})",
       {"Бонусы появятся с уровня 2: меньше комиссия и выше дневной лимит переводов.", "Что считается"},
       {"Комиссия переводов"}},
      {R"({"lvl":3,"pts":500,"to":800,"day_up":10})", {"Дневной лимит переводов", "+10%"}, {"Комиссия переводов"}},
      {R"({"lvl":10,"pts":5100,"to":6050})", {"Уровень 10", "Уровень 11"}, {}},
  };
  for (const auto& c : cases) {
    answer("/api/mod/rating", json(c.doc));
    // The sheet loads its rating when it is mounted, so each document needs a mount of its own.
    auto& hh = remount(economy::RatingSheet{});
    hh.settle();
    for (auto t : c.shown) EXPECT_TRUE(hh.find(QString::fromUtf8(t))) << c.doc << " " << t;
    for (auto t : c.hidden) EXPECT_FALSE(hh.find(QString::fromUtf8(t))) << c.doc << " " << t;
  }
  // This level and the level 0 below are mounted for their pictures only; no text is checked.
  answer("/api/mod/rating", json(R"({"lvl":12,"pts":7000,"to":8450,"pct":0.2,"fee_off":4,"day_up":60,"rules":[]})"));
  remount(economy::RatingSheet{}).settle();
  // The fixture's own h. The local h above still names the first harness, which the remounts have
  // replaced since.
  this->h->png(shot("rating-gold"));
  answer("/api/mod/rating", json(R"({"lvl":0})"));
  remount(economy::RatingSheet{}).settle();
  this->h->png(shot("rating-staff"));
}

// One sheet goes through three kinds of failure and then a success without being mounted again, so
// each tap also shows that the button still works after the failure before it.
TEST_F(RatingTest, FailedLoadIsToldAndTriedAgain) {
  answer("/api/mod/rating", json(R"({"error":"Рейтинг считается, загляни позже"})"), 400);
  auto& h = mount(economy::RatingSheet{});
  h.settle();
  EXPECT_FALSE(h.find("Загрузка…")) << "a failure never leaves it loading";
  EXPECT_TRUE(h.find("Рейтинг считается, загляни позже"));
  EXPECT_FALSE(vm->toast().has_value()) << "no toast for the rating";
  h.png(shot("rating-failed"));
  // The body is not JSON and brings no text, so the message is made from the status code.
  answerRaw("/api/mod/rating", core::HttpResponse::answer(503, "<html>"));
  ASSERT_TRUE(h.tap("Повторить"));
  h.settle();
  EXPECT_TRUE(h.find("Ошибка сервера (503)"));
  // A request that never left is told as a missing connection, unlike the two answers above, which
  // did come from the server.
  answerRaw("/api/mod/rating", core::HttpResponse::notSent());
  ASSERT_TRUE(h.tap("Повторить"));
  h.settle();
  EXPECT_TRUE(h.find("Нет связи с сервером"));
  answer("/api/mod/rating", json(R"({"lvl":2,"pts":150,"to":450,"pct":0.1})"));
  ASSERT_TRUE(h.tap("Повторить"));
  h.settle();
  EXPECT_TRUE(h.find("Уровень 2"));
  EXPECT_FALSE(h.find("Повторить"));
}

// The card is an extra on its screen: with no level to show, or no rating at all, it stays away
// without a word. The sheet tells the same failures in full.
TEST_F(RatingTest, CardOnlyWithALevel) {
  struct Case {
    core::HttpResponse answer;
    bool shown;
  };
  // Only the first answer has a level above 0. The other three reach the same empty result by
  // different ways: a level of 0, a refusal with a text, and an answer that never came.
  const Case cases[] = {
      {core::HttpResponse::answer(200, R"({"lvl":3,"pts":500,"to":800,"pct":0.3})"), true},
      {core::HttpResponse::answer(200, R"({"lvl":0})"), false},
      {core::HttpResponse::answer(500, R"({"error":"нет"})"), false},
      {core::HttpResponse::lost(), false},
  };
  for (const auto& c : cases) {
    answerRaw("/api/mod/rating", c.answer);
    // Starts at 0 for each case, so the check after the tap means exactly one call.
    int opened = 0;
    auto& h = remount(economy::RatingCard{[&opened] { ++opened; }});
    h.settle();
    EXPECT_EQ(bool(h.find("Уровень 3")), c.shown);
    EXPECT_FALSE(vm->toast().has_value());
    if (c.shown) {
      // The points come from the document and the 4 is the card's own lvl + 1.
      EXPECT_TRUE(h.find("500 из 800 ЦЮ до уровня 4"));
      ASSERT_TRUE(h.tap("Уровень 3"));
      EXPECT_EQ(opened, 1);
    }
  }
}

// The order in the stack matters, because the checks below pick pills by index: 0 is level 0, 2 is
// level 1, and 8 is level 250. Level 11 is the only one with an action.
TEST_F(RatingTest, Badges) {
  int taps = 0;
  auto& h = mount(ui::VStack({
      economy::LvlPill{0, 22},
      economy::LvlPill{-3, 22},
      economy::LvlPill{1, 22},
      economy::LvlPill{4, 22},
      economy::LvlPill{6, 22},
      economy::LvlPill{8, 22},
      economy::LvlPill{10, 22},
      economy::LvlPill{11, 34, [&taps] { ++taps; }},
      economy::LvlPill{250, 34},
      ui::View(economy::LvlBar{0, 8}).frame(200, 8),
      ui::View(economy::LvlBar{0.5, 8}).frame(200, 8),
      ui::View(economy::LvlBar{1.7, 8}).frame(200, 8),
  }));
  h.settle();
  EXPECT_FALSE(h.find("0"));
  EXPECT_FALSE(h.find("-3"));
  const auto pills = named("LvlPill");
  ASSERT_EQ(pills.size(), 9u);
  // Levels 0 and -3 still count among the nine pills: the node is there but has no height.
  EXPECT_EQ(pills[0].frame.height(), 0) << "below level 1 nothing, taking no space";
  EXPECT_NEAR(pills[2].frame.width(), 22, 0.5) << "one digit: a circle";
  EXPECT_NEAR(pills[2].frame.height(), 22, 0.5);
  // Compared with 34, the size this pill was given: at one digit its width would equal that.
  EXPECT_GT(pills[8].frame.width(), 34) << "longer numbers stretch into a pill";
  ASSERT_TRUE(h.tap("11"));
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(h.tap("10")) << "without an action the tap is taken and does nothing";
  // The three bars are judged by this picture alone; they stand for empty, half full, and a share
  // above 1.
  h.png(shot("levels"));
}

}  // namespace
