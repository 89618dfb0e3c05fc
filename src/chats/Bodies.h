#pragma once
// The bodies a bubble draws for particular content: a photo or video
// attachment (MediaBlock), a link preview (LinkCard) and a shared profile
// card (CardBlock); and, until the media and gift parts of the app land,
// the least forms of the voice note, round video, gift and currency cards.
#include <QSizeF>
#include <QString>
#include <functional>

#include "core/ModelsMsg.h"
#include "ui/State.h"
#include "ui/View.h"

namespace chats {

struct MediaBlock {
  core::Msg m;
  std::function<void(const QString&)> onImage;
  ui::View body() const;
  friend bool operator==(const MediaBlock& a, const MediaBlock& b) { return a.m.rawKey == b.m.rawKey && a.m.id == b.m.id; }

  // The block's size in points from the attachment's pixel size.
  static QSizeF size(qint64 w, qint64 h);
};

struct LinkCard {
  core::LinkPrev l;
  ui::View body(ui::Ctx<>& c) const;
  friend bool operator==(const LinkCard&, const LinkCard&) = default;
};

struct CardBlock {
  core::Msg m;
  ui::View body() const;
  friend bool operator==(const CardBlock& a, const CardBlock& b) { return a.m.rawKey == b.m.rawKey && a.m.id == b.m.id; }
};

// A voice note inside its bubble: play control, waveform, duration.
struct VoiceBubble {
  core::Msg m;
  bool mine = false;
  ui::View body(ui::Ctx<>& c) const;
};

// A round video note without a bubble, side × side points.
struct VideoCircle {
  core::Msg m;
  std::function<void(const QString&)> open;
  double side = 200;
  ui::View body(ui::Ctx<>& c) const;
};

// The card of a gift event message inside its bubble.
struct GiftMessageCard {
  core::Msg m;
  bool mine = false;
  ui::View body() const;
};

// The card of a currency transfer message inside its bubble.
struct TsyuMessageCard {
  core::Msg m;
  bool mine = false;
  ui::View body() const;
};

}  // namespace chats
