#pragma once
// The icon, sticker and reaction tables that ship with the application. They
// are read once at start-up and never change afterwards.
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace shell {

struct StickerDef {
  QString id;
  QString label;
  QString svg;
  bool operator==(const StickerDef&) const = default;
};

struct Reaction {
  QString id;  // the reaction key: "heart", "fire", ...
  QString svg;
  QColor color;
};

// The icon, sticker and reaction tables. Every registry starts with the
// shipped ones (the application's compiled-in resources, read once per
// process and never changed); views reach them as shell::registry(c).assets,
// and a test that wants other tables puts them into its own registry.
struct Assets {
  QHash<QString, QString> icons;
  QList<StickerDef> stickers;
  QList<Reaction> reactions;
  bool loaded = false;

  // Reads the three tables from dir ("icons.json" and friends; the
  // compiled-in resources unless a test points elsewhere). Missing or
  // malformed resources leave their table empty, silently.
  static Assets read(const QString& dir);
  // The tables read from the compiled-in resources, on first use.
  static const Assets& shipped();

  // An icon's SVG text with every "currentColor" written as `color`; empty
  // when the table has no such icon.
  QString iconSvg(const QString& name, const QColor& color) const;

  // The readers of one resource's bytes, each giving an empty table for
  // anything that is not in the expected shape.
  static QHash<QString, QString> readIcons(const QByteArray& json);
  static QList<StickerDef> readStickers(const QByteArray& json);
  static QList<Reaction> readReactions(const QByteArray& json);

  // The reaction colour used when a table entry's "c" cannot be read.
  static QColor fallbackReactionColor();
};

// "#RRGGBB" in upper-case hex; alpha dropped, so a translucent colour gives its
// opaque form.
QString hexString(const QColor& c);

// The glyphs of the reaction keys older messages and posts carry.
namespace RxGlyph {
// Reaction key to the glyph shown for it, in the table's order.
const QList<std::pair<QString, QString>>& legacy();
// The glyph of a key, or the key itself when the table has none.
QString glyph(const QString& key);
}  // namespace RxGlyph

}  // namespace shell
