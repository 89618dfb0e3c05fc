// One intent, one effect: every request that creates something or moves
// money, driven through its own screen against the stand-in over real
// loopback HTTP. Two ways a careless client pays or creates twice:
//  - the answer is lost after the service acted, and the user tries again
//    (the screen reloads what it shows first, then either shows the thing
//    made or says that it may have gone through);
//  - the answer is slow, and the user taps three times.
// Either way the stand-in acts exactly once.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "channels/AdCabinetSheet.h"
#include "channels/ChannelScreen.h"
#include "channels/CommentsSheet.h"
#include "channels/CreateChannelSheet.h"
#include "channels/PaySheet.h"
#include "channels/RepostSheet.h"
#include "core/Fmt.h"
#include "core/Intent.h"
#include "economy/Velto.h"
#include "economy/Wallet.h"
#include "people/People.h"
#include "standin/ScreenFixture.h"
#include "support/FakeMedia.h"

namespace {

enum class Req { Transfer, Tip, Unlock, Giveaway, Campaign, TopUp, Withdrawal, Screenshot, Channel, Group, Post, Comment, Repost };
constexpr Req kAll[] = {Req::Transfer, Req::Tip,        Req::Unlock,  Req::Giveaway, Req::Campaign, Req::TopUp, Req::Withdrawal,
                        Req::Screenshot, Req::Channel, Req::Group, Req::Post,     Req::Comment,  Req::Repost};
const char* nameOf(Req r) {
  switch (r) {
    case Req::Transfer: return "Transfer";
    case Req::Tip: return "Tip";
    case Req::Unlock: return "Unlock";
    case Req::Giveaway: return "Giveaway";
    case Req::Campaign: return "Campaign";
    case Req::TopUp: return "TopUp";
    case Req::Withdrawal: return "Withdrawal";
    case Req::Screenshot: return "Screenshot";
    case Req::Channel: return "Channel";
    case Req::Group: return "Group";
    case Req::Post: return "Post";
    case Req::Comment: return "Comment";
    case Req::Repost: return "Repost";
  }
  return "?";
}

enum class Way { LostAnswer, ThreeTapsOnASlowAnswer };

// One request as the user makes it: the screen and what is typed, what
// leads to the button again (a sheet that closes on its button is opened and
// filled in again), the button, how many times the service did it, and how
// the screen shows it done.
struct Row {
  QString path;  // the POST, as a pattern of the stand-in's log
  std::function<void()> open;
  std::function<bool()> again;
  std::function<ui::Found()> button;
  std::function<int()> effect;
  std::function<bool()> done;
  // After a lost answer that the screen cannot see through: it shows what
  // the service has now (unset: nothing more to check).
  std::function<bool()> reloaded = nullptr;
};

class OneIntent : public standin::testing::ScreenTest, public ::testing::WithParamInterface<std::tuple<Req, Way>> {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    signInAndBoot();
    ASSERT_FALSE(HasFatalFailure());
  }
  void TearDown() override { ScreenTest::TearDown(); }

