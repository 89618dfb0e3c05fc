/*
 * Draws the track upload sheet from its State and turns that state into the Russian labels,
 * progress texts and bars the user sees. It has two layouts: a form for one track with cover,
 * title and artist, and a list of rows for a bulk run. Taps and drops go to MUploadActions, which
 * reads files, uploads in the background and writes its progress back into the same State, and
 * this code shows it on the next pass. The text helpers depend on their arguments alone, so they
 * hold no state between passes.
 */
#include "music/MUploadSheet.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "core/Trim.h"
#include "music/MusicModels.h"
#include "music/MusicStore.h"
#include "platform/Services.h"
#include "shell/Forms.h"
#include "shell/Registry.h"

namespace music {

using namespace ui;
namespace P = core::P;

namespace {

// Counted in graphemes, not UTF-16 units, so an emoji made of several code units uses up one place
// and is not cut in half.
constexpr int kFieldMax = 80;

// Shortens an edit that is too long instead of refusing it: pasting 100 characters keeps the first
// 80.
Binding<QString> capped(Binding<QString> b) {
  return b.filtered(
      [](const QString&, const QString& next) { return std::optional<QString>(core::firstGraphemes(next, kFieldMax)); });
}

// A thin bar of how much has gone out.
View sentBar(qint64 sent, qint64 total) {
  // A total of zero gives an empty bar instead of a division by zero. The clamp is needed because
  // bulk sizes are measured when the files are picked: a file that grew since can send more than
  // was counted. The fraction becomes a width only inside the GeometryReader, where the bar's real
  // size is known.
  const double f = total > 0 ? std::clamp(double(sent) / double(total), 0.0, 1.0) : 0.0;
  return GeometryReader([f](Size sz) {
           return View(ZStack(align::leading,
                              {Capsule().fill(P::card2()), Capsule().fill(P::blue()).frame({.width = sz.w * f})}));
         })
      .frame({.height = 4});
}

}  // namespace

// The states are the numbers runBulk marks: 0 waiting, 1 sending, 2 landed, 3 failed or skipped.
// Any other value reads as a failure, with the row's own message when there is one.
QString bulkLabel(const BulkItem& b) {
  switch (b.st) {
    case 0: return QStringLiteral("в очереди");
    case 1: return QStringLiteral("загружаю…");
    case 2: return QStringLiteral("готово");
    default: return b.msg.isEmpty() ? QStringLiteral("ошибка") : b.msg;
  }
}

// done is tested before busy. A file counts as answered from state 2 up, so failures count too: of
// five files with two landed, one failed and one sending, it says 3 of 5.
QString bulkButton(const QList<BulkItem>& items, bool busy, bool done) {
  if (done) return QStringLiteral("Готово");
  if (busy) {
    int answered = 0;
    for (const BulkItem& b : items) answered += b.st >= 2 ? 1 : 0;
    return QStringLiteral("Загружаю %1 из %2…").arg(answered).arg(items.size());
  }
  return QStringLiteral("Загрузить %1").arg(items.size());
}

// The total picks the unit for both numbers, so they can be compared. The total is rounded up and
// the sent part down, so the two meet only when the last byte is out. With 5000000 bytes in total
// and 2500000 sent, the tenths are 47.68 and 23.84, shown as 2,3 of 4,8 MB. A total of 1500 bytes
// is shown as 2 KB.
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

// Starts with a space because it is appended to a caption. A limit below 1, which is also what
// body passes when there is no store, adds nothing.
QString allowanceText(int left, int lim) {
  if (lim < 1) return {};
  return QStringLiteral(" Сегодня осталось загрузок: %1 из %2.").arg(left).arg(lim);
}

View MUploadSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto& reg = shell::registry(c);
  std::shared_ptr<platform::Picker> picker = reg.services.picker;
  MusicStore* st = this->st;
  // The store may be null: the stage name is then empty and the allowance is left out. Observing
  // it redraws the sheet when the store changes.
  if (st) c.observe(*st);
  const QString stage = st ? st->stageName() : QString();
  const int left = st ? st->left() : 0, lim = st ? st->lim() : 0;
  const auto onClose = this->onClose;
  const AudioLimits limits = this->limits;

  // The artist account's name stands in the artist field from the start.
  c.onAppear([c, stage] {
    // Only an empty field is filled, so typed text stays. The name is cut here because set goes
    // past the filter in capped. The bulk layout edits the same State::artist, so this name stands
    // there too until it is cleared.
    if (c->artist.isEmpty() && !stage.isEmpty()) c.set(&State::artist, core::firstGraphemes(stage, kFieldMax));
  });

  // The handlers below capture act by value, since they run after this call has returned.
  const MUploadActions act{c, &vm, picker, limits, onClose};
  if (pickAtOnce) c.onAppear([act] { act.pickFiles(); });
  const auto pickFiles = [act] { act.pickFiles(); };
  const auto takeFiles = [act](const QStringList& paths) { act.takeFiles(paths); };

