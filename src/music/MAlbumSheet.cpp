/*
 * Draws the sheet that creates or edits an album, with the rules for choosing tracks kept apart in
 * albumpick as plain functions on lists. The state holds the chosen ids in album order (sel) and
 * the user's own tracks (mine); row order, numbers, covers and the summary are worked out from
 * these two on each build. Taps change only the state, and the next build shows the result.
 * Loading must succeed before saving is enabled, and the save receives the cover worked out here,
 * not the raw pick.
 */
#include "music/MAlbumSheet.h"

#include <QHash>

#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "music/MIcons.h"
#include "shell/Forms.h"

namespace music {

using namespace ui;
namespace P = core::P;

namespace albumpick {

namespace {
// The pointers lead into mine, so the map must not outlive that list or a change to it. If an id
// occurs twice, the first track wins.
QHash<QString, const MTrack*> byId(const QList<MTrack>& mine) {
  QHash<QString, const MTrack*> by;
  for (const MTrack& t : mine)
    if (!by.contains(t.id)) by.insert(t.id, &t);
  return by;
}
}  // namespace

// A new id goes to the end, so the order of taps is the album order. Removing closes the gap: in
// a, b, c, dropping b makes c number 2, and tapping b again puts it third.
void toggle(QStringList& sel, const QString& id) {
  const qsizetype at = sel.indexOf(id);
  if (at >= 0)
    sel.removeAt(at);
  else
    sel.push_back(id);
}

// The first track and an index outside the list are left alone. The index comes from a row drawn
// earlier, so it is checked against the list as it is now.
void up(QStringList& sel, int i) {
  if (i > 0 && i < sel.size()) sel.swapItemsAt(i, i - 1);
}

void down(QStringList& sel, int i) {
  if (i >= 0 && i + 1 < sel.size()) sel.swapItemsAt(i, i + 1);
}

// The cover the album would get: the picked track if it is still chosen and has a picture, else
// the first chosen track with one, else empty. With a, b, c chosen and pictures on b and c,
// picking c gives c, while picking a gives b.
QString effectiveCover(const QStringList& sel, const QList<MTrack>& mine, const QString& picked) {
  const auto by = byId(mine);
  QString first;
  for (const QString& id : sel) {
    const MTrack* t = by.value(id);
    if (!t || t->cv <= 0) continue;
    if (id == picked) return id;
    // No return yet: the picked track may stand further on.
    if (first.isEmpty()) first = id;
  }
  return first;
}

// Chosen tracks first, in album order, then the rest in their own order: tracks a, b, c with c, a
// chosen give c, a, b. A chosen id without a track is left out.
QList<MTrack> listOrder(const QStringList& sel, const QList<MTrack>& mine) {
  const auto by = byId(mine);
  QList<MTrack> out;
  QSet<QString> chosen;
  for (const QString& id : sel)
    if (const MTrack* t = by.value(id)) {
      out.push_back(*t);
      chosen.insert(id);
    }
  for (const MTrack& t : mine)
    if (!chosen.contains(t.id)) out.push_back(t);
  return out;
}

QString summary(const QStringList& sel, const QList<MTrack>& mine) {
  const auto by = byId(mine);
  QString s = QStringLiteral("Выбрано: %1 %2").arg(sel.size()).arg(tracksWord(int(sel.size())));
  // Stops here, or the one-minute minimum below would show for an empty choice.
  if (sel.isEmpty()) return s;
  qint64 secs = 0;
  // A negative length counts as 0, and an id without a track adds no time though it is in the
  // count above.
  for (const QString& id : sel)
    if (const MTrack* t = by.value(id)) secs += std::max(0, t->dur);
  // Rounded down with a minimum of 1: 40 seconds give 1, 150 give 2.
  const qint64 mins = secs < 60 ? 1 : secs / 60;
  return s + QStringLiteral(" · %1 мин").arg(mins);
}

}  // namespace albumpick

View MAlbumSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const std::optional<MAlbum> given = album;

  // Set up each time the sheet is shown: the fields at once, the own tracks
  // (and, for an album given by id alone, the album) as they come; again
  // for each other try after a failure.
  c.task(c->tries, [c, &vm, given]() { return load(c, vm, given); });

  // Decided by whether an album was given, not by what has loaded, so the title and button are
  // right from the first build.
  const bool editing = album.has_value();
  // The pick in cvt is not overwritten: dropping that track falls back to another cover, and
  // choosing it again brings the pick back.
  const QString eff = albumpick::effectiveCover(c->sel, c->mine, c->cvt);
  // The class name is needed: inside this lambda a bare save would mean the variable being
  // declared.
  auto save = [c, &vm, editing, onDone = onDone](const QString& cover) { MAlbumSheet::save(c, vm, editing, onDone, cover); };

