/*
 * Builds the sheet that picks who receives a transfer. A change of the normalised query restarts a
 * task that waits, searches through the AppVm and stores the finds in the state, while
 * candidates() merges them with the local people and filters both by the text as it stands now.
 * Pressing a row only stores that person as the pick, which lays a confirmation over the sheet;
 * confirming clears the pick and passes key and name to onPick.
 */
#include "gifts/Picker.h"

#include <QSet>

#include "async/Clock.h"
#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "core/Trim.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "ui/Scroll.h"
#include "ui/Ui.h"

namespace gifts {

using namespace ui;
namespace P = core::P;

QString TransferSheet::normalised(const QString& q) { return core::trimSpaceTab(q).toLower(); }

QList<core::Person> TransferSheet::candidates(const QList<core::Person>& people, const QList<core::Person>& remote,
                                              const QString& q, const QString& ownPub) {
  // The "@" is dropped for the handle alone: "@ann" finds the handle "ann", while names and keys
  // must hold "@ann" itself. A lone "@" leaves hq empty, which every handle contains, so it
  // filters nobody out.
  const QString nq = normalised(q);
  const QString hq = nq.startsWith(u'@') ? nq.mid(1) : nq;
  const QString own = ownPub.toLower();
  QList<core::Person> out;
  QSet<QString> seen;
  auto consider = [&](const core::Person& p) {
    if (p.bot) return;
    const QString pub = p.pub.toLower();
    // With no account loaded own is empty, and then this drops only entries without a key.
    if (pub == own) return;
    if (!nq.isEmpty() && !p.name.toLower().contains(nq) && !pub.contains(nq) && !p.handle.toLower().contains(hq))
      return;
    // Keys are compared in one letter case, so "ab12" and "AB12" count as one person.
    const QString key = p.pub.toUpper();
    if (seen.contains(key)) return;
    seen.insert(key);
    out.append(p);
  };
  // The order matters: the first entry of a key is kept, so the local one must be considered
  // before the remote one.
  for (const auto& p : people) consider(p);
  for (const auto& p : remote) consider(p);
  return out;
}

View TransferSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const QString nq = normalised(c->q);
  // Keyed on the normalised text: spaces around it or another letter case
  // start nothing, and a newer text cancels the wait of the older one.
  // Another try of a failed search asks again for the same text.
  c.task(nq + u'\n' + QString::number(c->tries), [c, &vm, nq]() -> async::Task<void> {
    // Clears the old failure before the wait. The old finds stay until new ones arrive, which is
    // harmless to the list because candidates() filters them by the current text.
    c.set(&State::failed, QString());
    if (nq.isEmpty()) {
      c.set(&State::remote, QList<core::Person>());
      co_return;
    }
    const bool waited = co_await async::sleep(kDebounceMs);
    if (!waited) co_return;
    // A failed search is told as such, never as nobody found.
    auto why = std::make_shared<QString>();
    auto t = vm.searchPeople(nq, kSearchLimit, [why](const QString& w) { *why = w; });
    QList<core::Person> found = co_await t;
    // The text may have changed during the search; without this check a late answer would
    // overwrite the state of the newer query.
    const bool gone = co_await async::cancelled();
    if (gone) co_return;
    // Finds and failure reason go in together, so no build sees one without the other.
    c.update([&](State& s) {
      s.remote = std::move(found);
      s.failed = *why;
    });
  });

  const auto& me = vm.me.get();
  const QList<core::Person> list = candidates(vm.people.get(), c->remote, c->q, me ? me->pub : QString());
  const auto& personRow = shell::registry(c).screens.personRow;
  auto row = [c, personRow](const core::Person& p) -> View {
    auto pick = [c, p] { c.set(&State::pick, std::optional<core::Person>(p)); };
    if (personRow) return personRow(p, pick);
    return PlainButton(HStack({Text(p.name).font(Font::system(16, Weight::Semibold)).foreground(P::text()).lineLimit(1), Spacer()})
                           .padding(Insets{10, 14, 10, 14})
                           .contentShape(Rectangle()),
                       pick);
  };

  View sheet = shell::FullSheet{
      QStringLiteral("Кому передать"), onClose, View(),
      VStack({.spacing = 4},
             {
                 View(shell::Field{.text = c.bind(&State::q), .hint = QStringLiteral("Имя, @юзернейм или номер"), .autofocus = true})
                     .padding(Horizontal, 14)
                     .padding(Vertical, 6),
                 Text(QStringLiteral("Передача платная: комиссия спишется с твоего счёта. Любого человека можно "
                                     "найти по точному @юзернейму или номеру."))
                     .font(Font::system(13))
                     .foreground(P::muted())
                     .frame({.maxWidth = inf, .alignment = align::leading})
                     .padding(Horizontal, 18)
                     .padding(Vertical, 4),
                 c->failed.isEmpty() ? View()
                                     : shell::loadFailed(c->failed, shell::retryLoad(c, &State::failed, &State::tries))
                                           .padding(Vertical, 10),
                 ScrollView(LazyVStack({}, list, [](const core::Person& p) { return p.pub; }, row)),
             })};
  if (!c->pick) return sheet;
  const core::Person p = *c->pick;
  // The confirm closure holds its own copies of the person and the callback, so clearing the pick
  // first does not touch what is passed on.
  const auto pickFn = onPick;
  return ZStack({sheet, shell::ConfirmDialog{QStringLiteral("Передать «") + what + QStringLiteral("» — ") + p.name + u'?',
                                             QStringLiteral("Передать"),
                                             [c] { c.set(&State::pick, std::optional<core::Person>()); },
                                             [c, p, pickFn] {
                                               c.set(&State::pick, std::optional<core::Person>());
                                               if (pickFn) pickFn(p.pub, p.name);
                                             }}});
}

}  // namespace gifts
