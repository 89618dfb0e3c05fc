/*
 * Turns the text being typed and the messages received into the two bars over the composer. The
 * mention side matches a trailing "@" fragment, gathers candidates for it and, once one is picked,
 * writes that person back into the text; finding and replacing share one pattern, so both agree on
 * where the fragment starts. The keyboard side scans the messages backwards for the keyboard in
 * force and draws its rows as buttons. The functions keep no state between calls, and the views
 * report taps through callbacks their owner supplies.
 */
#include "chats/ConvBars.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "core/Palette.h"
#include "shell/Common.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;

namespace {

const QRegularExpression& fragRe() {
  static const QRegularExpression re(QStringLiteral("@[A-Za-zА-Яа-яЁё0-9_\\-]{0,20}$"));
  return re;
}

}  // namespace

std::optional<QString> mnFrag(const QString& input) {
  const auto m = fragRe().match(input);
  if (!m.hasMatch()) return std::nullopt;
  const qsizetype at = m.capturedStart();
  if (at > 0) {
    // In "me@site" the character before "@" is "e", so an address being typed opens no
    // suggestions.
    const QChar before = input.at(at - 1);
    if (!before.isSpace() && before != u'(') return std::nullopt;
  }
  // A bare "@" yields an empty string, which is still a value: callers must tell it apart from
  // nullopt.
  return m.captured(0).mid(1);
}

// The character before "@" is not checked here, so call it on text that mnFrag accepted.
QString mnInsert(const QString& input, const core::Person& p) {
  const auto m = fragRe().match(input);
  if (!m.hasMatch()) return input;
  const QString who = p.handle.isEmpty() ? p.pub : p.handle;
  // With the handle "anna", "hi @an" becomes "hi @anna ". The closing space also ends the
  // fragment, so mnFrag finds nothing in the result.
  return input.left(m.capturedStart()) + u'@' + who + u' ';
}

QList<core::Person> mnLocal(const core::Conv& c, const std::optional<core::GrpInfo>& info,
                            const QList<core::Person>& people) {
  QList<core::Person> out;
  if (c.t == u'p') {
    QSet<QString> members;
    if (info)
      for (const auto& m : info->members) members.insert(m.pub);
    for (const auto& p : people)
      if (members.contains(p.pub)) out.append(p);
    // Bots go last, so the cut to six drops them first: five contacts and three bots leave one
    // bot.
    if (info) out.append(info->bots);
    return out.mid(0, 6);
  }
  if (c.t == u'd') {
    for (const auto& p : people)
      if (p.pub == c.id) return {p};
    return {};
  }
  out = people;
  // The stable sort keeps the contacts' given order within the online and the offline group.
  std::stable_sort(out.begin(), out.end(), [](const core::Person& a, const core::Person& b) { return a.online && !b.online; });
  return out.mid(0, 6);
}

View MentionList::body() const {
  std::vector<View> rows;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const auto& p = items[i];
    // The tap handler outlives this call, so it holds its own copies of the callback and the
    // person.
    auto pick = onPick;
    rows.push_back(HStack({.spacing = 10},
                          {
                              shell::Avatar{p.pub, p.avatar, p.name, 34, false},
                              Text(p.name).font(Font::system(15, Weight::Semibold)).foreground(P::text()).lineLimit(1),
                              when(p.bot, Text(QStringLiteral("бот")).font(Font::system(11, Weight::Bold)).foreground(P::sky())),
                              Spacer(),
                              Text(p.handle.isEmpty() ? p.pub : u'@' + p.handle)
                                  .font(Font::system(13))
                                  .foreground(P::muted())
                                  .lineLimit(1),
                          })
                       .padding(Insets{7, 12, 7, 12})
                       .background(Rectangle().fill(i == sel ? P::card2() : QColor(Qt::transparent)))
                       .contentShape(Rectangle())
                       .onTap([pick, p] {
                         if (pick) pick(p);
                       })
                       .id(p.pub));
  }
  // The highlight of the first and last rows follows the list's corners.
  return VStack({.spacing = 0}, std::move(rows))
      .background(RoundedRectangle(16).fill(P::card()))
      .clipShape(RoundedRectangle(16))
      .padding(Insets{4, 12, 4, 12});
}

std::optional<core::Rk> rkState(const QList<core::Msg>& msgs, const QList<core::Msg>& pend) {
  // The two lists read as one, where they are.
  const qsizetype n = msgs.size() + pend.size();
  // With three messages and two pending, index 3 is pend[0]. The spelled-out reference return type
  // avoids copying a message on each access.
  auto at = [&](qsizetype i) -> const core::Msg& { return i < msgs.size() ? msgs[i] : pend[i - msgs.size()]; };
  for (qsizetype i = n - 1; i >= 0; --i) {
    const auto& rk = at(i).rk;
    if (!rk) continue;
    // Stops here instead of looking further back, so an older keyboard cannot reappear.
    if (rk->rm || rk->rows.isEmpty()) return std::nullopt;
    if (!rk->once) return rk;
    // Starts just after the keyboard's message and runs on through the pending ones, so an answer
    // counts before it is delivered.
    for (qsizetype j = i + 1; j < n; ++j)
      if (at(j).mine) return std::nullopt;
    return rk;
  }
  return std::nullopt;
}

View RkPanel::body() const {
  std::vector<View> rows;
  for (const auto& row : rk.rows) {
    std::vector<View> btns;
    for (const auto& title : row) {
      auto press = onPress;
      btns.push_back(Button(Text(title)
                                .font(Font::system(15, Weight::Semibold))
                                .foreground(P::text())
                                .lineLimit(1)
                                .frame({.maxWidth = inf, .minHeight = 40})
                                .padding(Horizontal, 8)
                                .background(RoundedRectangle(12).fill(P::card2())),
                            [press, title] {
                              // The button's title is passed on unchanged; without a callback the
                              // tap does nothing.
                              if (press) press(title);
                            }));
    }
    rows.push_back(HStack({.spacing = 6}, std::move(btns)));
  }
  return VStack({.spacing = 6}, std::move(rows)).padding(Insets{4, 12, 4, 12});
}

}  // namespace chats

