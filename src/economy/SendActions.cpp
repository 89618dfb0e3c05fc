// What the transfer dialog reads of the wallet document, its local checks,
// and the transfer itself.
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "economy/Wallet.h"

namespace economy {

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

}  // namespace

SendTerms SendTerms::parse(const core::Rec& d) {
  SendTerms t;
  t.balance = d.i64(u"balance");
  t.fee = d.int_(u"fee");
  t.min = d.int_(u"min");
  t.lite = d.bool_(u"lite");
  // Someone without a key that is a text could not be paid: left out.
  for (const auto& p : d.arr(u"people"))
    if (p.isStr(u"pub") && !p.str(u"pub").isEmpty() && p.strOrNone(u"nick"))
      t.people.push_back(Payee{p.str(u"pub"), p.str(u"nick"), p.str(u"username"), p.str(u"city")});
  return t;
}

QString SendTerms::balanceLine(const QString& cur) const {
  QString line = QStringLiteral("На счёте: ") + core::Fmt::n(balance) + u' ' + cur;
  if (fee >= 1)
    line += QStringLiteral(" · комиссия ") + QString::number(fee) + QStringLiteral("%, минимум ") +
            QString::number(min) + u' ' + cur;
  return line;
}

QList<Payee> SendTerms::suggestions(const QString& to) const {
  const QString typed = trimSpaces(to);
  QString q = typed.toLower();
  q.remove(u'@');
  QList<Payee> out;
  for (const auto& p : people) {
    if (out.size() == 30) break;
    if (q.isEmpty() || p.nick.toLower().contains(q) || p.pub.toLower().contains(q) ||
        p.username.toLower().contains(q))
      out.push_back(p);
  }
  // A picked person (the field holds exactly their key) needs no list.
  const QString exact = typed.toLower();
  for (const auto& p : out)
    if (p.pub.toLower() == exact) return {};
  return out;
}

QString SendTerms::check(const QString& to, const QString& amt, const QString& cur) const {
  if (trimSpaces(to).isEmpty()) return QStringLiteral("Укажи, кому отправить");
  const qint64 amount = readAmount(amt);
  if (amount <= 0) return QStringLiteral("Сумма больше нуля");
  if (balance < amount) return QStringLiteral("Не хватает: на счёте ") + core::Fmt::n(balance) + u' ' + cur;
  return {};
}

void SendActions::submit() const {
  using State = SendDialog::State;
  if (c->busy) return;  // one transfer at a time: a second tap sends nothing
  const QString err = terms.check(c->to, c->amt, cur);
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
  (void)async::spawn([a = *this, body, to, amount]() -> async::Task<void> {
    core::AppVm& vm = *a.vm;
    const auto c = a.c;
    // After a lost answer the wallet shows the balance and history as they
    // are now, before the user may try again.
    auto onDoc = a.onDoc;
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
    if (a.onClose) a.onClose(true);
    const QString nick = o.rec->str(u"to_nick");
    vm.say(QStringLiteral("Отправлено ") + core::Fmt::n(amount) + u' ' + a.cur + QStringLiteral(" → ") +
           (nick.isEmpty() ? to : nick));
  });
}

}  // namespace economy
