// The tip, comments and repost sheets against the stand-in service, each
// shown on its own as the post card presents it: a tip is paid once however
// fast the button is pressed and a refusal keeps the amount; comments follow
// what others write, an own comment can be deleted, a comment that failed
// keeps its text and its already uploaded photo, and switched-off comments
// show no composer; a post goes to the story, a channel or a chat, and a
// refusal leaves the sheet open. Leaves pictures for people to look at.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "channels/PostReaderSheets.h"
#include "channels/RevisionPoll.h"
#include "platform/Picker.h"
#include "standin/ScreenFixture.h"
#include "support/FakeMedia.h"

namespace channels {
namespace {

// Pictures go below this directory, whose path the build passes in as the macro KELVO_TEST_OUT.
// The file names appended to it bring their own leading slash.
const QString kOut = QStringLiteral(KELVO_TEST_OUT);

class ReaderSheets : public standin::testing::ScreenTest {
 protected:
  // Reads the text straight from the element behind a TextField node. Without an index it takes
  // the last field found. With no field on screen it returns a marker text, so a comparison fails
  // with a readable message instead of indexing an empty list. An index that is passed in must be
  // below the number of fields.
  QString field(int i = -1) {
    auto all = h->findAll([](const ui::Node& n) { return n.name() == "TextField"; });
    if (all.empty()) return QStringLiteral("<none>");
    return all[i < 0 ? all.size() - 1 : std::size_t(i)].node->elem->text();
  }
  ui::Found id(const char* key) { return h->findId(ui::Key(QString::fromLatin1(key))); }
  qint64 balance() { return svc->state().person(svc->state().mePub)->balance; }
  // Hands out a reference into the service's own state, so tests also use it to change a channel
  // behind the sheet's back. The id must name an existing channel, because the pointer is
  // dereferenced unchecked.
  standin::ChData& chan(const char* id) { return *svc->state().chan(QString::fromLatin1(id)); }
  // Needs a channel with at least one post.
  qint64 lastPost(const char* ch) { return chan(ch).posts.last().id; }
  // Builds the record a sheet is opened with from the channel's state at the time of the call. It
  // is a copy: when cmOff changes on the service later, the record of an open sheet keeps the old
  // value and the news has to come through polling.
  core::Rec doc(const char* ch) {
    auto& c = chan(ch);
    return core::Rec(QJsonObject{{"id", c.id}, {"name", c.name}, {"cm_off", c.cmOff}});
  }
  // Returns a reference, so a test can raise the thread's rev as well as read its comments.
  standin::ChThread& thread(const char* ch, qint64 pid) {
    return svc->state().talk.threads[standin::ChTalk::key(QString::fromLatin1(ch), pid)];
  }
  // Makes one matching POST fail with the given status and error text. Because it is used up after
  // one request, the next try is served normally, which the retry steps rely on.
  void fault(const QString& path, int status, const QString& error) {
    svc->addFault({.path = path, .method = "POST", .status = status, .error = error, .times = 1});
  }
  // Writes a real, decodable PNG, since the sheet prepares the picked file before offering it for
  // sending.
  QString photoFile() {
    const QString path = dir.filePath("kadr.png");
    QImage img(480, 360, QImage::Format_RGB32);
    img.fill(QColor(40, 110, 160));
    img.save(path);
    return path;
  }
  // Removed together with its files when the fixture is destroyed. Each test gets its own fixture,
  // so photos do not carry over.
  QTemporaryDir dir;
};

// ---- the tip ------------------------------------------------------------------

TEST(PaySheetRules, FieldKeepsNumberCharactersAndTheButtonNeedsAReadableAmount) {
  // The field drops what is not a digit and stops at four characters: " 1,5-" becomes "15" and
  // "12345" becomes "1234". The limit of 1000 does not hold the button back, as "1001" stays
  // enabled; the refused tip further down sends exactly that amount and gets the limit as a toast.
  // Zero in whatever length keeps the button off.
  struct Case {
    QString typed, kept;
    bool enabled;
  } cases[] = {
      {"abc", "", false},
      {" 1,5-", "15", true},
      {"12345", "1234", true},
      {"0", "0", false},
      {"0000", "0000", false},
      {"1000", "1000", true},
      {"1001", "1001", true},
      {QStringLiteral("٣"), QStringLiteral("٣"), false},  // a digit of another script cannot be read
      {QStringLiteral("2٣"), QStringLiteral("2٣"), false},
  };
  // The amount is read from what the filter really returned, not from the expected text, so the
  // two rules are checked chained together.
  for (const auto& k : cases) {
    const QString kept = PaySheet::filter(k.typed);
    EXPECT_EQ(kept, k.kept) << k.typed.toStdString();
    EXPECT_EQ(bool(PaySheet::amount(kept)), k.enabled) << k.typed.toStdString();
  }
}

TEST_F(ReaderSheets, ATipIsPaidOnceHoweverFastTheButtonIsPressed) {
  signInAndBoot();
  const qint64 pid = lastPost("chNews01");
  // Both ends of the payment are copied first. A double payment would then show as 50 instead of
  // 25 on either side, besides the extra request in the log.
  const qint64 before = balance(), chBefore = chan("chNews01").bal;
  int done = 0, closed = 0;
  show(PaySheet{"chNews01", pid, [&] { ++closed; }, [&] { ++done; }});
  EXPECT_TRUE(shows("Поддержать пост"));
  EXPECT_TRUE(shows("Сумма уйдёт на счёт канала. От 1 до 1000 ЦЮ за раз."));
  EXPECT_FALSE(h->find("Отправить").enabled);
  ASSERT_TRUE(h->tap("Сколько ЦЮ"));
  h->type("25");
  EXPECT_TRUE(h->find("Отправить").enabled);
  pictures();
  h->png(kOut + "/channel-tip-sheet.png");

  // The answer takes its time; the second press comes before it.
  svc->addFault({.path = "/act$", .delayMs = 300, .times = 2});
  // Cleared after the typing, so the count below covers the presses alone. The delay is set for
  // two requests, so a second one sent by mistake would be slowed as well and not slip past.
  svc->clearLog();
  // The button is looked up once and the same find is pressed three times: twice in a row before
  // the screen has settled, and once after. Only the first press must succeed; the results of the
  // others are ignored because a waiting button may refuse them.
  const auto btn = h->find("Отправить");
  ASSERT_TRUE(h->tap(btn));
  h->tap(btn);
  h->settle();
  h->tap(btn);
  ASSERT_TRUE(until([&] { return done == 1; }));
  EXPECT_EQ(vm->toast(), QStringLiteral("Спасибо, отправлено"));
  // A duplicate could still be under way when done reaches 1, so requests and balances are counted
  // only after things have calmed down.
  quiet();
  EXPECT_EQ(svc->logged("/api/mod/ch/chNews01/act").size(), 1u);
  EXPECT_EQ(balance(), before - 25);
  EXPECT_EQ(chan("chNews01").bal, chBefore + 25);
  EXPECT_EQ(done, 1);
  // Success is reported through the second callback alone. The sheet does not call the close
  // callback as well, so whoever presents it must take it down on done.
  EXPECT_EQ(closed, 0);
  // The wallet follows.
  EXPECT_TRUE(until([&] { return vm->me() && vm->me()->balance == before - 25; }));
}

TEST_F(ReaderSheets, ARefusedTipKeepsTheAmountAndMayBeSentAgain) {
  signInAndBoot();
  const qint64 pid = lastPost("chNews01");
  const qint64 before = balance();
  int done = 0;
  show(PaySheet{"chNews01", pid, [] {}, [&] { ++done; }});
  ASSERT_TRUE(h->tap("Сколько ЦЮ"));
  h->type("1001");
  ASSERT_TRUE(h->tap("Отправить"));
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("Чаевые — от 1 до 1000 ЦЮ"); }));
  EXPECT_EQ(field(), "1001");
  EXPECT_EQ(done, 0);
  EXPECT_EQ(balance(), before);

  // A failure on the way: the same, and the button works again afterwards.
  fault("/act$", 500, "Сервер занят");
  // The refusal left "1001" in the field, so three backspaces make it "1", an amount within the
  // limits.
  h->key(Qt::Key_Backspace);
  h->key(Qt::Key_Backspace);
  h->key(Qt::Key_Backspace);
  EXPECT_EQ(field(), "1");
  // This press uses up the single fault. The one after it is served, so the balance drops by 1 in
  // total although the button was pressed successfully three times in this test.
  ASSERT_TRUE(h->tap("Отправить"));
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("Сервер занят"); }));
  EXPECT_TRUE(until([&] { return h->find("Отправить").enabled; }));
  ASSERT_TRUE(h->tap("Отправить"));
  ASSERT_TRUE(until([&] { return done == 1; }));
  EXPECT_EQ(balance(), before - 1);
}

