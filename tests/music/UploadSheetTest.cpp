// The upload sheet and the album sheet against the stand-in's demo world:
// a file read into the form and published with its cover, refusals, a lost
// answer settled by the own tracks, the bulk upload with a failing file and
// with the day's limit, and albums built and changed from own tracks (an
// edit whose answer was lost settled by the album read again).
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "async/Bus.h"
#include "core/Intent.h"
#include "music/MAlbumSheet.h"
#include "music/MLib.h"
#include "music/MUploadSheet.h"
#include "music/ViewsFixture.h"
#include "standin/Service.h"
#include "support/FakeMedia.h"
#include "support/Loop.h"
#include "support/StandinRoute.h"
#include "support/BytesRead.h"

namespace {

using testsupport::waitFor;

// The folder is a string literal from the build, joined to the slash by the compiler.
QString fixture(const QString& name) { return QStringLiteral(KELVO_MUSIC_FIXTURES "/") + name; }

using testsupport::bytesRead;

// Mounts the sheets over a signed-in service whose state the tests read directly, to see what
// really landed. A test steers it in two ways: `script` spoils or replaces single answers, and
// `picker` holds the files the next file dialog will return.
class UploadTest : public musictest::ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    // Set before a sheet is mounted, so that the module is known by the time the first file is
    // read.
    qputenv("KELVO_AUDIOFILE", KELVO_AUDIOFILE_MODULE);
    svc = std::make_unique<standin::Service>(standin::Options{.lively = false});
    token = testsupport::standinSignIn(*svc);
    ASSERT_FALSE(token.isEmpty());
    net.setToken(token);
    // The script is asked first. When it returns nothing the request goes on to the service, so a
    // test has to write only the answers it wants to change.
    fake->onRequest([this](const core::HttpRequest& q) {
      if (script)
        if (auto r = script(q)) return *r;
      return testsupport::standinRoute(*svc, q);
    });
    picker = std::make_shared<platform::FakePicker>();
    // The test keeps its own pointer to the same picker, to queue answers after the sheet is
    // mounted.
    registry.services.picker = picker;
    auto load = st.load(*vm);
    // The sheet takes the artist's stage name from the store, so the store has to be loaded before
    // mounting.
    ASSERT_TRUE(waitFor([this] { return st.loaded(); }));
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    if (h) h->advance(3000);  // the toast's timer lives on the harness's clock
    vm.reset();  // before the harness: what it still runs waits on that clock
    h.reset();
    ViewsTest::TearDown();
  }
  // The sheet holds a plain pointer to the fixture's store. Closing is only counted, and the sheet
  // stays mounted afterwards; tests wait for the count to become 1.
  void mountUpload(music::AudioLimits limits = {}, double scale = 2) {
    music::MUploadSheet s;
    s.st = &st;
    s.onClose = [this] { ++closed; };
    s.limits = limits;
    mountAt(s, scale);
  }
  // The harness runs on its own clock and does not move by itself, so it is settled before each
  // look. Without that the interface would stay as it was while waitFor polls.
  bool until(const std::function<bool()>& pred) {
    return waitFor([&] {
      h->settle();
      return pred();
    });
  }
  QString toast() { return vm->toast().value_or(QString()); }
  // Fields are found by the kind of node and told apart by position: in the upload form 0 is the
  // title and 1 the artist.
  std::vector<ui::Found> inputs() { return h->findAll([](const ui::Node& n) { return n.name() == "TextField"; }); }
  // An index past the end gives an empty string, so a sheet without fields fails the comparison
  // instead of crashing.
  QString field(std::size_t i) {
    const auto all = inputs();
    return i < all.size() ? all[i].text : QString();
  }
  // Does not clear the field first; a test that replaces a text selects it with Ctrl+A before
  // typing.
  void typeInto(std::size_t i, const QString& text) {
    auto all = inputs();
    ASSERT_LT(i, all.size());
    ASSERT_TRUE(h->tap(all[i]));
    h->type(text);
    h->settle();
  }
  // Picks one file through the file button and waits until it is read.
  void pickFile(const QString& path) {
    // Queued before the tap, as the picker answers from this list. The button's label depends on
    // whether the form already has a file, so both are tried.
    picker->answers.push_back({path});
    const QString button = h->find("Другой файл") ? "Другой файл" : "Выбрать файл или несколько";
    ASSERT_TRUE(h->tap(button));
    // The wait also ends when the file is refused. Callers look at the form or the toast to tell
    // which it was.
    ASSERT_TRUE(until([this] { return !h->find("Читаю файл…"); }));
  }
  QString picture(int w, int hgt) {
    QImage img(w, hgt, QImage::Format_RGB32);
    img.fill(QColor(200, 80, 40));
    // Named by width alone, so a second picture of the same width in one test would overwrite the
    // first.
    const QString p = dir.filePath(QStringLiteral("cover-%1.png").arg(w));
    img.save(p);
    return p;
  }
  // The pointers lead into the service's own list, which an upload changes, so tests call this
  // again after one and do not keep an old result.
  std::vector<const standin::MusicTrack*> own() {
    std::vector<const standin::MusicTrack*> out;
    for (const auto& t : svc->state().music.tracks)
      if (t.owner == svc->state().mePub) out.push_back(&t);
    return out;
  }
  int uploads() {
    int n = 0;
    // Adds 1 for each match. The path is compared without its query, which differs from upload to
    // upload.
    for (const auto& r : fake->requests()) n += r.url.path() == "/api/mod/music/up";
    return n;
  }
  // Null when nothing was uploaded. The pointer leads into the recorded requests, so what must
  // outlast the next request is copied out.
  const core::HttpRequest* lastUpload() {
    const core::HttpRequest* out = nullptr;
    for (const auto& r : fake->requests())
      if (r.url.path() == "/api/mod/music/up") out = &r;
    return out;
  }

  std::unique_ptr<standin::Service> svc;
  QString token;
  // Returning nullopt passes the request on to the service; a value is taken as the whole answer
  // and the service sees nothing, unless the script calls it itself.
  std::function<std::optional<core::HttpResponse>(const core::HttpRequest&)> script;
  std::shared_ptr<platform::FakePicker> picker;
  QTemporaryDir dir;
  int closed = 0;
};

