#pragma once
// The gift pictures every screen draws: a gift (GiftArt), an upgraded gift's
// backdrop (GiftBackdrop), an upgraded gift as a rounded tile (GiftUnique),
// the gift a person wears beside their name (WornArt) and its backdrop
// behind a profile header (WornBackdrop).
//
// The upgraded-gift record ("u" of a gift document or of a worn record):
// "bd" {id, c1, c2} the backdrop, "sym" {id} the symbol of its pattern,
// "model" {f} the model's filter, "n" the serial number.
#include <QString>
#include <optional>

#include "core/Json.h"
#include "core/Models.h"
#include "gifts/Gifts.h"
#include "ui/State.h"
#include "ui/View.h"

namespace gifts {

// The backdrop of an upgraded-gift record with its defaults filled in.
struct Backdrop {
  QString id, c1, c2, sym;
  static Backdrop of(const core::Rec& u);
};

// A gift: its snapshot (recoloured or animated by the filter), else the
// catalogue's flat SVG, else a tinted circle, `size` points square.
struct GiftArt {
  GiftsRef g;
  QString gid;
  double size = 40;
  QString filter = QStringLiteral("none");
  struct State {
    int tick = 0;
  };
  ui::View body(ui::Ctx<State>& c) const;
  friend bool operator==(const GiftArt&, const GiftArt&) = default;

  // The variant a filter asks for ("v:" and its name), else empty.
  static QString variantOf(const QString& filter);
  // The rainbow's hue angle at a wall time: 10-degree steps, 1 for 0.
  static int rainbowAngle(qint64 wallMs);
};

// An upgraded gift's backdrop, covering the frame it is given (drawn at the
// screen's pixel scale); the plain outer colour when it cannot be drawn.
// With `round`, cut to a rounded rectangle of that radius in its frame,
// exactly as a clip to that shape would cut it: a tile clipped to the same
// shape then needs no layer of its own.
struct GiftBackdrop {
  GiftsRef g;
  QString bdId, c1, c2, symId;
  double round = 0;
  ui::View body() const;
  friend bool operator==(const GiftBackdrop&, const GiftBackdrop&) = default;
};

// A gift document as a tile: with "u", its backdrop, the gift and (showNo)
// its serial number, rounded 30 (big) or 20; without, the plain gift.
struct GiftUnique {
  GiftsRef g;
  core::Rec gift;
  double size = 60;
  bool big = false;
  bool showNo = false;
  ui::View body() const;
  friend bool operator==(const GiftUnique& a, const GiftUnique& b) {
    return a.g == b.g && a.gift == b.gift && a.size == b.size && a.big == b.big && a.showNo == b.showNo;
  }
  static double numberFontSize(double size, bool big);
};

struct WornArt {
  GiftsRef g;
  core::Worn worn;
  double size = 20;
  ui::View body() const;
  friend bool operator==(const WornArt& a, const WornArt& b) {
    return a.g == b.g && a.worn == b.worn && a.size == b.size;
  }
};

// The worn gift's backdrop behind a header, faded out downwards (and in from
// the top with topFade); nothing without an upgraded worn gift.
struct WornBackdrop {
  GiftsRef g;
  std::optional<core::Worn> worn;
  bool topFade = false;
  ui::View body() const;
  friend bool operator==(const WornBackdrop& a, const WornBackdrop& b) {
    return a.g == b.g && a.worn == b.worn && a.topFade == b.topFade;
  }
};

// The hidden renderer page's place in the root view: it tells the gifts how
// to make the page, made once a picture needs a snapshot (see
// Gifts::wantHost), and reloads it with the catalogue.
struct GiftSnapHost {
  GiftsRef g;
  ui::View body(ui::Ctx<>& c) const;
  friend bool operator==(const GiftSnapHost&, const GiftSnapHost&) = default;
};

}  // namespace gifts
