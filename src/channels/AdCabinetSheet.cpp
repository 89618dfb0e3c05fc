#include "channels/AdCabinetSheet.h"

#include <cmath>

#include "channels/AdFormSheet.h"
#include "channels/AdParts.h"
#include "channels/Identity.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {

const QString kAds = QStringLiteral("/api/mod/ads");

}  // namespace

void AdCabinetSheet::act(Cx c, core::AppVm& vm, QJsonObject body, QString ok) {
  const QString camp = body.value(u"id").toString();
  if (c->acting.contains(camp)) return;
  c.update([&](State& s) { s.acting.insert(camp); });
  auto t = async::spawn([c, &vm, body, ok, camp]() -> async::Task<void> {
    // Sent once: a top-up (or a stop) tried again after a lost answer is
    // made once. The cabinet and the balance are reloaded before the user
    // hears that it may have gone through.
    auto reload = [c, &vm]() -> async::Task<bool> {
      auto call = vm.call(kAds, std::nullopt, [](const QString&) {});
      std::optional<core::Rec> d = co_await call;
      if (d) c.set(&State::data, d);
      vm.reloadMe();
      co_return false;
    };
    auto call = vm.callOnce(kAds, body, nullptr, reload);
    core::Once o = co_await call;
    c.update([&](State& s) { s.acting.remove(camp); });
    const std::optional<core::Rec> r = o.rec;
    if (!r) co_return;
    if (!ok.isEmpty()) vm.say(ok);
    vm.reloadMe();
    c.update([](State& s) { ++s.tick; });
  });
}

void AdCabinetSheet::topUp(Cx c, core::AppVm& vm, const core::Rec& camp) {
  const TopUp t = readTopUp(c->topAmt);
  c.set(&State::topAmt, QString());
  // A number past the 64-bit range is no slip of the finger worth ignoring:
  // the user learns why nothing was sent.
  if (t.kind == TopUp::TooBig) {
    vm.say(QStringLiteral("Слишком большая сумма"));
    return;
  }
  if (t.kind != TopUp::Amount || t.amt < 10) return;
  act(c, vm, {{"act", "topup"}, {"id", camp.str(u"id")}, {"amt", t.amt}}, QStringLiteral("Бюджет пополнен"));
}

View AdCabinetSheet::card(Cx c, core::AppVm& vm, const core::Rec& a) {
  const QString st = a.str(u"st");
  const QString id = a.str(u"id");
  std::vector<View> rows{
      HStack({.spacing = 10},
             {
                 ChAvatar{a.str(u"cid"), a.str(u"ava"), 36},
                 VStack({.spacing = 0, .align = HGuide::Leading},
                        {
                            Text(a.str(u"name")).font(Font::system(16, Weight::Bold)).foreground(P::text()).lineLimit(1),
                            Text(a.str(u"stt")).font(Font::system(13, Weight::Semibold)).foreground(adStColor(st)),
                        }),
                 Spacer(),
             }),
      Text(a.str(u"head")).font(Font::system(15, Weight::Semibold)).foreground(P::text()),
  };
  if (!a.str(u"text").isEmpty()) rows.push_back(Text(a.str(u"text")).font(Font::system(14)).foreground(P::muted()));
  if (!a.str(u"why").isEmpty())
    rows.push_back(Text(QStringLiteral("Причина: ") + a.str(u"why")).font(Font::system(13)).foreground(P::red()));
  rows.push_back(Text(QStringLiteral("Показов ") + core::Fmt::n(a.int_(u"shows")) + QStringLiteral(" · переходов ") +
                      core::Fmt::n(a.int_(u"clk")) + QStringLiteral(" · подписок ") + core::Fmt::n(a.int_(u"subs")))
                     .font(Font::system(14))
                     .foreground(P::text()));
  // The whole part of what was spent; a value past the 64-bit range shows as
  // the largest one rather than whatever the conversion makes of it.
  const double spent = std::trunc(a.dbl(u"spent"));
  const QString spentText = std::isfinite(spent) && std::abs(spent) < 9.2e18 ? QString::number(qint64(spent))
                                                                              : QString::number(spent, 'f', 0);
  rows.push_back(Text(QStringLiteral("Потрачено ") + spentText + QStringLiteral(" из ") + core::Fmt::n(a.int_(u"bud")) +
                      QStringLiteral(" ЦЮ · ") + core::Fmt::n(a.int_(u"cpm")) + QStringLiteral(" ЦЮ за 1000"))
                     .font(Font::system(13))
                     .foreground(P::dim()));
  std::vector<View> btns;
  const bool idle = !c->acting.contains(id);
  if (st == u"on")
    btns.push_back(AdSmall{QStringLiteral("Пауза"), P::text(), [c, &vm, id] { act(c, vm, {{"act", "pause"}, {"id", id}}); }, idle});
  if (st == u"pause")
    btns.push_back(
        AdSmall{QStringLiteral("Продолжить"), P::green(), [c, &vm, id] { act(c, vm, {{"act", "resume"}, {"id", id}}); }, idle});
  if (st == u"on" || st == u"pause" || st == u"done")
    btns.push_back(AdSmall{QStringLiteral("Пополнить"), P::blue(), [c, a] { c.set(&State::topup, a); }, idle});
  if (st == u"pending" || st == u"on" || st == u"pause")
    btns.push_back(AdSmall{QStringLiteral("Остановить"), P::red(), [c, &vm, id] {
                             act(c, vm, {{"act", "stop"}, {"id", id}}, QStringLiteral("Остановлено, остаток возвращён"));
                           }, idle});
  if (!btns.empty())
    rows.push_back(ScrollView(ScrollOpts{.axis = Axis::H, .indicators = false}, HStack({.spacing = 8}, std::move(btns))));
  return VStack({.spacing = 6, .align = HGuide::Leading}, std::move(rows))
      .frame({.maxWidth = inf, .alignment = align::leading})
      .padding(14)
      .cardBG(18);
}

