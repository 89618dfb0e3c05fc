// Actions that change something, each with its answer spoilt once on the way
// back (lost, cut short, or a gateway's 502 or 504 after the service acted),
// or refused by every host without being served, against the stand-in over
// real loopback HTTP. Whatever came back, the service acts once (never, when
// refused), what the app shows afterwards is what the service holds, and the
// user hears the action's own success text or the one lost-answer text: never
// "no connection", an unreadable answer or a server error for something that
// was done.
#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "bots/BotsVm.h"
#include "core/Intent.h"
#include "market/Stores.h"
#include "music/MAlbumSheet.h"
#include "music/MLib.h"
#include "music/MusicScreen.h"
#include "settings/PrivacyScreen.h"
#include "settings/ReportSheet.h"
#include "standin/MarketWorld.h"
#include "standin/ScreenFixture.h"
#include "stories/StoryPick.h"
#include "core/Palette.h"
#include "shell/SvgView.h"
#include "stories/LikeSettle.h"
#include "stories/StoryComposer.h"
#include "stories/StoryDoc.h"
#include "stories/StoryViewer.h"
#include "stories/VorraComments.h"
#include "stories/VorraPage.h"
#include "stories/VorraScreen.h"
#include "support/FakeMedia.h"

namespace {

// Each value stands for one Row. A new one needs a case in nameOf and in rowOf, an entry in kActs
// to be run at all, and a way to judge a refusal: either the row's own `unchanged` or a case in
// row(), because the refused run asserts that it is set.
enum class Act {
  Privacy, BotDelete, OwnPhoto, BotPhoto, Story, NumberPurchase, UsernameClaim,
  ChatSend, TrackDelete, TrackReport, TrackEdit, AlbumTakenTitle, PrivacyBackAgain, Unblock, ShortVideo, Report,
  AlbumDelete, StoryLike, VorraLike, CommentLike
};
// The list that the Actions suite pairs with its five spoils, so its twenty entries make a hundred
// cases. An action left out here still compiles and is silently not run.
constexpr Act kActs[] = {Act::Privacy,     Act::BotDelete,       Act::OwnPhoto,        Act::BotPhoto,
                         Act::Story,       Act::NumberPurchase,  Act::UsernameClaim,   Act::ChatSend,
                         Act::TrackDelete, Act::TrackReport,     Act::TrackEdit,       Act::AlbumTakenTitle,
                         Act::PrivacyBackAgain, Act::Unblock,    Act::ShortVideo,      Act::Report,
                         Act::AlbumDelete, Act::StoryLike, Act::VorraLike,   Act::CommentLike};
// Actions also tried with their first send lost on the way there.
constexpr Act kLostBefore[] = {Act::AlbumDelete, Act::StoryLike, Act::VorraLike, Act::CommentLike};
// The name becomes part of the test's name through caseName, so it has to be unique and made of
// letters and digits. There is no default case, which lets a compiler warn about a value that was
// forgotten.
const char* nameOf(Act a) {
  switch (a) {
    case Act::Privacy: return "Privacy";
    case Act::BotDelete: return "BotDelete";
    case Act::OwnPhoto: return "OwnPhoto";
    case Act::BotPhoto: return "BotPhoto";
    case Act::Story: return "Story";
    case Act::NumberPurchase: return "NumberPurchase";
    case Act::UsernameClaim: return "UsernameClaim";
    case Act::ChatSend: return "ChatSend";
    case Act::TrackDelete: return "TrackDelete";
    case Act::TrackReport: return "TrackReport";
    case Act::TrackEdit: return "TrackEdit";
    case Act::AlbumTakenTitle: return "AlbumTakenTitle";
    case Act::PrivacyBackAgain: return "PrivacyBackAgain";
    case Act::Unblock: return "Unblock";
    case Act::ShortVideo: return "ShortVideo";
    case Act::Report: return "Report";
    case Act::AlbumDelete: return "AlbumDelete";
    case Act::StoryLike: return "StoryLike";
    case Act::VorraLike: return "VorraLike";
    case Act::CommentLike: return "CommentLike";
  }
  return "?";
}

// Refused: every host answers 503 without passing the request on, for as
// long as the user tries. Dropped: the connection closes before the request
// reaches the service, until the user's second try, which goes through.
enum class Spoil { Lost, CutShort, Gateway502, Gateway504, Refused, Dropped };
// Used twice: as the second half of a case's name and in the file name of a settled screen's
// picture, so that pictures of different spoils do not overwrite one another.
const char* nameOf(Spoil s) {
  switch (s) {
    case Spoil::Lost: return "Lost";
    case Spoil::CutShort: return "CutShort";
    case Spoil::Gateway502: return "Gateway502";
    case Spoil::Gateway504: return "Gateway504";
    case Spoil::Refused: return "Refused";
    case Spoil::Dropped: return "Dropped";
  }
  return "?";
}

// The track sheet as the music tab presents it: a sheet that closes itself.
struct TrackHost {
  // The track the sheet is for, handed in by the test as the service holds it when the host is
  // shown.
  music::MTrack t;
  // Holds the track while the sheet is up. It starts empty, and filling it is what presents the
  // sheet, so the closing can go through the same binding.
  struct State {
    std::optional<music::MTrack> menu;
  };
  // The track is copied into a local first, so the closure that runs on appearing holds its own
  // copy and not a pointer to this view, which may be gone by then.
  ui::View body(ui::Ctx<State>& c) const {
    const music::MTrack t = this->t;
    c.onAppear([c, t] { c.set(&State::menu, std::optional<music::MTrack>(t)); });
    return ui::View(ui::Rectangle().fill(QColor(Qt::black)))
        .sheet<music::MTrack>(c.bind(&State::menu), [](const music::MTrack& t) { return music::trackSheet(t, nullptr); },
                              ui::SheetOpts{.detents = {ui::Detent::medium()}});
  }
};

// A plain 64 by 48 picture in one colour. The same colour gives the same bytes, which the photo
// rows count on: their `go` builds the picture anew each time and still offers the same one. The
// buffer has to be open for writing before the image is saved into it.
QByteArray jpeg(QColor c) {
  QImage img(64, 48, QImage::Format_RGB32);
  img.fill(c);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "JPEG");
  return out;
}

