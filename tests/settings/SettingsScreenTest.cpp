// The settings tab: every row opens its section and closes again, rows come
// and go with the account, the switches keep their flags, the own photo is
// squared and uploaded, and the page as people see it at both scales.
#include <QFile>
#include <QTemporaryDir>

#include "SettingsFixture.h"
#include "settings/SettingsScreen.h"
#include "support/FakeMedia.h"

namespace {

using namespace settingstest;
using settings::SettingsScreen;

class Screen : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    signedIn();
    // Each section of another part stands in as a page naming itself.
    auto page = [](const char* name) {
      // The closure keeps the pointer and not the characters, so page() must be given text that
      // outlives the test, such as the literals below.
      return [name](std::function<void()> close) {
        return ui::View(ui::VStack({ui::Text(QString::fromUtf8(name)), ui::Button(ui::Text("закрыть"), close)}));
      };
    };
    auto& s = registry.screens;
    s.money = page("кошелёк");
    s.rating = page("рейтинг");
    s.tsyuBuy = page("покупка ЦЮ");
    s.velto = page("подписка");
    s.adCabinet = page("кабинет");
    s.profileEdit = page("ник");
    s.handle = page("юзернейм");
    s.unameShop = page("магазин юзернеймов");
    s.bots = page("боты");
    s.veltoBanner = [](bool on, std::function<void()> tap) {
      return ui::View(ui::Button(ui::Text(on ? "Подписка активна" : "Подписка Velto").padding(20), tap));
    };
  }
  // Builds on a copy of the current account, so vm->me must hold one when this is called. The
  // result is a value of its own: tests edit it freely and the page sees nothing until it is
  // assigned to vm->me.
  core::Me full() {
    core::Me me = *vm->me();
    me.handle = "dima";
    me.hnft = true;
    me.avatar = "3";
    me.about = "Пишу код и катаюсь на велосипеде";
    me.lvl = 7;
    me.rating = 92;
    // A co-founder who is not an admin gets the co-founder's panel row; with admin set as well,
    // the admin row takes its place, as RowsFollowTheAccount checks.
    me.cof = true;
    me.admin = false;
    me.lite = false;
    me.balance = 12450;
    return me;
  }
  // The default height of 1900 points brings all the rows into view at once, so they can be
  // pressed without scrolling. Tests about scrolling or reach pass 844 instead.
  ui::Harness& page(ui::Size size = {390, 1900}, double scale = 2) { return mount(SettingsScreen{}, size, scale); }
};

