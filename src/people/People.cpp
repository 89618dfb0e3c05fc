// The people picker and the new-chat, new-group and add-members sheets.
#include "people/People.h"

#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "core/Trim.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"

namespace people {

using namespace ui;
namespace P = core::P;

// The mark stays an empty view when there is no selection state. The optional's presence decides
// whether a circle is drawn, its value whether it is filled and ticked.
View PersonRow::body() const {
  View mark;
  if (selected)
    mark = Circle()
               .fill(*selected ? P::blue() : P::card2())
               .frame(24, 24)
               .overlay(when(*selected, shell::Ico{"check", 16, QColor(Qt::white)}));
  // The spacer pushes the mark to the trailing edge, and the content shape makes the gap between
  // them tappable.
  return HStack({.spacing = 12, .align = VGuide::Center},
                {
                    shell::Avatar{p.pub, p.avatar, p.name, 44, p.online},
                    VStack({.spacing = 1, .align = HGuide::Leading},
                           {
                               Text(p.name).font(Font::system(16, Weight::Semibold)).foreground(P::text()).lineLimit(1),
                               Text(p.handle.isEmpty() ? p.pub : "@" + p.handle)
                                   .font(Font::system(13))
                                   .foreground(P::muted())
                                   .lineLimit(1),
                           }),
                    Spacer(),
                    mark,
                })
      .padding(Horizontal, 14)
      .padding(Vertical, 8)
      .contentShape(Rectangle())
      .onTap(action);
}

// Matches anywhere inside a field: " ANN " becomes "ann" and finds "Joanna". Spaces within the
// query are kept and must match.
QList<core::Person> PeopleList::filter(const QList<core::Person>& people, const QString& q) {
  const QString needle = core::trimSpaceTab(q).toLower();
  if (needle.isEmpty()) return people;
  QList<core::Person> out;
  for (const auto& p : people)
    if (p.name.toLower().contains(needle) || p.pub.toLower().contains(needle) || p.handle.toLower().contains(needle))
      out << p;
  return out;
}

View PeopleList::body() const {
  const auto shown = filter(people, q);
  // Copies for the row builder, which the lazy stack may call after this body has returned. The
  // marks therefore show the selection as it was when the body was built.
  auto sel = selected;
  auto tap = onTap;
  return ScrollView(LazyVStack({.spacing = 0, .estimate = 60}, shown, [](const core::Person& p) { return p.pub; },
                               [sel, tap](const core::Person& p) {
                                 // Stays absent when the list has no selection set, which differs
                                 // from false: false draws an empty circle.
                                 std::optional<bool> mark;
                                 if (sel) mark = sel->contains(p.pub);
                                 return PersonRow{p, mark, [tap, p] {
                                                    if (tap) tap(p);
                                                  }};
                               })
                        .padding(Bottom, 24));
}

// Three cases: people are shown whenever there are some, even after a failed load; an empty list
// with a failure shows the reason and a retry; an empty list without one shows the list itself.
View KnownPeople::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  // The task is keyed by tries, so raising that number in the retry action is what starts another
  // load.
  c.task(c->tries, [c, &vm]() -> async::Task<void> {
    // Without a recorded failure nothing is asked for, so opening a picker does not repeat a load
    // that succeeded or is still running.
    if (vm.peopleFailed().isEmpty()) co_return;
    c.set(&State::asking, true);
    auto t = vm.loadPeople();
    co_await t;
    c.set(&State::asking, false);
  });
  // While the load is asked for again the list looks as it does while the
  // boot loads it.
  if (vm.people().isEmpty() && !vm.peopleFailed().isEmpty() && !c->asking)
    return shell::notLoaded(vm.peopleFailed(), [c] { c.update([](State& s) { ++s.tries; }); }, 44);
  return list;
}

// Keeps the order of the people left. An empty set returns the list itself without walking it.
QList<core::Person> without(const QList<core::Person>& people, const QSet<QString>& out) {
  if (out.isEmpty()) return people;
  QList<core::Person> kept;
  for (const auto& p : people)
    if (!out.contains(p.pub)) kept << p;
  return kept;
}

QList<core::Person> othersThanMe(const core::AppVm& vm) {
  const auto me = vm.me();
  return me ? without(vm.people(), {me->pub}) : vm.people();
}

// QSet::remove reports whether the key was there, so one call both removes it and tells whether to
// insert.
void toggle(QSet<QString>& sel, const QString& pub) {
  if (!sel.remove(pub)) sel.insert(pub);
}