// One action as the user makes it: `go` starts it (again, for the user's
// retry), `effects` counts what the service did, `done` says the app shows
// it done, `shown` that what the app shows is what the service holds.
struct Row {
  // Also the pattern of the fault that spoils the action, so it must match the POST under test and
  // no other POST that `go` makes on the way, or the single spoiling could be spent on the wrong
  // request.
  QString path;  // the POST, as a pattern of the stand-in's log
  // Empty for an action whose screen says nothing on success, or whose words are not checked; the
  // test then takes any text that is not one of the connection or server errors.
  QString success;
  // Runs once, before the fault is added, so what the screen loads is not spoilt by it. It also
  // fills the ids that the later functions read, and must leave `effects` at 0.
  std::function<void()> open;
  // Must be repeatable from the state a failed try leaves behind, because the test calls it a
  // second time after a refusal, a lost answer or a dropped connection.
  std::function<void()> go;
  // Read from the service's side and not from the app. The test wants 0 after `open` and 1 at the
  // end, so where an action can be done twice this should be a real count, which would then give
  // 2.
  std::function<int()> effects;
  // May wait for the screen to catch up, and may even tap it, so it is called last, when the
  // action is over and no request is pending.
  std::function<bool()> shown;
  // For an action that says nothing when it is done: whether it is over.
  std::function<bool()> quiet = nullptr;
  // After every try was refused: what the app shows is the service's state,
  // which nothing changed (the user's input still there to send).
  std::function<bool()> unchanged = nullptr;
  // A picture that stands for something (an own photo): picked again after
  // its lost answer was settled, it is the same upload.
  bool sameAgain = false;
  // The name of a picture of the screen once it was settled, if one is kept.
  QString picture;
};

// The parameter is a pair of action and spoil. GoogleTest builds a new fixture for each case, so
// the counters, ids and view models below start afresh and nothing carries over from one spoil to
// the next.
class ActionSettle : public standin::testing::ScreenTest, public ::testing::WithParamInterface<std::tuple<Act, Spoil>> {
 protected:
  // The base start-up and the sign-in come first, as the subscription needs a running app. A
  // failed assertion in a helper only returns from that helper, so the check after it stops this
  // method from going on without a signed-in user.
  void SetUp() override {
    ScreenTest::SetUp();
    signInAndBoot();
    ASSERT_FALSE(HasFatalFailure());
    // Every text the user was shown, also one shown again while the same
    // text of an earlier try was about to go (it may go at once then).
    heardSub = vm->toast.onChange.connect([this] {
      // Empty texts are skipped: a toast that fades sets the value to empty, and taking that over
      // would wipe the text before the test had read it.
      if (vm->toast() && !vm->toast()->isEmpty()) heard = *vm->toast();
    });
    clearToast();
    show(ui::View(ui::Rectangle()));  // actions without a screen of their own
  }
  // Called before each new try, so that a text heard afterwards belongs to that try. The toast
  // itself is emptied too, so the same words shown again count as a change.
  void clearToast() {
    vm->say(QString());
    heard.clear();
  }
  standin::State& st() { return svc->state(); }
  // Looked up on each call and not kept, so the balance, avatar and block list read through it are
  // those the service holds at that moment.
  standin::Person& me() { return *st().person(st().mePub); }
  // The last text shown since clearToast().
  QString toast() { return heard; }
  QString heard;
  // Keeps the connection alive for as long as the fixture. It is declared after `heard`, so it is
  // destroyed before the text its callback writes to.
  async::Subscription heardSub;
  // Runs a task of the test to its end.
  void await(std::function<async::Task<void>()> fn) {
    // Polls for up to 20 seconds. When the time runs out the fatal failure ends only this helper,
    // so the test checks HasFatalFailure after `open` and `go`.
    auto t = async::spawn(std::move(fn));
    ASSERT_TRUE(until([&] { return t.done(); }, 20000));
  }
  // The request ids of the uploads the stand-in served at `pattern` (in
  // their query): those a fault answered for without serving them are none.
  QSet<QString> ridsOf(const QString& pattern) {
    // A set, because a resend with the same id is the same upload: two served POSTs with rid=a
    // give a size of 1, while a second id would give 2. A lost or cut answer has no status in its
    // fault text and is counted, a gateway's 502 is counted for its "serve", and a plain 503 is
    // left out.
    QSet<QString> out;
    for (const auto& l : svc->logged(pattern))
      if (l.method == u"POST" && (!l.fault.contains(u"status") || l.fault.contains(u"serve")))
        out.insert(QUrlQuery(l.path.section(u'?', 1)).queryItemValue("rid"));
    return out;
  }
  // Counts every POST that arrived, spoilt ones included, since the question here is whether the
  // app sent something and not whether it was acted on.
  int posted(const QString& pattern) {
    int n = 0;
    for (const auto& l : svc->logged(pattern)) n += l.method == u"POST";
    return n;
  }
  // The full row: what rowOf gives, completed with the refusal check for the actions that do not
  // bring their own.
  Row row(Act a);
  Row rowOf(Act a);
  // Loads the user's bots and picks the first one to act on.
  void openBots() {
    // The load has to run to its end before a bot can be picked. The id is kept and not a pointer
    // to the item, as the list may change when a bot is deleted or its photo replaced.
    await([this]() -> async::Task<void> {
      auto t = bots->load(*vm);
      co_await t;
    });
    ASSERT_FALSE(bots->items().isEmpty());
    botId = bots->items().value(0).id;
  }

