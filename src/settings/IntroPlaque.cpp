/*
 * Builds the card about a chat partner from the intro it is given: rows are gathered top to bottom
 * in one vector, then stacked. The account line and the button row are there for every intro,
 * while registration, country and shared groups get a row only when they have a value to show. The
 * card's own state is one flag that opens the report sheet, and the sheet's close callback clears
 * it. Blocking goes through AppVm and leaves that flag alone.
 */
#include "settings/IntroPlaque.h"

#include <QDateTime>
#include <algorithm>

#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Palette.h"
#include "settings/ReportSheet.h"
#include "shell/Common.h"

namespace settings {

using namespace ui;
namespace P = core::P;

QString regLabel(qint64 reg, const QTimeZone& tz) {
  static const char* const months[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                       "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
  // The zone decides the month near a boundary: 1709251199 is the last second of February 2024 in
  // UTC, but already March one hour to the east.
  const QDate d = QDateTime::fromSecsSinceEpoch(reg, tz).date();
  // QDate counts months from 1 and gives 0 for an invalid date; the clamp keeps both inside the
  // table, so 3 becomes 2 and 0 stays 0.
  const int m = std::clamp(d.month() - 1, 0, 11);
  return QString::fromUtf8(months[m]) + u' ' + QString::number(d.year());
}

View IntroPlaque::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  std::vector<View> lines;
  if (intro.official)
    lines.push_back(HStack({.spacing = 6}, {shell::VerifiedBadge{16}, Text(QStringLiteral("Официальный аккаунт"))
                                                                         .font(Font::system(15, Weight::Bold))
                                                                         .foreground(core::colorArgb(0xFF63DCFF))}));
  else
    lines.push_back(Text(QStringLiteral("Не официальный аккаунт"))
                        .font(Font::system(15, Weight::Bold))
                        .foreground(P::text())
                        .multilineTextAlignment(HGuide::Center));
  // Zero or less gets no row, where it would otherwise read as a date around 1970.
  if (intro.reg >= 1)
    lines.push_back(Text(QStringLiteral("Регистрация: ") + regLabel(intro.reg)).font(Font::system(13)).foreground(P::muted()));
  if (!intro.country.isEmpty())
    lines.push_back(Text(QStringLiteral("Номер телефона: ") + intro.country).font(Font::system(13)).foreground(P::muted()));
  if (intro.groups >= 1)
    lines.push_back(Text(QStringLiteral("Общих групп: ") + QString::number(intro.groups)).font(Font::system(13)).foreground(P::muted()));
  auto pill = [](const QString& t, QColor col, std::function<void()> tap) {
    return Button(Text(t)
                      .font(Font::system(14, Weight::Semibold))
                      .foreground(col)
                      .padding(Insets{8, 16, 8, 16})
                      .background(Capsule().fill(P::card2())),
                  std::move(tap));
  };
  // Copies for the callbacks, which run after body has returned. A tap asks for the opposite of
  // the state drawn: blocked true sends false.
  const QString key = pub;
  const bool blocked = intro.blocked;
  lines.push_back(HStack({.spacing = 10},
                         {
                             pill(QStringLiteral("Пожаловаться"), P::text(), [c] { c.set(&State::report, true); }),
                             pill(blocked ? QStringLiteral("Разблокировать") : QStringLiteral("Заблокировать"), P::red(),
                                  [&vm, key, blocked] { vm.blockUser(key, !blocked, nullptr); }),
                         })
                      .padding(Top, 4));
  return VStack({.spacing = 4}, std::move(lines))
      .padding(14)
      .frame({.maxWidth = inf})
      .background(RoundedRectangle(18).fill(P::card()))
      .padding(Insets{8, 24, 8, 24})
      .fullScreenCover(c.bind(&State::report), [c, key] { return View(ReportSheet{key, [c] { c.set(&State::report, false); }}); });
}

}  // namespace settings
