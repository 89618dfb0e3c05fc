// The channels tab and the running of a channel against the stand-in
// service: reading the feed with its promoted items and next page, finding
// and listing channels, creating a channel (refused when its address was
// taken meanwhile, then accepted and opened), editing it with a new photo,
// a second address change refused, and withdrawals inside and outside the
// limits. Leaves pictures for people to look at.
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "channels/ChannelScreen.h"
#include "channels/ChannelsScreen.h"
#include "support/PngBytes.h"
#include "platform/Picker.h"
#include "standin/ChMake.h"
#include "standin/ScreenFixture.h"
#include "standin/State.h"
#include "support/FakeMedia.h"

namespace channels {
namespace {

class ChannelRunStandin : public standin::testing::ScreenTest {
 protected:
  std::vector<ui::Found> inputs() {
    return h->findAll([](const ui::Node& n) { return n.name() == "TextField"; });
  }
  // The inputs of the sheet on top: the last n (the owner's composer lies under it).
  ui::Found sheetInput(int fromEnd) {
    auto all = inputs();
    return int(all.size()) > fromEnd ? all[all.size() - 1 - std::size_t(fromEnd)] : ui::Found{};
  }
  std::vector<ui::Found> roundBtns() {
    return h->findAll([](const ui::Node& n) { return n.name().endsWith(QLatin1String("RoundBtn")); });
  }
  void retype(const ui::Found& f, const QString& text) {
    ASSERT_TRUE(h->tap(f));
    h->key(Qt::Key_A, Qt::ControlModifier);
    h->key(Qt::Key_Backspace);
    h->type(text);
  }
  bool enabled(const QString& text) {
    auto f = h->find(text);
    return f && f.enabled;
  }
  int feedAsks() { return int(svc->logged(QStringLiteral("^/api/mod/ch/feed$")).size()); }
};

TEST_F(ChannelRunStandin, TheFeedSearchAndMyChannels) {
  signInAndBoot();
  show(ChannelsScreen{});
  ASSERT_TRUE(until([&] { return shows("Новогодние подарки уже в магазине 🎄"); }));
  // The promoted channel rides on the first page.
  ASSERT_TRUE(until([&] { return h->scrollTo("Космос каждый день", QPointF(200, 500), -300, 40); }));
  pictures();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channels-tab-feed.png");
  ASSERT_TRUE(h->scrollTo("Показать ещё", QPointF(200, 500), -400));
  svc->clearLog();
  ASSERT_TRUE(h->tap("Показать ещё"));
  ASSERT_TRUE(until([&] { return feedAsks() == 1; }));
  const auto asked = svc->logged(QStringLiteral("^/api/mod/ch/feed$"));
  EXPECT_TRUE(asked[0].path.endsWith(QStringLiteral("?off=25&lim=25"))) << asked[0].path.toStdString();

  // Search by a word of the description.
  ASSERT_TRUE(h->tap(roundBtns().at(0)));
  ASSERT_TRUE(until([&] { return !inputs().empty(); }));
  ASSERT_TRUE(h->tap(inputs().front()));
  h->type("кофе");
  ASSERT_TRUE(until([&] { return shows("Кофейные заметки"); }));
  pictures();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channels-tab-search-standin.png");
  ASSERT_TRUE(h->tap(roundBtns().at(0)));
  ASSERT_TRUE(until([&] { return bool(h->find("Мои каналы")); }));
  ASSERT_TRUE(h->tap("Мои каналы"));
  ASSERT_TRUE(until([&] { return shows("Походы и путешествия") || shows("Кофейные заметки"); }));
  pictures();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channels-tab-mine-standin.png");
}

TEST_F(ChannelRunStandin, CreatingAChannelRefusedWhenItsAddressWasTakenThenAcceptedAndOpened) {
  signInAndBoot();
  show(ChannelsScreen{});
  ASSERT_TRUE(until([&] { return roundBtns().size() == 2; }));
  ASSERT_TRUE(h->tap(roundBtns()[1]));
  ASSERT_TRUE(until([&] { return shows("Новый канал"); }));
  const auto in = inputs();
  ASSERT_EQ(in.size(), 3u);
  retype(in[0], "Заметки о городе");
  struct Case {
    const char* handle;
    const char* status;
  };
  for (const Case& c : {Case{"kelvo_news", "Занято"}, Case{"x", "Адрес: от 4 до 24 знаков — латиница, цифры и _, первой буквой"},
                        Case{"@Gorod_Notes", "Свободно"}}) {
    retype(inputs()[1], QString::fromUtf8(c.handle));
    ASSERT_TRUE(until([&] { return shows(QString::fromUtf8(c.status)); })) << c.handle;
  }
  retype(inputs()[2], "Что нового в городе");
  ASSERT_TRUE(enabled("Создать канал"));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-create-standin.png");

  // Someone takes the address between the check and the tap.
  svc->state().chan("chTrips03")->handle = QStringLiteral("gorod_notes");
  ASSERT_TRUE(h->tap("Создать канал"));
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("Адрес уже занят"); }));
  EXPECT_EQ(inputs()[1].node->elem->text(), QStringLiteral("@gorod_notes"));
  svc->state().chan("chTrips03")->handle = QStringLiteral("pohody");

  ASSERT_TRUE(h->tap("Создать канал"));
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("Канал создан"); }));
  // The new channel opens at once, with the composer of its owner.
  ASSERT_TRUE(until([&] { return shows("Напиши первый пост"); }));
  int made = 0;
  for (const auto& [id, c] : svc->state().chans)
    if (c.handle == u"gorod_notes") {
      ++made;
      EXPECT_EQ(c.name, QStringLiteral("Заметки о городе"));
      EXPECT_EQ(c.about, QStringLiteral("Что нового в городе"));
      EXPECT_EQ(c.owner, svc->state().mePub);
    }
  EXPECT_EQ(made, 1);
}