  QTemporaryDir picked;  // files the test's file chooser hands over
  standin::State& st() { return svc->state(); }
  QString me() { return st().mePub; }
  standin::ChData& chan(const char* id) { return *st().chan(QString::fromLatin1(id)); }
  core::Rec doc(const char* id) {
    auto& c = chan(id);
    return core::Rec(QJsonObject{{"id", c.id}, {"name", c.name}, {"cm_off", c.cmOff}});
  }
  std::vector<ui::Found> inputs() {
    return h->findAll([](const ui::Node& n) { return n.name() == "TextField"; });
  }
  bool typeInto(const ui::Found& f, const QString& text) {
    if (!h->tap(f)) return false;
    h->key(Qt::Key_A, Qt::ControlModifier);
    h->key(Qt::Key_Backspace);
    h->type(text);
    h->settle();
    return true;
  }
  // A text on screen, or nothing.
  ui::Found visible(const QString& text) {
    auto f = h->find(text);
    return f && f.visible ? f : ui::Found();
  }
  bool enabled(const QString& text) {
    auto f = h->find(text);
    return f && f.enabled;
  }
  QString toast() { return vm->toast().value_or(QString()); }
  // Some text on screen holds this.
  bool showsPart(const QString& part) {
    return !h->findAll([&](const ui::Node& n) { return n.elem && n.elem->text().contains(part); }).empty();
  }
  bool toldLost() { return toast() == core::lostAnswerText() || shows(core::lostAnswerText()); }
  int ledger(const std::function<bool(const standin::Ledger&)>& match) {
    int n = 0;
    for (const auto& l : st().ledger) n += match(l);
    return n;
  }
  int posted(const QString& pattern) {
    int n = 0;
    for (const auto& l : svc->logged(pattern)) n += l.method == u"POST";
    return n;
  }
  standin::ChGw& giveaway() {
    for (auto& p : chan("chNews01").posts)
      if (p.gw && p.gw->prize == u"Годовая подписка и 500 ЦЮ") return *p.gw;
    static standin::ChGw none;
    ADD_FAILURE() << "the live giveaway of the demo";
    return none;
  }

  Row row(Req r);
};