  std::shared_ptr<bots::BotsVm> bots = std::make_shared<bots::BotsVm>();
  QString botId;
  std::shared_ptr<market::AnonVm> nums = std::make_shared<market::AnonVm>();
  std::shared_ptr<market::UnameVm> names = std::make_shared<market::UnameVm>();
  QTemporaryDir dir;
  std::shared_ptr<platform::FakePicker> picker = std::make_shared<platform::FakePicker>();
  // Raised by the composer's callback. `shown` wants exactly 1, so a story reported as published
  // twice fails as much as one not reported.
  int published = 0;
  // Taken in `open`, before anything is paid. The purchase rows work out from it how many times
  // the price was charged, and after a refusal the balance must be back at, or still on, this
  // figure.
  qint64 balanceBefore = 0;
  // Lets a `go` tell the first try from a later one, for the rows where the user's second try
  // takes other steps than the first.
  int tries = 0;  // how often the user went at it
  // Chats
  const QString said = QStringLiteral("Встречаемся в семь у фонтана");
  std::shared_ptr<core::ConvState> chat;
  // Counts on the service's side, so a message stored twice gives 2 even if the app shows it as
  // one bubble. Before the first message there may be no conversation yet, which counts as 0.
  int chatCount() {
    const standin::Conv* dm = st().dm(st().mePub, anna, false);
    int n = 0;
    if (dm)
      for (const auto& m : dm->msgs) n += m.author == st().mePub && m.text == said;
    return n;
  }
  // Music
  QString ownTrack() {
    // The first track of the user's that is not hidden, or an empty id when there is none.
    for (const auto& t : st().music.tracks)
      if (t.owner == st().mePub && !t.hid) return t.id;
    return {};
  }
  // Built from the record the service itself would give this user. The id must be that of an
  // existing track, since the result of the lookup is dereferenced.
  music::MTrack trackOf(const QString& id) {
    return music::MTrack(core::Rec(st().music.rec(*st().music.track(id), st().mePub)));
  }
  QString trackId;
  int albumsTitled(const QString& title) {
    int n = 0;
    for (const auto& a : st().music.albums) n += a.owner == st().mePub && a.title == title;
    return n;
  }
  // The id the sheet reports for the album it made. It stays empty until then, which is how the
  // refused case knows that nothing was reported as done.
  QString albumDone;
  bool albumClosed = false;
  // Likes
  // A document of the service, read as the app reads it (quietly).
  bool markIs(const QString& name, const QString& button, QColor color) {
    // The button is looked up again at each poll, because its frame may move and its colour may
    // change only once the app has redrawn. A colour that has not come within four seconds counts
    // as wrong.
    return until([&] { return icoColor(name, h->findId(ui::Key(button)).frame) == color; }, 4000);
  }
  // Whether either like of `path` is on its way.
  bool liking(const QString& path, QJsonObject like, QJsonObject unlike) {
    // Both directions are asked about, since a mark may be settled by sending either. The path and
    // the body must be the same as the ones the app sends, or the intent is not found and the like
    // seems to be over.
    return vm->intents.flying(path, like) || vm->intents.flying(path, unlike);
  }
  QString storyId;
  // A yes or no is enough to catch a second send here: liked once it reads true, and a second
  // "like" would flip it back to false, so `effects` would be 0 where 1 is wanted. An unknown
  // story reads as not liked.
  bool storyLiked() {
    for (const auto& it : st().st.items)
      if (it.id == storyId) return it.likedBy.contains(st().mePub);
    return false;
  }
  // 0 means that none was found yet; `open` asserts on it after its search.
  qint64 videoId = 0, commentId = 0;
  QString videoAuthor;
  // Empty until the page calls back, so a missing call can be told from a call that said "not
  // liked": an empty optional does not equal true.
  std::optional<bool> recordLiked;  // what the page told the feed's record
  // Asks for the document anew on each call, so it gives the service's present state and not what
  // the page on the screen believes. An item that is not in the list counts as not liked.
  bool itemLiked(const QString& path, qint64 id) {
    for (const core::Rec& it : answer(path).arr(u"items"))
      if (it.int_(u"id") == id) return it.bool_(u"me");
    return false;
  }
  // Read from the author's own list of videos and not from the feed, so the answer does not depend
  // on what the feed chooses to show.
  bool videoLiked() { return itemLiked(stories::VorraPath::user(videoAuthor), videoId); }
  bool commentLiked() { return itemLiked(stories::VorraPath::comments(videoId), commentId); }
  // Music
  QString albumId;
  QString ownAlbum() {
    for (const auto& a : st().music.albums)
      if (a.owner == st().mePub) return a.id;
    return {};
  }
  // Privacy and reports
  bool annaBlocked() { return me().blocked.contains(anna); }
  // A count and not a flag, so that a report filed twice is seen as 2.
  int reportsOfAnna() {
    int n = 0;
    for (const auto& r : st().safety.reports) n += r.pub == anna;
    return n;
  }
  bool reportClosed = false;
  // Taps a button once it is there and enabled again: a try that just
  // ended may still be clearing its busy mark.
  // Taps an option of the presence group ("Все", "Мои контакты", "Никто").
  void pickSeen(const char* label) { h->tap(h->findAll(QString::fromUtf8(label)).at(0)); }
  // When the mark is elsewhere, the tap is a real choice and changes the setting. A false result
  // therefore leaves the service altered, and the expected value should be read before calling
  // this or be one that the tap itself would not disturb.
  bool seenMarked(const char* label) {
    // The mark is on what the service holds: tapping it sends nothing.
    const int before = posted("^/api/mod/privacy$");
    pickSeen(label);
    // The wait comes before the count is compared: a POST set off by the tap needs time to arrive,
    // and comparing at once would pass whatever the mark showed.
    quiet();
    h->settle();
    return posted("^/api/mod/privacy$") == before;
  }
};

Row ActionSettle::row(Act a) {
  Row r = rowOf(a);
  // A row that brought its own check keeps it; the cases below are for rows that left it out.
  if (r.unchanged) return r;
  switch (a) {
    case Act::Privacy:
      r.unchanged = [this] { return seenMarked("Все") && st().safety.privacy.value(st().mePub).seen == u"all"; };
      break;
    case Act::BotDelete:
      // Looks at both sides: the bot is in the app's list again, or still, and the service has it
      // too.
      r.unchanged = [this] {
        return bots->find(botId) &&
               std::any_of(st().bots.bots.begin(), st().bots.bots.end(), [&](const auto& b) { return b.id == botId; });
      };
      break;
    case Act::OwnPhoto:
      r.sameAgain = true;
      r.unchanged = [this] {
        // With no photo at the service the app must show none either. Otherwise the app's address
        // has to contain the service's name for the picture, so a preview of the refused photo
        // left on the screen fails.
        return vm->me() && (me().ava.isEmpty() ? vm->me()->avatar.isEmpty() : vm->me()->avatar.contains(me().ava));
      };
      break;
    case Act::BotPhoto:
      // The same check serves both ends, because it compares the app's photo with the service's
      // and does not ask which photo that is.
      r.unchanged = r.shown;
      r.sameAgain = true;
      break;
    case Act::Story: r.unchanged = [this] { return published == 0 && shows("Опубликовать"); }; break;
    case Act::NumberPurchase:
    case Act::UsernameClaim:
      // The service must not have charged anything, and the app's own figure gets up to four
      // seconds to agree, in case it was lowered ahead of the answer.
      r.unchanged = [this] {
        return me().balance == balanceBefore && until([&] { return vm->me() && vm->me()->balance == me().balance; }, 4000);
      };
      break;
    // The other actions set `unchanged` in rowOf. One that sets it in neither place stops at the
    // assertion in the refused run.
    default: break;
  }
  return r;
}

