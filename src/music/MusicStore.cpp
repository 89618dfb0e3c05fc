#include "music/MusicStore.h"

#include "core/AppVm.h"

namespace music {

namespace {
template <class T>
QList<T> listOf(const core::Rec& doc, QStringView key) {
  QList<T> out;
  for (const core::Rec& r : doc.arr(key)) out.append(T(r));
  return out;
}
int i32(qint64 v) { return int(std::clamp<qint64>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

async::Task<void> MusicStore::load(core::AppVm& vm) {
  auto doc = co_await vm.call(QStringLiteral("/api/mod/music/home"), std::nullopt, [](const QString&) {});
  if (!doc) {
    failed = !loaded();
    co_return;
  }
  apply(*doc);
}

void MusicStore::apply(const core::Rec& doc) {
  failed = false;
  wave = listOf<MTrack>(doc, u"wave");
  chart = listOf<MTrack>(doc, u"chart");
  fresh = listOf<MTrack>(doc, u"fresh");
  artists = listOf<MGroup>(doc, u"artists");
  albums = listOf<MAlbum>(doc, u"albums");
  liked = i32(doc.int_(u"liked"));
  const core::Rec me = doc.obj(u"me").value_or(core::Rec());
  isArtist = me.bool_(u"artist");
  stageName = me.str(u"name");
  left = i32(me.int_(u"left"));
  lim = i32(me.int_(u"lim"));
  banned = me.bool_(u"ban");
  loaded = true;
}

}  // namespace music
