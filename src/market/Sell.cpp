// The sale price entry of an owned number or username: the price typed, the
// bounds and the commission of the store's document, and one listing per tap.
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Trim.h"
#include "market/Market.h"
#include "shell/Forms.h"

namespace market {

using namespace ui;
namespace P = core::P;

// Reads a typed price and puts an owned number or username on sale. The same parser serves the
// hint, the state of the button and the sale itself, so the three agree on what was typed, and 0
// stands for "no usable price". The sheet works on either store through their common base, which
// supplies the bounds, the fee and the post; it closes after an answer has come.
qint64 priceValue(const QString& text) {
  qint64 v = 0;
  bool any = false;
  for (char32_t u : text.toUcs4()) {
    // Spaces, letters and signs are passed over, so "1 500 ЦЮ" reads as 1500.
    if (!QChar::isNumber(u)) continue;
    // isNumber also accepts digits of other scripts and signs such as "½". One of these voids the
    // whole text, since dropping it would give a different price from the one seen.
    if (u < U'0' || u > U'9') return 0;
    any = true;
    const int d = int(u - U'0');
    // Asked before multiplying, as signed overflow is undefined. With v at 922337203685477580 a
    // further 7 still fits and gives the largest qint64, while an 8 returns 0.
    if (v > (std::numeric_limits<qint64>::max() - d) / 10) return 0;
    v = v * 10 + d;
  }
  return any ? v : 0;
}

// Zero, from an empty field or a refused text, asks for a price. A value within the bounds shows
// what is left after the fee: at 1000 with a fee of 50 the seller sees 950. Anything else names
// the bounds.
QString SellSheet::hintText(const CollectVmBase& s, qint64 value) {
  const qint64 lo = s.intOr(u"min", defaults::kMin), hi = s.intOr(u"max", defaults::kMax);
  const QString pct = QString::number(s.feePct());
  if (value == 0) return QStringLiteral("Укажи цену. Комиссия маркета ") + pct + QStringLiteral("% берётся с продавца.");
  if (value >= lo && value <= hi) {
    const qint64 fee = s.marketFee(value);
    return QStringLiteral("Ты получишь ") + core::Fmt::n(value - fee) + u' ' + s.cur() + QStringLiteral(", комиссия ") +
           pct + QStringLiteral("% (") + core::Fmt::n(fee) + u')';
  }
  return QStringLiteral("Цена от ") + core::Fmt::n(lo) + QStringLiteral(" до ") + core::Fmt::n(hi) + u' ' + s.cur();
}

View SellSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  std::shared_ptr<CollectVmBase> s = anon ? std::static_pointer_cast<CollectVmBase>(anon)
                                          : std::static_pointer_cast<CollectVmBase>(uname);
  c.observe(*s);
  const bool isNum = bool(anon);
  std::optional<AnonItem> a = anon ? anon->item(key) : std::nullopt;
  std::optional<UnameItem> u = uname ? uname->item(key) : std::nullopt;
  // If the store does not hold the key, there is no item row, the sheet takes its selling title,
  // and the example starts from the default price.
  const bool held = a || u;
  const qint64 sale = a ? a->sale : u ? u->sale : 0;
  const qint64 itemPrice = a ? a->price : u ? u->price : defaults::kPrice;
  const bool listed = held && sale >= 1;
  const qint64 value = priceValue(c->text);
  const qint64 lo = s->intOr(u"min", defaults::kMin), hi = s->intOr(u"max", defaults::kMax);
  // The last condition holds even if the document's minimum is 0 or less.
  const bool valid = value >= lo && value <= hi && value >= 1;
  // The sample price is three times a number's price or twice a username's, but not under the
  // minimum: at price 100 and minimum 50 it is 300 or 200, and at minimum 500 it is 500.
  const qint64 example = std::max(lo, itemPrice * (isNum ? 3 : 2));

  c.onAppear([c, listed, sale] {
    // The current sale price is filled in only while the field is empty, so typed text is not
    // overwritten.
    if (listed && c->text.isEmpty()) c.set(&State::text, QString::number(sale));
  });

  const QString title = listed ? QStringLiteral("Изменить цену")
                        : isNum ? QStringLiteral("Продать номер")
                                : QStringLiteral("Продать юзернейм");
  std::vector<View> rows;
  if (a) rows.push_back(View(AnonText{a->fmt, a->tier, 28}).frame({.maxWidth = inf}).padding(Vertical, 8));
  if (u) rows.push_back(View(UnameText{u->name, u->tier, 26}).frame({.maxWidth = inf}).padding(Vertical, 8));
  rows.push_back(Text(QStringLiteral("Цена, ") + s->cur()).font(Font::system(13)).foreground(P::muted()));
  const QString k = key;
  const std::function<void()> onClose_ = onClose;
  auto sell = [c, s, &vm, isNum, k, onClose_, lo, hi] {
    // Read and checked again at the tap, because the field is given this same action and does not
    // go through the button's enabled state.
    const qint64 v = priceValue(c->text);
    if (v < lo || v > hi || v < 1) return;
    const QString path = isNum ? QStringLiteral("/api/mod/anum/sell") : QStringLiteral("/api/mod/uname/sell");
    const QJsonObject body{{isNum ? "num" : "name", k}, {"price", v}};
    const QString toast = (isNum ? QStringLiteral("Номер на маркете за ") : QStringLiteral("Юзернейм на маркете за ")) +
                          core::Fmt::n(v) + u' ' + s->cur();
    (void)async::spawn([s, &vm, path, body, toast, onClose_]() -> async::Task<void> {
      auto t = s->post(vm, path, body);
      std::optional<core::Rec> d = co_await t;
      // A failed post leaves the sheet open with the typed price; the toast and the closing belong
      // to success.
      if (!d) co_return;
      vm.say(toast);
      if (onClose_) onClose_();
    });
  };
  rows.push_back(shell::Field{c.bind(&State::text).filtered([](const QString&, const QString& next) {
                                // A price is a few digits; a paste of a whole page is cut.
                                return std::optional<QString>(core::cutTo(next, 40));
                              }),
                              QStringLiteral("Например, ") + core::Fmt::n(example), false, FieldOpts::Keys::Default,
                              sell, std::nullopt, /*autofocus: the price is all this sheet asks*/ true});
  rows.push_back(Text(hintText(*s, value)).font(Font::system(13)).foreground(P::muted()));
  // Switched off while the store is busy, so another tap on the button cannot start a second post
  // meanwhile.
  rows.push_back(View(shell::PrimaryBtn{listed ? QStringLiteral("Сохранить цену") : QStringLiteral("Выставить на маркет"),
                                        valid && !s->busy(), P::blue(), sell})
                     .defaultAction());
  rows.push_back(Spacer());
  return shell::FullSheet{title, onClose, View(),
                          VStack({.spacing = 12, .align = HGuide::Leading}, std::move(rows)).padding(Horizontal, 14)};
}

}  // namespace market
