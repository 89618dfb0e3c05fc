// A group's details: name, members, bots, adding members and leaving.
#include "people/GroupInfo.h"

#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "people/People.h"
#include "core/Trim.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"

namespace people {

using namespace ui;
namespace P = core::P;
using State = GroupInfoBody::State;

namespace {

// The full-width frame keeps the heading at the leading edge; the stack it goes into centres its
// children.
View caption(const QString& text) {
  return Text(text)
      .font(Font::system(13, Weight::Semibold))
      .foreground(P::muted())
      .frame({.maxWidth = inf, .alignment = align::leading});
}

// The rectangular content shape makes the whole 34 by 34 square take the tap, corners outside the
// circle included.
View removeBtn(std::function<void()> tap) {
  return View(shell::Ico{"close", 16, P::red()})
      .frame(34, 34)
      .background(Circle().fill(P::card2()))
      .contentShape(Rectangle())
      .onTap(std::move(tap));
}

// A member's or a bot's row: the tappable person, then the remove control
// when there is one.
View personLine(const QString& pub, const QString& ver, const QString& name, View second, std::function<void()> open,
                std::optional<std::function<void()>> remove) {
  // The spacer stretches the person across the row and the content shape makes that empty stretch
  // tappable too. The remove control stays outside this stack, so its tap is separate from opening
  // the profile.
  View person = HStack({.spacing = 10},
                       {
                           shell::Avatar{pub, ver, name, 40, false},
                           VStack({.spacing = 0, .align = HGuide::Leading},
                                  {
                                      Text(name).font(Font::system(16, Weight::Semibold)).foreground(P::text()),
                                      second,
                                  }),
                           Spacer(),
                       })
                    .contentShape(Rectangle())
                    .onTap(std::move(open));
  return HStack({.spacing = 10, .align = VGuide::Center}, {person, remove ? removeBtn(*remove) : View()})
      .padding(Horizontal, 12)
      .padding(Vertical, 8);
}

// The label sits at the leading edge and the spacer fills the rest, so the button is tappable over
// its full width.
View wideBtn(const QString& icon, const QString& text, QColor color, std::function<void()> tap) {
  return HStack({.spacing = 12},
                {
                    shell::Ico{icon, 20, color},
                    Text(text).font(Font::system(16, Weight::Semibold)).foreground(color),
                    Spacer(),
                })
      .padding(14)
      .background(RoundedRectangle(14).fill(P::card()))
      .clipShape(RoundedRectangle(14))
      .contentShape(Rectangle())
      .onTap(std::move(tap));
}

}  // namespace

// Only turns the id into the conversation's state. The body holds that state by shared pointer, so
// it stays alive as long as the body does.
View GroupInfoSheet::body(Ctx<>& c) const {
  auto& vm = c.object<core::AppVm>();
  return GroupInfoBody{vm.st(core::Conv::grp(id)), id, onClose};
}

// Builds the rows top to bottom into one list, then wraps them in the sheet with the leave dialog
// and the add-members cover above it. The group may not be loaded yet: info is then null, the
// counts are 0 and the owner's controls are absent.
View GroupInfoBody::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  c.observe(s->info);
  const auto info = s->info();
  // Kept optional so that a name not loaded yet differs from an empty one; the change handler
  // below relies on this.
  const std::optional<QString> infoName = info ? std::optional<QString>(info->name) : std::nullopt;
  // Fills the edit field on opening. When the info has not arrived the field starts empty, and the
  // change handler fills it later.
  c.onAppear([c, infoName] { c.set(&State::name, infoName.value_or(QString())); });
  // A new group name replaces whatever the field holds, text being typed included. Info going away
  // leaves the field as it is.
  c.onChange<std::optional<QString>>(infoName, [c](const auto&, const std::optional<QString>& now) {
    if (now) c.set(&State::name, *now);
  });

  // True only when info is present, which is what lets the owner branch below read info->name
  // without another check.
  const bool owner = info && info->owner;
  const int n = info ? int(info->members.size()) : 0;
  const int nBots = info ? int(info->bots.size()) : 0;
  const auto me = vm.me();
  // A local copy for the callbacks, which run after this call has returned and must not reach back
  // into this view value.
  const QString gid = id;

  std::vector<View> items;
  items.push_back(shell::GlyphAvatar{"team", 84, QColor(0x30, 0xB0, 0xC7), QColor(0x1A, 0x6A, 0x86)});
  if (owner) {
    const QString typed = core::trimSpaceTab(c->name);
    // Compares the trimmed text, so adding a space after the current name does not enable saving.
    // A name of one visible character is refused, however many code units it takes.
    const bool canSave = core::graphemes(typed) >= 2 && typed != info->name;
    items.push_back(shell::Field{shell::capped(c.bind(&State::name), kNameMax), "Название"});
    // The callback carries the trimmed name from this build, the same text that canSave was judged
    // on.
    items.push_back(shell::PrimaryBtn{"Сохранить название", canSave, P::blue(), [&vm, gid, typed] {
                                        vm.groupAct(gid, "rename", QJsonObject{{"name", typed}},
                                                    [&vm] { vm.say(QStringLiteral("Готово")); });
                                      }});
  } else {
    items.push_back(Text(info ? info->name : QString())
                        .font(Font::system(20, Weight::Bold))
                        .foreground(P::text())
                        .frame({.maxWidth = inf, .alignment = align::leading}));
  }

