/*
 * Draws the cabinet from the one document held in State::data, and opens the campaign form and the
 * top-up dialog over it. Buttons either change the state or call the static actions; an action
 * that succeeds raises State::tick, and the load task keyed on tick then fetches the document
 * again. State::acting marks campaigns with a request under way, and the cards pass that on to
 * their buttons. State::topup keeps the record the dialog was opened for. Both overlays also
 * require a loaded document, so neither shows before the first load has succeeded.
 */
#include "channels/AdCabinetSheet.h"

#include <cmath>

#include "channels/AdFormSheet.h"
#include "channels/AdParts.h"
#include "channels/Identity.h"
#include "channels/Records.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {
// Lines of a campaign card's headline, text and refusal reason at most.
constexpr int kHeadLines = 3, kTextLines = 6, kWhyLines = 4;
}  // namespace

// Parses the record on each build and adds rows from the top down, leaving out the text, the
// refusal reason and the buttons when there is nothing to put in them. The button callbacks copy
// id and rec, since the locals here are gone by the time one is pressed.
View AdCabinetSheet::card(Cx c, core::AppVm& vm, const core::Rec& rec) {
  const Campaign a = Campaign::parse(rec);
  const QString st = a.st;
  const QString id = a.id;
  std::vector<View> rows{
      HStack({.spacing = 10},
             {
                 ChAvatar{a.cid, a.ava, 36},
                 VStack({.spacing = 0, .align = HGuide::Leading},
                        {
                            Text(a.name).font(Font::system(16, Weight::Bold)).foreground(P::text()).lineLimit(1),
                            Text(a.stt).font(Font::system(13, Weight::Semibold)).foreground(adStColor(st)),
                        }),
                 Spacer(),
             }),
      Text(a.head).font(Font::system(15, Weight::Semibold)).foreground(P::text()).lineLimit(kHeadLines),
  };
  // The form holds a campaign's words to a few lines; one made elsewhere may
  // be any length, and is cut short rather than push the cabinet's other
  // campaigns and buttons out of reach.
  if (!a.text.isEmpty()) rows.push_back(Text(a.text).font(Font::system(14)).foreground(P::muted()).lineLimit(kTextLines));
  if (!a.why.isEmpty())
    rows.push_back(
        Text(QStringLiteral("Причина: ") + a.why).font(Font::system(13)).foreground(P::red()).lineLimit(kWhyLines));
  rows.push_back(Text(QStringLiteral("Показов ") + core::Fmt::n(a.shows) + QStringLiteral(" · переходов ") +
                      core::Fmt::n(a.clk) + QStringLiteral(" · подписок ") + core::Fmt::n(a.subs))
                     .font(Font::system(14))
                     .foreground(P::text()));
  // The whole part of what was spent; a value past the 64-bit range shows as
  // the largest one rather than whatever the conversion makes of it.
  const double spent = std::trunc(a.spent);
  // The bound lies just under 2^63 (about 9.223e18), which keeps the cast to qint64 defined:
  // 1234.9 is truncated to 1234 and printed as such. Larger or non-finite values are printed from
  // the double itself, without a cast.
  const QString spentText = std::isfinite(spent) && std::abs(spent) < 9.2e18 ? QString::number(qint64(spent))
                                                                              : QString::number(spent, 'f', 0);
  rows.push_back(Text(QStringLiteral("Потрачено ") + spentText + QStringLiteral(" из ") + core::Fmt::n(a.bud) +
                      QStringLiteral(" ЦЮ · ") + core::Fmt::n(a.cpm) + QStringLiteral(" ЦЮ за 1000"))
                     .font(Font::system(13))
                     .foreground(P::dim()));
  std::vector<View> btns;
  // False while act() holds this id in acting, and passed to every button of the card, so a pause
  // and a stop are not offered together with one still on its way. act() checks the same set
  // again, which covers a second press that comes before the redraw.
  const bool idle = !c->acting.contains(id);
  // The status picks the buttons: "on" gives pause, top up and stop; "pause" gives resume, top up
  // and stop; "done" gives top up alone; "pending" gives stop alone. Any other status leaves the
  // list empty.
  if (st == u"on")
    btns.push_back(AdSmall{QStringLiteral("Пауза"), P::text(), [c, &vm, id] { pause(c, vm, id); }, idle});
  if (st == u"pause")
    btns.push_back(
        AdSmall{QStringLiteral("Продолжить"), P::green(), [c, &vm, id] { resume(c, vm, id); }, idle});
  // Sends nothing yet: setting topup opens the dialog, and the request goes out from there. The
  // whole record is kept because topUp() takes a record, not an id.
  if (st == u"on" || st == u"pause" || st == u"done")
    btns.push_back(AdSmall{QStringLiteral("Пополнить"), P::blue(), [c, rec] { c.set(&State::topup, rec); }, idle});
  if (st == u"pending" || st == u"on" || st == u"pause")
    btns.push_back(AdSmall{QStringLiteral("Остановить"), P::red(), [c, &vm, id] { stop(c, vm, id); }, idle});
  // The row scrolls sideways, so up to three buttons stay reachable on a narrow screen; without
  // buttons no empty row is added.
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
  // Keyed on tick, so raising it runs load() again. The channel to promote is passed every time,
  // but load() opens the form for it only once, guarded by autoOpened.
  c.task(c->tick, [c, &vm, pre] { return load(c, vm, pre); });

  View content;
  // True only until the first load succeeds: load() leaves data alone on failure, so a failed
  // reload keeps the cabinet already on screen.
  if (!c->data) {
    content = shell::notLoaded(c->failed, shell::retryLoad(c, &State::failed, &State::tick), 60).frame({.maxWidth = inf});
  } else {
    const AdCabinet d = AdCabinet::parse(*c->data);
    const QString cur = d.cur.isEmpty() ? QStringLiteral("ЦЮ") : d.cur;
    std::vector<View> col{
        VStack({.spacing = 8, .align = HGuide::Leading},
               {
                   Text(QStringLiteral("На балансе: ") + core::Fmt::n(d.bal) + u' ' + cur)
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
    const auto& items = d.items;
    if (items.isEmpty())
      col.push_back(Text(QStringLiteral("Кампаний пока нет")).font(Font::system(14)).foreground(P::muted()).padding(Top, 20));
    // Built as they scroll in: only the cards that show ask for their channel's picture.
    if (!items.isEmpty()) {
      // Rows are built after body() has returned, when d no longer exists, so the row builder
      // shares ownership of its own copy of the list. The row count and the indexes come from that
      // same copy and cannot disagree.
      auto shared = std::make_shared<const QList<core::Rec>>(items);
      col.push_back(LazyStack({.spacing = 12, .estimate = 190},
                              LazyRows{int(shared->size()), [](int i) { return Key(qint64(i)); },
                                       [shared, c, &vm](int i) { return card(c, vm, (*shared)[i]); }}));
    }
    content = ScrollView(VStack({.spacing = 12}, std::move(col)).padding(Insets{0, 14, 40, 14}));
  }

  // Taken when the view is built, so the confirm button still knows its campaign even if closing
  // the dialog has already cleared topup.
  const std::optional<core::Rec> camp = c->topup;
  // There is no separate flag for the dialog: the record's presence is the flag. Setting it to
  // true is ignored, because only a card can supply the record to open with.
  Binding<bool> topShown([c] { return c->topup.has_value(); },
                         [c](bool on) {
                           if (!on) c.set(&State::topup, std::nullopt);
                         });
  Binding<QString> amt = c.bind(&State::topAmt);
  auto doc = c->data;
  // The form reads its channels and limits from the document, hence the second condition on data.
  // When the form hands back a reloaded document, it is stored in data, and the next build passes
  // it to the form as d.
  return View(shell::FullSheet{QStringLiteral("Рекламный кабинет"), onClose, View(), content})
      .fullScreenCover(Binding<bool>([c] { return c->form && c->data.has_value(); },
                                     [c](bool on) { c.set(&State::form, on); }),
                       [c, &vm, doc, pre] {
                         return View(AdFormSheet{doc.value_or(core::Rec()), pre, [c] { c.set(&State::form, false); },
                                                 [c, &vm] {
                                                   // The budget is taken as soon as the campaign is
                                                   // sent, so after closing the form both the account
                                                   // and, through tick, the cabinet are read again.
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
                        // topUp() reads the typed amount and clears it by itself, so clearing here
                        // is needed only without a campaign. Clearing it before the call would
                        // lose the amount.
                        if (camp) topUp(c, vm, *camp);
                        else c.set(&State::topAmt, QString());
                      }},
             },
             &amt, QStringLiteral("Сколько ЦЮ (от 10)"));
}

}  // namespace channels
