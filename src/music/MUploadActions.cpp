// What the track upload sheet does, apart from drawing: reading the picked
// files and the cover, publishing one track, and the bulk run.
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include "async/Bus.h"
#include "async/Worker.h"
#include "core/AppVm.h"
#include "core/NewIds.h"
#include "core/Pct.h"
#include "core/Trim.h"
#include "media/SquareJpeg.h"
#include "music/MUploadSheet.h"
#include "music/MusicModels.h"
#include "platform/Picker.h"
#include "shell/Client.h"

namespace music {

namespace {

using State = MUploadSheet::State;

const QString kLimitStop = QStringLiteral("не загружен: лимит на сегодня");
const QString kStopped = QStringLiteral("не загружен: остановлено");

QString mimeOf(const QString& ext) { return ext == u"m4a" ? QStringLiteral("audio/mp4") : QStringLiteral("audio/mpeg"); }

// The ids of the own tracks, or nothing when the list could not be had. A
// lost answer to an upload is settled against what was there before it.
async::Task<std::optional<QSet<QString>>> ownIds(core::AppVm& vm) {
  auto t = vm.call(QStringLiteral("/api/mod/music/mine"), std::nullopt, [](const QString&) {});
  std::optional<core::Rec> r = co_await t;
  // A list that could not be read tells nothing of what is there.
  if (!r || !r->isList(u"items")) co_return std::nullopt;
  QSet<QString> ids;
  for (const core::Rec& i : r->arr(u"items")) ids.insert(i.str(u"id"));
  co_return ids;
}

// Reloads the own tracks after a lost answer: a track that was not there
// before (and is not yet accounted for) is the upload, arrived.
std::function<async::Task<bool>()> settleByOwnTracks(core::AppVm& vm, std::shared_ptr<core::NewIds> made) {
  return [&vm, made]() -> async::Task<bool> {
    auto t = ownIds(vm);
    co_return made->take(co_await t);
  };
}

// One file of a bulk upload: nothing when it landed, else the row's text.
async::Task<std::optional<QString>> bulkOne(core::AppVm& vm, QString path, QString artist,
                                            std::shared_ptr<core::NewIds> made, core::Progress progress) {
  const AudioLimits lim;
  const QFileInfo info(path);
  const QString ext = info.suffix().toLower();
  if (!lim.exts.contains(ext)) co_return QStringLiteral("не MP3/M4A");
  // The size from the file system first: a file over the limit is not read.
  if (info.size() > lim.maxBytes) co_return QStringLiteral("больше 25 МБ");
  auto job = async::offMain<std::optional<QByteArray>>([path, max = lim.maxBytes]() -> std::optional<QByteArray> {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray d = f.read(max + 1);
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    return d;
  });
  std::optional<std::optional<QByteArray>> data = co_await job;
  if (!data) co_return QStringLiteral("не прочитался");  // cancelled
  if (!*data) co_return QStringLiteral("не прочитался");
  if ((*data)->size() > lim.maxBytes) co_return QStringLiteral("больше 25 МБ");
  QString upPath = QStringLiteral("/api/mod/music/up?fn=") + core::pct(info.fileName());
  if (!artist.isEmpty()) upPath += QStringLiteral("&artist=") + core::pct(artist);
  auto why = std::make_shared<QString>();
  auto failed = std::make_shared<bool>(false);
  auto up = vm.uploadOnce(
      upPath, std::move(**data), mimeOf(ext), QStringLiteral("не получилось загрузить"),
      [why, failed](const QString& t) {
        *failed = true;
        *why = t;
      },
      settleByOwnTracks(vm, made), std::move(progress));
  core::Once out = co_await up;
  if (out.ok()) co_return std::nullopt;
  if (out.busy) co_return QStringLiteral("уже загружается");
  co_return *why;
}

// A picked cover squared and encoded (off the main thread): the JPEG to
// send and the picture to show; nothing when it is no readable picture.
std::optional<std::pair<QByteArray, QImage>> coverFromFile(const QString& path) {
  // Read no further than a photo may take: a bigger file is refused by its
  // size, before a byte of it is read.
  std::optional<QByteArray> jpeg = media::squareJpegFile(path);
  if (!jpeg) return std::nullopt;
  QImage img = QImage::fromData(*jpeg, "JPEG");
  if (img.isNull()) return std::nullopt;
  return std::make_pair(*jpeg, img);
}

}  // namespace

void MUploadActions::readOne(const QString& path) const {
  c.set(&State::reading, true);
  (void)async::spawn([c = c, vm = vm, limits = limits, path]() -> async::Task<void> {
    auto job = async::offMain<AudioFile>([path, limits] { return readAudioFile(path, limits); });
    std::optional<AudioFile> f = co_await job;
    c.set(&State::reading, false);
    if (!f) co_return;
    if (f->status == AudioFile::Ok && !f->probe.playable) f->status = AudioFile::Unreadable;
    if (f->status != AudioFile::Ok) {
      vm->say(audioRefusal(f->status));
      co_return;
    }
    c.update([&f](State& s) {
      s.data = std::move(f->data);
      s.hasFile = true;
      s.fname = f->fname;
      s.isM4a = f->ext == u"m4a";
      s.dur = f->probe.dur;
      fillFromFile(s.title, s.artist, f->fname, f->tags.title, f->tags.artist);
    });
  });
}

void MUploadActions::takeFiles(const QStringList& paths) const {
  if (paths.isEmpty() || !c->bulk.isEmpty() || c->busy) return;
  if (paths.size() == 1) {
    readOne(paths.first());
    return;
  }
  QList<BulkItem> items;
  for (const QString& p : paths)
    items.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces), p, 0, QString(), QFileInfo(p).size()});
  c.set(&State::bulk, items);
}