TEST_F(UploadTest, AFileFillsTheFormAndIsPublishedWithItsSquaredCover) {
  mountUpload();
  // Kept to show below that neither the empty form nor the file's tags put another artist in the
  // field.
  const QString stage = st.stageName();
  ASSERT_FALSE(stage.isEmpty());
  EXPECT_TRUE(h->find("MP3 или M4A до 25 МБ и 10 минут. Трек сразу появится у всех. Загружай только то, что имеешь право "
                      "публиковать. Сегодня осталось загрузок: 20 из 20."));
  EXPECT_EQ(field(1), stage);  // the artist account's name stands there first
  EXPECT_FALSE(h->find("Опубликовать").enabled);
  h->png(png("upload-empty@2x"));

  pickFile(fixture("tagged.mp3"));
  EXPECT_TRUE(h->find("tagged.mp3 · 0:01"));
  EXPECT_EQ(field(0), "Тихий вечер");
  EXPECT_EQ(field(1), stage);  // the tag's artist does not replace it
  EXPECT_TRUE(h->find("Опубликовать").enabled);

  // Not square on purpose: 300 by 200 must arrive as 200 by 200, the shorter side.
  picker->answers.push_back({picture(300, 200)});
  ASSERT_TRUE(h->tap("Обложка"));
  // The label gives way once the picture is taken, which is the sign to wait for.
  ASSERT_TRUE(until([this] { return !h->find("Обложка"); }));
  h->png(png("upload-file@2x"));

  ASSERT_TRUE(h->tap("Опубликовать"));
  ASSERT_TRUE(until([this] { return closed == 1; }));
  EXPECT_EQ(toast(), "Трек опубликован");
  const auto mine = own();
  // New tracks are added at the end, so the last one is the one just published.
  const standin::MusicTrack* t = mine.back();
  EXPECT_EQ(t->title, "Тихий вечер");
  EXPECT_EQ(t->artist, stage);
  EXPECT_EQ(t->secs, 1);
  // A track without a cover has 0 here, and its first cover makes it 1.
  EXPECT_EQ(t->cv, 1);  // the cover landed
  const QImage cover = QImage::fromData(svc->state().music.files.value(t->id + ".jpg"));
  EXPECT_EQ(cover.width(), 200);
  EXPECT_EQ(cover.height(), 200);
  const core::HttpRequest* up = lastUpload();
  ASSERT_TRUE(up);
  EXPECT_EQ(up->header("Content-Type"), "audio/mpeg");
  EXPECT_FALSE(QUrlQuery(up->url).queryItemValue("rid").isEmpty());
  // The length goes out in whole seconds and agrees with the 0:01 shown in the form.
  EXPECT_EQ(QUrlQuery(up->url).queryItemValue("dur"), "1");
}

