/*
 * Builds the settings tab out of the signed-in account and the stored preferences, and carries out
 * what its rows ask for. The body takes a copy of the account and stacks the header, the groups of
 * rows and the switches into one scrolling page. Most rows only raise a bool in State; a
 * full-screen cover bound to that bool shows the section, and closing it lowers the bool. A photo,
 * picked or dropped, takes one path: takePhoto starts changePhoto, which decodes it off the main
 * thread and hands the JPEG to the AppVm for upload.
 */
#include "settings/SettingsScreen.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include "async/Worker.h"
#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Prefs.h"
#include "media/SquareJpeg.h"
#include "platform/Picker.h"
#include "settings/BugSheet.h"
#include "settings/PrivacyScreen.h"
#include "shell/App.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "shell/SvgView.h"

namespace settings {

using namespace ui;
namespace P = core::P;

namespace {

const QString kUnreadable = QStringLiteral("Не удалось прочитать фото");

// Shared by the picker and by the header's drop filter, so that a dropped file is judged by the
// same rule as a picked one: images only. Loosening it here loosens both.
platform::Picker::Request photoRequest() {
  platform::Picker::Request r;
  r.images = true;
  r.videos = false;
  r.max = 1;
  r.title = QStringLiteral("Изменить фото");
  return r;
}

// A staff page of the service's site, opened in the browser; only an
// http(s) address leaves the app.
void openStaff(const CtxBase& c, const QString& tail) {
  // The tail is joined on as plain text, so callers give it with its leading slash. The scheme
  // test also covers an empty base: "/mstats" alone is a valid relative QUrl, but it has no scheme
  // and is stopped here.
  const QUrl u(shell::webBase() + tail);
  if (!u.isValid() || (u.scheme() != u"https" && u.scheme() != u"http") || u.host().isEmpty()) return;
  c.openURL(u);
}

View value(const QString& text) { return Text(text).font(Font::system(15)).foreground(P::muted()); }

View valueChevron(const QString& text) { return HStack({.spacing = 6}, {value(text), chevron()}); }

using Cx = Ctx<SettingsScreen::State>;

// ---- what the screen does

// The own photo from the first of the files picked or dropped.
void takePhoto(core::AppVm& vm, const QStringList& paths) {
  // An empty list starts no job. When several files are dropped at once the first one counts and
  // the others are passed over.
  if (paths.isEmpty()) return;
  auto job = async::spawn([&vm, p = paths.first()]() -> async::Task<void> {
    auto t = changePhoto(vm, p);
    co_await t;
  });
}

void pickPhoto(const CtxBase& c, core::AppVm& vm) {
  const auto& picker = shell::registry(c).services.picker;
  // Without a picker service the menu item does nothing.
  if (!picker) return;
  // The callback holds the AppVm and nothing of the screen's state, so the answer can be used even
  // if the tab has been left while the dialog was open.
  picker->pick(photoRequest(), [&vm](QStringList paths) { takePhoto(vm, paths); });
}

// Notifications on or off: kept, and on asks the desktop's leave to show them.
void setNotify(Cx c, core::AppVm& vm, bool on) {
  // Written to the state as well as to the preferences: body prefers the state's value once there
  // is one, so leaving this out would let an earlier tap's value hide the new preference.
  c.set(&SettingsScreen::State::notifyOn, std::optional<bool>(on));
  vm.prefs().setNotifyOn(on);
  // The hook is optional, and is called at each switch to on; switching off asks for nothing.
  if (on && vm.hooks.requestNotifyAuth) vm.hooks.requestNotifyAuth();
}

void setTray(Cx c, core::AppVm& vm, bool on) {
  // The same double write as in setNotify, for the same reason: the state's value is what body
  // draws after the first tap.
  c.set(&SettingsScreen::State::trayOn, std::optional<bool>(on));
  vm.prefs().setTrayOn(on);
}

// ---- what it draws

// Lines of the own "about" text the header shows at most.
constexpr int kAboutLines = 6;

// The own account: photo, name, handle, status and about, with the edit
// menu; a picture dropped on it becomes the photo.
View header(Cx c, core::AppVm& vm, const core::Me& me, const shell::Registry& reg) {
  // Makes a tap handler from a State field: flag(&SettingsScreen::State::editHandle) gives an
  // action that sets editHandle to true, and the cover bound to that field in body then opens.
  auto flag = [c](bool SettingsScreen::State::*f) { return [c, f] { c.set(f, true); }; };
  std::vector<View> head;
  head.push_back(shell::Avatar{me.pub, me.avatar, me.display(), 104});
  head.push_back(View(shell::NameRow{me.display(), me.fx, me.role, me.worn, 24}).padding(Top, 10));
  // An account without a handle gets no line here; the edit menu below then offers to set one
  // instead of changing it.
  if (!me.handle.isEmpty()) {
    std::vector<View> h{Text("@" + me.handle).font(Font::system(15, Weight::Semibold)).foreground(P::blue())};
    if (me.hnft && reg.profile.nftBadge) h.push_back(reg.profile.nftBadge());
    head.push_back(Button(HStack({.spacing = 6}, std::move(h)), flag(&SettingsScreen::State::editHandle)));
  }
  // A lite account has no shift, so it shows its number alone. With pub "17" it reads "№ 17",
  // while a full account on shift reads "на смене · № 17".
  const QString status = me.lite ? QStringLiteral("№ ") + me.pub
                                 : (me.shift ? QStringLiteral("на смене") : QStringLiteral("не на смене")) +
                                       QStringLiteral(" · № ") + me.pub;
  head.push_back(Text(status).font(Font::system(14)).foreground(P::muted()));
  if (me.anon && reg.screens.anonText) head.push_back(reg.screens.anonText(*me.anon, 15).padding(Top, 2));
  // The own words about oneself are held to 200 characters here, but one
  // set elsewhere may be any length: cut short, it never pushes the rows
  // below out of reach.
  if (!me.about.isEmpty())
    head.push_back(Text(me.about)
                       .font(Font::system(14))
                       .foreground(P::muted())
                       .multilineTextAlignment(HGuide::Center)
                       .lineLimit(kAboutLines)
                       .padding(Insets{2, 30, 2, 30}));
  std::vector<MenuItem> items{
      {.title = QStringLiteral("Изменить фото"), .action = [c, &vm] { pickPhoto(c, vm); }, .icon = QStringLiteral("cam")},
      {.title = QStringLiteral("Ник и описание"), .action = flag(&SettingsScreen::State::editProfile), .icon = QStringLiteral("edit")},
      {.title = me.handle.isEmpty() ? QStringLiteral("Задать юзернейм") : QStringLiteral("Сменить юзернейм"),
       .action = flag(&SettingsScreen::State::editHandle),
       .icon = QStringLiteral("at")},
  };
  // Offered only while there is a photo to delete, and added last so that the destructive item
  // stands at the end of the menu.
  if (!me.avatar.isEmpty())
    items.push_back({.title = QStringLiteral("Удалить фото"),
                     .action = [&vm] { vm.deleteAvatar(); },
                     .destructive = true,
                     .icon = QStringLiteral("trash")});
  View editMenu = Menu(shell::pillBG(Text(QStringLiteral("Изм."))
                                         .font(Font::system(15, Weight::Semibold))
                                         .foreground(P::blue())
                                         .padding(Horizontal, 16)
                                         .frame({.height = 38}),
                                     Capsule()),
                       std::move(items));
  // The backdrop is an optional slot of the registry; when it is not filled, an empty view takes
  // its place.
  View backdrop = reg.profile.wornBackdrop ? reg.profile.wornBackdrop(me.worn, false) : View();
  // Captured by value in the drop filter, which runs long after this function has returned.
  const platform::Picker::Request req = photoRequest();
  return VStack({.spacing = 0}, std::move(head))
      .frame({.maxWidth = inf})
      .padding(Insets{18, 0, 22, 0})
      .background(backdrop)
      .overlay(editMenu.padding(Insets{6, 0, 0, 14}), align::topTrailing)
      .onDropFiles([&vm](QStringList paths) { takePhoto(vm, paths); },
                   [req](const QString& p) { return platform::Picker::takes(req, p); });
}

// The rows that open the account's sections.
std::vector<View> sectionRows(Cx c, core::AppVm& vm, const core::Me& me) {
  // The same handler maker as in header: the fields given to it here must be ones that body binds
  // a cover to, or the row would do nothing visible.
  auto flag = [c](bool SettingsScreen::State::*f) { return [c, f] { c.set(f, true); }; };
  using S = SettingsScreen::State;
  // Rows appear in the order they are pushed. A lite account with level and rating 0 and no staff
  // role gets eight of them; a full account that is an admin with both numbers at 1 or more gets
  // thirteen.
  std::vector<View> main;
  // The switch reads the account anew through the AppVm instead of the copy in `me`, and counts as
  // off when nobody is signed in. Its setter only passes the wish on to setShift, so the position
  // drawn is the one the AppVm holds. The row has no action of its own, which leaves the tap to
  // the switch.
  if (!me.lite)
    main.push_back(SRow{"clock", P::green(), QStringLiteral("На смене"), P::text(), nullptr,
                        Toggle(Binding<bool>([&vm] { return vm.me() && vm.me()->shift; }, [&vm](bool on) { vm.setShift(on); }),
                               View(), P::green())});
  main.push_back(SRow{"wallet", P::green(), QStringLiteral("Деньги"), P::text(), flag(&S::money),
                      valueChevron(core::Fmt::n(me.balance) + u' ' + me.cur)});
  main.push_back(SRow{"wallet", P::green(), QStringLiteral("Пополнить ЦЮ за рубли"), P::text(), flag(&S::tsyuBuy), chevron()});
  // Level 0 means no row at all, rather than a row saying zero.
  if (me.lvl >= 1)
    main.push_back(SRow{"star", P::orange(), QStringLiteral("Рейтинг"), P::text(), flag(&S::rating),
                        valueChevron(QStringLiteral("Уровень ") + QString::number(me.lvl))});
  main.push_back(SRow{"chart", core::colorArgb(0xFFE5732F), QStringLiteral("Рекламный кабинет"), P::text(),
                      flag(&S::adcab), chevron()});
  // Opened through the AppVm, as are the market and the introduction below: these have no State
  // field and no cover on this screen.
  main.push_back(SRow{"user", P::blue(), QStringLiteral("Мой профиль и подарки"), P::text(),
                      [&vm, pub = me.pub] { vm.openProfile(pub); }, chevron()});
  main.push_back(SRow{"bag", P::orange(), QStringLiteral("Маркет"), P::text(), [&vm] { vm.marketOpen = true; }, chevron()});
  if (!me.lite)
    main.push_back(SRow{"bot", core::colorArgb(0xFF7E57C2), QStringLiteral("Мои боты"), P::text(), flag(&S::bots), chevron()});
  main.push_back(SRow{"doc", P::sky(), QStringLiteral("Как пользоваться Kelvo"), P::text(), [&vm] { vm.intro = true; }, chevron()});
  main.push_back(SRow{"lock", core::colorArgb(0xFF8E8E93), QStringLiteral("Конфиденциальность"), P::text(),
                      flag(&S::privacy), chevron()});
  main.push_back(SRow{"bug", core::colorArgb(0xFFFF453A), QStringLiteral("Сообщить о баге"), P::text(), flag(&S::bug), chevron()});
  // The admin's page comes first: an account that is both admin and cofounder gets the "/mstats"
  // row and not the "/admin" one.
  if (me.admin)
    main.push_back(SRow{"chart", P::orange(), QStringLiteral("Админ-панель"), P::text(),
                        [c] { openStaff(c, QStringLiteral("/mstats")); }, chevron()});
  else if (me.cof)
    main.push_back(SRow{"chart", P::orange(), QStringLiteral("Панель сооснователя"), P::text(),
                        [c] { openStaff(c, QStringLiteral("/admin")); }, chevron()});
  // For reading only: with no action SRow leaves it a plain row, and the value stands there
  // without a chevron.
  if (me.rating >= 1)
    main.push_back(SRow{"star", P::orange(), QStringLiteral("Рейтинг модератора"), P::text(), nullptr,
                        value(QString::number(me.rating))});
  return main;
}

}  // namespace

// Drawn in the right-hand slot of rows that lead somewhere. It takes no taps itself; the row's
// action does.
View chevron() { return shell::Ico{QStringLiteral("chv"), 16, P::muted()}; }

// With a background colour the icon is white on a tile of 32 by 32; without one it is larger and
// takes the row's own colour, which the label always uses. That is why the sign-out row is red in
// both icon and text.
View SRow::body() const {
  View ic = bg ? View(ZStack({RoundedRectangle(9).fill(*bg), shell::Ico{icon, 19, QColor(Qt::white)}}).frame(32, 32))
               : View(shell::Ico{icon, 24, color});
  View row = HStack({.spacing = 14}, {
                                         ic,
                                         Text(label).font(Font::system(17)).foreground(color),
                                         Spacer(8),
                                         right,
                                     })
                 .padding(Insets{11, 14, 11, 14})
                 .contentShape(Rectangle());
  // A row without an action is not wrapped in a button, so a switch on its right gets its own
  // clicks and the row shows no hover fill.
  if (!action) return row;
  return Button(row, action).hoverFill();
}

// The content is stacked without gaps, so the distance between rows comes from each row's own
// padding.
View SGroup::body() const { return VStack({.spacing = 0}, content).cardBG(18).padding(Horizontal, 14); }

// Falls back to "1.0" when Qt has no version to give, so the line at the foot of the page never
// ends in nothing.
QString SettingsScreen::appVersion() {
  const QString v = QCoreApplication::applicationVersion();
  return v.isEmpty() ? QStringLiteral("1.0") : v;
}

// The path is taken by value because the coroutine goes on after its caller's list of files is
// gone; the AppVm is held by reference and must outlive the job.
async::Task<void> changePhoto(core::AppVm& vm, QString path) {
  // Read (no further than a photo may be) and decoded off the main thread.
  auto job = async::offMain<std::optional<QByteArray>>([path] { return media::squareJpegFile(path); });
  // Two layers, three outcomes: an empty outer value means the job was cancelled and nothing is
  // said, an empty inner one means the file gave no picture and the user is told, and a full one
  // holds the JPEG. Testing the inner layer first would read an outer value that may not be there.
  const std::optional<std::optional<QByteArray>> jpeg = co_await job;
  if (!jpeg) co_return;  // cancelled
  if (!*jpeg) {
    vm.say(kUnreadable);
    co_return;
  }
  // Handed over without waiting: this task ends here, and the upload is the AppVm's business.
  vm.uploadAvatar(**jpeg);
}

View SettingsScreen::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto meOpt = vm.me();
  // With nobody signed in, as after a logout, only the plain background is drawn. Everything below
  // may count on an account being there.
  if (!meOpt) return Rectangle().fill(P::void_()).ignoresSafeArea();
  // One copy serves the whole draw, so the header and the rows cannot show two different states of
  // the account.
  const core::Me me = *meOpt;
  const auto& reg = shell::registry(c);
  // The state's value wins once the user has tapped the switch; until then the stored preference
  // is shown. With a stored true and an untouched state this gives true, and after a tap to off
  // the state holds false and gives false.
  const bool notify = c->notifyOn.value_or(vm.prefs().notifyOn());
  const bool tray = c->trayOn.value_or(vm.prefs().trayOn());
  auto flag = [c](bool State::*f) { return [c, f] { c.set(f, true); }; };

