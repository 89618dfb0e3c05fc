/*
 * Draws two forms that keep what is typed in their view state and give the result to the owner
 * through onSave. Saving does not call onClose, so whether the sheet goes away after it is up to
 * the owner. The price form takes its limit and commission from the channel document through
 * Income, and puts each change through a filter before it is stored.
 */
#include "channels/PostSheets.h"

#include "channels/ChDoc.h"
#include "core/Palette.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {
QString trimmedAll(const QString& s) { return s.trimmed(); }
}  // namespace

View EditPostSheet::body(Ctx<State>& c) const {
  // Unset state falls back to the given text, while a field the user emptied holds a set, empty
  // text and stays empty instead of showing the published text again.
  const QString now = c->text.value_or(text);
  // What the presenter gave is shown as it is; only the user's changes are cut.
  Binding<QString> field([c, init = text] { return c->text.value_or(init); },
                         [c](QString v) { c.set(&State::text, std::optional<QString>(v.left(kMaxText))); });
  const QString trimmed = trimmedAll(now);
  auto save = onSave;
  const bool ready = !trimmed.isEmpty() && !saving;
  return shell::FullSheet{
      QStringLiteral("Изменить пост"), onClose, View(),
      VStack({.spacing = 10, .align = HGuide::Leading},
             {
                 shell::Field{field, QStringLiteral("Текст"), true},
                 View(shell::PrimaryBtn{QStringLiteral("Сохранить"), ready, P::blue(),
                                   [save, trimmed, ready] {
                                     // ready is tested here too, so a press that reaches the
                                     // handler with blank text or during a save does nothing.
                                     if (save && ready) save(trimmed);
                                   }}).defaultAction(),
                 Spacer(),
             })
          .padding(Horizontal, 14)};
}

// A missing, zero or negative "pmax" gives 5000, so validPrice has a limit of at least 1 to
// compare with.
qint64 PricePostSheet::pmax(const core::Rec& ch) {
  const qint64 v = Income::parse(ch).rules.pmax;
  return v > 0 ? v : 5000;
}

// Zero cannot be told from a missing fee after the lenient read, so both are shown as 5 percent.
qint64 PricePostSheet::fee(const core::Rec& ch) {
  const qint64 v = Income::parse(ch).rules.fee;
  return v > 0 ? v : 5;
}

// Both ends are allowed: with max 5000, 1 and 5000 pass, while 0 and 5001 give nothing, as does
// text that readAmount cannot read.
std::optional<qint64> PricePostSheet::validPrice(const QString& v, qint64 max) {
  const auto n = readAmount(v);
  if (!n || *n < 1 || *n > max) return std::nullopt;
  return n;
}

QString PricePostSheet::priceFilter(const QString& typed) { return digitsOnly(typed, 4); }

View PricePostSheet::body(Ctx<State>& cx) const {
  const qint64 start = price;
  const QString startTeaser = teaser;
  // Fills the fields from the given price and teaser when the sheet appears; a price below 1
  // starts at 50. Until this has run the price is empty, which keeps the button off but does not
  // bring up the red line.
  cx.onAppear([cx, start, startTeaser] {
    cx.update([&](State& s) {
      s.v = start >= 1 ? QString::number(start) : QStringLiteral("50");
      s.t = startTeaser;
      s.filled = true;
    });
  });
  const qint64 max = pmax(c);
  const auto valid = validPrice(cx->v, max);
  Binding<QString> v([cx] { return cx->v; }, [cx](QString s) { cx.set(&State::v, priceFilter(s)); });
  Binding<QString> t([cx] { return cx->t; }, [cx](QString s) { cx.set(&State::t, s.left(kMaxTeaser)); });
  auto save = onSave;
  // Digits that are not a number of 64 bits are said so; a price that is
  // merely out of range only leaves the button off.
  const bool unreadable = !cx->v.isEmpty() && !readAmount(cx->v);
  std::vector<View> rows{
      Text(QStringLiteral("Читатели увидят только анонс, а текст и вложения откроются после оплаты. Комиссия платформы ") +
           QString::number(fee(c)) + QStringLiteral("%, остальное идёт на счёт канала."))
          .font(Font::system(13))
          .foreground(P::muted()),
      // The filter keeps digits of any script, so the input itself takes every key.
      shell::Field{v, QStringLiteral("Цена в ЦЮ"), false},
  };
  if (unreadable)
    rows.push_back(Text(QStringLiteral("Цену нужно написать цифрами 0–9")).font(Font::system(13)).foreground(P::red()));
  rows.push_back(shell::Field{t, QStringLiteral("Анонс для всех, по желанию"), true});
  rows.push_back(View(shell::PrimaryBtn{QStringLiteral("Готово"), bool(valid), P::orange(), [save, valid, cx] {
                                     if (save && valid) save(*valid, cx->t.trimmed());
                                   }}).defaultAction());
  // Offered only when a price was already set. It sends 0 with an empty teaser straight to onSave,
  // past validPrice, which would refuse 0; the owner has to read 0 as a free post.
  if (price >= 1)
    rows.push_back(Text(QStringLiteral("Сделать бесплатным"))
                       .font(Font::system(14))
                       .foreground(P::muted())
                       .frame({.maxWidth = inf})
                       .padding(8)
                       .contentShape(Rectangle())
                       .onTap([save] {
                         if (save) save(0, QString());
                       }));
  rows.push_back(Spacer());
  return shell::FullSheet{QStringLiteral("Платный пост"), onClose, View(),
                          VStack({.spacing = 10, .align = HGuide::Leading}, std::move(rows)).padding(Horizontal, 14)};
}

}  // namespace channels