// A single tap is the choice here, so the list gets no selection set and its rows carry no marks.
// The sheet closes before the conversation opens.
View NewChatSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  auto close = onClose;
  return shell::FullSheet{
      "Новый диалог", onClose, View(),
      VStack({.spacing = 4, .align = HGuide::Center},
             {
                 View(shell::Field{c.bind(&State::q), "Поиск по имени или номеру"})
                     .padding(Horizontal, 14)
                     .padding(Vertical, 4),
                 KnownPeople{{othersThanMe(vm), c->q, std::nullopt,
                              [close, &vm](const core::Person& p) {
                                if (close) close();
                                vm.open(core::Conv::dm(p.pub));
                              }}},
             })};
}

// The same flag drives the colours and the disabled state, so a greyed button does not run its
// action.
View CapsuleBtn::body() const {
  return Text(text)
      .font(Font::system(15, Weight::Bold))
      .foreground(enabled ? QColor(Qt::white) : P::muted())
      .padding(Horizontal, 16)
      .frame({.height = 42})
      .background(Capsule().fill(enabled ? P::blue() : P::card2()))
      .contentShape(Capsule())
      .onTap(action)
      .disabled(!enabled);
}

// Counts visible characters after trimming: "A " has 1 and fails, "Ab" passes. A name alone is not
// enough while nobody is chosen.
bool NewGroupSheet::ready(const QString& name, const QSet<QString>& sel) {
  return core::graphemes(core::trimSpaceTab(name)) >= 2 && !sel.isEmpty();
}

// The name, query and selection live in this sheet's state, so changing the search text does not
// drop people already chosen, even when the filter hides them.
View NewGroupSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  auto close = onClose;
  auto create = [c, &vm, close] {
    // Checked here as well as in the button's enabled flag, so a second tap that arrives before
    // the button is redrawn starts nothing.
    if (c->busy) return;
    const QString name = core::trimSpaceTab(c->name);
    // A QSet has no defined order, so the keys do not follow the order of tapping.
    const QStringList keys(c->sel.begin(), c->sel.end());
    c.set(&State::busy, true);
    // The first callback closes the sheet and opens the group unless its id is empty. The second
    // clears busy, which makes the button usable for another attempt with the name and selection
    // intact.
    vm.createGroup(
        name, keys,
        [close, &vm](const QString& id) {
          if (close) close();
          if (!id.isEmpty()) vm.open(core::Conv::grp(id));
        },
        [c] { c.set(&State::busy, false); });
  };
  // Takes the key by value and changes the set inside update, so each tap works on the current
  // selection.
  auto tap = [c](const core::Person& p) { c.update([pub = p.pub](State& s) { toggle(s.sel, pub); }); };
  return shell::FullSheet{
      "Новая группа", onClose, CapsuleBtn{"Создать", ready(c->name, c->sel) && !c->busy, create},
      VStack({.spacing = 4, .align = HGuide::Center},
             {
                 VStack({.spacing = 8, .align = HGuide::Center},
                        {
                            shell::Field{shell::capped(c.bind(&State::name), kNameMax), "Название группы"},
                            shell::Field{c.bind(&State::q), "Поиск участников"},
                        })
                     .padding(Horizontal, 14)
                     .padding(Vertical, 4),
                 KnownPeople{{othersThanMe(vm), c->q, c->sel, tap}},
             })};
}

// Filters by the group's members rather than by the own account, which is left out here when it is
// among them.
View AddMembersSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  auto close = onClose;
  // The id is copied into the closure by name; using the member directly would need this view
  // value to live until the tap.
  auto add = [c, &vm, close, id = id] {
    const QStringList keys(c->sel.begin(), c->sel.end());
    vm.groupAct(id, "add", QJsonObject{{"pubs", QJsonArray::fromStringList(keys)}},
                [&vm] { vm.say(QStringLiteral("Участники добавлены")); });
    // The sheet goes at once; the group's details show the new members when
    // the server has them.
    if (close) close();
  };
  auto tap = [c](const core::Person& p) { c.update([pub = p.pub](State& s) { toggle(s.sel, pub); }); };
  return shell::FullSheet{"Добавить", onClose, CapsuleBtn{"Добавить", !c->sel.isEmpty(), add},
                          VStack({.spacing = 4, .align = HGuide::Center},
                                 {
                                     View(shell::Field{c.bind(&State::q), "Поиск"})
                                         .padding(Horizontal, 14)
                                         .padding(Vertical, 4),
                                     KnownPeople{{without(vm.people(), have), c->q, c->sel, tap}},
                                 })};
}

}  // namespace people