// ---- comments -------------------------------------------------------------------

TEST_F(ReaderSheets, CommentsFollowWhatOthersWriteAndTheTitleCountsThem) {
  signInAndBoot();
  const qint64 pid = lastPost("chNews01");
  show(CommentsSheet{doc("chNews01"), pid, false, [] {}});
  ASSERT_TRUE(until([&] { return shows("Комментарии · 7"); }));
  ASSERT_TRUE(until([&] { return shows("Подробности тут: https://kelvo.example/news — и да, подарки можно дарить друзьям"); }));
  EXPECT_TRUE(h->find("Анна Кузнецова"));          // others are named
  EXPECT_FALSE(h->find("Дмитрий Волков"));         // the own comment is not
  EXPECT_TRUE(h->find("Говорят, около 500 ЦЮ"));
  pictures();
  h->png(kOut + "/channel-comments.png");

  // An unchanged list is asked for with its mark and answered "same".
  svc->clearLog();
  // Waits for a poll made after the log was cleared; earlier requests, such as the first load,
  // would not have to carry the current mark.
  ASSERT_TRUE(until([&] { return !svc->logged(QStringLiteral("/cm/%1$").arg(pid)).empty(); }));
  quiet();
  const auto polls = svc->logged(QStringLiteral("/cm/%1$").arg(pid));
  ASSERT_FALSE(polls.empty());
  // The mark is the thread's rev as the service holds it now. This works only while nobody has
  // written since that poll, which is why the new comment is added afterwards.
  EXPECT_TRUE(polls.back().path.endsWith(QStringLiteral("?rev=") + QString::number(thread("chNews01", pid).rev)));

  // Written directly into the service, past the sheet, so the text can reach the screen through
  // polling alone. The title goes from 7 to 8.
  ASSERT_TRUE(svc->commentAs("misha_orlov", "chNews01", pid, "Только что получил свой!").ok());
  ASSERT_TRUE(until([&] { return shows("Только что получил свой!"); }));
  EXPECT_TRUE(shows("Комментарии · 8"));
}

