/*
 * Draws the campaign form and holds the rules that decide whether it may be sent. State keeps the
 * amounts as typed text; b() and c() turn them into numbers, and ok() checks those against the
 * limits parsed from the document d. On appearing, defaults() fills what is empty; after that each
 * change of state redraws the form. The send button and submit() both ask ok(), so the check on
 * screen and the one before sending are the same.
 */
#include "channels/AdFormSheet.h"

#include "channels/AdParts.h"
#include "channels/ChDoc.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Trim.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {


// Numerals of another script pass the field's filter but are no amount: say
// so under the field instead of leaving the button grey without a reason.
View notDigits(const QString& typed) {
  // An empty field gets no hint, although b() or c() reads it as 0 and the button may stay off.
  if (typed.isEmpty() || readAmount(typed)) return EmptyView();
  return Text(QStringLiteral("Нужно написать цифрами 0–9")).font(Font::system(12)).foreground(P::red());
}

// Only the channel row passes a control, which lets defaults() scroll it; the post row goes
// without.
View chips(std::vector<View> row, std::optional<ScrollCtl> ctl = std::nullopt) {
  return ScrollView(ScrollOpts{.axis = Axis::H, .indicators = false, .ctl = std::move(ctl)},
                    HStack({.spacing = 8}, std::move(row)));
}

}  // namespace

// Returns a copy, so the result does not depend on d staying alive. The cid may come from preCid,
// which nothing checks against the list beforehand; when it is not there, the result is empty and
// ok() refuses to send.
std::optional<AdCabinet::Promotable> AdFormSheet::cur(const AdCabinet& d, const State& s) {
  for (const auto& ch : d.chs)
    if (ch.id == s.cid) return ch;
  return std::nullopt;
}

// The 0 for unreadable text fails the check in ok() whenever the document's minimum is above zero.
qint64 AdFormSheet::b(const State& s) { return readAmount(s.bud).value_or(0); }
qint64 AdFormSheet::c(const State& s) { return readAmount(s.cpm).value_or(0); }

// The headline is measured trimmed, the way submit() sends it: "ab" with spaces around it counts
// as 2 and is refused, "abc" passes. The limits are inclusive, so with a minimum of 100 a budget
// of 100 passes and 99 does not. The description is optional and not checked, and busy blocks a
// second send while the first is running.
bool AdFormSheet::ok(const AdCabinet& d, const State& s) {
  return cur(d, s) && core::trimSpaceTab(s.head).size() >= 3 && b(s) >= d.minBud && c(s) >= d.minCpm &&
         c(s) <= d.maxCpm && !s.busy;
}

void AdFormSheet::defaults(Cx cx) const {
  const AdCabinet doc = AdCabinet::parse(d);
  const QString firstCid = preCid ? *preCid : doc.chs.isEmpty() ? QString() : doc.chs.first().id;
  // A minimum of 500 gives 500, a minimum of 50 gives 100; the price works the same way around 20.
  const qint64 bud = std::max<qint64>(doc.minBud, 100);
  const qint64 cpm = std::max<qint64>(doc.minCpm, 20);
  cx.update([&](State& s) {
    // Only empty fields are filled, so if the form appears again, what the user chose or typed
    // stays.
    if (s.cid.isEmpty()) s.cid = firstCid;
    if (s.bud.isEmpty()) s.bud = QString::number(bud);
    if (s.cpm.isEmpty()) s.cpm = QString::number(cpm);
  });
  // A channel the form was opened for may lie beyond the row's right edge.
  if (preCid) cx->chRow.scrollTo(Key(QStringLiteral("ch:") + *preCid), ScrollAnchor::Center);
}