TEST_F(Screen, EveryRowOpensItsSectionAndEscClosesIt) {
  vm->me = full();
  page();
  struct Case {
    const char* row;
    const char* shows;
  };
  const Case cases[] = {
      {"Подписка активна", "подписка"},
      {"NFT-юзернеймы", "магазин юзернеймов"},
      {"Деньги", "кошелёк"},
      {"Пополнить ЦЮ за рубли", "покупка ЦЮ"},
      {"Рейтинг", "рейтинг"},
      {"Рекламный кабинет", "кабинет"},
      {"Мои боты", "боты"},
      {"Конфиденциальность", "Кто может мне писать"},
      {"Сообщить о баге", "Что сломалось?"},
      {"@dima", "юзернейм"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(h->tap(QString::fromUtf8(c.row)));
    settle();
    EXPECT_TRUE(shows(QString::fromUtf8(c.shows)));
    ASSERT_TRUE(h->dismiss());
    settle();
    EXPECT_FALSE(shows(QString::fromUtf8(c.shows)));
  }
  // A section's own close button clears its flag as Esc does.
  ASSERT_TRUE(h->tap("Деньги"));
  settle();
  ASSERT_TRUE(h->tap("закрыть"));
  settle();
  EXPECT_FALSE(shows("кошелёк"));
  ASSERT_TRUE(h->tap("Деньги"));
  settle();
  EXPECT_TRUE(shows("кошелёк")) << "it opens again";
  // The section has to be closed before going on, since the rows pressed next lie on the page
  // beneath it.
  h->dismiss();
  settle();

  // Rows the shell shows: the own profile, the market, the introduction.
  ASSERT_TRUE(h->tap("Мой профиль и подарки"));
  // These rows change the view model instead of opening a section here. value_or turns a missing
  // profile into a failed comparison rather than a read of an empty optional.
  EXPECT_EQ(vm->profilePub().value_or(""), vm->me()->pub);
  vm->profilePub = std::nullopt;
  ASSERT_TRUE(h->tap("Маркет"));
  EXPECT_TRUE(vm->marketOpen());
  ASSERT_TRUE(h->tap("Как пользоваться Kelvo"));
  EXPECT_TRUE(vm->intro());
  ASSERT_TRUE(h->tap("Панель сооснователя"));
  // The list is checked for length before its first entry is read; exactly one entry also shows
  // that none of the rows pressed earlier opened an address.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].toString().endsWith("/admin")) << opened[0].toString().toStdString();
  EXPECT_TRUE(opened[0].scheme().startsWith("http"));
}

TEST_F(Screen, TheMenuChangesTheNameHandleAndPhoto) {
  vm->me = full();
  page();
  ASSERT_TRUE(h->tap("Изм."));
  settle();
  EXPECT_TRUE(shows("Сменить юзернейм"));
  EXPECT_TRUE(shows("Удалить фото"));
  ASSERT_TRUE(h->tap("Ник и описание"));
  settle();
  EXPECT_TRUE(shows("ник"));
  h->dismiss();
  settle();

  // The page stays mounted while the handle and the photo are taken away, so the menu must be
  // built from the account as it is now: the handle item changes its wording and the delete item
  // goes.
  core::Me bare = full();
  bare.handle.clear();
  bare.avatar.clear();
  vm->me = bare;
  settle();
  ASSERT_TRUE(h->tap("Изм."));
  settle();
  EXPECT_TRUE(shows("Задать юзернейм"));
  EXPECT_FALSE(h->find("Удалить фото"));
  EXPECT_FALSE(h->find("@dima"));
  h->dismiss();
}

TEST_F(Screen, RowsFollowTheAccount) {
  struct Case {
    const char* what;
    std::function<void(core::Me&)> set;
    std::vector<const char*> shown, hidden;
  };
  // The light account loses the shift and bot rows. Zero level and rating hide both rating rows
  // but leave the bots, so the two conditions are separate. The last case changes nothing and
  // checks the values of full(), 12450 being shown with a space between the thousands.
  const Case cases[] = {
      {"light account",
       [](core::Me& m) { m.lite = true; },
       {},
       {"На смене", "Мои боты", "не на смене · № "}},
      {"level and rating below 1",
       [](core::Me& m) {
         m.lvl = 0;
         m.rating = 0;
       },
       {"Мои боты"},
       {"Рейтинг", "Рейтинг модератора"}},
      {"co-founder and admin", [](core::Me& m) { m.admin = true; }, {"Админ-панель"}, {"Панель сооснователя"}},
      {"co-founder", [](core::Me&) {}, {"Панель сооснователя", "Уровень 7", "92", "12 450 ЦЮ"}, {"Админ-панель"}},
  };
  page();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from full() again keeps the cases apart: a flag set by one case does not reach the
    // next. As the page is mounted once, a hidden row must really disappear from it.
    core::Me me = full();
    c.set(me);
    vm->me = me;
    settle();
    for (const char* t : c.shown) EXPECT_TRUE(h->find(QString::fromUtf8(t))) << t;
    for (const char* t : c.hidden) EXPECT_FALSE(h->find(QString::fromUtf8(t))) << t;
  }
  core::Me lite = full();
  lite.lite = true;
  vm->me = lite;
  settle();
  EXPECT_TRUE(h->find("№ " + lite.pub)) << "a light account's status is the number alone";
  // full() copies the current account, so it must not be called after this point.
  vm->me = std::nullopt;
  settle();
  EXPECT_FALSE(h->find("Деньги")) << "no account yet: the black page alone";
}