TEST_F(ReaderSheets, TheOwnCommentIsDeletedAfterConfirmationAndOthersOnlyWhereAllowed) {
  signInAndBoot();
  const qint64 pid = lastPost("chNews01");
  show(CommentsSheet{doc("chNews01"), pid, false, [] {}});
  ASSERT_TRUE(until([&] { return shows("Говорят, около 500 ЦЮ"); }));

  // Another's comment in a channel the user does not run: copy only.
  ASSERT_TRUE(h->scrollTo("А сколько стоит самый редкий?", QPointF(200, 400), 150));
  h->scroll(QPointF(200, 400), 150);  // out from under the header
  h->settle();
  ASSERT_TRUE(h->rightClick(h->find("А сколько стоит самый редкий?")));
  h->settle();
  // The menu is open at this point, so a missing entry means deletion is not offered. Tapping the
  // copy entry next also closes the menu before the following right click.
  EXPECT_FALSE(h->find("Удалить"));
  ASSERT_TRUE(h->tap("Копировать"));
  EXPECT_EQ(vm->toast(), QStringLiteral("Скопировано"));
  h->settle();

  ASSERT_TRUE(h->rightClick(h->find("Говорят, около 500 ЦЮ")));
  h->settle();
  ASSERT_TRUE(h->tap("Удалить"));
  h->settle();
  ASSERT_TRUE(shows("Удалить комментарий?"));
  pictures();
  h->png(kOut + "/channel-comments-delete.png");
  ASSERT_TRUE(h->tap("Отмена"));
  h->settle();
  EXPECT_FALSE(h->find("Удалить комментарий?"));
  // Checked on the service too: cancelling must not have sent the deletion, and a list on screen
  // alone could not show that.
  EXPECT_EQ(thread("chNews01", pid).items.size(), 7);

  ASSERT_TRUE(h->rightClick(h->find("Говорят, около 500 ЦЮ")));
  h->settle();
  ASSERT_TRUE(h->tap("Удалить"));
  h->settle();
  // The same word labels the menu entry and the confirming button, and other matches may be on
  // screen. The last match is taken as the one in the dialog on top.
  const auto ok = h->findAll("Удалить");
  ASSERT_FALSE(ok.empty());
  ASSERT_TRUE(h->tap(ok.back()));
  ASSERT_TRUE(until([&] { return !h->find("Говорят, около 500 ЦЮ") && shows("Комментарии · 6"); }));
  EXPECT_EQ(thread("chNews01", pid).items.size(), 6);

  // In the own channel every comment may go.
  const qint64 own = lastPost("chCoffee10");
  show(CommentsSheet{doc("chCoffee10"), own, false, [] {}});
  ASSERT_TRUE(until([&] { return shows("Спам-ссылка, не открывайте"); }));
  ASSERT_TRUE(h->rightClick(h->find("Спам-ссылка, не открывайте")));
  h->settle();
  ASSERT_TRUE(h->tap("Удалить"));
  h->settle();
  ASSERT_TRUE(h->tap(h->findAll("Удалить").back()));
  ASSERT_TRUE(until([&] { return !h->find("Спам-ссылка, не открывайте"); }));
  EXPECT_TRUE(h->find("Какую обжарку посоветуешь для эспрессо?"));
}

