// Sending ЦЮ: recipient with suggestions from the wallet's people, amount,
// an optional message, local checks, then one request per tap.
#include <cmath>

#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "economy/Wallet.h"
#include "shell/Forms.h"

namespace economy {

using namespace ui;
namespace P = core::P;

namespace {

// Spaces at both ends, line breaks kept.
QString trimSpaces(const QString& s) {
  auto blank = [](QChar ch) { return ch.isSpace() && ch != u'\n' && ch != u'\r'; };
  qsizetype a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.mid(a, b - a);
}

// The digits 0-9 only; anything else (other scripts' numerals too) reads as 0.
qint64 readAmount(const QString& s) {
  if (s.isEmpty() || s.size() > 18) return 0;
  qint64 v = 0;
  for (QChar ch : s) {
    if (ch < u'0' || ch > u'9') return 0;
    v = v * 10 + (ch.unicode() - u'0');
  }
  return v;
}

// As tall as its content up to `cap`, then scrolling inside: a scroll view
// left to itself in a scrolling column would take its whole content's height.
// A list of `rows` equal rows that scrolls ends halfway through a row: the cut
// row says there is more, where a cut at the top of its letters would leave
// only a sliver of them along the rounded bottom edge.
struct CapHeight {
  double cap;
  int rows = 0;
  Size sizeThatFits(Proposal p, Subviews& s) const {
    if (s.empty()) return {};
    const double full = s[0].sizeThatFits({p.w, std::nullopt}).h;
    double h = std::min(cap, full);
    if (full > cap && rows > 0) {
      const double row = full / rows;
      h = std::max(0.5, std::floor(cap / row - 0.5) + 0.5) * row;
    }
    return s[0].sizeThatFits({p.w, h});
  }
  void placeSubviews(QRectF b, Proposal, Subviews& s) const {
    if (!s.empty()) s[0].place(b.topLeft(), Proposal{b.width(), b.height()});
  }
};


}  // namespace

QString SendDialog::amountFilter(const QString& typed) {
  QList<char32_t> kept;
  for (char32_t u : typed.toUcs4())
    if (QChar::isNumber(u) && kept.size() < 12) kept.push_back(u);
  return QString::fromUcs4(kept.constData(), kept.size());
}

QString SendDialog::noteFilter(const QString& typed) { return core::firstGraphemes(typed, 120); }

QString SendDialog::balanceLine() const {
  QString line = QStringLiteral("На счёте: ") + core::Fmt::n(d.i64(u"balance")) + u' ' + cur;
  const qint64 fee = d.int_(u"fee");
  if (fee >= 1)
    line += QStringLiteral(" · комиссия ") + QString::number(fee) + QStringLiteral("%, минимум ") +
            QString::number(d.int_(u"min")) + u' ' + cur;
  return line;
}

QList<core::Rec> SendDialog::suggestions(const QString& to) const {
  const QString typed = trimSpaces(to);
  QString q = typed.toLower();
  q.remove(u'@');
  QList<core::Rec> out;
  for (const auto& p : d.arr(u"people")) {
    if (out.size() == 30) break;
    if (q.isEmpty() || p.str(u"nick").toLower().contains(q) || p.str(u"pub").toLower().contains(q) ||
        p.str(u"username").toLower().contains(q))
      out.push_back(p);
  }
  // A picked person (the field holds exactly their key) needs no list.
  const QString exact = typed.toLower();
  for (const auto& p : out)
    if (p.str(u"pub").toLower() == exact) return {};
  return out;
}

QString SendDialog::check(const QString& to, const QString& amt) const {
  if (trimSpaces(to).isEmpty()) return QStringLiteral("Укажи, кому отправить");
  const qint64 amount = readAmount(amt);
  if (amount <= 0) return QStringLiteral("Сумма больше нуля");
  const qint64 balance = d.i64(u"balance");
  if (balance < amount) return QStringLiteral("Не хватает: на счёте ") + core::Fmt::n(balance) + u' ' + cur;
  return {};
}

View SendDialog::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const SendDialog self = *this;