View AdCabinetSheet::body(Cx& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto pre = preCid;
  c.task(c->tick, [c, &vm, pre]() -> async::Task<void> {
    auto call = vm.call(kAds);
    std::optional<core::Rec> r = co_await call;
    if (!r) co_return;
    c.update([&](State& s) {
      s.data = *r;
      if (pre && !s.autoOpened) {
        s.autoOpened = true;
        s.form = true;
      }
    });
  });

  View content;
  if (!c->data) {
    content = VStack({.spacing = 0},
                     {
                         Text(QStringLiteral("Загрузка…")).font(Font::system(15)).foreground(P::muted()).padding(Top, 60),
                         Spacer(),
                     })
                  .frame({.maxWidth = inf});
  } else {
    const core::Rec& d = *c->data;
    const QString cur = d.str(u"cur").isEmpty() ? QStringLiteral("ЦЮ") : d.str(u"cur");
    std::vector<View> col{
        VStack({.spacing = 8, .align = HGuide::Leading},
               {
                   Text(QStringLiteral("На балансе: ") + core::Fmt::n(d.int_(u"bal")) + u' ' + cur)
                       .font(Font::system(17, Weight::Bold))
                       .foreground(P::text()),
                   Text(QStringLiteral("Реклама показывается в ленте каналов с пометкой «Реклама», с таким же блоком "
                                       "комментариев. Оплата за показы: списывается цена за 1000 показов "
                                       "пропорционально реальным просмотрам. Каждая заявка сначала проверяется "
                                       "модератором; при отклонении ЦЮ возвращаются."))
                       .font(Font::system(13))
                       .foreground(P::muted()),
                   shell::PrimaryBtn{QStringLiteral("Новая кампания"), true, P::blue(), [c] { c.set(&State::form, true); }},
               })
            .frame({.maxWidth = inf, .alignment = align::leading})
            .padding(14)
            .cardBG(18),
    };
    const auto items = d.arr(u"items");
    if (items.isEmpty())
      col.push_back(Text(QStringLiteral("Кампаний пока нет")).font(Font::system(14)).foreground(P::muted()).padding(Top, 20));
    for (qsizetype i = 0; i < items.size(); ++i) col.push_back(View(card(c, vm, items[i])).id(i));
    content = ScrollView(VStack({.spacing = 12}, std::move(col)).padding(Insets{0, 14, 40, 14}));
  }

  const std::optional<core::Rec> camp = c->topup;
  Binding<bool> topShown([c] { return c->topup.has_value(); },
                         [c](bool on) {
                           if (!on) c.set(&State::topup, std::nullopt);
                         });
  Binding<QString> amt = c.bind(&State::topAmt);
  auto doc = c->data;
  return View(shell::FullSheet{QStringLiteral("Рекламный кабинет"), onClose, View(), content})
      .fullScreenCover(Binding<bool>([c] { return c->form && c->data.has_value(); },
                                     [c](bool on) { c.set(&State::form, on); }),
                       [c, &vm, doc, pre] {
                         return View(AdFormSheet{doc.value_or(core::Rec()), pre, [c] { c.set(&State::form, false); },
                                                 [c, &vm] {
                                                   c.set(&State::form, false);
                                                   vm.say(QStringLiteral("Заявка отправлена на проверку"));
                                                   vm.reloadMe();
                                                   c.update([](State& s) { ++s.tick; });
                                                 },
                                                 [c](const core::Rec& d) { c.set(&State::data, std::optional<core::Rec>(d)); }});
                       })
      .alert(Binding<bool>([c] { return c->topup.has_value() && c->data.has_value(); }, [topShown](bool on) { topShown.set(on); }),
             QStringLiteral("Пополнить бюджет"), QString(),
             {
                 {.title = QStringLiteral("Отмена"), .action = [c] { c.set(&State::topAmt, QString()); }, .role = AlertButton::Cancel},
                 {.title = QStringLiteral("Пополнить"),
                  .action =
                      [c, &vm, camp] {
                        if (camp) topUp(c, vm, *camp);
                        else c.set(&State::topAmt, QString());
                      }},
             },
             &amt, QStringLiteral("Сколько ЦЮ (от 10)"));
}

}  // namespace channels
