#pragma once
// The music tab: one page shown in place by one page value, the home page
// with the personal wave, and the sheets the pages ask for. Reads the app's
// MusicPlayer, MusicStore and AppVm from the environment.
#include <QString>
#include <functional>
#include <optional>

#include "music/MusicModels.h"
#include "ui/Ui.h"

namespace music {

class MusicPlayer;
class MusicStore;

// The page the tab shows. There is no stack: every library page's back
// goes straight home.
struct MPage {
  enum Kind { Home, Search, Liked, Mine, Artist, Album } kind = Home;
  QString arg;  // the artist key or the album id
  static MPage home() { return {}; }
  static MPage artist(const QString& key) { return {Artist, key}; }
  static MPage album(const QString& id) { return {Album, id}; }
  friend bool operator==(const MPage&, const MPage&) = default;
};

// What a library page may ask of the tab.
struct MPageCalls {
  std::function<void()> onBack;
  std::function<void(const QString& key)> onArtist;
  std::function<void(const MTrack&)> onMore;
  std::function<void(const QString& id)> onAlbum;
  std::function<void()> onUpload;
  std::function<void()> onBuild;
  std::function<void(const MAlbum&)> onEdit;
  std::function<void()> openUpload, openBulkUpload;
  std::function<void(const QString& albumId)> openAlbumEditor;
};

// The library pages and sheets (MLibrary.cpp): every page but home, the
// track sheet, the upload sheet and the album builder.
ui::View libraryPage(const MPage& page, const MPageCalls& calls);
ui::View trackSheet(const MTrack& t, std::function<void(const QString& key)> onArtist);
// How the track sheet is presented, from the music tab and from the full
// player alike: at half the height only.
ui::SheetOpts trackSheetOpts();
// The upload sheet (MUploadSheet) over the tab's store; with `pickAtOnce`
// it opens the file dialog for several files as it appears.
ui::View uploadSheet(std::function<void()> onClose, bool pickAtOnce = false);
ui::View albumSheet(std::optional<MAlbum> album, std::function<void()> onClose, std::function<void(const QString&)> onDone);
// A row of album cards; onTap gets the album id.
ui::View albumRow(const QList<MAlbum>& albums, std::function<void(const QString&)> onTap);

struct MusicScreen {
  struct State {
    MPage page;
    bool upload = false;
    bool bulkPick = false;  // the upload sheet opens the dialog for several files at once
    std::optional<MTrack> menu;
    bool build = false;
    std::optional<MAlbum> editAlb;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// The home page's wave card.
struct MWaveHero {
  ui::View body(ui::Ctx<>& c) const;
};

// The home page (the tab's page while it is `home`).
struct MHome {
  std::function<void(MPage)> go;
  std::function<void(const MTrack&)> onMore;
  std::function<void()> onUpload;  // the upload request (the ban is checked here)
  struct State {
    bool below = false;  // the sections below the first screen are built
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// "сердечки", or the number of liked tracks with its word.
QString likedSub(int liked);

}  // namespace music