  items.push_back(caption("Участники · " + QString::number(n)));
  std::vector<View> members;
  if (info)
    for (const auto& m : info->members) {
      std::optional<std::function<void()>> remove;
      // The creator's row and the own row get no remove control. While the own account is unknown
      // the second test lets a row through, but the creator test still covers the owner's own row.
      if (owner && !m.owner && (!me || m.pub != me->pub))
        remove = [&vm, gid, pub = m.pub] { vm.groupAct(gid, "remove", QJsonObject{{"pub", pub}}, nullptr); };
      // Rows are identified by key rather than by position, so a removal in the middle does not
      // pass one member's row identity to the next.
      members.push_back(personLine(m.pub, m.avatar, m.name,
                                   when(m.owner, Text("создатель").font(Font::system(12)).foreground(P::muted())),
                                   [&vm, pub = m.pub] { vm.openProfile(pub); }, remove)
                            .id(m.pub));
    }
  items.push_back(VStack({.spacing = 0}, std::move(members)).cardBG(16));

  items.push_back(caption("Боты · " + QString::number(nBots)));
  // With no bots the card is left out, while the heading above still shows the count of 0.
  if (info && !info->bots.isEmpty()) {
    std::vector<View> bots;
    for (const auto& b : info->bots) {
      std::optional<std::function<void()>> remove;
      // Bots are removed by handle, members by key; the profile is opened by key for both.
      if (owner) remove = [&vm, gid, handle = b.handle] { vm.groupBot(gid, "del", handle, nullptr); };
      bots.push_back(personLine(b.pub, b.avatar, b.name,
                                Text("@" + b.handle).font(Font::system(12)).foreground(P::muted()),
                                [&vm, pub = b.pub] { vm.openProfile(pub); }, remove)
                         .id(b.pub));
    }
    items.push_back(VStack({.spacing = 0}, std::move(bots)).cardBG(16));
  }
  if (owner) {
    const QString bot = core::trimSpaceTab(c->botName);
    items.push_back(shell::Field{shell::capped(c.bind(&State::botName), kBotMax), "@юзернейм_bot"});
    // Needs at least 4 characters after trimming: "@ab" has 3 and keeps the button off. The field
    // is cleared in the callback of the request, not at the tap, so the typed handle stays until
    // then.
    items.push_back(shell::PrimaryBtn{"Добавить бота", core::graphemes(bot) >= 4, P::blue(), [&vm, gid, bot, c] {
                                        vm.groupBot(gid, "add", bot, [c] { c.set(&State::botName, QString()); });
                                      }});
  }
  items.push_back(wideBtn("plus", "Добавить участников", P::blue(), [c] { c.set(&State::adding, true); }));
  // Changes the wording only: with 1 member the texts speak of deleting the group, with 2 of
  // leaving it, and both send the same "leave" action.
  const bool last = n < 2;
  items.push_back(wideBtn("logout", last ? "Удалить группу" : "Выйти из группы", P::red(),
                          [c] { c.set(&State::confirmLeave, true); }));

  // The keys the add-members sheet leaves out of its list, so nobody already in the group can be
  // picked again.
  QSet<QString> have;
  if (info)
    for (const auto& m : info->members) have.insert(m.pub);
  auto close = onClose;
  View sheet = shell::FullSheet{"Группа", onClose, View(),
                                ScrollView(VStack({.spacing = 12, .align = HGuide::Center}, std::move(items))
                                               .padding(Horizontal, 14)
                                               .padding(Bottom, 24))};
  // The dialog comes after the sheet in the stack, so it is drawn over it.
  return ZStack({
                    sheet,
                    when(c->confirmLeave, shell::ConfirmDialog{last ? "Удалить группу?" : "Выйти из группы?", "Да",
                                                               [c] { c.set(&State::confirmLeave, false); },
                                                               [c, &vm, gid, close] {
                                                                 // The dialog goes at once. The details sheet and the
                                                                 // conversation wait for the request's callback, with
                                                                 // the sheet closed first; onClose may be unset,
                                                                 // hence the check.
                                                                 c.set(&State::confirmLeave, false);
                                                                 vm.groupAct(gid, "leave", {}, [&vm, close] {
                                                                   if (close) close();
                                                                   vm.close();
                                                                 });
                                                               }}),
                })
      .fullScreenCover(c.bind(&State::adding), [c, have, gid] {
        // The member set is captured by value, so the picker works from the members known when
        // this body was built.
        return View(AddMembersSheet{have, gid, [c] { c.set(&State::adding, false); }});
      });
}

}  // namespace people