void MUploadActions::pickFiles() const {
  if (!picker) return;
  platform::Picker::Request r;
  r.images = false;
  r.audio = true;
  r.max = 100;
  r.title = QStringLiteral("Выбрать файл или несколько");
  picker->pick(r, [self = *this](const QStringList& paths) { self.takeFiles(paths); });
}

void MUploadActions::takeCover(const QString& path) const {
  (void)async::spawn([c = c, vm = vm, path]() -> async::Task<void> {
    using Out = std::optional<std::pair<QByteArray, QImage>>;
    auto job = async::offMain<Out>([path]() -> Out { return coverFromFile(path); });
    std::optional<Out> out = co_await job;
    if (!out) co_return;
    if (!*out) {
      vm->say(QStringLiteral("Не удалось прочитать фото"));
      co_return;
    }
    c.update([&out](State& s) {
      s.cover = (*out)->first;
      s.coverImg = (*out)->second;
    });
  });
}

void MUploadActions::pickCover() const {
  if (!picker || c->busy) return;
  platform::Picker::Request r;
  r.images = true;
  r.max = 1;
  r.title = QStringLiteral("Обложка");
  picker->pick(r, [self = *this](QStringList paths) {
    if (!paths.isEmpty()) self.takeCover(paths.first());
  });
}