  std::vector<View> col;
  // Cuts typed or pasted text to 80 characters as the user sees them; the edit itself is always
  // accepted.
  col.push_back(shell::Field{c.bind(&State::title).filtered([](const QString&, const QString& next) {
                               return std::optional<QString>(core::firstGraphemes(next, 80));
                             }),
                             QStringLiteral("Название альбома")});
  col.push_back(shell::Field{c.bind(&State::artist), QStringLiteral("Исполнитель (как у первого трека)")});
  col.push_back(Text(QStringLiteral("Треки: нажимай по порядку, стрелками меняй местами"))
                    .font(Font::system(13))
                    .foreground(P::muted())
                    .padding(Top, 4));
  if (!c->loaded && c->failed.isEmpty())
    col.push_back(Text(QStringLiteral("Загружаю…")).font(Font::system(14)).foreground(P::muted()));
  else if (!c->loaded)
    col.push_back(shell::loadFailed(c->failed, shell::retryLoad(c, &State::failed, &State::tries)).padding(Vertical, 10));

  std::vector<View> rows;
  for (const MTrack& t : albumpick::listOrder(c->sel, c->mine)) {
    // The index in sel, which up and down expect; -1 means not chosen. The mark shows it counted
    // from 1.
    const int pos = int(c->sel.indexOf(t.id));
    const bool chosen = pos >= 0;
    const QString id = t.id;
    View mark = ZStack({Circle().fill(chosen ? P::blue() : QColor(255, 255, 255, 31)),
                        when(chosen, Text(QString::number(pos + 1)).font(Font::system(12, Weight::Bold)).foreground(Qt::white))})
                    .frame(24, 24);
    std::vector<View> line{mark, Text(t.title).font(Font::system(15.5)).foreground(P::text()).lineLimit(1), Spacer(4)};
    if (!chosen) {
      line.push_back(Text(mDur(t.dur)).font(Font::system(12.5)).foreground(P::dim()));
    } else {
      // Named by track, not by place, so the button stays the same one when its row moves.
      line.push_back(Button(View(MIc{MI::down(), 18, Qt::white}).rotationEffect(180).frame(34, 34),
                            [c, pos] { c.update([pos](State& s) { albumpick::up(s.sel, pos); }); })
                         .id(QStringLiteral("up:") + id));
      line.push_back(Button(View(MIc{MI::down(), 18, Qt::white}).frame(34, 34),
                            [c, pos] { c.update([pos](State& s) { albumpick::down(s.sel, pos); }); })
                         .id(QStringLiteral("down:") + id));
    }
    rows.push_back(HStack({.spacing = 10}, std::move(line))
                       .padding(Insets{8, 12, 8, 12})
                       .background(Rectangle().fill(chosen ? QColor(255, 255, 255, 20) : QColor(Qt::transparent)))
                       .contentShape(Rectangle())
                       .onTap([c, id] { c.update([id](State& s) { albumpick::toggle(s.sel, id); }); })
                       .id(id));
  }
  col.push_back(VStack({.spacing = 0}, std::move(rows))
                    .background(RoundedRectangle(16).fill(QColor(255, 255, 255, 13)))
                    .clipShape(RoundedRectangle(16)));
  col.push_back(Text(QStringLiteral("Обложка: выбери из треков")).font(Font::system(13)).foreground(P::muted()).padding(Top, 4));

  std::vector<View> covers;
  {
    // Taking the first sel.size() entries yields the chosen tracks only while each chosen id has a
    // track in mine. load keeps to this by dropping foreign ids; otherwise an unchosen track would
    // slip in here.
    QList<MTrack> chosen = albumpick::listOrder(c->sel, c->mine).mid(0, c->sel.size());
    for (const MTrack& t : chosen) {
      // The same test as in effectiveCover, so whenever covers are listed, one of them is the
      // effective one.
      if (t.cv <= 0) continue;
      const QString id = t.id;
      // The ring follows eff, not cvt, and so marks the cover that will be saved even when the
      // user picked none.
      covers.push_back(View(MCover{t.id, t.cv, 12, 62})
                           .frame(62, 62)
                           .clipShape(RoundedRectangle(12))
                           .overlay(RoundedRectangle(12).stroke(id == eff ? QColor(Qt::white) : QColor(Qt::transparent), 2))
                           .onTap([c, id] { c.set(&State::cvt, id); })
                           .id(QStringLiteral("cover:") + id));
    }
  }
  if (!covers.empty())
    col.push_back(ScrollView({.axis = Axis::H, .indicators = false}, HStack({.spacing = 8}, std::move(covers))));
  else
    col.push_back(Text(QStringLiteral("У выбранных треков нет обложек — альбом будет без картинки"))
                      .font(Font::system(12.5))
                      .foreground(P::dim()));
  col.push_back(Text(albumpick::summary(c->sel, c->mine)).font(Font::system(13)).foreground(P::muted()));
  const QString btn = c->busy ? QStringLiteral("Сохраняю…") : editing ? QStringLiteral("Сохранить") : QStringLiteral("Создать альбом");
  // Nothing can be chosen before the own tracks are there, so nothing is
  // saved either (a list that failed to load is no empty choice).
  col.push_back(View(shell::PrimaryBtn{btn, !c->busy && c->loaded, P::blue(), [save, eff] { save(eff); }})
                    .defaultAction()
                    .padding(Top, 4));
  col.push_back(Rectangle().fill(QColor(Qt::transparent)).frame({.height = 30}));

  View content = ScrollView(VStack({.spacing = 10, .align = HGuide::Leading}, std::move(col)).padding(Horizontal, 14));
  return shell::FullSheet{editing ? QStringLiteral("Изменить альбом") : QStringLiteral("Собрать альбом"), onClose, View(),
                          content};
}

}  // namespace music