TEST_F(ChannelRunStandin, EditingWithAPhotoAndASecondAddressChangeRefused) {
  signInAndBoot();
  QTemporaryDir dir;
  const QString pic = dir.filePath("ava.png");
  {
    QFile f(pic);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testsupport::pngBytes(800, 500, QColor(40, 140, 90)));
  }
  auto picker = std::make_shared<platform::FakePicker>();
  picker->answers = {{pic}};
  registry.services.picker = picker;

  show(ChannelScreen{"chTrips03", [] {}});
  ASSERT_TRUE(until([&] { return shows("Походы и путешествия"); }));
  auto dots = h->findId(ui::Key(QStringLiteral("dots")));
  ASSERT_TRUE(dots);
  ASSERT_TRUE(h->tap(dots));
  ASSERT_TRUE(until([&] { return bool(h->find("Изменить канал")); }));
  ASSERT_TRUE(h->tap("Изменить канал"));
  ASSERT_TRUE(until([&] { return shows("Изменить фото"); }));
  const QString avaBefore = svc->state().chan("chTrips03")->ava;
  ASSERT_TRUE(h->tap("Изменить фото"));
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("Фото канала обновлено"); }));
  const standin::ChData* c = svc->state().chan("chTrips03");
  QImage stored;
  ASSERT_TRUE(stored.loadFromData(c->photo, "JPEG"));
  EXPECT_EQ(stored.size(), QSize(500, 500));
  EXPECT_NE(c->ava, avaBefore);
  EXPECT_TRUE(until([&] { return shows("Убрать"); }));
  pictures();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-edit-standin.png");

  // Name, address, description.
  retype(sheetInput(2), "Походы и путешествия 2");
  retype(sheetInput(1), "pohody2");
  ASSERT_TRUE(until([&] { return shows("Свободно"); }));
  ASSERT_TRUE(h->tap("Сохранить"));
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("Сохранено"); }));
  EXPECT_EQ(svc->state().chan("chTrips03")->handle, QStringLiteral("pohody2"));
  ASSERT_TRUE(until([&] { return shows("Походы и путешествия 2"); }));

  // Once more within the day: refused, and said so.
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("dots")))));
  ASSERT_TRUE(until([&] { return bool(h->find("Изменить канал")); }));
  ASSERT_TRUE(h->tap("Изменить канал"));
  ASSERT_TRUE(until([&] { return shows("Изменить фото"); }));
  retype(sheetInput(1), "pohody3");
  ASSERT_TRUE(until([&] { return shows("Свободно"); }));
  ASSERT_TRUE(h->tap("Сохранить"));
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("Адрес можно менять раз в сутки"); }));
  EXPECT_TRUE(shows("Сохранить"));  // the sheet stays with its input
  EXPECT_EQ(svc->state().chan("chTrips03")->handle, QStringLiteral("pohody2"));
}

