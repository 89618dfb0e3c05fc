// The rating card of the wallet and the full rating sheet: the level, the
// progress to the next one, the bonuses it brings and what counts.
#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "economy/Levels.h"
#include "economy/Wallet.h"
#include "shell/Forms.h"

namespace economy {

using namespace ui;
namespace P = core::P;
using core::colorArgb;

namespace {


// Panel shared by the wallet's rating card and the sheet's sections. Padding belongs to the
// content passed in, since the sections need different insets.
View card16(View v) { return v.background(RoundedRectangle(16).fill(P::card())).clipShape(RoundedRectangle(16)); }

// Half a point high and as wide as it is allowed to be; the rows that use it put it above their
// own content, never below.
View divider() { return Rectangle().fill(withAlpha(Qt::white, 0.08)).frame({.maxWidth = inf, .height = 0.5}); }

View head(const QString& t) {
  return Text(t)
      .font(Font::system(13, Weight::Semibold))
      .foreground(P::muted())
      .frame({.maxWidth = inf, .alignment = align::leading})
      .padding(Leading, 2);
}

// One line of the bonus panel. The caller decides on the separator, because only it knows whether
// another row stands above this one.
View bonus(const QString& title, const QString& value, bool line) {
  return VStack({.spacing = 0},
                {
                    when(line, divider()),
                    HStack({
                               Text(title).font(Font::system(15)).foreground(P::text()),
                               Spacer(),
                               Text(value).font(Font::system(15, Weight::Semibold)).foreground(colorArgb(0xFF34D399)),
                           })
                        .padding(Vertical, 12),
                });
}

// The word keeps the full green while its background takes the same green at 18 percent opacity. A
// rule that doesn't count gets the muted text on a faint white instead.
View ruleMark(bool plus) {
  const QColor green = colorArgb(0xFF34D399);
  QColor tint = green;
  tint.setAlphaF(0.18);
  return Text(plus ? "ПЛЮС" : "НЕ СЧИТАЕТСЯ")
      .font(Font::system(10, Weight::Bold))
      .foreground(plus ? green : P::muted())
      .padding(Insets{3, 6, 3, 6})
      .background(RoundedRectangle(6).fill(plus ? tint : withAlpha(Qt::white, 0.10)));
}

// The mark and the heading share a line, with the explanation below. The separator sits outside
// the vertical padding, so it touches the edge of the row and not its text.
View rule(const RatingRule& e, bool line) {
  return VStack({.spacing = 0},
                {
                    when(line, divider()),
                    VStack({.spacing = 3, .align = HGuide::Leading},
                           {
                               HStack({.spacing = 8},
                                      {
                                          ruleMark(e.plus),
                                          Text(e.h).font(Font::system(15, Weight::Semibold)).foreground(P::text()),
                                      }),
                               Text(e.d).font(Font::system(13)).foreground(P::muted()),
                           })
                        .frame({.maxWidth = inf, .alignment = align::leading})
                        .padding(Vertical, 11),
                });
}

// An empty strip of a fixed height, unlike the toolkit's Spacer, which the rows above use to push
// their ends apart.
View spacer(double h) { return Rectangle().fill(QColor(Qt::transparent)).frame({.height = h}); }

}  // namespace

// Starts its own load and draws nothing until a rating has arrived. The loader drops both a failed
// call and an unreadable answer, so in those cases the wallet goes on without this card and
// without an error.
View RatingCard::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  c.task([c, vm = &vm] { return RatingActions::loadCard(c, vm); });
  if (!c->r) return EmptyView();
  const Rating& r = *c->r;
  const qint64 lvl = r.lvl;
  // Staff have no level, and their document may come without points or a bound, which the progress
  // line below would need.
  if (lvl < 1) return EmptyView();
  const QString& cur = r.cur;
  // The whole card is the button. Level 3 with 120 points and a bound of 500 reads "120 из 500",
  // followed by the currency and "до уровня 4".
  return Button(card16(HStack({.spacing = 12},
                              {
                                  LvlPill{lvl, 34},
                                  VStack({.spacing = 2, .align = HGuide::Leading},
                                         {
                                             Text("Уровень " + QString::number(lvl))
                                                 .font(Font::system(15, Weight::Semibold))
                                                 .foreground(P::text()),
                                             Text(core::Fmt::n(r.pts) + " из " + core::Fmt::n(r.to) + u' ' +
                                                  cur + " до уровня " + QString::number(lvl + 1))
                                                 .font(Font::system(13))
                                                 .foreground(P::muted()),
                                             View(LvlBar{r.pct, 5}).padding(Top, 5),
                                         }),
                                  Spacer(),
                              })
                           .padding(Insets{12, 16, 12, 16})),
                onOpen);
}

