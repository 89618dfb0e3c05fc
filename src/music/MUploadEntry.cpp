// The tab's entries into the upload sheet and the album sheet.
#include "music/MAlbumSheet.h"
#include "music/MUploadSheet.h"
#include "music/MusicScreen.h"
#include "music/MusicStore.h"

namespace music {

namespace {

// Hands the sheet the tab's store from the environment.
struct MUploadHost {
  std::function<void()> onClose;
  bool pickAtOnce = false;
  ui::View body(ui::Ctx<>& c) const {
    MUploadSheet sheet;
    sheet.st = c.env().object<MusicStore>();
    sheet.onClose = onClose;
    sheet.pickAtOnce = pickAtOnce;
    return sheet;
  }
};

}  // namespace

ui::View uploadSheet(std::function<void()> onClose, bool pickAtOnce) { return MUploadHost{std::move(onClose), pickAtOnce}; }

ui::View albumSheet(std::optional<MAlbum> album, std::function<void()> onClose, std::function<void(const QString&)> onDone) {
  return MAlbumSheet{std::move(album), std::move(onClose), std::move(onDone)};
}

}  // namespace music
