// Buying ЦЮ for roubles: pick a pack, pay it by the donation link with the
// own ID in the comment, attach the payment screenshot; staff credit it.
#include <cmath>

#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "economy/Velto.h"
#include "economy/Wallet.h"
#include "shell/Registry.h"
#include "shell/Forms.h"

namespace economy {

using namespace ui;
namespace P = core::P;
using core::colorArgb;

QString TsyuBuyScreen::n(qint64 v) { return core::Fmt::grouped(v); }

// The extra a pack gives over the rate of one for one, in whole percent: 550 for 500 roubles is
// 550 / 500 - 1, so 10. A pack that gives less than its price comes out negative, and the card
// then shows no bonus.
qint64 TsyuBuyScreen::bonus(const TsyuPack& pack) {
  const qint64 rub = pack.rub;
  // Keeps a zero price out of the division below, and a negative one from turning the sign round.
  if (rub < 1) return 0;
  const double pct = (double(pack.tsyu) / double(rub) - 1) * 100;
  // A pack told with amounts past any real one has no bonus to show (and
  // its figure would not round into a whole number).
  if (!(std::abs(pct) < 1e12)) return 0;
  // Rounds to the nearest whole percent: 310 for 300 roubles is 3.33 and shows as 3, while
  // anything under half a percent becomes 0 and is not shown.
  return std::lround(pct);
}

// Finds the pack to pay for: the one with the given id, or else the first of the list, so an empty
// or outdated choice still leads to a real pack. The result is a copy and doesn't depend on the
// list.
std::optional<TsyuPack> TsyuBuyScreen::chosen(const QList<TsyuPack>& packs, const QString& pack) {
  for (const auto& p : packs)
    if (p.id == pack) return p;
  // first() may not be called on an empty list, so this has to stand before it.
  if (packs.isEmpty()) return std::nullopt;
  return packs.first();
}

namespace {


// The amount follows the Velto state, but the percent is taken from the plain amount. A pack of
// 500 roubles with 550 plain and 605 for Velto reads 605 and "+10%" when Velto is on.
View packCard(const TsyuPack& p, bool on, const QString& cur, bool selected, std::function<void()> tap) {
  const qint64 amount = on ? p.tsyuVelto : p.tsyu;
  const qint64 b = TsyuBuyScreen::bonus(p);
  QString line = TsyuBuyScreen::n(amount) + u' ' + cur;
  if (b >= 1) line += QStringLiteral(" · +") + QString::number(b) + u'%';
  return Button(VStack({.spacing = 3},
                       {
                           Text(TsyuBuyScreen::n(p.rub) + " ₽").font(Font::system(20, Weight::Bold)).foreground(P::text()),
                           Text(line).font(Font::system(12.5)).foreground(vxGrey()).multilineTextAlignment(HGuide::Center),
                       })
                    .frame({.maxWidth = inf})
                    .padding(Insets{14, 8, 14, 8})
                    .background(RoundedRectangle(16).fill(selected ? colorArgb(0x1FE6E8EE) : withAlpha(Qt::white, 0.06)))
                    .overlay(RoundedRectangle(16).stroke(selected ? vxSilver() : withAlpha(Qt::white, 0.12), 1.5)),
                std::move(tap));
}

}  // namespace

View TsyuBuyScreen::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto openURL = c.env().openURL;
  const TsyuBuyActions act{c, &vm, shell::registry(c).services.picker};
  // Keyed by the attempt number, which the retry button below is given together with the error.
  c.task(c->attempt, [act] { return act.load(); });
  // Everything after this reads the document without asking again, so the return has to come
  // first. The sheet keeps its title and its way to close while there is nothing to show.
  if (!c->d)
    return shell::FullSheet{"Пополнить ЦЮ", onClose, View(),
                            shell::notLoaded(c->failed, shell::retryLoad(c, &State::failed, &State::attempt), 40)};