Row OneIntent::row(Req r) {
  auto nothing = [] { return true; };
  switch (r) {
    case Req::Transfer:
      return {"^/api/econ/send$",
              [this] {
                show(economy::MoneyScreen{});
                ASSERT_TRUE(until([&] { return bool(h->find("Получить")); }));
                ASSERT_TRUE(h->tap("Отправить"));
                ASSERT_TRUE(until([&] { return bool(h->find("Отправить ЦЮ")); }));
                ASSERT_TRUE(typeInto(inputs()[0], "@misha_orlov"));
                ASSERT_TRUE(typeInto(inputs()[1], "100"));
              },
              nothing,
              [this] {
                // The dialog's own button, below the title that also starts with the word.
                auto all = h->findAll([](const ui::Node& n) { return n.elem && n.elem->text() == "Отправить"; });
                return all.empty() ? ui::Found() : all.back();
              },
              [this] {
                return ledger([&](const standin::Ledger& l) { return l.frm == me() && l.to == misha && l.amt == 100; });
              },
              [this] { return toast().startsWith("Отправлено 100 ЦЮ"); },
              [this] { return showsPart("На счёте: " + core::Fmt::n(st().person(me())->balance) + " ЦЮ"); }};
    case Req::Tip:
      return {"/ch/chNews01/act$",
              [this] {
                show(channels::PaySheet{"chNews01", chan("chNews01").posts.last().id, [] {}, [] {}});
                ASSERT_TRUE(until([&] { return !inputs().empty(); }));
                ASSERT_TRUE(typeInto(inputs()[0], "7"));
              },
              nothing, [this] { return visible("Отправить"); },
              [this] {
                return ledger([&](const standin::Ledger& l) {
                  return l.frm == me() && l.to == u"ch:chNews01" && l.note.startsWith(u"Чаевые") && l.amt == 7;
                });
              },
              [this] { return toast() == u"Спасибо, отправлено"; }};
    case Req::Unlock:
      return {"/ch/chNews01/act$",
              [this] {
                show(channels::ChannelScreen{"chNews01", [] {}});
                ASSERT_TRUE(until([&] { return bool(h->find("Новогодние подарки уже в магазине 🎄")); }));
                ASSERT_TRUE(h->scrollTo("Открыть за 25 ЦЮ", QPointF(200, 400), 250, 60));
              },
              nothing, [this] { return visible("Открыть за 25 ЦЮ"); },
              [this] {
                return ledger([&](const standin::Ledger& l) { return l.frm == me() && l.note.startsWith(u"Платный пост"); });
              },
              // Opened: the channel shows the post without its lock.
              [this] { return toast() == u"Пост открыт" || (!h->find("Открыть за 25 ЦЮ") && !toldLost()); }};
    case Req::Giveaway:
      return {"/ch/chNews01/gw$",
              [this] {
                show(channels::ChannelScreen{"chNews01", [] {}});
                ASSERT_TRUE(until([&] { return bool(h->find("Новогодние подарки уже в магазине 🎄")); }));
                ASSERT_TRUE(h->scrollTo("Участвовать", QPointF(200, 400), 250, 60));
                h->scroll(QPointF(200, 400), 300);
                h->settle();
              },
              nothing, [this] { return visible("Участвовать"); },
              [this] { return int(giveaway().parts.contains(me())); },
              [this] { return bool(h->find("Выйти из розыгрыша")); }};
    case Req::Campaign:
      return {"^/api/mod/ads$",
              [this] {
                show(channels::AdCabinetSheet{QStringLiteral("chCoffee10"), [] {}});
                ASSERT_TRUE(until([&] { return shows("Что показывать в ленте"); }));
                ASSERT_TRUE(typeInto(inputs()[0], "Кофе дома"));
                ASSERT_TRUE(enabled("Отправить на проверку"));
              },
              nothing, [this] { return visible("Отправить на проверку"); },
              [this] {
                return int(std::count_if(st().run.ads.begin(), st().run.ads.end(), [&](const standin::AdCamp& a) {
                  return a.owner == me() && a.head == u"Кофе дома";
                }));
              },
              [this] { return toast() == u"Заявка отправлена на проверку"; }};
    case Req::TopUp:
      return {"^/api/mod/ads$",
              [this] {
                show(channels::AdCabinetSheet{std::nullopt, [] {}});
                ASSERT_TRUE(until([&] { return shows("Кофе, который вы сварите сами"); }));
              },
              // The dialog closes on its button: each try opens it and types the amount.
              [this] {
                auto all = h->findAll("Пополнить");
                std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.frame.top() < b.frame.top(); });
                if (all.empty() || !all.front().enabled || !h->tap(all.front())) return false;
                if (!until([&] { return shows("Пополнить бюджет"); }, 3000)) return false;
                h->type("30");
                return true;
              },
              [this] {
                auto all = h->findAll("Пополнить");
                return shows("Пополнить бюджет") && !all.empty() ? all.back() : ui::Found();
              },
              [this] {
                return ledger([&](const standin::Ledger& l) { return l.note == u"Пополнение рекламы" && l.amt == 30; });
              },
              [this] { return toast() == u"Бюджет пополнен"; },
              [this] { return showsPart(" из " + core::Fmt::n(1530) + " ЦЮ"); }};
    case Req::Withdrawal:
      return {"/ch/chCoffee10/act$",
              [this] {
                show(channels::ChannelScreen{"chCoffee10", [] {}});
                ASSERT_TRUE(until([&] { return shows("Подробнее"); }));
              },
              // The sheet closes on its button: each try goes the whole way.
              [this] {
                if (!until([&] { return h->tap(visible("Подробнее")); }, 3000)) return false;
                if (!until([&] { return h->tap(visible("Вывести на баланс")); }, 3000)) return false;
                if (!until([&] { return shows("Вывод дохода канала"); }, 3000)) return false;
                return typeInto(inputs().back(), "100");
              },
              [this] { return shows("Вывод дохода канала") ? visible("Вывести на баланс") : ui::Found(); },
              [this] {
                return ledger([&](const standin::Ledger& l) { return l.frm == u"ch:chCoffee10" && l.to == me() && l.amt == 100; });
              },
              [this] { return toast() == u"Выведено на баланс"; },
              [this] { return showsPart("Доход канала: " + core::Fmt::n(chan("chCoffee10").bal) + " ЦЮ"); }};
    case Req::Screenshot:
      return {"^/api/mod/velto/pay$",
              [this] {
                QImage img(300, 200, QImage::Format_RGB32);
                img.fill(QColor(30, 140, 90));
                QByteArray png;
                QBuffer buf(&png);
                buf.open(QIODevice::WriteOnly);
                img.save(&buf, "PNG");
                // The chooser hands over the same picture at every try.
                const QString path = picked.filePath(QStringLiteral("shot.png"));
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(png) == png.size());
                f.close();
                registry.services.picker =
                    platform::FakePicker::from([path](int, platform::Picker::Done done) { done({path}); });
                show(economy::TsyuBuyScreen{});
                ASSERT_TRUE(until([&] { return bool(h->find("Оплатить 500 ₽")); }));
                ASSERT_TRUE(h->scrollTo("Приложить скриншот оплаты", QPointF(195, 500)));
              },
              nothing, [this] { return visible("Приложить скриншот оплаты"); },
              [this] { return int(st().payClaims.size()); },
              [this] { return toast() == u"Скриншот отправлен на проверку"; }};
    case Req::Channel:
      return {"^/api/mod/ch/new$",
              [this] {
                show(channels::CreateChannelSheet{[] {}, [](const QString&) {}});
                ASSERT_TRUE(until([&] { return inputs().size() == 3; }));
                ASSERT_TRUE(typeInto(inputs()[0], "Заметки о городе"));
                ASSERT_TRUE(typeInto(inputs()[1], "gorod_notes"));
                ASSERT_TRUE(until([&] { return shows("Свободно"); }));
              },
              nothing, [this] { return visible("Создать канал"); },
              [this] {
                int n = 0;
                for (const auto& [id, c] : st().chans) n += c.handle == u"gorod_notes" && !c.deleted;
                return n;
              },
              [this] { return toast() == u"Канал создан"; }};
    case Req::Group:
      return {"^/api/mod/grpnew$",
              [this] {
                show(people::NewGroupSheet{[] {}});
                ASSERT_TRUE(until([&] { return shows("Анна Кузнецова"); }));
                ASSERT_TRUE(typeInto(h->find("Название группы"), "Походный клуб"));
                ASSERT_TRUE(h->tap("Анна Кузнецова"));
                h->settle();
              },
              nothing, [this] { return visible("Создать"); },
              [this] {
                int n = 0;
                for (const auto& [id, g] : st().groups) n += g.name == u"Походный клуб";
                return n;
              },
              // The new group opens.
              [this] { return vm->cur() && vm->cur()->t == u'p'; }};
    case Req::Post:
      return {"/ch/chCoffee10/post$",
              [this] {
                show(channels::ChannelScreen{"chCoffee10", [] {}});
                ASSERT_TRUE(until([&] { return bool(h->find("Новый пост")); }));
                ASSERT_TRUE(h->tap("Новый пост"));
                h->type("Свежая обжарка");
                h->settle();
              },
              nothing, [this] { return h->findId(ui::Key(QStringLiteral("send"))); },
              [this] {
                int n = 0;
                for (const auto& p : chan("chCoffee10").posts) n += p.text == u"Свежая обжарка";
                return n;
              },
              // Published: the post is in the list (at its end, under the
              // composer) and the composer is empty.
              [this] { return bool(h->find("Свежая обжарка")) && inputs().back().text.isEmpty(); }};
    case Req::Comment:
      return {"/cm/[0-9]+$",
              [this] {
                show(channels::CommentsSheet{doc("chNews01"), chan("chNews01").posts.last().id, false, [] {}});
                ASSERT_TRUE(until([&] { return shows("Комментарий"); }));
                ASSERT_TRUE(h->tap("Комментарий"));
                h->type("Один раз");
                h->settle();
              },
              nothing, [this] { return h->findId(ui::Key(QStringLiteral("send"))); },
              [this] {
                int n = 0;
                const qint64 pid = chan("chNews01").posts.last().id;
                for (const auto& c : st().talk.threads[standin::ChTalk::key("chNews01", pid)].items) n += c.text == u"Один раз";
                return n;
              },
              [this] { return shows("Один раз") && inputs().back().text.isEmpty(); }};
    case Req::Repost:
      return {"/repost$",
              [this] {
                const qint64 pid = chan("chNews01").posts.last().id;
                show(channels::RepostSheet{doc("chNews01"), core::Rec(QJsonObject{{"id", pid}}), [] {}});
                ASSERT_TRUE(until([&] { return enabled("В мою историю"); }));
              },
              nothing, [this] { return visible("В мою историю"); },
              [this] {
                return int(std::count_if(st().talk.stories.begin(), st().talk.stories.end(),
                                         [&](const standin::ChStory& s) { return s.by == me(); }));
              },
              [this] { return toast() == u"Репост отправлен"; }};
  }
  return {};
}

