#include "music/MUploadSheet.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cmath>

#include "async/Bus.h"
#include "async/Worker.h"
#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "core/Trim.h"
#include "media/SquareJpeg.h"
#include "music/MusicModels.h"
#include "music/MusicStore.h"
#include "platform/Services.h"
#include "shell/Client.h"
#include "shell/Forms.h"
#include "shell/Registry.h"

namespace music {

using namespace ui;
namespace P = core::P;

namespace {

constexpr int kFieldMax = 80;
const QString kLimitStop = QStringLiteral("не загружен: лимит на сегодня");
const QString kStopped = QStringLiteral("не загружен: остановлено");

Binding<QString> capped(Binding<QString> b) {
  return b.filtered(
      [](const QString&, const QString& next) { return std::optional<QString>(core::firstGraphemes(next, kFieldMax)); });
}

QString mimeOf(const QString& ext) { return ext == u"m4a" ? QStringLiteral("audio/mp4") : QStringLiteral("audio/mpeg"); }

// The ids of the own tracks, or nothing when the list could not be had. A
// lost answer to an upload is settled against what was there before it.
async::Task<std::optional<QSet<QString>>> ownIds(core::AppVm& vm) {
  auto t = vm.call(QStringLiteral("/api/mod/music/mine"), std::nullopt, [](const QString&) {});
  std::optional<core::Rec> r = co_await t;
  if (!r) co_return std::nullopt;
  QSet<QString> ids;
  for (const core::Rec& i : r->arr(u"items")) ids.insert(i.str(u"id"));
  co_return ids;
}

// Reloads the own tracks after a lost answer: a track that was not there
// before (and is not yet accounted for) is the upload, arrived.
std::function<async::Task<bool>()> settleByOwnTracks(core::AppVm& vm, std::shared_ptr<std::optional<QSet<QString>>> before,
                                                     std::shared_ptr<QSet<QString>> claimed,
                                                     std::shared_ptr<QString> found) {
  return [&vm, before, claimed, found]() -> async::Task<bool> {
    auto t = ownIds(vm);
    std::optional<QSet<QString>> now = co_await t;
    if (!now || !*before) co_return false;
    for (const QString& id : *now) {
      if ((*before)->contains(id) || claimed->contains(id)) continue;
      claimed->insert(id);
      *found = id;
      co_return true;
    }
    co_return false;
  };
}

// A thin bar of how much has gone out.
View sentBar(qint64 sent, qint64 total) {
  const double f = total > 0 ? std::clamp(double(sent) / double(total), 0.0, 1.0) : 0.0;
  return GeometryReader([f](Size sz) {
           return View(ZStack(align::leading,
                              {Capsule().fill(P::card2()), Capsule().fill(P::blue()).frame({.width = sz.w * f})}));
         })
      .frame({.height = 4});
}

// One file of a bulk upload: nothing when it landed, else the row's text.
async::Task<std::optional<QString>> bulkOne(core::AppVm& vm, QString path, QString artist,
                                            std::shared_ptr<std::optional<QSet<QString>>> before,
                                            std::shared_ptr<QSet<QString>> claimed, core::Progress progress) {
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
      settleByOwnTracks(vm, before, claimed, std::make_shared<QString>()), std::move(progress));
  core::Once out = co_await up;
  if (out.ok()) co_return std::nullopt;
  if (out.busy) co_return QStringLiteral("уже загружается");
  co_return *why;
}

}  // namespace

QString bulkLabel(const BulkItem& b) {
  switch (b.st) {
    case 0: return QStringLiteral("в очереди");
    case 1: return QStringLiteral("загружаю…");
    case 2: return QStringLiteral("готово");
    default: return b.msg.isEmpty() ? QStringLiteral("ошибка") : b.msg;
  }
}

QString bulkButton(const QList<BulkItem>& items, bool busy, bool done) {
  if (done) return QStringLiteral("Готово");
  if (busy) {
    int answered = 0;
    for (const BulkItem& b : items) answered += b.st >= 2 ? 1 : 0;
    return QStringLiteral("Загружаю %1 из %2…").arg(answered).arg(items.size());
  }
  return QStringLiteral("Загрузить %1").arg(items.size());
}