TEST_F(ReaderSheets, TextIsSentTrimmedAndABlankTextSendsNothing) {
  signInAndBoot();
  const qint64 pid = lastPost("chNews01");
  show(CommentsSheet{doc("chNews01"), pid, false, [] {}});
  ASSERT_TRUE(until([&] { return shows("Комментарии · 7"); }));
  ASSERT_TRUE(h->tap("Комментарий"));
  // Three spaces and Shift+Return put nothing but blanks into the field, and the send button must
  // stay disabled for them.
  h->type("   ");
  h->key(Qt::Key_Return, Qt::ShiftModifier);
  h->settle();
  EXPECT_FALSE(id("send").enabled);
  svc->clearLog();
  // The result of the tap is ignored because the button is disabled. Polling reads the same path
  // with GET, so the log is searched for a POST instead of being expected to be empty.
  h->tap(id("send"));
  quiet();
  for (const auto& l : svc->logged(QStringLiteral("/cm/%1$").arg(pid))) EXPECT_NE(l.method, "POST");

  // Typed behind the blanks that are still in the field, so the stored text shows trimming at both
  // ends.
  h->type("Мне тоже понравилось  ");
  ASSERT_TRUE(h->tap(id("send")));
  ASSERT_TRUE(until([&] { return shows("Комментарии · 8"); }));
  EXPECT_EQ(thread("chNews01", pid).items.last().text, QStringLiteral("Мне тоже понравилось"));
  EXPECT_EQ(field(), "");
}

TEST_F(ReaderSheets, StickersFromTheBuiltInSetAndFromPacks) {
  signInAndBoot();
  const qint64 pid = lastPost("chNews01");
  show(CommentsSheet{doc("chNews01"), pid, false, [] {}});
  ASSERT_TRUE(until([&] { return shows("Комментарии · 7"); }));
  ASSERT_TRUE(h->tap(id("smile")));
  // Keys starting with "p:" name a pack and a sticker in it, those starting with "b:" a sticker of
  // the built-in set. Waiting for a pack sticker makes sure the packs are there before the picture
  // is taken.
  ASSERT_TRUE(until([&] { return bool(h->findId(ui::Key(QStringLiteral("p:kotiki/kot-1")))); }));
  pictures();
  h->png(kOut + "/channel-comments-stickers.png");
  const auto& defs = shell::Assets::shipped().stickers;
  ASSERT_FALSE(defs.isEmpty());
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("b:") + defs[0].id))));
  h->settle();
  EXPECT_FALSE(h->findId(ui::Key(QStringLiteral("p:kotiki/kot-1"))));  // the panel closed
  ASSERT_TRUE(until([&] { return shows("Комментарии · 8"); }));
  // A built-in sticker is stored as a bare id in st, while a pack sticker, checked at the end of
  // this test, is stored in stk as an object with pack and id.
  EXPECT_EQ(thread("chNews01", pid).items.last().st, defs[0].id);

  ASSERT_TRUE(h->tap(id("smile")));
  ASSERT_TRUE(until([&] { return bool(h->findId(ui::Key(QStringLiteral("p:kotiki/kot-1")))); }));
  // The packs come after the built-in set, further down the panel.
  h->scroll(h->findId(ui::Key(QStringLiteral("b:") + defs[0].id)), -600);
  h->settle();
  h->png(kOut + "/channel-comments-stickers-packs.png");
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("p:kosmos/kosmos-2")))));
  ASSERT_TRUE(until([&] { return shows("Комментарии · 9"); }));
  const auto stk = thread("chNews01", pid).items.last().stk;
  EXPECT_EQ(stk, (QJsonObject{{"p", "kosmos"}, {"id", "kosmos-2"}}));
}

