// The wallet screen: the card, receiving and sending, the rating card, the
// map-mark reward, the weekly pay and the history, from one wallet document.
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "economy/Levels.h"
#include "economy/Wallet.h"
#include "shell/Forms.h"

namespace economy {

using namespace ui;
namespace P = core::P;

// Joins the sentence from pieces and adds the closing full stop last, so the optional clause about
// the next mark can slip in before it. With wait 10, base 5, n 2, max 20 and next 6 the text names
// 10 minutes and 5 per mark, then ends in "2 из 20, следующая принесёт 6."
QString EarnCard::txt() const {
  // With the reward off none of the numbers are read, so they need not make sense in that case.
  if (!e.on) return QStringLiteral("Награда за метки сейчас выключена.");
  QString t = QStringLiteral("Ставь метки на карте. За каждую, которая осталась на карте через ") +
              QString::number(e.wait) + QStringLiteral(" мин после постановки, — ") + QString::number(e.base) + u' ' +
              cur + QStringLiteral(", а за каждую следующую за день чуть больше. Сегодня засчитано ") +
              QString::number(e.n) + QStringLiteral(" из ") + QString::number(e.max);
  // The clause brings its own leading comma; at zero or below it is left out and the full stop
  // follows the daily count directly.
  if (e.next > 0) t += QStringLiteral(", следующая принесёт ") + QString::number(e.next);
  return t + u'.';
}

View EarnCard::body() const {
  return VStack({.spacing = 4, .align = HGuide::Leading},
                {
                    Text("Как получить " + cur).font(Font::system(15, Weight::Bold)).foreground(P::text()),
                    Text(txt()).font(Font::system(13)).foreground(P::muted()),
                })
      .frame({.maxWidth = inf, .alignment = align::leading})
      .padding(Insets{12, 16, 12, 16})
      .background(RoundedRectangle(16).fill(P::card()))
      .clipShape(RoundedRectangle(16));
}

namespace {

// The three taps of the wallet's cards, handed down as plain callbacks so that the builders below
// need no screen context. The receiving one serves both the bank card and its button.
struct Actions {
  std::function<void()> recv, send, rtg;
};

// The fill and the clip take the same radius: with different ones the content would stick out past
// the card's corners or be cut inside them.
View card(View v, double r) { return v.background(RoundedRectangle(r).fill(P::card())).clipShape(RoundedRectangle(r)); }

// The weekly sum stands on the left; the right side depends on automatic pay. The next date is
// read only when that is on, so it may be unset otherwise.
View salaryLine(const Salary& s, const QString& cur) {
  const QString right = s.autoPay ? QStringLiteral("Следующая выплата: ") + eDate(s.next)
                                  : QStringLiteral("Автовыплата пока выключена");
  return card(HStack({
                         Text(core::Fmt::n(s.weekly) + u' ' + cur + QStringLiteral(" в неделю"))
                             .font(Font::system(14, Weight::Semibold))
                             .foreground(P::text()),
                         Spacer(8),
                         Text(right)
                             .font(Font::system(13))
                             .foreground(P::muted())
                             .multilineTextAlignment(HGuide::Trailing),
                     })
                  .padding(Insets{12, 16, 12, 16}),
              16);
}

View history(const WalletDoc& d) {
  const QString& me = d.mePub;
  const QHash<QString, QString>& names = d.names;
  // Must come before the rows are built: the code below takes the front entry and counts the size
  // less one, and both need at least one entry.
  if (d.log.isEmpty())
    return card(Text("Операций пока нет")
                    .font(Font::system(15))
                    .foreground(P::muted())
                    .frame({.maxWidth = inf})
                    .padding(Vertical, 46),
                22);
  // The rows are built as they come into view: a long history costs the
  // screen's first frame only the entries that show. The rows after the
  // first carry their separator and are alike in height, so the history's
  // length is known from the few measured. Nothing of a row reaches the
  // card's rounded corners (they keep 12 points of padding): the card is its
  // rounded fill under the rows, with no clip to cut them.
  static const std::vector<QString> ids = [] {
    // Filled on the first call and kept from then on. Row keys are looked up here without a bounds
    // check, so kLogRows has to cover the longest log that is shown.
    std::vector<QString> v;
    for (int i = 0; i < MoneyScreen::kLogRows; ++i) v.push_back(QString::number(i));
    return v;
  }();
  // The rows are built after this function has returned, so their builder shares ownership of a
  // copy of the log instead of pointing into the document.
  auto entries = std::make_shared<const QList<WalletEntry>>(d.log);
  // The lazy rows start at the second entry, hence the shift by one: a log of 5 entries gives 4
  // rows, and row 0 takes key "1" and entry 1.
  LazyRows rest{int(entries->size()) - 1, [](int i) { return Key(ids[std::size_t(i) + 1]); },
                [entries, me, names](int i) { return View(LogRow{(*entries)[i + 1], me, names, true}); }};
  return VStack({.spacing = 0},
                {
                    View(LogRow{entries->front(), me, names, false}).id(0),
                    LazyStack({.spacing = 0, .estimate = 82}, std::move(rest)),
                })
      .background(RoundedRectangle(22).fill(P::card()));
}

// Lists the loaded wallet from top to bottom. Absent parts add no view, so the column leaves no
// gap for them.
std::vector<View> loaded(const WalletDoc& d, const Actions& a) {
  const QString& cur = d.cur;
  // What counts is that a treasury is present, not its size: an empty one still shows its line
  // with 0.
  const QString line = d.treasury ? QStringLiteral("Бюджет команды: ") + core::Fmt::n(*d.treasury) + u' ' + cur
                                  : QStringLiteral("Виртуальная карта");
  std::vector<View> out;
  out.push_back(BankCard{d.balance, cur, line, d.holder, d.card.right(4), a.recv});
  if (d.earn) out.push_back(EarnCard{*d.earn, cur});
  out.push_back(HStack({.spacing = 12}, {EcoBtn{"Получить", a.recv}, EcoBtn{"Отправить", a.send}}));
  out.push_back(RatingCard{a.rtg});
  // A salary below one a week is treated like none at all.
  if (d.salary && d.salary->weekly >= 1) out.push_back(salaryLine(*d.salary, cur));
  out.push_back(history(d));
  return out;
}

}  // namespace

View MoneyScreen::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const MoneyActions act{c, &vm};
  c.task(c->tick, [act] { return act.load(); });