TEST_F(Screen, PicturesAtBothScalesShowEveryRow) {
  const char* rows[] = {"NFT-юзернеймы", "На смене", "Деньги", "Пополнить ЦЮ за рубли", "Рейтинг",
                        "Рекламный кабинет", "Мой профиль и подарки", "Маркет", "Мои боты",
                        "Как пользоваться Kelvo", "Конфиденциальность", "Сообщить о баге",
                        "Панель сооснователя", "Рейтинг модератора", "Уведомления", "Работа в фоне",
                        "Выйти из аккаунта"};
  for (double scale : {1.0, 2.0}) {
    vm->me = full();
    page({390, 1900}, scale);
    settle();
    for (const char* r : rows) {
      const auto f = h->find(QString::fromUtf8(r));
      ASSERT_TRUE(f && f.visible) << r << " at scale " << scale;
      // Frames are in points and not device pixels, so the same limit of 28 holds at both scales.
      EXPECT_GE(f.frame.left(), 14 + 14) << r;
    }
    // The scale is cut to a whole number for the file name, giving page-x1 and page-x2; a scale of
    // 1.5 would overwrite the first.
    EXPECT_TRUE(h->png(shot(QStringLiteral("page-x%1").arg(int(scale)))));
    // The window as it opens, at the top of the page.
    page({390, 844}, scale);
    settle();
    EXPECT_TRUE(h->png(shot(QStringLiteral("top-x%1").arg(int(scale)))));
  }
}

TEST_F(Screen, SwitchesKeepTheirFlagsAndSignOutAsks) {
  page();
  bool asked = false;
  vm->hooks.requestNotifyAuth = [&] { asked = true; };
  auto toggles = h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("ToggleView"); });
  // The switches have no text of their own to find them by and are picked by position, so the
  // count and order are pinned before any index is used.
  ASSERT_EQ(toggles.size(), 3u) << "shift, notifications, background";
  ASSERT_TRUE(h->scrollTo("Работа в фоне", QPointF(195, 400)));
  settle();
  // Scrolling moved the switches, so they are looked up again; the frames found earlier point at
  // their old places.
  toggles = h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("ToggleView"); });
  ASSERT_TRUE(h->tap(toggles[1]));
  settle();
  // The flag starts on, so the first press turns it off and the second turns it on again, and only
  // the second may ask for permission.
  EXPECT_FALSE(prefs.notifyOn());
  EXPECT_FALSE(asked) << "turning off asks nothing";
  ASSERT_TRUE(h->tap(toggles[1]));
  settle();
  EXPECT_TRUE(prefs.notifyOn());
  EXPECT_TRUE(asked);
  ASSERT_TRUE(h->tap(toggles[2]));
  settle();
  EXPECT_FALSE(prefs.trayOn());

  ASSERT_TRUE(h->scrollTo("Выйти из аккаунта", QPointF(195, 400)));
  ASSERT_TRUE(h->tap("Выйти из аккаунта"));
  settle();
  // The dialog's title differs from the row's text by the question mark alone, so the mark is
  // needed to tell one from the other.
  EXPECT_TRUE(shows("Выйти из аккаунта?"));
  ASSERT_TRUE(h->tap("Отмена"));
  settle();
  EXPECT_FALSE(shows("Выйти из аккаунта?"));
  EXPECT_TRUE(vm->authed());
}

