/*
 * Builds a minimal set of the app's screens and publishes them as a table of factories.
 * leastScreens() fills the table, screens() keeps the one copy, and the settings and profile
 * bodies look further pages up there when they open them. The bodies draw from the shared
 * core::AppVm and call back into it on taps; what concerns one screen alone, such as picked people
 * or an open cover, sits in that screen's State. A separate hook carries a handle from
 * MentionRouter::open() to the view model once a conversation has appeared.
 */
#include "shell/Least.h"

#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"

namespace shell {

using namespace ui;
namespace P = core::P;

namespace MentionRouter {
namespace {
Fn& hook() {
  static Fn f;
  return f;
}
}  // namespace
void setOpen(Fn fn) { hook() = std::move(fn); }
// Calls a copy of the handler, so one that calls setOpen() replaces the stored function without
// destroying the one that is running. A handle that arrives before any setOpen() is dropped.
void open(const QString& handle) {
  if (auto f = hook()) f(handle);
}
}  // namespace MentionRouter

Screens leastScreens() {
  Screens s;
  s.chats = [](std::function<void()> a, std::function<void()> b) { return View(least::ChatsScreen{a, b}); };
  s.vorra = [] { return View(least::TabPage{"Vorra", View()}); };
  s.channels = [] { return View(least::TabPage{"Лента", View()}); };
  s.music = [] { return View(least::TabPage{"Музыка", View()}); };
  s.settings = [] { return View(least::SettingsScreen{}); };
  s.musicOverlay = [] { return View(); };  // no player yet: no mini bar
  s.profile = [] { return View(least::ProfileSheet{}); };
  s.giftSnapHost = [] { return View(Rectangle().fill(QColor(Qt::transparent))); };
  s.market = [](bool embedded) { return View(least::MarketScreen{embedded}); };
  s.conv = [](core::Conv c, std::shared_ptr<core::ConvState> st) { return View(least::ConvScreen{c, st}); };
  s.newChat = [](std::function<void()> close) { return View(least::NewChatSheet{close}); };
  s.newGroup = [](std::function<void()> close) { return View(least::NewGroupSheet{close}); };
  s.groupInfo = [](const QString&, std::function<void()> close) { return View(FullSheet{"Группа", close, View(), View()}); };
  s.profileEdit = [](std::function<void()> close) { return View(FullSheet{"Профиль", close, View(), View()}); };
  s.handle = [](std::function<void()> close) { return View(FullSheet{"Имя пользователя", close, View(), View()}); };
  s.adCabinet = [](std::function<void()> close) { return View(FullSheet{"Рекламный кабинет", close, View(), View()}); };
  // Makes the factory of a page that has just a title and the close callback. The inner function
  // holds its own copy of title, because it is called after page() has returned.
  auto page = [](QString title) {
    return [title](std::function<void()> close) { return View(FullSheet{title, close, View(), View()}); };
  };
  s.money = page(QStringLiteral("Деньги"));
  s.rating = page(QStringLiteral("Рейтинг"));
  s.velto = page(QStringLiteral("Kelvo Velto"));
  s.tsyuBuy = page(QStringLiteral("Пополнить ЦЮ"));
  s.veltoBanner = [](bool, std::function<void()>) { return View(); };
  s.lvlPill = [](qint64, double, std::function<void()>) { return View(); };
  return s;
}

// leastScreens() runs once, on the first call. The reference is not const, so an entry can be
// assigned over; views already built from the old entry stay until its factory is called again.
Screens& screens() {
  static Screens s = leastScreens();
  return s;
}

namespace least {

namespace {

View heading(const QString& title) {
  return Text(title)
      .font(Font::system(28, Weight::Heavy))
      .foreground(P::text())
      .frame({.maxWidth = inf, .alignment = align::leading})
      .padding(Insets{12, 16, 8, 16});
}

// The padding comes before contentShape and onTap, so the margins and the gap left by the Spacer
// belong to the tap target. The badge shows from one unread message up; 0 draws none.
View chatRow(View avatar, const QString& title, const QString& preview, qint64 unread, std::function<void()> tap) {
  return HStack({.spacing = 12},
                {
                    avatar,
                    VStack({.spacing = 3, .align = HGuide::Leading},
                           {
                               Text(title).font(Font::system(16, Weight::Semibold)).foreground(P::text()).lineLimit(1),
                               Text(preview).font(Font::system(14)).foreground(P::muted()).lineLimit(1),
                           }),
                    Spacer(),
                    when(unread > 0, Text(core::Fmt::n(unread))
                                         .font(Font::system(13, Weight::Bold))
                                         .foreground(QColor(Qt::white))
                                         .padding(Horizontal, 7)
                                         .padding(Vertical, 2)
                                         .background(Capsule().fill(P::blue()))),
                })
      .padding(Insets{8, 16, 8, 16})
      .contentShape(Rectangle())
      .onTap(std::move(tap));
}

}  // namespace

View TabPage::body() const {
  return VStack({.spacing = 0}, {heading(title), content, Spacer()}).frame({.maxWidth = inf, .maxHeight = inf});
}

// The general chat comes first and is there even when the model has no groups or threads; groups
// follow, then direct threads, in the model's own order. The id prefixes keep the kinds apart: a
// group with id 7 is "p:7" and a person with key 7 is "d:7", so equal keys do not clash in one
// list.
View ChatsScreen::body(Ctx<>& c) const {
  auto& vm = c.object<core::AppVm>();
  std::vector<View> rows;
  rows.push_back(chatRow(GlyphAvatar{"bubble", 52, QColor(0x68, 0xA9, 0xFF), QColor(0x2A, 0x62, 0xD8)}, "Общий чат",
                         QString(), vm.generalUnread(), [&vm] { vm.open(core::Conv::general()); })
                     .id("g:"));
  // The tap handler copies g.id, since g is a reference into the loop, but holds vm by reference:
  // the view model has to outlive the rows.
  for (const auto& g : vm.groups())
    rows.push_back(chatRow(GlyphAvatar{"group", 52, QColor(0x8E, 0x8E, 0x93), QColor(0x3A, 0x3A, 0x3C)}, g.name,
                           core::Fmt::last(g.kind, g.last), g.unread, [&vm, id = g.id] { vm.open(core::Conv::grp(id)); })
                       .id("p:" + g.id));
  for (const auto& t : vm.threads())
    rows.push_back(chatRow(Avatar{t.peer.pub, t.peer.avatar, t.peer.name, 52, t.peer.online}, t.peer.name,
                           core::Fmt::last(t.kind, t.last), t.unread,
                           [&vm, pub = t.peer.pub] { vm.open(core::Conv::dm(pub)); })
                       .id("d:" + t.peer.pub));
  return VStack({.spacing = 0},
                {
                    HStack({
                               heading("Чаты"),
                               RoundBtn{"group", 38, P::text(), onNewGroup},
                               RoundBtn{"compose", 38, P::text(), onNewChat},
                           })
                        .padding(Trailing, 12),
                    ScrollView(VStack({.spacing = 0}, std::move(rows))),
                });
}

// Draws the conversation from the shared ConvState and keeps the unsent line in its own State.
// Observing *s runs this body again when the conversation changes, which brings in new messages, a
// later title and a returned draft.
View ConvScreen::body(Ctx<State>& cx) const {
  auto& vm = cx.object<core::AppVm>();
  cx.observe(*s);
  // Text of a send that did not go through comes back in front of the line.
  auto take = [cx, st = s] {
    // An empty result leaves the line alone, so take() can be called at any moment without wiping
    // what is being typed. Its captured st is a second shared pointer, which keeps the
    // conversation state alive for the callbacks.
    const QString back = st->takeDraft();
    if (!back.isEmpty()) cx.set(&State::draft, core::ConvState::joinDraft(back, cx->draft));
  };
  // onChange reports changes made while the screen is there, so a draft that came back earlier is
  // fetched here. The mention handler replaces the former one and holds vm by reference, so vm
  // must live as long as the hook may be called.
  cx.onAppear([&vm, take] {
    MentionRouter::setOpen([&vm](const QString& h) { vm.openMention(h); });
    take();
  });
  cx.onChange<QString>(s->draft(), [take](const QString&, const QString& now) {
    if (!now.isEmpty()) take();
  });
  const QString title = convTitle(c, *s, vm);
  std::vector<View> rows;
  for (const auto& m : s->display()) {
    // A message without text gets the line core::Fmt::last() makes from its kind, as in the
    // previews of the chat list.
    QString line = m.text.isEmpty() ? core::Fmt::last(m.kind, m.text) : m.text;
    // The sign of the id picks the colour: -3 is drawn muted, 12 in the full text colour. The id
    // also identifies the row, so a message whose id changes counts as a new row.
    rows.push_back(VStack({.spacing = 2, .align = HGuide::Leading},
                          {
                              Text(m.by).font(Font::system(13, Weight::Semibold)).foreground(P::sky()),
                              Text(line).font(Font::system(16)).foreground(m.id < 0 ? P::muted() : P::text()),
                          })
                       .frame({.maxWidth = inf, .alignment = align::leading})
                       .padding(Insets{6, 16, 6, 16})
                       .id(m.id));
  }
  return VStack({.spacing = 0},
                {
                    convHeader(vm, title),
                    ScrollView(ScrollOpts{.anchorBottom = true}, VStack({.spacing = 0}, std::move(rows))),
                    sendLine(vm, cx.bind(&State::draft)),
                })
      .frame({.maxWidth = inf, .maxHeight = inf});
}

// Finds the best name known so far. The general chat ('g') has a fixed one; a direct chat ('d') or
// a group ('p') uses the name in its ConvState when that is there and not empty, and otherwise the
// chat list's entry with the same id. For a direct chat with id ab whose peer has not arrived, the
// threads are searched for pub ab. When neither source has a name the result is empty.
QString convTitle(const core::Conv& c, const core::ConvState& s, const core::AppVm& vm) {
  if (c.t == u'g') return QStringLiteral("Общий чат");
  QString title;
  if (c.t == u'd' && s.peer()) title = s.peer()->name;
  if (c.t == u'p' && s.info()) title = s.info()->name;
  if (!title.isEmpty()) return title;
  // Until the first poll: the name the chat list knows.
  for (const auto& t : vm.threads())
    if (c.t == u'd' && t.peer.pub == c.id) return t.peer.name;
  for (const auto& g : vm.groups())
    if (c.t == u'p' && g.id == c.id) return g.name;
  return title;
}

View convHeader(core::AppVm& vm, const QString& title) {
  return HStack({.spacing = 10},
                {
                    RoundBtn{"back", 38, P::text(), [&vm] { vm.close(); }},
                    Text(title).font(Font::system(17, Weight::Bold)).foreground(P::text()).lineLimit(1),
                    Spacer(),
                })
      .padding(10);
}

View sendLine(core::AppVm& vm, Binding<QString> draft) {
  auto send = [&vm, draft] {
    // Read when the button is pressed, not when the line is built. Outer white space is cut: "  hi
    // " goes out as "hi", and a line of blanks sends nothing and stays in the field.
    const QString text = draft.get().trimmed();
    if (text.isEmpty()) return;
    // Cleared once the service has the text; a refused text goes back to the
    // conversation's draft, which the line takes in when it shows.
    vm.send(text, 0, [draft] { draft.set(QString()); }, nullptr);
  };
  return HStack({.spacing = 8},
                {
                    Field{draft, "Сообщение"},
                    RoundBtn{"send", 42, P::blue(), send},
                })
      .padding(10);
}

// The subscription banner keeps its own 14-point margins; every other item of
// the settings takes the same, so the cards line up.
constexpr double kInset = 14;

// The covers share one loop: a row or the banner sets a flag in State, the cover bound to it asks
// screens() for the page, and the page's close callback sets the flag back to false. A new page
// therefore needs its flag, its row and its cover together.
View SettingsScreen::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto me = vm.me();
  // The order of the modifiers sets the tap area: the inner padding lies within the card and
  // reacts, while the outer kInset is added after onTap and stays a dead margin.
  auto row = [](const QString& icon, const QString& text, QColor color, std::function<void()> tap) {
    return HStack({.spacing = 12},
                  {Ico{icon, 22, color}, Text(text).font(Font::system(16)).foreground(color), Spacer()})
        .padding(14)
        .background(RoundedRectangle(14).fill(P::card()))
        .contentShape(Rectangle())
        .onTap(std::move(tap))
        .padding(Horizontal, kInset);
  };
  // me can be null, and the reads of it inside the header carry their own null checks with empty
  // values in place, so they do not rely on the when() around them. The banner is passed false for
  // a null me.
  View content = VStack({.spacing = 10},
                        {
                            when(bool(me), HStack({.spacing = 12},
                                                  {
                                                      Avatar{me ? me->pub : QString(), me ? me->avatar : QString(),
                                                             me ? me->display() : QString(), 56},
                                                      VStack({.spacing = 3, .align = HGuide::Leading},
                                                             {
                                                                 NameRow{me ? me->display() : QString(), me ? me->fx : std::nullopt,
                                                                         me ? me->role : std::nullopt, me ? me->worn : std::nullopt, 18},
                                                                 when(me && !me->handle.isEmpty(),
                                                                      Text("@" + (me ? me->handle : QString()))
                                                                          .font(Font::system(14))
                                                                          .foreground(P::muted())),
                                                             }),
                                                      Spacer(),
                                                  })
                                               .padding(Insets{0, kInset, 6, kInset})),
                            screens().veltoBanner(me && me->velto, [c] { c.set(&State::velto, true); }),
                            row("wallet", "Деньги", P::text(), [c] { c.set(&State::money, true); }),
                            row("chart", "Рейтинг", P::text(), [c] { c.set(&State::rating, true); }),
                            row("bag", "Пополнить ЦЮ за рубли", P::text(), [c] { c.set(&State::tsyuBuy, true); }),
                            row("edit", "Профиль", P::text(), [c] { c.set(&State::editProfile, true); }),
                            row("user", "Имя пользователя", P::text(), [c] { c.set(&State::editHandle, true); }),
                            row("chart", "Рекламный кабинет", P::text(), [c] { c.set(&State::adCabinet, true); }),
                            row("refresh", "Показать введение", P::text(), [&vm] { vm.intro = true; }),
                            row("logout", "Выйти", P::red(), [c] { c.set(&State::confirmLogout, true); }),
                        });
  return ZStack({
             TabPage{"Настройки", ScrollView(content)},
      when(c->confirmLogout, ConfirmDialog{"Выйти из аккаунта?", "Выйти", [c] { c.set(&State::confirmLogout, false); },
                                           [c, &vm] {
                                             // The flag is lowered before logging out, so the
                                             // dialog is already dismissed in the state, whatever
                                             // logout() does to the views.
                                             c.set(&State::confirmLogout, false);
                                             vm.logout();
                                           }}),
             })
      .fullScreenCover(c.bind(&State::money), [c] { return screens().money([c] { c.set(&State::money, false); }); })
      .fullScreenCover(c.bind(&State::rating), [c] { return screens().rating([c] { c.set(&State::rating, false); }); })
      .fullScreenCover(c.bind(&State::velto), [c] { return screens().velto([c] { c.set(&State::velto, false); }); })
      .fullScreenCover(c.bind(&State::tsyuBuy),
                       [c] { return screens().tsyuBuy([c] { c.set(&State::tsyuBuy, false); }); })
      .fullScreenCover(c.bind(&State::editProfile),
                       [c] { return screens().profileEdit([c] { c.set(&State::editProfile, false); }); })
      .fullScreenCover(c.bind(&State::editHandle),
                       [c] { return screens().handle([c] { c.set(&State::editHandle, false); }); })
      .fullScreenCover(c.bind(&State::adCabinet),
                       [c] { return screens().adCabinet([c] { c.set(&State::adCabinet, false); }); });
}

View MarketScreen::body() const {
  return VStack({.spacing = 0},
                {
                    when(!embedded, Text("Маркет")
                                        .font(Font::system(28, Weight::Heavy))
                                        .foreground(P::text())
                                        .frame({.maxWidth = inf, .alignment = align::leading})
                                        .padding(16)),
                    Spacer(),
                });
}

namespace {
// The row keeps no selection itself: the caller passes it in, true for a blue check and false for
// a muted plus, and a tap only runs action. The mark changes once the caller's state has changed
// and its body builds the row again.
View personRow(const core::Person& p, std::optional<bool> selected, std::function<void()> action) {
  return HStack({.spacing = 12},
                {
                    Avatar{p.pub, p.avatar, p.name, 44, p.online},
                    Text(p.name).font(Font::system(16, Weight::Semibold)).foreground(P::text()).lineLimit(1),
                    Spacer(),
                    when(selected.has_value(),
                         Ico{*selected ? "check" : "plus", 22, *selected ? P::blue() : P::muted()}),
                })
      .padding(Insets{8, 14, 8, 14})
      .contentShape(Rectangle())
      .onTap(std::move(action));
}
}  // namespace

View NewChatSheet::body(Ctx<>& c) const {
  auto& vm = c.object<core::AppVm>();
  std::vector<View> rows;
  auto close = onClose;
  for (const auto& p : vm.people())
    rows.push_back(personRow(p, std::nullopt, [close, &vm, pub = p.pub] {
                     // The sheet is closed first, so the conversation opens with nothing lying
                     // over it. close may be empty, and calling an empty std::function throws.
                     if (close) close();
                     vm.open(core::Conv::dm(pub));
                   }).id(p.pub));
  return FullSheet{"Новый чат", onClose, View(), ScrollView(VStack({.spacing = 0}, std::move(rows)))};
}

View NewGroupSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  std::vector<View> rows;
  for (const auto& p : vm.people()) {
    const bool on = c->picked.contains(p.pub);
    rows.push_back(personRow(p, on, [c, pub = p.pub] {
                     c.update([pub](State& s) {
                       // remove() reports whether the key was there, which makes one statement a
                       // toggle: the first tap finds nothing to remove and inserts, the second
                       // removes and stops.
                       if (!s.picked.remove(pub)) s.picked.insert(pub);
                     });
                   }).id(p.pub));
  }
  // Both conditions must hold: a name of two spaces with three people picked is still not ready,
  // and neither is a proper name with nobody picked.
  const bool ready = !c->name.trimmed().isEmpty() && !c->picked.isEmpty();
  auto close = onClose;
  auto create = [c, &vm, close] {
    QStringList keys(c->picked.begin(), c->picked.end());
    vm.createGroup(c->name.trimmed(), keys, [close, &vm](const QString& id) {
      // The sheet closes whichever result arrives; an empty id then opens nothing, while any other
      // leads straight into the new group. The callback may run after create has returned, so it
      // holds its own copy of close.
      if (close) close();
      if (!id.isEmpty()) vm.open(core::Conv::grp(id));
    });
  };
  return FullSheet{"Новая группа", onClose, View(),
                   VStack({.spacing = 10},
                          {
                              View(Field{c.bind(&State::name), "Название группы"}).padding(Horizontal, 16),
                              ScrollView(VStack({.spacing = 0}, std::move(rows))),
                              View(PrimaryBtn{"Создать", ready, P::blue(), create}).padding(16),
                          })};
}

View ProfileSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  // Closing clears the view model, not a flag of this sheet. Both fields go: body() draws whatever
  // profile holds, so one left behind would show at the next opening until it is replaced.
  auto close = [&vm] {
    vm.profilePub = std::nullopt;
    vm.profile = std::nullopt;
  };
  const auto p = vm.profile();
  // Keys are compared without regard to case, so AB12 and ab12 are the same person. Without a
  // loaded profile or a current user the result is false, and the level pill then gets an empty
  // callback.
  const bool own = p && vm.me() && p->pub.compare(vm.me()->pub, Qt::CaseInsensitive) == 0;
  View content = p ? View(VStack({.spacing = 8},
                                 {
                                     Avatar{p->pub, p->avatar, p->nick, 96, p->online},
                                     HStack({.spacing = 6},
                                            {
                                                NameRow{p->nick, p->fx, p->role, p->worn, 22},
                                                // Only the own badge opens the rating: it is always the own one.
                                                screens().lvlPill(p->lvl, 22,
                                                                  own ? std::function<void()>([c] { c.set(&State::rate, true); })
                                                                      : std::function<void()>()),
                                            }),
                                     when(!p->handle.isEmpty(), Text("@" + p->handle).font(Font::system(15)).foreground(P::muted())),
                                     when(!p->about.isEmpty(), Text(p->about).font(Font::system(15)).foreground(P::text())),
                                 })
                              .padding(20))
                   : View(Text("Загрузка…").font(Font::system(15)).foreground(P::muted()).padding(20));
  // The rating opens over the profile, and closing it clears only rate, so the profile underneath
  // stays.
  return View(FullSheet{"Профиль", close, View(), content})
      .fullScreenCover(c.bind(&State::rate), [c] { return screens().rating([c] { c.set(&State::rate, false); }); });
}

}  // namespace least
}  // namespace shell
