// The channel's name, chip, avatar, cover colours and verification pill.
#include <QDir>
#include <QJsonArray>

#include "channels/Identity.h"
#include "shell/ShellFixture.h"
#include "core/Palette.h"
#include "ui/Ui.h"

namespace channels {
namespace {

using Identity = shelltest::ShellTest;

// One leading hash is optional, the case of the digits is free, and spaces and tabs around the
// text are dropped, but a newline is not. Exactly six hex digits must remain, so the three-digit
// short form and eight digits with alpha both give nullopt.
TEST(CoverColours, HexTextsReadAsOpaqueColoursOnlyInTheirOneForm) {
  struct Case {
    QString text;
    std::optional<QColor> c;
  };
  const QColor c1(0x1A, 0x2B, 0x3C);
  const Case cases[] = {
      {"#1A2B3C", c1},   {"1a2b3c", c1},        {" \t#1a2b3c  ", c1},  {"##1a2b3c", std::nullopt},
      {"1a2b3", std::nullopt}, {"1a2b3c4", std::nullopt}, {"1a2b3cff", std::nullopt}, {"#abc", std::nullopt},
      {"1a2b3g", std::nullopt}, {"#1a2b3c\n", std::nullopt}, {"", std::nullopt}, {"#", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = hexColor(c.text);
    EXPECT_EQ(got.has_value(), c.c.has_value()) << qPrintable(c.text);
    // EXPECT_EQ does not stop the test, so the colours are read only when both optionals hold one.
    if (got && c.c) {
      EXPECT_EQ(got->rgba(), c.c->rgba()) << qPrintable(c.text);
    }
  }
}

TEST(CoverColours, TheFirstTwoValidEntriesMakeTheCover) {
  auto doc = [](QJsonArray cov) { return std::optional<core::Rec>(core::Rec(QJsonObject{{"cov", cov}})); };
  // "zz" is no colour and 5 is no string, so both are passed over. The pair is therefore red and
  // green, and blue, the third valid entry, is ignored.
  const auto two = covColors(doc({"zz", "#FF0000", 5, "00FF00", "0000FF"}));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->first, QColor(255, 0, 0));
  EXPECT_EQ(two->second, QColor(0, 255, 0));
  // A cover needs two colours. One valid entry, an absent document, or a bare string where the
  // array belongs gives no cover at all.
  EXPECT_FALSE(covColors(doc({"#FF0000"})));
  EXPECT_FALSE(covColors(std::nullopt));
  EXPECT_FALSE(covColors(core::Rec(QJsonObject{{"cov", "#FF0000"}})));
}

TEST_F(Identity, NameBadgeChipAndPill) {
  mount(ui::VStack({ChName{"Канал", false, 17}, ChName{"Проверенный", true, 17},
                    ChChip{"Все", true, [] {}}, ChChip{"Мои", false, [] {}},
                    VerPill{"Канал подтверждён: официальная страница сервиса с новостями, обновлениями и конкурсами"},
                    ui::View(covBG(core::Rec(QJsonObject{{"cov", QJsonArray{"#2A62D8", "#68A9FF"}}}))).frame(200, 40)})
            .frame({.maxWidth = ui::inf, .maxHeight = ui::inf})
            .background(ui::Rectangle().fill(core::P::void_())));
  h->settle();
  // A badge may be listed under its qualified or its plain name, so both counts are added.
  EXPECT_EQ(named("shell::VerifiedBadge").size() + named("VerifiedBadge").size(), 2u);  // one in the name, one in the pill
  const QString dump = h->dumpTree();
  // The chip built with true draws its label in white.
  EXPECT_TRUE(dump.contains("\"Все\" 15 semibold #FFFFFF")) << qPrintable(dump);
  auto pill = h->find("Канал подтверждён: официальная страница сервиса с новостями, обновлениями и конкурсами");
  ASSERT_TRUE(pill);
  EXPECT_GT(pill.frame.height(), 20);  // wraps inside the capsule
  QDir().mkpath(KELVO_TEST_OUT);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-identity.png");
}

TEST_F(Identity, AvatarAsksForThePhotoOnlyWhenThereIsOne) {
  // The slash in the id becomes %2F, which keeps the id a single path segment.
  EXPECT_EQ(ChAvatar::path("a b/c", "1 2"), "/api/mod/ch/a%20b%2Fc/ava?v=1%202");
  EXPECT_EQ(ChAvatar::path("канал-1._~", "v"), "/api/mod/ch/канал-1._~/ava?v=v");
  mount(ui::HStack({ChAvatar{"c1", "", 52}, ChAvatar{"c2", "3", 90}}));
  h->settle();
  h->advance(100);
  QStringList asked;
  // url.path() leaves out the query, so the version after "?v=" plays no part in these
  // comparisons.
  for (const auto& r : fake->requests()) asked << r.url.path();
  EXPECT_FALSE(asked.contains("/api/mod/ch/c1/ava"));
  EXPECT_TRUE(asked.contains("/api/mod/ch/c2/ava"));
}

}  // namespace
}  // namespace channels