TEST_F(ReaderSheets, AFailedCommentKeepsItsTextAndItsUploadedPhoto) {
  signInAndBoot();
  auto picker = std::make_shared<platform::FakePicker>();
  // One answer holding one file: the fake is prepared for a single press of the clip, and the test
  // then checks that it was asked exactly once, for images and not for videos.
  picker->answers = {{photoFile()}};
  registry.services.picker = picker;
  const qint64 pid = lastPost("chNews01");
  show(CommentsSheet{doc("chNews01"), pid, false, [] {}});
  ASSERT_TRUE(until([&] { return shows("Комментарии · 7"); }));
  ASSERT_TRUE(h->tap(id("clip")));
  h->settle();
  ASSERT_EQ(picker->asked.size(), 1);
  EXPECT_TRUE(picker->asked[0].images);
  EXPECT_FALSE(picker->asked[0].videos);
  // Prepared off the main thread.
  ASSERT_TRUE(until([&] { return shows("Фото · убрать"); }));
  EXPECT_TRUE(id("send").enabled);  // a photo alone may go
  ASSERT_TRUE(h->tap("Комментарий"));
  h->type("Мой кадр");

  // The upload itself fails: nothing is posted, both stay.
  fault("/cmimg$", 500, "Хранилище недоступно");
  // Not cleared again in this test, so the upload count near the end covers all three attempts to
  // send.
  svc->clearLog();
  ASSERT_TRUE(h->tap(id("send")));
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("Хранилище недоступно"); }));
  EXPECT_EQ(field(), "Мой кадр");
  EXPECT_TRUE(shows("Фото · убрать"));

  // The photo goes up, the comment is refused: both come back.
  fault(QStringLiteral("/cm/%1$").arg(pid), 500, "Сервер занят");
  // The button is off while an attempt is running. Without this wait the tap could land before the
  // failed attempt has ended.
  ASSERT_TRUE(until([&] { return id("send").enabled; }));
  ASSERT_TRUE(h->tap(id("send")));
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("Сервер занят"); }));
  // The toast alone does not prove that the draft is back, so text and photo are waited for
  // together.
  ASSERT_TRUE(until([&] { return field() == "Мой кадр" && shows("Фото · убрать"); }));
  EXPECT_EQ(thread("chNews01", pid).items.size(), 7);
  pictures();
  h->png(kOut + "/channel-comments-failed.png");

  // The next try posts the photo already uploaded: one upload went through.
  ASSERT_TRUE(until([&] { return id("send").enabled; }));
  ASSERT_TRUE(h->tap(id("send")));
  ASSERT_TRUE(until([&] { return shows("Комментарии · 8"); }));
  int uploads = 0;
  // Counts uploads answered with 200. The first attempt got 500, the second got 200 and the third
  // must not upload at all, so the sum is 1; a repeated upload would make it 2.
  for (const auto& l : svc->logged("/cmimg$")) uploads += l.status == 200;
  EXPECT_EQ(uploads, 1);
  const auto& last = thread("chNews01", pid).items.last();
  EXPECT_EQ(last.text, QStringLiteral("Мой кадр"));
  EXPECT_FALSE(last.img.isEmpty());
  EXPECT_FALSE(h->find("Фото · убрать"));
  EXPECT_EQ(field(), "");
  // The photo shows in its bubble and opens full screen.
  pictures();
  h->png(kOut + "/channel-comments-photo.png");
  // Node names are matched by a part of the name. The last picture found is taken as that of the
  // newest comment, which stands at the end of the list.
  const auto photos = h->findAll([](const ui::Node& n) { return n.name().contains("RemoteImage"); });
  ASSERT_FALSE(photos.empty());
  ASSERT_TRUE(h->tap(photos.back()));
  h->settle();
  EXPECT_TRUE(h->findAll([](const ui::Node& n) { return n.name().contains("ImageViewer"); }).size() == 1);
  ASSERT_TRUE(h->dismiss());
  h->settle();
  EXPECT_TRUE(h->findAll([](const ui::Node& n) { return n.name().contains("ImageViewer"); }).empty());
  EXPECT_TRUE(shows("Мой кадр"));
}

TEST_F(ReaderSheets, SwitchedOffCommentsShowNoComposerButKeepTheList) {
  signInAndBoot();
  const qint64 pid = lastPost("chMusic05");
  show(CommentsSheet{doc("chMusic05"), pid, false, [] {}});
  ASSERT_TRUE(until([&] { return shows("Отличный трек!"); }));
  EXPECT_TRUE(shows("Комментарии к постам этого канала отключены"));
  EXPECT_FALSE(h->find("Комментарий"));
  EXPECT_FALSE(id("send"));
  pictures();
  h->png(kOut + "/channel-comments-off.png");

  // A post without comments in that channel.
  const qint64 quiet = chan("chMusic05").posts.first().id;
  show(CommentsSheet{doc("chMusic05"), quiet, false, [] {}});
  ASSERT_TRUE(until([&] { return shows("Пока никто не писал"); }));
  // With neither comments nor a composer, the sheet shows a short notice and its title without a
  // number, not "· 0".
  EXPECT_TRUE(shows("Комментарии отключены"));
  EXPECT_TRUE(shows("Комментарии"));

  // Switched off while open: the next poll takes the composer away.
  const qint64 open = lastPost("chNews01");
  // The third argument is true only here: the title then ends in the word for advertising instead
  // of the count, and a control for it appears next to the composer.
  show(CommentsSheet{doc("chNews01"), open, true, [] {}});
  ASSERT_TRUE(until([&] { return shows("Комментарии · реклама") && bool(h->find("Реклама")); }));
  ASSERT_TRUE(h->find("Комментарий"));
  chan("chNews01").cmOff = true;
  // An unchanged rev is answered with "same", so flipping cmOff alone would never reach the open
  // sheet. Raising rev makes the next poll bring the thread together with the new setting.
  ++thread("chNews01", open).rev;
  ASSERT_TRUE(until([&] { return shows("Комментарии к постам этого канала отключены"); }));
  EXPECT_FALSE(h->find("Комментарий"));
}

