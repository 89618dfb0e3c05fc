#pragma once
// The music tab's home document: the wave, the chart, new uploads, artists,
// albums, the liked count and the user's own music account.
#include <QList>

#include "async/Store.h"
#include "async/Task.h"
#include "music/MusicModels.h"

namespace core {
class AppVm;
class Rec;
}  // namespace core

namespace music {

class MusicStore : public async::Store {
 public:
  async::Published<QList<MTrack>> wave{this};
  async::Published<QList<MTrack>> chart{this};  // its first kChartShown
  static constexpr qsizetype kChartShown = 10;
  async::Published<QList<MTrack>> fresh{this};
  async::Published<QList<MGroup>> artists{this};
  async::Published<QList<MAlbum>> albums{this};
  async::Published<int> liked{this, 0};
  async::Published<bool> isArtist{this, false};
  async::Published<QString> stageName{this};
  async::Published<int> left{this, 0};
  async::Published<int> lim{this, 0};
  async::Published<bool> banned{this, false};
  async::Published<bool> loaded{this, false};
  async::Published<bool> failed{this, false};

  // Fetches "/api/mod/music/home" through the view model without a toast on
  // failure. Loads may overlap: the last answer to arrive wins.
  async::Task<void> load(core::AppVm& vm);

  // Whether a home document can be shown: its lists as lists (one left out
  // is empty, but at least one is there), and the liked count a number when
  // it is sent. One that cannot is a failed load: what was shown stays.
  static bool readable(const core::Rec& doc);
  // Takes one home document; a track, artist or album of it that cannot be
  // shown is left out.
  void apply(const core::Rec& doc);

 private:
  // What a home document is made into; made where the answer is read (on
  // the pool for a large one: shelves of thousands of items).
  struct Home;
  static Home made(const core::Rec& doc);
  void take(Home h);
};

}  // namespace music