// Draws a rating that has already been parsed, in one of two forms: a short notice for those
// without a level, or the badge, progress, bonuses and rules. It touches no state, so it can be
// called with any parsed rating.
View RatingSheet::levelBody(const Rating& r) {
  const qint64 lvl = r.lvl;
  const QString& cur = r.cur;
  std::vector<View> kids;
  // Only the currency is used here: the check made before parsing lets points and bound be absent
  // below level 1, so showing them would give meaningless figures.
  if (lvl <= 0) {
    kids.push_back(Text("Без уровня").font(Font::system(20, Weight::Bold)).foreground(P::text()).padding(Top, 40));
    kids.push_back(Text("У администрации уровня нет: " + cur + " не тратятся, а уходят в казну.")
                       .font(Font::system(14))
                       .foreground(P::muted())
                       .multilineTextAlignment(HGuide::Center));
  } else {
    const QString now = QStringLiteral("Уровень ") + QString::number(lvl);
    const QString next = QStringLiteral("Уровень ") + QString::number(lvl + 1);
    // The pair becomes the two ends of the badge's gradient, from the top left corner to the
    // bottom right. The digit colour is asked for by the same level, so that both follow it
    // together.
    const auto [a, b] = lvlColors(lvl);
    kids.push_back(Text(QString::number(lvl))
                       .font(Font::system(34, Weight::Heavy))
                       .foreground(lvlDigits(lvl))
                       .frame(76, 76)
                       .background(LinearGradient{.stops = {{0, a}, {1, b}},
                                                  .start = UnitPoint::topLeading(),
                                                  .end = UnitPoint::bottomTrailing()})
                       .clipShape(RoundedRectangle(24))
                       .padding(Top, 10));
    kids.push_back(Text(now).font(Font::system(20, Weight::Bold)).foreground(P::text()));
    kids.push_back(Text("Рейтинг растёт, когда ты тратишь " + cur).font(Font::system(13)).foreground(P::muted()));
    // The bar takes the server's own share and doesn't work it out from the points and the bound
    // printed under it. A change to how progress is counted therefore has to reach pct as well as
    // those two.
    kids.push_back(card16(VStack({.spacing = 0},
                                 {
                                     HStack({
                                         Text(now).font(Font::system(13, Weight::Semibold)).foreground(P::text()),
                                         Spacer(),
                                         Text(next).font(Font::system(13, Weight::Semibold)).foreground(P::text()),
                                     }),
                                     View(LvlBar{r.pct, 8}).padding(Vertical, 10),
                                     Text(core::Fmt::n(r.pts) + " / " + core::Fmt::n(r.to) + u' ' + cur)
                                         .font(Font::system(13))
                                         .foreground(P::muted()),
                                 })
                              .padding(Insets{14, 16, 14, 16})));
    kids.push_back(head("Твои бонусы"));
    // Both are whole percents told as positive numbers; the sign is added only when they are
    // printed, so a fee cut of 5 becomes "−5%".
    const qint64 fee = r.feeOff, day = r.dayUp;
    std::vector<View> bonuses;
    // With neither bonus the panel would be empty, so it explains when they start. These are whole
    // numbers, so whenever this test fails at least one of the two rows below is added.
    if (fee <= 0 && day <= 0) {
      bonuses.push_back(Text("Бонусы появятся с уровня 2: меньше комиссия и выше дневной лимит переводов.")
                            .font(Font::system(13))
                            .foreground(P::muted())
                            .frame({.maxWidth = inf, .alignment = align::leading})
                            .padding(Vertical, 12));
    } else {
      if (fee >= 1) bonuses.push_back(bonus("Комиссия переводов", "−" + QString::number(fee) + "%", false));
      // The separator depends on the fee row: a fee cut of 5 and a limit rise of 20 give two rows
      // with a line between them, while a cut of 0 leaves the limit row alone and without a line.
      if (day >= 1) bonuses.push_back(bonus("Дневной лимит переводов", "+" + QString::number(day) + "%", fee >= 1));
    }
    kids.push_back(card16(VStack({.spacing = 0}, std::move(bonuses)).padding(Horizontal, 16)));
    kids.push_back(head("Что считается"));
    std::vector<View> rules;
    // Rules keep the server's order, and each but the first carries a separator above it.
    for (int i = 0; i < r.rules.size(); ++i) rules.push_back(rule(r.rules[i], i > 0));
    kids.push_back(card16(VStack({.spacing = 0}, std::move(rules)).padding(Horizontal, 16)));
  }
  // Added after both forms, so the last panel or the notice can be scrolled clear of the bottom
  // edge.
  kids.push_back(spacer(30));
  return VStack({.spacing = 14}, std::move(kids)).padding(Horizontal, 14);
}

View RatingSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  // The attempt number is the task's key: a retry clears the error and raises it, which starts the
  // load again. Clearing the error alone would leave the loading text standing with no request
  // behind it.
  c.task(c->attempt, [c, vm = &vm] { return RatingActions::loadSheet(c, vm); });
  View content;
  // The rating is asked for first, then the error, and the loading text is what remains when there
  // is neither. A successful load stores the rating and clears the error in one update, so no pass
  // sees one without the other.
  if (c->r) {
    content = levelBody(*c->r);
  } else if (!c->failed.isEmpty()) {
    // A failed load says so and offers another try instead of loading for ever.
    content = shell::loadFailed(c->failed, [c] { RatingActions::retry(c); })
                  .padding(Insets{60, 24, 0, 24});
  } else {
    content = Text("Загрузка…").font(Font::system(15)).foreground(P::muted()).frame({.maxWidth = inf}).padding(Top, 60);
  }
  return shell::FullSheet{"Рейтинг", onClose, View(), ScrollView(content)};
}

}  // namespace economy