QString sentText(qint64 sent, qint64 total) {
  total = std::max<qint64>(total, 0);
  sent = std::clamp<qint64>(sent, 0, total);
  const bool mb = total >= 1048576;
  const double unit = mb ? 1048576.0 / 10 : 1024.0;  // megabytes are shown in tenths
  const qint64 all = qint64(std::ceil(double(total) / unit));
  const qint64 out = sent == total ? all : std::min(all, qint64(std::floor(double(sent) / unit)));
  if (!mb) return QStringLiteral("Отправлено %1 из %2 КБ").arg(out).arg(all);
  auto tenths = [](qint64 v) { return QStringLiteral("%1,%2").arg(v / 10).arg(v % 10); };
  return QStringLiteral("Отправлено %1 из %2 МБ").arg(tenths(out), tenths(all));
}

QString allowanceText(int left, int lim) {
  if (lim < 1) return {};
  return QStringLiteral(" Сегодня осталось загрузок: %1 из %2.").arg(left).arg(lim);
}

View MUploadSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto& reg = shell::registry(c);
  std::shared_ptr<platform::Picker> picker = reg.services.picker;
  MusicStore* st = this->st;
  if (st) c.observe(*st);
  const QString stage = st ? st->stageName() : QString();
  const int left = st ? st->left() : 0, lim = st ? st->lim() : 0;
  const auto onClose = this->onClose;
  const AudioLimits limits = this->limits;

  // The artist account's name stands in the artist field from the start.
  c.onAppear([c, stage] {
    if (c->artist.isEmpty() && !stage.isEmpty()) c.set(&State::artist, core::firstGraphemes(stage, kFieldMax));
  });

  // One picked file: read off the main thread, then taken in unless refused.
  auto readOne = [c, &vm, limits](const QString& path) {
    c.set(&State::reading, true);
    async::spawn([c, &vm, limits, path]() -> async::Task<void> {
      auto job = async::offMain<AudioFile>([path, limits] { return readAudioFile(path, limits); });
      std::optional<AudioFile> f = co_await job;
      c.set(&State::reading, false);
      if (!f) co_return;
      if (f->status == AudioFile::Ok && !f->probe.playable) f->status = AudioFile::Unreadable;
      if (f->status != AudioFile::Ok) {
        vm.say(audioRefusal(f->status));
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
  };
  // Files from the dialog or dropped on the sheet: one is read into the
  // form, several make the bulk list. The bulk list takes no more files.
  auto takeFiles = [c, readOne](const QStringList& paths) {
    if (paths.isEmpty() || !c->bulk.isEmpty() || c->busy) return;
    if (paths.size() == 1) {
      readOne(paths.first());
      return;
    }
    QList<BulkItem> items;
    for (const QString& p : paths)
      items.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces), p, 0, QString(), QFileInfo(p).size()});
    c.set(&State::bulk, items);
  };
  auto pickFiles = [picker, takeFiles] {
    if (!picker) return;
    platform::Picker::Request r;
    r.images = false;
    r.audio = true;
    r.max = 100;
    r.title = QStringLiteral("Выбрать файл или несколько");
    picker->pick(r, takeFiles);
  };
  if (pickAtOnce) c.onAppear(pickFiles);

  // A cover: squared and encoded off the main thread.
  auto takeCover = [c, &vm](const QString& path) {
    async::spawn([c, &vm, path]() -> async::Task<void> {
      using Out = std::optional<std::pair<QByteArray, QImage>>;
      auto job = async::offMain<Out>([path]() -> Out {
        // Read no further than a photo may take: a bigger file is refused
        // by its size, before a byte of it is read.
        std::optional<QByteArray> jpeg = media::squareJpegFile(path);
        if (!jpeg) return std::nullopt;
        QImage img = QImage::fromData(*jpeg, "JPEG");
        if (img.isNull()) return std::nullopt;
        return std::make_pair(*jpeg, img);
      });
      std::optional<Out> out = co_await job;
      if (!out) co_return;
      if (!*out) {
        vm.say(QStringLiteral("Не удалось прочитать фото"));
        co_return;
      }
      c.update([&out](State& s) {
        s.cover = (*out)->first;
        s.coverImg = (*out)->second;
      });
    });
  };
  auto pickCover = [picker, takeCover, c] {
    if (!picker || c->busy) return;
    platform::Picker::Request r;
    r.images = true;
    r.max = 1;
    r.title = QStringLiteral("Обложка");
    picker->pick(r, [takeCover](QStringList paths) {
      if (!paths.isEmpty()) takeCover(paths.first());
    });
  };

  // Publishing the one file.
  auto send = [c, &vm, onClose] {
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
    async::spawn([c, &vm, bus = shell::bus(c), onClose, path, data, cover, mime]() -> async::Task<void> {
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
      auto before = std::make_shared<std::optional<QSet<QString>>>();
      {
        auto t = ownIds(vm);
        *before = co_await t;
      }
      auto found = std::make_shared<QString>();
      auto up = vm.uploadOnce(path, data, mime, QStringLiteral("Не получилось загрузить"),
                              [&vm](const QString& t) { vm.say(t); },
                              settleByOwnTracks(vm, before, std::make_shared<QSet<QString>>(), found), progress);
      core::Once out = co_await up;
      if (!out.ok()) {
        idle();
        co_return;
      }
      std::optional<core::Rec> track = out.rec ? out.rec->obj(u"track") : std::nullopt;
      const QString id = track ? track->str(u"id") : *found;
      bool coverFailed = false;
      if (!cover.isEmpty() && (track || !found->isEmpty())) {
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
  };

  // The bulk run: one file after another.
  auto run = [c, &vm, onClose] {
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
    async::spawn([c, &vm, bus = shell::bus(c), items, artist, stop]() -> async::Task<void> {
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
        auto before = std::make_shared<std::optional<QSet<QString>>>();
        {
          auto t = ownIds(vm);
          *before = co_await t;
        }
        auto claimed = std::make_shared<QSet<QString>>();
        for (qsizetype i = 0; i < items.size(); ++i) {
          if (*stop) {
            for (qsizetype j = i; j < items.size(); ++j) mark(j, 3, kStopped);
            failed += int(items.size() - i);
            break;
          }
          mark(i, 1, QString());
          auto one = bulkOne(vm, items[i].path, artist, before, claimed,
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
  };

  std::vector<View> col;
  auto caption = [](const QString& t) { return Text(t).font(Font::system(13)).foreground(P::muted()); };
  if (c->bulk.isEmpty()) {
    col.push_back(caption(QStringLiteral("MP3 или M4A до 25 МБ и 10 минут. Трек сразу появится у всех. Загружай только то, "
                                         "что имеешь право публиковать.") +
                          allowanceText(left, lim)));
    View tileInside = c->coverImg.isNull()
                          ? View(Text(QStringLiteral("Обложка")).font(Font::system(13)).foreground(P::muted()))
                          : View(Image(c->coverImg).resizable().scaledToFill().frame(98, 98).clipShape(RoundedRectangle(18)));
    View tile = ZStack({RoundedRectangle(18).fill(QColor(255, 255, 255, 15)),
                        RoundedRectangle(18).strokeBorder(QColor(255, 255, 255, 56), StrokeStyle{.width = 1.5, .dash = {5, 4}}),
                        tileInside})
                    .frame(98, 98)
                    .contentShape(RoundedRectangle(18))
                    .onTap(pickCover)
                    .onDropFiles([takeCover](QStringList p) { takeCover(p.first()); },
                                 [](const QString& p) { return platform::Picker::takes({}, p); })
                    .id(QStringLiteral("up:cover"));
    QString fileLine;
    if (!c->fname.isEmpty()) fileLine = c->fname + (c->dur > 0 ? QStringLiteral(" · ") + mDur(c->dur) : QString());
    const QString fileBtnText = c->reading   ? QStringLiteral("Читаю файл…")
                                : c->hasFile ? QStringLiteral("Другой файл")
                                             : QStringLiteral("Выбрать файл или несколько");
    View fileBtn = Button(Text(fileBtnText)
                              .font(Font::system(15, Weight::Bold))
                              .foreground(Qt::white)
                              .padding(Vertical, 12)
                              .frame({.maxWidth = inf})
                              .background(RoundedRectangle(14).fill(QColor(255, 255, 255, 31))),
                          pickFiles)
                       .disabled(c->busy || c->reading);
    std::vector<View> side{fileBtn};
    if (!fileLine.isEmpty())
      side.push_back(Text(fileLine).font(Font::system(12.5)).foreground(P::muted()).lineLimit(2));
    col.push_back(HStack({.spacing = 12}, {tile, VStack({.spacing = 6, .align = HGuide::Leading}, std::move(side))})
                      .padding(Top, 6));
    col.push_back(caption(QStringLiteral("Название")));
    col.push_back(shell::Field{capped(c.bind(&State::title)), QStringLiteral("Название трека")});
    col.push_back(caption(QStringLiteral("Исполнитель")));
    col.push_back(shell::Field{capped(c.bind(&State::artist)), QStringLiteral("Имя артиста (feat. — через запятую)")});
    const bool ready = !c->busy && c->hasFile && !core::trimSpaceTab(c->title).trimmed().isEmpty() &&
                       !core::trimSpaceTab(c->artist).trimmed().isEmpty();
    const QString btn = c->busy ? (c->step.isEmpty() ? QStringLiteral("Загружаю…") : c->step) : QStringLiteral("Опубликовать");
    col.push_back(View(shell::PrimaryBtn{btn, ready, P::blue(), send}).defaultAction().padding(Top, 6));
    if (c->busy && c->total > 0) {
      // The track's bytes as they go out; the button keeps saying what runs.
      col.push_back(VStack({.spacing = 6, .align = HGuide::Leading},
                           {sentBar(c->sent, c->total),
                            Text(sentText(c->sent, c->total)).font(Font::system(12.5)).foreground(P::muted())})
                        .id(QStringLiteral("up:sent")));
    }
  } else {
    const QList<BulkItem>& items = c->bulk;
    col.push_back(caption(QStringLiteral("Загрузить сразу %1: название и исполнитель берутся из тегов файла, а если их нет — из "
                                         "имени «Артист - Название». Загружай только то, что имеешь право публиковать.")
                              .arg(items.size()) +
                          allowanceText(left, lim)));
    col.push_back(caption(QStringLiteral("Исполнитель для всех (необязательно)")));
    // Frozen while the run goes: every file of it carries the same artist.
    const bool frozen = c->bulkBusy;
    col.push_back(shell::Field{c.bind(&State::artist).filtered([frozen](const QString&, const QString& next) {
                                 if (frozen) return std::optional<QString>();
                                 return std::optional<QString>(core::firstGraphemes(next, kFieldMax));
                               }),
                               QStringLiteral("Если пусто — берём из файла")});
    std::vector<View> rows;
    qint64 total = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
      const BulkItem& b = items[i];
      total += b.size;
      const QColor colour = b.st == 0 ? P::muted() : b.st == 1 ? P::blue() : b.st == 2 ? QColor(0xFF34D399) : QColor(0xFFFF6B6B);
      if (i > 0) rows.push_back(Rectangle().fill(QColor(255, 255, 255, 20)).frame({.height = 0.5}));
      rows.push_back(HStack({.spacing = 8},
                            {
                                Text(QFileInfo(b.path).fileName()).font(Font::system(13.5)).foreground(P::text()).lineLimit(1),
                                Spacer(8),
                                Text(bulkLabel(b))
                                    .font(Font::system(12.5))
                                    .foreground(colour)
                                    .lineLimit(2)
                                    .multilineTextAlignment(HGuide::Trailing)
                                    .frame({.maxWidth = 170, .alignment = align::trailing}),
                            })
                         .padding(Insets{9, 12, 9, 12})
                         .id(b.id));
    }
    col.push_back(VStack({.spacing = 0}, std::move(rows))
                      .background(RoundedRectangle(14).fill(QColor(255, 255, 255, 13)))
                      .clipShape(RoundedRectangle(14)));
    col.push_back(View(shell::PrimaryBtn{bulkButton(items, c->bulkBusy, c->bulkDone), !c->bulkBusy, P::blue(), run})
                      .padding(Top, 6));
    if (c->bulkBusy) {
      // How far the run is, by bytes sent of all the files, and a way to
      // stop before the next file.
      auto stop = c->stop;
      col.push_back(sentBar(c->bulkSent + c->bulkNow, total));
      col.push_back(HStack({.spacing = 8},
                           {
                               Text(sentText(c->bulkSent + c->bulkNow, total))
                                   .font(Font::system(12.5))
                                   .foreground(P::muted()),
                               Spacer(),
                               Button(Text(*stop ? QStringLiteral("Останавливаю…") : QStringLiteral("Остановить"))
                                          .font(Font::system(13, Weight::Semibold))
                                          .foreground(P::red()),
                                      [c, stop] {
                                        *stop = true;
                                        c.update([](State&) {});
                                      }),
                           }));
    }
  }

  View content = ScrollView(VStack({.spacing = 10, .align = HGuide::Leading}, std::move(col))
                                .padding(Horizontal, 14)
                                .padding(Bottom, 30))
                     .onDropFiles(takeFiles, [](const QString& p) {
                       platform::Picker::Request r;
                       r.images = false;
                       r.audio = true;
                       return platform::Picker::takes(r, p);
                     });
  return shell::FullSheet{QStringLiteral("Загрузить трек"), onClose, View(), content};
}

}  // namespace music
