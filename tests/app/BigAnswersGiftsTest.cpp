// The gifts screens in the big-answers table (BigAnswersTest.cpp): the gift
// shop with 20 000 gifts for sale, a profile's gifts with 20 000 gifts
// shown whole, and the market of upgraded gifts with 20 000 lots and
// models, each reached as the user reaches it.
#include "BigAnswers.h"
#include "shell/Root.h"

namespace {

using namespace bigtest;

// Lays the screen out turn by turn, the clock moving, until a text that
// starts with `start` is in the tree (shown or not); its whole text.
QString waitForText(BigAnswers& t, const QString& start) {
  QString found;
  testsupport::waitFor(
      [&] {
        t.h->settle();
        const auto all = t.h->findAll([&](const ui::Node& n) {
          return n.name() == QLatin1String("Text") && n.elem->text().startsWith(start);
        });
        if (!all.empty()) found = all.front().node->elem->text();
        return !found.isEmpty();
      },
      30000, [&] { t.h->advance(50); });
  return found;
}

// The own profile, open over the window, scrolled to its gifts' button.
void ownProfile(BigAnswers& t) {
  t.mount(shell::RootView{});
  t.h->advance(400);
  t.vm->openProfile(t.me);
  ASSERT_FALSE(waitForText(t, "Подарить себе").isEmpty());
  ASSERT_TRUE(t.h->scrollTo("Подарить себе", QPointF(195, 500)));
}

const Case kGiftCases[] = {
    {"GiftShop", "^/api/mod/gifts$",
     [](BigAnswers& t) {
       ownProfile(t);
       if (t.HasFatalFailure()) return;
       ASSERT_TRUE(t.h->tap("Подарить себе"));
       ASSERT_TRUE(testsupport::waitFor(
           [&] {
             t.h->settle();
             return t.shows("Подарок себе") && !t.shows("Загрузка…") && !t.shows("Повторить");
           },
           30000, [&] { t.h->advance(50); }));
       // Down the catalogue.
       for (int i = 0; i < 6; ++i) t.h->scroll(QPointF(195, 500), -400);
       t.h->advance(400);
     },
     {}},
    {"ProfileGifts", "^/api/mod/gifts/[^/]+$",
     [](BigAnswers& t) {
       ownProfile(t);
       if (t.HasFatalFailure()) return;
       // Every gift, and down through them.
       const QString all = waitForText(t, "Показать все · ");
       ASSERT_FALSE(all.isEmpty());
       ASSERT_TRUE(t.h->scrollTo(all, QPointF(195, 500)));
       ASSERT_TRUE(t.h->tap(all));
       t.h->settle();
       for (int i = 0; i < 6; ++i) t.h->scroll(QPointF(195, 500), -400);
       t.h->advance(400);
       ASSERT_FALSE(t.h->find("Подарить себе").visible) << "not down through the gifts";
     },
     {}},
    {"GiftMarket", "^/api/mod/gmarket$",
     [](BigAnswers& t) {
       ownProfile(t);
       if (t.HasFatalFailure()) return;
       // The gifts card's way to the market, and its gifts.
       ASSERT_TRUE(t.h->scrollTo("Маркет", QPointF(195, 500), 200));
       ASSERT_TRUE(t.h->tap("Маркет"));
       t.h->advance(600);
       const QString gifts = waitForText(t, "Подарки");
       ASSERT_FALSE(gifts.isEmpty());
       ASSERT_TRUE(t.h->tap(gifts));
       ASSERT_TRUE(testsupport::waitFor(
           [&] {
             t.h->settle();
             return !t.named("LotCard").empty();
           },
           30000, [&] { t.h->advance(50); }));
       for (int i = 0; i < 6; ++i) t.h->scroll(QPointF(195, 600), -400);
       t.h->advance(400);
     },
     {}},
};

INSTANTIATE_TEST_SUITE_P(Gifts, BigAnswerScreens, ::testing::ValuesIn(kGiftCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