TEST_F(Screen, APickedPhotoIsSquaredAndUploadedAndANonPictureIsRefused) {
  QTemporaryDir dir;
  const QString pic = dir.filePath("me.png"), text = dir.filePath("note.txt");
  {
    // The inner block closes both files at its end, which flushes them to disk before the picker
    // hands out their paths.
    QFile f(pic);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(settingstest::pictureBytes(900, 600, QColor(30, 120, 200), "PNG"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("не картинка");
  }
  auto picker = std::make_shared<platform::FakePicker>();
  // One answer for each of the three picks, in order: the text file first, then the same picture
  // twice.
  picker->answers = {{text}, {pic}, {pic}};
  registry.services.picker = picker;
  page();
  const QString before = vm->me()->avatar;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(h->tap("Изм."));
    settle();
    ASSERT_TRUE(h->tap("Изменить фото"));
    settle(20);
    // Checked right after the first pick, while the log can hold no upload from the later ones:
    // the unreadable file must be refused before anything is posted.
    if (i == 0) {
      EXPECT_EQ(toast(), "Не удалось прочитать фото");
      EXPECT_TRUE(posted("/api/mod/avatar").empty());
    }
  }
  ASSERT_EQ(picker->asked.size(), 3u);
  EXPECT_TRUE(picker->asked[0].images);
  EXPECT_FALSE(picker->asked[0].videos);
  // The same picture chosen twice goes up twice.
  int ups = 0;
  for (const auto& r : fake->log)
    if (r.url.path() == "/api/mod/avatar" && r.method == "POST") {
      ++ups;
      QImage img;
      ASSERT_TRUE(img.loadFromData(r.body, "JPEG"));
      // The picture is 900x600, so its centre square is 600x600 and is then scaled down to 512.
      EXPECT_EQ(img.size(), QSize(512, 512));
    }
  EXPECT_EQ(ups, 2);
  EXPECT_EQ(toast(), "Фото обновлено");
  EXPECT_NE(vm->me()->avatar, before) << "the reloaded account carries the new photo";
}

}  // namespace

namespace {

// Scrolled to its end, the page's last line stands clear of the music's
// mini bar (62 points) floating over the bottom of the tab.
TEST_F(Screen, TheLastLineScrollsOutFromUnderTheMiniBar) {
  page({390, 844});
  // Forty steps of 400 points come to 16000, well beyond the length of the page; the page stays at
  // its end for the surplus.
  for (int i = 0; i < 40; ++i) h->scroll(QPointF(195, 400), -400);
  settle();
  // Matched by its beginning, so the test does not depend on what follows it in the line.
  const auto version = h->findAll([](const ui::Node& n) {
    return n.name() == QStringLiteral("Text") && n.elem->text().startsWith(QStringLiteral("Kelvo · приложение"));
  });
  ASSERT_EQ(version.size(), 1u);
  EXPECT_LE(version[0].frame.bottom(), 844 - 62);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/settings-bottom.png");
}

// Words about oneself set elsewhere may be of any length: the header cuts
// them short, and the rows below stay where a short text leaves them, give
// or take the lines the header allows.
TEST_F(Screen, ALongAboutIsCutShortAndTheRowsStayInReach) {
  // Mounts the page anew with the given text and returns where the first row below the header
  // starts, so that calls with different texts can be compared.
  auto rowTop = [&](const QString& about) {
    core::Me me = full();
    me.about = about;
    vm->me = me;
    page({390, 844});
    settle();
    // The node is found by its full text even when the drawing is cut short, so the frame measured
    // is the one the long text was given.
    const auto about_ = h->find(about);
    EXPECT_TRUE(about_) << about.size();
    EXPECT_LE(about_.frame.height(), 6 * 20) << about.size();
    const auto row = h->find("NFT-юзернеймы");
    EXPECT_TRUE(row && row.visible) << about.size();
    return row.frame.top();
  };
  const double shortTop = rowTop(QStringLiteral("Пишу код"));
  QString wall;
  while (wall.size() < 20000) wall += QStringLiteral("очень длинный рассказ о себе ");
  // A short text takes one line and the limit above is six lines of 20 points, so the row may move
  // down by five lines, 100 points.
  EXPECT_LE(rowTop(wall) - shortTop, 5 * 20);
  EXPECT_LE(rowTop(QString(20000, u'ж')) - shortTop, 5 * 20) << "one word as long";
  EXPECT_LE(rowTop(QStringLiteral("строка\n").repeated(3000)) - shortTop, 5 * 20) << "many lines";
  EXPECT_TRUE(h->png(shot(QStringLiteral("long-about"))));
}

}  // namespace