  const VeltoDoc& d = *c->d;
  const bool on = d.on;
  const QString &cur = d.cur, &pub = d.pub, &link = d.link;
  const QList<TsyuPack>& packs = d.packs;
  const auto pick = chosen(packs, c->pack);
  // Once a request has been sent from here it counts as pending, whatever the loaded document
  // says. Without this an earlier "no" would stay on screen after a new screenshot.
  const QString status = c->sent ? QStringLiteral("pending") : d.payStatus;

  std::vector<View> kids;
  if (d.balance)
    kids.push_back(Text(n(*d.balance) + u' ' + cur)
                       .font(Font::system(28, Weight::Heavy))
                       .foreground(P::text())
                       .padding(Top, 6));
  kids.push_back(Text("Твой баланс. Курс: 1 ₽ = 1 " + cur + ", на больших пакетах бонус." +
                      (on ? " У тебя Velto: ещё +10% к каждому пополнению."
                          : " С Kelvo Velto каждое пополнение даёт ещё +10%."))
                     .font(Font::system(14))
                     .foreground(vxGrey())
                     .multilineTextAlignment(HGuide::Center)
                     .padding(Top, 6));
  kids.push_back(Text("ПАКЕТ")
                     .font(Font::system(12.5, Weight::Medium))
                     .foreground(P::muted())
                     .frame({.maxWidth = inf, .alignment = align::leading})
                     .padding(Insets{18, 0, 8, 0}));
  std::vector<View> rows;
  for (const auto& row : vxChunks(packs, 2)) {
    std::vector<View> cards;
    for (const auto& p : row) {
      // The tap comes long after this loop, so the handler holds its own copy of the id and not a
      // reference into the row.
      const QString id = p.id;
      cards.push_back(packCard(p, on, cur, id == c->pack, [c, id] { c.set(&State::pack, id); }));
    }
    rows.push_back(HStack({.spacing = 10}, std::move(cards)));
  }
  kids.push_back(VStack({.spacing = 10}, std::move(rows)));

  // No pack means nothing to pay for: the note, the instructions and the link are then all left
  // out.
  if (pick) {
    // Picks the amount by the same rule as the pack's card, so the instructions promise exactly
    // the figure shown there.
    const qint64 rub = pick->rub, amount = on ? pick->tsyuVelto : pick->tsyu;
    // While a request waits to be checked, the note takes the place of the payment steps, so the
    // screen offers neither the link nor another attachment.
    if (status == u"pending") {
      kids.push_back(vxNote("Заявка на проверке. Обычно подтверждаем в течение нескольких часов, " + cur +
                                " зачислятся сами.",
                            false));
    } else {
      // A refusal only adds its note; the payment steps still follow, so the screenshot can be
      // attached again.
      if (status == u"no")
        kids.push_back(vxNote(
            "Прошлый платёж не нашли. Проверь, что в комментарии указан твой ID, и приложи скриншот ещё раз.", true));
      auto attach = [act] { act.attach(); };
      // The block comes as several views, which are moved one by one into the same column. The
      // roubles appear both in the first step and on the button, from the one value, so the two
      // can't differ.
      for (auto& v : payBlock(vm, openURL,
                              {"1. Оплати " + n(rub) + " ₽ по ссылке. В комментарии напиши свой ID: " + pub +
                                   "\n2. Вернись сюда и приложи скриншот оплаты\n3. Мы проверим вручную и зачислим " +
                                   n(amount) + u' ' + cur,
                               "Оплатить " + n(rub) + " ₽", pub, link, c->busy, attach}))
        kids.push_back(std::move(v));
    }
  }
  kids.push_back(Text("Оплата как донат. " + cur + " это внутренняя валюта Kelvo: её нельзя вывести обратно в рубли.")
                     .font(Font::system(12.5))
                     .foreground(colorArgb(0xFF7F8593))
                     .frame({.maxWidth = inf, .alignment = align::leading})
                     .padding(Top, 14));
  kids.push_back(Rectangle().fill(QColor(Qt::transparent)).frame({.height = 30}));
  return shell::FullSheet{"Пополнить ЦЮ", onClose, View(),
                          ScrollView(VStack({.spacing = 0}, std::move(kids)).padding(Horizontal, 16))};
}

}  // namespace economy
