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

View SendDialog::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const SendTerms t = SendTerms::parse(d);
  const SendActions act{c, &vm, t, cur, onClose, onDoc};
  const auto submit = [act] { act.submit(); };

  std::vector<View> kids;
  kids.push_back(Text("Отправить " + cur).font(Font::system(20, Weight::Bold)).foreground(P::text()));
  kids.push_back(shell::fieldLabel("Кому"));
  kids.push_back(shell::Field{c.bind(&State::to),
                              t.lite ? QStringLiteral("Номер RND-… или @юзернейм")
                                               : QStringLiteral("Ник, @username или код")});
  const auto found = t.suggestions(c->to);
  if (!found.isEmpty()) {
    std::vector<View> rows;
    for (const auto& p : found) {
      const QString &pub = p.pub, &nick = p.nick, &city = p.city;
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
  kids.push_back(shell::fieldLabel(t.balanceLine(cur)));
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