TEST_F(ReaderSheets, CommentInputSweep) {
  signInAndBoot();
  standin::ChData& c = chan("chCoffee10");
  const qint64 post = c.posts.first().id;
  // From a single letter to 1000 letters without a space, which can only fit if the text is broken
  // inside a word; emoji are included too. They are stored before the sheet opens, and the title
  // counts exactly these five, so the post must start without comments.
  const QString cases[] = {
      "а",
      "Кофе",
      QString(60, u'ж'),
      QStringLiteral("☕️🔥😍"),
      QString(1000, u'ы'),
  };
  for (const auto& t : cases) ASSERT_TRUE(svc->commentAs("anya_kuz", "chCoffee10", post, t).ok());
  show(CommentsSheet{doc("chCoffee10"), post, false, [] {}});
  ASSERT_TRUE(until([&] { return shows("Комментарии · 5"); }));
  pictures();
  h->png(kOut + "/channel-comments-sweep.png");
  // Every bubble stays within the screen.
  const auto texts = h->findAll([](const ui::Node& n) { return n.name() == "Text"; });
  ASSERT_FALSE(texts.empty());
  // 390 is the right edge of the screen. A failure prints just the first 20 characters, which
  // keeps the 1000-letter text out of the output.
  for (const auto& f : texts) EXPECT_LE(f.frame.right(), 390) << f.text.left(20).toStdString();
  ASSERT_TRUE(h->scrollTo("Кофе", QPointF(200, 400), 300));
  pictures();
  h->png(kOut + "/channel-comments-sweep-top.png");
}

TEST_F(ReaderSheets, FailuresKeepTheListAndWhatWasTypedAndAnEndedSessionStopsPolling) {
  signInAndBoot();
  const qint64 pid = lastPost("chNews01");
  // Left without a closing "$" so that it also matches polls, whose path goes on with "?rev=".
  // Faults on it are told apart by method: GET hits the polling, POST the sending.
  const QString path = QStringLiteral("/cm/%1$").arg(pid);
  show(CommentsSheet{doc("chNews01"), pid, false, [] {}});
  ASSERT_TRUE(until([&] { return shows("Комментарии · 7"); }));

  // Polls that fail leave the list; polling goes on and catches up.
  svc->addFault({.path = path, .method = "GET", .status = 500, .times = 8});
  // Up to eight polls fail, and the toast may appear before they are used up. The comment stored
  // next therefore shows up only once the remaining failures have passed.
  ASSERT_TRUE(until([&] { return vm->toast().has_value(); }));
  EXPECT_TRUE(shows("Комментарии · 7"));
  ASSERT_TRUE(svc->commentAs("katya_belova", "chNews01", pid, "Я снова тут").ok());
  ASSERT_TRUE(until([&] { return shows("Я снова тут") && shows("Комментарии · 8"); }));

  // Stored, and the answer lost on its way back: the reloaded list shows
  // the comment once, and its text does not come back as if unsent.
  auto stored = [&](const QString& text) {
    // Counts exact matches on the service: 0 means the comment never arrived, 1 that it was stored
    // once, 2 that it was sent again after a lost answer.
    int n = 0;
    for (const auto& c : thread("chNews01", pid).items) n += c.text == text;
    return n;
  };
  svc->addFault({.path = path, .method = "POST", .lose = true});
  ASSERT_TRUE(h->tap("Комментарий"));
  h->type("Дошёл без ответа");
  ASSERT_TRUE(h->tap(id("send")));
  // The comment has to be in the list and the send button off, which means that no draft came back
  // to the field.
  ASSERT_TRUE(until([&] { return shows("Дошёл без ответа") && !id("send").enabled; }));
  pictures();
  EXPECT_EQ(field(), "") << "a comment that is there is not handed back";
  EXPECT_NE(vm->toast(), core::lostAnswerText());
  EXPECT_EQ(stored("Дошёл без ответа"), 1);
  // The fault was set without a number of times, so it is removed here before the next case
  // installs its own for the same path.
  svc->clearFaults();

  // Cut off before it was served: the list does not have it, so the text
  // comes back to the field and the user hears it may have gone through.
  svc->addFault({.path = path, .method = "POST", .drop = true});
  ASSERT_TRUE(h->tap("Комментарий"));
  h->type("Ответ потерялся");
  ASSERT_TRUE(h->tap(id("send")));
  ASSERT_TRUE(until([&] { return field() == "Ответ потерялся" && id("send").enabled; }));
  EXPECT_EQ(vm->toast(), core::lostAnswerText());
  EXPECT_EQ(stored("Ответ потерялся"), 0);
  svc->clearFaults();

  // Leaving while a comment is on its way: it arrives, nothing is touched.
  svc->addFault({.path = path, .method = "POST", .delayMs = 400, .times = 1});
  // Takes off the last letter, so the comment sent now can be told from the attempt that failed
  // before.
  h->key(Qt::Key_Backspace);
  ASSERT_TRUE(h->tap(id("send")));
  // Replaces the sheet while the answer is held back for 400 ms. From here the arrival can be seen
  // only in the service's state, not on the screen.
  show(ui::Text("Канал"));
  ASSERT_TRUE(spin([&] { return thread("chNews01", pid).items.last().text == u"Ответ потерялс"; }));
  quiet();

  // An ended session stops the sheet's polling with the session.
  show(CommentsSheet{doc("chNews01"), pid, false, [] {}});
  ASSERT_TRUE(until([&] { return shows("Ответ потерялс"); }));
  svc->revokeSessions();
  ASSERT_TRUE(until([&] { return !vm->authed(); }));
  svc->clearLog();
  // Three polling intervals are long enough for a poll that was still running to show in the log.
  // The log was cleared only after the sign-out was noticed, so earlier requests do not count.
  pass(3 * channels::kRevisionPollMs);
  EXPECT_TRUE(svc->logged(path).empty());
}