  std::vector<View> col;
  auto caption = [](const QString& t) { return Text(t).font(Font::system(13)).foreground(P::muted()); };
  // takeFiles fills bulk only when more than one path comes in; a single file is read into the
  // form instead.
  if (c->bulk.isEmpty()) {
    // The limits in this text are written out by hand, while the files are checked against
    // AudioLimits: change both together.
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
                    .onTap([act] { act.pickCover(); })
                    .onDropFiles([act](QStringList p) { act.takeCover(p.first()); },
                                 [](const QString& p) { return platform::Picker::takes({}, p); })
                    .id(QStringLiteral("up:cover"));
    QString fileLine;
    if (!c->fname.isEmpty()) fileLine = c->fname + (c->dur > 0 ? QStringLiteral(" · ") + mDur(c->dur) : QString());
    // Reading is tested first because a file picked earlier stays in the state, with hasFile set,
    // while its replacement is being read.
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
    // trimmed() also drops other whitespace such as line breaks, so a title made only of those
    // leaves the button off. publish repeats the check for a file, busy and empty fields before it
    // starts.
    const bool ready = !c->busy && c->hasFile && !core::trimSpaceTab(c->title).trimmed().isEmpty() &&
                       !core::trimSpaceTab(c->artist).trimmed().isEmpty();
    // publish moves step from the track to the cover, so the button names the stage that is
    // running.
    const QString btn = c->busy ? (c->step.isEmpty() ? QStringLiteral("Загружаю…") : c->step) : QStringLiteral("Опубликовать");
    col.push_back(View(shell::PrimaryBtn{btn, ready, P::blue(), [act] { act.publish(); }}).defaultAction().padding(Top, 6));
    // publish sets total back to zero when it starts and again before the cover, so the bar shows
    // only once the track reports progress and goes away for the cover.
    if (c->busy && c->total > 0) {
      // The track's bytes as they go out; the button keeps saying what runs.
      col.push_back(VStack({.spacing = 6, .align = HGuide::Leading},
                           {sentBar(c->sent, c->total),
                            Text(sentText(c->sent, c->total)).font(Font::system(12.5)).foreground(P::muted())})
                        .id(QStringLiteral("up:sent")));
    }
  } else {
    // A reference into the state, good for this pass only; the handlers capture act, not items.
    const QList<BulkItem>& items = c->bulk;
    col.push_back(caption(QStringLiteral("Загрузить сразу %1: название и исполнитель берутся из тегов файла, а если их нет — из "
                                         "имени «Артист - Название». Загружай только то, что имеешь право публиковать.")
                              .arg(items.size()) +
                          allowanceText(left, lim)));
    col.push_back(caption(QStringLiteral("Исполнитель для всех (необязательно)")));
    // Frozen while the run goes: every file of it carries the same artist.
    const bool frozen = c->bulkBusy;
    // runBulk copies the artist when it starts, so an edit made later would show a name that is
    // not being sent. The empty optional turns the edit down.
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
      // The id is the one takeFiles generated for the entry, not the path, so the same file picked
      // twice still gives two distinct rows.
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
    // The button stays enabled after the run: runBulk then sees bulkDone and closes the sheet
    // instead of uploading again.
    col.push_back(View(shell::PrimaryBtn{bulkButton(items, c->bulkBusy, c->bulkDone), !c->bulkBusy, P::blue(), [act] { act.runBulk(); }})
                      .padding(Top, 6));
    if (c->bulkBusy) {
      // How far the run is, by bytes sent of all the files, and a way to
      // stop before the next file.
      const bool stopping = *c->stop;
      // bulkSent grows by a file's full size once it is answered, even if it failed, and bulkNow
      // returns to zero in the same update. With files of 3 and 5 MB, the first refused and 2 MB
      // of the second out, the bar stands at 5 of 8.
      col.push_back(sentBar(c->bulkSent + c->bulkNow, total));
      // The stop flag sits behind a pointer shared with the running loop, so stopBulk follows the
      // write with an empty update to get the new label drawn.
      col.push_back(HStack({.spacing = 8},
                           {
                               Text(sentText(c->bulkSent + c->bulkNow, total))
                                   .font(Font::system(12.5))
                                   .foreground(P::muted()),
                               Spacer(),
                               Button(Text(stopping ? QStringLiteral("Останавливаю…") : QStringLiteral("Остановить"))
                                          .font(Font::system(13, Weight::Semibold))
                                          .foreground(P::red()),
                                      [act] { act.stopBulk(); }),
                           }));
    }
  }

  View content = ScrollView(VStack({.spacing = 10, .align = HGuide::Leading}, std::move(col))
                                .padding(Horizontal, 14)
                                .padding(Bottom, 30))
                     .onDropFiles(takeFiles, [](const QString& p) {
                       // The same kinds as in pickFiles, so a drop accepts what the picker offers.
                       // takeFiles ignores a drop while a bulk list is shown or a track is being
                       // published.
                       platform::Picker::Request r;
                       r.images = false;
                       r.audio = true;
                       return platform::Picker::takes(r, p);
                     });
  return shell::FullSheet{QStringLiteral("Загрузить трек"), onClose, View(), content};
}

}  // namespace music