  std::vector<View> kids;
  // A wallet already held wins over a failure, so an error message replaces the screen only while
  // there is nothing to show.
  if (c->eco) {
    Actions a{[c] { c.set(&State::recv, true); }, [c] { c.set(&State::send, true); },
              [c] { c.set(&State::rtg, true); }};
    for (auto& v : loaded(*c->eco, a)) kids.push_back(std::move(v));
  } else if (!c->failed.isEmpty()) {
    kids.push_back(shell::loadFailed(c->failed, [act] { act.retry(); }).padding(Top, 60));
  } else {
    kids.push_back(RoundedRectangle(24).fill(P::card()).frame({.height = 200}));
  }
  kids.push_back(Rectangle().fill(QColor(Qt::transparent)).frame({.height = 30}));

  // The sheets' builders keep this copy, so their contents come from the wallet this pass was
  // drawn with.
  const std::optional<WalletDoc> eco = c->eco;
  return View(shell::FullSheet{"Деньги", onClose, View(),
                               ScrollView(VStack({.spacing = 14}, std::move(kids)).padding(Horizontal, 14))})
      .sheet(
          c.bind(&State::recv),
          [c, eco] {
            if (!eco) return View();
            return View(ReceiveDialog{eco->mePub, eco->card, eco->cur,
                                      [c] { c.set(&State::recv, false); }});
          },
          {.detents = {Detent::fixed(380)}})
      .fullScreenCover(c.bind(&State::rtg), [c] { return View(RatingSheet{[c] { c.set(&State::rtg, false); }}); })
      .sheet(c.bind(&State::send), [act, eco] {
        if (!eco) return View();
        // The dialog takes the raw record and parses its own terms from it. Its first callback
        // reports a finished transfer, the second passes on the wallet document that is read again
        // after a lost answer.
        return View(SendDialog{eco->rec, eco->cur, [act](bool sent) { act.sendClosed(sent); },
                               [act](const core::Rec& d) { act.show(d); }});
      });
}

}  // namespace economy
