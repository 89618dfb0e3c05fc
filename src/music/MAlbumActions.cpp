// What the album sheet does, apart from drawing: loading what it edits and
// saving the album.
#include <QJsonArray>
#include <QSet>

#include "async/Bus.h"
#include "core/AppVm.h"
#include "core/NewIds.h"
#include "core/Pct.h"
#include "music/MAlbumSheet.h"
#include "shell/Client.h"

namespace music {

namespace {

using State = MAlbumSheet::State;

// White space other than line breaks, off both ends.
QString trimNoBreaks(const QString& s) {
  qsizetype a = 0, b = s.size();
  auto blank = [](QChar ch) { return ch.isSpace() && ch != u'\n' && ch != u'\r' && ch != QChar(0x2028) && ch != QChar(0x2029); };
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.mid(a, b - a);
}

QSet<QString> albumIds(const core::Rec& mine) {
  QSet<QString> ids;
  for (const core::Rec& a : mine.arr(u"albums")) ids.insert(a.str(u"id"));
  return ids;
}

}  // namespace

async::Task<void> MAlbumSheet::load(ui::Ctx<State> c, core::AppVm& vm, std::optional<MAlbum> given) {
  std::optional<MAlbum> a = given;
  if (a && !c->started)
    c.update([&a](State& s) {
      s.started = true;
      s.title = a->title;
      s.artist = a->artist;
      s.cvt = a->cvt;
      s.alb = a;
    });
  if (a && a->ids.isEmpty() && !a->id.isEmpty()) {
    const QString part = core::pct(a->id);
    auto t = vm.call(QStringLiteral("/api/mod/music/album?id=") + part);
    std::optional<core::Rec> r = co_await t;
    if (!r) co_return;
    std::optional<core::Rec> rec = r->obj(u"album");
    if (!rec) co_return;
    a = MAlbum(*rec);
    c.update([&a](State& s) {
      s.title = a->title;
      s.artist = a->artist;
      s.cvt = a->cvt;
      s.alb = a;
    });
  }
  auto t = vm.call(QStringLiteral("/api/mod/music/mine"));
  std::optional<core::Rec> r = co_await t;
  if (!r) co_return;
  QList<MTrack> mine;
  QSet<QString> own;
  for (const core::Rec& i : r->arr(u"items")) {
    mine.push_back(MTrack(i));
    own.insert(mine.back().id);
  }
  const QSet<QString> albums = albumIds(*r);
  QStringList sel;
  if (a)
    for (const QString& id : a->ids)
      if (own.contains(id) && !sel.contains(id)) sel.push_back(id);
  c.update([&](State& s) {
    s.mine = mine;
    if (a) s.sel = sel;
    s.loaded = true;
    if (!s.albumsBefore) s.albumsBefore = albums;
  });
}

void MAlbumSheet::save(ui::Ctx<State> c, core::AppVm& vm, bool editing, std::function<void(const QString&)> onDone,
                       const QString& cover) {
  if (c->busy) return;
  const QString title = trimNoBreaks(c->title);
  if (title.isEmpty()) {
    vm.say(QStringLiteral("Назови альбом"));
    return;
  }
  if (c->sel.size() < 2) {
    vm.say(QStringLiteral("Выбери минимум 2 трека"));
    return;
  }
  c.set(&State::busy, true);
  const QJsonObject body{{"act", editing ? "edit" : "create"},
                         {"id", editing && c->alb ? c->alb->id : QString()},
                         {"title", title},
                         {"artist", trimNoBreaks(c->artist)},
                         {"ids", QJsonArray::fromStringList(c->sel)},
                         {"cvt", cover}};
  auto made = std::make_shared<core::NewIds>(core::NewIds{.before = c->albumsBefore});
  (void)async::spawn([c, &vm, bus = shell::bus(c), editing, onDone, body, made]() -> async::Task<void> {
    // A new album is created once, however often the answer is lost: a
    // retry carries the same request id, and a lost answer is settled by
    // the own albums: one the service did not have when the sheet loaded is
    // this one. An older album of the same title is not.
    std::function<async::Task<bool>()> reload;
    if (!editing)
      reload = [&vm, made]() -> async::Task<bool> {
        auto t = vm.call(QStringLiteral("/api/mod/music/mine"), std::nullopt, [](const QString&) {});
        std::optional<core::Rec> r = co_await t;
        co_return made->take(r ? std::optional<QSet<QString>>(albumIds(*r)) : std::nullopt);
      };
    auto call = vm.callOnce(QStringLiteral("/api/mod/music/album"), body, nullptr, reload);
    core::Once out = co_await call;
    c.set(&State::busy, false);
    if (!out.ok()) co_return;
    if (bus) bus->post(musicChanged);
    vm.say(editing ? QStringLiteral("Альбом сохранён") : QStringLiteral("Альбом собран"));
    QString id = made->found;
    if (out.rec)
      if (auto a = out.rec->obj(u"album")) id = a->str(u"id");
    if (onDone) onDone(id);
  });
}

}  // namespace music