  // The qualified name is needed: the variable being declared is also called header, and it
  // already hides the function inside its own initializer.
  View header = settings::header(c, vm, me, reg);
  View unames = SGroup{{SRow{"at", std::nullopt, QStringLiteral("NFT-юзернеймы"), P::blue(), flag(&State::unames), View()}}};
  std::vector<View> main = sectionRows(c, vm, me);

  // The getter returns the value worked out for this draw, and the setter goes through setNotify;
  // the next draw makes a new binding around the new value.
  View notifyToggle =
      Toggle(Binding<bool>([notify] { return notify; }, [c, &vm](bool on) { setNotify(c, vm, on); }), View(), P::green());
  // The desktop's background work: whether a closed window keeps the app
  // running in the tray, where it goes on fetching and showing notifications.
  View trayToggle =
      Toggle(Binding<bool>([tray] { return tray; }, [c, &vm](bool on) { setTray(c, vm, on); }), View(), P::green());
  // The sign-out row only asks: it raises confirmOut, and the logout itself is called from the
  // dialog's confirming action below.
  View notifications = SGroup{{
      SRow{"bellp", P::orange(), QStringLiteral("Уведомления"), P::text(), nullptr, notifyToggle},
      SRow{"clock", P::green(), QStringLiteral("Работа в фоне"), P::text(), nullptr, trayToggle},
      SRow{"logout", std::nullopt, QStringLiteral("Выйти из аккаунта"), P::red(), flag(&State::confirmOut), View()},
  }};

