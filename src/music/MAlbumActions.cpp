// What the album sheet does, apart from drawing: loading what it edits and
// saving the album; and the album page's deletion.
#include <QJsonArray>
#include <QSet>
#include <memory>

#include "async/Bus.h"
#include "core/AppVm.h"
#include "core/NewIds.h"
#include "core/Net.h"
#include "core/Pct.h"
#include "music/MAlbumSheet.h"
#include "music/MLib.h"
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

// Whether the album as the service holds it is what an edit asked for. The
// service fills an empty artist line from the first track and a cover left
// empty from the tracks, so those are compared only when the edit named them.
bool holdsEdit(const MAlbum& a, const QJsonObject& edit) {
  QStringList ids;
  for (const QJsonValue& v : edit.value(u"ids").toArray()) ids << v.toString();
  const QString artist = edit.value(u"artist").toString();
  const QString cvt = edit.value(u"cvt").toString();
  return a.title == edit.value(u"title").toString() && a.ids == ids && (artist.isEmpty() || a.artist == artist) &&
         (cvt.isEmpty() || a.cvt == cvt);
}

}  // namespace

async::Task<void> MAlbumSheet::load(ui::Ctx<State> c, core::AppVm& vm, std::optional<MAlbum> given) {
  if (given && !c->started)
    c.update([&given](State& s) {
      s.started = true;
      s.title = given->title;
      s.artist = given->artist;
      s.cvt = given->cvt;
      s.alb = given;
    });
  // What a failed request says; nothing for one that was cancelled or
  // ended the session.
  auto why = std::make_shared<QString>();
  auto fail = [why](const QString& t) { *why = t; };
  auto failed = [c, why] {
    if (!why->isEmpty()) c.set(&State::failed, *why);
  };
  // Another try after the album came needs only the tracks.
  std::optional<MAlbum> a = c->alb ? c->alb : given;
  if (a && a->ids.isEmpty() && !a->id.isEmpty()) {
    auto t = vm.call(QStringLiteral("/api/mod/music/album?id=") + core::pct(a->id), std::nullopt, fail);
    std::optional<core::Rec> r = co_await t;
    if (!r) {
      failed();
      co_return;
    }
    std::optional<core::Rec> rec = r->obj(u"album");
    if (!rec || !MAlbum::readable(*rec)) {
      c.set(&State::failed, core::unreadableText());
      co_return;
    }
    a = MAlbum(*rec);
    // A field the user already changed keeps what they typed.
    const MAlbum was = given.value_or(MAlbum());
    c.update([&a, &was](State& s) {
      if (s.title == was.title) s.title = a->title;
      if (s.artist == was.artist) s.artist = a->artist;
      if (s.cvt == was.cvt) s.cvt = a->cvt;
      s.alb = a;
    });
  }
  auto t = vm.call(QStringLiteral("/api/mod/music/mine"), std::nullopt, fail);
  std::optional<core::Rec> r = co_await t;
  // No list is no "no tracks": the failure stays in its place, and nothing
  // can be chosen or saved until another try brings the tracks.
  const std::optional<QList<MTrack>> listed = r ? mList<MTrack>(*r, u"items") : std::nullopt;
  if (r && !listed) *why = core::unreadableText();
  if (!listed) {
    failed();
    co_return;
  }
  const QList<MTrack> mine = *listed;
  QSet<QString> own;
  for (const MTrack& i : mine) own.insert(i.id);
  const QSet<QString> albums = albumIds(*r);
  QStringList sel;
  if (a)
    for (const QString& id : a->ids)
      if (own.contains(id) && !sel.contains(id)) sel.push_back(id);
  c.update([&](State& s) {
    s.mine = mine;
    if (a) s.sel = sel;
    s.loaded = true;
    s.failed.clear();
    if (!s.albumsBefore) s.albumsBefore = albums;
  });
}

void MAlbumSheet::save(ui::Ctx<State> c, core::AppVm& vm, bool editing, std::function<void(const QString&)> onDone,
                       const QString& cover) {
  // Without the own tracks nothing was chosen from them: an empty choice
  // is no album.
  if (c->busy || !c->loaded) return;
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
    // A save is sent once, however often its answer is lost: a retry of the
    // same form carries the same request id (a changed form is another
    // save). A lost answer is settled by what the service holds: for a new
    // album, the own albums (one the service did not have when the sheet
    // loaded is this one; an older album of the same title is not); for an
    // edit, the album read again.
    std::function<async::Task<bool>()> reload;
    if (!editing)
      reload = [&vm, made]() -> async::Task<bool> {
        auto t = vm.call(QStringLiteral("/api/mod/music/mine"), std::nullopt, [](const QString&) {});
        std::optional<core::Rec> r = co_await t;
        co_return made->take(r ? std::optional<QSet<QString>>(albumIds(*r)) : std::nullopt);
      };
    else
      reload = [&vm, body]() -> async::Task<bool> {
        const QString id = body.value(u"id").toString();
        auto t = vm.call(QStringLiteral("/api/mod/music/album?id=") + core::pct(id), std::nullopt,
                         [](const QString&) {});
        std::optional<core::Rec> r = co_await t;
        const std::optional<core::Rec> a = r ? r->obj(u"album") : std::nullopt;
        co_return a && MAlbum::readable(*a) && holdsEdit(MAlbum(*a), body);
      };
    auto call = vm.callOnce(QStringLiteral("/api/mod/music/album"), body, nullptr, reload);
    core::Once out = co_await call;
    c.set(&State::busy, false);
    if (!out.ok()) co_return;
    if (bus) bus->post(musicChanged);
    vm.say(editing ? QStringLiteral("Альбом сохранён") : QStringLiteral("Альбом собран"));
    QString id = editing ? body.value(u"id").toString() : made->found;
    if (out.rec)
      if (auto a = out.rec->obj(u"album")) id = a->str(u"id");
    if (onDone) onDone(id);
  });
}

async::Task<bool> MAlbumPage::remove(core::AppVm& vm, QString id) {
  // After a lost answer the own albums tell: without this one it is gone,
  // which is the deletion done; with it, the user hears that it may not
  // have gone through, and another try carries the same request id.
  std::function<async::Task<bool>()> gone = [&vm, id]() -> async::Task<bool> {
    auto t = vm.call(QStringLiteral("/api/mod/music/mine"), std::nullopt, [](const QString&) {});
    std::optional<core::Rec> r = co_await t;
    co_return r && !albumIds(*r).contains(id);
  };
  auto call = vm.callOnce(QStringLiteral("/api/mod/music/album"), QJsonObject{{"act", "del"}, {"id", id}}, nullptr, gone);
  const core::Once out = co_await call;
  co_return out.ok();
}

}  // namespace music