// The braces fill Row by position: path, success, open, go, effects, shown, quiet, unchanged. A
// nullptr near the end stands for a missing `quiet`, so that `unchanged` lands in its own field.
// The closures hold the fixture and read the ids and counters when they are called, after `open`
// has set them.
Row ActionSettle::rowOf(Act a) {
  switch (a) {
    case Act::Privacy:
      return {"^/api/mod/privacy$", QString(),
              [this] {
                show(settings::PrivacyScreen{[] {}});
                ASSERT_TRUE(until([&] { return shows("Кто видит, когда я был(а) в сети"); }));
              },
              [this] { h->tap(h->findAll("Никто").at(0)); },
              [this] { return int(st().safety.privacy.value(st().mePub).seen == u"none"); },
              [this] {
                // The mark is on what the service holds: tapping it sends nothing.
                const int before = posted("^/api/mod/privacy$");
                h->tap(h->findAll("Никто").at(0));
                quiet();
                h->settle();
                return posted("^/api/mod/privacy$") == before;
              },
              [this] {
                // Both halves are needed. The value alone could be there while the app still waits
                // for its answer, and the intent alone would also be over after a refusal, where
                // the user has to hear something.
                return st().safety.privacy.value(st().mePub).seen == u"none" &&
                       !vm->intents.flying("/api/mod/privacy", QJsonObject{{"seen", "none"}});
              }};
    case Act::BotDelete:
      return {"^/api/mod/bot/del$", QString(),
              [this] { openBots(); },
              [this] {
                await([this]() -> async::Task<void> {
                  auto t = bots->remove(*vm, botId);
                  // There is no bot screen in this case, so the test says the success words
                  // itself, and only when the task reports success; after a failure the text heard
                  // is the one the view model gave.
                  if (co_await t) vm->say(QStringLiteral("Бот удалён"));
                });
              },
              [this] {
                // Gives 0 while the bot is there and 1 once it is gone. Before the action this is
                // 0 because openBots picked a bot that exists.
                for (const auto& b : st().bots.bots)
                  if (b.id == botId) return 0;
                return 1;
              },
              [this] { return !bots->find(botId); }};
    case Act::BotPhoto:
      return {"^/api/mod/bot/avatar$", QString(),
              [this] { openBots(); },
              [this] {
                await([this]() -> async::Task<void> {
                  auto t = bots->avatar(*vm, botId, jpeg(Qt::darkCyan));
                  co_await t;
                  const auto* b = bots->find(botId);
                  // The words of success are added only if nothing was said yet, so an error or
                  // the lost-answer text from the upload is not covered up by them.
                  if (b && !b->avatar.isEmpty() && toast().isEmpty()) vm->say(QStringLiteral("Фото бота обновлено"));
                });
              },
              [this] { return int(ridsOf("^/api/mod/bot/avatar$").size()); },
              [this] {
                // The photo belongs to the bot's account and not to the bot's entry, so the
                // service's side is reached through its `pub`.
                const auto* b = bots->find(botId);
                for (const auto& o : st().bots.bots)
                  if (o.id == botId) return b && b->avatar == st().person(o.pub)->ava;
                return false;
              }};
    case Act::OwnPhoto:
      return {"^/api/mod/avatar$", QStringLiteral("Фото обновлено"), [] {},
              [this] { vm->uploadAvatar(jpeg(Qt::darkMagenta)); },
              [this] { return int(ridsOf("^/api/mod/avatar$").size()); },
              [this] { return vm->me() && !me().ava.isEmpty() && vm->me()->avatar.contains(me().ava); }};
    case Act::Story:
      return {"^/api/mod/att$", QStringLiteral("История опубликована"),
              [this] {
                const QString photo = dir.filePath("story.jpg");
                QImage img(320, 240, QImage::Format_RGB32);
                img.fill(Qt::darkGreen);
                ASSERT_TRUE(img.save(photo, "JPEG"));
                // The answer is queued and the picker registered before the composer is shown, so
                // that the tap on the pick button gets this file at once instead of waiting for a
                // person.
                picker->answers << QStringList{photo};
                registry.services.picker = picker;
                show(stories::StoryComposer{std::nullopt, [] {}, [this] { ++published; }});
                ASSERT_TRUE(h->tap("Выбрать фото или видео"));
                ASSERT_TRUE(until([&] { return shows("Опубликовать"); }));
              },
              [this] { press("Опубликовать"); },
              [this] { return int(ridsOf("^/api/mod/att$").size()); },
              [this] { return published == 1; }};
    case Act::NumberPurchase:
      return {"^/api/mod/anmarket/buy$", QStringLiteral("Номер +888 0101 куплен"),
              [this] {
                auto& w = standin::marketWorld(st());
                standin::MarketWorld::Num n;
                n.num = "8880101";
                n.fmt = "+888 0101";
                n.tier = "common";
                n.owner = anna;
                n.price = 100;
                // The asking price differs from the number's base price, and the request below
                // must name this one. It is also the divisor in `effects`: a balance of 1000 that
                // falls to 880 gives 120 / 120 = 1, and a double charge would give 240 / 120 = 2.
                n.sale = 120;
                w.nums.push_back(n);
                balanceBefore = me().balance;
                await([this]() -> async::Task<void> {
                  auto t = nums->load(*vm);
                  co_await t;
                });
              },
              [this] {
                await([this]() -> async::Task<void> {
                  // The closure at the end answers whether the store now lists the number as the
                  // user's, which is the sign that the purchase took place even when its own
                  // answer could not be read.
                  auto t = nums->post(*vm, "/api/mod/anmarket/buy", QJsonObject{{"num", "8880101"}, {"price", 120}},
                                      [this] { return nums->item("8880101").has_value(); });
                  if (co_await t) vm->say(QStringLiteral("Номер +888 0101 куплен"));
                });
              },
              [this] { return int((balanceBefore - me().balance) / 120); },
              [this] {
                // The store holds it, and the balance in the header is the service's.
                return nums->item("8880101").has_value() &&
                       until([&] { return vm->me() && vm->me()->balance == me().balance; }, 4000);
              }};
    case Act::UsernameClaim:
      return {"^/api/mod/uname/claim$", QStringLiteral("@zvezda_77 теперь NFT"),
              [this] {
                // Read before the claim, so that the difference divided by the claim price gives
                // the number of claims paid for.
                balanceBefore = me().balance;
                await([this]() -> async::Task<void> {
                  auto t = names->load(*vm);
                  co_await t;
                });
              },
              [this] {
                await([this]() -> async::Task<void> {
                  auto t = names->post(*vm, "/api/mod/uname/claim", QJsonObject{{"name", "zvezda_77"}},
                                       [this] { return names->item("zvezda_77").has_value(); });
                  if (co_await t) vm->say(QStringLiteral("@zvezda_77 теперь NFT"));
                });
              },
              [this] { return int((balanceBefore - me().balance) / standin::marketWorld(st()).claimPrice); },
              [this] {
                return names->item("zvezda_77").has_value() &&
                       until([&] { return vm->me() && vm->me()->balance == me().balance; }, 4000);
              }};
    case Act::ChatSend:
      // Sent from the open chat; a failed send goes back into its draft, and
      // the user sends that again.
      return {"^/api/mod/dm/[^/]+$", QString(),
              [this] { chat = openDm(anna); },
              [this] {
                // The first pass skips this. On a retry the text must be in the draft again, and
                // is then taken out by hand, because the send below is called with the text
                // directly and does not empty the composer as the button would.
                if (tries++ > 0) {
                  ASSERT_EQ(chat->draft(), said) << "the text came back to the composer";
                  chat->draft.set(QString());
                }
                vm->send(said, 0, nullptr, nullptr);
                // Checked straight after the send, with no waiting in between, so the bubble has
                // to be there before any answer could have come.
                ASSERT_FALSE(chat->pend().isEmpty()) << "a pending bubble shows at once";
              },
              [this] { return chatCount(); },
              [this] {
                // Exactly one bubble of the user's: a pending one that stayed beside the delivered
                // message, or a message listed twice after the resend, would fail this.
                int shownHere = 0;
                for (const auto& m : chat->msgs()) shownHere += m.mine && m.text == said;
                return shownHere == 1 && chat->pend().isEmpty() && chat->draft().isEmpty();
              },
              [this] { return chat->pend().isEmpty(); },
              [this] {
                // After a refusal the text may be in one place only: not among the messages, not
                // pending, but in the draft, where the user can send it again.
                for (const auto& m : chat->msgs())
                  if (m.text == said) return false;
                return chat->pend().isEmpty() && chat->draft() == said;
              }};
    case Act::TrackDelete:
      return {"^/api/mod/music/act$", QStringLiteral("Трек удалён"),
              [this] {
                // Goes as far as the confirming question, so `go` is the one press that sends.
                // After a failure the question is still open and the same press can be repeated.
                trackId = ownTrack();
                ASSERT_FALSE(trackId.isEmpty());
                show(TrackHost{trackOf(trackId)});
                ASSERT_TRUE(until([&] { return shows("Удалить трек"); }));
                ASSERT_TRUE(h->tap("Удалить трек"));
                ASSERT_TRUE(until([&] { return shows("Удалить"); }));
              },
              [this] { press("Удалить"); },
              [this] { return int(!st().music.track(trackId)); },
              [this] { return until([&] { return !shows("Удалить трек навсегда? Это нельзя отменить."); }); },
              nullptr,
              [this] { return st().music.track(trackId) && shows("Удалить трек навсегда? Это нельзя отменить."); }};
    case Act::TrackReport:
      return {"^/api/mod/music/act$", QStringLiteral("Спасибо, жалоба отправлена модераторам"),
              [this] {
                trackId = QStringLiteral("m02");
                show(TrackHost{trackOf(trackId)});
                ASSERT_TRUE(until([&] { return shows("Пожаловаться"); }));
                ASSERT_TRUE(h->tap("Пожаловаться"));
                ASSERT_TRUE(until([&] { return shows("Отправить жалобу"); }));
              },
              [this] { press("Отправить жалобу"); },
              [this] {
                // Complaints about this track are counted one by one, so a report that went
                // through twice gives 2.
                int n = 0;
                for (const auto& c : st().music.complaints) n += c.id == trackId;
                return n;
              },
              [this] { return until([&] { return !shows("Отправить жалобу"); }); },
              nullptr,
              [this] { return shows("Отправить жалобу"); }};
    case Act::TrackEdit:
      return {"^/api/mod/music/act$", QStringLiteral("Сохранено"),
              [this] {
                trackId = ownTrack();
                show(TrackHost{trackOf(trackId)});
                ASSERT_TRUE(until([&] { return shows("Изменить название и исполнителя"); }));
                ASSERT_TRUE(h->tap("Изменить название и исполнителя"));
                ASSERT_TRUE(until([&] { return !named("TextField").empty(); }));
                ASSERT_TRUE(h->tap(named("TextField")[0]));
                // Selects the old title first, so that the typing replaces it. Without this the
                // new words would be added to the old ones and `effects` would stay 0.
                h->key(Qt::Key_A, Qt::ControlModifier);
                h->type("Весенний снег");
                h->settle();
              },
              [this] { press("Сохранить"); },
              [this] { return int(st().music.track(trackId)->title == u"Весенний снег"); },
              [this] { return until([&] { return !shows("Сохранить"); }); },
              nullptr,
              [this] { return st().music.track(trackId)->title != u"Весенний снег" && shows("Сохранить"); }};
    case Act::AlbumTakenTitle:
      // An own album of this title is already there: only a new album's id
      // tells that this one was made.
      return {"^/api/mod/music/album$", QStringLiteral("Альбом собран"),
              [this] {
                ASSERT_EQ(albumsTitled("Демо"), 1);
                show(music::MAlbumSheet{std::nullopt, [this] { albumClosed = true; },
                                        [this](const QString& id) { albumDone = id; }});
                // The title field may be there before the tracks are, so this also waits for the
                // loading text to go; the taps on track titles below need the list.
                ASSERT_TRUE(until([&] { return shows("Создать альбом") && !shows("Загружаю…"); }));
                ASSERT_TRUE(h->tap(h->find("Название альбома")));
                h->type("Демо");
                // Goes through the user's tracks until two taps have landed. A title that cannot
                // be tapped is passed over and not counted, and the assertion then makes sure that
                // two were found.
                int picked = 0;
                for (const auto& t : st().music.tracks)
                  if (t.owner == st().mePub && picked < 2 && h->tap(t.title)) ++picked;
                ASSERT_EQ(picked, 2);
                h->settle();
              },
              [this] { press("Создать альбом"); },
              [this] { return albumsTitled("Демо") - 1; },
              [this] {
                // Finds the album by the id the sheet reported, then checks that it is the new one
                // in full: the title, the two picked tracks, and two albums of that title in all.
                // Had the sheet reported the older album, the number of tracks or the total would
                // be the only hint.
                for (const auto& a : st().music.albums)
                  if (a.id == albumDone) return a.title == u"Демо" && a.ids.size() == 2 && albumsTitled("Демо") == 2;
                return false;
              },
              nullptr,
              [this] { return albumDone.isEmpty() && shows("Создать альбом"); }};
    case Act::PrivacyBackAgain:
      // The first "Никто" is spoilt and the document that would settle it
      // cannot be had either; the user then picks "Все", which goes through,
      // and "Никто" once more: that one is acted on, not answered from the
      // memory of the first.
      return {"^/api/mod/privacy$", QString(),
              [this] {
                show(settings::PrivacyScreen{[] {}});
                ASSERT_TRUE(until([&] { return shows("Кто видит, когда я был(а) в сети"); }));
                // A second rule, for the GET and for one time only, added after the screen has
                // loaded so that it does not hit that load. The test adds its own rule for the
                // POST later, and the two do not match each other's requests.
                svc->addFault({.path = "^/api/mod/privacy$", .method = "GET", .status = 503, .times = 1});
              },
              [this] {
                if (tries++ == 0) {
                  pickSeen("Никто");
                  return;
                }
                // The screen catches up with the service by itself.
                ASSERT_TRUE(until([&] { return !vm->intents.flying("/api/mod/privacy", QJsonObject{{"seen", "none"}}); }));
                // Time for the app's later reading of the document, which this time is not spoilt.
                // Picking "Все" before the mark has caught up could be a tap on the option already
                // marked, which sends nothing.
                ASSERT_TRUE(pass(4000));
                h->settle();
                // What the first pick left behind depends on the spoil: "none" if the service
                // acted although the answer was lost, "all" if it was refused. The mark is
                // compared with that and not with a fixed option.
                const bool none = st().safety.privacy.value(st().mePub).seen == u"none";
                EXPECT_TRUE(seenMarked(none ? "Никто" : "Все")) << "the mark came to show what the service holds";
                pickSeen("Все");
                // The change back has to be at the service before "Никто" is picked again;
                // otherwise the value could still be the first pick's and `effects` would prove
                // nothing about the last one.
                ASSERT_TRUE(until([&] { return st().safety.privacy.value(st().mePub).seen == u"all"; }));
                quiet();
                h->settle();
                pickSeen("Никто");
              },
              [this] { return int(st().safety.privacy.value(st().mePub).seen == u"none"); },
              [this] { return seenMarked("Никто"); },
              [this] {
                return st().safety.privacy.value(st().mePub).seen == u"none" &&
                       !vm->intents.flying("/api/mod/privacy", QJsonObject{{"seen", "none"}});
              },
              [this] { return st().safety.privacy.value(st().mePub).seen == u"all" && seenMarked("Все"); }};
    case Act::Unblock:
      return {"^/api/mod/block$", QStringLiteral("Разблокирован"),
              [this] {
                // Written into the service's state directly and before the screen is shown, so the
                // screen loads a list with someone on it.
                me().blocked.insert(anna);
                show(settings::PrivacyScreen{[] {}});
                ASSERT_TRUE(until([&] { return bool(h->find("Разблокировать")); }));
                // The block list can lie below the visible part, and a press needs the button on
                // the screen. It is brought to about the middle and then waited for.
                ASSERT_TRUE(h->scrollTo("Разблокировать", QPointF(195, 500)));
                ASSERT_TRUE(until([&] { return shows("Разблокировать"); }));
              },
              [this] { press("Разблокировать"); },
              [this] { return int(!annaBlocked()); },
              [this] { return until([&] { return shows("Пока никого") && !shows("Разблокировать"); }); },
              nullptr,
              [this] { return annaBlocked() && shows("Разблокировать"); }};
    case Act::ShortVideo:
      return {"^/api/mod/vorra$", QStringLiteral("Видео опубликовано"),
              [this] {
                picker->answers << QStringList{QStringLiteral("/tmp/clip.mp4")};
                registry.services.picker = picker;
                registry.services.videoPlayer = platform::FakeVideoPlayer::factory();
                stories::VorraScreen v;
                // Replaces the preparing of the picked file with ready bytes and measures, so the
                // path given by the picker need not exist and no video has to be decoded.
                v.prepare = [](const QStringList&, const std::function<void(const QString&)>&) {
                  return QList<core::Outgoing>{core::Outgoing{QByteArray("mp4-bytes"), "video/mp4", 360, 640, 3}};
                };
                show(ui::View(v));
                ASSERT_TRUE(until([&] { return h->findId(ui::Key(QStringLiteral("vorra.pick"))).visible; }));
                ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("vorra.pick")))));
                ASSERT_TRUE(until([&] { return shows("Новое видео в Vorra"); }));
              },
              [this] { press("Опубликовать"); },
              [this] { return int(ridsOf("^/api/mod/vorra$").size()); },
              [this] { return until([&] { return !shows("Новое видео в Vorra"); }); },
              nullptr,
              [this] { return shows("Новое видео в Vorra") && shows("Опубликовать"); }};
    case Act::Report:
      return {"^/api/mod/report$", QStringLiteral("Жалоба отправлена"),
              [this] {
                // The sheet is shown without a host that removes it, so its being closed is known
                // only from this callback.
                show(settings::ReportSheet{anna, [this] { reportClosed = true; }});
                ASSERT_TRUE(until([&] { return shows("Отправить"); }));
              },
              [this] { press("Отправить"); },
              [this] { return reportsOfAnna(); },
              [this] { return reportClosed; },
              nullptr,
              [this] { return !reportClosed && shows("Отправить"); }};
    case Act::AlbumDelete:
      // Done, the page closes without a word.
      return {"^/api/mod/music/album$", QString(),
              [this] {
                albumId = ownAlbum();
                ASSERT_FALSE(albumId.isEmpty());
                show(music::MAlbumPage{albumId, [this] { albumClosed = true; }, [](const music::MTrack&) {},
                                       [](const music::MAlbum&) {}});
                ASSERT_TRUE(until([&] { return shows("Удалить альбом"); }));
              },
              [this] {
                // Two presses, as the page asks before deleting. The retry starts from the page
                // again and so needs both.
                press("Удалить альбом");
                press("Удалить");
              },
              [this] { return int(!st().music.album(albumId)); },
              [this] { return albumClosed; },
              [this] { return albumClosed; },
              [this] { return st().music.album(albumId) && !albumClosed && shows("Удалить альбом"); }};
    case Act::StoryLike: {
      // The service flips the mark for each "like": acting twice would undo it.
      Row r{"^/api/mod/st/[^/]+/act$", QString(),
              [this] {
                vm->visible = false;  // the viewer's clock holds on the story
                // Takes a story the user has not liked yet; with one already liked, `effects`
                // would be 1 before the action and the tap would take the like away.
                const core::Rec one =
                    storytest::oneStory(answer("/api/mod/st"), [](const core::Rec& s) { return !s.bool_(u"lk"); });
                storyId = storytest::storyIdOf(one);
                ASSERT_FALSE(storyId.isEmpty());
                show(stories::StoryViewer{{one}, 0, [] {}});
                ASSERT_TRUE(until([&] { return h->findId(ui::Key(QStringLiteral("like"))).visible; }));
              },
              [this] { tapId("like"); },
              [this] { return int(storyLiked()); },
              [this] { return storyLiked() && markIs("star", "like", core::P::orange()); },
              [this] { return !stories::likeFlying(*vm, stories::stPath(storyId, "act"), QJsonObject{{"act", "like"}}); },
              [this] { return !storyLiked() && markIs("star", "like", Qt::white); }};
      // Set after the braces, since it is the last field and the ones before it keep their
      // defaults.
      r.picture = "story-like";
      return r;
    }
    case Act::VorraLike:
      return {"^/api/mod/vorra/[0-9]+/act$", QString(),
              [this] {
                registry.services.videoPlayer = platform::FakeVideoPlayer::factory();
                core::Rec video;
                // The first video that is somebody else's, not liked yet and comes with its
                // author. The author is needed below, because the like is later looked up in that
                // person's list.
                for (const core::Rec& it : answer(stories::VorraPath::feed("")).arr(u"items"))
                  if (!it.bool_(u"mine") && !it.bool_(u"me") && it.obj(u"au")) {
                    video = it;
                    break;
                  }
                videoId = video.int_(u"id");
                videoAuthor = video.obj(u"au").value_or(core::Rec()).str(u"pub");
                ASSERT_NE(videoId, 0);
                stories::VorraPage p;
                p.item = {videoId, video};
                p.muted = ui::Binding<bool>::constant(true);
                p.onLiked = [this](bool me, qint64) { recordLiked = me; };
                show(ui::View(p));
                ASSERT_TRUE(until([&] { return h->findId(ui::Key(QStringLiteral("vorra.heart"))).visible; }));
              },
              [this] { tapId("vorra.heart"); },
              [this] { return int(videoLiked()); },
              [this] {
                // Three places must agree: the service, the record the feed keeps, which the page
                // has to inform, and the colour of the heart.
                return videoLiked() && recordLiked == true &&
                       markIs("heart", "vorra.heart", stories::VorraPage::likedColor());
              },
              [this] {
                return !liking(stories::VorraPath::act(videoId), {{"act", "like"}}, {{"act", "unlike"}});
              },
              [this] { return !videoLiked() && markIs("heart", "vorra.heart", Qt::white); }};
    case Act::CommentLike:
      return {"^/api/mod/vorra/[0-9]+/cm$", QString(),
              [this] {
                // Looks through the videos in feed order for the first comment the user has not
                // liked, and keeps the video's id with it, as the comment is reached through its
                // video.
                for (const core::Rec& v : answer(stories::VorraPath::feed("")).arr(u"items")) {
                  for (const core::Rec& cm : answer(stories::VorraPath::comments(v.int_(u"id"))).arr(u"items"))
                    if (!cm.bool_(u"me")) {
                      videoId = v.int_(u"id");
                      commentId = cm.int_(u"id");
                      break;
                    }
                  // The inner break leaves only the loop over comments. Without this one the
                  // search would go on and a later video's comment would replace the one found.
                  if (commentId) break;
                }
                ASSERT_NE(commentId, 0);
                show(stories::VorraCommentsSheet{videoId, [] {}, nullptr, nullptr});
                ASSERT_TRUE(until([&] { return h->findId(ui::Key(QStringLiteral("cm.like.%1").arg(commentId))).visible; }));
              },
              [this] { tapId(QStringLiteral("cm.like.%1").arg(commentId)); },
              [this] { return int(commentLiked()); },
              [this] {
                return commentLiked() &&
                       markIs("heart", QStringLiteral("cm.like.%1").arg(commentId), stories::VorraPage::likedColor());
              },
              [this] {
                const QString path = stories::VorraPath::comments(videoId);
                // The comment's id is part of the body, so a like on another comment of the same
                // video does not count as this one.
                return !liking(path, {{"act", "like"}, {"id", commentId}}, {{"act", "unlike"}, {"id", commentId}});
              },
              [this] {
                // A comment's heart that is not set is drawn in the muted colour, unlike the white
                // one on a video.
                return !commentLiked() && markIs("heart", QStringLiteral("cm.like.%1").arg(commentId), core::P::muted());
              }};
  }
  // Reached only by an action without a case above. Its functions are empty, and calling one
  // throws, so such a row fails at `open`.
  return {};
}

