#pragma once
// The icon, sticker and reaction tables that ship with the application. They
// are read once at start-up and never change afterwards.
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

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

namespace Assets {

// Empty until load() has run.
const QHash<QString, QString>& icons();
const QList<StickerDef>& stickers();
const QList<Reaction>& reactions();
bool loaded();

// Reads the three tables from the application's resources, then starts the
// gift catalogue (GiftStore::load, then GiftStore::sync). A second call does
// nothing. Missing or malformed resources leave their table empty, silently.
void load();

// The readers of one resource's bytes, each giving an empty table for
// anything that is not in the expected shape.
QHash<QString, QString> readIcons(const QByteArray& json);
QList<StickerDef> readStickers(const QByteArray& json);
QList<Reaction> readReactions(const QByteArray& json);

// The reaction colour used when a table entry's "c" cannot be read.
QColor fallbackReactionColor();

// Where load() looks for "icons.json" and friends; the compiled-in resources
// unless a test points it elsewhere. Resetting forgets the tables and the
// loaded mark.
void setResourceDirForTesting(const QString& dir);
void resetForTesting();

}  // namespace Assets

// "#RRGGBB" in upper-case hex; alpha dropped, so a translucent colour gives its
// opaque form.
QString hexString(const QColor& c);

// An icon's SVG text with every "currentColor" written as `color`; empty when
// the table has no such icon.
QString iconSvg(const QString& name, const QColor& color);

// The start-up hooks of the gift catalogue. Until the gifts part of the app
// installs its own, both do nothing.
namespace GiftStore {
void load();
void sync();
void install(std::function<void()> load, std::function<void()> sync);
}  // namespace GiftStore

}  // namespace shell