TEST_P(OneIntent, IsDoneOnce) {
  const auto [req, way] = GetParam();
  Row r = row(req);
  st().run.moderationMs = 0;
  r.open();
  ASSERT_FALSE(HasFatalFailure());
  const int before = r.effect();
  // A toast says it only for a while: once seen, it was done.
  bool seen = false;
  auto done = [&] { return seen || (seen = r.done()); };
  auto tap = [&] {
    if (!r.again()) return false;
    h->settle();
    return h->tap(r.button());
  };

  if (way == Way::LostAnswer) {
    // Served, and the answer lost on its way back, as long as the switch is on.
    svc->addFault({.path = r.path, .method = "POST", .lose = true});
    ASSERT_TRUE(tap());
    // The screen reloads what it shows, then shows it made or says it may be.
    ASSERT_TRUE(until([&] { return toldLost() || done(); }, 20000)) << toast().toStdString();
    EXPECT_EQ(r.effect(), before + 1) << "the service did it, although the app heard nothing";
    if (!done() && r.reloaded) EXPECT_TRUE(r.reloaded()) << "what the screen shows was reloaded first";
    QDir().mkpath(QStringLiteral(KELVO_TEST_OUT "/lost-answer"));
    h->png(QStringLiteral(KELVO_TEST_OUT "/lost-answer/") + nameOf(req) + ".png");
    svc->clearFaults();
    if (!done()) {
      const int asked = posted(r.path);
      // The user tries again, once the button takes a tap.
      // The screen's own reload or poll may settle it before or while the
      // user taps again (a giveaway's card turns into "Выйти из розыгрыша"),
      // and a tap while the first intent settles sends nothing; either way
      // the count below must stay at one.
      ASSERT_TRUE(until([&] { return done() || tap(); }, 8000));
      ASSERT_TRUE(until(done, 20000)) << toast().toStdString();
      EXPECT_LE(posted(r.path) - asked, 1) << "one tap, at most one more request";
    }
  } else {
    svc->addFault({.path = r.path, .method = "POST", .delayMs = 1500, .times = 1});
    ASSERT_TRUE(tap());
    for (int i = 0; i < 2; ++i) {
      h->settle();
      h->tap(r.button());  // where the button was: it waits for the answer
    }
    ASSERT_TRUE(until(done, 20000)) << toast().toStdString();
    EXPECT_EQ(posted(r.path), 1) << "the further taps sent nothing";
  }
  pass(3000);
  EXPECT_EQ(r.effect(), before + 1) << "done exactly once";
}

INSTANTIATE_TEST_SUITE_P(Requests, OneIntent,
                         ::testing::Combine(::testing::ValuesIn(kAll),
                                            ::testing::Values(Way::LostAnswer, Way::ThreeTapsOnASlowAnswer)),
                         [](const ::testing::TestParamInfo<std::tuple<Req, Way>>& i) {
                           return std::string(nameOf(std::get<0>(i.param))) +
                                  (std::get<1>(i.param) == Way::LostAnswer ? "_LostAnswer" : "_ThreeTapsOnASlowAnswer");
                         });

}  // namespace
