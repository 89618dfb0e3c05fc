/*
 * Fetches the music home document and turns it into the published fields the tab's pages read.
 * load checks the answer with readable and builds a plain Home with made inside the call's
 * callback, and take moves it into the fields once the wait is over. apply goes through made and
 * take alone, so it does not check the document.
 */
#include "music/MusicStore.h"

#include "core/AppVm.h"

namespace music {

namespace {
template <class T>
QList<T> listOf(const core::Rec& doc, QStringView key, qsizetype most = -1) {
  return mList<T>(doc, key, most).value_or(QList<T>());
}
// Clamps where a plain cast would wrap: 3000000000 becomes 2147483647.
int i32(qint64 v) { return int(std::clamp<qint64>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

struct MusicStore::Home {
  QList<MTrack> wave, chart, fresh;
  QList<MGroup> artists;
  QList<MAlbum> albums;
  int liked = 0;
  bool isArtist = false;
  QString stageName;
  int left = 0, lim = 0;
  bool banned = false;
};

async::Task<void> MusicStore::load(core::AppVm& vm) {
  // Shared with the callback, which fills it; it stays empty when the document is unreadable,
  // hence the second test after the wait.
  auto home = std::make_shared<std::optional<Home>>();
  auto doc = co_await vm.callMadeIfLarge(
      QStringLiteral("/api/mod/music/home"),
      [home](const core::Rec& d) {
        if (readable(d)) *home = made(d);
        return true;
      },
      [](const QString&) {});
  if (!doc || !*home) {
    // Once a load has succeeded, a failed one leaves this false and the old lists in place.
    failed = !loaded();
    co_return;
  }
  take(std::move(**home));
}

bool MusicStore::readable(const core::Rec& doc) {
  // A list the service leaves out is an empty shelf; one it sends as
  // anything but a list, or a home of no list at all, is not a home.
  bool any = false;
  for (QStringView key : {u"wave", u"chart", u"fresh", u"artists", u"albums"}) {
    if (!doc.listOrAbsent(key)) return false;
    any = any || doc.isList(key);
  }
  // A lone "chart": [] passes; a lone "liked": 5 does not, having no list.
  return any && (doc.type(u"liked") == QJsonValue::Undefined || doc.isInt(u"liked"));
}

MusicStore::Home MusicStore::made(const core::Rec& doc) {
  Home h;
  h.wave = listOf<MTrack>(doc, u"wave");
  // The home shows and plays the chart's top ten alone.
  h.chart = listOf<MTrack>(doc, u"chart", MusicStore::kChartShown);
  h.fresh = listOf<MTrack>(doc, u"fresh");
  h.artists = listOf<MGroup>(doc, u"artists");
  h.albums = listOf<MAlbum>(doc, u"albums");
  h.liked = i32(doc.int_(u"liked"));
  const core::Rec me = doc.obj(u"me").value_or(core::Rec());
  h.isArtist = me.bool_(u"artist");
  h.stageName = me.str(u"name");
  h.left = i32(me.int_(u"left"));
  h.lim = i32(me.int_(u"lim"));
  h.banned = me.bool_(u"ban");
  return h;
}

void MusicStore::apply(const core::Rec& doc) { take(made(doc)); }

void MusicStore::take(Home h) {
  failed = false;
  wave = std::move(h.wave);
  chart = std::move(h.chart);
  fresh = std::move(h.fresh);
  artists = std::move(h.artists);
  albums = std::move(h.albums);
  liked = h.liked;
  isArtist = h.isArtist;
  stageName = std::move(h.stageName);
  left = h.left;
  lim = h.lim;
  banned = h.banned;
  // Set last, so whoever sees it true finds the lists already filled.
  loaded = true;
}

}  // namespace music