TEST_P(ActionSettle, ActsOnceAndShowsWhatTheServiceHolds) {
  const auto [act, spoil] = GetParam();
  Row r = row(act);
  r.open();
  ASSERT_FALSE(HasFatalFailure());
  // The starting point for all later counts: without it an effect that was there beforehand could
  // pass for the action's own.
  ASSERT_EQ(r.effects(), 0);

  const bool refused = spoil == Spoil::Refused;
  const bool dropped = spoil == Spoil::Dropped;
  // -1 keeps the rule in force until clearFaults, so that neither another host nor an automatic
  // resend gets through. 1 spoils the first answer only, and whatever the app sends next is
  // answered as usual.
  standin::Fault f{.path = r.path, .method = "POST", .times = refused || dropped ? -1 : 1};
  if (dropped) f.drop = true;
  if (spoil == Spoil::Lost) f.lose = true;
  if (spoil == Spoil::CutShort) f.truncate = true;
  // The "serve" flag makes the service act before the gateway's page replaces its answer. The 503
  // below goes without it, so the request is turned away unserved.
  if (spoil == Spoil::Gateway502) f.status = 502, f.html = true, f.serve = true;
  if (spoil == Spoil::Gateway504) f.status = 504, f.html = true, f.serve = true;
  if (refused) f.status = 503;
  svc->addFault(f);

  const QString success = r.success;
  // Judges the text by the spoil. A refusal needs some text that is not the success; otherwise it
  // must be the success or the lost-answer text. For the track deletion "Трек удалён" passes after
  // a lost answer and fails after a refusal.
  auto told = [&] {
    const QString t = toast();
    if (refused) return !t.isEmpty() && (success.isEmpty() || t != success);
    return !t.isEmpty() && (t == core::lostAnswerText() || success.isEmpty() || t == success);
  };
  // A text is enough for any row; `quiet` is asked only where the row has one. A like that worked
  // shows no toast, and would otherwise keep the test waiting for the full 20 seconds.
  auto over = [&] { return !toast().isEmpty() || (r.quiet && r.quiet()); };
  r.go();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(until(over, 20000)) << "the user is told what came of it";
  const QString first = toast();  // a toast shows for a while only
  // Silence is accepted only from a row with a `quiet`, and not when refused: a user whose action
  // was turned down has to be told so.
  EXPECT_TRUE(told() || (first.isEmpty() && r.quiet && !refused)) << first.toStdString();
  for (const char* wrong : {"Нет связи", "Ошибка сервера", "Не получилось прочитать"})
    EXPECT_FALSE(first.contains(QString::fromUtf8(wrong))) << first.toStdString();

  if (refused) {
    EXPECT_EQ(r.effects(), 0) << "nothing was passed on";
    // The user tries again while the service is still out of reach.
    clearToast();
    r.go();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(until(over, 20000));
    EXPECT_TRUE(told()) << toast().toStdString();
    quiet();
    EXPECT_EQ(r.effects(), 0);
    // The rules go first, because the checks that follow may read from the service or tap the
    // screen, and those requests should be answered normally.
    svc->clearFaults();
    ASSERT_TRUE(r.unchanged);
    EXPECT_TRUE(r.unchanged()) << "the app shows what the service holds, and keeps what the user gave";
    return;
  }
  if (dropped) {
    EXPECT_EQ(first, core::lostAnswerText());
    EXPECT_EQ(r.effects(), 0) << "nothing reached the service";
    // Also opens the way for the second try below, which has to reach the service.
    svc->clearFaults();
    ASSERT_TRUE(r.unchanged);
    EXPECT_TRUE(r.unchanged()) << "the app shows what the service holds";
    // The user tries again, and this time it gets there.
    clearToast();
    r.go();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(until(over, 20000));
    // With the fault gone there is an answer to hear, so being told once more that it was lost
    // would mean the second try was not really settled.
    EXPECT_NE(toast(), core::lostAnswerText());
    quiet();
    EXPECT_EQ(r.effects(), 1) << "done exactly once";
    EXPECT_TRUE(r.shown()) << "the app shows what the service holds";
    return;
  }
  EXPECT_EQ(r.effects(), 1) << "the service acted, although its answer was spoilt";

  // Any other text means that the app found out the result by itself, and then the user has no
  // reason to try again.
  if (first == core::lostAnswerText()) {
    // The user tries again: the kept request id makes it the same action.
    clearToast();
    r.go();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(until(over, 20000));
    EXPECT_NE(toast(), core::lostAnswerText()) << "the second try hears the answer";
  }
  quiet();  // a second send would be on its way by now
  EXPECT_EQ(r.effects(), 1) << "done exactly once";
  EXPECT_TRUE(r.shown()) << "the app shows what the service holds";
  if (!r.picture.isEmpty())
    EXPECT_TRUE(h->png(QStringLiteral(KELVO_TEST_OUT "/stories/settled-%1-%2.png").arg(r.picture, nameOf(spoil))));
  // After the lost-answer text the picture was already sent a second time above. Here it was not,
  // so it is picked once more, and the number of different request ids must stay at 1.
  if (r.sameAgain && first != core::lostAnswerText()) {
    clearToast();
    r.go();
    ASSERT_TRUE(until(over, 20000));
    quiet();
    EXPECT_EQ(r.effects(), 1) << "the same picture again is the same upload";
  }
}

// Gives names such as StoryLike_Lost, by which a single case can be picked with a test filter.
std::string caseName(const ::testing::TestParamInfo<std::tuple<Act, Spoil>>& i) {
  return std::string(nameOf(std::get<0>(i.param))) + "_" + nameOf(std::get<1>(i.param));
}

INSTANTIATE_TEST_SUITE_P(Actions, ActionSettle,
                         ::testing::Combine(::testing::ValuesIn(kActs),
                                            ::testing::Values(Spoil::Lost, Spoil::CutShort, Spoil::Gateway502,
                                                              Spoil::Gateway504, Spoil::Refused)),
                         caseName);
// Apart from the suite above because only four actions are tried this way, which adds four cases.
// Their rows each have a `quiet` and an `unchanged`, and the dropped branch asserts the latter.
INSTANTIATE_TEST_SUITE_P(LostBefore, ActionSettle,
                         ::testing::Combine(::testing::ValuesIn(kLostBefore), ::testing::Values(Spoil::Dropped)),
                         caseName);

}  // namespace