void MUploadActions::publish() const {
  if (!c->hasFile || c->busy) return;
  const QString title = core::trimSpaceTab(c->title), artist = core::trimSpaceTab(c->artist);
  if (title.isEmpty() || artist.isEmpty()) return;
  c.update([](State& s) {
    s.busy = true;
    s.step = QStringLiteral("Загружаю трек…");
    s.sent = s.total = 0;
  });
  const QString path = QStringLiteral("/api/mod/music/up?title=") + core::pct(title) + QStringLiteral("&artist=") +
                       core::pct(artist) + QStringLiteral("&dur=") + QString::number(qint64(std::max(0.0, c->dur)));
  QByteArray data = c->data, cover = c->cover;
  const QString mime = c->isM4a ? QStringLiteral("audio/mp4") : QStringLiteral("audio/mpeg");
  // Not tied to the sheet: closing it does not stop a publication.
  (void)async::spawn([c = c, &vm = *vm, bus = shell::bus(c), onClose = onClose, path, data, cover, mime]() -> async::Task<void> {
    auto idle = [c] {
      c.update([](State& s) {
        s.busy = false;
        s.step.clear();
        s.sent = s.total = 0;
      });
    };
    auto progress = [c](qint64 sent, qint64 total) {
      c.update([sent, total](State& s) {
        s.sent = sent;
        s.total = total;
      });
    };
    auto made = std::make_shared<core::NewIds>();
    {
      auto t = ownIds(vm);
      made->before = co_await t;
    }
    auto up = vm.uploadOnce(path, data, mime, QStringLiteral("Не получилось загрузить"),
                            [&vm](const QString& t) { vm.say(t); }, settleByOwnTracks(vm, made), progress);
    core::Once out = co_await up;
    if (!out.ok()) {
      idle();
      co_return;
    }
    std::optional<core::Rec> track = out.rec ? out.rec->obj(u"track") : std::nullopt;
    const QString id = track ? track->str(u"id") : made->found;
    bool coverFailed = false;
    if (!cover.isEmpty() && (track || !made->found.isEmpty())) {
      c.update([](State& s) {
        s.step = QStringLiteral("Обложка…");
        s.sent = s.total = 0;  // the cover is small: the bar was the track's
      });
      auto why = std::make_shared<QString>();
      const QString part = core::pathPart(id);
      if (part.isEmpty()) {
        *why = QStringLiteral("сервер не назвал трек");
      } else {
        auto cu = vm.uploadOnce(QStringLiteral("/api/mod/music/cover/") + part, cover, QStringLiteral("image/jpeg"),
                                QStringLiteral("не получилось загрузить"), [why](const QString& t) { *why = t; });
        co_await cu;
      }
      // A cover that did not land is told as such, whatever stopped it.
      if (!why->isEmpty()) {
        vm.say(QStringLiteral("Трек загружен, но обложка не прошла: ") + *why);
        coverFailed = true;
      }
    }
    if (!coverFailed) vm.say(QStringLiteral("Трек опубликован"));
    if (bus) bus->post(musicChanged);
    if (onClose) onClose();
    idle();
  });
}

void MUploadActions::runBulk() const {
  if (c->bulkDone) {
    if (onClose) onClose();
    return;
  }
  if (c->bulkBusy) return;
  const QList<BulkItem> items = c->bulk;
  const QString artist = core::trimSpaceTab(c->artist);
  auto stop = c->stop;
  c.update([](State& s) {
    s.bulkBusy = true;
    s.bulkSent = s.bulkNow = 0;
  });
  (void)async::spawn([c = c, &vm = *vm, bus = shell::bus(c), items, artist, stop]() -> async::Task<void> {
    auto mark = [c](qsizetype i, int st, const QString& msg) {
      c.update([i, st, msg](State& s) {
        if (i < s.bulk.size()) {
          s.bulk[i].st = st;
          s.bulk[i].msg = msg;
        }
      });
    };
    int uploaded = 0, failed = 0;
    if (!items.isEmpty()) {
      // One list for the whole run: a track settled for one file is not
      // taken for the next.
      auto made = std::make_shared<core::NewIds>();
      {
        auto t = ownIds(vm);
        made->before = co_await t;
      }
      for (qsizetype i = 0; i < items.size(); ++i) {
        if (*stop) {
          for (qsizetype j = i; j < items.size(); ++j) mark(j, 3, kStopped);
          failed += int(items.size() - i);
          break;
        }
        mark(i, 1, QString());
        auto one = bulkOne(vm, items[i].path, artist, made,
                           [c](qint64 sent, qint64) { c.update([sent](State& s) { s.bulkNow = sent; }); });
        std::optional<QString> err = co_await one;
        const qint64 size = items[i].size;
        c.update([size](State& s) {
          s.bulkSent += size;
          s.bulkNow = 0;
        });
        if (!err) {
          mark(i, 2, QString());
          ++uploaded;
          continue;
        }
        mark(i, 3, *err);
        ++failed;
        if (err->contains(QStringLiteral("лимит"))) {
          for (qsizetype j = i + 1; j < items.size(); ++j) mark(j, 3, kLimitStop);
          failed += int(items.size() - i - 1);
          break;
        }
      }
    }
    c.update([](State& s) {
      s.bulkBusy = false;
      s.bulkDone = true;
    });
    if (uploaded > 0) {
      if (bus) bus->post(musicChanged);
      QString t = QStringLiteral("Загружено: %1").arg(uploaded);
      if (failed > 0) t += QStringLiteral(", с ошибкой: %1").arg(failed);
      vm.say(t);
    } else {
      vm.say(QStringLiteral("Ничего не загружено"));
    }
  });
}

void MUploadActions::stopBulk() const {
  *c->stop = true;
  c.update([](State&) {});
}

}  // namespace music
