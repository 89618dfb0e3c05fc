// The tab's way to its library pages (MLib.h): the page value picks the
// page, and the upload side's entries (upload, album editor) replace the
// tab's own closures where the tab has them.
#include <QCoreApplication>

#include "core/Palette.h"
#include "music/MCells.h"
#include "music/MIcons.h"
#include "music/MLib.h"
#include "music/MusicScreen.h"
#include "shell/Common.h"
#include "shell/Forms.h"

namespace music {

using namespace ui;
namespace P = core::P;

View libraryPage(const MPage& page, const MPageCalls& calls) {
  switch (page.kind) {
    case MPage::Search: return MSearchPage{calls.onBack, calls.onArtist, calls.onMore, calls.onAlbum};
    case MPage::Artist: return MArtistPage{page.arg, calls.onBack, calls.onMore, calls.onAlbum};
    case MPage::Album: {
      // The album editor of the upload side when the tab has one.
      auto edit = calls.onEdit;
      if (calls.openAlbumEditor) edit = [open = calls.openAlbumEditor](const MAlbum& a) { open(a.id); };
      return MAlbumPage{page.arg, calls.onBack, calls.onMore, edit};
    }
    case MPage::Liked: return MListPage{QStringLiteral("liked"), calls.onBack, calls.onUpload, calls.onMore};
    case MPage::Mine: {
      MListPage p{QStringLiteral("mine"), calls.onBack, calls.openUpload ? calls.openUpload : calls.onUpload, calls.onMore};
      if (calls.onAlbum) p.onAlbum = calls.onAlbum;
      if (calls.openAlbumEditor)
        p.onBuild = [open = calls.openAlbumEditor] { open(QString()); };
      else if (calls.onBuild)
        p.onBuild = calls.onBuild;
      return p;
    }
    case MPage::Home: break;
  }
  return EmptyView();
}

}  // namespace music
