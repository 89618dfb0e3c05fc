#pragma once
// The attachments of a channel post, one box per attachment in the post's
// order, and what a tap opens full screen.
#include <QString>
#include <functional>
#include <optional>

#include "core/Json.h"
#include "ui/View.h"

namespace channels {

// Paths of an attachment, its id percent-encoded: the picture itself, and
// the picture the card shows (the thumbnail when there is one, and always
// for a video).
QString attFull(const core::Rec& a);
QString attShown(const core::Rec& a);

// What a tap on the attachment puts into the card's media slot: "video:" and
// the path for a video, the full picture's path otherwise; nothing while the
// video is still being processed.
std::optional<QString> attMedia(const core::Rec& a);

// A video; one the service is still working on (not yet to be opened).
bool attIsVideo(const core::Rec& a);
bool attInWork(const core::Rec& a);

// The box: width over height, and the widest it may be (a picture is not
// drawn larger than its pixels on this screen, and never under 120 points).
struct AttBox {
  double ratio = 4.0 / 3.0;
  std::optional<double> maxWidth;
  static constexpr double kMaxHeight = 460;
};
AttBox attBox(const core::Rec& a, double screenScale);

// Device pixels per point of the main screen.
double mainScreenScale();

// One attachment's row; `open` gets attMedia() on a tap.
ui::View attView(const core::Rec& a, double screenScale, std::function<void(const QString&)> open);

}  // namespace channels
