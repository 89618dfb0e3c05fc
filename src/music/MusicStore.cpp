#include "music/MusicStore.h"

#include "core/AppVm.h"

namespace music {

namespace {
template <class T>
QList<T> listOf(const core::Rec& doc, QStringView key, qsizetype most = -1) {
  return mList<T>(doc, key, most).value_or(QList<T>());
}
int i32(qint64 v) { return int(std::clamp<qint64>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

async::Task<void> MusicStore::load(core::AppVm& vm) {
  auto doc = co_await vm.call(QStringLiteral("/api/mod/music/home"), std::nullopt, [](const QString&) {});
  if (!doc || !readable(*doc)) {
    failed = !loaded();
    co_return;
  }
  apply(*doc);
}

bool MusicStore::readable(const core::Rec& doc) {
  // A list the service leaves out is an empty shelf; one it sends as
  // anything but a list, or a home of no list at all, is not a home.
  bool any = false;
  for (QStringView key : {u"wave", u"chart", u"fresh", u"artists", u"albums"}) {
    if (!doc.listOrAbsent(key)) return false;
    any = any || doc.isList(key);
  }
  return any && (doc.type(u"liked") == QJsonValue::Undefined || doc.isInt(u"liked"));
}

void MusicStore::apply(const core::Rec& doc) {
  failed = false;
  wave = listOf<MTrack>(doc, u"wave");
  // The home shows and plays the chart's top ten alone.
  chart = listOf<MTrack>(doc, u"chart", MusicStore::kChartShown);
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