TEST_F(ChannelRunStandin, WithdrawalsInsideAndOutsideTheLimits) {
  signInAndBoot();
  show(ChannelScreen{"chCoffee10", [] {}});
  ASSERT_TRUE(until([&] { return shows("Подробнее"); }));
  ASSERT_TRUE(h->tap("Подробнее"));
  ASSERT_TRUE(until([&] { return shows("1 240 ЦЮ на счёте"); }));
  EXPECT_TRUE(shows("Последние дни"));
  pictures();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-earn-standin.png");
  ASSERT_TRUE(h->tap("Вывести на баланс"));
  ASSERT_TRUE(until([&] { return shows("Вывод дохода канала"); }));
  EXPECT_EQ(sheetInput(0).node->elem->text(), QStringLiteral("1240"));

  retype(sheetInput(0), "50");
  EXPECT_FALSE(enabled("Вывести на баланс"));
  retype(sheetInput(0), "2000");
  ASSERT_TRUE(h->tap("Вывести на баланс"));
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("На балансе канала столько нет"); }));
  EXPECT_EQ(svc->state().chan("chCoffee10")->bal, 1240);

  ASSERT_TRUE(h->tap("Подробнее"));
  // The income sheet slides in over the closing withdrawal sheet.
  ASSERT_TRUE(until([&] { return shows("Вывести на баланс") && h->tap("Вывести на баланс"); }));
  ASSERT_TRUE(until([&] { return shows("Вывод дохода канала"); }));
  retype(sheetInput(0), "1000");
  ASSERT_TRUE(h->tap("Вывести на баланс"));
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("Выведено на баланс"); }));
  EXPECT_EQ(svc->state().chan("chCoffee10")->bal, 240);
  // What was withdrawn shows on the income sheet.
  ASSERT_TRUE(until([&] { return shows("Подробнее"); }));
  ASSERT_TRUE(h->tap("Подробнее"));
  ASSERT_TRUE(until([&] { return bool(h->find("Заработано 5 630 ЦЮ, выведено 3 400 ЦЮ, из них награда за аудиторию 3 100 ЦЮ")); }));
  EXPECT_TRUE(shows("Вывод от 100 ЦЮ") || shows("Вывести на баланс"));
}

// The list of the user's channels tells the same story as each channel's
// own document: the seeded channels the demo account owns or reads are
// marked so, which is what keeps "Открыть" off its own channels.
TEST_F(ChannelRunStandin, MyChannelsListAgreesWithEachChannelDocument) {
  standin::testing::Client reader(svc->baseUrl());
  ASSERT_FALSE(reader.signIn(*svc).isEmpty());
  const auto list = reader.get(QStringLiteral("/api/mod/ch")).rec.arr(u"items");
  ASSERT_FALSE(list.isEmpty());
  for (const core::Rec& row : list) {
    const QString id = row.str(u"id");
    const core::Rec doc = reader.get(QStringLiteral("/api/mod/ch/") + id).rec.obj(u"ch").value_or(core::Rec());
    ASSERT_FALSE(doc.str(u"id").isEmpty()) << id.toStdString();
    for (const char16_t* key : {u"mine", u"sub"})
      EXPECT_EQ(row.bool_(key), doc.bool_(key)) << id.toStdString() << " " << QString::fromUtf16(key).toStdString();
    EXPECT_EQ(row.int_(u"subs"), doc.int_(u"subs")) << id.toStdString();
  }

  struct Case {
    const char* name;
    bool offersOpen;
  };
  signInAndBoot();
  show(ChannelsScreen{});
  ASSERT_TRUE(until([&] { return bool(h->find("Мои каналы")); }));
  ASSERT_TRUE(h->tap("Мои каналы"));
  ASSERT_TRUE(until([&] { return shows("Кофейные заметки"); }));
  for (const Case& c : {Case{"Кофейные заметки", false}, Case{"Походы и путешествия", false}}) {
    const auto name = h->find(QString::fromUtf8(c.name));
    ASSERT_TRUE(name) << c.name;
    bool open = false;
    for (const auto& f : h->findAll(QStringLiteral("Открыть")))
      open = open || std::abs(f.frame.center().y() - name.frame.center().y()) < 30;
    EXPECT_EQ(open, c.offersOpen) << c.name;
  }
}

// Each list of the tab keeps a scroll position of its own: a feed read far
// down does not leave the user's channels scrolled.
TEST_F(ChannelRunStandin, EveryListOfTheTabStartsAtItsTop) {
  // A reader of every channel: more of them than one screen holds.
  standin::State& world = svc->state();
  for (auto& [id, ch] : world.chans)
    if (!ch.readers.contains(world.mePub)) {
      ch.readers << world.mePub;
      standin::channelRelist(world, ch, world.mePub);
    }
  signInAndBoot();
  show(ChannelsScreen{});
  ASSERT_TRUE(until([&] { return bool(h->find("Мои каналы")); }));
  ASSERT_TRUE(h->tap("Мои каналы"));
  ASSERT_TRUE(until([&] { return shows("Новости Kelvo"); }));
  const double top = h->find("Новости Kelvo").frame.top();
  ASSERT_TRUE(h->tap(h->findAll(QStringLiteral("Лента")).back()));  // the chip, not the title
  ASSERT_TRUE(until([&] { return shows("Новогодние подарки уже в магазине 🎄"); }));
  for (int i = 0; i < 30; ++i) h->scroll(QPointF(200, 500), -400);
  h->settle();
  ASSERT_TRUE(h->tap("Мои каналы"));
  ASSERT_TRUE(until([&] { return bool(h->find("Новости Kelvo")); }));
  EXPECT_DOUBLE_EQ(h->find("Новости Kelvo").frame.top(), top);
}

}  // namespace
}  // namespace channels
