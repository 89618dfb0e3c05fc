#pragma once
// The shared views that show people and the small views many screens share.
//
// People: the round avatar with its online mark (Avatar), the round icon
// avatar of the general chat and of groups (GlyphAvatar), a name in its
// nickname effect (NickText, with the effect's icon outline NickShape), the
// role label (RoleTag) with the blue badge (VerifiedBadge), and the name line
// that puts them together with the gift the person wears (NameRow).
//
// Small views: the round icon button (RoundBtn), the toast capsule (Toast),
// the logo (LogoMark), a built-in sticker (StickerView) and the thin list
// separator (Sep).
//
// None holds state or calls the service, except the avatar's photo, which
// loads through RemoteImage.
#include <QColor>
#include <QPainterPath>
#include <QString>
#include <functional>
#include <optional>

#include "core/Models.h"
#include "ui/Font.h"
#include "ui/Shape.h"
#include "ui/State.h"
#include "ui/View.h"

namespace shell {

// ---- People ----------------------------------------------------------------

// `shape` filled with `style` in its frame, the same pixels as
// shape.fill(style). What it leaves is kept by its size, scale, place within
// a device pixel and the pixels under it, and put back as one copy: for the
// fills every row of a list repeats (an avatar's disc, an unread count's
// capsule) on the same ground.
// `key` names the shape and the style (equal keys draw alike).
struct KeptFill {
  ui::Shape shape;
  ui::Style style;
  QString key;
  ui::View body() const;
  friend bool operator==(const KeptFill& a, const KeptFill& b) {
    return a.key == b.key && a.style == b.style && a.shape.sameAs(b.shape);
  }
};

// `shape` filled with one colour in its frame, the same pixels as
// shape.fill(colour): drawn once over a clear raster for its size and place
// within a device pixel, and laid over whatever is under it after that (the
// chips, capsules and discs a list repeats on a ground that changes).
ui::View keptFillOver(const ui::Shape& shape, const QColor& colour);

// A circle's outline as Circle().stroke(colour, width) paints it, centred on
// the circle and reaching as far. Every avatar of a list has the same one,
// and stroking a curve is most of what an avatar costs to paint: it is drawn
// once per colour, width, size, scale and sub-pixel place into a clear raster
// and then laid down as one copy. `size` is the circle's diameter.
ui::View keptOutline(const QColor& colour, double width, double size);

struct Avatar {
  QString pub;   // the person's public key
  QString ver;   // photo version; empty when the person has no photo
  QString name;
  double size = 40;  // diameter
  bool online = false;
  ui::View body() const;
  friend bool operator==(const Avatar&, const Avatar&) = default;

  // The service path of the photo; empty when pub or ver is empty.
  static QString photoPath(const QString& pub, const QString& ver);
  // The decode bound of the photo at a diameter.
  static double photoPx(double size) { return size > 80 ? 600 : 240; }
  // The letter shown under the photo: the first character of the name
  // without surrounding spaces and tabs, upper-cased; "?" for a blank name.
  static QString initial(const QString& name);
};

struct GlyphAvatar {
  QString icon;  // an icon of the icon table
  double size = 40;
  QColor a, b;   // gradient, top-leading to bottom-trailing
  ui::View body() const;
  friend bool operator==(const GlyphAvatar&, const GlyphAvatar&) = default;
};

// The outline of a nickname effect's icon. Both coordinates of every point
// scale with the rectangle's width, so the shape fills a width × width
// square from the rectangle's top-left corner. Unknown names (the match is
// exact, case included) give an empty path.
struct NickShape {
  QString icon;
  QPainterPath path(const QRectF& r) const;
  ui::Shape shape() const;
};

struct NickText {
  QString name;
  std::optional<core::Fx> fx;
  double size = 17;
  QColor color = Qt::white;  // when the effect gives no colour
  ui::Weight weight = ui::Weight::Regular;
  ui::View body() const;
  friend bool operator==(const NickText&, const NickText&) = default;

  // The name's colour under the effect.
  static QColor nameColor(const std::optional<core::Fx>& fx, const QColor& color);
};

struct VerifiedBadge {
  double size = 15;
  ui::View body() const;
  friend bool operator==(const VerifiedBadge&, const VerifiedBadge&) = default;
};

struct RoleTag {
  std::optional<core::Role> role;
  ui::View body() const;
  friend bool operator==(const RoleTag&, const RoleTag&) = default;

  // The pill's text and colour; an empty text draws no pill.
  static QString label(const core::Role& r);
  static QColor color(const core::Role& r);
};

// The gift a person wears, in a size × size square. Until the gifts part of
// the app installs its renderer, the square stays empty.
struct WornIcon {
  core::Worn worn;
  double size = 20;
  ui::View body(ui::Ctx<>& c) const;
  friend bool operator==(const WornIcon&, const WornIcon&) = default;
};

struct NameRow {
  QString name;
  std::optional<core::Fx> fx;
  std::optional<core::Role> role;
  std::optional<core::Worn> worn;
  double size = 17;
  ui::View body() const;
  friend bool operator==(const NameRow&, const NameRow&) = default;
};

// ---- Small views -------------------------------------------------------------

struct RoundBtn {
  QString icon;
  double size = 42;
  QColor tint = Qt::white;
  std::function<void()> action;
  ui::View body() const;
};

struct Toast {
  QString text;
  ui::View body() const;
  friend bool operator==(const Toast&, const Toast&) = default;
};

struct LogoMark {
  double size = 120;
  ui::View body() const;
  friend bool operator==(const LogoMark&, const LogoMark&) = default;

  // The logo's SVG document (view box 0 0 96 96).
  static const QString& svg();
};

struct StickerView {
  QString svg;
  double size = 120;
  ui::View body() const;
  friend bool operator==(const StickerView&, const StickerView&) = default;
};

struct Sep {
  double inset = 0;  // empty space on the leading side
  ui::View body() const;
  friend bool operator==(const Sep&, const Sep&) = default;
};

}  // namespace shell