TEST_F(UploadTest, RefusedFilesAreToldAndTheEarlierFileStays) {
  music::AudioLimits limits;
  // With the limit lowered to 2 s, a three-second file is already too long, so no fixture of over
  // ten minutes is needed. The text of the toast is fixed and still speaks of 10 minutes.
  limits.maxSecs = 2;
  mountUpload(limits);
  pickFile(fixture("tagged.m4a"));
  ASSERT_TRUE(h->find("tagged.m4a · 0:01"));
  struct Case {
    const char* file;
    const char* toast;
  } cases[] = {
      {"tagged.wav", "Подойдут файлы MP3 и M4A"},
      {"not-audio.mp3", "Не удалось прочитать файл"},
      {"three-seconds.mp3", "Трек длиннее 10 минут: сервер его не примет"},
      {"missing.mp3", "Не удалось прочитать файл"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    pickFile(fixture(k.file));
    ASSERT_TRUE(until([&] { return toast() == k.toast; }));
    // The refused file neither replaces the accepted one nor touches the title read from it.
    EXPECT_TRUE(h->find("tagged.m4a · 0:01"));
    EXPECT_EQ(field(0), "Тихий вечер");
    // Cleared so that the next case waits for a toast of its own.
    vm->toast = std::nullopt;
  }
}

TEST_F(UploadTest, RefusalsKeepTheFormAndACoverThatFailsIsToldAsAFailure) {
  mountUpload();
  pickFile(fixture("Artist_Name - Song_Title.mp3"));
  // Without a usable title tag the name is taken: the part after " - ", its underscores turned
  // into spaces and the ending dropped.
  EXPECT_EQ(field(0), "Song Title");
  picker->answers.push_back({picture(64, 64)});
  ASSERT_TRUE(h->tap("Обложка"));
  ASSERT_TRUE(until([this] { return !h->find("Обложка"); }));

  // A refusal can come with status 200 and an error field. The sheet must treat it as one and show
  // the service's words as they are.
  script = [](const core::HttpRequest& q) -> std::optional<core::HttpResponse> {
    if (q.url.path() == "/api/mod/music/up") return core::HttpResponse::answer(200, R"({"error":"Сегодня нельзя"})");
    return std::nullopt;
  };
  ASSERT_TRUE(h->tap("Опубликовать"));
  ASSERT_TRUE(until([this] { return toast() == "Сегодня нельзя"; }));
  // The button has to come back, or the user could not try again with the form that was kept.
  ASSERT_TRUE(until([this] { return h->find("Опубликовать").enabled; }));
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(field(0), "Song Title");

  // The track lands, its cover upload breaks: told as a failure, not success.
  script = [](const core::HttpRequest& q) -> std::optional<core::HttpResponse> {
    if (q.url.path().startsWith("/api/mod/music/cover/")) return core::HttpResponse::answer(500, "{}");
    return std::nullopt;
  };
  // Counted after the refusal, which the script gave without the service, so that attempt added
  // nothing.
  const std::size_t before = own().size();
  ASSERT_TRUE(h->tap("Опубликовать"));
  ASSERT_TRUE(until([this] { return closed == 1; }));
  // Only the beginning is compared, as the rest is the reason for the failure.
  EXPECT_TRUE(toast().startsWith("Трек загружен, но обложка не прошла: ")) << toast().toStdString();
  EXPECT_EQ(own().size(), before + 1);
  // The track itself stays published, just without a cover.
  EXPECT_EQ(own().back()->cv, 0);
}

TEST_F(UploadTest, ACoverFileTooLargeForAPhotoIsRefusedWithoutBeingRead) {
  mountUpload();
  pickFile(fixture("tagged.mp3"));
  // 1 ГБ named as a photo, holes but for a JPEG start.
  QFile f(dir.filePath("huge.jpg"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\xFF\xD8\xFF\xE0");
  // Growing the file by resize writes no data, so the gigabyte costs hardly any disk where the
  // file system keeps holes.
  ASSERT_TRUE(f.resize(1LL << 30));
  f.close();
  const qint64 before = bytesRead();
  // Without a usable count the comparison below would prove nothing, so the test stops here.
  ASSERT_GE(before, 0);
  picker->answers.push_back({f.fileName()});
  ASSERT_TRUE(h->tap("Обложка"));
  ASSERT_TRUE(until([this] { return toast() == "Не удалось прочитать фото"; }));
  // One MiB leaves room for a look at the file's start and for other reading by the process, yet
  // is far below the gigabyte.
  EXPECT_LT(bytesRead() - before, 1 << 20) << "the file was read";
  EXPECT_TRUE(h->find("Обложка")) << "no cover taken";
  EXPECT_EQ(field(0), "Тихий вечер");
}

TEST_F(UploadTest, ALostAnswerIsSettledByTheOwnTracksNeverByUploadingTwice) {
  mountUpload();
  pickFile(fixture("tagged.mp3"));
  // The first upload lands but its answer is lost on the way back.
  bool lose = true;
  // The service is called by hand and its answer thrown away, so the track exists while the sheet
  // hears only that the connection was lost. The flag lets a later upload through, which the count
  // below would then show.
  script = [this, &lose](const core::HttpRequest& q) -> std::optional<core::HttpResponse> {
    if (q.url.path() != "/api/mod/music/up" || !lose) return std::nullopt;
    lose = false;
    testsupport::standinRoute(*svc, q);
    return core::HttpResponse::lost();
  };
  const std::size_t before = own().size();
  ASSERT_TRUE(h->tap("Опубликовать"));
  ASSERT_TRUE(until([this] { return closed == 1; }));
  EXPECT_EQ(toast(), "Трек опубликован");
  // One request and one new track: the sheet found the track among the own ones and sent nothing
  // again.
  EXPECT_EQ(uploads(), 1);
  EXPECT_EQ(own().size(), before + 1);
}

TEST_F(UploadTest, ALostAnswerThatDidNotLandKeepsTheFormAndItsRequestId) {
  mountUpload();
  pickFile(fixture("tagged.mp3"));
  bool lose = true;
  // Here the service is not called, so the own tracks cannot confirm the upload and the sheet has
  // to ask the user to try again.
  script = [&lose](const core::HttpRequest& q) -> std::optional<core::HttpResponse> {
    if (q.url.path() != "/api/mod/music/up" || !lose) return std::nullopt;
    lose = false;
    return core::HttpResponse::lost();
  };
  const std::size_t before = own().size();
  ASSERT_TRUE(h->tap("Опубликовать"));
  ASSERT_TRUE(until([this] { return toast() == core::lostAnswerText(); }));
  // The toast can come before the sheet is ready, so the button is waited for separately.
  ASSERT_TRUE(until([this] { return h->find("Опубликовать").enabled; }));
  EXPECT_EQ(closed, 0);
  // Copied before the second tap, because lastUpload will then point at the new request.
  const QString rid = QUrlQuery(lastUpload()->url).queryItemValue("rid");
  ASSERT_TRUE(h->tap("Опубликовать"));
  ASSERT_TRUE(until([this] { return closed == 1; }));
  // The same id marks the second try as a repeat of the first and not as another track.
  EXPECT_EQ(QUrlQuery(lastUpload()->url).queryItemValue("rid"), rid);
  EXPECT_EQ(own().size(), before + 1);
}

TEST(UploadSent, TheLineRoundsWhatWentDownAndTheTotalUp) {
  constexpr qint64 MiB = 1 << 20;
  // The sent part is rounded down and the total up, so an unfinished upload does not look
  // complete: 2751 bytes are 2.69 KB and show as 2, 3668 are 3.58 and show as 4. From a total of 1
  // MiB on the line counts in tenths of a megabyte. When all is sent both numbers agree, and a
  // sent count below zero or above the total is pulled back into range.
  struct Case {
    qint64 sent, total;
    const char* want;
  } cases[] = {
      {0, 0, "Отправлено 0 из 0 КБ"},
      {512, 1000, "Отправлено 0 из 1 КБ"},
      {1000, 1000, "Отправлено 1 из 1 КБ"},
      {2751, 3668, "Отправлено 2 из 4 КБ"},
      {MiB, MiB, "Отправлено 1,0 из 1,0 МБ"},
      {5 * MiB / 2, 25 * MiB, "Отправлено 2,5 из 25,0 МБ"},
      {25 * MiB - 1, 25 * MiB, "Отправлено 24,9 из 25,0 МБ"},
      {MiB + 1, MiB + 1, "Отправлено 1,1 из 1,1 МБ"},
      {-5, 3000, "Отправлено 0 из 3 КБ"},
      {9000, 3000, "Отправлено 3 из 3 КБ"},
  };
  for (const Case& k : cases) EXPECT_EQ(music::sentText(k.sent, k.total), k.want) << k.sent << " of " << k.total;
}

TEST_F(UploadTest, TheBytesSentRiseToTheTotalWhileTheTrackUploads) {
  mountUpload();
  pickFile(fixture("tagged.m4a"));
  ASSERT_FALSE(h->findId("up:sent"));
  fake->setDelayMs(400);  // each answer, and each upload in four parts of 100 ms
  fake->setSendSteps(4);
  ASSERT_TRUE(h->tap("Опубликовать"));
  // The sheet reads the own tracks first, to have something to compare with if the answer is lost.
  // That answer takes the whole delay of 400 ms.
  h->advance(400);  // the own tracks, read before the upload
  QStringList seen;
  // Three of the four parts, one for each 100 ms. For a file of 3668 bytes they end at 917, 1834
  // and 2751, which round down to 0, 1 and 2 KB.
  for (int i = 0; i < 3; ++i) {
    h->advance(100);
    ASSERT_TRUE(h->findId("up:sent")) << i;
    EXPECT_TRUE(h->find("Загружаю трек…"));  // the button still says what runs
    for (const char* t : {"Отправлено 0 из 4 КБ", "Отправлено 1 из 4 КБ", "Отправлено 2 из 4 КБ"})
      if (h->find(t)) seen << t;
    if (i == 1) h->png(png("upload-sending@2x"));
  }
  EXPECT_EQ(seen, QStringList({"Отправлено 0 из 4 КБ", "Отправлено 1 из 4 КБ", "Отправлено 2 из 4 КБ"}));
  // The last part goes out, the answer comes with it: published and closed.
  fake->setDelayMs(0);
  h->advance(100);
  ASSERT_TRUE(until([this] { return closed == 1; }));
  EXPECT_EQ(toast(), "Трек опубликован");
  EXPECT_FALSE(h->findId("up:sent"));
}

TEST_F(UploadTest, AnUploadRefusedHalfwayKeepsTheFormAndDropsTheBar) {
  mountUpload();
  pickFile(fixture("tagged.m4a"));
  // Makes the title differ from the file's tag, so the check below tells a kept form from one
  // filled in again.
  typeInto(0, " (live)");
  const QString title = field(0), artist = field(1);
  script = [](const core::HttpRequest& q) -> std::optional<core::HttpResponse> {
    if (q.url.path() == "/api/mod/music/up") return core::HttpResponse::answer(413, R"({"error":"Файл слишком большой"})");
    return std::nullopt;
  };
  fake->setSendSteps(4);
  ASSERT_TRUE(h->tap("Опубликовать"));
  ASSERT_TRUE(until([this] { return toast() == "Файл слишком большой"; }));
  ASSERT_TRUE(until([this] { return h->find("Опубликовать").enabled; }));
  // The bar has to go with the failed upload, though the form stays.
  EXPECT_FALSE(h->findId("up:sent"));
  EXPECT_EQ(field(0), title);
  EXPECT_EQ(field(1), artist);
  EXPECT_TRUE(h->find("tagged.m4a · 0:01"));
  EXPECT_EQ(closed, 0);
}

TEST_F(UploadTest, BulkUploadGoesOnPastAFailingFile) {
  mountUpload();
  // The WAV stands second, so the two files after it show that the queue goes on.
  picker->answers.push_back({fixture("tagged.mp3"), fixture("tagged.wav"), fixture("Artist_Name - Song_Title.mp3"),
                             fixture("plain.m4a")});
  ASSERT_TRUE(h->tap("Выбрать файл или несколько"));
  ASSERT_TRUE(until([this] { return bool(h->find("Загрузить 4")); }));
  EXPECT_EQ(h->findAll("в очереди").size(), 4u);
  h->png(png("bulk-ready@2x"));
  const std::size_t before = own().size();
  int changed = 0;
  auto sub = bus.on(music::musicChanged, [&changed](const QVariant&) { ++changed; });
  ASSERT_TRUE(h->tap("Загрузить 4"));
  // With a capital this is the button that ends the sheet; the rows' own label below is in lower
  // case.
  ASSERT_TRUE(until([this] { return bool(h->find("Готово")); }));
  EXPECT_EQ(h->findAll("готово").size(), 3u);
  EXPECT_TRUE(h->find("не MP3/M4A"));
  EXPECT_EQ(toast(), "Загружено: 3, с ошибкой: 1");
  // One message for the whole batch, not one for each file, so listeners reload once.
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(uploads(), 3);  // the WAV never reached the server
  const auto mine = own();
  ASSERT_EQ(mine.size(), before + 3);
  // The title from the name; the artist account's name goes with every file.
  EXPECT_EQ(mine[before + 1]->title, "Song Title");
  EXPECT_EQ(mine[before + 1]->artist, st.stageName());
  h->png(png("bulk-done@2x"));
  ASSERT_TRUE(h->tap("Готово"));
  EXPECT_EQ(closed, 1);
}

// A file whose name holds a line break is listed on one line, the break
// shown as a space, as tall as the other files' rows.
TEST_F(UploadTest, AFileNameWithALineBreakKeepsToOneLine) {
  const QString broken = dir.filePath(QStringLiteral("Лето\nзима.mp3"));
  ASSERT_TRUE(QFile::copy(fixture("tagged.mp3"), broken));
  mountUpload();
  picker->answers.push_back({fixture("plain.m4a"), broken});
  ASSERT_TRUE(h->tap("Выбрать файл или несколько"));
  ASSERT_TRUE(until([this] { return bool(h->find("Загрузить 2")); }));
  const auto plain = h->find("plain.m4a");
  // The row is still found by the name with its break, while the text shown, compared below, has a
  // space there.
  const auto name = h->find(QStringLiteral("Лето\nзима.mp3"));
  ASSERT_TRUE(plain);
  ASSERT_TRUE(name);
  h->png(png("bulk-name-with-break@2x"));
  EXPECT_DOUBLE_EQ(name.frame.height(), plain.frame.height());
  EXPECT_EQ(name.text, QStringLiteral("Лето зима.mp3"));
}

TEST_F(UploadTest, BulkUploadStopsAtTheDaysLimit) {
  mountUpload();
  picker->answers.push_back({fixture("tagged.mp3"), fixture("tagged.m4a"), fixture("plain.m4a")});
  ASSERT_TRUE(h->tap("Выбрать файл или несколько"));
  ASSERT_TRUE(until([this] { return bool(h->find("Загрузить 3")); }));
  ASSERT_TRUE(h->tap(inputs()[0]));
  // Selects the artist's name already in the field, so that the typing replaces it.
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("  A ");
  h->settle();
  int n = 0;
  script = [&n](const core::HttpRequest& q) -> std::optional<core::HttpResponse> {
    // The counter moves only for uploads, because the path is tested first. The first upload goes
    // through, the second is refused.
    if (q.url.path() != "/api/mod/music/up" || ++n != 2) return std::nullopt;
    return core::HttpResponse::answer(200, R"({"error":"Дневной лимит исчерпан"})");
  };
  ASSERT_TRUE(h->tap("Загрузить 3"));
  ASSERT_TRUE(until([this] { return bool(h->find("Готово")); }));
  EXPECT_TRUE(h->find("готово"));
  EXPECT_TRUE(h->find("Дневной лимит исчерпан"));
  EXPECT_TRUE(h->find("не загружен: лимит на сегодня"));
  // Both the refused file and the one after it, which was not sent, count as errors.
  EXPECT_EQ(toast(), "Загружено: 1, с ошибкой: 2");
  EXPECT_EQ(uploads(), 2);
  // The spaces typed around the name are trimmed before sending.
  EXPECT_EQ(QUrlQuery(lastUpload()->url).queryItemValue("artist"), "A");
  // The last request carried the second file, so the sheet stopped at the refusal.
  EXPECT_EQ(QUrlQuery(lastUpload()->url).queryItemValue("fn"), "tagged.m4a");
}

TEST_F(UploadTest, SheetsAtScaleOne) {
  mountUpload({}, 1);
  pickFile(fixture("tagged.mp3"));
  h->png(png("upload-file@1x"));
  picker->answers.push_back({fixture("tagged.mp3"), fixture("tagged.wav")});
  // The first sheet goes away before the next is mounted. The picker's queued answer stays and
  // serves the new sheet's button.
  h.reset();
  mountUpload({}, 1);
  ASSERT_TRUE(h->tap("Выбрать файл или несколько"));
  ASSERT_TRUE(until([this] { return bool(h->find("Загрузить 2")); }));
  h->png(png("bulk-ready@1x"));
  // With no album given, the sheet starts a new one.
  mountAt(music::MAlbumSheet{std::nullopt, [] {}, [](const QString&) {}}, 1);
  ASSERT_TRUE(until([this] { return !h->find("Загружаю…"); }));
  h->png(png("album-new@1x"));
}

// ---- the album sheet

TEST(AlbumPick, ChoosingAndOrderingFollowTheTaps) {
  QStringList sel;
  for (const char* id : {"a", "b", "c"}) music::albumpick::toggle(sel, id);
  EXPECT_EQ(sel, QStringList({"a", "b", "c"}));
  music::albumpick::up(sel, 0);  // the first cannot go up
  music::albumpick::down(sel, 2);  // the last cannot go down
  EXPECT_EQ(sel, QStringList({"a", "b", "c"}));
  // Each move swaps two neighbours: a, b, c becomes a, c, b, and moving the first one down then
  // gives c, a, b.
  music::albumpick::up(sel, 2);
  EXPECT_EQ(sel, QStringList({"a", "c", "b"}));
  music::albumpick::down(sel, 0);
  EXPECT_EQ(sel, QStringList({"c", "a", "b"}));
  music::albumpick::toggle(sel, "a");  // the later ones move up
  EXPECT_EQ(sel, QStringList({"c", "b"}));
}

TEST(AlbumPick, TheCoverFallsBackAndReturnsAndTheSummaryCounts) {
  auto track = [](const QString& id, int cv, int dur) {
    music::MTrack t;
    t.id = id;
    t.cv = cv;
    t.dur = dur;
    return t;
  };
  // "a" is listed twice. The first entry has to win everywhere, or its cover would be found and
  // the sums would grow by 999 s.
  const QList<music::MTrack> mine{track("a", 0, 20), track("b", 1, 20), track("c", 2, 100), track("a", 5, 999)};
  EXPECT_EQ(music::albumpick::effectiveCover({"a", "b", "c"}, mine, "c"), "c");
  // The picked cover counts only while its track is chosen. Otherwise the first chosen track with
  // a cover takes its place, here b, as a has none.
  EXPECT_EQ(music::albumpick::effectiveCover({"a", "b"}, mine, "c"), "b");  // picked one unchosen
  EXPECT_EQ(music::albumpick::effectiveCover({"a"}, mine, "c"), "");          // the first "a" has none
  QStringList order;
  // The chosen tracks lead in the order they were chosen, then come the rest in their own order,
  // with the second "a" dropped.
  for (const auto& t : music::albumpick::listOrder({"c", "a"}, mine)) order << t.id;
  EXPECT_EQ(order, QStringList({"c", "a", "b"}));
  // Minutes appear once something is chosen and are at least 1: 20 + 20 = 40 s gives 1, and 20 +
  // 20 + 100 = 140 s gives 2. A chosen id that is not among the own tracks still counts as a track
  // but adds no time.
  struct Case {
    QStringList sel;
    QString want;
  } cases[] = {
      {{}, "Выбрано: 0 треков"},
      {{"a", "b"}, "Выбрано: 2 трека · 1 мин"},
      {{"a", "b", "c"}, "Выбрано: 3 трека · 2 мин"},
      {{"a", "gone"}, "Выбрано: 2 трека · 1 мин"},
  };
  for (const Case& k : cases) EXPECT_EQ(music::albumpick::summary(k.sel, mine), k.want);
  QStringList many;
  for (int i = 0; i < 21; ++i) many << QString::number(i);
  // 21 takes the singular noun in Russian. None of these ids is known, so the time is 0 s and
  // still shows as 1 minute.
  EXPECT_EQ(music::albumpick::summary(many, {}), "Выбрано: 21 трек · 1 мин");
}

TEST_F(UploadTest, AnAlbumIsBuiltInTheTappedOrderAndChangedLater) {
  // A mark that no id equals, so the wait below sees the callback whatever id it brings.
  QString done = "-";
  mountAt(music::MAlbumSheet{std::nullopt, [] {}, [&done](const QString& id) { done = id; }});
  EXPECT_TRUE(h->find("Собрать альбом"));
  ASSERT_TRUE(until([this] { return !h->find("Загружаю…"); }));
  EXPECT_TRUE(h->find("У выбранных треков нет обложек — альбом будет без картинки"));
  // The title is checked before the tracks: with both lacking, the toast asks for the name.
  ASSERT_TRUE(h->tap("Создать альбом"));
  EXPECT_EQ(toast(), "Назови альбом");
  typeInto(0, "Весна");
  ASSERT_TRUE(h->tap("Дорога домой"));
  ASSERT_TRUE(h->tap("Создать альбом"));
  EXPECT_EQ(toast(), "Выбери минимум 2 трека");
  ASSERT_TRUE(h->tap("Первый снег"));
  ASSERT_TRUE(h->tap("Черновик"));
  // "Черновик" goes up one place: Дорога домой, Черновик, Первый снег.
  QString draft;
  for (const auto& t : svc->state().music.tracks)
    if (t.title == "Черновик") draft = t.id;
  // Each chosen row has a button named by its track's id that moves it one place up.
  ASSERT_TRUE(h->tap(h->findId("up:" + draft)));
  h->png(png("album-new@2x"));
  ASSERT_TRUE(h->tap("Создать альбом"));
  ASSERT_TRUE(until([&done] { return done != "-"; }));
  EXPECT_EQ(toast(), "Альбом собран");
  standin::MusicAlbum* a = svc->state().music.album(done);
  ASSERT_TRUE(a);
  QStringList titles;
  for (const QString& id : a->ids) titles << svc->state().music.track(id)->title;
  // Neither the order of the taps nor that of the own list, but the one left after the move.
  EXPECT_EQ(titles, QStringList({"Дорога домой", "Черновик", "Первый снег"}));
  EXPECT_EQ(a->title, "Весна");

  // Opened by its id alone, it comes with its tracks chosen in album order.
  done = "-";
  h->advance(3000);  // the toast's timer runs out on this harness's clock
  // Only the id is filled in, so the title and the tracks seen below must have been read from the
  // service.
  music::MAlbum byId;
  byId.id = a->id;
  mountAt(music::MAlbumSheet{byId, [] {}, [&done](const QString& id) { done = id; }});
  // The minutes depend on the lengths of the demo tracks, so from 1 to 3 will do; what matters is
  // that three are chosen.
  ASSERT_TRUE(until([this] { return h->find("Выбрано: 3 трека · 1 мин") || h->find("Выбрано: 3 трека · 2 мин") ||
                                    h->find("Выбрано: 3 трека · 3 мин"); }));
  EXPECT_TRUE(h->find("Изменить альбом"));
  EXPECT_EQ(field(0), "Весна");
  ASSERT_TRUE(h->tap("Черновик"));  // taken out
  h->png(png("album-edit@2x"));
  ASSERT_TRUE(h->tap("Сохранить"));
  ASSERT_TRUE(until([&done] { return done != "-"; }));
  EXPECT_EQ(toast(), "Альбом сохранён");
  EXPECT_EQ(done, a->id);
  // The save replaced the album's list of tracks under the same id and did not add a second album.
  EXPECT_EQ(svc->state().music.album(done)->ids.size(), 2);
}

// The album page with its sheet over it, as the music tab shows them:
// "Изменить" opens the sheet with the page's album; a save closes it.
struct AlbumHost {
  QString id;
  struct State {
    std::optional<music::MAlbum> edit;
  };
  // The callbacks outlive this call, so they keep the context by value. They write to the state,
  // and the cover is shown for as long as `edit` holds an album.
  ui::View body(ui::Ctx<State>& c) const {
    return ui::View(music::MAlbumPage{id, [] {}, [](const music::MTrack&) {},
                                      [c](const music::MAlbum& a) { c.set(&State::edit, std::optional(a)); }})
        .fullScreenCover<music::MAlbum>(c.bind(&State::edit), [c](const music::MAlbum& a) {
          // Emptying the state takes the sheet down; a plain close and a finished save both come
          // here.
          auto close = [c] { c.set(&State::edit, std::optional<music::MAlbum>()); };
          return ui::View(music::MAlbumSheet{a, close, [close](const QString&) { close(); }});
        });
  }
};

// An edit of the own album whose first answer is spoilt: after the service
// acted (the answer lost or cut short, or a gateway's page in its place),
// or before it could (the connection lost on the way there). What the
// service already holds is a save done, told as one; what it does not is
// the lost-answer text with the form kept, and the next try of the same
// edit carries the same request id while a changed edit is another one.
TEST_F(UploadTest, AnAlbumEditWhoseAnswerWasLostIsSettledByTheAlbum) {
  enum class Next { Done, SameAgain, Changed };
  struct Case {
    const char* name;
    bool served;  // the service acted before the answer was spoilt
    core::HttpResponse spoilt;
    Next next;
  } cases[] = {
      {"lost after it acted", true, core::HttpResponse::lost(), Next::Done},
      {"cut short after it acted", true, core::HttpResponse::answer(200, R"({"ok":true,"album":{"id":)"), Next::Done},
      {"gateway page after it acted", true, core::HttpResponse::answer(502, "<html>Bad Gateway</html>"), Next::Done},
      {"gateway timeout after it acted", true, core::HttpResponse::answer(504, "<html>Gateway Timeout</html>"), Next::Done},
      {"lost on the way, tried again", false, core::HttpResponse::lost(), Next::SameAgain},
      {"lost on the way, then changed", false, core::HttpResponse::lost(), Next::Changed},
  };
  QString albumId;
  for (const auto& a : svc->state().music.albums)
    if (a.owner == svc->state().mePub) albumId = a.id;
  ASSERT_FALSE(albumId.isEmpty());
  // Looked up again at each use, so every check sees what the service holds at that moment.
  auto album = [&] { return svc->state().music.album(albumId); };
  // Counts the POSTs alone, since the album is also read from the same path, and reading is how
  // the sheet settles a lost answer.
  auto edits = [this] {
    std::vector<QJsonObject> out;
    for (const auto& r : fake->requests())
      if (r.url.path() == "/api/mod/music/album" && r.method == "POST") out.push_back(QJsonDocument::fromJson(r.body).object());
    return out;
  };
  // Selects the old title first, so the new one replaces it instead of being added to it.
  auto retitle = [this](const QString& title) {
    ASSERT_TRUE(h->tap(inputs().at(0)));
    h->key(Qt::Key_A, Qt::ControlModifier);
    h->type(title);
    h->settle();
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Earlier cases left the title changed. Put back, it lets each case tell whether its own edit
    // landed.
    album()->title = "Демо";
    // Drops the requests of the case before, so that edits() counts from zero.
    fake->clear();
    int spoilt = 0;
    script = [&](const core::HttpRequest& q) -> std::optional<core::HttpResponse> {
      // The counter is reached only by a POST to the album, so reads do not use it up. The first
      // edit is spoilt; a second goes on to the service.
      if (q.url.path() != "/api/mod/music/album" || q.method != "POST" || spoilt++ > 0) return std::nullopt;
      // The service acts first and its real answer is thrown away in favour of the spoilt one.
      if (k.served) testsupport::standinRoute(*svc, q);
      return k.spoilt;
    };
    h.reset();
    // Empties the toast, so the wait for a text below cannot be met by one from the case before.
    vm->say(QString());
    mountAt(AlbumHost{albumId});
    ASSERT_TRUE(until([this] { return bool(h->find("Изменить")); }));
    ASSERT_TRUE(h->tap("Изменить"));
    ASSERT_TRUE(until([this] { return h->find("Сохранить").enabled; }));
    retitle("Лето");
    ASSERT_TRUE(h->tap("Сохранить"));
    ASSERT_TRUE(until([this] { return !toast().isEmpty(); }));
    if (k.next == Next::Done) {
      EXPECT_EQ(toast(), "Альбом сохранён");
      // The sheet read the album again, found the edit in it and did not send a second one.
      EXPECT_EQ(edits().size(), 1u) << "nothing sent again";
    } else {
      EXPECT_EQ(toast(), core::lostAnswerText());
      // The service was not reached, so it still holds the title set at the start of the case.
      EXPECT_EQ(album()->title, "Демо");
      EXPECT_TRUE(h->find("Изменить альбом")) << "the sheet stays";
      EXPECT_EQ(field(0), "Лето") << "with what the user typed";
      // Lets the first toast's timer run out, so that it cannot take away the one the second save
      // brings.
      h->advance(3000);
      vm->say(QString());
      // Otherwise the form is left alone, which makes the second save the same edit as the first.
      if (k.next == Next::Changed) retitle("Осень");
      ASSERT_TRUE(h->tap("Сохранить"));
      ASSERT_TRUE(until([this] { return !toast().isEmpty(); }));
      EXPECT_EQ(toast(), "Альбом сохранён");
      const auto sent = edits();
      ASSERT_EQ(sent.size(), 2u);
      // Two empty ids would be equal too, so the first is checked to be there before they are
      // compared.
      EXPECT_FALSE(sent[0].value("rid").toString().isEmpty());
      if (k.next == Next::SameAgain)
        EXPECT_EQ(sent[1].value("rid"), sent[0].value("rid")) << "the same edit again";
      else
        EXPECT_NE(sent[1].value("rid"), sent[0].value("rid")) << "a changed edit is another one";
    }
    // The sheet closed over the page, which shows what the service holds.
    const QString now = k.next == Next::Changed ? "Осень" : "Лето";
    EXPECT_EQ(album()->title, now);
    // The page under the sheet must show the new title, so it has taken up the edit as well.
    ASSERT_TRUE(until([&] { return !h->find("Изменить альбом") && h->find(now); }));
    h->advance(3000);
  }
}

}  // namespace