View AdFormSheet::body(Cx& cx) const {
  // The callbacks run after body() has returned, so they hold a copy of the sheet instead of this.
  const AdFormSheet self = *this;
  cx.onAppear([self, cx] { self.defaults(cx); });
  const AdCabinet doc = AdCabinet::parse(d);
  const auto& chs = doc.chs;
  std::vector<View> col;
  if (chs.isEmpty()) {
    col.push_back(Text(QStringLiteral("У тебя нет каналов. Создай канал и опубликуй хотя бы один пост."))
                      .font(Font::system(14))
                      .foreground(P::muted()));
  } else {
    std::vector<View> chRow;
    for (const auto& ch : chs) {
      const QString id = ch.id;
      // The id put on the chip must match the "ch:" key that defaults() scrolls to, or a channel
      // chosen beforehand is not brought into view.
      chRow.push_back(View(AdChip{ch.name, id == cx->cid,
                                  [cx, id] {
                                    // Both fields change in one update: the chosen post belongs to
                                    // the previous channel and must not be sent with the new one.
                                    cx.update([&](State& s) {
                                      s.cid = id;
                                      s.pid = 0;
                                    });
                                  }})
                          .id(QStringLiteral("ch:") + id));
    }
    // A pid of 0 means the channel itself is promoted, with no post.
    std::vector<View> postRow{AdChip{QStringLiteral("Только канал"), cx->pid == 0, [cx] { cx.set(&State::pid, qint64(0)); }}};
    // Until defaults() has set cid there is no current channel, and the row holds only the chip
    // above.
    if (const auto ch = cur(doc, *cx))
      for (const auto& p : ch->posts) {
        const qint64 pid = p.id;
        // A post without a title is named by its number, so id 7 shows as "Пост 7"; longer titles
        // are cut to 24 characters on the chip.
        const QString t = p.t.isEmpty() ? QStringLiteral("Пост ") + QString::number(pid) : p.t;
        postRow.push_back(AdChip{t.left(24), pid == cx->pid, [cx, pid] { cx.set(&State::pid, pid); }});
      }
    auto numerals = [](int n) {
      return [n](const QString&, const QString& next) -> std::optional<QString> { return digitsOnly(next, n); };
    };
    // Worked out again on each build, so the estimate follows the typing; an unreadable amount
    // goes in as 0.
    const qint64 est = adEstimate(b(*cx), c(*cx));
    col = {
        shell::fieldLabel(QStringLiteral("Канал")),
        chips(std::move(chRow), cx->chRow),
        shell::fieldLabel(QStringLiteral("Что показывать в ленте")),
        chips(std::move(postRow)),
        shell::fieldLabel(QStringLiteral("Заголовок")),
        shell::Field{shell::capped(cx.bind(&State::head), 60), QStringLiteral("Например: Новости без воды")},
        shell::fieldLabel(QStringLiteral("Описание (необязательно)")),
        shell::Field{shell::capped(cx.bind(&State::text), 160), QStringLiteral("Коротко о канале"), true},
        shell::fieldLabel(QStringLiteral("Бюджет, ЦЮ (от ") + QString::number(doc.minBud) + u')'),
        shell::Field{cx.bind(&State::bud).filtered(numerals(7)), QStringLiteral("Бюджет"), false, FieldOpts::Keys::Default},
        notDigits(cx->bud),
        shell::fieldLabel(QStringLiteral("Цена за 1000 показов, ЦЮ (от ") + QString::number(doc.minCpm) + QStringLiteral(" до ") +
              QString::number(doc.maxCpm) + u')'),
        shell::Field{cx.bind(&State::cpm).filtered(numerals(5)), QStringLiteral("Цена за 1000"), false, FieldOpts::Keys::Default},
        notDigits(cx->cpm),
        Text(QStringLiteral("Примерно ") + core::Fmt::n(est) + QStringLiteral(" показов. Баланс: ") +
             core::Fmt::n(doc.bal) +
             QStringLiteral(" ЦЮ. Бюджет списывается сразу и возвращается при отклонении или остановке."))
            .font(Font::system(13))
            .foreground(P::dim()),
        View(shell::PrimaryBtn{QStringLiteral("Отправить на проверку"), ok(doc, *cx), P::blue(), [self, cx] { self.submit(cx); }})
            .defaultAction(),
    };
  }
  return shell::FullSheet{QStringLiteral("Новая кампания"), onClose, View(),
                          ScrollView(VStack({.spacing = 10, .align = HGuide::Leading}, std::move(col))
                                         .frame({.maxWidth = inf, .alignment = align::leading})
                                         .padding(Insets{0, 14, 40, 14}))};
}

}  // namespace channels