  auto submit = [c, &vm, self] {
    if (c->busy) return;  // one transfer at a time: a second tap sends nothing
    const QString err = self.check(c->to, c->amt);
    if (!err.isEmpty()) {
      c.set(&State::err, err);
      return;
    }
    const QString to = trimSpaces(c->to);
    const qint64 amount = readAmount(c->amt);
    // Sent once: a retry of the same transfer carries the same request id,
    // so a transfer whose answer was lost is never made twice.
    const QJsonObject body{{"to", to}, {"amt", amount}, {"note", trimSpaces(c->note)}};
    c.update([](State& s) {
      s.err.clear();
      s.busy = true;
    });
    // Runs to its end even when the sheet goes meanwhile: the money moves
    // either way, and the wallet and the toast should say so.
    (void)async::spawn([c, &vm, self, body, to, amount]() -> async::Task<void> {
      // After a lost answer the wallet shows the balance and history as they
      // are now, before the user may try again.
      auto onDoc = self.onDoc;
      auto reload = [&vm, onDoc]() -> async::Task<bool> {
        auto t = vm.call(QStringLiteral("/api/econ/me"), std::nullopt, [](const QString&) {});
        std::optional<core::Rec> d = co_await t;
        if (d && onDoc) onDoc(*d);
        co_return false;  // the history cannot tell this transfer from another alike
      };
      auto t = vm.callOnce(QStringLiteral("/api/econ/send"), body,
                           [c](const QString& why) {
                             c.update([&why](State& s) {
                               s.err = why;
                               s.busy = false;
                             });
                           },
                           reload);
      core::Once o = co_await t;
      if (!o.rec) {
        c.set(&State::busy, false);  // a cancelled call says nothing
        co_return;
      }
      c.set(&State::busy, false);
      if (self.onClose) self.onClose(true);
      const QString nick = o.rec->str(u"to_nick");
      vm.say(QStringLiteral("Отправлено ") + core::Fmt::n(amount) + u' ' + self.cur + QStringLiteral(" → ") +
             (nick.isEmpty() ? to : nick));
    });
  };

  std::vector<View> kids;
  kids.push_back(Text("Отправить " + cur).font(Font::system(20, Weight::Bold)).foreground(P::text()));
  kids.push_back(shell::fieldLabel("Кому"));
  kids.push_back(shell::Field{c.bind(&State::to),
                              d.bool_(u"lite") ? QStringLiteral("Номер RND-… или @юзернейм")
                                               : QStringLiteral("Ник, @username или код")});
  const auto found = suggestions(c->to);
  if (!found.isEmpty()) {
    std::vector<View> rows;
    for (const auto& p : found) {
      const QString pub = p.str(u"pub");
      const QString nick = p.str(u"nick"), city = p.str(u"city");
      rows.push_back(Button(HStack({
                                       Text(nick.isEmpty() ? pub : nick).font(Font::system(15)).foreground(P::text()).lineLimit(1),
                                       Spacer(),
                                       Text(city.isEmpty() ? pub : city).font(Font::system(13)).foreground(P::muted()).lineLimit(1),
                                   })
                                .padding(Insets{10, 14, 10, 14})
                                .contentShape(Rectangle()),
                            [c, pub] { c.set(&State::to, pub); })
                         .id(pub));
    }
    const int count = int(rows.size());
    kids.push_back(layout(CapHeight{170, count}, {ScrollView(VStack({.spacing = 0}, std::move(rows)))}, "CapHeight")
                       .background(RoundedRectangle(12).fill(P::card2()))
                       .clipShape(RoundedRectangle(12)));
  }
  kids.push_back(shell::fieldLabel("Сумма, " + cur).padding(Top, 4));
  kids.push_back(shell::Field{c.bind(&State::amt).filtered([](const QString&, const QString& next) {
                                return std::optional<QString>(amountFilter(next));
                              }),
                              "0", false, FieldOpts::Keys::Default, submit});
  kids.push_back(shell::fieldLabel("Сообщение").padding(Top, 4));
  kids.push_back(shell::Field{c.bind(&State::note).filtered([](const QString&, const QString& next) {
                                return std::optional<QString>(noteFilter(next));
                              }),
                              "Необязательно", false, FieldOpts::Keys::Default, submit});
  kids.push_back(shell::fieldLabel(balanceLine()));
  if (!c->err.isEmpty()) kids.push_back(Text(c->err).font(Font::system(14)).foreground(P::red()));
  kids.push_back(Button(Text("Отправить")
                            .font(Font::system(17, Weight::Semibold))
                            .foreground(QColor(Qt::white))
                            .frame({.maxWidth = inf, .height = 50})
                            .background(Capsule().fill(ecoBlue()))
                            .opacity(c->busy ? 0.5 : 1),
                        submit)
                     .padding(Top, 6)
                     .defaultAction());

  return ScrollView(VStack({.spacing = 8, .align = HGuide::Leading}, std::move(kids)).padding(20))
      .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
      .background(Rectangle().fill(P::card()).ignoresSafeArea());
}

}  // namespace economy