// ---- reposts ---------------------------------------------------------------------

TEST(RepostRules, PeopleAreOfferedOnceWithoutBotsAndMatchByNameOrHandle) {
  auto peer = [](const char* pub, const char* name, const char* handle, bool bot = false) {
    core::DmThread t;
    t.peer.pub = pub;
    t.peer.name = name;
    t.peer.handle = handle;
    t.peer.bot = bot;
    return t;
  };
  auto person = [](const char* pub, const char* name, const char* handle, bool bot = false) {
    core::Person p;
    p.pub = pub;
    p.name = name;
    p.handle = handle;
    p.bot = bot;
    return p;
  };
  // Key "a" is both a chat partner and a contact, under different names and handles, to show which
  // entry wins. The bot and the partner with an empty key must never be offered.
  const QList<core::DmThread> threads{peer("a", "Анна", "anna_k"), peer("b", "Погода", "pogoda_bot", true),
                                      peer("", "Никто", "")};
  const QList<core::Person> people{person("a", "Анна К.", "anya_k"), person("c", "Иван @annushka", "ivan"),
                                   person("d", "Борис", "bannister")};
  // An empty search gives "a" once, under the chat's name. "ANN" ignores case and surrounding
  // blanks and matches inside words: anna_k, the name with @annushka, and bannister. "@annu"
  // leaves only @annushka. Since "анна к" still finds the contact entry of "a", duplicates are
  // dropped after matching, not before.
  struct Case {
    QString typed;
    QStringList names;
  } cases[] = {
      {"", {"Анна", "Иван @annushka", "Борис"}},
      {"  АНН\t", {"Анна"}},
      {" ANN ", {"Анна", "Иван @annushka", "Борис"}},  // handles and a name with "ann" in it
      {"@ann", {"Анна", "Иван @annushka", "Борис"}},
      {"@annu", {"Иван @annushka"}},
      {"анна к", {"Анна К."}},  // the chat partner's entry did not match, the contact's did
      {"pogoda", {}},
  };
  for (const auto& k : cases) {
    QStringList got;
    for (const auto& e : RepostSheet::peers(threads, people, RepostSheet::query(k.typed))) got << e.name;
    EXPECT_EQ(got, k.names) << k.typed.toStdString();
  }
  // Of three channels one remains: "src" is the post's own channel and "y" may not be posted to.
  // "ANN" then finds "Annals" regardless of case, while "@ann" does not, as this channel has no
  // handle and its name has no such sign.
  const core::Rec list(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "x"}, {"name", "Annals"}, {"can", true}},
                                                        QJsonObject{{"id", "src"}, {"name", "Свой"}, {"can", true}},
                                                        QJsonObject{{"id", "y"}, {"name", "Чужой"}, {"can", false}}}}});
  const auto mine = RepostSheet::targets(list, "src");
  ASSERT_EQ(mine.size(), 1);
  EXPECT_EQ(RepostSheet::matching(mine, RepostSheet::query(" ANN ")).size(), 1);
  EXPECT_EQ(RepostSheet::matching(mine, RepostSheet::query("@ann")).size(), 0);
}

