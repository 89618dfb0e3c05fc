// The Velto page: what the subscription gives, its plans, paying by the
// donation link with a screenshot, and for subscribers the nickname style
// editor; and the banner that opens it.
#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "economy/Velto.h"
#include "economy/Wallet.h"
#include "shell/Registry.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"

namespace economy {

using namespace ui;
namespace P = core::P;
using core::colorArgb;

namespace {


// Spacing made of an invisible rectangle with a fixed height, for places where there is no
// neighbouring view to carry the padding, such as the end of the page.
View gap(double h) { return Rectangle().fill(QColor(Qt::transparent)).frame({.height = h}); }

// Heading of a page section. The text is upper-cased here, so callers pass it in ordinary case;
// smallHead is the quieter heading inside the nickname editor and keeps the case it is given.
View label(const QString& t) {
  return Text(t.toUpper())
      .font(Font::system(12.5, Weight::Medium))
      .foreground(P::muted())
      .frame({.maxWidth = inf, .alignment = align::leading})
      .padding(Insets{18, 0, 2, 0});
}

View smallHead(const QString& t) {
  return Text(t)
      .font(Font::system(12.5))
      .foreground(P::muted())
      .frame({.maxWidth = inf, .alignment = align::leading})
      .padding(Insets{12, 0, 6, 0});
}

// One row for both perk lists. `live` alone decides the look: dark icon on a silver gradient for a
// perk that works, grey icon on a faint tile plus the "скоро" tag for one that is announced. The
// row has no action.
View perkRow(const Perk& p, bool live) {
  View tile = View(shell::Ico{p.icon, 19, live ? vxInk() : vxGrey()})
                  .frame(34, 34)
                  .background(live ? View(RoundedRectangle(10).fill(LinearGradient{
                                         .stops = {{0, colorArgb(0xFFD9DCE4)}, {1, colorArgb(0xFF8B92A1)}},
                                         .start = UnitPoint::topLeading(),
                                         .end = UnitPoint::bottomTrailing()}))
                                   : View(RoundedRectangle(10).fill(withAlpha(Qt::white, 0.08))));
  return HStack({.spacing = 12, .align = VGuide::Top},
                {
                    tile,
                    VStack({.spacing = 2, .align = HGuide::Leading},
                           {
                               Text(p.title)
                                   .font(Font::system(15.5, Weight::Semibold))
                                   .foreground(live ? P::text() : colorArgb(0xFFCFD3DC)),
                               Text(p.desc).font(Font::system(13)).foreground(vxGrey()),
                           }),
                    Spacer(4),
                    when(!live, Text("скоро")
                                    .font(Font::system(11, Weight::Bold))
                                    .foreground(vxGrey())
                                    .padding(Insets{2, 8, 2, 8})
                                    .overlay(Capsule().stroke(withAlpha(Qt::white, 0.18), 1))
                                    .padding(Top, 6)),
                })
      .padding(Vertical, 10);
}

// The card keeps no selection of its own: the caller passes `selected` and changes the state in
// `tap`. The outline is 1.5 wide in both states and only its colour changes, so choosing a plan
// does not shift the layout.
View planCard(const QString& title, const QString& subtitle, bool selected, std::function<void()> tap) {
  return Button(VStack({.spacing = 3},
                       {
                           Text(title).font(Font::system(20, Weight::Bold)).foreground(P::text()),
                           Text(subtitle)
                               .font(Font::system(12.5))
                               .foreground(vxGrey())
                               .multilineTextAlignment(HGuide::Center),
                       })
                    .frame({.maxWidth = inf})
                    .padding(Insets{14, 8, 14, 8})
                    .background(RoundedRectangle(16).fill(selected ? colorArgb(0x1FE6E8EE) : withAlpha(Qt::white, 0.06)))
                    .overlay(RoundedRectangle(16).stroke(selected ? vxSilver() : withAlpha(Qt::white, 0.12), 1.5)),
                std::move(tap));
}

using Ctx = ui::Ctx<VeltoScreen::State>;
using S = VeltoScreen::State;

// Edits the draft style held in the screen's state (nc, nc2, nst, nglow, nic), not the saved one
// in `c->d`. VeltoActions::load fills the draft from the document, so a repeated load replaces
// unsaved edits, while the document fetched after a lost payment answer replaces only `d` and
// leaves them alone. Nothing is sent until the save button calls saveNick.
View nickEditor(Ctx& c, core::AppVm& vm, const VeltoActions& act, const QStringList& colors, const QStringList& icons) {
  // The preview is built from the same five draft values that saveNick sends, so it shows what
  // would be saved. nc2 and nst have no control in this editor; they pass through as loaded, and
  // saving a new colour hands them back unchanged.
  const core::Fx fx{c->nc, c->nc2, c->nst, c->nglow, c->nic};
  // The own account may not be there yet, since load() asks for it after the page's document;
  // until then the preview uses a placeholder name.
  const QString name = vm.me() ? vm.me()->display() : QStringLiteral("Ник");
  static const QColor accent = QColor::fromRgbF(0.243f, 0.557f, 0.969f);

  // The empty string goes first and means "no colour of its own"; it is drawn as a cross. With
  // seven colours there are eight options, laid out as rows of five and three. With an empty
  // colour list the cross is still offered, so a colour can be taken off.
  QStringList options{QString()};
  options += colors;
  std::vector<View> colorRows;
  for (const auto& row : vxChunks(options, 5)) {
    std::vector<View> swatches;
    for (const QString& o : row) {
      View dot = o.isEmpty() ? ZStack({Circle().fill(P::card2()), shell::Ico{"close", 14, P::muted()}})
                             : Circle().fill(core::colorHex(o, accent));
      // The ring is drawn for every swatch, transparent when not selected, so all have the same
      // build. Selection compares the texts exactly: a saved colour that is missing from the list,
      // or spelled differently there, leaves no swatch ringed. The action copies `o`, because the
      // loop variable is gone by the time of a tap.
      swatches.push_back(Button(ZStack({dot, Circle().stroke(o == c->nc ? QColor(Qt::white) : QColor(Qt::transparent), 2)})
                                    .frame(36, 36),
                                [c, o] { c.set(&S::nc, o); })
                             .id("swatch:" + o));
    }
    colorRows.push_back(HStack({.spacing = 12}, std::move(swatches)));
  }
  std::vector<View> iconRows;
  // Icons have no "none" entry, unlike colours: a tap can only swap one for another, and parse()
  // puts "star" where none is saved. An empty list leaves the heading with no tiles under it.
  for (const auto& row : vxChunks(icons, 4)) {
    std::vector<View> tiles;
    for (const QString& ic : row) {
      const bool sel = ic == c->nic;
      // The two frames do different work: the inner one sizes the shape to 22, the outer one
      // centres it in the 46-point tile that takes the background and the tap.
      tiles.push_back(Button(shell::NickShape{ic}
                                 .shape()
                                 .fill(sel ? vxInk() : vxSilver())
                                 .frame(22, 22)
                                 .frame(46, 46)
                                 .background(RoundedRectangle(12).fill(sel ? vxSilver() : withAlpha(Qt::white, 0.08))),
                             [c, ic] { c.set(&S::nic, ic); })
                          .id("icon:" + ic));
    }
    iconRows.push_back(HStack({.spacing = 10}, std::move(tiles)));
  }
  // Captured by value, since `act` belongs to the body() call that built this view and the button
  // outlives it. saveNick reads the draft at the moment of the tap, not as it was when the button
  // was made.
  auto save = [act] { act.saveNick(); };
  return VStack({.spacing = 0},
                {
                    label("Мой ник"),
                    View(shell::NickText{name, fx, 22, P::text(), Weight::Semibold})
                        .frame({.maxWidth = inf})
                        .padding(14)
                        .background(RoundedRectangle(14).fill(withAlpha(Qt::white, 0.05)))
                        .padding(Top, 6),
                    smallHead("Цвет"),
                    VStack({.spacing = 10, .align = HGuide::Leading}, std::move(colorRows))
                        .frame({.maxWidth = inf, .alignment = align::leading}),
                    HStack({
                               Text("Свечение").font(Font::system(15)).foreground(P::text()),
                               Spacer(),
                               Toggle(c.bind(&S::nglow), View(), P::green()).id("glow"),
                           })
                        .padding(12)
                        .background(RoundedRectangle(12).fill(withAlpha(Qt::white, 0.05)))
                        .padding(Top, 12),
                    smallHead("Иконка рядом"),
                    VStack({.spacing = 10, .align = HGuide::Leading}, std::move(iconRows))
                        .frame({.maxWidth = inf, .alignment = align::leading}),
                    bigBtn("Сохранить ник", true, true, save).padding(Top, 14),
                });
}

// `forever` and `until` count only while `on` is true. With on = true and forever = true the date
// is ignored; with on = false the advertising line is shown, whatever the other two hold.
View header(bool on, bool forever, qint64 until) {
  const QString status = on && forever ? QStringLiteral("Подписка активна навсегда")
                         : on          ? QStringLiteral("Подписка активна до ") + VeltoScreen::dateText(until)
                                       : QStringLiteral("Серебряная звезда, свой стиль ника и скидки на ЦЮ");
  return VStack({.spacing = 0},
                {
                    ZStack({
                               Circle().fill(RadialGradient{.stops = {{0, colorArgb(0xFFFDFDFF)},
                                                                      {0.5, colorArgb(0xFFB4BAC7)},
                                                                      {1, colorArgb(0xFF5D6370)}},
                                                            .center = UnitPoint::topLeading(),
                                                            .startRadius = 4,
                                                            .endRadius = 80}),
                               Circle().stroke(withAlpha(Qt::white, 0.3), 1),
                               shell::Ico{"star", 46, vxInk()},
                           })
                        .frame(96, 96)
                        .padding(Top, 6),
                    Text("Kelvo Velto").font(Font::system(26, Weight::Heavy)).foreground(P::text()).padding(Top, 14),
                    Text(status)
                        .font(Font::system(14.5))
                        .foreground(vxGrey())
                        .multilineTextAlignment(HGuide::Center)
                        .padding(Top, 6),
                    when(on, Text("Velto включён")
                                 .font(Font::system(13, Weight::Bold))
                                 .foreground(vxSilver())
                                 .padding(Insets{5, 12, 5, 12})
                                 .background(Capsule().fill(colorArgb(0x24DCE1EB)))
                                 .padding(Top, 10)),
                })
      .frame({.maxWidth = inf});
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The order here is the order on the page. The rates are wording only and nothing is
// calculated from them: a fee of 5% times 0.6 gives the 3% named in the text, so a changed rate
// needs its text changed too.
const QList<Perk>& livePerks() {
  static const QList<Perk> l{
      {"star", "Серебряная звезда", "Значок у ника в чатах, списках, профиле и подарках."},
      {"edit", "Свой стиль ника",
       "Цвет, свечение и иконка рядом с ником. Градиент, неон и перелив настраиваются в веб-версии."},
      {"gift", "Улучшение подарков дешевле", "Улучшение до уникального на 25% дешевле."},
      {"wallet", "Меньше комиссия", "Переводы ЦЮ и продажа на маркете с комиссией ×0,6: вместо 5% будет 3%."},
      {"bag", "+10% ЦЮ при пополнении", "При покупке ЦЮ за рубли зачисляется на 10% больше."},
  };
  return l;
}

// Same shape as livePerks, but drawn dimmed and tagged. A perk that starts working is moved to the
// other list; its look follows from the list it is in.
const QList<Perk>& comingPerks() {
  static const QList<Perk> l{
      {"gift", "Подарок месяца", "Каждый месяц новый коллекционный подарок только для Velto."},
      {"cal", "Отложенные подарки", "Подарок придёт в нужную дату с открыткой, например на день рождения."},
      {"bag", "Алерты цен на маркете", "Пуш, когда нужный подарок появился ниже заданной цены."},
      {"chart", "Аналитика портфеля", "График стоимости подарков и прибыль от продаж."},
      {"star", "Темы и иконки приложения", "Цветные темы и альтернативные иконки Kelvo."},
      {"user", "Статус рядом с ником", "Короткая подпись: «на связи», «в пути», «слушаю музыку»."},
      {"lock", "Скрытое «прочитано» и чаты под паролем", "Не показывать прочтение и закрыть выбранные диалоги PIN-кодом."},
      {"clock", "Автоответчик и «Не беспокоить»", "Ответ, пока тебя нет, и режимы по расписанию."},
      {"bubble", "Отложенные и исчезающие сообщения", "Отправка в нужное время и таймер на самоудаление."},
      {"doc", "Избранное без лимита", "Заметки себе, теги и поиск по ним."},
      {"music", "Плейлисты без лимита", "Больше плейлистов, кроссфейд и расширенный эквалайзер."},
      {"panel", "Больше каналов и статистика", "Расширенная статистика и увеличенный лимит каналов."},
      {"team", "Ранний доступ", "Бета-версии и голосование за следующие функции."},
  };
  return l;
}

QString VeltoScreen::dateText(qint64 secs) { return core::Fmt::dMy(secs); }

// Shares the digit grouping of the ЦЮ page, so that a price reads the same on both: 1990 becomes
// "1 990".
QString VeltoScreen::spaced(qint64 n) { return TsyuBuyScreen::n(n); }

// `on` comes from whoever shows the banner; it loads nothing itself. The price in the advertising
// line is fixed text, while the page takes its prices from the document, so a new monthly price
// has to be written here as well.
View VeltoBanner::body() const {
  return Button(HStack({.spacing = 13},
                       {
                           ZStack({
                                      Circle().fill(RadialGradient{.stops = {{0, QColor(Qt::white)},
                                                                             {0.5, colorArgb(0xFFAEB4C2)},
                                                                             {1, colorArgb(0xFF6C7280)}},
                                                                   .center = UnitPoint::topLeading(),
                                                                   .startRadius = 2,
                                                                   .endRadius = 40}),
                                      shell::Ico{"star", 22, vxInk()},
                                  })
                               .frame(42, 42),
                           VStack({.spacing = 2, .align = HGuide::Leading},
                                  {
                                      Text("Kelvo Velto").font(Font::system(17, Weight::Bold)).foreground(P::text()),
                                      Text(on ? "Подписка активна" : "199 ₽ в месяц: звезда у ника, свой стиль, скидки")
                                          .font(Font::system(13))
                                          .foreground(vxGrey())
                                          .multilineTextAlignment(HGuide::Leading),
                                  }),
                           Spacer(4),
                           shell::Ico{"chv", 16, P::muted()},
                       })
                    .padding(14)
                    .background(RoundedRectangle(20).fill(LinearGradient{
                        .stops = {{0, colorArgb(0xFF2B2D35)}, {1, colorArgb(0xFF0E0F12)}},
                        .start = UnitPoint::topLeading(),
                        .end = UnitPoint::bottomTrailing()}))
                    .overlay(RoundedRectangle(20).stroke(withAlpha(Qt::white, 0.16), 0.5)),
                action)
      .padding(Horizontal, 14);
}

// Rebuilt from the state each time: without a document it shows only the loading or failure view,
// with one the whole page. Taps change the state or start an action in VeltoActions; views are
// never altered in place.
View VeltoScreen::body(ui::Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto openURL = c.env().openURL;
  // Holds the state handle, a plain pointer to the app model and a shared picker, so copies of it
  // can live on in button actions and in the load task. The model has to outlive them.
  const VeltoActions act{c, &vm, shell::registry(c).services.picker};
  // The attempt number is the task's key: retryLoad is given that field, and a changed number
  // loads again.
  c.task(c->attempt, [act] { return act.load(); });

  // Only the lack of a document leads here. When a later load fails, the page already loaded stays
  // on screen.
  if (!c->d)
    return shell::FullSheet{"Kelvo Velto", onClose, View(),
                            shell::notLoaded(c->failed, shell::retryLoad(c, &State::failed, &State::attempt), 40)};

  // A reference into the state, good for this build only, as a reload replaces the document.
  // Whatever a button needs later, such as `pub` and `link`, is copied into the PayBlock.
  const VeltoDoc& d = *c->d;
  const bool on = d.on;
  // `sent` outranks the document, which still holds the status from before the upload. Loaded as
  // "no" and then sent, the page shows the pending note at once instead of the rejection.
  const QString status = c->sent ? QStringLiteral("pending") : d.payStatus;
  const QString &pub = d.pub, &link = d.link;
  const qint64 month = d.month, year = d.year;
  // Anything but "y" counts as the monthly plan, the same rule as in VeltoScreen::price. The steps
  // and the pay button both use this amount, so they cannot disagree.
  const qint64 chosen = c->plan == u"y" ? year : month;

  std::vector<View> kids;
  kids.push_back(header(on, d.forever, d.until));
  if (on) kids.push_back(nickEditor(c, vm, act, d.colors, d.icons));
  kids.push_back(label("Уже работает"));
  for (const auto& p : livePerks()) kids.push_back(perkRow(p, true));
  kids.push_back(label("Скоро в Velto"));
  for (const auto& p : comingPerks()) kids.push_back(perkRow(p, false));
  kids.push_back(label(on ? "Продлить подписку" : "Подключить"));
  // Choosing a card also decides what the screenshot is sent for: attach() reads `plan` when the
  // upload starts. The 17% is fixed text that fits the default prices: twelve months at 199 make
  // 2388, and 1990 is about 16.7% less. Other prices from the service would need another figure.
  kids.push_back(HStack({.spacing = 10},
                        {
                            planCard(QString::number(month) + " ₽", "30 дней", c->plan == u"m",
                                     [c] { c.set(&State::plan, QStringLiteral("m")); }),
                            planCard(spaced(year) + " ₽", "год, дешевле на 17%", c->plan == u"y",
                                     [c] { c.set(&State::plan, QStringLiteral("y")); }),
                        })
                     .padding(Top, 6));
  // While a payment waits for staff the whole pay block is left out, so neither the link nor a
  // second screenshot is offered. The plan cards above stay.
  if (status == u"pending") {
    kids.push_back(vxNote("Заявка на проверке. Обычно подтверждаем в течение нескольких часов, Velto включится сам.", false));
  } else {
    // A rejected payment adds the warning but keeps the pay block below it, so the screenshot can
    // be sent again. With an empty status only the pay block appears.
    if (status == u"no")
      kids.push_back(vxNote(
          "Прошлый платёж не нашли. Проверь, что в комментарии указан твой ID, и приложи скриншот ещё раз.", true));
    auto attach = [act] { act.attach(); };
    // The values follow the field order of PayBlock: steps, pay label, ID, link, busy, action.
    // `busy` covers just the upload; while a picture is still being picked or converted the button
    // looks enabled, and attachShot drops the extra tap.
    for (auto& v : payBlock(vm, openURL,
                            {"1. Оплати " + QString::number(chosen) + " ₽ по ссылке. В комментарии напиши свой ID: " +
                                 pub + "\n2. Вернись сюда и приложи скриншот оплаты\n3. Мы проверим вручную и включим Velto",
                             (on ? "Продлить " : "Оплатить ") + QString::number(chosen) + " ₽", pub, link, c->busy, attach}))
      kids.push_back(std::move(v));
  }
  kids.push_back(Text("Оплата как донат. После подтверждения подписка включается на выбранный срок и продлевается вперёд.")
                     .font(Font::system(12.5))
                     .foreground(colorArgb(0xFF7F8593))
                     .frame({.maxWidth = inf, .alignment = align::leading})
                     .padding(Top, 14));
  kids.push_back(gap(30));
  // `kids` is moved from here, so every section has to be added before this point.
  return shell::FullSheet{"Kelvo Velto", onClose, View(),
                          ScrollView(VStack({.spacing = 0}, std::move(kids)).padding(Horizontal, 16))};
}

}  // namespace economy
