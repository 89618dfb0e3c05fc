/*
 * Draws a channel's round picture as two layers of equal size, a gradient disc with the bubble
 * glyph and, when there is a photo version, the photo clipped to a circle.
 */
#include "shell/ChAvatar.h"

#include "core/Net.h"
#include "core/Pct.h"
#include "shell/Common.h"
#include "shell/RemoteImage.h"
#include "ui/Ui.h"

namespace shell {

using namespace ui;

// The version travels in the query, so a changed photo gets a different path; an id whose encoded
// part is empty gives no path, and body() then leaves the photo out.
QString ChAvatar::path(const QString& id, const QString& ava) {
  const QString part = core::pathPart(id);
  if (part.isEmpty()) return {};
  return QStringLiteral("/api/mod/ch/") + part + QStringLiteral("/ava?v=") + core::pct(ava);
}

View ChAvatar::body() const {
  const QString photo = ava.isEmpty() ? QString() : path(id, ava);
  return ZStack({
                    GlyphAvatar{"bubble", size, QColor(0x68, 0xA9, 0xFF), QColor(0x2A, 0x62, 0xD8)},
                    when(!photo.isEmpty(), View(RemoteImage{.path = photo,
                                                            .fit = false,
                                                            .maxPx = size > 80 ? 600.0 : 240.0,
                                                            .kind = core::Net::Download::Avatar})
                                             .frame(size, size)
                                             .clipShape(Circle())),
                })
      .frame(size, size);
}

}  // namespace shell