TEST_F(ReaderSheets, APostGoesToTheStoryAChannelOrAChat) {
  signInAndBoot();
  // The sheet offers chat partners and contacts from the view model, so both lists must be loaded
  // before it is shown.
  ASSERT_TRUE(spin([&] { return !vm->threads().isEmpty() && !vm->people().isEmpty(); }));
  const qint64 pid = lastPost("chNews01");
  const core::Rec post(QJsonObject{{"id", pid}});
  // Shared by the three sheets of this test and never reset, so it reads 1 after the story, 2
  // after the channel and 3 after the chat.
  int closed = 0;
  show(RepostSheet{doc("chNews01"), post, [&] { ++closed; }});
  ASSERT_TRUE(shows("В мою историю"));
  ASSERT_TRUE(until([&] { return shows("Кофейные заметки"); }));
  EXPECT_TRUE(h->find("в мой канал @coffee_notes"));
  EXPECT_FALSE(h->find("Новости Kelvo"));  // the post's own channel
  EXPECT_TRUE(h->find("Анна Кузнецова"));
  EXPECT_FALSE(h->find("Погодный бот"));
  pictures();
  h->png(kOut + "/channel-repost-sheet.png");

  // Searches that match nothing leave the story row alone.
  ASSERT_TRUE(h->tap("Поиск"));
  for (const QString& q : {QStringLiteral("🙂🙂"), QString(80, u'щ')}) {
    h->type(q);
    h->settle();
    EXPECT_TRUE(shows("В мою историю"));
    EXPECT_FALSE(h->find("Кофейные заметки"));
    EXPECT_FALSE(h->find("Анна Кузнецова"));
    EXPECT_LE(h->find("В мою историю").frame.right(), 390);
    pictures();
    h->png(kOut + "/channel-repost-nothing-found.png");
    // size() counts UTF-16 units, which is 4 for the two emoji. The loop may thus press more often
    // than there are visible characters, but the field is empty afterwards either way.
    for (int i = 0; i < q.size(); ++i) h->key(Qt::Key_Backspace);
  }
  h->type("к");
  h->settle();
  EXPECT_TRUE(h->find("Кофейные заметки"));
  EXPECT_TRUE(h->find("Анна Кузнецова"));  // "к" in her name
  h->key(Qt::Key_Backspace);
  h->settle();

  // To the story.
  ASSERT_TRUE(h->tap("В мою историю"));
  ASSERT_TRUE(until([&] { return closed == 1; }));
  EXPECT_EQ(vm->toast(), QStringLiteral("Репост отправлен"));
  ASSERT_EQ(svc->state().talk.stories.size(), 1);
  EXPECT_EQ(svc->state().talk.stories[0].pid, pid);

  // To a channel: the copy names where it came from.
  show(RepostSheet{doc("chNews01"), post, [&] { ++closed; }});
  ASSERT_TRUE(until([&] { return shows("Кофейные заметки"); }));
  // Copied before the tap, because chan() reads the live list, which has grown by the time it is
  // compared.
  const auto n = chan("chCoffee10").posts.size();
  ASSERT_TRUE(h->tap("Кофейные заметки"));
  ASSERT_TRUE(until([&] { return closed == 2; }));
  ASSERT_EQ(chan("chCoffee10").posts.size(), n + 1);
  EXPECT_EQ(chan("chCoffee10").posts.last().fwd.value("cid").toString(), "chNews01");
  EXPECT_EQ(chan("chCoffee10").posts.last().text, chan("chNews01").posts.last().text);

  // To a chat, found by a search of the handle.
  show(RepostSheet{doc("chNews01"), post, [&] { ++closed; }});
  ASSERT_TRUE(h->tap("Поиск"));
  h->type("@misha");
  h->settle();
  EXPECT_FALSE(h->find("В мою историю").node == nullptr);  // the story row stays
  EXPECT_FALSE(h->find("Анна Кузнецова"));
  ASSERT_TRUE(h->tap("Михаил Орлов"));
  ASSERT_TRUE(until([&] { return closed == 3; }));
  const standin::Conv* dm = svc->state().dm(svc->state().mePub, misha, false);
  ASSERT_TRUE(dm);
  EXPECT_TRUE(dm->msgs.back().text.contains(QStringLiteral("Новогодние подарки уже в магазине 🎄")));
}

TEST_F(ReaderSheets, ARefusedRepostLeavesTheSheetOpenAndASecondTapWaitsForTheFirst) {
  signInAndBoot();
  const qint64 pid = lastPost("chNews01");
  int closed = 0;
  show(RepostSheet{doc("chNews01"), core::Rec(QJsonObject{{"id", pid}}), [&] { ++closed; }});
  // The user stopped being an administrator of that channel meanwhile.
  ASSERT_TRUE(until([&] { return bool(h->findId(ui::Key(QStringLiteral("ch:chSpbPh02")))); }));
  // Done only after the row is on screen: the sheet goes on offering a channel the service will
  // now refuse. Cleared earlier, the row might not be there to tap.
  chan("chSpbPh02").admins.clear();
  svc->addFault({.path = "/repost$", .delayMs = 300, .times = 1});
  svc->clearLog();
  // Looked up once, so the second tap goes to the same place while the first request is held back
  // for 300 ms. Its result is ignored, since a waiting row may refuse it.
  const auto row = h->findId(ui::Key(QStringLiteral("ch:chSpbPh02")));
  ASSERT_TRUE(h->tap(row));
  h->tap(row);
  h->settle();
  EXPECT_FALSE(h->find("В мою историю").enabled);  // every row waits
  h->tap("В мою историю");
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("Публиковать в этом канале нельзя"); }));
  // Covers the second tap on the channel and the tap on the story row: both came while the first
  // repost was pending and must not have sent anything.
  EXPECT_EQ(svc->logged("/repost$").size(), 1u);
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(until([&] { return h->find("В мою историю").enabled; }));
  // The same sheet is used again without being reopened, and this time the repost goes through and
  // closes it.
  ASSERT_TRUE(h->tap("В мою историю"));
  ASSERT_TRUE(until([&] { return closed == 1; }));
}

}  // namespace
}  // namespace channels
