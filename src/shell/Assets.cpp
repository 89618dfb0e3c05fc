/*
 * Loads the icon, sticker and reaction tables from JSON resources and turns icons into coloured
 * SVG text. read() passes each file's bytes to its own reader, so a broken file empties its own
 * table and leaves the other two alone. shipped() keeps one such result for the whole process, and
 * the lookups work on it without changing it.
 */
#include "shell/Assets.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "shell/SvgDoc.h"

namespace shell {

namespace {

// A file that cannot be opened gives empty bytes, which parse to a null document; the readers then
// return an empty table by the same path as for malformed JSON.
QByteArray readResource(const QString& dir, const QString& name) {
  QFile f(dir + u'/' + name + QStringLiteral(".json"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QString textOf(const QJsonValue& v) { return v.isString() ? v.toString() : QString(); }

// Unicode code point order (UTF-16 order differs above the surrogates).
bool codePointLess(const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); }

}  // namespace

QColor Assets::fallbackReactionColor() { return QColor::fromRgbF(0.243f, 0.557f, 0.969f, 1.0f); }

QHash<QString, QString> Assets::readIcons(const QByteArray& json) {
  const QJsonDocument d = QJsonDocument::fromJson(json);
  if (!d.isObject()) return {};
  const QJsonObject o = d.object();
  QHash<QString, QString> out;
  for (auto it = o.begin(); it != o.end(); ++it) {
    // One value that is not text rejects the whole table, including the icons already collected in
    // out.
    if (!it.value().isString()) return {};
    out.insert(it.key(), it.value().toString());
  }
  return out;
}

QList<StickerDef> Assets::readStickers(const QByteArray& json) {
  const QJsonDocument d = QJsonDocument::fromJson(json);
  if (!d.isArray()) return {};
  const QJsonArray a = d.array();
  QList<StickerDef> out;
  for (const QJsonValue& v : a) {
    if (!v.isObject()) return {};
    const QJsonObject o = v.toObject();
    // Fields are treated more gently than elements: a missing or non-text field becomes an empty
    // string and the sticker stays, while an element that is no object empties the list.
    out.append({textOf(o.value(u"id")), textOf(o.value(u"l")), textOf(o.value(u"svg"))});
  }
  return out;
}

QList<Reaction> Assets::readReactions(const QByteArray& json) {
  const QJsonDocument d = QJsonDocument::fromJson(json);
  if (!d.isObject()) return {};
  const QJsonObject o = d.object();
  // Every entry is checked before any is used, so the toObject() calls further down cannot meet
  // another type.
  for (auto it = o.begin(); it != o.end(); ++it)
    if (!it.value().isObject()) return {};

  static const QStringList leading = {QStringLiteral("heart"), QStringLiteral("fire"), QStringLiteral("ok"),
                                      QStringLiteral("eyes"),  QStringLiteral("bolt"), QStringLiteral("laugh")};
  // The leading keys that are present come first in their fixed order, then the others by code
  // point: sad, ok, heart and clap come out as heart, ok, clap, sad.
  QStringList keys;
  for (const QString& k : leading)
    if (o.contains(k)) keys.append(k);
  QStringList rest;
  for (auto it = o.begin(); it != o.end(); ++it)
    if (!leading.contains(it.key())) rest.append(it.key());
  std::sort(rest.begin(), rest.end(), codePointLess);
  keys += rest;

  QList<Reaction> out;
  for (const QString& k : keys) {
    const QJsonObject r = o.value(k).toObject();
    const QJsonValue c = r.value(u"c");
    // There are two defaults: an entry without a text "c" gets #6CB0FF, while a text that is no
    // colour gets the fallback, which is #3E8EF7 in bytes.
    const QString hex = c.isString() ? c.toString() : QStringLiteral("#6CB0FF");
    out.append({k, textOf(r.value(u"svg")), hexColor(hex, fallbackReactionColor())});
  }
  return out;
}

const Assets& Assets::shipped() {
  // A constant, not a hook: the resources cannot change while the process runs.
  static const Assets t = read(QStringLiteral(":/assets"));
  return t;
}

Assets Assets::read(const QString& dir) {
  Assets t;
  // Set even when all three tables turn out empty; it says that reading took place, not that it
  // succeeded.
  t.loaded = true;
  t.icons = readIcons(readResource(dir, QStringLiteral("icons")));
  t.stickers = readStickers(readResource(dir, QStringLiteral("stickers")));
  t.reactions = readReactions(readResource(dir, QStringLiteral("reactions")));
  return t;
}

QString hexString(const QColor& c0) {
  const QColor c = c0.toRgb();
  // Rounds to the nearest byte instead of cutting off: 0.243 × 255 is 61.97, which gives 62,
  // written 3E.
  auto byte = [](float f) { return std::clamp(int(std::lround(double(f) * 255.0)), 0, 255); };
  return QStringLiteral("#%1%2%3")
      .arg(byte(c.redF()), 2, 16, QChar(u'0'))
      .arg(byte(c.greenF()), 2, 16, QChar(u'0'))
      .arg(byte(c.blueF()), 2, 16, QChar(u'0'))
      .toUpper();
}

QString Assets::iconSvg(const QString& name, const QColor& color) const {
  auto it = icons.constFind(name);
  if (it == icons.constEnd()) return {};
  // replace() edits in place, so it works on a copy; the table keeps its "currentColor" for the
  // next colour asked for.
  QString s = *it;
  return s.replace(QStringLiteral("currentColor"), hexString(color));
}

namespace RxGlyph {
const QList<std::pair<QString, QString>>& legacy() {
  static const QList<std::pair<QString, QString>> t = {
      {QStringLiteral("heart"), QStringLiteral("❤️")}, {QStringLiteral("fire"), QStringLiteral("🔥")},
      {QStringLiteral("ok"), QStringLiteral("👍")},    {QStringLiteral("down"), QStringLiteral("👎")},
      {QStringLiteral("laugh"), QStringLiteral("😂")}, {QStringLiteral("clap"), QStringLiteral("👏")},
      {QStringLiteral("party"), QStringLiteral("🎉")}, {QStringLiteral("eyes"), QStringLiteral("👀")},
      {QStringLiteral("sad"), QStringLiteral("😢")},   {QStringLiteral("bolt"), QStringLiteral("⚡")},
  };
  return t;
}
QString glyph(const QString& key) {
  for (const auto& [k, g] : legacy())
    if (k == key) return g;
  return key;
}
}  // namespace RxGlyph

}  // namespace shell