  View page = VStack({.spacing = 14},
                     {
                         header,
                         reg.screens.veltoBanner ? reg.screens.veltoBanner(me.velto, flag(&State::velto)) : View(),
                         unames,
                         SGroup{std::move(main)},
                         notifications,
                         Text(QStringLiteral("На компьютере уведомления приходят, пока Kelvo открыт или свёрнут в трей: "
                                             "закрытое окно уходит в трей, и приложение продолжает проверять сообщения. "
                                             "Выключи «Работу в фоне», чтобы закрытие окна завершало Kelvo."))
                             .font(Font::system(12.5))
                             .foreground(P::dim())
                             .multilineTextAlignment(HGuide::Center)
                             .padding(Horizontal, 28),
                         Text(QStringLiteral("Kelvo · приложение ") + appVersion())
                             .font(Font::system(13))
                             .foreground(P::dim())
                             .padding(Top, 2),
                     })
                  // The music's mini bar (62 points) floats over the bottom of
                  // the tab: the last lines scroll out from under it.
                  .padding(Bottom, 8 + 62);

  // Ties a cover to its way out. It takes a State field and a maker, and returns a builder that
  // gives the maker a close action lowering that field. For money, `cl` sets State::money to
  // false, the same field c.bind(&State::money) watches. Each line below names its field twice,
  // and the two must match, or closing would lower the wrong flag and leave the cover up.
  auto cover = [c](bool State::*f, std::function<View(std::function<void()>)> make) {
    return [c, f, make] { return make([c, f] { c.set(f, false); }); };
  };
  return ZStack({
             ScrollView(page),
             when(c->confirmOut, shell::ConfirmDialog{QStringLiteral("Выйти из аккаунта?"), QStringLiteral("Выйти"),
                                                      [c] { c.set(&State::confirmOut, false); },
                                                      [c, &vm] {
                                                        // Lowered before the logout, so the state no longer
                                                        // asks for the dialog once the account is gone.
                                                        c.set(&State::confirmOut, false);
                                                        vm.logout();
                                                      }}),
         })
      .background(Rectangle().fill(P::void_()).ignoresSafeArea())
      .fullScreenCover(c.bind(&State::money), cover(&State::money, [c](auto cl) { return shell::registry(c).screens.money(cl); }))
      .fullScreenCover(c.bind(&State::rating), cover(&State::rating, [c](auto cl) { return shell::registry(c).screens.rating(cl); }))
      .fullScreenCover(c.bind(&State::adcab), cover(&State::adcab, [c](auto cl) { return shell::registry(c).screens.adCabinet(cl); }))
      .fullScreenCover(c.bind(&State::bug), cover(&State::bug, [](auto cl) { return View(BugSheet{cl}); }))
      .fullScreenCover(c.bind(&State::editProfile),
                       cover(&State::editProfile, [c](auto cl) { return shell::registry(c).screens.profileEdit(cl); }))
      .fullScreenCover(c.bind(&State::editHandle),
                       cover(&State::editHandle, [c](auto cl) { return shell::registry(c).screens.handle(cl); }))
      .fullScreenCover(c.bind(&State::unames), cover(&State::unames, [c](auto cl) { return shell::registry(c).screens.unameShop(cl); }))
      .fullScreenCover(c.bind(&State::bots), cover(&State::bots, [c](auto cl) { return shell::registry(c).screens.bots(cl); }))
      .fullScreenCover(c.bind(&State::privacy), cover(&State::privacy, [](auto cl) { return View(PrivacyScreen{cl}); }))
      .fullScreenCover(c.bind(&State::velto), cover(&State::velto, [c](auto cl) { return shell::registry(c).screens.velto(cl); }))
      .fullScreenCover(c.bind(&State::tsyuBuy),
                       cover(&State::tsyuBuy, [c](auto cl) { return shell::registry(c).screens.tsyuBuy(cl); }));
}

}  // namespace settings
